#pragma once
// Files that belong to the records of a list by number: "<stem><n><ext>" in
// one board directory (VOTE3.DAT holds the answers to question 3, TEXT3.DAT
// the bulletins of text section 3). When records are inserted, deleted or
// moved, the files follow them by renaming, so file n always belongs to
// record n.
//
// Every change is a series of renames inside the files' own directory, in an
// order in which no rename ever lands on a file that is still wanted: a file
// that goes, or the first file of a swap, is first renamed aside to a holding
// name ("<stem><n><ext>.~zk32~HOLD", a temporary of ours), and a rename
// never replaces anything. The renames
// done so far are noted; on the first one that fails the series stops and
// is undone backwards, so the files are either all where they should be or
// all where they were, and the failure is reported once. Before any of it the
// whole series is judged (hooks().judge), so a file we may not move refuses
// the change before the record file or any other file has changed. A file that is to
// go is deleted only when every rename has been done. A file already under
// a holding name when a step begins is none of ours (a step's own go with
// it, or with its job's record): it stays, and the step is refused.
#include <QList>
#include <QString>

#include "server/forms/RecordListStore.h"
#include "shared/Globals.h"

namespace forms {

struct NumberedFileSet {
    BoardDir dir = BoardDir::Dat;
    QString stem;                              // "VOTE"
    QString extension = QStringLiteral(".DAT");
    QString module;                            // window of the error-log lines
};

class NumberedFiles {
public:
    explicit NumberedFiles(NumberedFileSet set) : set_(std::move(set)) {}

    QString dosPath(int n) const;
    // The holding name (host path) of file n while it is moved aside.
    QString holdPath(int n) const;
    QString hostPath(int n) const;
    // Whether a file name (no folder) is one of this set's ("VOTE12.DAT").
    bool owns(const QString& name) const;
    // The folder of the files (host).
    QString folder() const;
    // Whether record n has a file: `there` false when none is there. False,
    // with `error` naming it, when something is there that cannot be looked
    // at or is no file: never taken for a record without a file.
    bool present(int n, bool& there, QString& error) const;

    // Each change, `judging`, changes nothing: it says whether every rename
    // and removal of the change would be allowed (false with `error` naming
    // the first refused file), so that a change is refused before it starts.
    //
    // A file of number n, left from a record that is no more, goes (before a
    // new record n takes the number).
    bool discard(int n, QString& error, bool judging = false) const;
    // After a pack: file i becomes file newNumber[i - 1]; where that is 0 it
    // goes.
    bool renumber(const QList<int>& newNumber, QString& error, bool judging = false) const;
    // Files a and b change places (either may be missing).
    bool swap(int a, int b, QString& error, bool judging = false) const;

    // The hooks of a record list that keep these files in step with it.
    RecordListSetup::SideFiles hooks() const;

private:
    NumberedFileSet set_;
};

}  // namespace forms
