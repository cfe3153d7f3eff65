/*
 * Colours path boxes by whether their text names an existing file or folder, keeping the colour
 * current through a textChanged connection, and fills a box from a file or folder picker. browse
 * reads the box's field rule, makes a rule with no pick kind a folder pick, and hands it to
 * pickInto, which asks ui::pickPath, converts the choice with forms::pickedPath and either stores
 * the result or shows the refusal.
 */
#include "server/forms/EditBoxes.h"

#include <QApplication>
#include <QLineEdit>
#include <QPalette>

#include "server/forms/FieldRule.h"
#include "shared/CommonFunctions.h"
#include "shared/ui/Ui.h"

namespace forms {

namespace {

void pickInto(QWidget* owner, QLineEdit* box, const forms::FieldRule& rule, const QString& title) {
    // The caption falls back by pick kind only when no title is given; from browse a rule never
    // arrives here with Pick::None.
    const bool files = rule.pick == forms::Pick::File;
    const QString caption = !title.isEmpty()   ? title
                            : files            ? QStringLiteral("Please select a file.")
                                               : QStringLiteral("Please select a folder.");
    const QString chosen = ui::pickPath(owner, caption, box->text(), files);
    // An empty result is a cancelled picker, and the box keeps its text.
    if (chosen.isEmpty()) return;
    QString why;
    const QString stored = forms::pickedPath(rule, chosen, why);
    // A non-empty reason means pickedPath refused the path: the box is left unchanged, and the
    // message takes the owner window's title, or none without an owner.
    if (!why.isEmpty()) {
        ui::message(owner, owner ? owner->window()->windowTitle() : QString(), why, ui::Icon::Warning);
        return;
    }
    box->setText(stored);
}

}  // namespace

void colourFileBox(QLineEdit* box) {
    QPalette pal = box->palette();
    // The normal colour comes from the application palette for this widget, not from the box's own
    // palette, so a box already coloured light blue can return to the normal base.
    const QColor normal = QApplication::palette(box).color(QPalette::Base);
    pal.setColor(QPalette::Base, CheckFileExists(box->text()) ? normal : kNoFileColour);
    box->setPalette(pal);
}

void colourFolderBox(QLineEdit* box) {
    QPalette pal = box->palette();
    const QColor normal = QApplication::palette(box).color(QPalette::Base);
    const QString path = trimBlanks(box->text());
    // An empty or blank path counts as missing before the folder check is made.
    pal.setColor(QPalette::Base, !path.isEmpty() && CheckDirExists(path) ? normal : kNoFileColour);
    box->setPalette(pal);
}

void fileBox(QLineEdit* box) {
    colourFileBox(box);
    // The box is the connection's context, so the connection ends when the box is destroyed.
    QObject::connect(box, &QLineEdit::textChanged, box, [box] { colourFileBox(box); });
}

void folderBox(QLineEdit* box) {
    colourFolderBox(box);
    QObject::connect(box, &QLineEdit::textChanged, box, [box] { colourFolderBox(box); });
}

void browse(QWidget* owner, QLineEdit* box, const QString& title) {
    forms::FieldRule rule = forms::fieldRule(box);
    if (rule.pick == forms::Pick::None) rule.pick = forms::Pick::Folder;
    pickInto(owner, box, rule, title);
}

}  // namespace forms
