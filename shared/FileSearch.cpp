/*
 * Finds and removes files in a board folder by wildcard, telling a missing folder (nothing to do)
 * from one that cannot be listed (an error). folderOf cuts a pattern down to its folder.
 * boardFolderState probes that folder: it resolves the path, checks what kind of thing is there,
 * and opens it as a listing would. findFiles runs plat::dosFind only after that probe says
 * Present. removeMatching and removeOwnTemporaries both build on findFiles, and fileThere and
 * hostFileThere ask the same missing-or-unreadable question of one file.
 */
#include "shared/FileSearch.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <dirent.h>

#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/PathState.h"
#include "platform/Wildcard.h"

QString folderOf(const QString& dosPath) {
    const QString p = dosPath.trimmed();
    // The cut is at the last separator of either kind, so "C:\DAT/X" cuts at the slash; a cut at
    // index 2 after "C:" keeps the backslash ("C:\X" -> "C:\", not "C:"), so the folder stays the
    // drive's root rather than its current folder.
    const qsizetype cut = qMax(p.lastIndexOf(QLatin1Char('\\')), p.lastIndexOf(QLatin1Char('/')));
    if (cut == 0) return p.left(1);
    if (cut > 0) return p.left(cut == 2 && p.at(1) == QLatin1Char(':') ? 3 : cut);
    if (p.size() >= 2 && p.at(1) == QLatin1Char(':')) return p.left(2);
    return QStringLiteral(".");
}

BoardFile boardFolderState(const QString& dosDir, QString& error) {
    const QString shown = dosDir.trimmed();
    const plat::ResolvedPath r = plat::resolveDosPath(shown);
    // A blank name or one the board's path rules refuse is Unreadable; pathFault may give no text,
    // and the second message then still names the folder.
    if (shown.isEmpty() || !r.ok()) {
        error = plat::pathFault(QStringLiteral("Cannot read"), shown);
        if (error.isEmpty()) error = plat::unreadableText(QStringLiteral("No folder name"), shown);
        return BoardFile::Unreadable;
    }
    const plat::PathState state = plat::pathState(r.host);
    if (state.missing()) return BoardFile::Missing;
    if (state.kind != plat::PathKind::Folder) {
        // A plain file where the folder should be is reported with the system's "not a directory"
        // reason; any other kind that is no folder keeps the reason pathState found.
        error = plat::unreadableText(state.file() ? plat::systemReason(ENOTDIR) : state.reason, shown);
        return BoardFile::Unreadable;
    }
    // Its rights are the system's to judge: the folder is opened as a search
    // of it would be.
    DIR* dir = ::opendir(QFile::encodeName(r.host).constData());
    if (!dir) {
        error = plat::fileFault(QStringLiteral("Cannot list"), shown, plat::systemReason(errno));
        return BoardFile::Unreadable;
    }
    ::closedir(dir);
    return BoardFile::Present;
}

bool removeMatching(const QString& dosPattern, QString& error, const std::function<bool(const QString& name)>& ours) {
    QStringList found;
    if (!findFiles(dosPattern, found, error)) return false;
    for (const QString& host : found)
        if ((!ours || ours(QFileInfo(host).fileName())) && !plat::removeFile(host, error)) return false;
    return true;
}

bool removeOwnTemporaries(const QString& dosDir, QString& error, const QString& of) {
    QStringList found;
    if (!findFiles(plat::dosJoin(dosDir, QStringLiteral("*.*")), found, error)) return false;
    bool ok = true;
    // With `of` "Z32DATA.DAT" the prefix is "Z32DATA.DAT.~zk32~" (18 characters), so only
    // 24-character names that start with it, in any case, are taken.
    const QString prefix = of + QStringLiteral(".~zk32~");
    for (const QString& host : found) {
        const QString name = QFileInfo(host).fileName();
        if (!plat::isReplacementTemporary(name)) continue;
        if (!of.isEmpty() && !(name.size() == prefix.size() + 6 && name.startsWith(prefix, Qt::CaseInsensitive))) continue;
        // One a running program still writes is its own: it stays.
        QString why;
        plat::TemporaryRemoval how = plat::TemporaryRemoval::Gone;
        // A temporary a running program holds, or a name that is not a plain file, counts as left
        // on purpose and sets no error.
        if (plat::removeTemporary(host, why, &how) || how == plat::TemporaryRemoval::Held ||
            how == plat::TemporaryRemoval::NotAFile)
            continue;
        // Only the first failure's text is kept in `error`, but the loop goes on removing the
        // rest.
        if (ok) error = why;
        ok = false;
    }
    return ok;
}

bool fileThere(const QString& dosPath, bool& there, QString& error) {
    const BoardFile state = boardFileState(dosPath, error);
    // Missing gives `there` false and a true return; only Unreadable gives false.
    there = state == BoardFile::Present;
    return state != BoardFile::Unreadable;
}

bool hostFileThere(const QString& hostPath, bool& there, QString& error) {
    there = false;
    if (hostPath.isEmpty()) {
        error = plat::unreadableText(QStringLiteral("No file name"), hostPath);
        return false;
    }
    const plat::PathState state = plat::pathState(hostPath);
    if (state.unusable()) {
        error = plat::unreadableText(state.reason, hostPath);
        return false;
    }
    // Anything usable that is not a file (a folder, say) gives `there` false with a true return.
    there = state.file();
    return true;
}

bool findFiles(const QString& dosPattern, QStringList& found, QString& error) {
    found.clear();
    // A missing folder is an empty result with success, before dosFind is ever asked.
    switch (boardFolderState(folderOf(dosPattern), error)) {
    case BoardFile::Missing: return true;
    case BoardFile::Unreadable: return false;
    case BoardFile::Present: break;
    }
    // The folder may turn unlistable between the look and the search.
    const plat::FoundFiles search = plat::dosFind(dosPattern.trimmed());
    if (!search.listed()) {
        error = plat::fileFault(QStringLiteral("Cannot list"), folderOf(dosPattern), search.reason);
        return false;
    }
    found = search.paths;
    return true;
}
