/*
 * Builds the cleaner's progress window, a titled group box holding two label pairs in a grid, and
 * keeps the running window in a file-level pointer. setMopperWindow sets that pointer, and
 * showCleanProgress then writes the number and base name into its labels from anywhere in the run.
 * Until a window is set, or after it is set back to null, progress calls do nothing. Closing the
 * window only minimises it.
 */
#include "cleaner/MopperWindow.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace mopper {

namespace {
frmMain* g_window = nullptr;
}

frmMain::frmMain(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Mopper"));
    QFont tahoma(QStringLiteral("Tahoma"));
    fraSwab = new QGroupBox(QStringLiteral("Mopper Status"), this);
    lblDatabase = new QLabel(QStringLiteral("Database:"), fraSwab);
    lblDatabaseValue = new QLabel(QStringLiteral("Database"), fraSwab);
    lblNumber = new QLabel(QStringLiteral("No.:"), fraSwab);
    lblNumberValue = new QLabel(QStringLiteral("0/0"), fraSwab);
    for (QLabel* l : {lblDatabase, lblDatabaseValue, lblNumber, lblNumberValue}) l->setFont(tahoma);
    lblDatabaseValue->setMinimumWidth(120);
    auto* grid = new QGridLayout(fraSwab);
    grid->addWidget(lblDatabase, 0, 0);
    grid->addWidget(lblDatabaseValue, 0, 1);
    grid->addWidget(lblNumber, 1, 0);
    grid->addWidget(lblNumberValue, 1, 1);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(fraSwab);
}

void frmMain::closeEvent(QCloseEvent* event) {
    // Form_QueryUnload: the run goes on; the window only gets out of the way.
    showMinimized();
    // Ignoring the event keeps the window open; without this the close would still go ahead after
    // minimising.
    event->ignore();
}

void setMopperWindow(frmMain* window) { g_window = window; }

void showCleanProgress(const QString& number, const QString& database) {
    if (!g_window) return;
    g_window->lblNumberValue->setText(number);
    g_window->lblDatabaseValue->setText(database);
    // repaint paints the new text at once instead of queuing an update, and only for a window that
    // is shown.
    if (g_window->isVisible()) g_window->repaint();
}

}  // namespace mopper
