// What a screen reader hears for a label: its own name or text, never the
// title of the frame it lies in.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "shared/ui/LabelNames.h"

namespace {

QString nameOf(QWidget* w) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
    return i ? i->text(QAccessible::Name) : QStringLiteral("<none>");
}

TEST(LabelNames, ALabelIsNamedByItsOwnTextAlone) {
    ui::installLabelNames();  // as every program does; a second call changes nothing
    QWidget window;
    auto* frame = new QGroupBox(QStringLiteral("Information"), &window);
    auto* box = new QLineEdit(frame);
    struct Case {
        const char* what;
        QWidget* parent;
        QString text;
        QString accessibleName;
        bool buddy;
        QString heard;
    };
    const std::vector<Case> cases = {
        {"empty value in a frame", frame, QString(), QString(), false, QString()},
        {"value in a frame", frame, QStringLiteral("REPORT.ZIP"), QString(), false, QStringLiteral("REPORT.ZIP")},
        {"value with a name of its own", frame, QString(), QStringLiteral("Attachment"), false, QStringLiteral("Attachment")},
        {"caption of a box", frame, QStringLiteral("&City:"), QString(), true, QStringLiteral("City:")},
        {"rich text", frame, QStringLiteral("<b>bold</b>"), QString(), false, QStringLiteral("bold")},
        {"empty outside a frame", &window, QString(), QString(), false, QString()},
        {"text outside a frame", &window, QStringLiteral("Sent:"), QString(), false, QStringLiteral("Sent:")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* label = new QLabel(c.text, c.parent);
        if (!c.accessibleName.isEmpty()) label->setAccessibleName(c.accessibleName);
        if (c.buddy) label->setBuddy(box);
        EXPECT_EQ(nameOf(label), c.heard);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(label)->role(), QAccessible::StaticText);
    }
    // A value that is filled in and emptied again follows.
    auto* value = new QLabel(frame);
    value->setText(QStringLiteral("42"));
    EXPECT_EQ(nameOf(value), "42");
    value->clear();
    EXPECT_EQ(nameOf(value), "");
    // The frame itself keeps its title.
    EXPECT_EQ(nameOf(frame), "Information");
}

}  // namespace
