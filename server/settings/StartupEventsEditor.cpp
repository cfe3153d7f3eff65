#include "server/settings/StartupEventsEditor.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>

frmStartupEventsEdit::frmStartupEventsEdit(QWidget* parent)
    : ProgramEditDialog<StartupEvent>({QStringLiteral("frmStartupEventsEdit"),
                                       QStringLiteral("ZELK32 - Startup Events"), QStringLiteral("fraEvents"),
                                       QStringLiteral("Events "), QStringLiteral("event"), startupEventsLayout()},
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
    // The check box comes before the buttons, as every box of a dialog does.
    setTabOrder(runminimized, detectinstance);
    setTabOrder(detectinstance, cmdOk());
    setTabOrder(cmdOk(), cmdCancel());
    // The dialog opens on its first box, not on OK: a Space typed at once
    // must not save and close.
    command->setFocus();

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
    rec::clearReserved(r);
    return true;
}

RecordEditor startupEventsEditor() {
    RecordEditor d;
    RecordListSetup& s = d.records;
    s.file = startupEventsLayout();
    s.newRecord = recordMaker<StartupEvent>([] {
        StartupEvent r = rec::freshRecord<StartupEvent>();
        r.detectinstance = 1;
        return r;
    });
    s.lineText = recordLine<StartupEvent>(
        [](const StartupEvent& r) { return r.command + QStringLiteral("  ") + r.parameters; });

    ListFormSetup& f = d.form;
    f.formName = QStringLiteral("frmStartupEvents");
    f.caption = QStringLiteral("ZELK32 - Startup Events");
    f.frameName = QStringLiteral("fraEvents");
    f.listName = QStringLiteral("lstEvents");
    f.title = QStringLiteral("Startup Events");
    f.loaderName = QStringLiteral("LoadEvents");
    f.itemWord = QStringLiteral("event");
    f.limit = 50;
    f.move = true;
    f.openEditor = editWith<frmStartupEventsEdit>();
    return d;
}

void ShowStartupEvents(QWidget* owner) {
    showListEditor(startupEventsEditor(), owner);
}
