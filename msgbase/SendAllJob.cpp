#include "msgbase/SendAllJob.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>
#include <limits>
#include <optional>
#include <sys/stat.h>

#include "msgbase/BaseStore.h"
#include "msgbase/FileIo.h"
#include "msgbase/HeaderScan.h"
#include "msgbase/MessageBase.h"
#include "msgbase/MessageHeader.h"
#include "platform/AtomicFile.h"
#include "platform/PathState.h"
#include "platform/posix/Settings.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/RecordsStatus.h"

namespace mb {

namespace {

const ModuleLog logFailure{QStringLiteral("modFerro")};
const QString kKind = QStringLiteral("SENDALL");

// A batch ends after this long, so that the record is written a few times
// a second at most and a window's events run between batches.
constexpr qint64 kBatchMs = 30;

// The recipients of a batch, in place of its time: none unless
// ZELK_SEND_BATCH names a number (a small board then goes in several
// batches, as a large one does, and in the same batches however slowly
// the run goes).
long batchMost() {
    static const long most = plat::posix::numberSetting("ZELK_SEND_BATCH", 1, 0);
    return most;
}

jobrec::Writer encode(const SendAllJob& j) {
    jobrec::Writer w(kKind);
    w.set(QStringLiteral("SENDER"), qint64(j.sender));
    encodeSendNames(w, j.sender, j.folderMade, j.attachment);
    if (j.stored) w.set(QStringLiteral("STORED"), qint64(1));
    QList<qint64> to;
    to.reserve(j.recipients.size());
    for (const qint32 r : j.recipients) to << r;
    w.set(QStringLiteral("TO"), to);
    for (const QByteArray& h : j.netHeaders) w.setBytes(QStringLiteral("NETHEADER"), h);
    w.set(QStringLiteral("DONE"), QList<qint64>{j.done, j.sent, j.failed});
    w.set(QStringLiteral("BASEAT"), QList<qint64>{j.baseAt, j.baseId});
    if (j.netAt >= 0) {
        w.set(QStringLiteral("NETAT"), qint64(j.netAt));
        encodeNetworkMark(w, j.net);
    }
    if (j.raising) {
        w.set(QStringLiteral("RAISE"), QList<qint64>{j.batchEnd, j.batchIn, j.batchFailed, j.batchAt, j.batchId});
        encodeRaise(w, j.raise);
    }
    encodeMessage(w, j.header, j.text);
    return w;
}

bool decodeNames(jobrec::Reader& r, SendAllJob& j, SendNames& names, QString& why) {
    const auto outOfRange = [&](const char* key) {
        why = QStringLiteral("its %1 is out of range").arg(QLatin1String(key));
        return false;
    };
    const std::optional<qint64> sender = r.number(QStringLiteral("SENDER"));
    if (!sender) return false;
    if (*sender < 0 || *sender > 0x7fffffff) return outOfRange("SENDER");
    j.sender = qint32(*sender);
    if (!decodeSendNames(r, j.sender, names, j.folderMade, j.attachment)) return false;
    j.stored = r.has(QStringLiteral("STORED"));
    const std::optional<QString> to = r.text(QStringLiteral("TO"));
    if (!to) return false;
    qint32 network = 0;
    for (const QStringView part : QStringView(*to).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 n = part.toLongLong(&ok);
        if (!ok || n < 0 || n > 0x7fffffff) return outOfRange("TO");
        j.recipients << qint32(n);
        if (n == 0) ++network;
    }
    if (r.count(QStringLiteral("NETHEADER")) != network) {
        why = QStringLiteral("its NETHEADER lines are not one per network recipient");
        return false;
    }
    for (int i = 0; i < network; ++i) {
        const std::optional<QByteArray> h = r.bytes(QStringLiteral("NETHEADER"), i);
        if (!h) return false;
        if (h->size() != kHeaderLength) {
            why = QStringLiteral("its NETHEADER is not one message header");
            return false;
        }
        j.netHeaders << *h;
    }
    const qint32 total = qint32(j.recipients.size());
    const std::optional<QList<qint64>> done = r.numbers(QStringLiteral("DONE"), 3);
    if (!done) return false;
    if (done->at(0) < 0 || done->at(0) > total || done->at(1) < 0 || done->at(2) < 0 ||
        done->at(1) + done->at(2) > done->at(0))
        return outOfRange("DONE");
    j.done = qint32(done->at(0));
    j.sent = qint32(done->at(1));
    j.failed = qint32(done->at(2));
    const std::optional<QList<qint64>> baseAt = r.numbers(QStringLiteral("BASEAT"), 2);
    if (!baseAt) return false;
    if (baseAt->at(0) < 0) return outOfRange("BASEAT");
    j.baseAt = baseAt->at(0);
    j.baseId = baseAt->at(1);
    if (r.has(QStringLiteral("RAISE"))) {
        const std::optional<QList<qint64>> raise = r.numbers(QStringLiteral("RAISE"), 5);
        if (!raise) return false;
        if (raise->at(0) < j.done || raise->at(0) > total || raise->at(1) < 0 || raise->at(2) < 0 ||
            raise->at(1) + raise->at(2) > raise->at(0) - j.done || raise->at(3) < 0)
            return outOfRange("RAISE");
        j.raising = true;
        j.batchEnd = qint32(raise->at(0));
        j.batchIn = qint32(raise->at(1));
        j.batchFailed = qint32(raise->at(2));
        j.batchAt = raise->at(3);
        j.batchId = raise->at(4);
        if (!decodeRaise(r, j.raise, why)) return false;
    }
    if (r.has(QStringLiteral("NETAT"))) {
        const std::optional<qint64> at = r.number(QStringLiteral("NETAT"));
        if (!at) return false;
        if (*at < (j.raising ? j.batchEnd : j.done) || *at >= total || j.recipients[qsizetype(*at)] != 0) return outOfRange("NETAT");
        j.netAt = qint32(*at);
        if (!decodeNetworkMark(r, j.net, why)) return false;
    }
    return decodeMessage(r, j.header, j.text, why);
}

// The record read and checked; Whole with the job, else what the reader
// found (a refused record set aside, its line in `error`).
jobrec::Found readSendAll(SendAllJob& job, SendNames& names, QString& error) {
    return readSendRecord(sendAllPlace(), kKind, [&](jobrec::Reader& r, QString& why) {
        return decodeNames(r, job, names, why);
    }, error);
}

// Whether a header in EMAIL is one of this send's: from its sender, at its
// moment, with its subject, creation, attachment and length.
bool ofTheJob(const char* h, const QByteArray& header) {
    const struct {
        int from, length;
    } parts[] = {{kOffFromUserNo, 4},   {kOffFromHandle, 40}, {kOffTimeStamp, 4},  {kOffSubject, 64},
                 {kOffCreation, 40},    {378, 80},            {kOffMsgLength, 4}};
    for (const auto& p : parts)
        if (std::memcmp(h + p.from, header.constData() + p.from, size_t(p.length)) != 0) return false;
    return true;
}

// Where EMAIL's header file ends, and which file it is (a pack puts a new
// one in its place): the settled messages lie before that end while the
// file is the same.
struct EmailEnd {
    qint64 size = 0, id = 0;
};
EmailEnd emailEnd(int fd = -1) {
    struct stat st {};
    if (fd >= 0) {
        if (::fstat(fd, &st) != 0) return {};
    } else {
        const BaseFiles f = baseFiles(QStringLiteral("EMAIL"));
        if (!f.ok() || ::stat(io::native(f.dat).constData(), &st) != 0) return {};
    }
    return {qint64(st.st_size), qint64(st.st_ino)};
}

// The recipients from `job.done` on whose local messages are in EMAIL.
// The send writes them in the order of its list, so the job's messages, in
// the order they lie, are matched against the list in order; a refused
// recipient has none. EMAIL scanned from where the settled ones end, or
// whole when it is shorter now (packed since): the list is then matched
// from its start.
bool localMessagesIn(const SendAllJob& job, QList<bool>& in, QString& error) {
    in = QList<bool>(job.recipients.size(), false);
    BaseReading headers;
    if (!headers.open(QStringLiteral("EMAIL"), BaseReading::File::Headers, error)) return headers.missing();
    const EmailEnd now = emailEnd(headers.fd());
    const bool whole = now.id != job.baseId || now.size < job.baseAt;
    QList<qint32> found;
    HeaderScan how;
    how.first = whole ? 0 : job.baseAt / kHeaderLength;
    if (!scanHeaders(headers.fd(), [&](char* h, qint64) {
            if (ofTheJob(h, job.header)) found << qFromLittleEndian<qint32>(h + kOffToUserNo);
            return true;
        }, error, how))
        return false;
    qsizetype next = 0;
    for (qsizetype i = whole ? 0 : job.done; i < job.recipients.size() && next < found.size(); ++i) {
        if (job.recipients[i] == 0 || job.recipients[i] != found[next]) continue;
        in[i] = i >= job.done;
        ++next;
    }
    return true;
}

// The last batch, its counters raised, is settled in the job: its
// recipients done, its messages counted, where EMAIL ended after them
// noted. Its record says so already.
void settleRaised(SendAllJob& job) {
    if (!job.raising || !job.raise.done()) return;
    job.done = job.batchEnd;
    job.sent += job.batchIn;
    job.failed += job.batchFailed;
    job.baseAt = job.batchAt;
    job.baseId = job.batchId;
    job.raising = false;
}

// Ends the batch up to `end` (`in` messages written, `refused` not sent):
// the record names it, and the counters' values found before they are
// raised by `in`, in one writing. The batch is settled once both are
// raised.
bool closeBatch(SendAllJob& job, qint32 end, qint32 in, qint32 refused, QString& error) {
    settleRaised(job);
    job.batchEnd = end;
    job.batchIn = in;
    job.batchFailed = refused;
    const EmailEnd after = emailEnd();
    job.batchAt = after.size;
    job.batchId = after.id;
    job.netAt = -1;
    job.net = NetworkMark{};
    job.raising = true;
    job.raise = CounterRaise{};
    bool recorded = false;
    if (in > 0 && !raiseCounters(job.sender, job.raise, in, [&](QString& e) {
            recorded = true;
            return writeSendAll(job, e);
        }, error))
        return false;
    job.raise.user = job.raise.stats = CounterRaise::State::Done;
    // Nothing to count (no message, or no counters on the board): the
    // record takes the batch as it is.
    if (!recorded && !writeSendAll(job, error)) return false;
    settleRaised(job);
    return true;
}

// The header of the local message to `user`; false when he is no longer a
// user of the board.
bool localHeader(const SendAllJob& job, const SendAllHooks& hooks, qint32 user, MessageHeader& h) {
    QString handle = hooks.handleOf ? hooks.handleOf(user) : QString();
    if (handle.isEmpty()) {
        qint16 flag = 0;
        const User u = GetUser(user, flag);
        if (flag != 0 || u.securitylevel <= 0) return false;
        handle = u.handle.trimmed();
    }
    h = rec::decodeRecord<MessageHeader>(job.header);
    h.ToUserNo = user;
    h.ToHandle = handle;
    return true;
}

// The network message of recipient `at`: its number and the spool's
// length go into the record before either changes.
bool sendNetwork(SendAllJob& job, qint32 at, QString& error) {
    qsizetype nth = 0;
    for (qsizetype i = 0; i < at; ++i)
        if (job.recipients[i] == 0) ++nth;
    MessageHeader h = rec::decodeRecord<MessageHeader>(job.netHeaders[nth]);
    h.MsgPos = 0;
    job.netAt = at;
    job.net = NetworkMark{};
    const qint32 number = TakeSeqNum([&](qint32 was, qint32 now, QString& why) {
        job.net.seqTaken = true;
        job.net.seqWas = was;
        job.net.seqNow = now;
        return writeSendAll(job, why);
    }, error);
    if (number == 0) return false;
    h.SysMsgNo = number;
    const bool in = appendToSpool(rec::encodeRecord(h) + job.text, [&](qint64 length, QString& why) {
        job.net.spoolMarked = true;
        job.net.spoolSize = length;
        return writeSendAll(job, why);
    }, error);
    if (!in) {
        QString left;
        if (!takeBackNetworkMessage(job.net, left))
            error += QStringLiteral("; ") + left;
    }
    return in;
}

// Whether the network message under way is in the spool; a message not in
// takes back what it made.
bool networkMessageIn(SendAllJob& job, bool& in, QString& error) {
    in = false;
    if (job.netAt < 0) return true;
    qsizetype nth = 0;
    for (qsizetype i = 0; i < job.netAt; ++i)
        if (job.recipients[i] == 0) ++nth;
    SendJob one;
    one.local = false;
    one.net = job.net;
    MessageHeader h = rec::decodeRecord<MessageHeader>(job.netHeaders[nth]);
    h.MsgPos = 0;
    h.SysMsgNo = job.net.seqNow;
    one.header = rec::encodeRecord(h);
    one.text = job.text;
    if (!sendMessageIn(one, in, error)) return false;
    if (in) return true;
    if (!takeBackNetworkMessage(job.net, error))
        return false;
    job.netAt = -1;
    job.net = NetworkMark{};
    return true;
}

// The end of the job: a send that wrote nothing takes its attachment's copy
// back; the record goes.
bool endSendAll(const SendAllJob& job, QString& error) {
    if (job.sent == 0) return takeBackSendAll(job, error);
    return keepCopy(job.sender, job.attachment, error) && jobrec::Reader(sendAllPlace()).remove(error);
}

}  // namespace

jobrec::Place sendAllPlace() { return {BoardDir::Db, QStringLiteral("SENDALL.JOB"), QStringLiteral("job")}; }

bool writeSendAll(const SendAllJob& job, QString& error) { return encode(job).write(sendAllPlace(), error); }

bool takeBackSendAll(const SendAllJob& job, QString& error) {
    // The names as the record holds them: the job's own, checked.
    jobrec::Reader r(sendAllPlace());
    if (!job.attachment.isEmpty() || job.folderMade) {
        QByteArray bytes = encode(job).bytes(error);
        if (bytes.isEmpty() || r.readBytes(bytes, kKind) != jobrec::Found::Whole) return false;
        SendAllJob again;
        SendNames names;
        QString why;
        if (!decodeNames(r, again, names, why)) {
            error = why.isEmpty() ? r.error() : why;
            return false;
        }
        if (names.attachment && !takeBackCopy(sendAllPlace(), *names.attachment, error)) return false;
        // The folder goes only while empty: a file put there since is not ours.
        if (names.folder && !plat::removeEmptyFolder(names.folder->host(), error)) return false;
    }
    return r.remove(error);
}

bool runSendAll(SendAllJob& job, const SendAllHooks& hooks, QString& error) {
    const qint32 total = qint32(job.recipients.size());
    QElapsedTimer batch;
    if (hooks.progress) hooks.progress(job.done, total);
    while (job.done < total) {
        batch.start();
        qint32 i = job.done, in = 0, refused = 0;
        bool failed = false;
        while (i < total && !failed) {
            const qint32 to = job.recipients[i];
            if (to == 0) {
                // A network message ends its batch: the record tells of it
                // until the batch is settled.
                if (sendNetwork(job, i, error)) {
                    ++in;
                    ++i;
                } else {
                    failed = true;
                }
                break;
            }
            MessageHeader h;
            if (!localHeader(job, hooks, to, h)) {
                ++refused;
                ++i;
            } else {
                qint16 flag = 0;
                QString why;
                if (AppendMessage(QStringLiteral("EMAIL"), h, job.text, flag, Numbering::Next, &why) > 0 &&
                    flag == 0) {
                    ++in;
                    ++i;
                    if (hooks.delivered) hooks.delivered(to);
                } else {
                    error = why.isEmpty() ? QStringLiteral("The message could not be added to EMAIL") : why;
                    failed = true;
                }
            }
            if (batchMost() > 0 ? i - job.reached() >= batchMost() : batch.elapsed() >= kBatchMs) break;
        }
        if (hooks.between) hooks.between();
        QString closing;
        if (!closeBatch(job, i, in, refused, closing)) {
            error = failed ? error + QStringLiteral("; ") + closing : closing;
            return false;
        }
        if (failed) return false;
        if (hooks.progress) hooks.progress(job.done, total);
    }
    return endSendAll(job, error);
}

PendingSend finishPendingSendAll() {
    PendingSend out;
    const jobrec::Place place = sendAllPlace();
    const QString record = place.host();
    if (record.isEmpty()) return out;
    const auto failed = [&](const QString& why) {
        out.ok = false;
        out.error = why;
        logFailure("FinishSend", why);
        return out;
    };
    if (plat::pathState(record).missing() && plat::pathState(place.temporary()).missing()) return out;
    QString error;
    SendAllJob job;
    SendNames names;
    const jobrec::Found found = readSendAll(job, names, error);
    if (!openPendingSend(place, found, error, out)) return out;
    // Cut short before its attachment was stored whole: no message was
    // sent yet, and a copy may be cut.
    if (!job.stored) {
        if (!takeBackSendAll(job, error)) return failed(error);
        return out;
    }
    if (job.raising) {
        // The last batch's messages are in; a counter that has not grown
        // by them since its value was noted is raised.
        if (!raiseCounters(job.sender, job.raise, job.batchIn, [&job](QString& e) { return writeSendAll(job, e); },
                           error))
            return failed(error);
        settleRaised(job);
    }
    {
        // The batch sent since: its messages past where the last one ended.
        const bool netUnderWay = job.netAt >= 0;
        bool netIn = false;
        if (!networkMessageIn(job, netIn, error)) return failed(error);
        QList<bool> in;
        if (!localMessagesIn(job, in, error)) return failed(error);
        if (netIn) in[job.netAt] = true;
        // The recipients up to the last one found in were settled by the
        // run cut short: one without his message there was refused.
        qint32 end = job.done, count = 0;
        for (qint32 i = job.done; i < qint32(in.size()); ++i)
            if (in[i]) end = i + 1;
        for (qint32 i = job.done; i < end; ++i)
            if (in[i]) ++count;
        if ((end > job.done || netUnderWay) && !closeBatch(job, end, count, end - job.done - count, error))
            return failed(error);
    }
    if (!runSendAll(job, {}, error)) return failed(error);
    return out;
}

}  // namespace mb
