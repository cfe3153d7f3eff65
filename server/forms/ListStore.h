#pragma once
// What a list-and-edit window needs of the file behind it. The window owns
// the list, the buttons, the selection and the Busy / CloseRequested flags;
// a store owns the file: a record file (RecordListStore) or, for the
// editors of plain text files, a file of one entry per line (TextLineStore).
//
// Every call opens the file, does its work and closes it again; nothing is
// held between calls. A call that fails returns false and fills `error`.
#include <QString>
#include <QStringList>

namespace forms {

struct StoreError {
    QString procedure;    // the step that failed, when it has a name of its own ("PackRecords")
    QString description;  // what went wrong
    // For the box, when the step was a job of several files: what was and
    // was not done ("Nothing was changed.").
    QString outcome;
};

class ListStore {
public:
    virtual ~ListStore() = default;

    // Before the first load: make the file ready (create a missing one,
    // bring a fixed-count file to its count).
    virtual bool prepare(StoreError& error) = 0;
    // Every entry in file order: the text of its list line after "n: ".
    virtual bool load(QStringList& lines, StoreError& error) = 0;
    // Append the default entry.
    virtual bool insert(StoreError& error) = 0;
    // Take entry `index` (0-based) away: delete and close up, or, in a
    // fixed-count file, blank it in place.
    virtual bool remove(int index, StoreError& error) = 0;
    // Swap entries `index` and `index + 1` (0-based).
    virtual bool swapWithNext(int index, StoreError& error) = 0;
    // The window is closing: leave no empty file behind (when the editor
    // asks for that).
    virtual void finish() = 0;
    // The number the edit dialog gets in RecordNumber for list line `index`
    // (0-based): the entry's place in the whole file, which differs from the
    // line's when the list shows a subset of the file.
    virtual int entryNumber(int index) const { return index + 1; }
};

}  // namespace forms
