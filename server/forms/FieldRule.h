#pragma once
// What a text field can store, whatever way its text reached the box -
// typed, pasted, picked or set by the program. Each kind of field owns one
// rule, judged in one place:
//
// - text with a member width - or, for a field of a line, which has none,
//   the box's typing limit: a longer value is refused (never cut);
// - text written into a separated line: the line's separators are refused
//   as keys and in the value, so a field never splits its line;
// - a file name given without its extension: no extension, and at most
//   the characters a DOS name holds before one;
// - a path: the picker beside the box gives the form the field stores (the
//   board's "C:\..." below a mapped drive, upper-cased), and refuses what
//   the field cannot store with the reason; a board path never holds a
//   double quote or a control character (the command interpreter cannot
//   read it).
//
// The rule travels with the box (its KeyFilter holds it), so every picker
// and every OK asks the same rule:
//
//     forms::setFieldRule(box, {"Filename", 12});
//     if (const QString why = forms::refusalOf(box); !why.isEmpty()) ...refuse on OK...
#include <QString>

class QLineEdit;

namespace forms {

// What the picker beside a box chooses.
enum class Pick { None, File, Folder };

// The form a picked path is stored in.
enum class PathForm {
    Board,        // below a mapped drive, as the board writes it ("C:\BBS\TXT"), upper-cased; elsewhere refused
    BoardOrHost,  // as Board below a mapped drive, else the host path, upper-cased (a table the Linux
                  // programs read as well)
    Host,         // the host path as chosen (the server's own files)
};

struct FieldRule {
    QString name;         // the field as refusals name it: its caption without "&" and ":"
    int width = 0;        // characters the member holds; 0: no limit
    QString separators;   // the characters that end the field in its line
    Pick pick = Pick::None;
    PathForm form = PathForm::Board;
    // A file name given without its extension: at most this many characters
    // (those before the extension), and no "."; 0: not such a name.
    int nameChars = 0;
};

// A field's name as refusals give it: the caption without its accelerator
// "&", its trailing ":" and the "- " before the caption of an indented row.
QString fieldName(const QString& caption);

// Why `value` (trimmed of blanks, as stored) cannot be stored in the field;
// empty when it can.
QString refusalOf(const FieldRule& rule, const QString& value);

// The box's rule: the one its key filter holds, or an empty rule.
FieldRule fieldRule(const QLineEdit* box);
// Gives the box its rule; a box without a key filter gets one that takes any
// key. The separators are refused as keys as well.
void setFieldRule(QLineEdit* box, const FieldRule& rule);
// refusalOf for the box's rule and text.
QString refusalOf(const QLineEdit* box);

// A picked host path as the field stores it; empty with `why` set when the
// field cannot store it.
QString pickedPath(const FieldRule& rule, const QString& host, QString& why);

}  // namespace forms
