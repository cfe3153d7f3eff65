#pragma once
// The storage side of the list-and-edit pair over a plain text file: the
// entries are the file's non-blank lines, in file order. Every change
// rewrites the whole file - entries joined by CR LF - through one atomic
// replacement. Lines past the load limit are never listed and are written
// back exactly as they were read, after the entries.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "server/forms/ListStore.h"
#include "shared/Globals.h"

struct TextLineSetup {
    BoardDir dir = BoardDir::Main;
    QString name;              // "ZELK32.TXT"
    int loadLimit = 0;         // entries listed at most; 0: every line
    // Lines at the top of the file taken as they are, blank or not, always
    // written back, never listed (a header the editor shows elsewhere); a
    // shorter file reads with the missing ones empty. They stand first in
    // `entries`; the entry numbers of listed lines count them.
    int leadingLines = 0;
    QString newLine;           // the entry Insert appends
    bool createOnOpen = false;       // opening creates a missing file (empty)
    bool removeEmptyOnClose = false; // closing deletes a file without entries
    QString loadName = QStringLiteral("LoadLines");  // procedure of a failed read
    QString saveName = QStringLiteral("SaveLines");  // procedure of a failed write
};

// The file itself, shared by the store and the text-line edit dialog.
class TextLineFile {
public:
    explicit TextLineFile(TextLineSetup setup) : setup_(std::move(setup)) {}

    const TextLineSetup& setup() const { return setup_; }
    QString dosPath() const;
    bool exists() const;

    // Reads the file; a missing file has no entries.
    bool load(QString& error);
    // Writes entries and carried lines over the file in one replacement.
    bool save(QString& error) const;

    QStringList entries;        // leading lines, then the listed ones, without line ends
    QList<QByteArray> carried;  // lines past the load limit, as read

private:
    TextLineSetup setup_;
};

class TextLineStore : public ListStore {
public:
    explicit TextLineStore(TextLineSetup setup) : file_(std::move(setup)) {}

    const TextLineFile& file() const { return file_; }

    bool prepare(StoreError& error) override;
    bool load(QStringList& lines, StoreError& error) override;
    bool insert(StoreError& error) override;
    bool remove(int index, StoreError& error) override;
    bool swapWithNext(int index, StoreError& error) override;
    void finish() override;
    int entryNumber(int index) const override { return index + 1 + file_.setup().leadingLines; }

private:
    // Reads the file afresh, applies `change`, writes it back.
    template <class F> bool change(StoreError& error, F&& step);
    TextLineFile file_;
};
