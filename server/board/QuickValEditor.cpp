#include "server/board/QuickValEditor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>

#include "server/forms/FieldKit.h"
#include "server/forms/KeyFilter.h"
#include "shared/CommonFunctions.h"

namespace board {

namespace {

const QString kCaption = QStringLiteral("ZELK - User Quick Validation");

RecordFileLayout listFile() { return rec::layoutOf<QuickValCfg>(BoardDir::Main, QStringLiteral("QUICKVAL.CFG"), QStringLiteral("GetQuickValCfg"), QStringLiteral("PutQuickValCfg")); }


}  // namespace

zelkquickvaledit::zelkquickvaledit(QWidget* parent)
    : TypedRecordEditDialog<QuickValCfg>(boardDialog(QStringLiteral("zelkquickvaledit"), kCaption,
                                                     QStringLiteral("fraQuickval"), QStringLiteral("Profile "),
                                                     QStringLiteral("profile"), listFile()),
                                         parent) {
    setStayOpenOnSaveError(true);
    QGroupBox* f = frame();
    seclevel = namedBox(f, "seclevel", "The security level given to the user.");
    forms::setKeyFilter(seclevel, forms::Keys::Digits, 3);
    timelimit = namedBox(f, "timelimit", "The amount of time per day given to the user.");
    forms::setKeyFilter(timelimit, forms::Keys::Digits, 4);
    accflags = namedBox(f, "accflags", "The user access flags given to the user.");
    forms::setKeyFilter(accflags, forms::Keys::Letters, 26, forms::Case::Upper);

    auto* g = new QGridLayout(f);
    addRow(g, 0, QStringLiteral("lblSecurity"), QStringLiteral("Security Level:"), seclevel);
    addRow(g, 1, QStringLiteral("lblTimelimit"), QStringLiteral("Time Limit:"), timelimit);
    addRow(g, 2, QStringLiteral("lblAccessflags"), QStringLiteral("Access Flags:"), accflags);
    setTabOrder(seclevel, timelimit);
    setTabOrder(timelimit, accflags);
    setTabOrder(accflags, cmdOk());
    setTabOrder(cmdOk(), cmdCancel());
    resize(380, 170);

    formLoad();
    seclevel->setFocus();
}

bool zelkquickvaledit::display(const QuickValCfg& r, QString&) {
    seclevel->setText(QString::number(r.seclevel));
    timelimit->setText(QString::number(r.timelimit));
    accflags->setText(trimBlanks(forms::flagLetters(r.accflags)));
    return true;
}

bool zelkquickvaledit::collect(QuickValCfg& r) {
    if (!forms::takeWholeNumber(this, kCaption, QStringLiteral("Security Level:"), seclevel, forms::Bits::B16,
                                r.seclevel) ||
        !forms::takeWholeNumber(this, kCaption, QStringLiteral("Time Limit:"), timelimit, forms::Bits::B16,
                                r.timelimit))
        return false;
    r.accflags = forms::flagMask(trimBlanks(accflags->text()));
    return true;
}

QString quickValLine(const QuickValCfg& r) {
    return QStringLiteral("SL=") + QString::number(r.seclevel).rightJustified(3, QLatin1Char(' '), true) +
           QStringLiteral(" TL=") + QString::number(r.timelimit).rightJustified(4, QLatin1Char(' '), true) +
           QStringLiteral(" Access Flags=") + trimBlanks(forms::flagLetters(r.accflags));
}

RecordEditor quickValEditor() {
    RecordEditor d = boardEditor(listFile(), QStringLiteral("zelkquickval"), kCaption, QStringLiteral("fraQuickval"),
                                 QStringLiteral("lstQuickval"), QStringLiteral("Validation Profiles"),
                                 QStringLiteral("LoadQuickval"), QStringLiteral("profile"), 0);
    d.records.fixedCount = 9;
    d.records.newRecord = [] { return QByteArray(QuickValCfg::kLength, '\0'); };
    d.records.lineText = recordLine<QuickValCfg>(quickValLine);
    d.form.clear = true;
    d.form.afterLoad = [](ListEditForm& f) { retip(f, "cmdClear", QStringLiteral("Reset the current profile.")); };
    d.form.openEditor = editWith<zelkquickvaledit>();
    return d;
}

void ShowQuickVal(QWidget* owner) { showListEditor(quickValEditor(), owner); }

}  // namespace board
