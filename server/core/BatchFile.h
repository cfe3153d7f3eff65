#pragma once
// The batch files the server writes for the board: the node start, the local
// login, the daily maintenance, the timed events, the mail toss, the tools,
// the nodelist compile and the network poll.
//
// Every one is built as a BatchText and written by writeBatchFile. A line is
// fixed command text with values put into it (a folder, a file name, a
// number, a command line the sysop typed): each value goes in escaped, so
// that the command interpreter reads back exactly the value. A main
// directory named "C:\R&D" or "C:\100%" then never splits or changes a
// command; a plain value is written as it is. A path inside a command's word
// (a program, a file to delete or test) goes in as "{path}": in double quotes
// when it holds a blank, so that "C:\M N" stays one word. A file's name as a
// folder's listing gives it ("POLL&.NET") goes in as "{name}": always in
// double quotes, so that no character of it splits the line, joins another
// file or becomes a command.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <initializer_list>

namespace jobs {

// The text as the command interpreter must read it to see the text itself:
// & | < > ^ and " get a "^" before them, % becomes %%.
QString batchEscaped(const QString& text);
// A path as (part of) one word: batchEscaped, or when it holds a blank and
// no double quote, in double quotes with % as %% (inside quotes the other
// characters are read as they are).
QString batchPathEscaped(const QString& path);

// A file name from a folder's listing as one quoted word: in double quotes,
// % as %%.
QString batchNameQuoted(const QString& name);
// Why a file's name cannot go into a batch line as "{name}", empty when it
// can: the interpreter would read another file by it, or more than one (a
// wildcard, a folder's separator, a drive's colon, a device's name, a
// trailing dot or blank, which it drops), or cannot read it as written (a
// double quote, a control character, a character the batch file's code
// page does not carry).
QString batchNameRefusal(const QString& name);

// The lines of one batch file.
class BatchText {
public:
    // Starts with the two header lines of every batch file the server
    // writes: "@ECHO OFF" and
    // "REM This file created by ZELK32 v<version> @ hh:mm:ss on mm-dd-yyyy".
    explicit BatchText(const QDateTime& now);

    // Adds a line: `pattern` as written, each "{}", "{path}" or "{name}"
    // in it replaced by the next value, escaped. `line(u"DEL {path}\\X.BAT", {main})`.
    BatchText& line(QStringView pattern, std::initializer_list<QString> values = {});
    // Adds an empty line.
    BatchText& blank() { return line(u""); }

    const QStringList& lines() const { return lines_; }
    // Why the lines must not be written, empty when they may: a value was
    // made from a blank board directory, a "{path}" holds a double quote or
    // a control character, a "{}" a control character other than a tab
    // (the interpreter would split the line there), or a "{name}" is one
    // batchNameRefusal refuses.
    // The first such value is named; writeBatchFile refuses with it.
    const QString& refusal() const { return refusal_; }

private:
    enum class Kind { Text, Path, Name };
    static QString refusalOf(const QString& value, Kind kind);

    QStringList lines_;
    QString refusal_;
};

// Who may read the file: the board's batch files are shared like the
// folder's other files; one that holds a password is the board's sysops'
// only (plat::sysopsOnly).
enum class BatchReaders { AsFolder, SysopsOnly };

// Writes the lines, each ended by CR LF, as the whole new content of the
// board file (plat::writeFileAtomic). False with `error` when that failed
// or the text was refused (BatchText::refusal); the old file is then
// untouched.
bool writeBatchFile(const QString& dosPath, const BatchText& text, QString& error,
                    BatchReaders readers = BatchReaders::AsFolder);

}  // namespace jobs
