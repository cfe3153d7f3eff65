// The message boxes of the ui:: layer on screen: a box is at least as wide
// as its title needs, so the title is never cut, however short its text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QTimer>
#include <functional>

#include "shared/ui/DialogFit.h"
#include "shared/ui/ListBoxes.h"
#include "shared/ui/PlatformNotices.h"
#include "shared/ui/Ui.h"
#include "tests/common/ModalWait.h"

namespace {

TEST(MessageBoxes, TheTitleIsNeverCut) {
    const QString titles[] = {
        QStringLiteral("ZELK - File Area Listing"),
        QStringLiteral("ZELK - Network Configuration - FIDOnet - Netmail Routing - Edit"),
    };
    for (const QString& title : titles) {
        SCOPED_TRACE(title.toStdString());
        int width = 0, needed = 0;
        ModalWait box(QStringLiteral("msgBox"), [&](QWidget* w) {
            width = w->width();
            needed = fit::titleWidth(w);
            static_cast<QMessageBox*>(w)->done(QMessageBox::Ok);
        });
        EXPECT_EQ(ui::message(nullptr, title, QStringLiteral("Done.")), ui::Answer::Ok);
        EXPECT_TRUE(box.seen());
        EXPECT_GE(width, needed);
        EXPECT_GT(needed, 0);
    }
}

// A stop that cannot wait closes the boxes: the box open then takes its
// default answer, and later boxes take theirs
// without being shown, until closing ends.
TEST(MessageBoxes, ClosingTakesEachBoxsDefaultAnswer) {
    struct Row {
        const char* name;
        const char* objectName;
        std::function<QString()> ask;  // what the box gave
        QString byDefault;
    };
    const auto message = [](ui::Buttons buttons, ui::Answer byDefault) {
        return [=] { return QString::number(int(ui::message(nullptr, QStringLiteral("ZELK32 - Error"),
                                                            QStringLiteral("Text."), ui::Icon::Critical, buttons,
                                                            byDefault))); };
    };
    const Row rows[] = {
        {"OK box", "msgBox", message(ui::Buttons::Ok, ui::Answer::Ok), QString::number(int(ui::Answer::Ok))},
        {"question, No the default", "msgBox", message(ui::Buttons::YesNo, ui::Answer::No),
         QString::number(int(ui::Answer::No))},
        {"question, Yes the default", "msgBox", message(ui::Buttons::YesNo, ui::Answer::Yes),
         QString::number(int(ui::Answer::Yes))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            ModalWait box(QString::fromLatin1(row.objectName), [](QWidget*) { ui::setClosingBoxes(true); });
            EXPECT_EQ(row.ask(), row.byDefault);
            EXPECT_TRUE(box.seen());
        }
        // While closing, a box is not shown at all: one that showed would be
        // answered otherwise here.
        bool shown = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w) return;
            shown = true;
            if (auto* m = qobject_cast<QMessageBox*>(w)) m->done(QMessageBox::Retry);
        });
        watch.start(5);
        EXPECT_TRUE(ui::closingBoxes());
        EXPECT_EQ(row.ask(), row.byDefault);
        EXPECT_FALSE(shown);
        watch.stop();
        ui::setClosingBoxes(false);
        // Then they show again.
        ModalWait again(QString::fromLatin1(row.objectName), [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
        row.ask();
        EXPECT_TRUE(again.seen());
    }
}

// What follows a list's selection hears of every change of its rows while the
// list is whole, and nothing while it is taken down (its model empties itself
// then, when the list is half gone).
TEST(ListRows, TheSelectedRowIsFollowedWhileTheListIsWhole) {
    auto* list = new QListWidget;
    list->addItems({QStringLiteral("one"), QStringLiteral("two")});
    QList<int> rows;
    bool sawAHalfList = false;
    ui::followSelectedRow(list, [&](int row) {
        rows << row;
        if (!qobject_cast<QListWidget*>(list)) sawAHalfList = true;
    });
    list->setCurrentRow(1);
    list->clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(rows.value(0), -1);
    EXPECT_EQ(rows.value(1), 1);
    EXPECT_EQ(rows.last(), -1);  // emptied: nothing selected
    list->addItems({QStringLiteral("three")});
    list->setCurrentRow(0);
    QCoreApplication::processEvents();
    rows.clear();
    delete list;
    QCoreApplication::processEvents();
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_FALSE(sawAHalfList);
}

// What the offscreen platform's plugin says of windows nobody sees is left
// out; the programs' own messages and Qt's real errors are not.
TEST(PlatformNotices, OnlyThePluginsNoticesAreLeftOut) {
    struct Row {
        QtMsgType type;
        const char* category;
        const char* text;
        bool leftOut;
    };
    const Row rows[] = {
        {QtWarningMsg, "default", "This plugin does not support propagateSizeHints()", true},
        {QtWarningMsg, "default", "This plugin does not support raise()", true},
        {QtWarningMsg, "default", "This plugin does not support setParent!", true},
        {QtInfoMsg, "qt.qpa.fonts", "Populating font family aliases took 80 ms.", true},
        {QtWarningMsg, "qt.qpa.input", "a notice of the platform", true},
        {QtCriticalMsg, "qt.qpa.xcb", "could not connect to display", false},
        {QtWarningMsg, "default",
         "This plugin does not support QPlatformServices::openDocument() for 'file:///x/ZELK32.LOG'.", false},
        {QtWarningMsg, "default", "ZELK32: SIGTERM: shutting down.", false},
        {QtWarningMsg, nullptr, "QFile::remove: Empty or null file name", false},
        {QtCriticalMsg, "default", "This plugin does not support propagateSizeHints()", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ui::isPlatformNotice(row.type, row.category, QString::fromLatin1(row.text)), row.leftOut);
    }
}

}  // namespace
