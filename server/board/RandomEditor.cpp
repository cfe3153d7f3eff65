/*
 * Builds the random-message list and its three-line edit dialog over the RandomCfg records. Each
 * line row reads and writes through rightTrimmed, so the padding blanks of the fixed-width field
 * are dropped both when a line is shown and when it is stored, while its leading blanks stay.
 * randomEditor starts from the board editor, caps the list, turns moves off and lists each message
 * by its first line.
 */
#include "server/board/RandomEditor.h"

namespace board {

namespace {

const QString kCaption = QStringLiteral("ZELK - Random Messages");
// The frame the list and its edit dialog share (their captions and words
// differ).
const QString kFrame = QStringLiteral("fraRandom");

// Trailing blanks only fill the field; leading blanks indent the line.
QString rightTrimmed(const QString& s) {
    // Only spaces are walked back over; tabs stay. For example "  Hi  " becomes "  Hi", and a line
    // of nothing but spaces becomes empty.
    qsizetype e = s.size();
    while (e > 0 && s[e - 1] == QLatin1Char(' ')) --e;
    return s.left(e);
}

// Line n of the message, its leading blanks its own.
forms::FieldRow<RandomCfg> line(int n, QString RandomCfg::*m) {
    forms::FieldRow<RandomCfg> row =
        forms::textRow(QStringLiteral("randomline%1").arg(n), m, QStringLiteral("Line %1:").arg(n),
                       QStringLiteral("Line %1 of the random message.").arg(n), 70)
            .labelled(QStringLiteral("lblLine%1").arg(n))
            .showing(70);
    // These replace the get and set that textRow made, so the trimming applies in both directions;
    // 70 is both the row's length and its shown width.
    row.get = [m](const RandomCfg& r) { return rightTrimmed(r.*m); };
    row.set = [m](RandomCfg& r, const QString& v) { r.*m = rightTrimmed(v); };
    return row;
}

}  // namespace

zelkrandomedit::zelkrandomedit(QWidget* parent, int entry)
    : forms::TableRecordDialog<RandomCfg>(
          boardDialog({.formName = QStringLiteral("zelkrandomedit"),
                       .caption = kCaption + QStringLiteral(" - Edit"),
                       .frameName = kFrame,
                       .frameWord = QStringLiteral("Random Message "),
                       .itemWord = QStringLiteral("message")},
                      randomCfgLayout()),
          {line(1, &RandomCfg::randomline1), line(2, &RandomCfg::randomline2), line(3, &RandomCfg::randomline3)},
          parent, entry) {
    formLoad();
}

forms::RecordEditor randomEditor() {
    forms::RecordEditor d = boardEditor(randomCfgLayout());
    d.form.formName = QStringLiteral("zelkrandom");
    d.form.caption = kCaption;
    d.form.frameName = kFrame;
    d.form.listName = QStringLiteral("lstRandom");
    d.form.title = QStringLiteral("Random Messages");
    d.form.loaderName = QStringLiteral("LoadRandom");
    d.form.itemWord = QStringLiteral("random message");
    d.form.limit = 200;
    d.form.move = false;
    // A new message is a fresh record whose first line reads "New Entry", so its list line is
    // never empty at first.
    d.records.newRecord = forms::recordMaker<RandomCfg>([] {
        RandomCfg r = rec::freshRecord<RandomCfg>();
        r.randomline1 = QStringLiteral("New Entry");
        return r;
    });
    // A message whose first line is empty shows nothing after its number.
    d.records.lineText = forms::recordLine<RandomCfg>([](const RandomCfg& r) { return rightTrimmed(r.randomline1); });
    d.form.openEditor = forms::editWith<zelkrandomedit>();
    return d;
}

void ShowRandom(QWidget* owner) { forms::showListEditor(randomEditor(), owner); }

}  // namespace board
