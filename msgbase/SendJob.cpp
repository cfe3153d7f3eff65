#include "msgbase/SendJob.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "msgbase/BaseStore.h"
#include "msgbase/FileIo.h"
#include "msgbase/HeaderScan.h"
#include "msgbase/MessageBase.h"
#include "msgbase/MessageHeader.h"
#include "msgbase/SendAllJob.h"
#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/PathState.h"
#include "platform/posix/Settings.h"
#include "platform/WholeFile.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/ReadableFiles.h"
#include "shared/RecordsStatus.h"

namespace mb {

namespace {

const ModuleLog logFailure{QStringLiteral("modFerro")};

QString dbFile(const QString& name) {
    const QString host = plat::hostPath(dataFile(BoardDir::Db, QStringLiteral("EMAIL.DAT")));
    return host.isEmpty() ? QString() : QFileInfo(host).absolutePath() + QLatin1Char('/') + name;
}

const QString kKind = QStringLiteral("SEND");

// A value a counter of the board's files (a 32-bit number) can hold.
bool inCounterRange(qint64 v) {
    return v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max();
}

QString senderFolder(qint32 sender) { return QString::number(sender); }

jobrec::Writer encode(const SendJob& j) {
    jobrec::Writer w(kKind);
    w.set(QStringLiteral("SENDER"), qint64(j.sender))
        .set(QStringLiteral("ROUTE"), j.local ? QStringLiteral("LOCAL") : QStringLiteral("NETWORK"))
        .set(QStringLiteral("COPY"), qint64(j.saveCopy ? 1 : 0));
    if (j.messageIn) w.set(QStringLiteral("IN"), qint64(1));
    encodeSendNames(w, j.sender, j.folderMade, j.attachment);
    encodeNetworkMark(w, j.net);
    encodeRaise(w, j.raise);
    encodeMessage(w, j.header, j.text);
    return w;
}

// The send a whole record tells of, its names checked; false (with the
// reader's error) when it is no send this program made.
bool decodeNames(jobrec::Reader& r, SendJob& j, SendNames& names, QString& why);

bool decodeNames(jobrec::Reader& r, SendJob& j, SendNames& names, QString& why) {
    const auto number = [&](const char* key, qint64 low, qint64 high, qint64& out) {
        const std::optional<qint64> v = r.number(QLatin1String(key));
        if (!v) return false;
        out = *v;
        if (out >= low && out <= high) return true;
        why = QStringLiteral("its %1 is out of range").arg(QLatin1String(key));
        return false;
    };
    qint64 sender = 0, copy = 0;
    if (!number("SENDER", 0, 0x7fffffff, sender) || !number("COPY", 0, 1, copy)) return false;
    j.sender = qint32(sender);
    j.saveCopy = copy == 1;
    const std::optional<QString> route = r.text(QStringLiteral("ROUTE"));
    if (!route) return false;
    if (*route != QLatin1String("LOCAL") && *route != QLatin1String("NETWORK")) {
        why = QStringLiteral("its ROUTE is neither LOCAL nor NETWORK");
        return false;
    }
    j.local = *route == QLatin1String("LOCAL");
    j.messageIn = r.has(QStringLiteral("IN"));
    if (!decodeSendNames(r, j.sender, names, j.folderMade, j.attachment)) return false;
    if (!decodeNetworkMark(r, j.net, why)) return false;
    return decodeRaise(r, j.raise, why) && decodeMessage(r, j.header, j.text, why);
}

// The members that tell a message of a send from any other: who to whom,
// when, its subject, creation, attachment and length. Not its number or
// place, which the append gives, nor the marks a reader changes.
bool sameMessage(const char* a, const char* b) {
    const struct {
        int from, length;
    } parts[] = {{0, kOffTimeStamp + 4}, {kOffSubject, 64}, {kOffCreation, 40}, {378, 80}, {kOffMsgLength, 4}};
    for (const auto& p : parts)
        if (std::memcmp(a + p.from, b + p.from, size_t(p.length)) != 0) return false;
    return true;
}

// Looks for the message through the base's own reading (which first settles
// an append cut short). `found` gets its image.
bool findInBase(const QString& base, const QByteArray& header, bool copy, bool& in, QByteArray& found,
                QString& error) {
    in = false;
    BaseReading headers;
    if (!headers.open(base, BaseReading::File::Headers, error)) return headers.missing();
    const qint32 number = qFromLittleEndian<qint32>(header.constData() + kOffSysMsgNo);
    return scanHeaders(headers.fd(), [&](char* h, qint64) {
        // The copy carries the message's number; the message is told by
        // its members alone, its number being the append's.
        if (copy ? qFromLittleEndian<qint32>(h + kOffSysMsgNo) != number ||
                       qFromLittleEndian<qint32>(h + kOffTimeStamp) !=
                           qFromLittleEndian<qint32>(header.constData() + kOffTimeStamp) ||
                       std::memcmp(h + kOffSubject, header.constData() + kOffSubject, 64) != 0 ||
                       qFromLittleEndian<qint32>(h + kOffMsgLength) !=
                           qFromLittleEndian<qint32>(header.constData() + kOffMsgLength)
                 : !sameMessage(h, header.constData()))
            return true;
        in = true;
        found = QByteArray(h, kHeaderLength);
        return false;
    }, error);
}

QByteArray spoolEntry(const SendJob& j) { return j.header + j.text; }

}  // namespace

jobrec::Place sendJobPlace() { return {BoardDir::Db, QStringLiteral("SENDMAIL.JOB"), QStringLiteral("job")}; }

QString sendJobPath() { return sendJobPlace().host(); }

QString sendJobTemporary() { return sendJobPlace().temporary(); }

bool isAttachmentCopyName(const QString& leaf) {
    static const QString signs = QStringLiteral("!#$%&'()-@^_`{}~");
    const auto part = [](const QString& p, int most) {
        if (p.isEmpty() || p.size() > most) return false;
        for (const QChar c : p)
            if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                  signs.contains(c)))
                return false;
        return true;
    };
    const qsizetype dot = leaf.indexOf(QLatin1Char('.'));
    if (dot < 0) return part(leaf, 8);
    return part(leaf.left(dot), 8) && part(leaf.mid(dot + 1), 3);
}

