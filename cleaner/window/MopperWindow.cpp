/*
 * Builds the cleaner's progress window and the window library's entry point. mopperRunWithWindow
 * creates the QApplication and one frmMain with both value labels emptied, then passes the window
 * to the run callback. The callback reports through setCaption and showProgress, and its return
 * becomes the exit code. Closing the window only minimises it, so the window stays up until the
 * run ends.
 */
#include "cleaner/window/MopperWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "shared/ui/LabelNames.h"
#include "shared/ui/PlatformNotices.h"

namespace mopper {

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
    // Ignoring the event is what stops the close; showMinimized alone would still let the window
    // be closed and hidden mid-run.
    event->ignore();
}

void frmMain::setCaption(const QString& caption) { setWindowTitle(caption); }

void frmMain::showWindow() { show(); }

void frmMain::showProgress(const QString& number, const QString& database) {
    lblNumberValue->setText(number);
    lblDatabaseValue->setText(database);
    // The run is called without app.exec(), so no event loop draws queued updates; repaint draws
    // the new values at once, and only when the window is shown.
    if (isVisible()) repaint();
}

}  // namespace mopper

int mopperRunWithWindow(int& argc, char** argv, mopper::WindowedRun run) {
    QApplication app(argc, argv);
    // The progress values start empty inside their frame: read out as
    // empty, not as the frame's title.
    ui::installLabelNames();
    ui::keepPlatformNoticesOff();
    mopper::frmMain window;
    window.lblNumberValue->setText(QString());
    window.lblDatabaseValue->setText(QString());
    return run(app.arguments().mid(1), &window);
}
