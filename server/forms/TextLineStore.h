#pragma once
// The storage side of the list-and-edit pair over text lines: the entries
// come from a LineSource - a plain file of one entry per non-blank line, or
// a source of the editor's own - and every change reads them afresh,
// applies itself and writes them back through the source in one atomic
// replacement. Lines the source does not hold (past its limit, other keys)
// stay as they were.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <variant>

#include "server/forms/LineSource.h"
#include "server/forms/ListStore.h"
#include "shared/Globals.h"

namespace forms {

// The plain text file dir\name of one entry per non-blank line.
struct PlainLineFile {
    BoardDir dir = BoardDir::Main;
    QString name;       // "ZELK32.TXT"
    int loadLimit = 0;  // entries listed at most; 0: every line
    // Lines at the top of the file taken as they are, blank or not, always
    // written back, never listed (a header the editor shows elsewhere); a
    // shorter file reads with the missing ones empty. They stand first in
    // `entries`; the entry numbers of listed lines count them.
    int leadingLines = 0;
};

// Where the entries come from: a plain file, or a source of the editor's
// own (which holds no leading lines).
using LineOrigin = std::variant<PlainLineFile, std::shared_ptr<LineSource>>;

// The entry Insert appends: the same line each time, or one made from the
// entries as read (a new entry that depends on the others).
using NewLine = std::variant<QString, std::function<QString(const QStringList& entries)>>;

struct TextLineSetup {
    LineOrigin source;
    NewLine newLine;
    bool createOnOpen = false;       // opening creates a missing file (empty)
    bool removeEmptyOnClose = false; // closing deletes a file without entries
    bool removeWhenEmptied = false;  // a Delete that leaves no entries deletes the file at once
    QString loadName = QStringLiteral("LoadLines");  // procedure of a failed read
    QString saveName = QStringLiteral("SaveLines");  // procedure of a failed write
    // The list line of an entry as held; unset: the entry itself.
    std::function<QString(const QString& entry)> lineText;
};

// The setup's source: its own one, or a reader of the plain file.
std::shared_ptr<LineSource> lineSourceOf(const TextLineSetup& setup);
// The entry Insert appends to these entries.
QString newLineFor(const TextLineSetup& setup, const QStringList& entries);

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
    int entryNumber(int index) const override { return index + 1 + leadingLines(); }
    // The header lines before the listed entries.
    int leadingLines() const;

private:
    // Reads the entries afresh, applies `step`, writes them back.
    template <class F> bool change(StoreError& error, F&& step);
    // Deletes the file when it holds no entries (nothing but blank lines).
    void removeIfNoEntries() const;
    TextLineSetup setup_;
    std::shared_ptr<LineSource> source_;
};

}  // namespace forms
