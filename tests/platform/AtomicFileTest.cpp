#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/OwnTemporary.h"
#include "platform/posix/AtomicFile.h"
#include "platform/posix/Path.h"
#include "platform/SingleInstance.h"
#include "tests/common/Accounts.h"
#include "tests/common/FaultSweep.h"
#include "tests/common/HeldFile.h"

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList entries(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::Hidden); }

TEST(AtomicFile, ReplacesWholeKeepsPermissionsAndLeavesNoTemporaryFile) {
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("LIST.TXT"));
    QString error;
    ASSERT_TRUE(plat::writeFileAtomic(p, "first, longer content", error)) << error.toStdString();
    QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    ASSERT_TRUE(plat::writeFileAtomic(p, "second", error)) << error.toStdString();
    EXPECT_EQ(readAll(p), QByteArray("second"));
    EXPECT_EQ(QFile::permissions(p) & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("LIST.TXT")});

    plat::AtomicWriteOptions sysopsOnly;
    sysopsOnly.sysopsOnly = true;
    ASSERT_TRUE(plat::writeFileAtomic(p, "third", error, sysopsOnly));
    EXPECT_EQ(QFile::permissions(p) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);

    // Not forced to the disk: replaced in one step all the same.
    plat::AtomicWriteOptions unsynced;
    unsynced.sync = false;
    ASSERT_TRUE(plat::writeFileAtomic(p, "fourth", error, unsynced));
    EXPECT_EQ(readAll(p), QByteArray("fourth"));
    EXPECT_EQ(QFile::permissions(p) & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("LIST.TXT")});
}

TEST(AtomicFile, ALinkStaysAndTheFileItNamesIsReplaced) {
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("REAL.CFG"));
    const QString link = dir.filePath(QStringLiteral("LINK.CFG"));
    QString error;
    ASSERT_TRUE(plat::writeFileAtomic(real, "old", error));
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(plat::writeFileAtomic(link, "new", error));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readAll(real), QByteArray("new"));
}

TEST(AtomicFile, AFailedRenameLeavesTheTargetAndNoTemporaryFile) {
    // A folder in the file's place: the rename is refused even for root.
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("DATA.DAT"));
    ASSERT_TRUE(QDir().mkpath(p + QStringLiteral("/inside")));
    QString error;
    EXPECT_FALSE(plat::writeFileAtomic(p, "lost", error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(p + QStringLiteral("/inside")).isDir());
    EXPECT_EQ(entries(dir.path()), QStringList{});
}

// A file whose owner has no write bit is the sysop's read-only file: not
// replaced, through a fresh temporary name or a known one, also by root; it
// keeps its bytes and its mode, and no temporary file is left.
TEST(AtomicFile, AReadOnlyFileIsRefused) {
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("LIST.CFG"));
    QString error;
    ASSERT_TRUE(plat::writeFileAtomic(p, "kept", error));
    ASSERT_TRUE(QFile::setPermissions(p, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QString link = dir.filePath(QStringLiteral("LINK.CFG"));
    ASSERT_TRUE(QFile::link(p, link));
    plat::AtomicWriteOptions named;
    named.tempPath = dir.filePath(QStringLiteral("LIST.TMP"));
    for (const plat::AtomicWriteOptions& o : {plat::AtomicWriteOptions{}, named, plat::sysopsOnly()}) {
        for (const QString& target : {p, link}) {
            error.clear();
            EXPECT_FALSE(plat::writeFileAtomic(target, "lost", error, o));
            EXPECT_TRUE(error.contains(QStringLiteral("read-only"))) << error.toStdString();
        }
    }
    EXPECT_EQ(readAll(p), QByteArray("kept"));
    EXPECT_EQ(QFile::permissions(p) & 0x7077, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    EXPECT_EQ(entries(dir.path()), QStringList({QStringLiteral("LINK.CFG"), QStringLiteral("LIST.CFG")}));

    EXPECT_FALSE(plat::mayChange(p, error));
    EXPECT_TRUE(plat::mayChange(dir.filePath(QStringLiteral("MISSING")), error));
    QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_TRUE(plat::mayChange(p, error));
}

// Only a file its owner may read but not write is "read-only": one whose
// owner may do neither (mode 000, 0044) is refused too, also for root, and
// said for what it is, with the file and the reason.
TEST(AtomicFile, AFileOfNoRightsIsNotCalledReadOnly) {
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("LIST.CFG"));
    for (const int mode : {0, 044}) {
        SCOPED_TRACE(mode);
        QString error;
        QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner);
        ASSERT_TRUE(plat::writeFileAtomic(p, "kept", error));
        ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), mode_t(mode)), 0);
        EXPECT_FALSE(plat::writeFileAtomic(p, "lost", error));
        EXPECT_FALSE(error.contains(QStringLiteral("read-only"))) << error.toStdString();
        EXPECT_EQ(error, QStringLiteral("Permission denied: ") + p +
                             QStringLiteral(" may be neither read nor written by its owner"));
        EXPECT_FALSE(plat::mayChange(p, error));
    }
    QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner);
}