QString BoardJobLock::fileName() { return QStringLiteral("SENDMAIL.LCK"); }

bool BoardJobLock::take(QString& error, int waitMs, bool* busy, const std::function<void(const QString&)>& waiting) {
    if (busy) *busy = false;
    const QString lockFile = dataFile(BoardDir::Db, fileName());
    const QString host = dbFile(fileName());
    if (host.isEmpty()) {
        error = plat::pathFault(QStringLiteral("Cannot lock"), lockFile);
        return false;
    }
    // The lock named as the board names it, its folder's form and its own
    // name (never what a link in its place leads to).
    const QString folder = plat::boardPath(QFileInfo(host).absolutePath());
    const QString shown = folder.startsWith(QLatin1Char('/')) ? host : folder + QStringLiteral("\\SENDMAIL.LCK");
    // Who holds it, as the sysop would look for it: the program and its
    // process.
    const auto holder = [&host] {
        const qint64 pid = plat::lockHolder(host);
        QString program;
        if (QFile comm(QStringLiteral("/proc/%1/comm").arg(pid)); pid > 0 && plat::openFile(comm, QIODevice::ReadOnly))
            program = QString::fromLocal8Bit(comm.readAll().trimmed());
        const QString who = pid <= 0 ? QString()
                            : program.isEmpty() ? QStringLiteral(" (process %1)").arg(pid)
                                                : QStringLiteral(" (%1, process %2)").arg(program).arg(pid);
        return QStringLiteral("another job on the board holds it") + who;
    };
    const auto wait = [&] {
        if (waiting)
            waiting(QStringLiteral("Waiting up to %1 s for %2: %3")
                        .arg((waitMs + 999) / 1000)
                        .arg(shown, holder()));
    };
    QString why;
    bool held = false;
    if (lock_.lockWithin(host, plat::LockFile::Mode::Exclusive, waitMs, &why, &held, wait)) return true;
    if (busy) *busy = held;
    error = plat::fileFault(QStringLiteral("Cannot lock"), shown, held ? holder() : why);
    return false;
}

