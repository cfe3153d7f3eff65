#include "server/settings/TriggersEditor.h"

#include <QCheckBox>
#include <QLineEdit>

#include "shared/CommonFunctions.h"
#include "shared/ui/Ui.h"

namespace {

using TriggerRow = forms::FieldRow<Trigger>;

// A file picked as the host names it, shown and stored in lower case.
TriggerRow lowerFile(const QString& member, QString Trigger::*m, const QString& caption, const QString& tip,
                     forms::Keys keys, const QString& button) {
    TriggerRow row = forms::pathRow(member, m, caption, tip, 250, forms::Pick::File, keys, forms::PathForm::Host, button);
    row.get = [m](const Trigger& r) { return (r.*m).toLower(); };
    row.set = [m](Trigger& r, const QString& v) { r.*m = trimBlanks(v).toLower(); };
    return row;
}

std::vector<TriggerRow> triggerRows() {
    return {
        lowerFile(QStringLiteral("trigger"), &Trigger::trigger, QStringLiteral("Trigger:"),
                  QStringLiteral("The full path to the triggering file."), forms::Keys::FilePattern,
                  QStringLiteral("cmdTriggerBrowse"))
            .labelled(QStringLiteral("lblTrigger")),
        lowerFile(QStringLiteral("command"), &Trigger::command, QStringLiteral("Command:"),
                  QStringLiteral("The program to execute."), forms::Keys::FileName, QStringLiteral("cmdCommandBrowse"))
            .labelled(QStringLiteral("lblCommand")),
        forms::textRow(QStringLiteral("parameters"), &Trigger::parameters, QStringLiteral("Parameters:"),
                       QStringLiteral("Enter any parameters needed for the application."), 80)
            .labelled(QStringLiteral("lblParameters")),
        forms::switchRow(QStringLiteral("deletetrigger"), &Trigger::deletetrigger,
                         QStringLiteral("Delete Trigger File?"),
                         QStringLiteral("Enable this if you want the trigger file to be deleted.")),
    };
}

}  // namespace

namespace {

// The edit dialog's setup; the list shares its caption, frame name and item
// word.
forms::EditDialogSetup triggersDialog() {
    return {.formName = QStringLiteral("frmTriggersEdit"),
            .caption = QStringLiteral("ZELK32 - File Triggers"),
            .frameName = QStringLiteral("fraTriggers"),
            .frameWord = QStringLiteral("Entry "),
            .itemWord = QStringLiteral("trigger")};
}

}  // namespace

frmTriggersEdit::frmTriggersEdit(QWidget* parent)
    : forms::TableRecordDialog<Trigger>({triggersDialog(), triggersLayout()},
                                 triggerRows(), parent, 0) {
    resize(520, 200);
    formLoad();
}

bool frmTriggersEdit::check(Trigger& r) {
    rec::clearReserved(r);
    const bool wildcards = r.trigger.contains(QLatin1Char('?')) || r.trigger.contains(QLatin1Char('*'));
    if (wildcards && r.deletetrigger == 1)
        return ui::question(this, QStringLiteral("ZELK32 - File Triggering"),
                            QStringLiteral("You are using wildcards and have enabled the option to delete the "
                                           "trigger.\nThis will delete any file that meets the wildcard and could "
                                           "be dangerous.\nDo you want to proceed?"),
                            ui::Answer::Yes);
    return true;
}

forms::RecordEditor triggersEditor() {
    forms::RecordEditor d;
    forms::RecordListSetup& s = d.records;
    s.file = triggersLayout();
    s.newRecord = forms::recordMaker<Trigger>([] {
        Trigger r = rec::freshRecord<Trigger>();
        r.trigger = QStringLiteral("trigger");
        r.deletetrigger = 1;
        rec::clearReserved(r);
        return r;
    });
    s.lineText = forms::recordLine<Trigger>([](const Trigger& r) { return r.trigger; });

    forms::ListFormSetup& f = d.form;
    f.formName = QStringLiteral("frmTriggers");
    forms::shareNames(f, triggersDialog());
    f.listName = QStringLiteral("lstTriggers");
    f.title = QStringLiteral("Triggers");
    f.loaderName = QStringLiteral("LoadTriggers");
    f.itemWord = QStringLiteral("entry");
    f.limit = 200;
    f.move = false;
    f.openEditor = forms::editWith<frmTriggersEdit>();
    return d;
}

void ShowTriggers(QWidget* owner) {
    forms::showListEditor(triggersEditor(), owner);
}