// Who may change a file and whose it is afterwards, as root and as another
// account, in a folder anyone may write (so a rename would go through):
// the account must be able to write the file in place, and the replacement
// keeps the old file's owner, group and mode. Where the system does not let
// the owner pass, the group and the mode must: a member of the file's group
// then makes the file its own; an account outside it does not replace the
// file, and no temporary file is left.
struct OwnerCase {
    const char* name;
    bool rootsFile;      // the file is root's, else the other account's
    bool othersGroup;    // the file's group is the other account's, else root's
    int mode;            // its mode before
    bool asOther;        // written by the other account, else by root
    bool sysopsOnly;      // written as a file that holds a password
    bool replaced;       // the outcome
    const char* error;   // part of the error text when refused
    int modeAfter;
    bool writersAfter;   // the file is then the writing account's
};

const OwnerCase kOwnerCases[] = {
    {"another's file the account may not write", true, false, 0644, true, false, false, "may not be written", 0644,
     false},
    {"another's file the account may write, whose owner and group cannot pass", true, false, 0666, true, false, false,
     "Cannot keep the owner", 0666, false},
    {"the owner's file a member of its group may write", true, true, 0664, true, false, true, "", 0664, true},
    {"the owner's set-user-id file a member of its group may write", true, true, 04664, true, false, true, "", 0664,
     true},
    {"the account's own file", false, true, 0640, true, false, true, "", 0640, false},
    {"the sysop's file, rewritten by root", false, true, 0640, false, false, true, "", 0640, false},
    {"the sysop's password file, rewritten by root", false, true, 0644, false, true, true, "", 0600, false},
};

TEST(AtomicFile, KeepsTheOwnerOrRefusesForEveryAccount) {
    if (!accounts::runningAsRoot()) GTEST_SKIP() << "acting as another account needs root";
    const accounts::Account other = accounts::unprivileged();
    for (const OwnerCase& c : kOwnerCases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir, said;
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(said.path()).constData(), 0777), 0);
        const QString p = dir.filePath(QStringLiteral("DOWNLOAD.CFG"));
        QString error;
        ASSERT_TRUE(plat::writeFileAtomic(p, "old content", error));
        const accounts::Account owner{c.rootsFile ? 0 : other.uid, c.othersGroup ? other.gid : 0};
        ASSERT_TRUE(accounts::setOwner(p, owner, int(c.mode)));

        const QString errorFile = said.filePath(QStringLiteral("error.txt"));
        const auto write = [&] {
            QString why;
            const bool ok = plat::writeFileAtomic(p, "new", why, plat::sysopsOnly(c.sysopsOnly));
            QFile out(errorFile);
            if (out.open(QIODevice::WriteOnly)) out.write(why.toUtf8());
            return ok ? 1 : 0;
        };
        const int replaced = c.asOther ? accounts::runAs(other, write) : write();
        ASSERT_GE(replaced, 0) << "the child did not run";
        EXPECT_EQ(replaced == 1, c.replaced);
        EXPECT_EQ(readAll(p), c.replaced ? QByteArray("new") : QByteArray("old content"));
        EXPECT_EQ(accounts::ownerOf(p), (accounts::Owner{c.writersAfter ? other.uid : owner.uid, owner.gid, c.modeAfter}));
        EXPECT_TRUE(QString::fromUtf8(readAll(errorFile)).contains(QLatin1String(c.error)))
            << readAll(errorFile).toStdString();
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("DOWNLOAD.CFG")});
    }
}

// A temporary file that cannot be renamed is removed; where its folder has
// turned read-only meanwhile and the system will not let it go either, it
// is emptied, so that no copy of a big file stays behind.
TEST(AtomicFile, ATemporaryFileThatCannotGoIsEmptied) {
    if (!accounts::runningAsRoot()) GTEST_SKIP() << "a folder read-only to its account needs another account";
    const accounts::Account other = accounts::unprivileged();
    QTemporaryDir dir;
    ASSERT_TRUE(accounts::setOwner(dir.path(), other, 0755));
    const QString left = dir.filePath(QStringLiteral("BBSLOG.3.a1B2c3"));
    const QString gone = dir.filePath(QStringLiteral("BBSLOG.2.d4E5f6"));
    for (const QString& p : {left, gone}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(QByteArray(1 << 20, 'x')), 1 << 20);
        f.close();
        ASSERT_TRUE(accounts::setOwner(p, other, 0600));
    }
    EXPECT_EQ(accounts::runAs(other, [&] { return plat::posix::discardTemporary(QFile::encodeName(gone).toStdString()) ? 1 : 0; }), 1);
    EXPECT_FALSE(QFileInfo::exists(gone));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
    EXPECT_EQ(accounts::runAs(other, [&] { return plat::posix::discardTemporary(QFile::encodeName(left).toStdString()) ? 1 : 0; }), 0);
    EXPECT_EQ(QFileInfo(left).size(), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
}

