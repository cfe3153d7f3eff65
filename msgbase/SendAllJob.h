#pragma once
// Ferro's send of one message to all users is one job: the copy of the
// attachment every message names (and the sender's attachment folder it
// may make), one message per recipient (appended to EMAIL, or for a user
// who forwards his mail off the board a number of DBSEQ.DAT and an entry
// of SPOOL.NET), the sender's totalemails and the two e-mail counters of
// STATKORB.DAT, raised once per message written.
//
// - Its record, <db>\SENDALL.JOB (a job record of kind SENDALL, written
//   whole through SENDALL.JOB.~zk32~job), is written before the first
//   change and removed after the last. It holds the message (its header
//   and text), the attachment's copy, the recipients in the order they are
//   sent to, and how far the send is: the recipients settled (their
//   messages written and counted, or refused), the length of EMAIL's
//   header file when they were, and a raise of the counters or a network
//   message under way.
// - The record is written once per batch of recipients (a batch ends
//   after a short time, or after a network message), not per message: at
//   the batch's end it names the batch, where EMAIL ended after it, and the
//   values the sender's totalemails and the statistics' counters hold,
//   before either is raised by the batch's messages (each by its own bytes,
//   so another writer's raises are kept). The messages of a batch cut short
//   are found again in EMAIL by what the send wrote.
// - The send holds the board's job lock (BoardJobLock, <db>\SENDMAIL.LCK)
//   for its whole run: sends, their finishing and Mopper's runs are one at
//   a time.
// - The next holder (what finishPendingSend runs: Ferro's start and its
//   next send, Mopper, ZELK32's start) finishes the list: messages of the
//   batch cut short that are in EMAIL (or the spool) are counted, the rest
//   of the recipients are sent to, so that each gets the message exactly
//   once; then the record goes. A send cut short before its first message
//   (its attachment not yet stored whole) is taken back instead: nothing
//   was sent. The attachment's copy belongs to the job: it stays while a
//   message names it, and goes when the job ends with none sent.
// - The record's only names are the sender's attachment folder (FOLDER)
//   and a copy in it of the form the send makes (ATTACH): a record naming
//   anything else, or not whole, is refused and set aside as
//   SENDALL.JOB.~zk32~BAD, with one line.
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

#include "msgbase/SendJob.h"
#include "shared/JobRecord.h"

namespace mb {

struct SendAllJob {
    qint32 sender = 0;
    // The header every local message starts from (its recipient, number
    // and place set per message), and the stored text.
    QByteArray header;
    QByteArray text;
    // The attachment's copy in the sender's attachment folder, whether the
    // send makes that folder, and whether the copy is stored whole.
    QString attachment;
    bool folderMade = false;
    bool stored = false;
    // The recipients, in order: a local user's number, or 0 for a message
    // that goes over a network (its header next in `netHeaders`).
    QList<qint32> recipients;
    QList<QByteArray> netHeaders;
    qint32 done = 0;    // recipients settled
    qint32 sent = 0;    // of them, messages written
    qint32 failed = 0;  // of them, refused (no longer a user of the board)
    // EMAIL's header file when `done` was written: its length, and which
    // file it was (a pack puts another in its place).
    qint64 baseAt = 0;
    qint64 baseId = 0;
    // A network message under way: its recipient, the number taken and the
    // spool's length before its entry.
    qint32 netAt = -1;
    NetworkMark net;
    // The last batch, up to `batchEnd`, of `batchIn` messages
    // (`batchFailed` refused), with where EMAIL's header file ended after
    // them, and the raise of the counters by its messages. It stays in the
    // record, raised, while the next batch is sent: that batch's messages
    // lie past `batchAt`.
    bool raising = false;
    qint32 batchEnd = 0, batchIn = 0, batchFailed = 0;
    qint64 batchAt = 0, batchId = 0;
    CounterRaise raise;

    // Messages written, and recipients gone through, with the last batch
    // whose counters are not raised yet.
    qint32 written() const { return sent + (raising ? batchIn : 0); }
    qint32 reached() const { return raising ? batchEnd : done; }
};

jobrec::Place sendAllPlace();

// What a send to all users tells its caller as it goes.
struct SendAllHooks {
    // What a local recipient is called, known to the caller; unset (or
    // empty for him): his record is read, and a user no longer there is
    // refused.
    std::function<QString(qint32 user)> handleOf;
    // A local message is in: the recipient's nodes may be told.
    std::function<void(qint32 user)> delivered;
    // How far the send is (recipients settled of all); a window lets its
    // events run here.
    std::function<void(qint32 done, qint32 total)> progress;
    // A batch's messages are written and its record is about to be synced:
    // a window lets its events run here too, so that neither the batch nor
    // the sync of its record (which may take long on a busy disk) holds
    // them for the two together.
    std::function<void()> between;
};

// Writes the job's record; false with `error`.
bool writeSendAll(const SendAllJob& job, QString& error);

// Sends to the recipients from `job.done` on, a batch at a time, then ends
// the job (see above). Under the board's job lock. False with `error` when a file
// fails: the record stays (its progress written) for the next holder.
bool runSendAll(SendAllJob& job, const SendAllHooks& hooks, QString& error);

// Takes back a send to all users that sent nothing: the attachment's copy,
// the folder it made (while empty) and the record. Under the board's job lock.
bool takeBackSendAll(const SendAllJob& job, QString& error);

// Finishes a send to all users a killed or failed run left. The caller
// holds the board's job lock. Failures are logged ("FinishSend", modFerro).
PendingSend finishPendingSendAll();

}  // namespace mb
