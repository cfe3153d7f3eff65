#include "server/settings/TriggersEditor.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "server/forms/EditBoxes.h"
#include "server/forms/KeyFilter.h"
#include "shared/CommonFunctions.h"
#include "shared/ui/Ui.h"

frmTriggersEdit::frmTriggersEdit(QWidget* parent)
    : TypedRecordEditDialog<Trigger>({QStringLiteral("frmTriggersEdit"), QStringLiteral("ZELK32 - File Triggers"),
                                      QStringLiteral("fraTriggers"), QStringLiteral("Entry "),
                                      QStringLiteral("trigger"), triggersLayout()},
                                     parent) {
    QGroupBox* f = frame();
    auto browseButton = [f](const char* name) {
        auto* b = new QPushButton(QStringLiteral("..."), f);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    trigger = new QLineEdit(f);
    trigger->setObjectName(QStringLiteral("trigger"));
    trigger->setMaxLength(250);
    trigger->setToolTip(QStringLiteral("The full path to the triggering file."));
    cmdTriggerBrowse = browseButton("cmdTriggerBrowse");
    command = new QLineEdit(f);
    command->setObjectName(QStringLiteral("command"));
    command->setMaxLength(250);
    command->setToolTip(QStringLiteral("The program to execute."));
    cmdCommandBrowse = browseButton("cmdCommandBrowse");
    parameters = new QLineEdit(f);
    parameters->setObjectName(QStringLiteral("parameters"));
    parameters->setMaxLength(80);
    parameters->setToolTip(QStringLiteral("Enter any parameters needed for the application."));
    deletetrigger = new QCheckBox(QStringLiteral("Delete Trigger File?"), f);
    deletetrigger->setObjectName(QStringLiteral("deletetrigger"));
    deletetrigger->setToolTip(QStringLiteral("Enable this if you want the trigger file to be deleted."));

    auto* g = new QGridLayout(f);
    auto label = [f](const char* name, const char* text, QWidget* box) {
        auto* l = new QLabel(QString::fromLatin1(text), f);
        l->setObjectName(QString::fromLatin1(name));
        l->setBuddy(box);
        return l;
    };
    g->addWidget(label("lblTrigger", "Trigger:", trigger), 0, 0);
    g->addWidget(trigger, 0, 1);
    g->addWidget(cmdTriggerBrowse, 0, 2);
    g->addWidget(label("lblCommand", "Command:", command), 1, 0);
    g->addWidget(command, 1, 1);
    g->addWidget(cmdCommandBrowse, 1, 2);
    g->addWidget(label("lblParameters", "Parameters:", parameters), 2, 0);
    g->addWidget(parameters, 2, 1, 1, 2);
    g->addWidget(deletetrigger, 3, 1, 1, 2);
    resize(520, 200);

    setTabOrder(trigger, cmdTriggerBrowse);
    setTabOrder(cmdTriggerBrowse, command);
    setTabOrder(command, cmdCommandBrowse);
    setTabOrder(cmdCommandBrowse, parameters);
    setTabOrder(parameters, deletetrigger);
    setTabOrder(deletetrigger, cmdOk());
    setTabOrder(cmdOk(), cmdCancel());
    // The dialog opens on its first box, not on OK: a Space typed at once
    // must not save and close.
    trigger->setFocus();

    forms::setKeyFilter(trigger, forms::Keys::FilePattern);
    forms::setKeyFilter(command, forms::Keys::FileName);
    connect(trigger, &QLineEdit::textChanged, this, [this] { edit::colourFileBox(trigger); });
    connect(command, &QLineEdit::textChanged, this, [this] { edit::colourFileBox(command); });
    connect(cmdTriggerBrowse, &QPushButton::clicked, this, [this] { cmdTriggerBrowse_Click(); });
    connect(cmdCommandBrowse, &QPushButton::clicked, this, [this] { cmdCommandBrowse_Click(); });

    formLoad();
}

bool frmTriggersEdit::display(const Trigger& r, QString&) {
    trigger->setText(r.trigger.toLower());
    command->setText(r.command.toLower());
    parameters->setText(r.parameters);
    deletetrigger->setChecked(r.deletetrigger != 0);
    return true;
}

bool frmTriggersEdit::collect(Trigger& r) {
    r.trigger = trimBlanks(trigger->text()).toLower();
    r.command = trimBlanks(command->text()).toLower();
    r.parameters = trimBlanks(parameters->text());
    r.deletetrigger = deletetrigger->isChecked() ? 1 : 0;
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

void frmTriggersEdit::afterLoad() {
    edit::colourFileBox(trigger);
    edit::colourFileBox(command);
}

void frmTriggersEdit::cmdTriggerBrowse_Click() { edit::browseForFile(this, trigger); }
void frmTriggersEdit::cmdCommandBrowse_Click() { edit::browseForFile(this, command); }

RecordEditor triggersEditor() {
    RecordEditor d;
    RecordListSetup& s = d.records;
    s.file = triggersLayout();
    s.newRecord = recordMaker<Trigger>([] {
        Trigger r = rec::freshRecord<Trigger>();
        r.trigger = QStringLiteral("trigger");
        r.deletetrigger = 1;
        rec::clearReserved(r);
        return r;
    });
    s.lineText = recordLine<Trigger>([](const Trigger& r) { return r.trigger; });

    ListFormSetup& f = d.form;
    f.formName = QStringLiteral("frmTriggers");
    f.caption = QStringLiteral("ZELK32 - File Triggers");
    f.frameName = QStringLiteral("fraTriggers");
    f.listName = QStringLiteral("lstTriggers");
    f.title = QStringLiteral("Triggers");
    f.loaderName = QStringLiteral("LoadTriggers");
    f.itemWord = QStringLiteral("entry");
    f.limit = 200;
    f.move = false;
    f.openEditor = editWith<frmTriggersEdit>();
    return d;
}

void ShowTriggers(QWidget* owner) {
    showListEditor(triggersEditor(), owner);
}
