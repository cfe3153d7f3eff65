#pragma once
// The forms of the interpreter's commands, beside the table of their names
// (BatchCommands.h): for each command the switches it runs, and the devices
// and forms of its operands. A form a command does not run as Windows does
// is reported with the batch and line before anything of its line runs; an
// unknown switch is never read as an operand or a variable's name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// Why the words after the name of the built-in command `name` are reported
// instead of run (a switch its form does not hold, a device where it would
// make, read or remove a file, a form it does not build); empty when they
// run. The table is kForms (BatchForms.cpp).
std::string formRefusal(std::string_view name, const std::string& args);

// A command's words (quotes kept), its switches read as Windows reads them,
// together or apart ("RD /S/Q" is "RD /S /Q"): every command of the table
// reads its words through here.
std::vector<std::string> commandWords(std::string_view name, const std::string& args);

// The switches each command runs, as the README lists them; for a test
// that walks them.
struct CommandForm {
    const char* name;
    const char* switches;  // the switches it runs, blank-separated; "*" reads its own (SHIFT /n)
    bool files;            // its operands name files or folders: a device among them is reported
};
const std::vector<CommandForm>& commandForms();

// COPY's words: its sources (joined by "+"), its target, and the /A or /B
// mode of each ('A', 'B', or 0 for the default).
struct CopyFile {
    std::string path;
    char mode = 0;
};
struct CopyForm {
    std::vector<CopyFile> sources;
    bool haveTarget = false;
    CopyFile target;
    bool asks = false;    // /-Y: an existing target is asked about
    bool syntax = false;  // words that make no COPY: Windows' syntax answer
    std::string wrong;    // a form reported; empty when it runs
};
CopyForm readCopy(const std::string& args);

// FOR /F's options: eol=c skip=n delims=xxx tokens=x,y,m-n[*] usebackq.
struct ForLines {
    char eol = ';';
    int skip = 0;
    std::string delims = " \t";
    std::vector<int> tokens{1};  // in order, from 1
    bool rest = false;           // "*": the rest of the line after the last token
    bool backQuotes = false;     // usebackq
};
// Reads the options; what of them is not FOR /F's, or empty.
std::string readForOptions(const std::string& options, ForLines& o);
// A line's tokens as FOR /F gives them; empty when it has none of them.
std::vector<std::string> lineTokens(const std::string& line, const ForLines& o);

// A FOR's words: FOR [/L | /D | /R [folder] | /F ["options"]] %%v IN (set) DO command.
struct ForForm {
    char kind = 0;  // 0, 'L', 'D', 'R' or 'F'
    std::string root;     // /R's folder
    std::string options;  // /F's options as written
    ForLines lines;
    std::string variable;  // "%v"
    std::string set;       // what the parentheses hold
    size_t body = 0;       // where the command starts in the text read
    bool syntax = false;   // Windows' syntax answer
    std::string wrong;     // a form reported
};
ForForm readFor(const std::string& text);

// SET /A's expression worked out as the Windows interpreter works it out
// (32-bit integers; variables by name; ( ) ! ~ - * / % + - << >> & ^ | and
// the assignments = *= /= %= += -= &= ^= |= <<= >>=; "," between). With
// `dry`, no variable is set. False with `wrong` saying what could not be
// read or worked out (a division by zero).
bool arithmetic(const std::string& expression, bool dry, int32_t& value, std::string& wrong);

// A folder and every folder below it, each before the ones it holds, in
// name order; links are not followed (FOR /R, DEL /S).
std::vector<std::string> foldersFrom(const std::string& host);

}  // namespace standin