// A file that holds a password is the board's sysops' only, whatever its
// mode was: its owner's alone in a folder of one account, the group's too
// in a group-writable folder of its own group, never anyone else's. A
// replacement keeps the file's group, by whichever member of the group.
TEST(AtomicFile, APasswordFileIsTheOwnersOrTheSharingGroupsNeverOthers) {
    struct Row {
        const char* name;
        int folderMode;
        bool groupsFolder;  // the folder is the sharing group's, else the writer's own
        int modeAfter;
    };
    const Row rows[] = {
        {"a folder of one account", 0755, false, 0600},
        {"a folder the group shares", 02775, true, 0660},
    };
    const bool root = accounts::runningAsRoot();
    const accounts::SharedGroup g = root ? accounts::sharedGroup() : accounts::SharedGroup{};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.groupsFolder && !root) GTEST_SKIP() << "a group's folder needs root to make";
        QTemporaryDir dir;
        const QString p = dir.filePath(QStringLiteral("NET.3"));
        if (row.groupsFolder) {
            ASSERT_TRUE(accounts::setOwner(dir.path(), {g.owner.uid, g.group}, row.folderMode));
        }
        else ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), mode_t(row.folderMode)), 0);
        const auto write = [&p](const QByteArray& bytes) {
            QString error;
            return plat::writeFileAtomic(p, bytes, error, plat::sysopsOnly()) ? 1 : 0;
        };
        // Made new, then a wide-open one narrowed; in the group's folder by
        // the owner and then replaced by the member.
        const auto as = [&](const accounts::Account& who, const QByteArray& bytes) {
            return row.groupsFolder ? accounts::runAs(who, [&] { return write(bytes); }) : write(bytes);
        };
        ASSERT_EQ(as(g.owner, "made"), 1);
        const gid_t group = accounts::ownerOf(p).gid;
        EXPECT_EQ(accounts::ownerOf(p).mode, row.modeAfter);
        ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0666), 0);
        ASSERT_EQ(as(g.member, "new"), 1);
        EXPECT_EQ(readAll(p), QByteArray("new"));
        EXPECT_EQ(accounts::ownerOf(p).mode, row.modeAfter);
        EXPECT_EQ(accounts::ownerOf(p).gid, group);
        if (row.groupsFolder) {
            EXPECT_EQ(group, g.group);
        }
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("NET.3")});
    }
}

TEST(AtomicFile, AMissingFolderIsAnError) {
    QTemporaryDir dir;
    QString error;
    EXPECT_FALSE(plat::writeFileAtomic(dir.filePath(QStringLiteral("no/such/FILE")), "x", error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(plat::writeFileAtomic(QString(), "x", error));
}

}  // namespace

// Every way a file of the board comes into being gives it to the board: the
// folder's owner and group where the running account may give them (root),
// the umask's mode, the group's read and write bits in a group-writable
// folder, and a password file is the sysops': its owner's, and the group's
// in a group-writable folder, never others'. A lock file that is there
// but may not be written still locks.
TEST(AtomicFile, ANewFileBelongsToItsFoldersOwner) {
    if (!accounts::runningAsRoot()) GTEST_SKIP() << "giving files away needs root";
    const accounts::Account sysop = accounts::unprivileged();
    struct Maker {
        const char* name;
        std::function<bool(const QString&)> make;
        bool sysopsOnly;
    };
    const Maker makers[] = {
        {"a whole-file write",
         [](const QString& p) {
             QString e;
             return plat::writeFileAtomic(p, "x", e);
         },
         false},
        {"a written password file",
         [](const QString& p) {
             QString e;
             return plat::writeFileAtomic(p, "x", e, plat::sysopsOnly());
         },
         true},
        {"an append",
         [](const QString& p) {
             QFile f(p);
             return plat::openFile(f, QIODevice::WriteOnly | QIODevice::Append) && f.write("x") == 1;
         },
         false},
        {"a record file opened for writing",
         [](const QString& p) {
             QFile f(p);
             return plat::openFile(f, QIODevice::ReadWrite);
         },
         false},
        {"a descriptor",
         [](const QString& p) {
             const int fd = plat::openFile(p, O_RDWR | O_CREAT);
             return fd >= 0 && ::close(fd) == 0;
         },
         false},
        {"a lock file",
         [](const QString& p) {
             plat::LockFile l;
             return l.lock(p, plat::LockFile::Mode::Exclusive, false);
         },
         false},
    };
    struct Place {
        const char* name;
        mode_t umask;
        bool groupWritable;
    };
    const mode_t mask = ::umask(022);
    for (const Place& place : {Place{"folder 0755, umask 022", 022, false}, Place{"folder 0775, umask 022", 022, true},
                               Place{"folder 0755, umask 077", 077, false}, Place{"folder 0775, umask 077", 077, true}}) {
        ::umask(place.umask);
        for (const Maker& m : makers) {
            SCOPED_TRACE(std::string(m.name) + ", " + place.name);
            QTemporaryDir dir;
            ASSERT_TRUE(accounts::setOwner(dir.path(), sysop, place.groupWritable ? 0775 : 0755));
            const QString p = dir.filePath(QStringLiteral("NEW.DAT"));
            ASSERT_TRUE(m.make(p));
            const int usual = int(0666 & ~place.umask);
            const int mode = m.sysopsOnly ? (place.groupWritable ? 0660 : 0600) : place.groupWritable ? usual | 0060 : usual;
            EXPECT_EQ(accounts::ownerOf(p), (accounts::Owner{sysop.uid, sysop.gid, mode}));
            // A file that is there keeps what it has.
            ASSERT_TRUE(accounts::setOwner(p, {0, 0}, 0644));
            ASSERT_TRUE(m.make(p));
            EXPECT_EQ(accounts::ownerOf(p).uid, 0u);
        }
    }
    ::umask(mask);

    // Root's lock file, read-only to the sysop's account, locks for it all the same.
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QString lock = dir.filePath(QStringLiteral("EMAIL.LCK"));
    {
        QFile f(lock);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(lock).constData(), 0644), 0);
    EXPECT_EQ(accounts::runAs(sysop, [&] {
                  plat::LockFile l;
                  return l.lock(lock, plat::LockFile::Mode::Exclusive, false) ? 1 : 0;
              }),
              1);
    EXPECT_EQ(accounts::ownerOf(lock), (accounts::Owner{0, 0, 0644}));
}

