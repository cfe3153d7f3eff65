#include "server/forms/FilePerEntryStore.h"

#include <QFile>
#include <QFileInfo>

#include "platform/AtomicFile.h"
#include "platform/KeptFile.h"
#include "platform/OwnTemporary.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/PathState.h"
#include "platform/WholeFile.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/ReadableFiles.h"

namespace forms {

namespace {

// The whole file; `present` false (and no bytes) when there is no file.
bool readWhole(const QString& host, bool& present, QByteArray& bytes, QString& error) {
    plat::WholeFile file = plat::readWholeFile(host, plat::MissingFile::ReadsEmpty);
    present = file.existed;
    bytes = std::move(file.bytes);
    if (!file.ok()) error = plat::fileFault(QStringLiteral("Cannot read"), host, file.reason);
    return file.ok();
}

// The file holds `bytes` when `present`, else is gone.
bool putWhole(const QString& host, bool present, const QByteArray& bytes, QString& error) {
    if (present) return plat::writeFileAtomic(host, bytes, error);
    return plat::removeFile(host, error);
}

}  // namespace

QString EntryFiles::dosPath(int n) const {
    return dataFile(setup_.dir, setup_.stem + QString::number(n) + setup_.extension);
}

bool EntryFiles::exists(int n) const {
    QString ignored;
    return boardFileState(dosPath(n), ignored) != BoardFile::Missing;
}

bool EntryFiles::firstLine(int n, QString& line, QString& error) const {
    line.clear();
    QString host;
    if (!plat::hostOf(dosPath(n), host, error)) return false;
    // An empty line for a missing file only.
    const plat::PathState state = plat::pathState(host);
    if (state.missing()) return true;
    if (state.unusable()) {
        error = plat::unreadableText(state.reason, dosPath(n));
        return false;
    }
    QFile f(host);
    QString why;
    if (!plat::openFile(f, QIODevice::ReadOnly, &why)) {
        error = plat::fileFault(QStringLiteral("Cannot open"), dosPath(n), why);
        return false;
    }
    QByteArray first = f.readLine();
    if (f.error() != QFileDevice::NoError) {
        error = plat::fileFault(QStringLiteral("Cannot read"), dosPath(n), f.errorString());
        return false;
    }
    while (first.endsWith('\n') || first.endsWith('\r')) first.chop(1);
    line = trimBlanks(plat::fromCp1252(first));
    return true;
}

bool EntryFiles::writeLine(int n, const QString& line, QString& error) const {
    QString host;
    if (!plat::hostOf(dosPath(n), host, error)) return false;
    return plat::writeFileAtomic(host, plat::toCp1252(line) + "\r\n", error);
}

bool EntryFiles::remove(int n, QString& error) const {
    QString host;
    if (!plat::hostOf(dosPath(n), host, error)) return false;
    return putWhole(host, false, {}, error);
}

bool EntryFiles::swap(int a, int b, QString& error) const {
    QString hostA, hostB;
    if (!plat::hostOf(dosPath(a), hostA, error) || !plat::hostOf(dosPath(b), hostB, error)) return false;
    // The swap file is a temporary of ours beside A: no sysop's file takes
    // its name.
    const QString hostT = plat::temporaryPath(hostA, QStringLiteral("SWP"));
    const QString swapShown = QFileInfo(hostT).fileName();
    bool hasA = false, hasB = false;
    QByteArray bytesA, bytesB;
    if (!readWhole(hostA, hasA, bytesA, error) || !readWhole(hostB, hasB, bytesB, error)) return false;
    // Neither entry changes when we may not change one of them.
    if (!plat::mayReplace(hostA, error) || !plat::mayReplace(hostB, error) ||
        !plat::mayCreateIn(QFileInfo(hostA).absolutePath(), error))
        return false;
    // A as it is, kept beside it, so that an undo gives it back whole (its
    // owner, group and mode too).
    plat::KeptFile keptA;
    if (!keptA.keep(hostA, error)) return false;

    // A swap file left over from an earlier run goes first; a link at its
    // name goes as itself, whatever it leads to.
    QString why;
    if (!plat::removeOwnTemporary(hostT, why)) {
        error = plat::fileFault(QStringLiteral("Cannot delete the swap file"), swapShown, why);
        return false;
    }
    // Once the swap is done or undone, the swap file goes; one that stays is
    // removed before the next swap.
    auto dropSwap = [&] { plat::removeOwnTemporary(hostT, why); };
    // A's settings on disk outside A before A changes, in a file made anew
    // at the swap file's name (never through what stands there).
    if (hasA && !plat::writeOwnTemporary(hostT, bytesA, error)) {
        dropSwap();
        return false;
    }
    if (!putWhole(hostA, hasB, bytesB, error)) {
        dropSwap();  // A is as it was
        return false;
    }
    if (!putWhole(hostB, hasA, bytesA, error)) {
        // B is as it was: put A back.
        QString undo;
        if (!keptA.restore(undo) && !putWhole(hostA, hasA, bytesA, undo)) {
            if (hasA)
                error += QStringLiteral("; the settings of entry %1 are kept in %2").arg(a).arg(swapShown);
            else
                dropSwap();
            return false;
        }
        dropSwap();
        return false;
    }
    dropSwap();
    return true;
}

bool FilePerEntryStore::load(QStringList& lines, StoreError& error) {
    (void)error;
    const FilePerEntrySetup& s = files_.setup();
    lines.clear();
    for (int n = 1; n <= s.count; ++n) {
        QString line, why;
        if (!files_.firstLine(n, line, why)) {
            ErrorLog(s.loadName, ProgramVersion, s.module, why);
            line.clear();
        }
        lines << (s.lineText ? s.lineText(n, line) : line);
    }
    return true;
}

bool FilePerEntryStore::insert(StoreError& error) {
    error.description = QStringLiteral("No entry can be added");
    return false;
}

bool FilePerEntryStore::remove(int index, StoreError& error) {
    error.procedure = files_.setup().saveName;
    return files_.remove(index + 1, error.description);
}

bool FilePerEntryStore::swapWithNext(int index, StoreError& error) {
    error.procedure = files_.setup().saveName;
    if (index < 0 || index + 1 >= files_.setup().count) return true;
    return files_.swap(index + 1, index + 2, error.description);
}

}  // namespace forms
