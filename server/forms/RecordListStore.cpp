#include "server/forms/RecordListStore.h"

#include <QFile>
#include <QFileInfo>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/WholeFile.h"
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

QString RecordListFile::tempDosPath() const {
    return dataFile(setup_.dir, QFileInfo(setup_.name).completeBaseName() + QStringLiteral(".TMP"));
}

bool RecordListFile::exists() const {
    const QString host = plat::hostPath(dosPath());
    return !host.isEmpty() && QFileInfo(host).isFile();
}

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
    const plat::ResolvedPath p = plat::resolveDosPath(dosPath());
    if (!p.ok()) {
        error = QStringLiteral("Path not found: ") + p.error;
        return false;
    }
    if (QFileInfo(p.host).isFile()) return true;
    QFile f(p.host);
    if (!plat::openFile(f, QIODevice::WriteOnly)) {
        error = QStringLiteral("Path/File access error: ") + dosPath();
        return false;
    }
    return true;
}

bool RecordListFile::readAll(QList<QByteArray>& records, QString& error) const {
    rec::RecordScan how;
    how.blockRecords = 1024;
    const rec::ScanResult read = rec::readRecordImages(dosPath(), setup_.length, records, how);
    if (read.fault == rec::ScanFault::CannotRead)
        error = QStringLiteral("Input past end of file: ") + dosPath();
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
    return rec::replaceFile(dosPath(), tempDosPath(), bytes, error);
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

bool RecordListStore::prepare(StoreError& error) {
    if (!setup_.createOnOpen && !file_.exists()) return true;
    if (!file_.create(error.description)) return false;
    if (setup_.fixedCount > 0) return file_.holdAt(setup_.fixedCount, setup_.newRecord(), error.description);
    return true;
}

bool RecordListStore::load(QStringList& lines, StoreError& error) {
    lines.clear();
    shown_.clear();
    QList<QByteArray> records;
    if (!setup_.createOnOpen && !file_.exists()) return true;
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

bool RecordListStore::snapshot(QByteArray& bytes, QString& error) const {
    bool exists = false;
    return readBoardFile(file_.dosPath(), bytes, exists, error);
}

template <class Step>
bool RecordListStore::withSideStep(const QByteArray& before, StoreError& error, Step step) {
    error.procedure.clear();
    if (step(error.description)) return true;
    QString undo;
    if (!rec::replaceFile(file_.dosPath(), file_.tempDosPath(), before, undo))
        error.description += QStringLiteral("; ") + file_.dosPath() + QStringLiteral(" could not be put back: ") + undo;
    return false;
}

bool RecordListStore::insert(StoreError& error) {
    error.procedure = setup_.file.putName;
    QByteArray before;
    if (setup_.side.inserted && !snapshot(before, error.description)) return false;
    const int n = file_.count() + 1;
    if (!file_.put(n, setup_.newRecord(), error.description)) return false;
    if (!setup_.side.inserted) return true;
    return withSideStep(before, error, [&](QString& why) { return setup_.side.inserted(n, why); });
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
    QByteArray before;
    QList<QByteArray> records;
    if (!snapshot(before, error.description) || !file_.readAll(records, error.description)) return false;
    QList<int> newNumber;
    int next = 0;
    for (qsizetype i = 0; i < records.size(); ++i)
        newNumber << (i + 1 == n || file_.isMarked(records[i]) ? 0 : ++next);
    if (!file_.removeRecord(n, error)) return false;
    return withSideStep(before, error, [&](QString& why) { return setup_.side.removed(newNumber, why); });
}

bool RecordListStore::swapWithNext(int index, StoreError& error) {
    const int a = entryNumber(index), b = entryNumber(index + 1);
    QByteArray before;
    if (setup_.side.swapped && !snapshot(before, error.description)) return false;
    if (!file_.swap(a, b, error.description)) return false;
    if (!setup_.side.swapped) return true;
    return withSideStep(before, error, [&](QString& why) { return setup_.side.swapped(a, b, why); });
}

void RecordListStore::finish() {
    if (setup_.removeEmptyOnClose) file_.removeIfEmpty(setup_.blankTextIsEmpty);
}

}  // namespace forms
