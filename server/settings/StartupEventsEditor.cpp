#include "server/settings/StartupEventsEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "server/settings/EditBoxes.h"
#include "server/settings/ListEditForm.h"

namespace {

RecordFileLayout startupFile() {
    return {BoardDir::Main, kStartupEventsFile, StartupEvent::kLength, 0, 250};
}

}  // namespace

frmStartupEventsEdit::frmStartupEventsEdit(QWidget* parent)
    : TypedRecordEditDialog<StartupEvent>({QStringLiteral("frmStartupEventsEdit"),
                                           QStringLiteral("ZELK32 - Startup Events"), QStringLiteral("fraEvents"),
                                           QStringLiteral("Events "), QStringLiteral("event"), startupFile()},
                                          parent) {
    QGroupBox* f = frame();
    command = new QLineEdit(f);
    command->setObjectName(QStringLiteral("command"));
    command->setMaxLength(250);
    command->setToolTip(QStringLiteral("The program to execute."));
    cmdBrowse = new QPushButton(QStringLiteral("..."), f);
    cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
    cmdBrowse->setAutoDefault(false);
    parameters = new QLineEdit(f);
    parameters->setObjectName(QStringLiteral("parameters"));
    parameters->setMaxLength(80);
    parameters->setToolTip(QStringLiteral("Enter any parameters needed for the application."));
    runminimized = new QComboBox(f);
    runminimized->setObjectName(QStringLiteral("runminimized"));
    runminimized->setToolTip(QStringLiteral("How to display this program when it is loaded."));
    detectinstance = new QCheckBox(QStringLiteral("Attempt to Detect Previous Instance"), f);
    detectinstance->setObjectName(QStringLiteral("detectinstance"));
    detectinstance->setToolTip(
        QStringLiteral("If enabled then ZELK32 will try to detect if this program is already running. If so, it "
                       "will not be loaded again. Console and DOS programs CANNOT be detected."));

    auto* g = new QGridLayout(f);
    auto label = [f](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), f);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    g->addWidget(label("lblCommand", "Command:"), 0, 0);
    g->addWidget(command, 0, 1);
    g->addWidget(cmdBrowse, 0, 2);
    g->addWidget(label("lblParameters", "Parameters:"), 1, 0);
    g->addWidget(parameters, 1, 1, 1, 2);
    g->addWidget(label("lblRunMinimized", "Run:"), 2, 0);
    g->addWidget(runminimized, 2, 1, 1, 2);
    g->addWidget(detectinstance, 3, 1, 1, 2);
    resize(520, 200);

    setTabOrder(command, cmdBrowse);
    setTabOrder(cmdBrowse, parameters);
    setTabOrder(parameters, runminimized);
    setTabOrder(runminimized, cmdOk());
    setTabOrder(cmdOk(), cmdCancel());
    setTabOrder(cmdCancel(), detectinstance);

    edit::filterKeys(command, [](QChar c) { return edit::validFileKey(c); });
    connect(command, &QLineEdit::textChanged, this, [this] { edit::colourFileBox(command); });
    connect(cmdBrowse, &QPushButton::clicked, this, [this] { cmdBrowse_Click(); });

    formLoad();
}

void frmStartupEventsEdit::fillCombos() {
    runminimized->clear();
    runminimized->addItem(QStringLiteral("Normal"), 0);
    runminimized->addItem(QStringLiteral("Minimized"), 1);
}

bool frmStartupEventsEdit::display(const StartupEvent& r, QString& error) {
    if (r.runminimized < -1 || r.runminimized >= runminimized->count()) {
        error = QStringLiteral("Invalid property value");
        return false;
    }
    command->setText(r.command);
    parameters->setText(r.parameters);
    runminimized->setCurrentIndex(r.runminimized);
    detectinstance->setChecked(r.detectinstance != 0);
    return true;
}

bool frmStartupEventsEdit::collect(StartupEvent& r) {
    r.command = edit::trimBlanks(command->text());
    r.parameters = edit::trimBlanks(parameters->text());
    r.runminimized = qint16(runminimized->currentIndex());
    r.detectinstance = detectinstance->isChecked() ? 1 : 0;
    zeroReserved(r);
    return true;
}

void frmStartupEventsEdit::afterLoad() { edit::colourFileBox(command); }

void frmStartupEventsEdit::cmdBrowse_Click() { edit::browseForFile(this, command); }

RecordListSetup startupEventsRecords() {
    RecordListSetup s;
    s.file = startupFile();
    s.newRecord = recordMaker<StartupEvent>([] {
        StartupEvent r = rec::freshRecord<StartupEvent>();
        r.detectinstance = 1;
        return r;
    });
    s.lineText = recordLine<StartupEvent>(
        [](const StartupEvent& r) { return r.command + QStringLiteral("  ") + r.parameters; });
    return s;
}

ListFormSetup startupEventsForm() {
    ListFormSetup s;
    s.formName = QStringLiteral("frmStartupEvents");
    s.caption = QStringLiteral("ZELK32 - Startup Events");
    s.frameName = QStringLiteral("fraEvents");
    s.listName = QStringLiteral("lstEvents");
    s.title = QStringLiteral("Startup Events");
    s.loaderName = QStringLiteral("LoadEvents");
    s.itemWord = QStringLiteral("event");
    s.limit = 50;
    s.move = true;
    s.openEditor = [](QWidget* owner) {
        frmStartupEventsEdit d(owner);
        d.exec();
    };
    return s;
}

std::unique_ptr<ListEditForm> makeStartupEventsForm(QWidget* parent) {
    return std::make_unique<ListEditForm>(startupEventsForm(),
                                          std::make_unique<RecordListStore>(startupEventsRecords()), parent);
}

void ShowStartupEvents(QWidget* owner) {
    auto form = makeStartupEventsForm(owner);
    showConfigWindow(*form);
}
