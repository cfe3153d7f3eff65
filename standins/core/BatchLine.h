#pragma once
// How the interpreter takes a read line apart: its words, its redirects,
// the & && || | that join its commands, and what in it is not run.
#include <string>
#include <sys/types.h>
#include <string_view>
#include <vector>

#include "standins/core/Batch.h"

namespace standin {

// The current folder on its drive ("C:\BBS"), or as the host names it when it
// lies on no mapped drive: what CD and %CD% show. Empty when it cannot be read.
std::string currentDosFolder();

// How a message names a file that a batch named (a DOS or a host path) or
// that was found (a host path): its whole path on its drive
// ("C:\MAIN\NOSUCH.TXT"), never the host's; one on no mapped drive as the
// host names it, and one that names nothing the path rule can map as given.
// Every message of the interpreter that names a file names it so.
std::string shownPath(const std::string& path);

// The first word of a text (quotes kept) and the rest after it, untrimmed.
void firstWord(std::string_view text, std::string& word, std::string& rest);
// Words with their quotes kept, as %1-%9 receive them.
std::vector<std::string> words(const std::string& text);
// The text without its double quotes.
std::string unquote(std::string s);
// "/Q", "/MIN", "/A:H": a switch. A word that goes on past its first
// component ("/srv/bbs/X.BAT") is a host path instead.
bool isSwitch(const std::string& word);
// The devices Windows keeps in every folder. A last name that is one of
// CON, PRN, AUX, NUL, COM1-COM9 or LPT1-LPT9, with or without an ending
// ("NUL.TXT"), a colon or trailing dots, in any letter case, names the
// device wherever a file name stands: no file of such a name is ever made,
// read or removed. Nul discards (and reads as empty), Con is the console;
// the others (printers and ports) are none of this interpreter's.
enum class Device { None, Nul, Con, Other };
Device deviceOf(const std::string& path);
// "a device as a file name (PRN)": why a command that names the device
// `path` is reported.
std::string deviceRefusal(const std::string& path);
// A word that stands as a switch in a command's words: "/Q", "/-Y", "/?",
// "/A:H". One that goes on past its first component ("/srv/bbs/X.BAT") is
// a host path instead.
bool switchWord(const std::string& word);
// IF EXIST as Windows answers it: a file or folder (wildcards allowed);
// "SUB\NUL" (a device in a folder) when SUB is a folder; "SUB\*" for any
// folder but a drive's empty root (its "." entry matches); "A.TXT\" only
// for a folder.
bool existsAsWindows(const std::string& path);
// The name a source takes under a target mask with wildcards, as REN, MOVE
// and COPY give it ("*.BAK" of "A.TXT" is "A.BAK").
std::string maskedName(const std::string& source, const std::string& mask);
bool isLetter(char c);
bool wholeNumber(const std::string& text, int& out);

struct Redirect {
    int handle = 1;  // 0 input, 1 output, 2 errors
    std::string target;
    bool append = false;
    int sameAs = -1;  // 2>&1: the handle whose destination this one takes
};

size_t skipBlanks(const ReadLine& l, size_t i);
// The end of a word that starts at `i`: an acting blank, or an acting
// redirect or operator.
size_t wordEnd(const ReadLine& l, size_t i);
// Takes the redirects out of a command; false with `why` when one has no file.
bool takeRedirects(const ReadLine& command, ReadLine& rest, std::vector<Redirect>& out, std::string& why);
// The redirect's file opened as it asks (fd -1 when it cannot be), with
// what it was before, for a write that fails to put it back. NUL is the
// null device, CON the interpreter's own input or output.
struct OpenedTarget {
    int fd = -1;
    std::string host;    // a file of the host's; empty for a device or input
    bool made = false;   // the redirect made it
    off_t length = 0;    // its length before (">>"), 0 after ">" emptied it
    dev_t device = 0;
    ino_t inode = 0;
};
OpenedTarget openTarget(const Redirect& r);
// A redirect's file after a write into it (or its close) failed: removed
// when the redirect made it, else put back to its length before (by its
// name when its fd is -1, closed).
void undoTarget(const OpenedTarget& target);
// Why a redirect is reported instead of run (a printer or port as its
// file); empty when it runs.
std::string redirectRefusal(const std::vector<Redirect>& redirects);

// The joining of two commands at an acting & or |.
enum class Join { None, Then, And, Or, Pipe };

// Where the command that starts at `from` ends: at the next acting & or |
// (an & right after a redirect's > or < names a handle), or at the end.
size_t commandEnd(const ReadLine& l, size_t from);
// The join at `i` and its length in characters.
Join joinAt(const ReadLine& l, size_t i, size_t& length);

// An IF's condition, read as the Windows interpreter reads it:
//   IF [/I] [NOT] ERRORLEVEL n | EXIST path | DEFINED name | CMDEXTVERSION n
//   IF [/I] [NOT] string1==string2          (the quotes are part of the strings)
//   IF [/I] [NOT] string1 op string2        (op: EQU NEQ LSS LEQ GTR GEQ)
// then the command, the rest of the line. /I compares the strings without
// regard to letter case.
struct IfCondition {
    enum class Kind { ErrorLevel, Exist, Defined, CmdExtVersion, Equal, Compare };
    Kind kind = Kind::Equal;
    bool negate = false;
    bool anyCase = false;
    std::string left, right;  // the operands (for a keyword, `left` only)
    std::string op;           // Compare: EQU NEQ LSS LEQ GTR GEQ
    size_t command = 0;       // where the command starts in the text read
    std::string wrong;        // what is wrong with the IF; empty when it is right
};
// Reads the condition of the text after "IF".
IfCondition readIf(const ReadLine& args);

// How IF compares two strings with a comparison word: as numbers when both
// are (decimal, 0x hexadecimal or 0 octal, as Windows reads them), else as
// texts; <0, 0 or >0.
int compareOperands(const std::string& a, const std::string& b, bool anyCase);
// Two texts in the order Windows gives words (IF's comparison words, SORT):
// letters without regard to case first, then a small letter before its
// capital; <0, 0 or >0.
int wordOrder(std::string_view a, std::string_view b);

// What in a read line this interpreter does not run; empty when nothing.
std::string unsupportedIn(const ReadLine& l);

// A %~ form at `at` of `text`: "%~", its modifiers, and what it names, a
// parameter's digit (`variable` 0) or the FOR variable %<variable> (letter
// case counts, as in the system's interpreter: %%f and %%F are two
// variables; the modifiers' case does not). A FOR variable's form is read as the system's interpreter
// reads it: the modifier letters, and of them the last that is the
// variable's own letter when the letter after them is not.
struct TildeForm {
    size_t end = 0;         // one past the form (past the modifiers when it names nothing)
    std::string modifiers;  // in capitals, a "$PATH:" search included
    bool names = false;     // it ends in the digit or variable asked for
    // The modifiers this interpreter gives: d p n x f, or none.
    bool supported() const { return names && modifiers.find_first_not_of("DPNXF") == std::string::npos; }
};
TildeForm tildeForm(std::string_view text, size_t at, char variable);

// What a %~ form gives of a value (BatchExpand.cpp): the value without its
// surrounding quotes, or with d p n x f the parts of its full DOS path.
// `ownPath` is the full path the value stands for when it is known (a
// batch's own, however it was named).
std::string modifiedValue(const std::string& value, const std::string& modifiers, const std::string& ownPath = {});

// A FOR's command with its variable (%<variable>, and its %~ forms) put in
// for `value`, the variable's letter case counting; what comes in acts as
// nothing.
ReadLine withForValue(const ReadLine& command, char variable, const std::string& value);

}  // namespace standin
