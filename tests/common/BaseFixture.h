#pragma once
// Test support for message bases: building a base from a list of messages
// straight on disk, reading it back, and waiting for processes that queue on
// a base's lock. Header-only, so the cleaner's tests can use it too.
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QThread>
#include <QtEndian>

#include <sys/stat.h>

#include <ostream>

#include "msgbase/MessageHeader.h"
#include "shared/RecordsCore.h"
#include "tests/common/TempBoard.h"

// Readable values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << '"' << b.toStdString() << '"'; }

namespace fixture {

struct Msg {
    Msg(const QByteArray& text_ = {}, qint16 deleted_ = 0, qint32 from_ = 0, qint32 to_ = 0, qint32 timeStamp_ = 0,
        qint32 flags_ = 0, const QString& subject_ = {})
        : text(text_), deleted(deleted_), from(from_), to(to_), timeStamp(timeStamp_), flags(flags_), subject(subject_) {}
    QByteArray text;
    qint16 deleted = 0;
    qint32 from = 0;
    qint32 to = 0;
    qint32 timeStamp = 0;
    qint32 flags = 0;
    QString subject;
};

inline MessageHeader header(const Msg& m) {
    MessageHeader h = rec::freshRecord<MessageHeader>();
    h.FromUserNo = m.from;
    h.ToUserNo = m.to;
    h.TimeStamp = m.timeStamp;
    h.Deleted = m.deleted;
    h.MsgFlags = m.flags;
    h.Subject = m.subject.isEmpty() ? QString::fromLatin1(m.text.left(20)) : m.subject;
    h.FromHandle = QStringLiteral("Sender %1").arg(m.from);
    h.ToHandle = QStringLiteral("Recipient %1").arg(m.to);
    h.Reserved3 = QStringLiteral("kept as written");
    return h;
}

// <db>/<name>.DAT and .BIN holding the messages in order, texts end to end.
// The images are patched from one encoded header, so big bases build fast;
// they equal rec::encodeRecord(header(m)) with MsgPos and MsgLength set.
inline void writeBase(const TempBoard& b, const QString& name, const QList<Msg>& msgs) {
    const QByteArray blank = rec::encodeRecord(header(Msg()));
    QByteArray dat, bin;
    dat.reserve(msgs.size() * mb::kHeaderLength);
    for (const Msg& m : msgs) {
        QByteArray h = blank;
        char* p = h.data();
        qToLittleEndian<qint32>(m.from, p + mb::kOffFromUserNo);
        qToLittleEndian<qint32>(m.to, p + mb::kOffToUserNo);
        rec::putFixedText(p + 8, 40, QStringLiteral("Sender %1").arg(m.from));
        rec::putFixedText(p + 48, 40, QStringLiteral("Recipient %1").arg(m.to));
        qToLittleEndian<qint32>(m.timeStamp, p + mb::kOffTimeStamp);
        rec::putFixedText(p + 268, 64, m.subject.isEmpty() ? QString::fromLatin1(m.text.left(20)) : m.subject);
        qToLittleEndian<qint16>(m.deleted, p + mb::kOffDeleted);
        qToLittleEndian<qint32>(m.flags, p + mb::kOffMsgFlags);
        qToLittleEndian<qint32>(qint32(bin.size() + 1), p + mb::kOffMsgPos);
        qToLittleEndian<qint32>(qint32(m.text.size()), p + mb::kOffMsgLength);
        dat += h;
        bin += m.text;
    }
    b.write(QStringLiteral("db/") + name + QStringLiteral(".DAT"), dat);
    b.write(QStringLiteral("db/") + name + QStringLiteral(".BIN"), bin);
}

inline QList<MessageHeader> readHeaders(const TempBoard& b, const QString& name) {
    const QByteArray dat = b.read(QStringLiteral("db/") + name + QStringLiteral(".DAT"));
    QList<MessageHeader> out;
    out.reserve(dat.size() / mb::kHeaderLength);
    for (qsizetype off = 0; off + mb::kHeaderLength <= dat.size(); off += mb::kHeaderLength)
        out << rec::decodeRecord<MessageHeader>(dat.mid(off, mb::kHeaderLength));
    return out;
}

inline QByteArray textOf(const QByteArray& bin, const MessageHeader& h) {
    return bin.mid(h.MsgPos - 1, h.MsgLength);
}

// MsgPos and MsgLength of every header, straight from the image (big bases).
inline QList<std::pair<qint32, qint32>> textPlaces(const TempBoard& b, const QString& name) {
    const QByteArray dat = b.read(QStringLiteral("db/") + name + QStringLiteral(".DAT"));
    QList<std::pair<qint32, qint32>> out;
    out.reserve(dat.size() / mb::kHeaderLength);
    for (qsizetype off = 0; off + mb::kHeaderLength <= dat.size(); off += mb::kHeaderLength)
        out.append({qFromLittleEndian<qint32>(dat.constData() + off + mb::kOffMsgPos),
                    qFromLittleEndian<qint32>(dat.constData() + off + mb::kOffMsgLength)});
    return out;
}

// The texts of a base as its headers find them.
inline QList<QByteArray> texts(const TempBoard& b, const QString& name) {
    const QByteArray bin = b.read(QStringLiteral("db/") + name + QStringLiteral(".BIN"));
    QList<QByteArray> out;
    for (const auto& [pos, length] : textPlaces(b, name)) out << bin.mid(pos - 1, length);
    return out;
}

// A packed base: texts end to end from position 1, nothing between or after.
inline bool laidEndToEnd(const TempBoard& b, const QString& name) {
    qint64 next = 1;
    for (const auto& [pos, length] : textPlaces(b, name)) {
        if (pos != next) return false;
        next += length;
    }
    return next - 1 == b.read(QStringLiteral("db/") + name + QStringLiteral(".BIN")).size();
}

// The deleted files below `root` held open by this process, or by every
// process this one may look at.
inline int deletedFilesHeld(const QString& root, bool everyProcess) {
    QStringList folders = {QStringLiteral("/proc/self/fd")};
    if (everyProcess) {
        folders.clear();
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (pid.toInt() > 0) folders << QStringLiteral("/proc/") + pid + QStringLiteral("/fd");
    }
    const QString under = QFileInfo(root).canonicalFilePath();
    int held = 0;
    for (const QString& folder : folders)
        for (const QString& fd : QDir(folder).entryList(QDir::Files | QDir::System)) {
            const QString link = QFile::symLinkTarget(folder + QLatin1Char('/') + fd);
            if (link.startsWith(under) && link.endsWith(QLatin1String(" (deleted)"))) ++held;
        }
    return held;
}

// Whether, within `ms`, no process holds a deleted file below `root` open.
inline bool noDeletedFilesHeldWithin(const QString& root, int ms) {
    QDeadlineTimer deadline(ms);
    while (deletedFilesHeld(root, true) > 0) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
    return true;
}

inline QByteArray pointers(const QList<qint32>& values) {
    QByteArray out(values.size() * 4, '\0');
    for (qsizetype i = 0; i < values.size(); ++i) qToLittleEndian<qint32>(values[i], out.data() + 4 * i);
    return out;
}

inline QList<qint32> pointerValues(const QByteArray& bytes) {
    QList<qint32> out;
    for (qsizetype off = 0; off + 4 <= bytes.size(); off += 4) out << qFromLittleEndian<qint32>(bytes.constData() + off);
    return out;
}

// Processes queued (blocked) on the flock of the host file, from /proc/locks.
inline int blockedOnLock(const QString& hostPath) {
    struct stat st {};
    if (::stat(QFile::encodeName(hostPath).constData(), &st) != 0) return 0;
    QFile f(QStringLiteral("/proc/locks"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QByteArray inode = ':' + QByteArray::number(qulonglong(st.st_ino)) + ' ';
    int n = 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.contains("->") && line.contains("FLOCK") && line.contains(inode)) ++n;
    return n;
}

// Waits (up to 20 s) until `count` processes queue on the lock.
inline bool waitForBlocked(const QString& hostPath, int count) {
    QDeadlineTimer deadline(20000);
    while (blockedOnLock(hostPath) < count) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(2);
    }
    return true;
}

// This test binary run again for one of its disabled helper tests.
inline void startHelper(QProcess& p, const QString& test, const QStringList& env) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString& kv : env) e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    p.setProcessEnvironment(e);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + test});
}

// In a helper process: the board ZELK_TEST_BOARD names becomes the current
// one (its main folder the current folder, its paths loaded). False when
// none is named or its paths cannot be read.
inline bool useHelperBoard() {
    const QString root = qEnvironmentVariable("ZELK_TEST_BOARD");
    if (root.isEmpty() || !QDir::setCurrent(root + QStringLiteral("/main"))) return false;
    qint16 flag = 0;
    SysPaths = GetSysPathsCfg(true, flag);
    return flag == 0;
}

}  // namespace fixture
