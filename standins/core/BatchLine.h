#pragma once
// How the interpreter takes a read line apart: its words, its redirects,
// the & && || | that join its commands, and what in it is not run.
#include <string>
#include <string_view>
#include <vector>

#include "standins/core/Batch.h"

namespace standin {

// The current folder on its drive ("C:\BBS"), or as the host names it when it
// lies on no mapped drive: what CD and %CD% show. Empty when it cannot be read.
std::string currentDosFolder();

// The first word of a text (quotes kept) and the rest after it, untrimmed.
void firstWord(std::string_view text, std::string& word, std::string& rest);
// Words with their quotes kept, as %1-%9 receive them.
std::vector<std::string> words(const std::string& text);
// The text without its double quotes.
std::string unquote(std::string s);
// "/Q", "/MIN", "/A:H": a switch. A word that goes on past its first
// component ("/srv/bbs/X.BAT") is a host path instead.
bool isSwitch(const std::string& word);
// NUL, NUL. or NUL: in any letter case.
bool isNul(const std::string& target);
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
// The redirect's file opened as it asks; -1 when it cannot be.
int openTarget(const Redirect& r);

// The joining of two commands at an acting & or |.
enum class Join { None, Then, And, Or, Pipe };

// Where the command that starts at `from` ends: at the next acting & or |
// (an & right after a redirect's > or < names a handle), or at the end.
size_t commandEnd(const ReadLine& l, size_t from);
// The join at `i` and its length in characters.
Join joinAt(const ReadLine& l, size_t i, size_t& length);

// What in a read line this interpreter does not run; empty when nothing.
std::string unsupportedIn(const ReadLine& l);

// Every `what` in `text` replaced by `with`, letter case ignored; what comes
// in acts as nothing.
ReadLine replacedNoCase(const ReadLine& text, const std::string& what, const std::string& with);

}  // namespace standin
