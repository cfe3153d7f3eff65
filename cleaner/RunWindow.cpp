/*
 * Keeps the run's window in a file-level pointer and forwards progress to it; with none set,
 * progress is dropped.
 */
#include "cleaner/RunWindow.h"

namespace mopper {

namespace {
RunWindow* g_window = nullptr;
}

void setMopperWindow(RunWindow* window) { g_window = window; }

void showCleanProgress(const QString& number, const QString& database) {
    if (g_window) g_window->showProgress(number, database);
}

}  // namespace mopper