int BoardJobLock::runWaitMs() {
    static const long seconds = plat::posix::numberSetting("ZELK_JOB_WAIT", 0, 15 * 60);
    return int(std::min<long>(seconds, 24 * 3600) * 1000);
}

bool writeSendJob(const SendJob& job, QString& error) { return encode(job).write(sendJobPlace(), error); }

QString spoolPath() { return plat::hostPath(dataFile(BoardDir::Dat, QStringLiteral("SPOOL.NET"))); }
bool lockSpool(plat::LockFile& lock, const QString& operation, QString& error) {
    const QString spool = spoolPath();
    const QString lockHost = plat::hostPath(dataFile(BoardDir::Dat, QStringLiteral("SPOOL.LCK")));
    if (spool.isEmpty() || lockHost.isEmpty()) {
        error = plat::pathFault(operation, dataFile(BoardDir::Dat, spool.isEmpty() ? QStringLiteral("SPOOL.NET")
                                                                                   : QStringLiteral("SPOOL.LCK")));
        return false;
    }
    QString why;
    if (!lock.lock(lockHost, plat::LockFile::Mode::Exclusive, true, &why)) {
        error = plat::fileFault(QStringLiteral("Cannot lock"), lockHost, why);
        return false;
    }
    return true;
}

bool sendMessageIn(SendJob& job, bool& in, QString& error) {
    in = job.messageIn;
    if (in) return true;
    if (job.local) {
        QByteArray found;
        if (!findInBase(QStringLiteral("EMAIL"), job.header, false, in, found, error)) return false;
        if (in) job.header = found;
        return true;
    }
    // Network mail is in once its whole entry lies where the spool ended
    // when the send took the spool's lock.
    if (!job.net.seqTaken || !job.net.spoolMarked) return true;
    const QString spool = spoolPath();
    plat::LockFile lock;
    if (!lockSpool(lock, QStringLiteral("Cannot read"), error)) return false;
    const plat::PathState state = plat::pathState(spool);
    if (state.missing()) return true;
    if (state.unusable()) {
        error = plat::unreadableText(state.reason, spool);
        return false;
    }
    const QByteArray entry = spoolEntry(job);
    const qint64 at = std::max<qint64>(job.net.spoolSize, 0);
    io::Fd fd(spool, O_RDONLY);
    if (!fd.valid()) {
        error = plat::fileFault(QStringLiteral("Cannot read"), spool, io::sysError());
        return false;
    }
    if (io::sizeOf(fd.get()) < at + entry.size()) return true;
    QByteArray there(entry.size(), '\0');
    if (!io::readAt(fd.get(), there.data(), there.size(), at)) {
        error = plat::fileFault(QStringLiteral("Cannot read"), spool, io::sysError());
        return false;
    }
    in = there == entry;
    return true;
}

bool takeBackNetworkMessage(const NetworkMark& mark, QString& error) {
    if (mark.spoolMarked && mark.spoolSize < 0) {
        // A spool the send made and left empty was not there before it.
        const QString spool = spoolPath();
        plat::LockFile lock;
        if (!lockSpool(lock, QStringLiteral("Cannot write"), error)) return false;
        const QFileInfo info(spool);
        if (info.isFile() && info.size() == 0 && !plat::removeFile(spool, error)) return false;
    }
    return !mark.seqTaken || TakeBackSeqNum(mark.seqWas, mark.seqNow, error);
}

