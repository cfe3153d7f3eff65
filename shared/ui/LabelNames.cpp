/*
 * Gives a text label that sits directly in a group box its own accessible name in place of Qt's
 * default interface. installLabelNames registers framedLabels as an accessibility factory one
 * time. For each QLabel, the factory returns a FramedLabel only when the label's parent is a
 * QGroupBox and it shows no pixmap; otherwise it returns nullptr and Qt's own interface is used.
 * FramedLabel reads rich text as plain text, strips mnemonic marks when the label has a buddy, and
 * reports that buddy as the widget it labels.
 */
#include "shared/ui/LabelNames.h"

#include <QAccessibleWidget>
#include <QGroupBox>
#include <QLabel>
#include <QTextDocument>

namespace ui {

namespace {

// "&File" -> "File", "&&" -> "&": the mnemonic marks are not read out.
QString withoutMnemonics(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An ampersand is dropped and the character after it is kept, so "&&" gives one "&"; a
        // trailing "&" with nothing after it stays.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

class FramedLabel : public QAccessibleWidget {
public:
    explicit FramedLabel(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        // Only the name is replaced; every other text role comes from Qt unchanged.
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        const auto* label = static_cast<const QLabel*>(widget());
        if (!label->accessibleName().isEmpty()) return label->accessibleName();
        QString shown = label->text();
        // Markup is rendered through a QTextDocument so a screen reader hears the words, not the
        // tags.
        if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(shown))) {
            QTextDocument doc;
            doc.setHtml(shown);
            shown = doc.toPlainText();
        }
        // Marks are stripped only for a label with a buddy; without one the text is returned as
        // shown.
        return label->buddy() ? withoutMnemonics(shown) : shown;
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
        auto rels = QAccessibleWidget::relations(match);
        const auto* label = static_cast<const QLabel*>(widget());
        // Asked for Labelled, the buddy is added after the relations Qt already reports.
        if ((match & QAccessible::Labelled) && label->buddy())
            rels.append({QAccessible::queryAccessibleInterface(label->buddy()), QAccessible::Labelled});
        return rels;
    }
};

QAccessibleInterface* framedLabels(const QString& className, QObject* object) {
    if (className != QLatin1String("QLabel")) return nullptr;
    auto* label = qobject_cast<QLabel*>(object);
    // A picture keeps Qt's own interface; so does a label outside a frame,
    // which Qt names by its text or by nothing.
    if (!label || !qobject_cast<QGroupBox*>(label->parentWidget()) || !label->pixmap().isNull())
        return nullptr;
    return new FramedLabel(label);
}

}  // namespace

void installLabelNames() {
    // The static flag makes every later call return at once.
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(&framedLabels);
}

}  // namespace ui
