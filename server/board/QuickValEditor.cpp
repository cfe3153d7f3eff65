/*
 * Builds the quick-validation list and its edit dialog over the QuickValCfg records. The dialog
 * edits one record's security level, time limit and access flags through three field rows, and the
 * list shows each record through quickValLine. quickValEditor starts from the board's record
 * editor for the file layout, fixes the record count and hooks the dialog in through editWith.
 * quickValDialog holds the caption, frame name and item word, which the list takes over through
 * shareNames.
 */
#include "server/board/QuickValEditor.h"

#include "server/forms/FieldKit.h"
#include "shared/CommonFunctions.h"

namespace board {

namespace {

const QString kCaption = QStringLiteral("ZELK - User Quick Validation");

// The edit dialog's setup; the list shares its caption, frame name and item
// word.
forms::EditDialogSetup quickValDialog() {
    return {.formName = QStringLiteral("zelkquickvaledit"),
            .caption = kCaption,
            .frameName = QStringLiteral("fraQuickval"),
            .frameWord = QStringLiteral("Profile "),
            .itemWord = QStringLiteral("profile")};
}

}  // namespace

zelkquickvaledit::zelkquickvaledit(QWidget* parent, int entry)
    : forms::TableRecordDialog<QuickValCfg>(
          boardDialog(quickValDialog(), quickValCfgLayout()),
          {
              forms::numberRow(QStringLiteral("seclevel"), &QuickValCfg::seclevel, QStringLiteral("Security Level:"),
                               QStringLiteral("The security level given to the user."), 3)
                  .labelled(QStringLiteral("lblSecurity")),
              forms::numberRow(QStringLiteral("timelimit"), &QuickValCfg::timelimit, QStringLiteral("Time Limit:"),
                               QStringLiteral("The amount of time per day given to the user."), 4)
                  .labelled(QStringLiteral("lblTimelimit")),
              forms::flagsRow(QStringLiteral("accflags"), &QuickValCfg::accflags, QStringLiteral("Access Flags:"),
                              QStringLiteral("The user access flags given to the user."))
                  .labelled(QStringLiteral("lblAccessflags")),
          },
          parent, entry) {
    formLoad();
}

QString quickValLine(const QuickValCfg& r) {
    // rightJustified with truncation on cuts a longer number to the width, so 5 shows as "  5" and
    // 60 as "  60", while 12345 in the level column would show as "123"; trimBlanks drops the
    // blanks around the flag letters.
    return QStringLiteral("SL=") + QString::number(r.seclevel).rightJustified(3, QLatin1Char(' '), true) +
           QStringLiteral(" TL=") + QString::number(r.timelimit).rightJustified(4, QLatin1Char(' '), true) +
           QStringLiteral(" Access Flags=") + trimBlanks(forms::flagLetters(r.accflags));
}

forms::RecordEditor quickValEditor() {
    forms::RecordEditor d = boardEditor(quickValCfgLayout());
    d.form.formName = QStringLiteral("zelkquickval");
    forms::shareNames(d.form, quickValDialog());
    d.form.listName = QStringLiteral("lstQuickval");
    d.form.title = QStringLiteral("Validation Profiles");
    d.form.loaderName = QStringLiteral("LoadQuickval");
    d.records.fixedCount = 9;
    // A new or reset profile is kLength zero bytes, not a record built field by field.
    d.records.newRecord = [] { return QByteArray(QuickValCfg::kLength, '\0'); };
    d.records.lineText = forms::recordLine<QuickValCfg>(quickValLine);
    // The tip is replaced only once the list form is loaded, when the cmdClear button exists.
    d.form.afterLoad = [](forms::ListEditForm& f) { retip(f, "cmdClear", QStringLiteral("Reset the current profile.")); };
    d.form.openEditor = forms::editWith<zelkquickvaledit>();
    return d;
}

void ShowQuickVal(QWidget* owner) { forms::showListEditor(quickValEditor(), owner); }

}  // namespace board
