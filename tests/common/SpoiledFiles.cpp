#include "tests/common/SpoiledFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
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
    case Spoil::UnlistedFolder: return "its folder may not be listed";
    case Spoil::IoError: return "an I/O error at its read";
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

bool spoilNeedsAccount(Spoil s) {
    return s == Spoil::NoRights || s == Spoil::ShutFolder || s == Spoil::UnlistedFolder;
}

void takeRights(Spoil s, const QString& host) {
    if (s == Spoil::NoRights) ::chmod(QFile::encodeName(host).constData(), 0);
    if (s == Spoil::ShutFolder) ::chmod(QFile::encodeName(QFileInfo(host).absolutePath()).constData(), 0666);
    if (s == Spoil::UnlistedFolder) ::chmod(QFile::encodeName(QFileInfo(host).absolutePath()).constData(), 0);
}

namespace {

// `act` in a child whose reads of `host` strace fails with EIO: the child
// waits until strace has taken hold of it.
int withReadErrors(const QString& host, const std::function<int()>& act, QString* why) {
    int go[2];
    if (::pipe(go) != 0) return -1;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::close(go[1]);
        char c = 0;
        int rc = 255;
        if (::read(go[0], &c, 1) == 1) {
            try {
                rc = act();
            } catch (...) {
                rc = 254;
            }
        }
        std::fflush(nullptr);
        ::_exit(rc);
    }
    ::close(go[0]);
    const QString calls = QStringLiteral("read,readv,pread64,preadv,preadv2");
    QProcess strace;
    strace.setReadChannel(QProcess::StandardError);
    strace.start(QStringLiteral("strace"), {QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-p"),
                                            QString::number(pid), QStringLiteral("-P"), host, QStringLiteral("-e"),
                                            QStringLiteral("trace=") + calls, QStringLiteral("-e"),
                                            QStringLiteral("inject=") + calls + QStringLiteral(":error=EIO")});
    QByteArray said;
    QDeadlineTimer limit(30000);
    while (!said.contains("attached") && !limit.hasExpired() && strace.state() != QProcess::NotRunning) {
        strace.waitForReadyRead(500);
        said += strace.readAllStandardError();
    }
    const bool attached = said.contains("attached");
    if (attached) {
        (void)!::write(go[1], "g", 1);
    } else {
        ::kill(pid, SIGKILL);
        if (why) *why = QStringLiteral("strace could not trace the child: ") + QString::fromLocal8Bit(said).trimmed();
    }
    ::close(go[1]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) break;
    if (!strace.waitForFinished(30000)) strace.kill();
    if (!attached || !WIFEXITED(status)) return -1;
    const int rc = WEXITSTATUS(status);
    return rc == 255 || rc == 254 ? -1 : rc;
}

}  // namespace

int actUnder(Spoil s, const QString& host, const std::function<int()>& act, QString* why) {
    if (s == Spoil::IoError) return withReadErrors(host, act, why);
    if (spoilNeedsAccount(s) && accounts::runningAsRoot()) return accounts::runAs(accounts::unprivileged(), act);
    return act();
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
        // A lock file (a base's, the sends') is taken and left for the next
        // holder, not written: it is no data of the board.
        if (it.fileInfo().isFile() && rel.endsWith(QLatin1String(".LCK"), Qt::CaseInsensitive)) continue;
        if (it.fileInfo().isDir()) {
            out[rel] = QByteArray("<folder>");
            continue;
        }
        QFile f(p);
        out[rel] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }
    return out;
}

QStringList reasonsOf(Spoil s) {
    switch (s) {
    case Spoil::Folder: return {QStringLiteral("Is a directory")};
    case Spoil::NoRights:
    case Spoil::ShutFolder:
    case Spoil::UnlistedFolder: return {QStringLiteral("Permission denied")};
    case Spoil::IoError: return {QStringLiteral("Input/output error")};
    case Spoil::Immutable: return {QStringLiteral("immutable"), QStringLiteral("Operation not permitted")};
    case Spoil::Missing: break;
    }
    return {};
}

namespace {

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
    QString why;
    EXPECT_EQ(actUnder(spoil, host, act, &why), 0) << why.toStdString();
    giveRightsBack(host);
    if (mark) mark->release();

    QString said, returned;
    for (const QString& f : {saidFile, saidFile + QStringLiteral(".err")}) {
        QFile in(f);
        if (in.open(QIODevice::ReadOnly)) said += QString::fromUtf8(in.readAll()) + QLatin1Char('\n');
        if (f == saidFile) returned = said;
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
    // Each line says its operation on the file once: never "Cannot open
    // C:\DB\EMAIL.DAT: Cannot open C:\DB\EMAIL.DAT: Is a directory".
    const QString once = QRegularExpression::escape(name);
    const QRegularExpression twice(QStringLiteral("Cannot \\w+ \\S*") + once + QStringLiteral(": .*Cannot \\w+ \\S*") + once +
                                       QStringLiteral(":"),
                                   QRegularExpression::CaseInsensitiveOption);
    for (const QString& line : said.split(QLatin1Char('\n')))
        EXPECT_FALSE(twice.match(line).hasMatch()) << "said twice: " << line.toStdString();
    if (row.toldToSysop) {
        bool boxedReason = false;
        for (const QString& reason : reasonsOf(spoil)) boxedReason = boxedReason || returned.contains(reason);
        EXPECT_TRUE(returned.contains(name, Qt::CaseInsensitive) && boxedReason)
            << "the sysop is told " << name.toStdString() << " and the reason; shown: " << returned.toStdString();
    }
    const QMap<QString, QByteArray> after = boardFiles(b.root());
    EXPECT_EQ(after.keys(), before.keys()) << "no file made or removed";
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString() << " changed";
}

}  // namespace

void runTable(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
        const auto leftOut = [&row](Spoil s) { return std::find(row.notFor.begin(), row.notFor.end(), s) != row.notFor.end(); };
        for (const Spoil spoil : {Spoil::Missing, Spoil::Folder, Spoil::NoRights, Spoil::ShutFolder, Spoil::UnlistedFolder,
                                  Spoil::IoError, Spoil::Immutable}) {
            if (spoil == Spoil::Immutable && !row.writes) continue;
            if (leftOut(spoil)) continue;
            if (spoil == Spoil::IoError && leftOut(Spoil::NoRights)) continue;
            if (spoil == Spoil::UnlistedFolder && leftOut(Spoil::ShutFolder)) continue;
            SCOPED_TRACE(std::string(row.name) + ", " + spoilName(spoil));
            runCase(row, spoil);
        }
    }
}

}  // namespace spoiled
