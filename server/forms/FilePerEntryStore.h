#pragma once
// The storage side of a list-and-edit pair whose entries are files of their
// own: a fixed number of entries, entry n in "<stem><n><ext>" (ROOM7.CFG),
// of which only the first line counts. A missing or empty file is an entry
// without settings. There is no Insert: Delete removes the entry's file and
// a move swaps two entries' files.
//
// A swap never leaves an entry's settings only in memory: the first entry's
// file is copied to a swap file (a temporary of ours beside it) before
// either entry changes, both entries are then rewritten through the atomic
// writer, and a failure part way puts the first entry back: its very file,
// kept under a second name beside it, so that it keeps its owner, group and
// mode; when even that fails, the swap file is kept and named in the error.
// Both entries' files and their folder are judged before either changes. A swap file left over
// from an earlier run is removed before the next swap.
#include <QByteArray>
#include <QString>
#include <functional>

#include "server/forms/ListStore.h"
#include "shared/Globals.h"

namespace forms {

struct FilePerEntrySetup {
    BoardDir dir = BoardDir::Main;
    QString stem;       // "ROOM"
    QString extension;  // ".CFG"
    int count = 0;      // entries, always all listed
    // The list line of entry n (1-based) from its trimmed first line
    // (empty for an entry without settings); unset: the line itself.
    std::function<QString(int n, const QString& line)> lineText;
    QString module;                                    // window of the error-log lines ("zelktelecon")
    QString loadName = QStringLiteral("ReadEntries");  // procedure of a failed read
    QString saveName = QStringLiteral("WriteEntry");   // procedure of a failed write
};

// The entries' files, shared by the store and the edit dialog.
class EntryFiles {
public:
    explicit EntryFiles(FilePerEntrySetup setup) : setup_(std::move(setup)) {}

    const FilePerEntrySetup& setup() const { return setup_; }
    QString dosPath(int n) const;
    // True when something is there for entry n: a file, or what cannot be
    // looked at, which a removal then names. Only a missing file is none.
    bool exists(int n) const;

    // The trimmed first line of entry n; empty for a missing or empty file.
    // False when the file is there but cannot be read.
    bool firstLine(int n, QString& line, QString& error) const;
    // Entry n's file becomes the one line, CR LF ended, in one replacement.
    bool writeLine(int n, const QString& line, QString& error) const;
    // Removes entry n's file when it has one.
    bool remove(int n, QString& error) const;
    // Entries a and b change places; see the header.
    bool swap(int a, int b, QString& error) const;

private:
    FilePerEntrySetup setup_;
};

class FilePerEntryStore : public ListStore {
public:
    explicit FilePerEntryStore(FilePerEntrySetup setup) : files_(std::move(setup)) {}

    const EntryFiles& files() const { return files_; }

    bool prepare(StoreError&) override { return true; }  // no file is made at opening
    // Every entry; one that cannot be read lists as an entry without
    // settings (its failure is logged).
    bool load(QStringList& lines, StoreError& error) override;
    bool insert(StoreError& error) override;
    bool remove(int index, StoreError& error) override;
    bool swapWithNext(int index, StoreError& error) override;
    void finish() override {}

private:
    EntryFiles files_;
};

}  // namespace forms
