// The message boxes of the ui:: layer on screen: a box is at least as wide
// as its title needs, so the title is never cut, however short its text.
#include <gtest/gtest.h>

#include <QMessageBox>

#include "shared/ui/DialogFit.h"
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

}  // namespace
