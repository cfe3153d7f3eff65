// The folder the programs fall back to for their runtime files when the
// session names none (<TMPDIR>/zelk-<uid>) serves only as the account's
// own: another account's, one anyone may write in, a link or a file is
// refused, said once on the terminal with why, nothing of ours goes into
// it, and another folder of the account's own (mode 0700) is used, by the
// program, by Qt (which then makes no folder of its own) and by a later
// start alike.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/common/Accounts.h"
#include "tests/e2e/ServerProcess.h"

namespace {

struct Spoil {
    const char* what;
    const char* why;  // as the program says it
    bool needsRoot;
    // Spoils <tmp>/zelk-<uid> (`own`); `aside` is a folder of the test's
    // own that a link may point to.
    std::function<bool(const QString& own, const QString& aside)> make;
};

const std::vector<Spoil>& spoils() {
    static const std::vector<Spoil> list = {
        {"another account's folder", "belongs to another account (uid 65534)", true,
         [](const QString& own, const QString&) {
             return QDir().mkdir(own) && accounts::setOwner(own, accounts::unprivileged(), 0700);
         }},
        {"a folder anyone may write in", "may be written in by other accounts (mode 0777)", false,
         [](const QString& own, const QString&) {
             return QDir().mkdir(own) && ::chmod(QFile::encodeName(own).constData(), 0777) == 0;
         }},
        {"a link to a folder of the account's own", "is a link", false,
         [](const QString& own, const QString& aside) {
             return QDir().mkdir(aside) && ::chmod(QFile::encodeName(aside).constData(), 0700) == 0 &&
                    QFile::link(aside, own);
         }},
        {"a file", "is no folder", false,
         [](const QString& own, const QString&) {
             QFile f(own);
             return f.open(QIODevice::WriteOnly) && f.write("mine") == 4;
         }},
    };
    return list;
}

// What is in a folder (its entries, hidden ones too).
QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

struct Program {
    const char* name;
    // Runs the program to its end (the server: started, then stopped as a
    // service manager stops it) with `env`; what it said on its error output.
    std::function<QByteArray(const QProcessEnvironment& env, const QString& scratch)> run;
};

QByteArray runToEnd(const QString& program, const QProcessEnvironment& env, const QString& cwd) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(cwd);
    p.start(program, {});
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    return p.readAllStandardError();
}

const std::vector<Program>& programs() {
    static const std::vector<Program> list = {
        {"ZELK32",
         [](const QProcessEnvironment& env, const QString&) {
             ServerBoard board;
             board.prepareForServer();
             QProcessEnvironment e = env;
             e.insert(QStringLiteral("ZELK_BIN"), ServerBoard::binDir());
             QProcess server;
             EXPECT_TRUE(ServerProcess::startIn(server, board, e)) << server.readAllStandardError().toStdString();
             if (server.state() != QProcess::NotRunning) {
                 EXPECT_EQ(::kill(pid_t(server.processId()), SIGTERM), 0);
                 EXPECT_TRUE(server.waitForFinished(30000));
             }
             return server.readAllStandardError();
         }},
        // Without SYSPATHS.CFG the cleaner and the mail reader end soon, once
        // they hold their one-copy lock.
        {"Mopper",
         [](const QProcessEnvironment& env, const QString& scratch) {
             return runToEnd(ServerBoard::binDir() + QStringLiteral("/Mopper"), env, scratch);
         }},
        {"Ferro",
         [](const QProcessEnvironment& env, const QString& scratch) {
             return runToEnd(ServerBoard::binDir() + QStringLiteral("/Ferro"), env, scratch);
         }},
    };
    return list;
}

