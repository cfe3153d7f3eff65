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
// when it holds a blank, so that "C:\M N" stays one word.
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

// The lines of one batch file.
class BatchText {
public:
    // Starts with the two header lines of every batch file the server
    // writes: "@ECHO OFF" and
    // "REM This file created by ZELK32 v<version> @ hh:mm:ss on mm-dd-yyyy".
    explicit BatchText(const QDateTime& now);

    // Adds a line: `pattern` as written, each "{}" or "{path}" in it
    // replaced by the next value, escaped. `line(u"DEL {path}\\X.BAT", {main})`.
    BatchText& line(QStringView pattern, std::initializer_list<QString> values = {});
    // Adds an empty line.
    BatchText& blank() { return line(u""); }

    const QStringList& lines() const { return lines_; }
    // Why the lines must not be written, empty when they may: a value was
    // made from a blank board directory, a "{path}" holds a double quote or
    // a control character, or a "{}" a control character other than a tab
    // (the interpreter would split the line there).
    // The first such value is named; writeBatchFile refuses with it.
    const QString& refusal() const { return refusal_; }

private:
    static QString refusalOf(const QString& value, bool path);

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
