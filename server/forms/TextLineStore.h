#pragma once
// The storage side of the list-and-edit pair over text lines: the entries
// come from a LineSource - by default the plain file dir\name of one entry
// per non-blank line - and every change reads them afresh, applies itself
// and writes them back through the source in one atomic replacement. Lines
// the source does not hold (past its limit, other keys) stay as they were.
#include <QString>
#include <QStringList>
#include <memory>

#include "server/forms/LineSource.h"
#include "server/forms/ListStore.h"
#include "shared/Globals.h"

struct TextLineSetup {
    BoardDir dir = BoardDir::Main;
    QString name;              // "ZELK32.TXT"
    int loadLimit = 0;         // entries listed at most; 0: every line
    QString newLine;           // the entry Insert appends
    bool createOnOpen = false;       // opening creates a missing file (empty)
    bool removeEmptyOnClose = false; // closing deletes a file without entries
    bool removeWhenEmptied = false;  // a Delete that leaves no entries deletes the file at once
    QString loadName = QStringLiteral("LoadLines");  // procedure of a failed read
    QString saveName = QStringLiteral("SaveLines");  // procedure of a failed write
    // Where the entries come from when they are not the plain file above
    // (dir, name and loadLimit are then not used).
    std::shared_ptr<LineSource> source;
};

// The setup's source: its own one, else the plain file dir\name.
std::shared_ptr<LineSource> lineSourceOf(const TextLineSetup& setup);

class TextLineStore : public ListStore {
public:
    explicit TextLineStore(TextLineSetup setup);

    const TextLineSetup& setup() const { return setup_; }
    LineSource& source() const { return *source_; }

    bool prepare(StoreError& error) override;
    bool load(QStringList& lines, StoreError& error) override;
    bool insert(StoreError& error) override;
    bool remove(int index, StoreError& error) override;
    bool swapWithNext(int index, StoreError& error) override;
    void finish() override;

private:
    // Reads the entries afresh, applies `step`, writes them back.
    template <class F> bool change(StoreError& error, F&& step);
    // Deletes the file when it holds no entries (nothing but blank lines).
    void removeIfNoEntries() const;
    TextLineSetup setup_;
    std::shared_ptr<LineSource> source_;
};