bool appendToSpool(const QByteArray& entry, const std::function<bool(qint64 length, QString& error)>& before,
                   QString& error) {
    const QString host = spoolPath();
    plat::LockFile lock;
    if (!lockSpool(lock, QStringLiteral("Cannot write"), error)) return false;
    // The spool is the sends' own: only the plain file they made is added
    // to; anything else at its name goes as itself and the spool begins
    // anew, so its length before is that file's alone.
    struct stat st {};
    const bool ours = ::lstat(QFile::encodeName(host).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
    if (!before(ours ? qint64(st.st_size) : -1, error)) return false;
    // One write: the tosser never meets a header without its text.
    return plat::appendToOwnFile(host, entry, error);
}

namespace {

// Takes back what the send made, by the names its record holds (checked).
bool undoSend(const SendJob& job, const SendNames& names, QString& error) {
    if (!job.local && !takeBackNetworkMessage(job.net, error)) return false;
    if (names.attachment && !takeBackCopy(sendJobPlace(), *names.attachment, error)) return false;
    // The folder goes only while empty: a file put there since is not ours.
    if (names.folder && !plat::removeEmptyFolder(names.folder->host(), error)) return false;
    return jobrec::Reader(sendJobPlace()).remove(error);
}

// The record read and checked; Whole with the job, else what the reader
// found (a refused record set aside, its line in `error`).
jobrec::Found readSendJob(SendJob& job, SendNames& names, QString& error) {
    return readSendRecord(sendJobPlace(), kKind, [&](jobrec::Reader& r, QString& why) {
        return decodeNames(r, job, names, why);
    }, error);
}

}  // namespace

bool takeBackSend(QString& error) {
    SendJob job;
    SendNames names;
    switch (readSendJob(job, names, error)) {
    case jobrec::Found::None:
        return jobrec::Reader(sendJobPlace()).removeTemporary(error);
    case jobrec::Found::Whole:
        return undoSend(job, names, error);
    case jobrec::Found::Refused:
    case jobrec::Found::Unreadable:
        break;
    }
    return false;
}

bool takeBackCopy(const jobrec::Place& place, const jobrec::CheckedName& copy, QString& error) {
    bool stayed = false;
    if (!plat::removeOwnCopy(copy.host(), error, &stayed)) return false;
    // A file of that name the send did not make is the user's: it stays.
    if (stayed)
        logFailure("FinishSend", QStringLiteral("The unfinished job in %1 names %2, which is no copy the send made; it "
                                                "stays")
                                     .arg(place.shown(), copy.shown()));
    return true;
}

bool keepCopy(qint32 sender, const QString& attachment, QString& error) {
    if (attachment.isEmpty()) return true;
    const QString folder = plat::hostPath(dataFile(BoardDir::Sysop, senderFolder(sender)));
    return folder.isEmpty() || plat::releaseOwnCopy(plat::hostPathsIn(folder, {attachment}).value(0), error);
}

void encodeSendNames(jobrec::Writer& w, qint32 sender, bool folderMade, const QString& attachment) {
    if (folderMade) w.name(QStringLiteral("FOLDER"), BoardDir::Sysop, senderFolder(sender));
    if (!attachment.isEmpty())
        w.name(QStringLiteral("ATTACH"), BoardDir::Sysop, senderFolder(sender) + QLatin1Char('\\') + attachment);
}

bool decodeSendNames(jobrec::Reader& r, qint32 sender, SendNames& names, bool& folderMade, QString& attachment) {
    if (r.has(QStringLiteral("FOLDER"))) {
        names.folder = r.name(QStringLiteral("FOLDER"), jobrec::Scope::folder(BoardDir::Sysop, senderFolder(sender)));
        if (!names.folder) return false;
        folderMade = true;
    }
    if (r.has(QStringLiteral("ATTACH"))) {
        names.attachment = r.name(QStringLiteral("ATTACH"),
                                  jobrec::Scope::file(BoardDir::Sysop, senderFolder(sender), isAttachmentCopyName,
                                                      QStringLiteral("an attachment's copy the send makes")));
        if (!names.attachment) return false;
        attachment = QFileInfo(names.attachment->host()).fileName();
    }
    return true;
}

void encodeNetworkMark(jobrec::Writer& w, const NetworkMark& mark) {
    if (mark.seqTaken) w.set(QStringLiteral("SEQ"), QList<qint64>{mark.seqWas, mark.seqNow});
    if (mark.spoolMarked) w.set(QStringLiteral("SPOOL"), mark.spoolSize);
}

bool decodeNetworkMark(jobrec::Reader& r, NetworkMark& mark, QString& why) {
    if (r.has(QStringLiteral("SEQ"))) {
        const std::optional<QList<qint64>> seq = r.numbers(QStringLiteral("SEQ"), 2);
        if (!seq) return false;
        // The number before and the one the send took after it: a pair
        // DBSEQ.DAT could have held, never one that would wrap.
        if (!inCounterRange(seq->at(0)) || seq->at(1) != SeqNumAfter(qint32(seq->at(0)))) {
            why = QStringLiteral("its SEQ is out of range");
            return false;
        }
        mark.seqTaken = true;
        mark.seqWas = qint32(seq->at(0));
        mark.seqNow = qint32(seq->at(1));
    }
    if (r.has(QStringLiteral("SPOOL"))) {
        const std::optional<qint64> size = r.number(QStringLiteral("SPOOL"));
        if (!size) return false;
        if (*size < -1) {
            why = QStringLiteral("its SPOOL is out of range");
            return false;
        }
        mark.spoolMarked = true;
        mark.spoolSize = *size;
    }
    return true;
}

void encodeMessage(jobrec::Writer& w, const QByteArray& header, const QByteArray& text) {
    w.setBytes(QStringLiteral("HEADER"), header).setBytes(QStringLiteral("TEXT"), text);
}

bool decodeMessage(jobrec::Reader& r, QByteArray& header, QByteArray& text, QString& why) {
    const std::optional<QByteArray> h = r.bytes(QStringLiteral("HEADER"));
    const std::optional<QByteArray> t = r.bytes(QStringLiteral("TEXT"));
    if (!h || !t) return false;
    header = *h;
    text = *t;
    if (header.size() == kHeaderLength) return true;
    why = QStringLiteral("its HEADER is not one message header");
    return false;
}

jobrec::Found readSendRecord(const jobrec::Place& place, const QString& kind,
                             const std::function<bool(jobrec::Reader& r, QString& why)>& decode, QString& error) {
    jobrec::Reader r(place);
    const jobrec::Found found = r.read(kind);
    if (found == jobrec::Found::Unreadable) error = r.error();
    if (found == jobrec::Found::Whole || found == jobrec::Found::Refused) {
        QString why;
        if (found == jobrec::Found::Refused || !decode(r, why)) {
            error = r.refuse(why.isEmpty() ? r.error() : why, logFailure, QStringLiteral("FinishSend"));
            return jobrec::Found::Refused;
        }
    }
    return found;
}

void encodeRaise(jobrec::Writer& w, const CounterRaise& raise) {
    using State = CounterRaise::State;
    if (raise.user == State::Begun) w.set(QStringLiteral("USERWAS"), qint64(raise.emailsWas));
    if (raise.user == State::Done) w.set(QStringLiteral("USERRAISED"), qint64(1));
    if (raise.stats == State::Begun) w.set(QStringLiteral("STATSWAS"), QList<qint64>{raise.totalWas, raise.todayWas});
    if (raise.stats == State::Done) w.set(QStringLiteral("STATSRAISED"), qint64(1));
}

bool decodeRaise(jobrec::Reader& r, CounterRaise& raise, QString& why) {
    using State = CounterRaise::State;
    const auto outOfRange = [&why](const char* key) {
        why = QStringLiteral("its %1 is out of range").arg(QLatin1String(key));
        return false;
    };
    if (r.has(QStringLiteral("USERRAISED"))) {
        raise.user = State::Done;
    } else if (r.has(QStringLiteral("USERWAS"))) {
        const std::optional<qint64> v = r.number(QStringLiteral("USERWAS"));
        if (!v) return false;
        if (!inCounterRange(*v)) return outOfRange("USERWAS");
        raise.user = State::Begun;
        raise.emailsWas = qint32(*v);
    }
    if (r.has(QStringLiteral("STATSRAISED"))) {
        raise.stats = State::Done;
    } else if (r.has(QStringLiteral("STATSWAS"))) {
        const std::optional<QList<qint64>> v = r.numbers(QStringLiteral("STATSWAS"), 2);
        if (!v) return false;
        if (!inCounterRange(v->at(0)) || !inCounterRange(v->at(1))) return outOfRange("STATSWAS");
        raise.stats = State::Begun;
        raise.totalWas = qint32(v->at(0));
        raise.todayWas = qint32(v->at(1));
    }
    return true;
}

namespace {

// Where the counters a send raises lie: the sender's totalemails in his
// record of USERFILE.DAT, and STATKORB.DAT's e-mails in total and today
// (bytes 68 and 72 of its one record), read and raised as their own bytes.
constexpr int kStatsEmails = 4 * 17;

int userEmailsOffset() { return rec::fieldOf(&User::totalemails).offset; }

// Whether the sender has a record whose count a send raises; `has` false
// for one without (nothing to count).
bool senderCounted(qint32 sender, bool& has, QString& why) {
    const rec::RecordCount users = userCount();
    if (users.unreadable()) {
        why = users.error;
        return false;
    }
    has = sender >= 1 && users.orNone() >= sender;
    return true;
}

// Whether STATKORB.DAT is there to count in (none: nothing counted yet,
// and nothing made here).
bool statsCounted(bool& has, QString& why) {
    QString unreadable;
    const BoardFile stats = boardFileState(statKorbDatLayout().dosPath(), unreadable);
    if (stats == BoardFile::Unreadable) {
        why = unreadable;
        return false;
    }
    has = stats == BoardFile::Present;
    return true;
}

// The values counters hold now, read as their own bytes; false with `why`
// naming the file.
bool readCounters(const RecordFileLayout& file, qint64 n, int offset, int count, QList<qint32>& values, QString& why) {
    QByteArray image;
    QString error;
    if (!rec::readRecordBytes(file.dosPath(), file.length, n, image, error)) {
        why = error;
        return false;
    }
    values.clear();
    for (int i = 0; i < count; ++i) values << qFromLittleEndian<qint32>(image.constData() + offset + 4 * i);
    return true;
}

}  // namespace

bool beginRaise(qint32 sender, CounterRaise& raise, QString& why) {
    using State = CounterRaise::State;
    if (raise.user == State::NotYet) {
        bool has = false;
        if (!senderCounted(sender, has, why)) return false;
        QList<qint32> now;
        if (has && !readCounters(userFileDatLayout(), sender, userEmailsOffset(), 1, now, why)) return false;
        raise.user = has ? State::Begun : State::Done;
        raise.emailsWas = has ? now[0] : 0;
        raise.userUntried = has;
    }
    if (raise.stats == State::NotYet) {
        bool has = false;
        if (!statsCounted(has, why)) return false;
        QList<qint32> now;
        if (has && !readCounters(statKorbDatLayout(), 1, kStatsEmails, 2, now, why)) return false;
        raise.stats = has ? State::Begun : State::Done;
        raise.totalWas = has ? now[0] : 0;
        raise.todayWas = has ? now[1] : 0;
        raise.statsUntried = has;
    }
    return true;
}

bool raiseCounters(qint32 sender, CounterRaise& raise, qint32 by, const std::function<bool(QString&)>& record,
                   QString& why) {
    using State = CounterRaise::State;
    // Counters not begun are begun on the values they hold, and the record
    // written once with both before either changes.
    if (raise.user == State::NotYet || raise.stats == State::NotYet) {
        if (!beginRaise(sender, raise, why)) return false;
        if (!record(why)) {
            raise.user = raise.user == State::Begun ? State::NotYet : raise.user;
            raise.stats = raise.stats == State::Begun ? State::NotYet : raise.stats;
            return false;
        }
    }
    // A failed write of a counter: it was not raised, and the next finish
    // begins it again on the value it finds; so too a counter this run
    // began and has not tried (its value noted is no longer the one to go by).
    const auto notRaised = [&](State& state, const QString& reason) {
        why = reason;
        state = State::NotYet;
        if (raise.userUntried) raise.user = State::NotYet;
        if (raise.statsUntried) raise.stats = State::NotYet;
        raise.userUntried = raise.statsUntried = false;
        QString ignored;
        record(ignored);
        return false;
    };
    // The raise a counter still needs on the value it holds: all of `by`
    // where this run begun it and has not tried, else none once it has
    // grown by `by` since its value was noted (a raise cut short was made;
    // other writers' raises since are kept; a counter only grows).
    const auto needed = [by](bool untried, qint32 was, qint32 now) {
        return untried || qint64(now) - was < by ? by : 0;
    };
    if (raise.user == State::Begun) {
        bool has = false;
        if (!senderCounted(sender, has, why)) return false;
        QString failed;
        const bool untried = raise.userUntried;
        raise.userUntried = false;
        if (has && !rec::addToCounters(userFileDatLayout().dosPath(), User::kLength, sender, userEmailsOffset(), 1,
                                       rec::freshImage<User>(), [&](const QList<qint32>& now) {
                                           return needed(untried, raise.emailsWas, now[0]);
                                       }, failed))
            return notRaised(raise.user, failed);
        raise.user = State::Done;
    }
    if (raise.stats == State::Begun) {
        bool has = false;
        if (!statsCounted(has, why)) return false;
        QString failed;
        const bool untried = raise.statsUntried;
        raise.statsUntried = false;
        // The total tells whether the raise was made (the day's count is
        // set back at midnight); both are raised together.
        if (has && !rec::addToCounters(statKorbDatLayout().dosPath(), StatKorbDat::kLength, 1, kStatsEmails, 2,
                                       rec::freshImage<StatKorbDat>(), [&](const QList<qint32>& now) {
                                           return needed(untried, raise.totalWas, now[0]);
                                       }, failed))
            return notRaised(raise.stats, failed);
        raise.stats = State::Done;
    }
    return true;
}

SendRest completeSend(SendJob& job) {
    SendRest rest;
    qint16 flag = 0;
    if (job.saveCopy) {
        bool in = false;
        QByteArray found;
        QString error;
        if (!job.copyUnwritten && !findInBase(QStringLiteral("SNTEMAIL"), job.header, true, in, found, error)) {
            rest.copyFailed = error;
        } else if (!in) {
            MessageHeader copy = rec::decodeRecord<MessageHeader>(job.header);
            copy.Filename = QStringLiteral("SNTEMAIL");
            copy.Offline = 1;
            copy.AttFileSize = 0;
            copy.AttFileName.clear();
            copy.AttFilePath.clear();
            if (AppendMessage(QStringLiteral("SNTEMAIL"), copy, job.text, flag, Numbering::AsGiven, &error) <= 0 ||
                flag != 0)
                rest.copyFailed = error.isEmpty() ? QStringLiteral("Cannot append to SNTEMAIL") : error;
        }
    }
    if (!raiseCounters(job.sender, job.raise, 1, [&job](QString& e) { return writeSendJob(job, e); }, rest.countFailed))
        return rest;
    if (!rest.whole()) return rest;
    // The copy is the message's for good: its mark goes before the record,
    // and one that cannot go leaves the job to the next holder, said.
    if (!keepCopy(job.sender, job.attachment, rest.countFailed)) return rest;
    QString error;
    if (!jobrec::Reader(sendJobPlace()).remove(error)) logFailure("SendEmail", error);
    return rest;
}

void settleSendMarks() {
    // At each send, one look at the db folder for the two marks alone; a
    // base's other files are found only where a mark is there.
    const QString db = plat::hostPath(boardDir(BoardDir::Db));
    if (db.isEmpty()) return;
    const QStringList bases{QStringLiteral("EMAIL"), QStringLiteral("SNTEMAIL")};
    QStringList marks;
    for (const QString& base : bases) marks << plat::temporaryPath(base, jobFileWords().last());
    const QStringList found = plat::ownPathsIn(db, marks);
    for (qsizetype i = 0; i < bases.size(); ++i) {
        if (!plat::pathState(found[i]).file()) continue;
        const QString& base = bases[i];
        const BaseFiles f = baseFiles(base);
        if (!f.ok() || !plat::pathState(f.append).file()) continue;
        // The base's reading settles what it finds beside the base first.
        BaseReading reading;
        QString error;
        if (!reading.open(base, BaseReading::File::Headers, error) && !reading.missing()) logFailure("FinishSend", error);
    }
}

bool openPendingSend(const jobrec::Place& place, jobrec::Found found, const QString& error, PendingSend& out) {
    out.found = found != jobrec::Found::None;
    QString why = error;
    switch (found) {
    case jobrec::Found::None:
        // A record a killed send was still writing: nothing had begun.
        if (jobrec::Reader(place).removeTemporary(why)) return false;
        break;
    case jobrec::Found::Unreadable:
        break;
    case jobrec::Found::Refused:
        // Told and set aside already; nothing of it is done.
        out.refused = true;
        out.error = error;
        out.ok = plat::pathState(place.host()).missing();
        return false;
    case jobrec::Found::Whole:
        return true;
    }
    out.ok = false;
    out.error = why;
    logFailure("FinishSend", why);
    return false;
}

namespace {

// The single send a killed or failed run left; the caller holds the lock.
PendingSend finishOneSend() {
    PendingSend out;
    QString error;
    const auto failed = [&](const QString& why) {
        out.ok = false;
        out.error = why;
        logFailure("FinishSend", why);
        return out;
    };
    if (plat::pathState(sendJobPath()).missing() && plat::pathState(sendJobTemporary()).missing()) return out;
    SendJob job;
    SendNames names;
    const jobrec::Found found = readSendJob(job, names, error);
    if (!openPendingSend(sendJobPlace(), found, error, out)) return out;
    bool in = false;
    if (!sendMessageIn(job, in, error)) return failed(error);
    out.sent = in;
    if (!in) {
        if (!undoSend(job, names, error)) return failed(error);
        return out;
    }
    job.messageIn = true;
    const SendRest rest = completeSend(job);
    if (!rest.whole()) return failed(rest.copyFailed.isEmpty() ? rest.countFailed : rest.copyFailed);
    return out;
}

}  // namespace

PendingSend finishPendingSend(bool held) {
    PendingSend out;
    const jobrec::Place one = sendJobPlace(), all = sendAllPlace();
    // One look and no lock when no send was cut short: the db folder found
    // once, the two records and their temporaries looked for in it.
    const QString db = plat::hostPath(boardDir(one.dir));
    if (db.isEmpty()) return out;
    const QStringList records = plat::ownPathsIn(db, {one.file, all.file});
    const auto none = [](const QString& host) { return plat::pathState(host).missing(); };
    if (none(records[0]) && none(plat::temporaryPath(records[0], one.tempWord)) && none(records[1]) &&
        none(plat::temporaryPath(records[1], all.tempWord)))
        return out;
    BoardJobLock lock;
    QString error;
    bool busy = false;
    if (!held && !lock.take(error, 0, &busy)) {
        // Another job holds the board: it finished the send when it took
        // the lock, or it is that send.
        if (busy) return out;
        out.ok = false;
        out.error = error;
        logFailure("FinishSend", error);
        return out;
    }
    out = finishOneSend();
    if (!out.ok) return out;
    const PendingSend toAll = finishPendingSendAll();
    if (toAll.found) {
        out.found = true;
        out.refused = out.refused || toAll.refused;
        out.ok = toAll.ok;
        if (!toAll.error.isEmpty()) out.error = out.error.isEmpty() ? toAll.error : out.error + QLatin1Char('\n') + toAll.error;
    }
    return out;
}

}  // namespace mb
