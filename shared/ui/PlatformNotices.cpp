/*
 * Filters the offscreen platform plugin's notices out of Qt's message output by putting a handler
 * in front of the one installed before.
 */
#include "shared/ui/PlatformNotices.h"

#include <QGuiApplication>
#include <cstring>

namespace ui {

namespace {

QtMessageHandler g_previous = nullptr;

void leaveNoticesOut(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // A notice is dropped; any other message goes on to the previous handler.
    if (isPlatformNotice(type, context.category, text)) return;
    if (g_previous) g_previous(type, context, text);
}

}  // namespace

bool isPlatformNotice(QtMsgType type, const char* category, const QString& text) {
    // Critical and fatal messages always pass.
    if (type == QtCriticalMsg || type == QtFatalMsg) return false;
    // Compares only the first seven characters, the "qt.qpa." prefix.
    if (category && std::strncmp(category, "qt.qpa.", 7) == 0) return true;
    return text.startsWith(QLatin1String("This plugin does not support")) &&
           !text.contains(QLatin1String("QPlatformServices"));
}

void keepPlatformNoticesOff() {
    static bool installed = false;
    if (installed || QGuiApplication::platformName() != QLatin1String("offscreen")) return;
    installed = true;
    g_previous = qInstallMessageHandler(leaveNoticesOut);
}

}  // namespace ui
