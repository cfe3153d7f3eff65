#pragma once
// Every name a program writes, found by watching it rather than by a list
// kept beside the code: a job is run once under strace (with the programs
// it starts) and each call that makes, opens for writing, truncates,
// renames onto or links onto a name below a folder is kept. A table can
// then put something that is not the program's own at each such name - a
// link to a file outside, a second name of it, a link to nothing, a
// channel, a folder - and check that the file outside is left as it was
// and that the run neither hangs nor writes through.
#include <QList>
#include <QString>
#include <QStringList>

#include "tests/common/FaultSweep.h"

namespace written {

struct Name {
    QString path;     // absolute, below the folder asked for
    QString call;     // the first call that wrote it: "openat", "rename", ...
    QString program;  // the file name of the program that made it ("Mopper", "ZELK32", ...)
    bool folder = false;  // made by mkdir
};

// The names the job (and every program it starts) wrote below `under`, in
// the order first written, each once. A file made unnamed and named later
// counts by the name it was given. Empty, with `why` said, when the trace
// could not be made or the job failed under it.
QList<Name> namesWritten(const faults::Job& job, const QString& under, QString* why = nullptr);

// What may stand at a name in place of the program's own file.
enum class Stand { Symlink, SecondName, Dangling, Channel, Folder };
inline constexpr Stand kStands[] = {Stand::Symlink, Stand::SecondName, Stand::Dangling, Stand::Channel,
                                    Stand::Folder};
const char* standName(Stand s);

// Puts `s` at `at` (whatever stood there goes first), `outside` being a
// file outside the board the links lead to. False, with `why` said, when it
// could not be laid (a second name across file systems, say).
bool lay(Stand s, const QString& at, const QString& outside, QString* why = nullptr);

// The programs' names among `names`, each once.
QStringList programsOf(const QList<Name>& names);

}  // namespace written
