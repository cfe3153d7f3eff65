#include "server/settings/TriggersEditor.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "server/settings/EditBoxes.h"
#include "shared/Ui.h"

namespace {

RecordFileLayout triggersFile() { return {BoardDir::Main, kTriggersFile, Trigger::kLength, 0, 250}; }

}  // namespace

frmTriggersEdit::frmTriggersEdit(QWidget* parent)
    : TypedRecordEditDialog<Trigger>({QStringLiteral("frmTriggersEdit"), QStringLiteral("ZELK32 - File Triggers"),
                                      QStringLiteral("fraTriggers"), QStringLiteral("Entry "),
                                      QStringLiteral("trigger"), triggersFile()},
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
    auto label = [f](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), f);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    g->addWidget(label("lblTrigger", "Trigger:"), 0, 0);
    g->addWidget(trigger, 0, 1);
    g->addWidget(cmdTriggerBrowse, 0, 2);
    g->addWidget(label("lblCommand", "Command:"), 1, 0);
    g->addWidget(command, 1, 1);
    g->addWidget(cmdCommandBrowse, 1, 2);
    g->addWidget(label("lblParameters", "Parameters:"), 2, 0);
    g->addWidget(parameters, 2, 1, 1, 2);
    g->addWidget(deletetrigger, 3, 1, 1, 2);
    resize(520, 200);

    setTabOrder(trigger, command);
    setTabOrder(command, cmdCommandBrowse);
    setTabOrder(cmdCommandBrowse, parameters);
    setTabOrder(parameters, deletetrigger);
    setTabOrder(deletetrigger, cmdOk());
    setTabOrder(cmdOk(), cmdCancel());
    setTabOrder(cmdCancel(), cmdTriggerBrowse);

    edit::filterKeys(trigger, [](QChar c) {
        return edit::validFileKey(c) || c == QLatin1Char('*') || c == QLatin1Char('?');
    });
    edit::filterKeys(command, [](QChar c) { return edit::validFileKey(c); });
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
    r.trigger = edit::trimBlanks(trigger->text()).toLower();
    r.command = edit::trimBlanks(command->text()).toLower();
    r.parameters = edit::trimBlanks(parameters->text());
    r.deletetrigger = deletetrigger->isChecked() ? 1 : 0;
    zeroReserved(r);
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

RecordListSetup triggersRecords() {
    RecordListSetup s;
    s.file = triggersFile();
    s.newRecord = recordMaker<Trigger>([] {
        Trigger r = rec::freshRecord<Trigger>();
        r.trigger = QStringLiteral("trigger");
        r.deletetrigger = 1;
        zeroReserved(r);
        return r;
    });
    s.lineText = recordLine<Trigger>([](const Trigger& r) { return r.trigger; });
    return s;
}

ListFormSetup triggersForm() {
    ListFormSetup s;
    s.formName = QStringLiteral("frmTriggers");
    s.caption = QStringLiteral("ZELK32 - File Triggers");
    s.frameName = QStringLiteral("fraTriggers");
    s.listName = QStringLiteral("lstTriggers");
    s.title = QStringLiteral("Triggers");
    s.loaderName = QStringLiteral("LoadTriggers");
    s.itemWord = QStringLiteral("entry");
    s.limit = 200;
    s.move = false;
    s.openEditor = [](QWidget* owner) {
        frmTriggersEdit d(owner);
        d.exec();
    };
    return s;
}

std::unique_ptr<ListEditForm> makeTriggersForm(QWidget* parent) {
    return std::make_unique<ListEditForm>(triggersForm(), std::make_unique<RecordListStore>(triggersRecords()),
                                          parent);
}

void ShowTriggers(QWidget* owner) {
    auto form = makeTriggersForm(owner);
    showConfigWindow(*form);
}
