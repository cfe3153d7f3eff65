/*
 * Judges typed and pasted text in a line edit by only the characters that are new since its last
 * text. validate diffs the proposed input against the tracked earlier text, checks each new
 * character against the key class, the refused characters and the field rule's separators, applies
 * the case rule, then the box's own rule and the typing limit. keyFilterOf and refuseKeys reuse a
 * box's filter or install an any-key one.
 */
#include "server/forms/KeyFilter.h"

#include <QLineEdit>

#include "shared/CommonFunctions.h"

namespace forms {

bool keyAllowed(Keys keys, QChar c) {
    const int k = c.unicode();
    switch (keys) {
    case Keys::Any: return true;
    case Keys::Digits: return ValidNumberKey(k);
    case Keys::DigitRange: return ValidNumberKey(k) || c == QLatin1Char('-');
    case Keys::Letters: return ValidLetterKey(k);
    case Keys::FileName: return ValidFileKey(k);
    case Keys::FileNameNoExt: return ValidFileKey(k, QStringLiteral("FORBID_EXT"));
    case Keys::FilePattern: return ValidFileKey(k) || c == QLatin1Char('*') || c == QLatin1Char('?');
    case Keys::Directory: return ValidDirKey(k);
    case Keys::PlainFileName:
        return ValidFileKey(k, QStringLiteral("FORBID_EXT")) && c != QLatin1Char('\\') && c != QLatin1Char(':');
    case Keys::WholeNumber: return k >= '0' && k <= '9';
    }
    return false;
}

KeyFilter::KeyFilter(Keys keys, int typingLimit, Case caseRule, QLineEdit* box)
    : QValidator(box), keys_(keys), limit_(typingLimit), case_(caseRule), box_(box), last_(box->text()) {
    // Every text change, setText included, becomes the earlier text the next validate call
    // compares against.
    connect(box, &QLineEdit::textChanged, this, [this](const QString& t) { last_ = t; });
}

QValidator::State KeyFilter::validate(QString& input, int& pos) const {
    // Text the program set is never judged: the box counts as unmodified
    // while it takes it.
    if (!box_->isModified()) return Acceptable;
    // What is new: the part of `input` between what it shares with the
    // earlier text at the start and at the end.
    const QString& before = last_;
    // Before "ABD", input "ABCD": head stops at 2 (A and B shared), tail counts the shared "D" as
    // 1, so added is 1 and fresh is "C".
    qsizetype head = 0;
    while (head < input.size() && head < before.size() && input[head] == before[head]) ++head;
    qsizetype tail = 0;
    while (tail < input.size() - head && tail < before.size() - head &&
           input[input.size() - 1 - tail] == before[before.size() - 1 - tail])
        ++tail;
    const qsizetype added = input.size() - head - tail;
    if (added <= 0) return Acceptable;  // a deletion, or nothing changed

    QString fresh = input.mid(head, added);
    for (QChar& c : fresh) {
        if (!keyAllowed(keys_, c) || refused_.contains(c) || field_.separators.contains(c)) return Invalid;
        if (case_ == Case::Upper) c = upperAscii(c);
        if (case_ == Case::Lower && c.unicode() >= 'A' && c.unicode() <= 'Z') c = QChar(c.unicode() + 32);
    }
    if (rule_ && !rule_(before, fresh)) return Invalid;
    // Only growth past the limit is refused; a box already over it may still shrink or take text
    // of the same length.
    if (limit_ > 0 && input.size() > limit_ && input.size() > before.size()) return Invalid;
    input.replace(head, added, fresh);
    (void)pos;
    return Acceptable;
}

KeyFilter* setKeyFilter(QLineEdit* box, Keys keys, int typingLimit, Case caseRule) {
    auto* f = new KeyFilter(keys, typingLimit, caseRule, box);
    box->setValidator(f);
    return f;
}

KeyFilter* keyFilterOf(QLineEdit* box) {
    auto* f = qobject_cast<KeyFilter*>(const_cast<QValidator*>(box->validator()));
    return f ? f : setKeyFilter(box, Keys::Any);
}

void refuseKeys(QLineEdit* box, const QString& chars) { keyFilterOf(box)->refuse(chars); }

}  // namespace forms
