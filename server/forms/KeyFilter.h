#pragma once
// The one key filter of the editors' text boxes, built on the shared
// Valid...Key routines: what the sysop types or pastes passes only when
// every new character is one the box takes, and only as far as the box's
// typing limit. The filter judges what is new, never what the box held
// before nor what the program puts there (setText): a stored value longer than the limit, or with characters the
// keys would refuse, is shown and kept as it is (the typing limit is not the
// box's maximum length, which would cut it). A case rule turns what is
// typed to upper or lower case.
//
//     forms::setKeyFilter(box, forms::Keys::FileName, 80);
//     forms::setKeyFilter(box, forms::Keys::Letters, 1, forms::Case::Upper);
#include <QString>
#include <QValidator>
#include <functional>

#include "server/forms/FieldRule.h"

class QLineEdit;

namespace forms {

enum class Keys {
    Any,           // every printable character
    Digits,        // ValidNumberKey: digits and "."
    DigitRange,    // Digits and "-" (a range of numbers: "1-3")
    Letters,       // ValidLetterKey: A-Z, a-z
    FileName,      // ValidFileKey with extensions
    FileNameNoExt, // ValidFileKey without "."
    FilePattern,   // FileName, "*" and "?"
    Directory,     // ValidDirKey
    PlainFileName, // FileNameNoExt without a backslash and ":": a name that stays in its folder
    WholeNumber,   // digits only
};

enum class Case { AsTyped, Upper, Lower };

// True when `c` is one of the keys (Backspace and other control characters
// are not judged here).
bool keyAllowed(Keys keys, QChar c);

class KeyFilter : public QValidator {
    Q_OBJECT
public:
    // `typingLimit` 0: no limit.
    KeyFilter(Keys keys, int typingLimit, Case caseRule, QLineEdit* box);

    State validate(QString& input, int& pos) const override;

    Keys keys() const { return keys_; }
    int typingLimit() const { return limit_; }
    // Refuses these characters as well, whatever the keys allow.
    void refuse(const QString& chars) { refused_ += chars; }

    // What the field can store (FieldRule.h); its separators are refused as
    // keys too.
    const FieldRule& fieldRule() const { return field_; }
    void setFieldRule(const FieldRule& rule) { field_ = rule; }

    // A rule of the box's own on top of the keys: true when the box takes
    // `fresh` (after the case rule) typed into the text `before`.
    using Rule = std::function<bool(const QString& before, const QString& fresh)>;
    void setRule(Rule rule) { rule_ = std::move(rule); }

private:
    Keys keys_;
    int limit_;
    Case case_;
    QLineEdit* box_;
    Rule rule_;
    // The box's text before the change being judged: the box already holds
    // the new text when it asks.
    QString last_;
    QString refused_;
    FieldRule field_;
};

// Installs the filter on the box (replacing any validator it had). The box's
// maximum length is left alone.
KeyFilter* setKeyFilter(QLineEdit* box, Keys keys, int typingLimit = 0, Case caseRule = Case::AsTyped);

// The box's filter also refuses these characters; a box without a filter
// gets one that takes any key but them.
void refuseKeys(QLineEdit* box, const QString& chars);

// The box's filter; one that takes any key is installed when it has none.
KeyFilter* keyFilterOf(QLineEdit* box);

}  // namespace forms
