#include "server/board/MultiFeedback.h"

#include "shared/CommonFunctions.h"

namespace board {

namespace {

const QString kCaption = QStringLiteral("ZELK - Multi-Feedback Configuration");

// The edit dialog's setup; the list shares its caption, frame name and item
// word.
forms::EditDialogSetup multiFeedbackDialog() {
    return {.formName = QStringLiteral("zelkmultifbedit"),
            .caption = kCaption,
            .frameName = QStringLiteral("fraMultifb"),
            .frameWord = QStringLiteral("Profile"),
            .itemWord = QStringLiteral("entry")};
}

}  // namespace

zelkmultifbedit::zelkmultifbedit(QWidget* parent, int entry)
    : forms::TableRecordDialog<MultiFBXCfg>(
          boardDialog(multiFeedbackDialog(), multiFBXCfgLayout()),
          {
              // Each box as wide as the text its member holds.
              forms::textRow(QStringLiteral("multifbdesc"), &MultiFBXCfg::multifbdesc, QStringLiteral("Description:"),
                             QStringLiteral("Description of this entry."), 40)
                  .labelled(QStringLiteral("lblDesc"))
                  .showing(40),
              forms::textRow(QStringLiteral("multifbhandle"), &MultiFBXCfg::multifbhandle, QStringLiteral("Handle:"),
                             QStringLiteral("The handle of the user."), 40)
                  .labelled(QStringLiteral("lblHandle"))
                  .showing(40),
              forms::numberRow(QStringLiteral("multifbuser"), &MultiFBXCfg::multifbuser, QStringLiteral("User #:"),
                               QStringLiteral("The user's user number."), 5)
                  .labelled(QStringLiteral("lblUser"))
                  .showing(11),
              forms::textRow(QStringLiteral("multifbaddress"), &MultiFBXCfg::multifbaddress,
                             QStringLiteral("Net Address:"),
                             QStringLiteral("The network address to send the messages to."), 60)
                  .labelled(QStringLiteral("lblAddress"))
                  .showing(80),
              forms::numberRow(QStringLiteral("multifbnetno"), &MultiFBXCfg::multifbnetno, QStringLiteral("Network #:"),
                               QStringLiteral("The network number to send the messages to."), 3)
                  .labelled(QStringLiteral("lblNetwork"))
                  .showing(6),
          },
          parent, entry) {
    formLoad();
}

forms::RecordEditor multiFeedbackEditor() {
    forms::RecordEditor d = boardEditor(multiFBXCfgLayout());
    d.form.formName = QStringLiteral("zelkmultifb");
    forms::shareNames(d.form, multiFeedbackDialog());
    d.form.listName = QStringLiteral("lstMultifb");
    d.form.title = QStringLiteral("Multi-Feedback Profiles");
    d.form.loaderName = QStringLiteral("LoadMultifb");
    d.form.limit = 200;
    d.records.newRecord = forms::recordMaker<MultiFBXCfg>([] {
        MultiFBXCfg r = rec::freshRecord<MultiFBXCfg>();
        r.multifbdesc = QStringLiteral("New Entry");
        r.multifbnetno = 1;
        return r;
    });
    d.records.lineText = forms::recordLine<MultiFBXCfg>([](const MultiFBXCfg& r) { return trimBlanks(r.multifbdesc); });
    d.form.openEditor = forms::editWith<zelkmultifbedit>();
    return d;
}

void ShowMultiFeedback(QWidget* owner) { forms::showListEditor(multiFeedbackEditor(), owner); }

}  // namespace board
