#pragma once
// The one form of a job's record, and its one checked reader.
//
// A job that changes several files writes a record before its first change,
// and the next run finishes the job from it. What a finisher reads back is
// input: a record cut short, damaged, made by hand or brought along from
// another board must never make it remove, rename or write anything that
// job does not make. So every record the programs read back has one form:
//
//     ZK32JOB SEND\r\n           the job's kind
//     SENDER 1\r\n               KEY value lines (a key may repeat)
//     ATTACH SYSOP\1\ATT.TXT\r\n
//     CHECK 1a2b3c4d\r\n         CRC-32 of every byte before this line
//
// - A record whose check is missing or wrong, whose kind is another job's,
//   or that holds a control byte is not whole: it is refused.
// - A file or folder name in a record is kept relative to the board: the
//   entry of SYSPATHS.CFG it lies in (upper case) and the path below it,
//   "SYSOP\1\ATT.TXT", "DB\EMAIL.DAT". Never a host path nor a drive path:
//   a board copied, moved or restored finishes its own files, and no record
//   can reach outside the board's folders.
// - A finisher gets a name only through Reader::name(key, scope), which
//   checks it against what that job makes (the folder, and the form of the
//   file names it makes there) and gives a CheckedName, a type only the
//   reader makes. Finishers remove, rename and write only CheckedNames
//   (layout.FinishersThroughTheReader finds one that does not).
// - A record that cannot be taken as a whole job of its kind, or that names
//   anything out of its scope, is refused (Reader::refuse): nothing of it is
//   done, one error line (and in a window, one box with the same text) names
//   the record and why, and the record is set aside as
//   "<record>.~zk32~BAD", so that it is not read again and again.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "shared/Globals.h"

class ModuleLog;

namespace jobrec {

// Where a job's record lies: a file in one of the board's folders, and the
// word of the temporary of ours its whole writing goes through
// ("SENDMAIL.JOB.~zk32~job").
struct Place {
    BoardDir dir = BoardDir::Main;
    QString file;      // "SENDMAIL.JOB"
    QString tempWord;  // "job"

    // Host paths of the record and its temporary; empty when the folder
    // cannot be mapped.
    QString host() const;
    QString temporary() const;
    // Where a refused record is set aside: "<record>.~zk32~BAD".
    QString setAside() const;
    // The record as a message names it: its board path ("C:\DB\SENDMAIL.JOB").
    QString shown() const;
};

// The name a refused record is set aside under, beside it.
inline constexpr const char* kSetAsideWord = "BAD";

// What a name in a record may be for the job that reads it: a file or a
// folder in one of the board's folders, `under` a sub-folder of it (board
// form, "1" or "NET\OUT"; empty: the folder itself), and for a file the
// form of the names that job makes there.
struct Scope {
    enum class What { File, Folder };
    BoardDir dir = BoardDir::Main;
    QString under;
    What what = What::File;
    // For a file: whether `leaf` (no folder) is a name the job makes. Unset:
    // no file name is.
    std::function<bool(const QString& leaf)> form;
    // How a refusal names that form ("the attachment's copy").
    QString formText;

    // A file of the form `form` (told as `formText`) in `dir`\`under`.
    static Scope file(BoardDir dir, const QString& under, std::function<bool(const QString&)> form,
                      const QString& formText);
    // The folder `dir`\`under` itself.
    static Scope folder(BoardDir dir, const QString& under);
};

// A name of a record checked against its job's scope: its host path, and
// its board form as the record keeps it ("SYSOP\1\ATT.TXT"). Only the
// reader makes one.
class CheckedName {
public:
    const QString& host() const { return host_; }
    const QString& board() const { return board_; }
    // As a message names it: the board path ("C:\SYSOP\1\ATT.TXT").
    QString shown() const;

private:
    friend class Reader;
    CheckedName(QString host, QString board, QString shown) : host_(std::move(host)), board_(std::move(board)), shown_(std::move(shown)) {}
    QString host_;
    QString board_;
    QString shown_;
};

// A record's content, written whole through the atomic writer.
class Writer {
public:
    explicit Writer(const QString& kind);

