#include "tests/common/SpoiledFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/ErrorLog.h"
#include "tests/common/Accounts.h"
#include "tests/common/SystemMark.h"
#include "tests/common/TempBoard.h"

namespace spoiled {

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

void openToAll(const QString& root) {
    ::chmod(QFile::encodeName(root).constData(), 0777);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        ::chmod(QFile::encodeName(p).constData(), it.fileInfo().isDir() ? 0777 : 0666);
    }
}

bool spoilNeedsAccount(Spoil s) { return s == Spoil::NoRights || s == Spoil::ShutFolder; }

void takeRights(Spoil s, const QString& host) {
    if (s == Spoil::NoRights) ::chmod(QFile::encodeName(host).constData(), 0);
    if (s == Spoil::ShutFolder) ::chmod(QFile::encodeName(QFileInfo(host).absolutePath()).constData(), 0666);
}

void giveRightsBack(const QString& host) {
    ::chmod(QFile::encodeName(QFileInfo(host).absolutePath()).constData(), 0777);
    ::chmod(QFile::encodeName(host).constData(), QFileInfo(host).isDir() ? 0777 : 0666);
}

QMap<QString, QByteArray> boardFiles(const QString& root, const QStringList& besides) {
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString p = it.next();
        const QString rel = base.relativeFilePath(p);
        if (besides.contains(rel, Qt::CaseInsensitive)) continue;
        if (it.fileInfo().isDir()) {
            out[rel] = QByteArray("<folder>");
            continue;
        }
        QFile f(p);
        out[rel] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }
    return out;
}

namespace {

// The reason the system gives for each spoil, as the refusal must name it.
QStringList reasonsOf(Spoil s) {
    switch (s) {
    case Spoil::Folder: return {QStringLiteral("Is a directory")};
    case Spoil::NoRights:
    case Spoil::ShutFolder: return {QStringLiteral("Permission denied")};
    case Spoil::Immutable: return {QStringLiteral("immutable"), QStringLiteral("Operation not permitted")};
    case Spoil::Missing: break;
    }
    return {};
}

void runCase(const Row& row, Spoil spoil) {
    TempBoard b;
    if (row.prepare) row.prepare(b);
    const QString host = b.root() + QLatin1Char('/') + row.file;
    if (spoil == Spoil::Folder) {
        QFile::remove(host);
        ASSERT_TRUE(QDir().mkpath(host));
    } else if (spoil != Spoil::Missing) {
        b.write(row.file, row.content);
    } else {
        QFile::remove(host);
    }
    openToAll(b.root());
    // What the reader said goes beside the board, where the other account
    // may write it.
    QTemporaryDir beside(QFileInfo(b.root()).absolutePath() + QStringLiteral("/said-XXXXXX"));
    ASSERT_TRUE(beside.isValid());
    ::chmod(QFile::encodeName(beside.path()).constData(), 0777);
    const QString saidFile = beside.path() + QStringLiteral("/said");
    const QStringList logBefore = b.errorLogLines();
    const QMap<QString, QByteArray> before = boardFiles(b.root());

    std::unique_ptr<SystemMark> mark;
    if (spoil == Spoil::Immutable) {
        mark = std::make_unique<SystemMark>(host, SystemMark::Immutable);
        if (!mark->ok()) {
            std::printf("[  SKIPPED ] %s, immutable: the mark cannot be set: %s\n", row.name, qPrintable(mark->why()));
            return;
        }
    }
    takeRights(spoil, host);
    const bool needsAccount = spoilNeedsAccount(spoil);
    const auto act = [&]() -> int {
        // An error line the log cannot take (its folder shut too) is told
        // on the error output, which goes beside what the reader said.
        const int keep = ::dup(2);
        const int err = ::open(QFile::encodeName(saidFile + QStringLiteral(".err")).constData(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (keep < 0 || err < 0 || ::dup2(err, 2) < 0) return 3;
        ::close(err);
        tellUnwrittenErrors(true);
        const QString said = row.act(b);
        tellUnwrittenErrors(false);
        ::dup2(keep, 2);
        ::close(keep);
        QFile out(saidFile);
        if (!out.open(QIODevice::WriteOnly) || out.write(said.toUtf8()) != said.toUtf8().size()) return 2;
        out.close();
        return 0;
    };
    if (needsAccount && accounts::runningAsRoot()) {
        EXPECT_EQ(accounts::runAs(accounts::unprivileged(), act), 0);
    } else {
        EXPECT_EQ(act(), 0);
    }
    giveRightsBack(host);
    if (mark) mark->release();

    QString said;
    for (const QString& f : {saidFile, saidFile + QStringLiteral(".err")}) {
        QFile in(f);
        if (in.open(QIODevice::ReadOnly)) said += QString::fromUtf8(in.readAll()) + QLatin1Char('\n');
    }
    const QStringList logAfter = b.errorLogLines();
    for (qsizetype i = logBefore.size(); i < logAfter.size(); ++i) said += QLatin1Char('\n') + logAfter[i];

    if (spoil == Spoil::Missing) {
        EXPECT_TRUE(row.missingMeaning(b, said)) << "said: " << said.toStdString();
        return;
    }
    const QString name = QFileInfo(row.file).fileName();
    bool reasonTold = false;
    for (const QString& reason : reasonsOf(spoil)) reasonTold = reasonTold || said.contains(reason);
    EXPECT_TRUE(said.contains(name, Qt::CaseInsensitive) && reasonTold)
        << "the refusal names " << name.toStdString() << " and the reason; said: " << said.toStdString();
    const QMap<QString, QByteArray> after = boardFiles(b.root());
    EXPECT_EQ(after.keys(), before.keys()) << "no file made or removed";
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString() << " changed";
}

}  // namespace

void runTable(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        for (const Spoil spoil : {Spoil::Missing, Spoil::Folder, Spoil::NoRights, Spoil::ShutFolder, Spoil::Immutable}) {
            if (spoil == Spoil::Immutable && !row.writes) continue;
            if (std::find(row.notFor.begin(), row.notFor.end(), spoil) != row.notFor.end()) continue;
            SCOPED_TRACE(std::string(row.name) + ", " + spoilName(spoil));
            runCase(row, spoil);
        }
    }
}

}  // namespace spoiled
