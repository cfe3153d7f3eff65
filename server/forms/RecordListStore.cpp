#include "server/forms/RecordListStore.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/WholeFile.h"
#include "server/forms/RecordJob.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/TextLines.h"
#include "shared/RecordFile.h"
#include "shared/RecordsCore.h"

namespace forms {

namespace {

// The file read as text lines, each followed by CR LF, trailing CR LF pairs
// removed, then trimmed of blanks: empty when the file says nothing.
bool textIsBlank(const QByteArray& bytes) {
    QByteArray text;
    for (const QByteArray& line : plat::splitLineBytes(bytes)) text += line + "\r\n";
    while (text.endsWith("\r\n")) text.chop(2);
    for (char c : text)
        if (c != ' ') return false;
    return true;
}

}  // namespace

QString RecordListFile::dosPath() const { return dataFile(setup_.dir, setup_.name); }

BoardFile RecordListFile::state(QString& error) const { return boardFileState(dosPath(), error); }

qint64 RecordListFile::size() const {
    const QString host = plat::hostPath(dosPath());
    if (host.isEmpty() || !QFileInfo(host).isFile()) return -1;
    return QFileInfo(host).size();
}

int RecordListFile::count() const {
    const qint64 s = size();
    return s <= 0 ? 0 : int(s / setup_.length);
}

bool RecordListFile::create(QString& error) const {
    // Made when it is missing only: what is there and cannot be looked at
    // is never opened for writing, which would empty it.
    switch (state(error)) {
    case BoardFile::Present: return true;
    case BoardFile::Unreadable: return false;
    case BoardFile::Missing: break;
    }
    // Made without emptying one another program made meanwhile.
    const int fd = plat::openFile(plat::hostPath(dosPath()), O_WRONLY | O_CREAT);
    if (fd < 0) {
        error = plat::fileFault(QStringLiteral("Cannot create"), dosPath(), plat::systemReason(errno));
        return false;
    }
    ::close(fd);
    return true;
}

bool RecordListFile::readAll(QList<QByteArray>& records, QString& error) const {
    rec::RecordScan how;
    how.blockRecords = 1024;
    const rec::ScanResult read = rec::readRecordImages(dosPath(), setup_.length, records, how);
    // A read that fails half way says why (an I/O error, or the file cut
    // short under the read).
    if (read.fault == rec::ScanFault::CannotRead)
        error = plat::fileFault(QStringLiteral("Cannot read"), dosPath(), read.reason);
    else if (!read.ok())
        error = read.message(dosPath());
    if (!read.ok()) records.clear();
    return read.ok();
}

bool RecordListFile::get(int n, QByteArray& image, QString& error) const {
    return rec::readRecordBytes(dosPath(), setup_.length, n, image, error);
}

bool RecordListFile::put(int n, const QByteArray& image, QString& error) const {
    return rec::writeRecordBytes(dosPath(), setup_.length, n, image, setup_.fresh, error);
}

bool RecordListFile::isMarked(const QByteArray& image) const {
    if (setup_.keyOffset < 0) return false;
    return rec::trimStored(plat::fromCp1252(image.constData() + setup_.keyOffset, setup_.keyWidth)) == kDeleteMarker;
}

bool RecordListFile::removeRecord(int n, StoreError& error) const {
    error.procedure = QStringLiteral("PackRecords");
    QList<QByteArray> records;
    if (!readAll(records, error.description)) return false;
    if (n >= 1 && n <= records.size() && setup_.keyOffset >= 0) {
        // The marked record: zero bytes with the marker in its key field.
        QByteArray marked(setup_.length, '\0');
        rec::putFixedText(marked.data() + setup_.keyOffset, setup_.keyWidth, kDeleteMarker);
        records[n - 1] = marked;
    }
    return packRecords(records, error.description);
}

bool RecordListFile::packRecords(QList<QByteArray> records, QString& error) const {
    records.removeIf([this](const QByteArray& r) { return isMarked(r); });
    return replaceAll(records, error);
}

bool RecordListFile::swap(int a, int b, QString& error) const {
    QList<QByteArray> records;
    if (!readAll(records, error)) return false;
    // The file may have shrunk under us since the list was read: then
    // there is nothing left to swap.
    if (a < 1 || b < 1 || a > records.size() || b > records.size()) return true;
    records.swapItemsAt(a - 1, b - 1);
    return replaceAll(records, error);
}

bool RecordListFile::replaceAll(const QList<QByteArray>& records, QString& error) const {
    QByteArray bytes;
    bytes.reserve(records.size() * setup_.length);
    for (const QByteArray& r : records) {
        QByteArray img = r.left(setup_.length);
        if (img.size() < setup_.length) img.append(QByteArray(setup_.length - img.size(), '\0'));
        bytes += img;
    }
    return rec::replaceFile(dosPath(), bytes, error);
}

bool RecordListFile::holdAt(int wanted, const QByteArray& blank, QString& error) const {
    const int n = count();
    for (int i = n + 1; i <= wanted; ++i)
        if (!put(i, blank, error)) return false;
    // A cut refused because another program holds the file is no error:
    // the list then shows every record.
    if (n > wanted) TruncateRecords(dosPath(), setup_.length, wanted);
    return true;
}

void RecordListFile::removeIfEmpty(bool blankTextIsEmpty) const {
    const QString host = plat::hostPath(dosPath());
    QString refused;
    if (host.isEmpty() || !QFileInfo(host).isFile() || !plat::mayReplace(host, refused)) return;
    bool empty = QFileInfo(host).size() == 0;
    if (!empty && blankTextIsEmpty) {
        const plat::WholeFile text = plat::readWholeFile(host);
        if (text.ok()) empty = textIsBlank(text.bytes);
    }
    if (empty) plat::removeFile(host, refused);
}

// --- RecordListStore ------------------------------------------------------

// The list's file as opening and loading see it: a missing one that the list
// does not make at opening is an empty list; one that is there but cannot be
// looked at is an error. (A list made at opening makes it: Present.)
BoardFile RecordListStore::fileState(StoreError& error) const {
    if (setup_.createOnOpen) return BoardFile::Present;
    return file_.state(error.description);
}

bool RecordListStore::prepare(StoreError& error) {
    if (!finishJob(error.description)) {
        error.outcome = QStringLiteral("The list is not opened, so that nothing is written over it.");
        return false;
    }
    switch (fileState(error)) {
    case BoardFile::Missing: return true;
    case BoardFile::Unreadable: return false;
    case BoardFile::Present: break;
    }
    if (!file_.create(error.description)) return false;
    if (setup_.fixedCount > 0) return file_.holdAt(setup_.fixedCount, setup_.newRecord(), error.description);
    return true;
}

bool RecordListStore::load(QStringList& lines, StoreError& error) {
    lines.clear();
    shown_.clear();
    QList<QByteArray> records;
    switch (fileState(error)) {
    case BoardFile::Missing: return true;
    case BoardFile::Unreadable: return false;
    case BoardFile::Present: break;
    }
    if (!file_.readAll(records, error.description)) return false;
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (setup_.belongs && !setup_.belongs(records[i])) continue;
        shown_ << int(i + 1);
        lines << setup_.lineText(records[i]);
    }
    return true;
}

