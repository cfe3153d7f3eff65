#include "server/settings/StartupEventsEditor.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>

namespace {

RecordFileLayout startupFile() {
    return {BoardDir::Main, kStartupEventsFile, StartupEvent::kLength, 0, 250};
}

}  // namespace

frmStartupEventsEdit::frmStartupEventsEdit(QWidget* parent)
    : ProgramEditDialog<StartupEvent>({QStringLiteral("frmStartupEventsEdit"),
                                       QStringLiteral("ZELK32 - Startup Events"), QStringLiteral("fraEvents"),
                                       QStringLiteral("Events "), QStringLiteral("event"), startupFile()},
                                      parent) {
    QGroupBox* f = frame();
    createProgramBoxes();
    detectinstance = new QCheckBox(QStringLiteral("Attempt to Detect Previous Instance"), f);
    detectinstance->setObjectName(QStringLiteral("detectinstance"));
    detectinstance->setToolTip(
        QStringLiteral("If enabled then ZELK32 will try to detect if this program is already running. If so, it "
                       "will not be loaded again. Console and DOS programs CANNOT be detected."));

    auto* g = new QGridLayout(f);
    addProgramRows(g, 0);
    g->addWidget(detectinstance, 3, 1, 1, 2);
    resize(520, 200);

    chainProgramTabs();
    setTabOrder(cmdCancel(), detectinstance);

    formLoad();
}

bool frmStartupEventsEdit::display(const StartupEvent& r, QString& error) {
    if (!runModeFits(r, error)) return false;
    showProgram(r);
    detectinstance->setChecked(r.detectinstance != 0);
    return true;
}

bool frmStartupEventsEdit::collect(StartupEvent& r) {
    collectProgram(r);
    r.detectinstance = detectinstance->isChecked() ? 1 : 0;
    zeroReserved(r);
    return true;
}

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