// An append is whole or not there: a write the system takes only in part (a
// file-size limit reached half way) is a failure naming the file and the
// system's reason, and the file is cut back to where it was; a device that
// is full is a failure too, never a success.
TEST(CheckedAppend, APartOfTheLineNeverStays) {
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("BBS.LOG"));
    QString error;
    ASSERT_TRUE(plat::appendToFile(p, "first\r\n", error)) << error.toStdString();
    ASSERT_TRUE(plat::appendToFile(p, "second\r\n", error, false, true)) << error.toStdString();
    EXPECT_EQ(readAll(p), "first\r\nsecond\r\n");

    // In a child, so the limit and its signal stay there.
    const QByteArray host = QFile::encodeName(p);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{20, 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string line(100, 'x');
        const bool ok = plat::posix::appendWhole(host.toStdString(), line);
        ::_exit(ok ? 0 : errno == EFBIG ? 3 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(readAll(p), "first\r\nsecond\r\n");

    // A device is no file to append to, a full one neither: refused at once.
    EXPECT_FALSE(plat::appendToFile(QStringLiteral("/dev/full"), "line\r\n", error, false));
    EXPECT_EQ(error, QStringLiteral("Cannot write /dev/full: it is no plain file (a channel, a socket or a device)"));
    EXPECT_FALSE(plat::appendToFile(dir.filePath(QStringLiteral("NONE.LOG")), "line\r\n", error, false));
    EXPECT_TRUE(error.endsWith(QStringLiteral("NONE.LOG: No such file or directory"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("NONE.LOG"))));
}

// A replacement whose owner, group or mode could not be set (fchown or
// fchmod failing with EIO, not refused for want of right) is a failed
// replacement: the old file stays with its bytes and owner, a new one is not
// made, and no temporary is left. Before, a failed fchown as root let the
// replacement through with root as its owner, and fitNewFile's failures
// went unsaid.
TEST(AtomicFileHelper, DISABLED_Replace) {
    const QString dir = qEnvironmentVariable("ZELK_TEST_DIR");
    QString error;
    const bool ok = plat::writeFileAtomic(dir + QStringLiteral("/T"), "new content", error);
    EXPECT_TRUE(ok) << error.toStdString();
}

TEST(AtomicFile, AFailedOwnerOrModeFailsTheReplacement) {
    const QString why = faults::unavailable();
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    struct Case {
        const char* name;
        bool existing;  // T there before (else made by the replacement)
    } cases[] = {{"a replaced file", true}, {"a new file", false}};
    int rows = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("T"));
        // As root, the file (or the folder a new file takes its owner from)
        // is another account's, so that the replacement changes its owner.
        const bool root = accounts::runningAsRoot();
        if (c.existing) {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("old content");
            f.close();
            if (root) {
                ASSERT_TRUE(accounts::setOwner(target, accounts::unprivileged(), 0640));
            }
        } else if (root) {
            ASSERT_TRUE(accounts::setOwner(dir.path(), accounts::unprivileged(), 0777));
        }
        const accounts::Owner before = accounts::ownerOf(target);
        faults::Job job;
        job.program = QCoreApplication::applicationFilePath();
        job.args = {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=AtomicFileHelper.DISABLED_Replace")};
        job.workDir = dir.path();
        job.env.insert(QStringLiteral("ZELK_TEST_DIR"), dir.path());
        QString trouble;
        const QList<faults::Step> steps = faults::tracedSteps(job, {"fchown", "fchmod"}, dir.path(), &trouble);
        if (c.existing) {
            ASSERT_TRUE(accounts::setOwner(target, accounts::Account{before.uid, before.gid}, before.mode) || !root);
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("old content");
        } else {
            QFile::remove(target);
        }
        ASSERT_FALSE(steps.isEmpty()) << trouble.toStdString();
        if (root) {
            bool chown = false;
            for (const faults::Step& s : steps) chown = chown || s.call == QLatin1String("fchown");
            EXPECT_TRUE(chown) << "no fchown traced";
        }
        for (const faults::Step& s : faults::withFaults(steps, {faults::Fault::IoError})) {
            ++rows;
            const faults::Result r = faults::runWith(job, s);
            EXPECT_NE(r.exitCode, 0) << s.describe(dir.path()).toStdString() << ": the replacement went through";
            if (c.existing) {
                QFile f(target);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                EXPECT_EQ(f.readAll(), "old content") << s.describe(dir.path()).toStdString();
                EXPECT_EQ(accounts::ownerOf(target), before) << s.describe(dir.path()).toStdString();
            } else {
                EXPECT_FALSE(QFileInfo::exists(target)) << s.describe(dir.path()).toStdString();
            }
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), c.existing ? 1 : 0)
                << s.describe(dir.path()).toStdString();
        }
    }
    EXPECT_GT(rows, 0);
}