int RecordListStore::entryNumber(int index) const {
    return index >= 0 && index < shown_.size() ? shown_[index] : index + 1;
}

bool RecordListStore::finishJob(QString& error) const {
    const QString host = plat::hostPath(file_.dosPath());
    if (host.isEmpty()) return true;
    const RecordListSetup::SideFiles& side = setup_.side;
    bool hadJob = false;
    const JobScope scope{side.partners ? side.partners() : QStringList{},
                         side.folder ? QStringList{side.folder()} : QStringList{}, side.owns};
    if (finishRecordJob(host, scope, hadJob, error)) return true;
    error = QStringLiteral("A change of %1 cut short earlier could not be taken back: %2")
                .arg(QFileInfo(host).fileName(), error);
    return false;
}

template <class Change>
bool RecordListStore::withSideStep(const RecordListSetup::SideFiles::Step& step, StoreError& error, Change change) {
    using Kind = RecordListSetup::SideFiles::Kind;
    const RecordListSetup::SideFiles& side = setup_.side;
    QString host;
    if (!plat::hostOf(file_.dosPath(), host, error.description)) return false;
    const QString name = QFileInfo(host).fileName();
    auto nothing = [&] {
        error.outcome = QStringLiteral("Nothing was changed.");
        return false;
    };
    // A job an earlier run left comes first.
    if (!finishJob(error.description)) {
        error.outcome = QStringLiteral("Nothing was changed; the next opening tries again to put %1 back.").arg(name);
        return false;
    }
    // Judged whole before the first change: the side files, then the record
    // file (an insert writes it in place, the others replace it).
    if (side.judge && !side.judge(step, error.description)) return nothing();
    if (step.kind == Kind::Inserted ? !plat::mayChange(host, error.description)
                                    : !plat::mayReplace(host, error.description))
        return nothing();
    // The job: every file kept before the first change. An insert writes
    // the record file in place from its last whole record on.
    RecordJob job;
    const qint64 from = step.kind == Kind::Inserted ? qint64(file_.count()) * file_.length() : -1;
    const QStringList kept =
        (side.touched ? side.touched(step) : QStringList{}) + (side.partners ? side.partners() : QStringList{});
    if (!job.begin(host, from, kept, error.description))
        return nothing();
    auto undo = [&] {
        QString why;
        if (job.undo(why)) {
            error.outcome = QStringLiteral("%1 and its files were put back as they were.").arg(name);
        } else {
            error.description += QStringLiteral("; ") + why;
            error.outcome = QStringLiteral("%1 and its files could not all be put back; the next opening of this "
                                           "list or the next start of ZELK32 puts them back.")
                                .arg(name);
        }
        return false;
    };
    if (!change(error)) return undo();
    QString why;
    bool done = false;
    switch (step.kind) {
    case Kind::Inserted: done = side.inserted(step.record, why); break;
    case Kind::Removed: done = side.removed(step.newNumber, why); break;
    case Kind::Swapped: done = side.swapped(step.a, step.b, why); break;
    }
    if (done && job.end(why)) return true;
    error.procedure.clear();
    error.description = why;
    return undo();
}

