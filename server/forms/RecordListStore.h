#pragma once
// The storage side of the list-and-edit pair over a fixed-record file:
// record n (from 1) at (n-1)*L, count = file length / L (a trailing partial
// record is never listed), every step one shared open and close.
//
// Deleting marks the record with "##$$##" in its key field and packs the
// file: every marked record goes, the others close up in their order. Packs
// and moves never rewrite the file in place: the new content goes into a
// temporary file of ours next to it ("<name>.~zk32~XXXXXX"), which is then
// renamed over it, so a reader sees either the old file or the new one whole.
// A change that moves files with the records is a job (RecordJob): the
// list's opening undoes one a killed run left and removes our temporaries of
// its files.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

#include "server/forms/ListStore.h"
#include "shared/Globals.h"
#include "shared/ReadableFiles.h"
#include "shared/Record.h"
#include "shared/RecordFile.h"

namespace forms {

// The text written into a record's key field to mark it for removal.
inline const QString kDeleteMarker = QStringLiteral("##$$##");

class RecordListFile {
public:
    explicit RecordListFile(RecordFileLayout layout) : setup_(std::move(layout)) {}

    const RecordFileLayout& layout() const { return setup_; }
    int length() const { return setup_.length; }
    // Board path: the trimmed directory, a backslash and the name.
    QString dosPath() const;

    // Whether the file is there (boardFileState): one that is there but
    // cannot be looked at is Unreadable, with `error` naming it, never
    // missing.
    BoardFile state(QString& error) const;
    // Length in bytes; -1 when the file is missing.
    qint64 size() const;
    // Whole records; 0 when the file is missing.
    int count() const;

    // Create the file empty unless it exists.
    bool create(QString& error) const;
    // Every whole record, through one open.
    bool readAll(QList<QByteArray>& records, QString& error) const;
    // Record n; past the end it reads as zero bytes.
    bool get(int n, QByteArray& image, QString& error) const;
    // Write record n; past the end the file grows (a partial trailing record
    // is written over).
    bool put(int n, const QByteArray& image, QString& error) const;

    bool isMarked(const QByteArray& image) const;
    // Mark record n (in memory) and pack: record n and every record already
    // marked go, in one replacement of the file.
    bool removeRecord(int n, StoreError& error) const;
    // Swap records a and b (1-based) through the temporary copy.
    bool swap(int a, int b, QString& error) const;
    // Replace the whole content with these records, through the temporary
    // file and a rename.
    bool replaceAll(const QList<QByteArray>& records, QString& error) const;

    // Bring the file to exactly `count` records: blank records appended when
    // it is shorter (over a partial trailing record), cut when longer (which
    // does nothing while another program holds it open); exactly `count`
    // records plus a partial one are left as they are.
    bool holdAt(int count, const QByteArray& blank, QString& error) const;

    // When the file is empty - 0 bytes, or with `blankTextIsEmpty` nothing
    // but blanks when read as text lines - delete it.
    void removeIfEmpty(bool blankTextIsEmpty) const;

private:
    bool packRecords(QList<QByteArray> records, QString& error) const;
    RecordFileLayout setup_;
};

// One editor's file side: the file and what an entry looks like.
struct RecordListSetup {
    RecordFileLayout file;
    // Records the file is held at (no Insert, Clear instead of Delete); 0:
    // a growing list.
    int fixedCount = 0;
    // The record Insert appends, or, in a fixed-count file, the blank record
    // of padding and Clear.
    std::function<QByteArray()> newRecord;
    // The list line of a record after "n: ".
    std::function<QString(const QByteArray&)> lineText;
    // The records the list shows, when it shows a part of the file (the
    // records of one group, say); unset: every record. Records it leaves out
    // keep their places, and moves swap the two records shown next to each
    // other. `newRecord` must make a record that belongs.
    std::function<bool(const QByteArray&)> belongs;
    // Opening creates a missing file (else a missing file lists nothing and
    // the first Insert creates it).
    bool createOnOpen = true;
    // Closing deletes the file when it is empty (0 bytes).
    bool removeEmptyOnClose = true;
    // The closing rule of a fixed-count file: also delete a file that reads
    // as nothing but blanks.
    bool blankTextIsEmpty = false;

    // Files that travel with the records (a text per record, say): called
    // after the record file has changed, with 1-based record numbers of the
    // whole file. A false return (with `error`) is a failure of the step:
    // the hook has put its files back as they were, and the store then puts
    // the record file back too, so records and files stay in step.
    //
    // Every step is judged whole before its first change: `judge` (when set)
    // says whether the hook's files may change as the step will change them,
    // and the record file must be one we may change; a refused step changes
    // nothing. Where a step fails all the same, the record file is put back
    // as it was, its owner, group and mode included.
    struct SideFiles {
        enum class Kind { Inserted, Removed, Swapped };
        struct Step {
            Kind kind = Kind::Inserted;
            int record = 0;          // Inserted
            QList<int> newNumber;    // Removed
            int a = 0, b = 0;        // Swapped
        };
        std::function<bool(const Step& step, QString& error)> judge;
        // The host paths of every file the step may rename, remove or make:
        // what its job keeps so that it can put them back.
        std::function<QStringList(const Step& step)> touched;
        // Record files changed in the same job as this one (DBGROUP.CFG with
        // DATABASE.CFG), host paths: kept with it at every step, and names
        // its job's record may hold.
        std::function<QStringList()> partners;
        // The files' folder (host), and whether a file name there is one of
        // them: where the clean-up looks for our temporaries of them.
        std::function<QString()> folder;
        std::function<bool(const QString& name)> owns;
        // Record `record` was appended.
        std::function<bool(int record, QString& error)> inserted;
        // The file was packed: old record i is now record newNumber[i - 1],
        // or gone where that is 0 (the deleted record and any record marked
        // before).
        std::function<bool(const QList<int>& newNumber, QString& error)> removed;
        std::function<bool(int a, int b, QString& error)> swapped;
    } side;
};

// Typed adapters, so that an editor states its line and its new record in
// terms of its record structure.
template <class R>
std::function<QString(const QByteArray&)> recordLine(std::function<QString(const R&)> f) {
    return [f](const QByteArray& image) { return f(rec::decodeRecord<R>(image)); };
}

template <class R>
std::function<QByteArray()> recordMaker(std::function<R()> f) {
    return [f] { return rec::encodeRecord(f()); };
}

class RecordListStore : public ListStore {
public:
    explicit RecordListStore(RecordListSetup setup) : setup_(std::move(setup)), file_(setup_.file) {}

    const RecordListFile& file() const { return file_; }

    bool prepare(StoreError& error) override;
    // The job a killed change left undone, and our temporaries of the
    // record file and its side files removed (the list's opening does it
    // first; so does the server's start-up for the lists with side files).
    bool finishJob(QString& error) const;
    bool load(QStringList& lines, StoreError& error) override;
    bool insert(StoreError& error) override;
    bool remove(int index, StoreError& error) override;
    bool swapWithNext(int index, StoreError& error) override;
    void finish() override;
    int entryNumber(int index) const override;

private:
    BoardFile fileState(StoreError& error) const;
    // The record file's change and then the side hook's, judged first, made
    // one job (RecordJob), and taken back together when either fails.
    template <class Change>
    bool withSideStep(const RecordListSetup::SideFiles::Step& step, StoreError& error, Change change);

    RecordListSetup setup_;
    RecordListFile file_;
    QList<int> shown_;  // record number of each list line, from the last load
};

}  // namespace forms
