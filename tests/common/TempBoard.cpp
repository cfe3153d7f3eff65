/*
 * Builds a scratch board, gives file access relative to its root, and provides byte-level helpers
 * for record images. The constructor makes the folder tree and writes SYSPATHS.CFG, then sets the
 * SysPaths and MainConfig globals, moves the current folder into main and fixes the clock. The
 * destructor first ends every process whose current folder lies in the board, found by reading
 * /proc. It then restores the current folder, resets the clock and clears SysPaths, so the next
 * test starts from defaults. ByteImage builds records one byte at a time, with numbers
 * little-endian.
 */
#include "tests/common/TempBoard.h"
#include "tests/common/BoardPaths.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <climits>
#include <string>
#include <unistd.h>
#include <vector>

#include <cstring>
#include <sys/stat.h>

#include "platform/Clock.h"
#include "platform/posix/Path.h"
#include "platform/posix/Process.h"
#include "shared/RecordFile.h"

int modeOf(const QString& host) {
    struct stat st {};
    if (::stat(QFile::encodeName(host).constData(), &st) != 0) return -1;
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type: a
    // regular file with st_mode 0100644 gives 0644.
    return int(st.st_mode & 07777);
}

QDateTime testNow() { return QDateTime(QDate(2026, 12, 14), QTime(5, 48, 6)); }

SysPathsCfg boardSysPaths(const QString& prefix) {
    // Starting from freshRecord, the fields not set below keep the record's fresh values.
    SysPathsCfg p = rec::freshRecord<SysPathsCfg>();
    // The prefix ends in '/', so "/tmp/b/" gives "/tmp/b/main".
    p.main = prefix + QStringLiteral("main");
    p.script = prefix + QStringLiteral("script");
    p.dat = prefix + QStringLiteral("dat");
    p.spare = prefix + QStringLiteral("spare");
    p.txt = prefix + QStringLiteral("txt");
    p.control = prefix + QStringLiteral("control");
    p.temp = prefix + QStringLiteral("temp");
    p.db = prefix + QStringLiteral("db");
    p.sysop = prefix + QStringLiteral("sysop");
    p.fdx = prefix + QStringLiteral("fdx");
    return p;
}

TempBoard::TempBoard() {
    // Saved before the move into main so the destructor can return there.
    oldCwd_ = QDir::currentPath();
    QDir root(dir_.path());
    const char* folders[] = {"main", "script", "dat", "spare", "txt", "control", "temp", "db", "sysop", "fdx"};
    for (const char* f : folders) root.mkpath(QString::fromLatin1(f));
    const SysPathsCfg p = boardSysPaths(dir_.path() + QLatin1Char('/'));
    // The file and the SysPaths global get the same record, so a reader of either sees the same
    // folders.
    write(QStringLiteral("main/SYSPATHS.CFG"), rec::encodeRecord(p));
    SysPaths = p;
    MainConfig = MainCfg{};
    QDir::setCurrent(path("main"));
    plat::Clock::setFixed(testNow());
}

namespace {

// This user's processes (other than this one) whose current folder lies in
// `folder`.
std::vector<long> processesIn(const QString& folder) {
    std::vector<long> out;
    // Links under /proc/<pid>/cwd hold resolved paths, so the folder is resolved too. A missing
    // folder gives an empty path and no processes.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty()) return out;
    const std::string root = QFile::encodeName(canonical).toStdString();
    const long self = long(::getpid());
    for (const std::string& name : plat::posix::folderNames("/proc")) {
        long pid = 0;
        // Skips the non-numeric entries of /proc, pid 1 and this process.
        if (!plat::posix::toInt(name, pid) || pid <= 1 || pid == self) continue;
        char buf[PATH_MAX];
        // readlink adds no terminating zero, so only n bytes are used. It fails for processes
        // whose cwd cannot be read, and those are skipped.
        const ssize_t n = ::readlink(("/proc/" + name + "/cwd").c_str(), buf, sizeof buf - 1);
        if (n <= 0) continue;
        const std::string cwd(buf, size_t(n));
        // The '/' after the root keeps "/tmp/ab" from counting as inside "/tmp/a".
        if (cwd == root || (cwd.size() > root.size() && cwd.compare(0, root.size(), root) == 0 && cwd[root.size()] == '/'))
            if (plat::posix::isProcessAlive(pid)) out.push_back(pid);
    }
    return out;
}

}  // namespace

bool endProcessesIn(const QString& folder, int ms) {
    QDeadlineTimer deadline(ms);
    for (;;) {
        const std::vector<long> left = processesIn(folder);
        if (left.empty()) return true;
        // The deadline is checked only after a fresh look, so a board found empty returns true
        // even when the time is up.
        if (deadline.hasExpired()) return false;
        // With what each started, wherever that runs.
        for (const long pid : left) plat::posix::killProcessTree(pid, false);
        // An ended process is gone once its parent has taken its status; the
        // loop looks again until then.
        QDeadlineTimer settle(200);
        while (!settle.hasExpired() && !processesIn(folder).empty()) QThread::msleep(2);
    }
}

