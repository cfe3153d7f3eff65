/*
 * Builds the voting-booth list editor and its question dialog. The dialog has one question row and
 * eight response rows bound to VoteCfg, and its check recounts the filled responses before a
 * record is kept. The list allows at most 200 questions, shows each as its trimmed question, and
 * keeps the numbered results files in step with the list through their side hooks.
 */
#include "server/board/VoteEditor.h"

#include "shared/CommonFunctions.h"

namespace board {

namespace {

const QString kCaption = QStringLiteral("ZELK - Voting Booth");

// The edit dialog's setup; the list shares its caption, frame name and item
// word.
forms::EditDialogSetup voteDialog() {
    return {.formName = QStringLiteral("zelkvoteedit"),
            .caption = kCaption,
            .frameName = QStringLiteral("fraVote"),
            .frameWord = QStringLiteral("Voting Question "),
            .itemWord = QStringLiteral("question")};
}

std::vector<forms::FieldRow<VoteCfg>> rows() {
    std::vector<forms::FieldRow<VoteCfg>> out{
        forms::textRow(QStringLiteral("votequestion"), &VoteCfg::votequestion, QStringLiteral("Question:"),
                       QStringLiteral("Enter the voting question."), 64)
            .labelled(QStringLiteral("lblQuestion"))
            .showing(64)};
    // The eight responses share one row shape; each lambda captures its own i, so i = 0 gives
    // control voteresp1, label lblResp1 and element voteresp[0].
    for (int i = 0; i < 8; ++i) {
        forms::FieldRow<VoteCfg> response{QStringLiteral("voteresp%1").arg(i + 1), forms::Control::Text,
                                          QStringLiteral("Response %1:").arg(i + 1),
                                          QStringLiteral("Voting question's response #%1.").arg(i + 1), 60,
                                          forms::Keys::Any, forms::Case::AsTyped,
                                          [i](const VoteCfg& r) { return r.voteresp[size_t(i)]; },
                                          [i](VoteCfg& r, const QString& v) { r.voteresp[size_t(i)] = trimBlanks(v); },
                                          {}};
        out.push_back(response.holding(60).labelled(QStringLiteral("lblResp%1").arg(i + 1)));
    }
    return out;
}

}  // namespace

zelkvoteedit::zelkvoteedit(QWidget* parent, int entry)
    : forms::TableRecordDialog<VoteCfg>(boardDialog(voteDialog(), voteCfgLayout()),
                                        rows(), parent, entry) {
    formLoad();
}

// voterespcount is rebuilt from zero and counts every non-empty response wherever it sits:
// responses 1 and 3 filled with 2 empty gives 2. The check never refuses a record.
bool zelkvoteedit::check(VoteCfg& r) {
    r.voterespcount = 0;
    for (const QString& response : r.voteresp)
        if (!response.isEmpty()) ++r.voterespcount;
    return true;
}

forms::NumberedFileSet voteResults() {
    const NumberedName files = voteDatFiles();
    return {files.dir, files.stem, files.extension, QStringLiteral("zelkvote")};
}

forms::RecordEditor voteEditor() {
    forms::RecordEditor d = boardEditor(voteCfgLayout());
    d.form.formName = QStringLiteral("zelkvote");
    forms::shareNames(d.form, voteDialog());
    d.form.listName = QStringLiteral("lstVote");
    d.form.title = QStringLiteral("Voting Questions");
    d.form.loaderName = QStringLiteral("LoadVote");
    d.form.itemWord = QStringLiteral("voting question");
    d.form.limit = 200;
    // A new question reads "New Vote" and keeps the fresh record's values elsewhere.
    d.records.newRecord = forms::recordMaker<VoteCfg>([] {
        VoteCfg r = rec::freshRecord<VoteCfg>();
        r.votequestion = QStringLiteral("New Vote");
        return r;
    });
    d.records.lineText = forms::recordLine<VoteCfg>([](const VoteCfg& r) { return trimBlanks(r.votequestion); });
    d.records.side = forms::NumberedFiles(voteResults()).hooks();
    d.form.openEditor = forms::editWith<zelkvoteedit>();
    return d;
}

void ShowVote(QWidget* owner) { forms::showListEditor(voteEditor(), owner); }

}  // namespace board