// A temporary of ours that a running program holds is never removed: a
// removal through the hold leaves it (and says so) while its holder runs,
// and takes it once the holder has let go; a folder or a link under such a
// name is no file of ours. The atomic writer holds its own temporary from
// its making to its rename: held there, its temporary withstands the
// removal, and the save then ends whole.
TEST(TemporaryHold, AHeldTemporaryStaysAndAnUnheldOneGoes) {
    QTemporaryDir dir;
    const QString held = dir.filePath(QStringLiteral("BBSLOG.3.~zk32~H0NyU3"));
    const QString loose = dir.filePath(QStringLiteral("NET.1.~zk32~Qx81Za"));
    for (const QString& f : {held, loose}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bytes");
    }
    const QString folder = dir.filePath(QStringLiteral("X.~zk32~abc123"));
    const QString link = dir.filePath(QStringLiteral("Y.~zk32~abc123"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(held, link));

    HeldFile holder(held, QStringLiteral("<"), true);
    ASSERT_TRUE(holder.ready());
    struct Case {
        QString path;
        plat::TemporaryRemoval how;
        bool stays;
    } cases[] = {{held, plat::TemporaryRemoval::Held, true},
                 {loose, plat::TemporaryRemoval::Gone, false},
                 {folder, plat::TemporaryRemoval::NotAFile, true},
                 {link, plat::TemporaryRemoval::NotAFile, true},
                 {dir.filePath(QStringLiteral("Z.~zk32~abc123")), plat::TemporaryRemoval::Gone, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QString error;
        plat::TemporaryRemoval how = plat::TemporaryRemoval::Failed;
        EXPECT_EQ(plat::removeTemporary(c.path, error, &how), c.how == plat::TemporaryRemoval::Gone);
        EXPECT_EQ(how, c.how);
        EXPECT_EQ(QFileInfo(c.path).exists() || QFileInfo(c.path).isSymLink(), c.stays);
        if (c.how == plat::TemporaryRemoval::Held) {
            EXPECT_TRUE(error.contains(QLatin1String("a running program holds it"))) << error.toStdString();
        }
    }
    EXPECT_EQ(readAll(held), QByteArray("bytes"));
    ASSERT_TRUE(holder.release());
    QString error;
    EXPECT_TRUE(plat::removeTemporary(held, error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(held));
}

TEST(TemporaryHold, TheAtomicWriterHoldsItsTemporaryUntilItsRename) {
    const QString why = faults::unavailable();
    if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    {
        QFile f(dir.filePath(QStringLiteral("T")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old content");
    }
    faults::Job job;
    job.program = QCoreApplication::applicationFilePath();
    job.args = {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=AtomicFileHelper.DISABLED_Replace")};
    job.workDir = dir.path();
    job.env.insert(QStringLiteral("ZELK_TEST_DIR"), dir.path());
    QString trouble;
    QList<faults::Step> renames;
    for (const faults::Step& s : faults::tracedSteps(job, {"rename", "renameat", "renameat2"}, dir.path(), &trouble))
        if (QFileInfo(s.target).fileName().startsWith(QLatin1String("T.~zk32~"))) renames << s;
    ASSERT_EQ(renames.size(), 1) << trouble.toStdString();
    {
        QFile f(dir.filePath(QStringLiteral("T")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("old content");
    }
    faults::PausedRun run(job, renames[0]);
    ASSERT_TRUE(run.reached());
    const QStringList temporaries = QDir(dir.path()).entryList({QStringLiteral("T.~zk32~*")}, QDir::Files);
    ASSERT_EQ(temporaries.size(), 1);
    QString error;
    plat::TemporaryRemoval how = plat::TemporaryRemoval::Gone;
    EXPECT_FALSE(plat::removeTemporary(dir.filePath(temporaries[0]), error, &how));
    EXPECT_EQ(how, plat::TemporaryRemoval::Held);
    const faults::Result end = run.release();
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("T"))), QByteArray("new content"));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("T.~zk32~*")}, QDir::Files), QStringList());
}

// A known name the programs make anew (a base's append mark) that a running
// maker still holds: on a thread whose window wait stands, the making waits
// for the maker in steps of that wait, naming the file, and makes the file
// once the maker has let go; the wait's end is told once.
TEST(TemporaryHold, AMakersHoldIsWaitedForInStepsOfTheWindowsWait) {
    QTemporaryDir dir;
    const QString mark = dir.filePath(QStringLiteral("EMAIL.~zk32~PKA"));
    {
        QFile f(mark);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the maker's");
    }
    // The maker holds the file until it is ended (or, were the wait one
    // blocking call, until its time is up).
    QProcess maker;
    maker.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"),
                                            QStringLiteral("exec 3<\"$1\"; flock -x 3 || exit 1; echo ready; exec sleep 20"),
                                            QStringLiteral("sh"), mark});
    ASSERT_TRUE(maker.waitForReadyRead(30000));
    ASSERT_TRUE(heldElsewhere(mark));
    const auto ended = qScopeGuard([&maker] {
        maker.kill();
        maker.waitForFinished(30000);
    });
    int steps = 0, ends = 0;
    QString named;
    QElapsedTimer clock;
    clock.start();
    {
        const plat::LockWait wait(
            [&](const QString& host, const QString& holder) {
                ++steps;
                named = host;
                EXPECT_TRUE(holder.isEmpty());
                if (clock.elapsed() >= 300 && maker.state() != QProcess::NotRunning) {
                    maker.kill();
                    maker.waitForFinished(30000);
                }
            },
            [&] { ++ends; });
        QString error;
        ASSERT_TRUE(plat::writeOwnTemporary(mark, "ours", error)) << error.toStdString();
    }
    EXPECT_GT(steps, 10);
    EXPECT_EQ(named, mark);
    EXPECT_EQ(ends, 1);
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_EQ(readAll(mark), QByteArray("ours"));
}

