// What the mail reader's windows show: the pictures of its lists, toolbars
// and menus, the program's icon, and its small dialogs' first focus and
// sizes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

#include "mailreader/AddressBookWindow.h"
#include "mailreader/FerroAbout.h"
#include "mailreader/FerroHelpers.h"
#include "mailreader/FerroIcons.h"
#include "mailreader/MessageListWindow.h"
#include "mailreader/SendToAllDialog.h"
#include "shared/ui/Ui.h"
#include "tests/mailreader/FerroFixture.h"

using ferrofx::Mail;

using namespace ferro;

namespace {

using namespace ferro;

bool drawn(const QPixmap& pm) {
    const QImage img = pm.toImage();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 0) return true;
    return false;
}

TEST(FerroPicturesTest, EveryPictureTheWindowsNameIsDrawn) {
    // The list, the reader and the composer name these keys.
    for (const char* key : {"new", "open", "email_attach", "delete", "email_delete", "reply", "book_add", "book",
                            "refresh", "print", "up", "down", "info", "previous", "next", "send", "attach", "user",
                            "group"}) {
        const QIcon icon = ferroIcon(QLatin1String(key));
        ASSERT_FALSE(icon.isNull()) << key;
        EXPECT_TRUE(drawn(icon.pixmap(16, 16))) << key;
    }
    EXPECT_TRUE(ferroIcon(QStringLiteral("no such picture")).isNull()) << "no blank square";
    EXPECT_NE(ferroIcon(QStringLiteral("up")).cacheKey(), ferroIcon(QStringLiteral("down")).cacheKey());
}

TEST(FerroPicturesTest, TheProgramHasItsOwnIcon) {
    TempBoard board;
    ferrofx::resetFerroState();
    ferrofx::writeUsers(board, 2);
    ferrofx::writeMainCfg(board);
    ui::Script script;
    frmMain w;
    EXPECT_TRUE(drawn(w.windowIcon().pixmap(32, 32)));
    frmAbout about(&w);
    EXPECT_TRUE(drawn(about.windowIcon().pixmap(32, 32)));
    ASSERT_NE(about.imgIcon, nullptr);
    EXPECT_TRUE(drawn(about.imgIcon->pixmap()));
    w.close();
}

// A dialog, the box that must take the first key, the boxes that must
// show their whole length, and what typing at once must leave where.
struct DialogCase {
    const char* name;
    std::function<std::unique_ptr<QDialog>()> make;
    std::function<QLineEdit*(QDialog&)> first;
    std::function<QList<QLineEdit*>(QDialog&)> full;
    const char* typed;
};

TEST(FerroDialogsTest, OpenOnTheFirstBoxAndShowWholeBoxesAndTitles) {
    TempBoard board;
    ferrofx::resetFerroState();
    ui::Script script;
    board.write("dat/AB1.DAT", "Old friend,friend@0,0\r\n");
    ferrofx::writeBase(board, QStringLiteral("EMAIL"), {Mail()});
    ferro::CurrentMessage = ferrofx::messageAt(1);
    auto edit = [](QDialog& d) { return static_cast<frmAddressBookEdit&>(d).DescriptionValue; };
    const std::vector<DialogCase> cases = {
        {"send to all users", [] { return std::make_unique<frmSendToAll>(); },
         [](QDialog& d) { return static_cast<frmSendToAll&>(d).ValueValue; }, [](QDialog&) { return QList<QLineEdit*>{}; },
         "10"},
        {"address book entry", [] { return std::make_unique<frmAddressBookEdit>(1); }, edit,
         [](QDialog& d) {
             auto& e = static_cast<frmAddressBookEdit&>(d);
             return QList<QLineEdit*>{e.DescriptionValue, e.AddressValue};
         },
         "Old friendX"},
        {"new address book entry", [] { return std::make_unique<frmAddToAddressBook>(); },
         [](QDialog& d) { return static_cast<frmAddToAddressBook&>(d).DescriptionValue; },
         [](QDialog& d) { return QList<QLineEdit*>{static_cast<frmAddToAddressBook&>(d).DescriptionValue}; }, "X"},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> d = c.make();
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
        QLineEdit* first = c.first(*d);
        EXPECT_EQ(QApplication::focusWidget(), first);
        QTest::keyClicks(QApplication::focusWidget(), QLatin1String(c.typed));
        // The address book entry keeps its text; what is typed follows it.
        EXPECT_TRUE(first->text().endsWith(QLatin1String(c.typed))) << first->text().toStdString();

        QFont bold = d->font();
        bold.setBold(true);
        EXPECT_GE(d->width(), QFontMetrics(bold).horizontalAdvance(d->windowTitle()) + ferro::kTitleBarChrome);
        for (QLineEdit* box : c.full(*d)) {
            // A box's own size shows 17 "x"; this one must show its length.
            const QFontMetrics fm(box->font());
            const int frame = QLineEdit().sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
            EXPECT_GE(box->width() - frame, fm.horizontalAdvance(QString(box->maxLength(), QLatin1Char('x'))))
                << box->objectName().toStdString();
        }
        d->reject();
    }
    ferrofx::resetFerroState();
}

}  // namespace
