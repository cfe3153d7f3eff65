/*
 * Carries out the account helpers the tests use to act as another user: finding an unprivileged
 * account or picking unused ids for a shared group, dropping a process to an account, running a
 * function in a forked child that has dropped, and reading or changing the owners and modes of
 * host files. runAs is the only helper that forks; dropTo and dropCapabilities change the calling
 * process itself, so they belong in a child. The tree helpers walk everything below a folder with
 * QDirIterator and stop at the first refusal.
 */
#include "tests/common/Accounts.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QEvent>
#include <QFile>
#include <cstdio>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace accounts {

bool runningAsRoot() { return ::geteuid() == 0; }

Account unprivileged() {
    Account a;
    // When the system knows no "nobody", the Account keeps its defaults of 65534.
    if (const passwd* pw = ::getpwnam("nobody")) {
        a.uid = pw->pw_uid;
        a.gid = pw->pw_gid;
    }
    return a;
}

namespace {

// The first id from `from` down that neither the accounts nor the groups use.
uid_t unusedId(uid_t from) {
    // Walks down from `from` and stops above 1000; when every id down to 1001 is taken, `from`
    // itself is returned, used or not.
    for (uid_t id = from; id > 1000; --id)
        if (!::getpwuid(id) && !::getgrgid(gid_t(id))) return id;
    return from;
}

}  // namespace

SharedGroup sharedGroup() {
    SharedGroup s;
    s.group = gid_t(unusedId(61000));
    // Each search starts below the id found before it, so the three ids differ: with 61000 free,
    // the group is 61000, the owner 60999 and the member 60998, each with a primary group numbered
    // as its uid.
    const uid_t own = unusedId(s.group - 1), mem = unusedId(own - 1);
    s.owner = {own, gid_t(own), {s.group}};
    s.member = {mem, gid_t(mem), {s.group}};
    return s;
}

bool dropTo(const Account& who) {
    // Groups go first and the gid before the uid, because once the uid is no longer root the
    // process may not change its groups or gid.
    return ::setgroups(who.groups.size(), who.groups.data()) == 0 && ::setresgid(who.gid, who.gid, who.gid) == 0 &&
           ::setresuid(who.uid, who.uid, who.uid) == 0;
}

namespace {

// A forked child has only the thread that forked: the workers the program's
// painting hands big images to are not there, and a paint would wait for
// them forever. The child's windows are never looked at: nothing is painted.
class NoPainting : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override {
        return e->type() == QEvent::Paint || e->type() == QEvent::UpdateRequest || e->type() == QEvent::UpdateLater;
    }
};

}  // namespace

int runAs(const Account& who, const std::function<int()>& act) {
    // Flushes stdio before the fork so buffered output is not written twice, once by each process.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // 255 marks a failed drop and 254 an exception; the parent maps both to -1, so an act that
        // returns either is also reported as -1.
        int rc = 255;
        NoPainting noPainting;
        if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(&noPainting);
        if (dropTo(who)) {
            try {
                rc = act();
            } catch (...) {
                rc = 254;
            }
        }
        std::fflush(nullptr);
        ::_exit(rc);
    }
    int status = 0;
    // Retries waitpid when a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (!WIFEXITED(status)) return -1;
    const int rc = WEXITSTATUS(status);
    return rc == 255 || rc == 254 ? -1 : rc;
}

bool canDropCapabilities() {
    if (!runningAsRoot()) return true;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& l : status.readAll().split('\n'))
        if (l.startsWith("CapEff:")) return (l.mid(7).trimmed().toULongLong(nullptr, 16) >> CAP_SETPCAP) & 1;
    // A status without a CapEff line counts as unable.
    return false;
}

bool dropCapabilities(std::initializer_list<int> caps) {
    if (!runningAsRoot()) return true;
    // Stops at the first capability refused; those dropped before it stay dropped.
    for (int cap : caps)
        if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return false;
    return true;
}

Owner ownerOf(const QString& host) {
    struct stat st {};
    if (::stat(QFile::encodeName(host).constData(), &st) != 0) return {};
    // stat follows a link; only the permission bits are kept, the file-type bits masked off.
    return {st.st_uid, st.st_gid, int(st.st_mode & 07777)};
}

void PrintTo(const Owner& o, std::ostream* os) {
    *os << o.uid << ":" << o.gid << " mode " << std::oct << o.mode << std::dec;
}

bool setOwner(const QString& host, const Account& who, int mode) {
    const QByteArray native = QFile::encodeName(host);
    return ::chown(native.constData(), who.uid, who.gid) == 0 && ::chmod(native.constData(), mode_t(mode)) == 0;
}

bool giveTree(const QString& host, const Account& who) {
    // The top goes through chown, which follows a link, while everything below uses lchown, so
    // links there change owner and their targets stay as they are.
    if (::chown(QFile::encodeName(host).constData(), who.uid, who.gid) != 0) return false;
    QDirIterator it(host, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        if (::lchown(QFile::encodeName(it.next()).constData(), who.uid, who.gid) != 0) return false;
    return true;
}

bool shareTree(const QString& host, const Account& who) {
    if (!giveTree(host, who)) return false;
    QDirIterator it(host, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    auto share = [](const QString& p) {
        const QFileInfo fi(p);
        // Links are skipped, since chmod would change the file they lead to.
        if (fi.isSymLink()) return true;
        // The setgid bit on folders makes new files inside take the folder's group.
        return ::chmod(QFile::encodeName(p).constData(), fi.isDir() ? 02775 : 0664) == 0;
    };
    if (!share(host)) return false;
    while (it.hasNext())
        if (!share(it.next())) return false;
    return true;
}

QString reachableCopy(const QString& program, const QString& folder) {
    const QFileInfo source(program);
    if (!source.isFile() || !QDir().mkpath(folder)) return {};
    QStringList files{source.fileName()};
    // Only libraries lying directly beside the program are copied.
    files += source.dir().entryList({QStringLiteral("lib*.so"), QStringLiteral("lib*.so.*")}, QDir::Files);
    for (const QString& name : files) {
        const QString to = QDir(folder).filePath(name);
        // QFile::copy does not overwrite an existing file, so an earlier copy is removed first.
        QFile::remove(to);
        if (!QFile::copy(source.dir().filePath(name), to)) return {};
    }
    return QDir(folder).filePath(source.fileName());
}

}  // namespace accounts
