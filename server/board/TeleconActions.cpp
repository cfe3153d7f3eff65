/*
 * Parses, lists and composes the lines of the actions file for the list and its edit dialog.
 * parseActionLine splits a line into the command word and the action text; the list shows each
 * line through actionListLine. The dialog, a TableLineDialog over ActionLine, fills its two rows
 * through parse, and compose turns them back into the line that is saved. teleconActionsEditor
 * starts from the board's line editor, caps the list and opens the dialog on an entry.
 */
#include "server/board/TeleconActions.h"

#include <QLineEdit>

#include "server/board/BoardLines.h"
#include "server/board/BoardPair.h"
#include "shared/CommonFunctions.h"

namespace board {

ActionLine parseActionLine(const QString& line) {
    // Explode is asked for two parts, and p[1] is read on that basis; "  wave  waves at %s " gives
    // command "WAVE" and action "waves at %s".
    const QStringList p = Explode(QStringLiteral(" "), trimBlanks(line), 2, 2);
    return {trimBlanks(p[0]).toUpper(), trimBlanks(p[1])};
}

QString actionListLine(const QString& line) {
    const ActionLine a = parseActionLine(line);
    // "WAVE" padded to 12 columns gives "WAVE" plus eight blanks, then " - waves at %s".
    return StrPad(a.command, 12) + QStringLiteral(" - ") + a.action;
}

forms::TextLineSetup actionsFile() {
    forms::TextLineSetup s = boardLineFile(QStringLiteral("ACTION.CFG"), 256);
    // The new line parses back as command NEWACTION with the action "Unconfigured Action".
    s.newLine = QStringLiteral("NEWACTION Unconfigured Action");
    s.lineText = actionListLine;
    return s;
}

namespace {

const QString kTask = QStringLiteral("Teleconference Actions");

// The edit dialog's setup; the list shares its caption, frame name and item
// word.
forms::EditDialogSetup actionsDialog() {
    return {.formName = QStringLiteral("zelkactionsedit"),
            .caption = QStringLiteral("ZELK - ") + kTask,
            .frameName = QStringLiteral("fraActions"),
            .frameWord = QStringLiteral("Action Command "),
            .itemWord = QStringLiteral("entry")};
}

}  // namespace

zelkactionsedit::zelkactionsedit(QWidget* parent, int entry)
    : TableLineDialog(actionsDialog(), actionsFile(),
                      {
                          // The blank ends the command word in the line.
                          forms::textRow(QStringLiteral("actioncommand"), &ActionLine::command,
                                         QStringLiteral("Command:"),
                                         QStringLiteral("Action command used to trigger the action."), 20,
                                         forms::Keys::Any, forms::Case::Upper)
                              .separatedBy(QStringLiteral(" ")),
                          forms::textRow(QStringLiteral("actionaction"), &ActionLine::action,
                                         QStringLiteral("Action:"),
                                         QStringLiteral("The action to be displayed. (%u = from user; %s = to user)"),
                                         80),
                      },
                      parent, entry) {
    // Kept so that compose can put the focus back on the command box when it refuses a line.
    actioncommand = form().control<QLineEdit>(QStringLiteral("actioncommand"));
    formLoad();
}

ActionLine zelkactionsedit::parse(const QString& line) const { return parseActionLine(line); }

bool zelkactionsedit::compose(const ActionLine& a, QString& line) {
    // Upper-cased again here, so the saved line holds the command in capitals whatever the row
    // hands over.
    const QString command = a.command.toUpper();
    if (command.isEmpty() && !a.action.isEmpty()) {
        // Without its command word the action's first word would become one.
        refuseLine(this, kTask, QStringLiteral("Please enter the command that triggers the action."));
        actioncommand->setFocus();
        return false;
    }
    // "WAVE" and "waves at %s" give "WAVE waves at %s"; with no action the line ends in a blank,
    // which parsing trims away.
    line = command + QLatin1Char(' ') + a.action;
    return true;
}

forms::TextLineEditor teleconActionsEditor() {
    forms::TextLineEditor d = boardLineEditor(kTask, actionsFile());
    d.form.formName = QStringLiteral("zelkactions");
    forms::shareNames(d.form, actionsDialog());
    d.form.listName = QStringLiteral("lstActions");
    d.form.title = QStringLiteral("Action Commands");
    // The list holds at most 255 action lines.
    d.form.limit = 255;
    d.form.openEditor = forms::editWith<zelkactionsedit>();
    return d;
}

void ShowTeleconActions(QWidget* owner) { forms::showListEditor(teleconActionsEditor(), owner); }

}  // namespace board
