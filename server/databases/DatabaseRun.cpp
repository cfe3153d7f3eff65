/*
 * Implements the run machinery that the sort and the link compilation share. A process-wide
 * RunState flag is set and cleared by RunGuard, and mayStart refuses when that flag is already
 * held or a listed file is taken. A Progress window steps while the run scans, and whole record
 * files are read and checked record by record. applyChanges then replaces a set of files, undoing
 * the earlier ones when one fails. Every whole-file write goes through writeFile, which uses the
 * test writer while one is set and the atomic writer otherwise.
 */
#include "server/databases/DatabaseRun.h"

#include <QApplication>
#include <QMainWindow>

#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "server/core/ProgressWindow.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/FileHold.h"
#include "shared/Globals.h"
#include "shared/ReadableFiles.h"
#include "shared/TextLines.h"
#include "shared/ui/Ui.h"

namespace dbrun {
namespace {

// Starts empty, so writeFile uses the atomic writer until setFileWriterForTests stores a writer
// here.
FileWriter& testWriter() {
    static FileWriter w;
    return w;
}

bool writeFile(const QString& host, const QByteArray& bytes, QString& error) {
    if (testWriter()) return testWriter()(host, bytes, error);
    return plat::writeFileAtomic(host, bytes, error);
}

}  // namespace

bool replaceFile(const QString& host, const QByteArray& bytes, QString& error) { return writeFile(host, bytes, error); }

namespace {

// Puts one file back as it was before `c`; false with `error` when it could not.
bool undo(const FileChange& c, QString& error) {
    // A change whose file did not exist before is taken back by removing the file it made.
    if (c.before) return writeFile(c.host, *c.before, error);
    return plat::removeFile(c.host, error);
}

}  // namespace

RunState& RunState::instance() {
    static RunState s;
    return s;
}

RunGuard::RunGuard() {
    RunState& s = RunState::instance();
    // A nested guard leaves the flag alone and stays unacquired, so its destructor does nothing;
    // only the outermost guard clears the flag and signals the end.
    if (s.running_) return;
    s.running_ = true;
    acquired_ = true;
    emit s.runningChanged(true);
}

RunGuard::~RunGuard() {
    if (!acquired_) return;
    RunState& s = RunState::instance();
    s.running_ = false;
    emit s.runningChanged(false);
}

QWidget* ownerWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w)) return w;
    return nullptr;
}

Progress::Progress(const QString& caption, int total)
    : bar_(std::make_unique<frmStatusBar>(ownerWindow())), total_(qBound(0, total, 32767)) {
    bar_->setWindowTitle(caption);
    // The window shows whole percents: beyond 100 items it steps once per
    // percent, which shows the same and spares a repaint per item.
    bar_->Total = qint16(qMin(total_, 100));
    bar_->show();
    bar_->repaint();
}

Progress::~Progress() { bar_->close(); }

void Progress::step() {
    ++done_;
    if (total_ <= 100) {
        bar_->StepProgress(0);
        return;
    }
    while (bar_->steps() < qint64(done_) * 100 / total_) bar_->StepProgress(0);
}

bool readWhole(const QString& dosPath, QByteArray& bytes, bool& existed, QString& error) {
    return readBoardFile(dosPath, bytes, existed, error);
}

// Stops at the first record whose fault text is not empty and numbers records from 1, so image 0
// is reported as "record 1".
bool readWholeRecordFile(const QString& dosPath, const QString& name, int recordLength,
                         const std::function<QString(const char* image)>& fault, QByteArray& bytes, bool& existed,
                         WholeRefusal& refusal) {
    QString error;
    if (!readWhole(dosPath, bytes, existed, error)) {
        refusal = {name + QStringLiteral(" could not be read."), error};
        return false;
    }
    const rec::RecordImages images(bytes, recordLength);
    if (!images.whole()) {
        refusal = {name + QStringLiteral(" is damaged: its length is not a whole number of records."),
                   QStringLiteral("%1 is %2 bytes long, not a whole number of %3-byte records")
                       .arg(name)
                       .arg(bytes.size())
                       .arg(recordLength)};
        return false;
    }
    for (qint64 i = 0; i < images.count(); ++i) {
        const QString why = fault(images.image(i));
        if (why.isEmpty()) continue;
        refusal = {QStringLiteral("%1 is damaged: record %2 is not a record the board writes.").arg(name).arg(i + 1),
                   QStringLiteral("%1 is damaged: in record %2 %3").arg(name).arg(i + 1).arg(why)};
        return false;
    }
    return true;
}

// Returns true when the caller must report a failure. A file the system confirms missing is no
// failure and reads as no records. For any state other than Missing or Present, the error from
// boardFileState stands.
bool failedRead(const rec::ScanResult& read, const QString& dosPath, QString& error) {
    if (read.ok()) return false;
    if (read.fault == rec::ScanFault::Missing) {
        // Missing only when the system says so: a file behind a folder that
        // may not be entered, or a link to nothing, is there but unreadable.
        const BoardFile state = boardFileState(dosPath, error);
        if (state == BoardFile::Missing) return false;
        if (state == BoardFile::Present) error = QStringLiteral("Path/File access error: ") + dosPath.trimmed();
        return true;
    }
    error = read.message(dosPath.trimmed());
    return true;
}

// Changes are applied in list order. With three changes where the second fails, only the first is
// undone. Any undo error is appended to `error`, and false comes back either way.
bool applyChanges(const QList<FileChange>& changes, QString& error) {
    for (qsizetype i = 0; i < changes.size(); ++i) {
        const FileChange& c = changes[i];
        bool ok = true;
        if (c.bytes) {
            ok = writeFile(c.host, *c.bytes, error);
        } else if (!plat::removeFile(c.host, error)) {
            ok = false;
        }
        if (ok) continue;
        // The failed change itself left its file as it was; the earlier ones
        // are taken back, last first.
        for (qsizetype j = i - 1; j >= 0; --j) {
            QString undoError;
            if (!undo(changes[j], undoError)) error += QStringLiteral("; not restored: ") + undoError;
        }
        return false;
    }
    return true;
}

void setFileWriterForTests(FileWriter writer) { testWriter() = std::move(writer); }

// Files are checked in the given order, and the first one not free ends the check. A refusal is
// also written to the error log; a file in use by another program is only told in the box.
bool mayStart(const RunGuard& guard, const QStringList& files, const QString& title, const QString& cannot) {
    if (!guard.acquired()) {
        ui::information(ownerWindow(), title, cannot + QStringLiteral("The databases are being optimized or compiled already."));
        return false;
    }
    for (const QString& file : files) {
        QString refused;
        switch (fileHold(file, refused)) {
        case FileHold::Free: continue;
        case FileHold::Refused:
            ErrorLog(QStringLiteral("mayStart"), ProgramVersion, QStringLiteral("modZELK32"), refused);
            ui::information(ownerWindow(), title, cannot + refused);
            return false;
        case FileHold::InUse:
            ui::information(ownerWindow(), title, cannot + QStringLiteral("Configuration files are in use by another program."));
            return false;
        }
    }
    return true;
}

// Characters from 128 up are kept as they are. Other control bytes become "^" and the byte plus
// 64: a tab (9) shows as "^I", 7 as "^G", and 127 as "^?".
QString shownControlBytes(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || (u >= 32 && u != 127)) {
            out += c;
            continue;
        }
        out += QLatin1Char('^');
        out += u == 127 ? QLatin1Char('?') : QChar(ushort(u + 64));
    }
    return out;
}

}  // namespace dbrun
