#include "tests/common/Spoil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "tests/common/SystemMark.h"
#include "tests/common/TempBoard.h"

const char* spoilName(Spoil s) {
    switch (s) {
    case Spoil::Missing: return "missing";
    case Spoil::Folder: return "a folder in its place";
    case Spoil::NoRights: return "mode 000";
    case Spoil::ShutFolder: return "its folder may not be entered";
    case Spoil::Immutable: return "immutable";
    }
    return "";
}

bool spoilNeedsAccount(Spoil s) { return s == Spoil::NoRights || s == Spoil::ShutFolder; }

void openToAll(const QString& root) {
    ::chmod(QFile::encodeName(root).constData(), 0777);
    for (const QString& d : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString dir = root + QLatin1Char('/') + d;
        ::chmod(QFile::encodeName(dir).constData(), 0777);
        for (const QString& f : QDir(dir).entryList(QDir::Files))
            ::chmod(QFile::encodeName(dir + QLatin1Char('/') + f).constData(), 0666);
    }
}

SpoiledFile::SpoiledFile(const TempBoard& board, const QString& relPath, const QByteArray& content, Spoil spoil)
    : host_(board.root() + QLatin1Char('/') + relPath), spoil_(spoil) {
    folder_ = QFileInfo(host_).absolutePath();
    if (spoil == Spoil::Folder) {
        QDir().mkpath(host_);
    } else if (spoil != Spoil::Missing) {
        board.write(relPath, content);
    }
    openToAll(board.root());
    if (spoil == Spoil::NoRights) ::chmod(QFile::encodeName(host_).constData(), 0);
    if (spoil == Spoil::ShutFolder) ::chmod(QFile::encodeName(folder_).constData(), 0666);
    if (spoil == Spoil::Immutable) {
        mark_ = std::make_unique<SystemMark>(host_, SystemMark::Immutable);
        if (!mark_->ok()) why_ = mark_->why();
    }
}

SpoiledFile::~SpoiledFile() { release(); }

void SpoiledFile::release() {
    if (mark_) mark_->release();
    ::chmod(QFile::encodeName(folder_).constData(), 0777);
    if (spoil_ != Spoil::Folder) ::chmod(QFile::encodeName(host_).constData(), 0666);
}

QString SpoiledFile::name() const { return QFileInfo(host_).fileName(); }

std::map<QString, QByteArray> boardFiles(const QString& root) {
    std::map<QString, QByteArray> out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo fi(path);
        const QString rel = QDir(root).relativeFilePath(path);
        if (fi.isDir()) {
            out[rel + QLatin1Char('/')] = QByteArray();
        } else if (!fi.fileName().endsWith(QLatin1String(".LOG"), Qt::CaseInsensitive)) {
            QFile f(path);
            out[rel] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
        }
    }
    return out;
}