void TempBoard::endProcesses() const { endProcessesIn(dir_.path()); }

TempBoard::~TempBoard() {
    // Nothing started on the board may outlive it: a program whose folder
    // is gone would write wherever its paths then lead.
    endProcesses();
    QDir::setCurrent(oldCwd_);
    plat::Clock::reset();
    SysPaths = SysPathsCfg{};
}

QString TempBoard::path(const QString& folder, const QString& file) const {
    QString p = dir_.path() + QLatin1Char('/') + folder;
    if (!file.isEmpty()) p += QLatin1Char('/') + file;
    return p;
}

void TempBoard::write(const QString& relPath, const QByteArray& bytes) const {
    const QString full = dir_.path() + QLatin1Char('/') + relPath;
    // Creates any missing parent folders; when the file cannot be opened, nothing is written and
    // nothing reports it.
    QDir().mkpath(QFileInfo(full).path());
    QFile f(full);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

QByteArray TempBoard::read(const QString& relPath) const {
    QFile f(dir_.path() + QLatin1Char('/') + relPath);
    // A missing or unreadable file reads as empty, the same as an empty file.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

bool TempBoard::exists(const QString& relPath) const {
    return QFileInfo::exists(dir_.path() + QLatin1Char('/') + relPath);
}

void TempBoard::patch(const QString& relPath, qint64 offset, const QByteArray& bytes) const {
    QFile f(dir_.path() + QLatin1Char('/') + relPath);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(offset)) return;
    f.write(bytes);
}

QStringList TempBoard::errorLogLines() const {
    const QByteArray all = read(QStringLiteral("main/Z32ERROR.LOG"));
    QStringList out;
    // Lines are split on LF and any CR is removed, so CRLF and LF logs read alike. Blank lines are
    // dropped, and a missing log gives an empty list.
    for (const QByteArray& l : all.split('\n'))
        if (!l.isEmpty()) out << QString::fromLatin1(l).remove(QLatin1Char('\r'));
    return out;
}

QStringList TempBoard::eventLog() const {
    QStringList out;
    const QStringList lines = QString::fromLatin1(read(QStringLiteral("main/ZELK32.LOG"))).split(QStringLiteral("\r\n"));
    // Index 4 skips the four heading lines, and mid(25) drops each entry's first 25 characters.
    for (int i = 4; i < lines.size(); ++i)
        if (!lines[i].isEmpty()) out << lines[i].mid(25);
    return out;
}

ByteImage::ByteImage(int length, int seed) : b_(length, '\0') {
    if (seed == 0) return;
    // The high bit makes every byte non-zero. Example: i=0, seed=1 gives (0+11)&0x7F=11, so the
    // byte is 0x8B.
    for (int i = 0; i < length; ++i) b_[i] = char(0x80 | ((i * 37 + seed * 11) & 0x7F));
}

void putText(QByteArray& img, int off, int width, const QByteArray& bytes) {
    // No bounds check: off+width must lie inside img. Example: "AB" with width 4 becomes "AB  ".
    for (int k = 0; k < width; ++k) img[off + k] = k < bytes.size() ? bytes[k] : ' ';
}

void putI16(QByteArray& img, int off, qint16 v) {
    const quint16 u = quint16(v);
    // Low byte first: -2 becomes 0xFFFE, stored as FE FF.
    img[off] = char(u & 0xFF);
    img[off + 1] = char(u >> 8);
}

ByteImage& ByteImage::i16(int off, qint16 v) {
    putI16(b_, off, v);
    return *this;
}

ByteImage& ByteImage::i32(int off, qint32 v) {
    const quint32 u = quint32(v);
    for (int k = 0; k < 4; ++k) b_[off + k] = char((u >> (8 * k)) & 0xFF);
    return *this;
}

ByteImage& ByteImage::f32(int off, float v) {
    qint32 u;
    // Copies the float's bit pattern with no numeric conversion: 1.0f is 0x3F800000, stored as 00
    // 00 80 3F.
    std::memcpy(&u, &v, 4);
    return i32(off, u);
}

ByteImage& ByteImage::text(int off, int width, const QByteArray& bytes) {
    putText(b_, off, width, bytes);
    return *this;
}

ByteImage& ByteImage::raw(int off, const QByteArray& bytes) {
    // No padding and no bounds check; the bytes must fit inside the image's length.
    for (int k = 0; k < bytes.size(); ++k) b_[off + k] = bytes[k];
    return *this;
}

QByteArray dosLines(const QStringList& lines) {
    QByteArray out;
    // QString::toLatin1 turns characters outside Latin-1 into '?'.
    for (const QString& s : lines) out += s.toLatin1() + "\r\n";
    return out;
}

QByteArray userImage(const char* handle, qint16 level) {
    // The handle is padded with blanks to 40 bytes.
    return ByteImage(1048).text(0, 40, QByteArray(handle)).i16(373, level);
}
