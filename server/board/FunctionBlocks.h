#pragma once
// The function blocks - the board's menus - in the script directory. A
// block file <NAME>.FB holds the menu file's name, the database topics, and
// up to 42 command lines "HOTKEY LLL T command" (hot key, security level of
// three digits, command type, command), each line ended by CR LF.
//
// zelkfbeditor lists the blocks (ScriptFileList); zelkfbeditorlist edits
// the two header lines in boxes with their Save and the command lines on
// the text-line list; zelkfbeditoredit edits one command line. Command
// lines past the 42 listed ones are carried through every rewrite.
#include <QString>
#include <memory>

#include "server/board/ScriptFileList.h"
#include "server/forms/EditorDescription.h"
#include "server/forms/TextLineEditDialog.h"

class QComboBox;
class QLineEdit;

namespace board {

namespace fb {

inline constexpr int kCommandLines = 42;

// A command line taken apart: runs of blanks made one, trimmed, split at
// blanks into at most four parts (the command keeps the rest); the level and
// the type are the leading numbers of their parts, 0 without one.
struct CommandLine {
    QString hotKey;
    int level = 0;
    int type = 0;
    QString command;
};
CommandLine splitLine(const QString& line);

// The list line after "n: ": hot key in capitals in 8 columns, the level as
// a plain number in 3, the type in 1, " - " and the command.
QString listLine(const QString& line);

// The line the dialog stores: the trimmed hot key in capitals, the level
// zero-padded to three digits ("5" -> "005", "" -> "000"), the type (0 for
// none) and the trimmed command, one blank between them.
QString storedLine(const QString& hotKey, const QString& level, int type, const QString& command);

// Whether the hot-key box takes `fresh` typed into `before`: never a blank,
// and one "/" at most in the box.
bool hotKeyTakes(const QString& before, const QString& fresh);
// The hot key as the box keeps it: a text of more than one character that
// does not begin with "/" is cut to its first character.
QString hotKeyKept(const QString& text);

// The block file `name` ("MENU1.FB") in the script directory as a text-line
// file: two header lines kept, 42 command lines listed.
forms::TextLineSetup blockFile(const QString& name);

// The file list of the blocks.
ScriptFileSetup blockFiles();

// A command line as the dialog shows it: the level as typed, the type as the
// entry of its list (-1: none).
struct CommandFields {
    QString hotKey;
    QString level;
    qint16 type = -1;
    QString command;
};

}  // namespace fb

// The command-line dialog of entry `entry` (list line + 2) of the block
// `fileName` in the script directory; without them, RecordNumber and
// DialogParameter name them.
class zelkfbeditoredit : public forms::TableLineDialog<fb::CommandFields> {
    Q_OBJECT
public:
    explicit zelkfbeditoredit(QWidget* parent = nullptr, int entry = 0, const QString& fileName = {});

    QLineEdit* fbhotkey = nullptr;
    QLineEdit* fbsecuritylevel = nullptr;

protected:
    void afterLoad() override;
    fb::CommandFields parse(const QString& line) const override;
    bool compose(const fb::CommandFields& f, QString& line) override;

private:
    QString fileName_;
};

// The block editor zelkfbeditorlist over `fileName` in the script
// directory.
std::unique_ptr<forms::ListEditForm> makeBlockEditor(const QString& fileName, QWidget* parent = nullptr);
// The block editor, modally, with DialogParameter holding the name while it
// is open.
void ShowFunctionBlock(QWidget* owner, const QString& fileName);

// The Tools menu's "&Function Block Editor": the file list, modally.
void ShowFunctionBlockFiles(QWidget* owner);

}  // namespace board
