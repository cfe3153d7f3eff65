#include "server/board/RandomEditor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>

#include "server/forms/KeyFilter.h"
#include "shared/DialogFit.h"

namespace board {

namespace {

const QString kCaption = QStringLiteral("ZELK - Random Messages");

RecordFileLayout listFile() {
    return mainList(QStringLiteral("RANDOM.CFG"), &RandomCfg::randomline1, QStringLiteral("RandomCfg"));
}

// Trailing blanks only fill the field; leading blanks indent the line.
QString rightTrimmed(const QString& s) {
    qsizetype e = s.size();
    while (e > 0 && s[e - 1] == QLatin1Char(' ')) --e;
    return s.left(e);
}

}  // namespace

zelkrandomedit::zelkrandomedit(QWidget* parent)
    : TypedRecordEditDialog<RandomCfg>(boardDialog(QStringLiteral("zelkrandomedit"),
                                                   kCaption + QStringLiteral(" - Edit"), QStringLiteral("fraRandom"),
                                                   QStringLiteral("Random Message "), QStringLiteral("message"),
                                                   listFile()),
                                       parent) {
    setStayOpenOnSaveError(true);
    QGroupBox* f = frame();
    auto* g = new QGridLayout(f);
    QLineEdit** boxes[] = {&randomline1, &randomline2, &randomline3};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QLineEdit(f);
        b->setObjectName(QStringLiteral("randomline%1").arg(i + 1));
        b->setToolTip(QStringLiteral("Line %1 of the random message.").arg(i + 1));
        forms::setKeyFilter(b, forms::Keys::Any, 70);
        fit::showChars(b, 70);
        addRow(g, i, QStringLiteral("lblLine%1").arg(i + 1), QStringLiteral("Line %1:").arg(i + 1), b);
        *boxes[i] = b;
    }
    fit::tabOrder({randomline1, randomline2, randomline3, cmdOk(), cmdCancel()});
    fit::fitTitle(this);

    formLoad();
    randomline1->setFocus();
}

bool zelkrandomedit::display(const RandomCfg& r, QString&) {
    randomline1->setText(rightTrimmed(r.randomline1));
    randomline2->setText(rightTrimmed(r.randomline2));
    randomline3->setText(rightTrimmed(r.randomline3));
    return true;
}

bool zelkrandomedit::collect(RandomCfg& r) {
    r.randomline1 = rightTrimmed(randomline1->text());
    r.randomline2 = rightTrimmed(randomline2->text());
    r.randomline3 = rightTrimmed(randomline3->text());
    return true;
}

RecordEditor randomEditor() {
    RecordEditor d = boardEditor(listFile(), QStringLiteral("zelkrandom"), kCaption, QStringLiteral("fraRandom"),
                                 QStringLiteral("lstRandom"), QStringLiteral("Random Messages"),
                                 QStringLiteral("LoadRandom"), QStringLiteral("random message"), 200);
    d.form.move = false;
    d.records.newRecord = recordMaker<RandomCfg>([] {
        RandomCfg r = rec::freshRecord<RandomCfg>();
        r.randomline1 = QStringLiteral("New Entry");
        return r;
    });
    d.records.lineText = recordLine<RandomCfg>([](const RandomCfg& r) { return rightTrimmed(r.randomline1); });
    d.form.openEditor = editWith<zelkrandomedit>();
    return d;
}

void ShowRandom(QWidget* owner) { showListEditor(randomEditor(), owner); }

}  // namespace board
