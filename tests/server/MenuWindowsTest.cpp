// Every entry of the Settings and Tools menus on the real main window, run
// once: each window it opens is looked at and closed. A window fits a
// 1024x768 screen, and its OK, Cancel, Close and Save buttons lie inside
// it - and, on a screen of at least that size (an X display), on the
// screen. CTest runs it headless and again on Xvfb. ZELK_WINDOW_SHOTS names
// a folder that gets a picture of each window, to look at.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <iostream>
#include <set>

#include "server/console/ToolsMenu.h"
#include "server/core/ServerGlobals.h"
#include "shared/ui/Ui.h"
#include "tests/common/ServerWindow.h"
#include "tests/common/ToolsSupport.h"

namespace {

// A batch the stand-in starter "starts": this test process, which does not
// end while the case runs, so the cleaning's watch never judges it.
plat::StartedProcess alwaysRunning() {
    plat::StartedProcess p;
    p.pid = QCoreApplication::applicationPid();
    return p;
}

// Entries that start a node or another program (Ferro, ours when the
// board has none, which would outlive the test) rather than open a window.
const std::set<QString> kNotWindows = {QStringLiteral("mnuToolsLogin"), QStringLiteral("mnuToolsZ32Ferro")};

// The leaf entries below a menu, in menu order.
void leaves(QMenu* menu, QList<QAction*>& out) {
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        if (a->menu()) {
            leaves(a->menu(), out);
        } else if (!a->objectName().isEmpty()) {
            out << a;
        }
    }
}

// The buttons that end a window, by their caption without its "&".
bool endsTheWindow(const QPushButton* b) {
    const QString t = b->text().remove(QLatin1Char('&')).trimmed();
    return t == QLatin1String("OK") || t == QLatin1String("Cancel") || t == QLatin1String("Close") ||
           t == QLatin1String("Save") || t == QLatin1String("Exit");
}

// Looks at each window that shows while an entry runs, then closes it.
class Patrol {
public:
    explicit Patrol(QWidget* main) : main_(main) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) known_.insert(w);
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { sweep(); });
        timer_.start();
    }

    void sweep() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w == main_ || !w->isVisible() || known_.count(w)) continue;
            if (qobject_cast<QMenu*>(w)) continue;
            known_.insert(w);
            look(w);
            if (auto* d = qobject_cast<QDialog*>(w)) {
                d->reject();
            } else {
                w->close();
            }
        }
    }

    QStringList titles, faults;

private:
    void look(QWidget* w) {
        const QString title = w->windowTitle();
        titles << title;
        if (const QString shots = qEnvironmentVariable("ZELK_WINDOW_SHOTS"); !shots.isEmpty()) {
            QDir().mkpath(shots);
            w->grab().save(QStringLiteral("%1/%2.png").arg(shots).arg(++shot_, 2, 10, QLatin1Char('0')));
        }
        const QSize size = w->frameGeometry().size();
        if (size.width() > 1024 || size.height() > 740)
            faults << QStringLiteral("%1 is %2x%3").arg(title).arg(size.width()).arg(size.height());
        const QScreen* screen = w->screen();
        const bool fullScreen = screen && screen->availableGeometry().width() >= 1024 &&
                                screen->availableGeometry().height() >= 740;
        for (QPushButton* b : w->findChildren<QPushButton*>()) {
            if (!b->isVisibleTo(w) || !endsTheWindow(b)) continue;
            const QRect inWindow(b->mapTo(w, QPoint(0, 0)), b->size());
            if (!w->rect().contains(inWindow))
                faults << QStringLiteral("%1: %2 is cut by the window's edge").arg(title, b->text());
            const QRect onScreen(b->mapToGlobal(QPoint(0, 0)), b->size());
            if (fullScreen && !screen->availableGeometry().contains(onScreen))
                faults << QStringLiteral("%1: %2 is off the screen").arg(title, b->text());
        }
    }

    QWidget* main_;
    static inline int shot_ = 0;
    std::set<QWidget*> known_;
    QTimer timer_;
};

class MenuWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramVersion = QStringLiteral("3.0.060711");
        setIdleServerGlobals();
        // A network of each kind, so that the network entries open their windows.
        board_.write(QStringLiteral("dat/NETWORKS.LST"),
                     "3,1,Ravel,-\r\n4,4,FidoNet,-,1-6,NODELIST,NODEDIFF,1\r\n7,5,Seven,-\r\n2,2,Sprig,-\r\n"
                     "9,3,Inet,-\r\n");
        for (const char* n : {"2", "3", "4", "7", "9"})
            board_.write(QStringLiteral("dat/NET.") + QLatin1String(n), "systemid=1\r\n");
        tools::setBatchStarter([](const QString&, int) { return alwaysRunning(); });
        window_ = makeServerWindow();
        for (int t = 1; t <= 5; ++t) window_->timer(t).stop();
        window_->show();
    }
    void TearDown() override {
        tools::setBatchStarter({});
        window_.reset();
    }

    toolstest::ToolBoard board_;
    toolstest::DocumentWatch documents_;
    ui::Script script_;
    std::unique_ptr<frmMain> window_;
};

TEST_F(MenuWindows, EveryWindowOfTheSettingsAndToolsMenusFitsWithItsButtonsOnScreen) {
    QList<QAction*> entries;
    for (QAction* top : window_->menuBar()->actions()) {
        const QString caption = top->text();
        if (top->menu() && (caption == QLatin1String("&Settings") || caption == QLatin1String("&Tools")))
            leaves(top->menu(), entries);
    }
    ASSERT_GT(entries.size(), 40);
    QStringList opened, faults;
    for (QAction* a : entries) {
        if (!a->isEnabled() || kNotWindows.count(a->objectName())) continue;
        SCOPED_TRACE(a->objectName().toStdString());
        Patrol patrol(window_.get());
        a->trigger();
        patrol.sweep();  // what the entry left open
        for (const QString& t : patrol.titles) opened << a->objectName() + QStringLiteral(": ") + t;
        faults << patrol.faults;
    }
    for (const QString& o : opened) std::cout << "[ window   ] " << o.toStdString() << '\n';
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(opened.size(), 30);
}

}  // namespace