// A member of the board's group meets the owner's temporary, still
// owner-only, in the group's folder: it may not open it, and the system's
// table of locks tells whether the owner's save still holds it; one that
// is not held is refused by the rule of who may change a file, as any
// removal of a file the account may not write.
TEST(TemporaryHold, AnotherAccountsTemporaryIsJudgedByItsHoldToo) {
    if (!accounts::runningAsRoot()) GTEST_SKIP() << "needs root to act as two accounts";
    const accounts::SharedGroup g = accounts::sharedGroup();
    QTemporaryDir dir;
    ASSERT_TRUE(accounts::shareTree(dir.path(), {g.owner.uid, g.group}));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 02770), 0);
    const QString held = dir.filePath(QStringLiteral("A.~zk32~h0LD01"));
    const QString loose = dir.filePath(QStringLiteral("B.~zk32~a1B2c3"));
    for (const QString& f : {held, loose}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the owner's");
        file.close();
        ASSERT_TRUE(accounts::setOwner(f, g.owner, 0600));
    }
    HeldFile holder(held, QStringLiteral("<"), true);
    ASSERT_TRUE(holder.ready());
    const int rc = accounts::runAs(g.member, [&] {
        QString error;
        plat::TemporaryRemoval how = plat::TemporaryRemoval::Gone;
        if (plat::removeTemporary(held, error, &how) || how != plat::TemporaryRemoval::Held) return 1;
        if (plat::removeTemporary(loose, error, &how) || how != plat::TemporaryRemoval::Failed) return 2;
        return error.contains(QLatin1String("may not be written by this account")) ? 0 : 3;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(QFileInfo::exists(held));
    EXPECT_TRUE(QFileInfo::exists(loose));
}

namespace {

// A name the programs make, with a link in its place: to a file outside,
// to a folder outside, or to nothing. Whoever made the link, what it
// leads to never changes; the name is then the programs' own file.
TEST(OwnNames, ALinkAtANameTheProgramsMakeIsNeverWrittenThrough) {
    struct Maker {
        const char* what;
        const char* name;  // where the link stands, in the board's folder
        const char* file;  // what the maker makes, when it succeeds
        std::function<bool(const QString& dir, QString& error)> make;
    };
    const Maker makers[] = {
        {"a record written whole at its own name", "JOB", "JOB",
         [](const QString& dir, QString& error) {
             return plat::writeFileAtomic(dir + "/JOB", "the record", error, plat::ownFile());
         }},
        {"a record's temporary of fixed name", "JOB.~zk32~job", "JOB",
         [](const QString& dir, QString& error) {
             plat::AtomicWriteOptions o = plat::ownFile();
             o.tempPath = dir + "/JOB.~zk32~job";
             return plat::writeFileAtomic(dir + "/JOB", "the record", error, o);
         }},
        {"a sysop's file's temporary of fixed name", "LOG.~zk32~TMP", "LOG",
         [](const QString& dir, QString& error) {
             plat::AtomicWriteOptions o;
             o.tempPath = dir + "/LOG.~zk32~TMP";
             return plat::writeFileAtomic(dir + "/LOG", "the record", error, o);
         }},
        {"a file made whole at its own name (a base's mark)", "EMAIL.~zk32~PKA", "EMAIL.~zk32~PKA",
         [](const QString& dir, QString& error) {
             const int fd = plat::posix::makeOwnFile(QFile::encodeName(dir + "/EMAIL.~zk32~PKA").toStdString());
             const bool ok = fd >= 0 && plat::posix::writeFull(fd, "the record", 10) && ::close(fd) == 0;
             if (!ok) error = QString::fromLocal8Bit(std::strerror(errno));
             return ok;
         }},
        {"a file of ours that grows from run to run (a base's saved messages)", "EMAIL.ADD", "EMAIL.ADD",
         [](const QString& dir, QString& error) {
             const int fd = plat::posix::openOwnFile(QFile::encodeName(dir + "/EMAIL.ADD").toStdString());
             const bool ok = fd >= 0 && plat::posix::writeFull(fd, "the record", 10) && ::close(fd) == 0;
             if (!ok) error = QString::fromLocal8Bit(std::strerror(errno));
             return ok;
         }},
        {"an attachment's copy's mark", "ATT.TXT.~zk32~OWN", "ATT.TXT",
         [](const QString& dir, QString& error) {
             QFile source(dir + "/../source");
             if (!source.open(QIODevice::WriteOnly) || source.write("the record") != 10) return false;
             source.close();
             return plat::copyToOwnCopy(source.fileName(), dir + "/ATT.TXT", error);
         }},
    };
    enum class Link { ToFile, ToFolder, Dangling };
    for (const Maker& m : makers)
    for (const Link link : {Link::ToFile, Link::ToFolder, Link::Dangling}) {
        SCOPED_TRACE(m.what);
        SCOPED_TRACE(link == Link::ToFile ? "a link to a file outside" : link == Link::ToFolder ? "a link to a folder outside" : "a dangling link");
        QTemporaryDir root;
        const QString board = root.filePath("board"), outside = root.filePath("outside");
        ASSERT_TRUE(QDir().mkpath(board) && QDir().mkpath(outside + "/FOLDER"));
        QFile victim(outside + "/VICTIM");
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly) && victim.write("a file outside the board") > 0);
        victim.close();
        const QString target = link == Link::ToFile ? victim.fileName() : link == Link::ToFolder ? outside + "/FOLDER" : outside + "/NOTHING";
        ASSERT_TRUE(QFile::link(target, board + "/" + m.name));

        QString error;
        const bool made = m.make(board, error);

        EXPECT_EQ(readAll(victim.fileName()), QByteArray("a file outside the board"));
        EXPECT_TRUE(QDir(outside + "/FOLDER").isEmpty());
        EXPECT_FALSE(QFileInfo::exists(outside + "/NOTHING"));
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  (QStringList{"FOLDER", "VICTIM"}));
        // The name is the programs' own file now, the link gone.
        EXPECT_TRUE(made) << error.toStdString();
        const QFileInfo file(board + "/" + m.file);
        EXPECT_FALSE(file.isSymLink());
        EXPECT_EQ(readAll(file.filePath()), QByteArray("the record"));
    }
}

