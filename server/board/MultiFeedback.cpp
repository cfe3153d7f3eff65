#include "server/board/MultiFeedback.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>

#include "server/forms/FieldKit.h"
#include "server/forms/KeyFilter.h"
#include "shared/CommonFunctions.h"
#include "shared/DialogFit.h"

namespace board {

namespace {

const QString kCaption = QStringLiteral("ZELK - Multi-Feedback Configuration");

RecordFileLayout listFile() {
    return mainList(QStringLiteral("MULTIFBX.CFG"), &MultiFBXCfg::multifbdesc, QStringLiteral("MultiFBXCfg"));
}

// A box that takes `limit` typed characters and is wide enough to show the
// `width` characters its member holds.
QLineEdit* box(QWidget* parent, const char* name, const char* tip, forms::Keys keys, int limit, int width) {
    auto* b = new QLineEdit(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(QLatin1String(tip));
    forms::setKeyFilter(b, keys, limit);
    fit::showChars(b, width);
    return b;
}

}  // namespace

zelkmultifbedit::zelkmultifbedit(QWidget* parent)
    : TypedRecordEditDialog<MultiFBXCfg>(boardDialog(QStringLiteral("zelkmultifbedit"), kCaption,
                                                     QStringLiteral("fraMultifb"), QStringLiteral("Profile"),
                                                     QStringLiteral("entry"), listFile()),
                                         parent) {
    setStayOpenOnSaveError(true);
    QGroupBox* f = frame();
    multifbdesc = box(f, "multifbdesc", "Description of this entry.", forms::Keys::Any, 40, 40);
    multifbhandle = box(f, "multifbhandle", "The handle of the user.", forms::Keys::Any, 40, 40);
    multifbuser = box(f, "multifbuser", "The user's user number.", forms::Keys::Digits, 5, 11);
    multifbaddress = box(f, "multifbaddress", "The network address to send the messages to.", forms::Keys::Any, 60, 80);
    multifbnetno = box(f, "multifbnetno", "The network number to send the messages to.", forms::Keys::Digits, 3, 6);

    auto* g = new QGridLayout(f);
    addRow(g, 0, QStringLiteral("lblDesc"), QStringLiteral("Description:"), multifbdesc);
    addRow(g, 1, QStringLiteral("lblHandle"), QStringLiteral("Handle:"), multifbhandle);
    addRow(g, 2, QStringLiteral("lblUser"), QStringLiteral("User #:"), multifbuser);
    addRow(g, 3, QStringLiteral("lblAddress"), QStringLiteral("Net Address:"), multifbaddress);
    addRow(g, 4, QStringLiteral("lblNetwork"), QStringLiteral("Network #:"), multifbnetno);
    fit::tabOrder({multifbdesc, multifbhandle, multifbuser, multifbaddress, multifbnetno, cmdOk(), cmdCancel()});
    fit::fitTitle(this);

    formLoad();
    multifbdesc->setFocus();
}

bool zelkmultifbedit::display(const MultiFBXCfg& r, QString&) {
    multifbdesc->setText(trimBlanks(r.multifbdesc));
    multifbhandle->setText(trimBlanks(r.multifbhandle));
    multifbuser->setText(QString::number(r.multifbuser));
    multifbaddress->setText(trimBlanks(r.multifbaddress));
    multifbnetno->setText(QString::number(r.multifbnetno));
    return true;
}

bool zelkmultifbedit::collect(MultiFBXCfg& r) {
    if (!forms::takeWholeNumber(this, kCaption, QStringLiteral("Network #:"), multifbnetno, forms::Bits::B16,
                                r.multifbnetno) ||
        !forms::takeWholeNumber(this, kCaption, QStringLiteral("User #:"), multifbuser, forms::Bits::B32,
                                r.multifbuser))
        return false;
    r.multifbdesc = trimBlanks(multifbdesc->text());
    r.multifbhandle = trimBlanks(multifbhandle->text());
    r.multifbaddress = trimBlanks(multifbaddress->text());
    return true;
}

RecordEditor multiFeedbackEditor() {
    RecordEditor d = boardEditor(listFile(), QStringLiteral("zelkmultifb"), kCaption, QStringLiteral("fraMultifb"),
                                 QStringLiteral("lstMultifb"), QStringLiteral("Multi-Feedback Profiles"),
                                 QStringLiteral("LoadMultifb"), QStringLiteral("entry"), 200);
    d.records.newRecord = recordMaker<MultiFBXCfg>([] {
        MultiFBXCfg r = rec::freshRecord<MultiFBXCfg>();
        r.multifbdesc = QStringLiteral("New Entry");
        r.multifbnetno = 1;
        return r;
    });
    d.records.lineText = recordLine<MultiFBXCfg>([](const MultiFBXCfg& r) { return trimBlanks(r.multifbdesc); });
    d.form.openEditor = editWith<zelkmultifbedit>();
    return d;
}

void ShowMultiFeedback(QWidget* owner) { showListEditor(multiFeedbackEditor(), owner); }

}  // namespace board
