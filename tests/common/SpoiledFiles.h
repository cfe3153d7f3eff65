#pragma once
// A board file spoiled the ways a reader must tell from a missing one: a
// folder in its place, no rights for the account that reads (mode 000), a
// folder on its way that may not be entered, a folder on its way that may
// be neither listed nor entered (mode 000), an I/O error at every read of
// it, and a mark of the system that forbids every change. A table of readers runs each of them against every
// spoil: a missing file keeps the meaning its reader gives it; every other
// spoil is refused with the file's name and the system's reason, and leaves
// the board's files as they were.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TempBoard;

namespace spoiled {

enum class Spoil { Missing, Folder, NoRights, ShutFolder, UnlistedFolder, IoError, Immutable };

const char* spoilName(Spoil s);

// Every folder and file of the board open to the other account, so that
// only the spoiled file stands in its way.
void openToAll(const QString& root);

// Whether the spoil is seen only by an account other than root (the case
// then runs as accounts::unprivileged when the test runs as root).
bool spoilNeedsAccount(Spoil s);

// Runs `act` as the spoil asks: in a child of the unprivileged account for
// the spoils that need one (when the test runs as root), in a child whose
// every read of the file at `host` fails with an I/O error (strace injects
// it) for IoError, else here. What act returned; -1 when the child could
// not be run so (`why` says why, for IoError where strace cannot trace).
int actUnder(Spoil s, const QString& host, const std::function<int()>& act, QString* why = nullptr);

// The reasons the system gives for a spoil; a refusal names one of them.
QStringList reasonsOf(Spoil s);

// The rights a spoil takes away from the file at `host` (after openToAll),
// and giving them back, so that the board can be looked at and removed.
void takeRights(Spoil s, const QString& host);
void giveRightsBack(const QString& host);

// Every file of the board with its bytes and every folder (as "<folder>"),
// by its path below the root, the logs in `besides` left out (a refusal is
// told there).
QMap<QString, QByteArray> boardFiles(const QString& root,
                                     const QStringList& besides = {QStringLiteral("main/Z32ERROR.LOG")});

struct Row {
    const char* name;
    QString file;        // the spoiled file, relative to the board's root
    QByteArray content;  // the file's bytes when it is there
    // Lays out the rest of the board the reader needs (may be empty).
    std::function<void(TempBoard&)> prepare;
    // Runs the reader, in a child of the unprivileged account for the
    // spoils that need one. What it said (a returned error text; empty when
    // it said nothing) is judged with the error log's new lines.
    std::function<QString(TempBoard&)> act;
    // After a run on the missing file: whether the reader gave it its
    // meaning. `said` is what it said and logged.
    std::function<bool(TempBoard&, const QString& said)> missingMeaning;
    // Whether a change follows the read, so that the immutable file is a
    // case of its own (skipped where the mark cannot be set).
    bool writes = false;
    // Spoils that mean nothing to this reader (a file that is there, though
    // it may not be read, is all it asks), left out.
    std::vector<Spoil> notFor = {};
    // Whether the sysop must be told by what `act` returns itself (the
    // boxes a window showed), not by the error log alone.
    bool toldToSysop = false;
};

// Runs every row against every spoil, with gtest's expectations. A row that
// leaves out mode 000 (a file that is there is all it asks) leaves out the
// I/O error too; one that leaves out the shut folder leaves out the folder
// that cannot be listed.
void runTable(const std::vector<Row>& rows);

}  // namespace spoiled
