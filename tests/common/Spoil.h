#pragma once
// The ways a board file can be there and still not be readable, for the
// tables that check a reader tells them from a missing file: a folder in
// the file's place, a file of mode 000 (seen by an account that is not
// root), a folder on the way that may not be entered, and a file the system
// keeps immutable. And what a board holds, to show a refused operation
// changed nothing.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <sys/stat.h>

enum class Spoil { Missing, Folder, NoRights, ShutFolder, Immutable };

inline const char* spoilName(Spoil s) {
    switch (s) {
    case Spoil::Missing: return "missing";
    case Spoil::Folder: return "a folder in its place";
    case Spoil::NoRights: return "mode 000";
    case Spoil::ShutFolder: return "its folder may not be entered";
    case Spoil::Immutable: return "immutable";
    }
    return "";
}

// Whether the spoil is seen only by an account other than root.
inline bool spoilNeedsAccount(Spoil s) { return s == Spoil::NoRights || s == Spoil::ShutFolder; }

// Every folder and file of the board open to the other account, so that
// only the spoiled file stands in its way.
inline void openToAll(const QString& root) {
    ::chmod(QFile::encodeName(root).constData(), 0777);
    for (const QString& d : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString dir = root + QLatin1Char('/') + d;
        ::chmod(QFile::encodeName(dir).constData(), 0777);
        for (const QString& f : QDir(dir).entryList(QDir::Files))
            ::chmod(QFile::encodeName(dir + QLatin1Char('/') + f).constData(), 0666);
    }
}

// The rights a spoil takes away from a file at `host` (after openToAll),
// and giving them back, so that the board can be looked at and removed.
inline void takeRights(Spoil s, const QString& host) {
    if (s == Spoil::NoRights) ::chmod(QFile::encodeName(host).constData(), 0);
    if (s == Spoil::ShutFolder) ::chmod(QFile::encodeName(QFileInfo(host).absolutePath()).constData(), 0666);
}
inline void giveRightsBack(const QString& host) {
    ::chmod(QFile::encodeName(QFileInfo(host).absolutePath()).constData(), 0777);
    ::chmod(QFile::encodeName(host).constData(), 0666);
}

// Every file below `root` (relative path -> bytes), folders as "<folder>",
// leaving out the logs named in `besides`.
inline QMap<QString, QByteArray> boardFiles(const QString& root, const QStringList& besides = {}) {
    QMap<QString, QByteArray> all;
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString host = it.next();
        const QString rel = QDir(root).relativeFilePath(host);
        if (besides.contains(rel, Qt::CaseInsensitive)) continue;
        QFile f(host);
        all.insert(rel, it.fileInfo().isDir() ? QByteArray("<folder>") : (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>")));
    }
    return all;
}
