#include "server/settings/StartupEventsEditor.h"

#include <QCheckBox>

namespace {

// The edit dialog's setup; the list shares its caption, frame name and item
// word.
forms::EditDialogSetup startupEventsDialog() {
    return {.formName = QStringLiteral("frmStartupEventsEdit"),
            .caption = QStringLiteral("ZELK32 - Startup Events"),
            .frameName = QStringLiteral("fraEvents"),
            .frameWord = QStringLiteral("Events "),
            .itemWord = QStringLiteral("event")};
}

}  // namespace

frmStartupEventsEdit::frmStartupEventsEdit(QWidget* parent)
    : ProgramEditDialog<StartupEvent>({startupEventsDialog(), startupEventsLayout()},
                                      parent) {
    std::vector<forms::FieldRow<StartupEvent>> rows = settings::programRows<StartupEvent>();
    rows.push_back(forms::switchRow(
        QStringLiteral("detectinstance"), &StartupEvent::detectinstance,
        QStringLiteral("Attempt to Detect Previous Instance"),
        QStringLiteral("If enabled then ZELK32 will try to detect if this program is already running. If so, it "
                       "will not be loaded again. Console and DOS programs CANNOT be detected.")));
    buildFields(std::move(rows));
    resize(520, 200);
    formLoad();
}

forms::RecordEditor startupEventsEditor() {
    forms::RecordEditor d;
    forms::RecordListSetup& s = d.records;
    s.file = startupEventsLayout();
    s.newRecord = forms::recordMaker<StartupEvent>([] {
        StartupEvent r = rec::freshRecord<StartupEvent>();
        r.detectinstance = 1;
        return r;
    });
    s.lineText = forms::recordLine<StartupEvent>(
        [](const StartupEvent& r) { return r.command + QStringLiteral("  ") + r.parameters; });

    forms::ListFormSetup& f = d.form;
    f.formName = QStringLiteral("frmStartupEvents");
    forms::shareNames(f, startupEventsDialog());
    f.listName = QStringLiteral("lstEvents");
    f.title = QStringLiteral("Startup Events");
    f.loaderName = QStringLiteral("LoadEvents");
    f.limit = 50;
    f.move = true;
    f.openEditor = forms::editWith<frmStartupEventsEdit>();
    return d;
}

void ShowStartupEvents(QWidget* owner) {
    forms::showListEditor(startupEventsEditor(), owner);
}