// A file of ours that grows from run to run is added to only while it is
// the plain file the programs made: one that has another name elsewhere
// too, or a channel, goes as itself (the other name keeps what it holds)
// and the file is made anew; a folder and a file the rule keeps from
// change are refused, both as they were.
TEST(OwnNames, AGrowingFileOfOursIsAddedToOnlyWhileItIsOurs) {
    enum class There { Nothing, OurFile, SecondName, Channel, Folder, ReadOnly };
    const struct {
        const char* what;
        There there;
        QByteArray after;  // the file's bytes after "later" is added at its end; empty: refused
        int refusal;
    } cases[] = {
        {"nothing there", There::Nothing, "later", 0},
        {"the file the programs made", There::OurFile, "earlier later", 0},
        {"a file with a second name elsewhere", There::SecondName, "later", 0},
        {"a channel", There::Channel, "later", 0},
        {"a folder", There::Folder, "", EISDIR},
        {"a file the sysop made read-only", There::ReadOnly, "", EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        const QString name = root.filePath("EMAIL.ADD"), other = root.filePath("ELSEWHERE");
        const QByteArray host = QFile::encodeName(name);
        auto put = [](const QString& path, const QByteArray& bytes) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        switch (c.there) {
        case There::Nothing: break;
        case There::OurFile: ASSERT_TRUE(put(name, "earlier ")); break;
        case There::SecondName:
            ASSERT_TRUE(put(other, "someone's"));
            ASSERT_EQ(::link(QFile::encodeName(other).constData(), host.constData()), 0);
            break;
        case There::Channel: ASSERT_EQ(::mkfifo(host.constData(), 0600), 0); break;
        case There::Folder: ASSERT_TRUE(QDir().mkpath(name)); break;
        case There::ReadOnly:
            ASSERT_TRUE(put(name, "earlier "));
            ASSERT_EQ(::chmod(host.constData(), 0444), 0);
            break;
        }

        const int fd = plat::posix::openOwnFile(host.toStdString());
        const int why = errno;

        if (c.after.isEmpty()) {
            EXPECT_LT(fd, 0);
            if (c.there == There::Folder) {
                EXPECT_EQ(why, c.refusal);
            }
            if (c.there == There::Folder) {
                EXPECT_TRUE(QFileInfo(name).isDir());
            }
            if (c.there == There::ReadOnly) {
                EXPECT_EQ(readAll(name), QByteArray("earlier "));
            }
            if (fd >= 0) ::close(fd);
            continue;
        }
        ASSERT_GE(fd, 0) << std::strerror(why);
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        EXPECT_TRUE(::pwrite(fd, "later", 5, st.st_size) == 5);
        EXPECT_EQ(::close(fd), 0);
        EXPECT_EQ(readAll(name), c.after);
        if (c.there == There::SecondName) {
            EXPECT_EQ(readAll(other), QByteArray("someone's"));
        }
        ASSERT_EQ(::lstat(host.constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_nlink, 1u);
    }
}

}  // namespace

namespace {

// Every writer of the platform layer meets each thing that may stand at its
// name instead of a plain file: a link to a file outside, a second name of
// such a file, a link to nothing, a channel (nobody reading it, and someone
// reading it) and a folder. A file of the programs' own is made anew as
// itself and the file outside keeps every byte; a sysop's file (a log kept
// elsewhere) is written where its link leads, but nothing is made where a
// link to nothing leads; nothing waits on a channel, and a refusal names
// the file once with what stands there.
TEST(TheOneOpen, NoWriterGoesThroughWhatStandsAtItsNameNorWaitsOnAChannel) {
    enum class There { Link, SecondName, Dangling, Channel, HeldChannel, Folder };
    enum class Outcome { MadeAnew, WrittenWhereItLeads, Refused };
    struct Writer {
        const char* what;
        bool own;  // a file of the programs' own; else a sysop's
        std::function<bool(const QString& path, QString& error)> write;
        bool whole = false;  // replaces the file whole (a second name keeps the old file)
    };
    const Writer writers[] = {
        {"an append to a file of ours", true,
         [](const QString& p, QString& e) { return plat::appendToOwnFile(p, "the line\r\n", e); }},
        {"a whole-file write of a file of ours", true,
         [](const QString& p, QString& e) { return plat::writeFileAtomic(p, "the line\r\n", e, plat::ownFile()); }},
        {"an append to a sysop's log", false,
         [](const QString& p, QString& e) { return plat::appendToFile(p, "the line\r\n", e); }},
        {"a sysop's file opened to write", false,
         [](const QString& p, QString& e) {
             QFile f(p);
             QString why;
             if (!plat::openFile(f, QIODevice::ReadWrite, &why)) {
                 e = p + QStringLiteral(": ") + why;
                 return false;
             }
             return f.seek(f.size()) && f.write("the line\r\n") == 10 && f.flush();
         }},
        {"a whole-file write of a sysop's file", false,
         [](const QString& p, QString& e) { return plat::writeFileAtomic(p, "the line\r\n", e); }, true},
    };
    const There kinds[] = {There::Link, There::SecondName, There::Dangling, There::Channel, There::HeldChannel, There::Folder};
    const char* kindNames[] = {"a link to a file outside", "a second name of a file outside", "a link to nothing",
                               "a channel", "a channel someone reads", "a folder"};
    for (const Writer& w : writers)
    for (size_t k = 0; k < std::size(kinds); ++k) {
        const There there = kinds[k];
        SCOPED_TRACE(w.what);
        SCOPED_TRACE(kindNames[k]);
        QTemporaryDir root;
        const QString board = root.filePath("board"), outside = root.filePath("outside");
        ASSERT_TRUE(QDir().mkpath(board) && QDir().mkpath(outside));
        const QString victim = outside + "/VICTIM", name = board + "/FILE.DAT";
        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::WriteOnly) && v.write("a file outside the board") > 0);
        v.close();
        const QByteArray host = QFile::encodeName(name);
        int reader = -1;
        switch (there) {
        case There::Link: ASSERT_TRUE(QFile::link(victim, name)); break;
        case There::SecondName: ASSERT_EQ(::link(QFile::encodeName(victim).constData(), host.constData()), 0); break;
        case There::Dangling: ASSERT_TRUE(QFile::link(outside + "/NOTHING", name)); break;
        case There::Channel: ASSERT_EQ(::mkfifo(host.constData(), 0600), 0); break;
        case There::HeldChannel:
            ASSERT_EQ(::mkfifo(host.constData(), 0600), 0);
            reader = ::open(host.constData(), O_RDONLY | O_NONBLOCK);
            ASSERT_GE(reader, 0);
            break;
        case There::Folder: ASSERT_TRUE(QDir().mkpath(name)); break;
        }
        const auto closeReader = qScopeGuard([&] { if (reader >= 0) ::close(reader); });
        const Outcome expected = there == There::Folder                                    ? Outcome::Refused
                                 : w.own                                                   ? Outcome::MadeAnew
                                 : there == There::Link || there == There::SecondName      ? Outcome::WrittenWhereItLeads
                                                                                           : Outcome::Refused;
        // A watchdog: a writer that waits on the channel ends the test here.
        ::alarm(20);
        QElapsedTimer took;
        took.start();
        QString error;
        const bool ok = w.write(name, error);
        const qint64 ms = took.elapsed();
        ::alarm(0);
        EXPECT_LT(ms, 2000);
        EXPECT_EQ(ok, expected != Outcome::Refused) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(outside + "/NOTHING"));
        const QByteArray outsideAfter = expected != Outcome::WrittenWhereItLeads ? QByteArray("a file outside the board")
                                        : !w.whole                             ? QByteArray("a file outside the boardthe line\r\n")
                                        : there == There::Link                 ? QByteArray("the line\r\n")
                                                                               : QByteArray("a file outside the board");
        EXPECT_EQ(readAll(victim), outsideAfter);
        if (w.whole && there == There::SecondName) {
            EXPECT_EQ(readAll(name), QByteArray("the line\r\n"));
        }
        struct stat st {};
        ASSERT_EQ(::lstat(host.constData(), &st), 0);
        if (expected == Outcome::MadeAnew) {
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_nlink, 1u);
            EXPECT_EQ(readAll(name), QByteArray("the line\r\n"));
        }
        if (expected == Outcome::Refused) {
            // Said once, naming the file and what stands there.
            EXPECT_TRUE(error.contains(QStringLiteral("FILE.DAT"))) << error.toStdString();
            EXPECT_EQ(error.count(QStringLiteral("FILE.DAT")), 1) << error.toStdString();
            if (there == There::Channel || there == There::HeldChannel) {
                EXPECT_TRUE(error.contains(QStringLiteral("no plain file"))) << error.toStdString();
                EXPECT_TRUE(S_ISFIFO(st.st_mode));
            }
            if (there == There::Dangling) {
                EXPECT_TRUE(S_ISLNK(st.st_mode));
            }
        }
    }
}

// A reader of the programs' files meets a channel at the name (what a
// window's registry or an event log could hold): refused at once, whether
// someone writes the channel or not; a folder is refused as a folder.
TEST(TheOneOpen, AReaderWaitsOnNoChannel) {
    QTemporaryDir dir;
    const std::string fifo = QFile::encodeName(dir.filePath("next")).toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::alarm(20);
    QElapsedTimer took;
    took.start();
    std::string bytes;
    int error = 0;
    bool opened = true;
    EXPECT_FALSE(plat::posix::readWholeFile(fifo, bytes, &error, &opened));
    EXPECT_EQ(error, plat::posix::kNotAPlainFile);
    const QString folder = dir.filePath("folder");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(plat::posix::openFile(QFile::encodeName(folder).toStdString(), O_RDONLY), -1);
    EXPECT_EQ(errno, EISDIR);
    QFile f(dir.filePath("next"));
    QString why;
    EXPECT_FALSE(plat::openFile(f, QIODevice::ReadOnly, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("no plain file"))) << why.toStdString();
    EXPECT_LT(took.elapsed(), 2000);
    ::alarm(0);
}

}  // namespace