    // A value: text without control bytes, a number, or bytes (kept in hex).
    Writer& set(const QString& key, const QString& value);
    Writer& set(const QString& key, qint64 value);
    Writer& set(const QString& key, const QList<qint64>& values);  // blank-separated
    Writer& setBytes(const QString& key, const QByteArray& bytes);
    // A name the job is about to make or change: `relative` (board form,
    // backslashes) below the board's folder `dir`.
    Writer& name(const QString& key, BoardDir dir, const QString& relative);
    // A name carried over from a record read before.
    Writer& name(const QString& key, const CheckedName& checked);

    // The record's bytes, with its check; empty with `error` when a value
    // or name cannot be kept (a control byte, a blank name, "..").
    QByteArray bytes(QString& error) const;
    // Writes the record whole at `place` (through its temporary; synced,
    // renamed; every step checked). False with `error` naming the file.
    bool write(const Place& place, QString& error) const;

private:
    QString kind_;
    QList<QPair<QString, QString>> lines_;
    QString error_;
};

// What a record read at its place is.
enum class Found {
    None,        // no record: no job was cut short
    Whole,       // a whole record of the kind asked for
    Refused,     // there, but not a whole record of that kind (refuse() it)
    Unreadable,  // there, but the system will not let it be read (a folder in its place, EIO): it stays
};

class Reader {
public:
    explicit Reader(Place place);

    // Reads the record, for a job of `kind`. With Refused or Unreadable,
    // error() says why.
    Found read(const QString& kind);
    // Reads record bytes at hand (the unit tests, a record held in memory).
    Found readBytes(const QByteArray& bytes, const QString& kind);

    const Place& place() const { return place_; }
    // Whether a refused record ends before its check: a writing cut short.
    bool cutShort() const { return cutShort_; }
    const QString& error() const { return error_; }

    int count(const QString& key) const;
    bool has(const QString& key) const { return count(key) > 0; }
    // The `index`th value of `key`; nullopt (with error()) when it is not
    // there or not of that form.
    std::optional<QString> text(const QString& key, int index = 0);
    std::optional<qint64> number(const QString& key, int index = 0);
    // `n` blank-separated numbers.
    std::optional<QList<qint64>> numbers(const QString& key, int n, int index = 0);
    std::optional<QByteArray> bytes(const QString& key, int index = 0);
    // The `index`th name of `key`, checked against `scope`; nullopt (with
    // error() saying which name and why) when it is not there, not in the
    // board's form or outside the scope.
    std::optional<CheckedName> name(const QString& key, const Scope& scope, int index = 0);

    // Refuses the record: one error line (through `log`, for `procedure`)
    // names it and `why`, and it is set aside as "<record>.~zk32~BAD" (one
    // there before is replaced). The line is returned, for a box.
    QString refuse(const QString& why, const ModuleLog& log, const QString& procedure);
    // The same with error() as the reason.
    QString refuse(const ModuleLog& log, const QString& procedure) { return refuse(error_, log, procedure); }

    // The job is done: its temporary and its record go. False with `error`.
    bool remove(QString& error) const;
    // No record but its temporary: a writing cut short, no job had begun;
    // the temporary goes. False with `error`.
    bool removeTemporary(QString& error) const;

private:
    std::optional<QString> raw(const QString& key, int index);
    Place place_;
    QList<QPair<QString, QString>> lines_;
    QString error_;
    bool cutShort_ = false;
};

// The board form of a name below the board's folder `dir` ("SYSOP\1\ATT.TXT"
// for Sysop, "1\ATT.TXT").
QString boardName(BoardDir dir, const QString& relative);

// CRC-32 (the one of zip and PNG) of `bytes`.
quint32 crc32(const QByteArray& bytes);

}  // namespace jobrec