bool RecordListStore::insert(StoreError& error) {
    error.procedure = setup_.file.putName;
    const int n = file_.count() + 1;
    auto put = [&](StoreError& e) { return file_.put(n, setup_.newRecord(), e.description); };
    if (!setup_.side.inserted) return put(error);
    RecordListSetup::SideFiles::Step step;
    step.kind = RecordListSetup::SideFiles::Kind::Inserted;
    step.record = n;
    return withSideStep(step, error, put);
}

bool RecordListStore::remove(int index, StoreError& error) {
    const int n = entryNumber(index);
    if (setup_.fixedCount > 0) {
        error.procedure = setup_.file.putName;
        return file_.put(n, setup_.newRecord(), error.description);
    }
    if (!setup_.side.removed) return file_.removeRecord(n, error);
    // Where each record goes, worked out on the file as it is before the pack.
    error.procedure = QStringLiteral("PackRecords");
    QList<QByteArray> records;
    if (!file_.readAll(records, error.description)) return false;
    RecordListSetup::SideFiles::Step step;
    step.kind = RecordListSetup::SideFiles::Kind::Removed;
    int next = 0;
    for (qsizetype i = 0; i < records.size(); ++i)
        step.newNumber << (i + 1 == n || file_.isMarked(records[i]) ? 0 : ++next);
    return withSideStep(step, error, [&](StoreError& e) { return file_.removeRecord(n, e); });
}

bool RecordListStore::swapWithNext(int index, StoreError& error) {
    const int a = entryNumber(index), b = entryNumber(index + 1);
    auto swap = [&](StoreError& e) { return file_.swap(a, b, e.description); };
    if (!setup_.side.swapped) return swap(error);
    RecordListSetup::SideFiles::Step step;
    step.kind = RecordListSetup::SideFiles::Kind::Swapped;
    step.a = a;
    step.b = b;
    return withSideStep(step, error, swap);
}

void RecordListStore::finish() {
    if (setup_.removeEmptyOnClose) file_.removeIfEmpty(setup_.blankTextIsEmpty);
}

}  // namespace forms
