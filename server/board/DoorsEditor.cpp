/*
 * Pairs a list of doors with a one-door edit dialog over the DoorsCfg records. doorsDialog holds
 * the names both windows use. zelkdoorsedit binds each of its six rows to one DoorsCfg member and
 * loads its entry. doorsEditor sets up the list: its limit, how a new door is filled in, how each
 * door becomes a list line, and zelkdoorsedit as the editor for a chosen entry. ShowDoors builds
 * that setup and shows it.
 */
#include "server/board/DoorsEditor.h"

#include "shared/CommonFunctions.h"

namespace board {

namespace {

// The edit dialog's setup; the list shares its caption, frame name and item
// word.
forms::EditDialogSetup doorsDialog() {
    return {.formName = QStringLiteral("zelkdoorsedit"),
            .caption = QStringLiteral("ZELK - Doors Configuration"),
            .frameName = QStringLiteral("fraDoors"),
            .frameWord = QStringLiteral("Door "),
            .itemWord = QStringLiteral("door")};
}

}  // namespace

// Each row ties a control name to a DoorsCfg member, with its caption, tip and width; labelled
// names the row's label widget.
zelkdoorsedit::zelkdoorsedit(QWidget* parent, int entry)
    : forms::TableRecordDialog<DoorsCfg>(
          boardDialog(doorsDialog(), doorsCfgLayout()),
          {
              forms::textRow(QStringLiteral("doordesc"), &DoorsCfg::doordesc, QStringLiteral("Program Name:"),
                             QString(), 32)
                  .labelled(QStringLiteral("lblDesc")),
              forms::upperRow(QStringLiteral("doorcommand"), &DoorsCfg::doorcommand, QStringLiteral("Command Line:"),
                              QStringLiteral("The command line needed to execute the door."), 32)
                  .labelled(QStringLiteral("lblCommand")),
              forms::numberRow(QStringLiteral("doorminsl"), &DoorsCfg::doorminsl, QStringLiteral("Security Level:"),
                               QStringLiteral("The minimum security level to access the door."), 3)
                  .labelled(QStringLiteral("lblMinsl")),
              forms::flagLetterRow(QStringLiteral("dooraccflag"), &DoorsCfg::dooraccflag,
                                   QStringLiteral("Access Flag:"),
                                   QStringLiteral("The user access flag needed to access the door."))
                  .labelled(QStringLiteral("lblAccflag")),
              forms::switchRow(QStringLiteral("doorsingleuser"), &DoorsCfg::doorsingleuser,
                               QStringLiteral("Single User"),
                               QStringLiteral("Check if the door does not allow multiple users to play at once.")),
              forms::numberRow(QStringLiteral("doorcredits"), &DoorsCfg::doorcredits, QStringLiteral("Credit Cost:"),
                               QStringLiteral("The number of credits needed to access the door."), 4)
                  .labelled(QStringLiteral("lblCredits")),
          },
          parent, entry) {
    // Runs in the body, after the base class holds every row, so the controls exist when the
    // entry's record is filled in.
    formLoad();
}

forms::RecordEditor doorsEditor() {
    // Starts from the board defaults for the DoorsCfg layout; the lines below override only the
    // names, the limit and the record callbacks.
    forms::RecordEditor d = boardEditor(doorsCfgLayout());
    d.form.formName = QStringLiteral("zelkdoors");
    forms::shareNames(d.form, doorsDialog());
    d.form.listName = QStringLiteral("lstDoors");
    d.form.title = QStringLiteral("Doors Configuration");
    d.form.loaderName = QStringLiteral("LoadDoors");
    d.form.limit = 200;
    // A door added from the list is named "New Game" and has Single User ticked until the sysop
    // changes them.
    d.records.newRecord = forms::recordMaker<DoorsCfg>([] {
        DoorsCfg r = rec::freshRecord<DoorsCfg>();
        r.doordesc = QStringLiteral("New Game");
        r.doorsingleuser = 1;
        return r;
    });
    d.records.lineText = forms::recordLine<DoorsCfg>([](const DoorsCfg& r) {
        // For "Chess" at level 10 with flag "A", this gives "Chess" padded to 32 columns, then " -
        // ", then " 10", a blank and "A". The truncate flag cuts a level longer than three
        // characters to its first three, so 1234 shows as "123".
        return trimBlanks(r.doordesc).leftJustified(32) + QStringLiteral(" - ") +
               QString::number(r.doorminsl).rightJustified(3, QLatin1Char(' '), true) + QLatin1Char(' ') +
               trimBlanks(r.dooraccflag);
    });
    d.form.openEditor = forms::editWith<zelkdoorsedit>();
    return d;
}

// Builds a fresh editor description on every call.
void ShowDoors(QWidget* owner) { forms::showListEditor(doorsEditor(), owner); }

}  // namespace board
