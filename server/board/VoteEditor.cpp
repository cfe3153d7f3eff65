#include "server/board/VoteEditor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>

#include "server/forms/KeyFilter.h"
#include "shared/CommonFunctions.h"
#include "shared/DialogFit.h"

namespace board {

namespace {

const QString kCaption = QStringLiteral("ZELK - Voting Booth");

RecordFileLayout listFile() { return mainList(QStringLiteral("VOTE.CFG"), &VoteCfg::votequestion, QStringLiteral("VoteCfg")); }

}  // namespace

zelkvoteedit::zelkvoteedit(QWidget* parent)
    : TypedRecordEditDialog<VoteCfg>(boardDialog(QStringLiteral("zelkvoteedit"), kCaption, QStringLiteral("fraVote"),
                                                 QStringLiteral("Voting Question "), QStringLiteral("question"),
                                                 listFile()),
                                     parent) {
    setStayOpenOnSaveError(true);
    QGroupBox* f = frame();
    auto* g = new QGridLayout(f);
    votequestion = new QLineEdit(f);
    votequestion->setObjectName(QStringLiteral("votequestion"));
    votequestion->setToolTip(QStringLiteral("Enter the voting question."));
    forms::setKeyFilter(votequestion, forms::Keys::Any, 64);
    fit::showChars(votequestion, 64);
    addRow(g, 0, QStringLiteral("lblQuestion"), QStringLiteral("Question:"), votequestion);
    QWidget* previous = votequestion;
    for (int i = 0; i < 8; ++i) {
        auto* b = new QLineEdit(f);
        b->setObjectName(QStringLiteral("voteresp%1").arg(i + 1));
        b->setToolTip(QStringLiteral("Voting question's response #%1.").arg(i + 1));
        forms::setKeyFilter(b, forms::Keys::Any, 60);
        addRow(g, i + 1, QStringLiteral("lblResp%1").arg(i + 1), QStringLiteral("Response %1:").arg(i + 1), b);
        setTabOrder(previous, b);
        previous = b;
        voteresp[size_t(i)] = b;
    }
    setTabOrder(previous, cmdOk());
    setTabOrder(cmdOk(), cmdCancel());
    fit::fitTitle(this);

    formLoad();
    votequestion->setFocus();
}

bool zelkvoteedit::display(const VoteCfg& r, QString&) {
    votequestion->setText(trimBlanks(r.votequestion));
    for (size_t i = 0; i < 8; ++i) voteresp[i]->setText(trimBlanks(r.voteresp[i]));
    return true;
}

bool zelkvoteedit::collect(VoteCfg& r) {
    r.votequestion = trimBlanks(votequestion->text());
    r.voterespcount = 0;
    for (size_t i = 0; i < 8; ++i) {
        r.voteresp[i] = trimBlanks(voteresp[i]->text());
        if (!r.voteresp[i].isEmpty()) ++r.voterespcount;
    }
    return true;
}

NumberedFileSet voteResults() {
    return {BoardDir::Dat, QStringLiteral("VOTE"), QStringLiteral(".DAT"), QStringLiteral("zelkvote")};
}

RecordEditor voteEditor() {
    RecordEditor d = boardEditor(listFile(), QStringLiteral("zelkvote"), kCaption, QStringLiteral("fraVote"),
                                 QStringLiteral("lstVote"), QStringLiteral("Voting Questions"),
                                 QStringLiteral("LoadVote"), QStringLiteral("voting question"), 200);
    d.records.newRecord = recordMaker<VoteCfg>([] {
        VoteCfg r = rec::freshRecord<VoteCfg>();
        r.votequestion = QStringLiteral("New Vote");
        return r;
    });
    d.records.lineText = recordLine<VoteCfg>([](const VoteCfg& r) { return trimBlanks(r.votequestion); });
    d.records.side = NumberedFiles(voteResults()).hooks();
    d.form.openEditor = editWith<zelkvoteedit>();
    return d;
}

void ShowVote(QWidget* owner) { showListEditor(voteEditor(), owner); }

}  // namespace board
