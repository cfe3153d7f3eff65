// Where a message box opens: centred over its window, or over the screen,
// by the program's own placing, so also without a window manager. The boxes
// an editor shows while it loads (it is not shown yet) open over the window
// that opened the editor.
#include <gtest/gtest.h>

#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <cctype>
#include <functional>
#include <memory>
#include <ostream>

#include "server/board/ChannelEditor.h"
#include "server/core/ServerGlobals.h"
#include "server/networks/RavlWindows.h"
#include "shared/ui/Ui.h"
#include "tests/common/ModalWait.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"

namespace {

struct BoxCase {
    const char* name;
    // Shows a box (and keeps what it made in `keep`), given the shown
    // window that opens things, or null for none.
    std::function<void(QWidget* opener, std::unique_ptr<QWidget>& keep)> open;
    const char* title;  // of the box
    bool overOpener;    // else over the screen
};

const BoxCase kCases[] = {
    {"box of a shown window",
     [](QWidget* opener, std::unique_ptr<QWidget>&) {
         ui::information(opener, QStringLiteral("ZELK - Test"), QStringLiteral("Done."));
     },
     "ZELK - Test", true},
    {"box of a window not shown yet",
     [](QWidget* opener, std::unique_ptr<QWidget>& keep) {
         keep = std::make_unique<QDialog>(opener);
         ui::information(keep.get(), QStringLiteral("ZELK - Test"), QStringLiteral("Done."));
     },
     "ZELK - Test", true},
    {"box without a window",
     [](QWidget*, std::unique_ptr<QWidget>&) {
         ui::information(nullptr, QStringLiteral("ZELK - Test"), QStringLiteral("Done."));
     },
     "ZELK - Test", false},
    {"Channel Configuration notice",
     [](QWidget* opener, std::unique_ptr<QWidget>& keep) {
         ServerConfig.autoconfig = 1;
         keep = std::make_unique<board::zelkchannel>(opener);
     },
     "ZELK32 - Message", true},
    {"Ravelnode information",
     [](QWidget* opener, std::unique_ptr<QWidget>& keep) {
         RecordNumber = 1;
         DialogParameter.clear();
         keep = std::make_unique<net::zelknetravledit>(opener);
     },
     "ZELK32 - Information", true},
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class MessageBoxPlace : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxPlace, CentredOverItsWindowOrTheScreen) {
    const BoxCase& c = GetParam();
    ServerGlobalsGuard globals;
    TempBoard board;
    board.write("dat/NETWORKS.LST", "");
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect free = screen->availableGeometry();

    // The opener away from the screen's centre, wholly on the screen.
    QWidget opener;
    opener.setWindowTitle(QStringLiteral("ZELK32"));
    opener.resize(free.width() / 2, free.height() / 2);
    opener.move(free.topLeft() + QPoint(free.width() / 8, free.height() / 10));
    opener.show();
    ASSERT_TRUE(opener.isVisible());

    QRect box;
    QString title;
    ModalWait wait(QStringLiteral("msgBox"), [&](QWidget* w) {
        box = w->frameGeometry();
        title = w->windowTitle();
        static_cast<QMessageBox*>(w)->done(QMessageBox::Ok);
    });
    std::unique_ptr<QWidget> keep;
    c.open(&opener, keep);
    ASSERT_TRUE(wait.seen());
    EXPECT_EQ(title, QLatin1String(c.title));
    ASSERT_FALSE(box.isEmpty());
    const QPoint want = c.overOpener ? opener.frameGeometry().center() : free.center();
    EXPECT_LE((box.center() - want).manhattanLength(), 2)
        << "box at " << box.x() << "," << box.y() << " " << box.width() << "x" << box.height() << "; centre wanted "
        << want.x() << "," << want.y();
    EXPECT_TRUE(free.contains(box));
}

INSTANTIATE_TEST_SUITE_P(Boxes, MessageBoxPlace, ::testing::ValuesIn(kCases), [](const auto& i) {
    std::string n = i.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

}  // namespace
