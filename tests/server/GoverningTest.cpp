// A check box that governs other controls: whichever way its state
// changes - a click, the Space key, the window loading a value, or
// assistive technology toggling it as a screen reader does - the governed
// boxes and their captions follow.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include "server/forms/Governing.h"

namespace {

struct Way {
    const char* name;
    std::function<void(QCheckBox*)> change;
};

void accessibleAction(QCheckBox* box, const QString& action) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->actionInterface(), nullptr);
    ASSERT_TRUE(a->actionInterface()->actionNames().contains(action)) << action.toStdString();
    a->actionInterface()->doAction(action);
}

const Way kWays[] = {
    {"click", [](QCheckBox* b) { QTest::mouseClick(b, Qt::LeftButton); }},
    {"space key",
     [](QCheckBox* b) {
         b->setFocus();
         QTest::keyClick(b, Qt::Key_Space);
     }},
    {"set by the window", [](QCheckBox* b) { b->setChecked(!b->isChecked()); }},
    {"assistive toggle", [](QCheckBox* b) { accessibleAction(b, QAccessibleActionInterface::toggleAction()); }},
};

void PrintTo(const Way& w, std::ostream* os) { *os << w.name; }

class Governing : public ::testing::TestWithParam<Way> {
protected:
    Governing() {
        auto* grid = new QGridLayout(&window);
        enable = new QCheckBox(QStringLiteral("Enable Sign-on"), &window);
        grid->addWidget(enable, 0, 0, 1, 2);
        int row = 1;
        for (QLineEdit** box : {&user, &password}) {
            *box = new QLineEdit(&window);
            auto* label = new QLabel(row == 1 ? QStringLiteral("Username:") : QStringLiteral("Password:"), &window);
            label->setBuddy(*box);
            grid->addWidget(label, row, 0);
            grid->addWidget(*box, row, 1);
            labels << label;
            ++row;
        }
        window.setObjectName(QStringLiteral("frmFixture"));
        enable->setObjectName(QStringLiteral("enable"));
        forms::governs(enable, {user, password}, [this](bool on) { reported << on; });
        window.show();
    }

    // The governed boxes and their captions all enabled (or all greyed).
    bool following(bool on) const {
        for (QWidget* w : {static_cast<QWidget*>(user), static_cast<QWidget*>(password), static_cast<QWidget*>(labels[0]),
                           static_cast<QWidget*>(labels[1])})
            if (w->isEnabled() != on) return false;
        return true;
    }

    QDialog window;
    QCheckBox* enable = nullptr;
    QLineEdit* user = nullptr;
    QLineEdit* password = nullptr;
    QList<QLabel*> labels;
    QList<bool> reported;
};

TEST_P(Governing, TheGovernedControlsFollowEveryChange) {
    // Unticked at the start: greyed at once, before any change.
    EXPECT_TRUE(following(false));
    ASSERT_EQ(reported, QList<bool>{false});

    GetParam().change(enable);
    EXPECT_TRUE(QTest::qWaitFor([&] { return enable->isChecked(); }, 5000));
    EXPECT_TRUE(following(true));

    GetParam().change(enable);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !enable->isChecked(); }, 5000));
    EXPECT_TRUE(following(false));
    EXPECT_EQ(reported, (QList<bool>{false, true, false}));
}

INSTANTIATE_TEST_SUITE_P(Ways, Governing, ::testing::ValuesIn(kWays), [](const ::testing::TestParamInfo<Way>& i) {
    std::string n = i.param.name;
    for (char& c : n)
        if (c == ' ') c = '_';
    return n;
});

// The greyed third state of a tri-state box governs nothing: its controls
// stay greyed until it is ticked.
TEST(GoverningTriState, TheGreyedStateLeavesTheControlsGreyed) {
    QDialog window;
    auto* box = new QCheckBox(QStringLiteral("Load"), &window);
    auto* delay = new QLineEdit(&window);
    box->setTristate(true);
    box->setCheckState(Qt::PartiallyChecked);
    forms::governs(box, {delay});
    EXPECT_FALSE(delay->isEnabled());
    box->setCheckState(Qt::Checked);
    EXPECT_TRUE(delay->isEnabled());
    box->setCheckState(Qt::PartiallyChecked);
    EXPECT_FALSE(delay->isEnabled());
}

}  // namespace