TEST(RuntimeFallback, AFolderNotTheAccountsOwnIsRefusedAndAnotherUsed) {
    const QString uid = QString::number(::getuid());
    for (const Program& program : programs()) {
        for (const Spoil& spoil : spoils()) {
            SCOPED_TRACE(std::string(program.name) + ", " + spoil.what);
            if (spoil.needsRoot && !accounts::runningAsRoot()) continue;
            QTemporaryDir scratch;
            ASSERT_TRUE(scratch.isValid());
            const QString tmp = scratch.filePath(QStringLiteral("tmp"));
            const QString work = scratch.filePath(QStringLiteral("work"));
            ASSERT_TRUE(QDir().mkpath(tmp) && QDir().mkpath(work));
            const QString own = tmp + QStringLiteral("/zelk-") + uid;
            const QString aside = scratch.filePath(QStringLiteral("aside"));
            ASSERT_TRUE(spoil.make(own, aside));
            const QStringList ownBefore = QFileInfo(own).isDir() ? entries(own) : QStringList();

            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            env.remove(QStringLiteral("DISPLAY"));
            env.remove(QStringLiteral("WAYLAND_DISPLAY"));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            env.insert(QStringLiteral("TMPDIR"), tmp);
            env.insert(QStringLiteral("ZELK_WINDOWS"), scratch.filePath(QStringLiteral("windows")));
            env.insert(QStringLiteral("ZELK_REGISTRY"), scratch.filePath(QStringLiteral("registry.txt")));
            env.insert(QStringLiteral("ZELK_WINDIR"), scratch.filePath(QStringLiteral("windir")));
            env.insert(QStringLiteral("ZELK_FIRST_TICK"), QStringLiteral("50"));

            // Said once, naming the folder and why, and the folder used instead.
            const QByteArray said = program.run(env, work);
            const QRegularExpression line(
                QRegularExpression::escape(QLatin1String(program.name) + QStringLiteral(": the runtime folder ") + own +
                                           QLatin1Char(' ') + QLatin1String(spoil.why) + QStringLiteral("; ") + own) +
                QStringLiteral("(\\.[A-Za-z0-9]{6}) is used\\.\n"));
            const QString text = QString::fromLocal8Bit(said);
            EXPECT_EQ(text.count(line), 1) << text.toStdString();
            const QString other = own + line.match(text).captured(1);
            ASSERT_NE(other, own) << text.toStdString();

            // The other folder is the account's alone, and holds the lock.
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(other).constData(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_uid, ::geteuid());
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            EXPECT_TRUE(QFileInfo::exists(other + QLatin1Char('/') + QLatin1String(program.name) + QStringLiteral(".lock")));

            // Nothing of ours in the refused one, nor where its link leads;
            // Qt made no folder of its own beside them.
            if (QFileInfo(own).isDir()) {
                EXPECT_EQ(entries(own), ownBefore);
            }
            if (QFileInfo::exists(aside)) {
                EXPECT_EQ(entries(aside), QStringList());
            }
            EXPECT_EQ(entries(tmp), (QStringList{QFileInfo(own).fileName(), QFileInfo(other).fileName()}));
            EXPECT_FALSE(said.contains("QStandardPaths")) << text.toStdString();

            // A later start uses the same folder, and says so again.
            const QString again = QString::fromLocal8Bit(program.run(env, work));
            EXPECT_EQ(line.match(again).captured(1), line.match(text).captured(1)) << again.toStdString();
            EXPECT_EQ(entries(tmp).size(), 2) << entries(tmp).join(QLatin1Char(' ')).toStdString();
            if (spoil.needsRoot) {
                EXPECT_TRUE(accounts::setOwner(own, accounts::Account{::getuid(), ::getgid()}, 0700));
            }
        }
    }
}

// A folder of the account's own that others may still read or enter is
// made 0700 and used; nothing is said.
TEST(RuntimeFallback, TheAccountsOwnFolderIsUsedAtMode0700) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString tmp = scratch.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(tmp));
    const QString own = tmp + QStringLiteral("/zelk-") + QString::number(::getuid());
    ASSERT_TRUE(QDir().mkdir(own));
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0755), 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), tmp);
    const QByteArray said = runToEnd(ServerBoard::binDir() + QStringLiteral("/Mopper"), env, scratch.path());
    EXPECT_FALSE(said.contains("runtime folder")) << said.toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(QFileInfo::exists(own + QStringLiteral("/Mopper.lock")));
    EXPECT_EQ(entries(tmp), QStringList{QFileInfo(own).fileName()});
}

}  // namespace
