#pragma once
// Ferro's send of one e-mail is one job over several files: the copy of the
// attachment (and the sender's attachment folder it may make), the message
// itself (appended to EMAIL, or for network mail a number of DBSEQ.DAT and
// an entry of SPOOL.NET), the sent copy in SNTEMAIL, the sender's
// totalemails in USERFILE.DAT and the two e-mail counters of STATKORB.DAT.
//
// - Its record, <db>\SENDMAIL.JOB, is written (whole, through the temporary
//   SENDMAIL.JOB.~zk32~job) before the first change and removed after the
//   last; it names what the send is about to make before it makes it (the
//   attachment's copy, the folder, the number taken, the spool's length),
//   and holds the message's header and text.
// - Sends and their finishing are one at a time, and none runs beside
//   another job on the board's files: the board's job lock (BoardJobLock,
//   <db>\SENDMAIL.LCK) is held for the whole job.
// - The record is a job record of kind SEND (shared/JobRecord.h): the only
//   names it may hold are the sender's attachment folder <sysop>\<sender>
//   (FOLDER, when the send makes it) and a copy in it named as a send names
//   the copies it makes (ATTACH, isAttachmentCopyName). A record that names
//   anything else, or is not whole, is refused: nothing of it is done, one
//   line names it and why, and it is set aside as SENDMAIL.JOB.~zk32~BAD.
// - The next holder (Ferro's start and its next send, Mopper, ZELK32's
//   start) finishes a send cut short: when its message is in, it adds what
//   is missing of the sent copy and raises the counters that were not yet
//   raised; when its message is not in, it takes back everything the record
//   names (the attachment's copy, the empty folder it made, the number if no
//   other was taken since, a SPOOL.NET of 0 bytes it made) and nothing was
//   sent.
// - The record is written once, synced, before the first change, with all
//   the send will change: the names it makes, and the values the counters
//   hold before their raise; then the changes; then the record goes. Each
//   counter is raised by one by its own bytes, right after they are read. A
//   finish that finds a counter's value still the one noted raises it; one
//   that finds it moved takes it as raised. So another writer's raise of
//   any counter is kept (one made between a kill and the finish, before
//   the send's own raise, stands for it).
#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include "platform/SingleInstance.h"
#include "shared/JobRecord.h"

namespace mb {

// The raise of the e-mail counters a send makes: the sender's totalemails
// in USERFILE.DAT, then STATKORB.DAT's e-mails in total and today, each
// not begun, begun on the value it held (kept in the job's record before
// the counter is written), or done (also when there is nothing to count:
// a sender without a record, a board without STATKORB.DAT).
struct CounterRaise {
    enum class State { NotYet, Begun, Done };
    State user = State::NotYet;
    qint32 emailsWas = 0;
    State stats = State::NotYet;
    qint32 totalWas = 0, todayWas = 0;
    // Begun by this run and not yet tried: raised on whatever it holds when
    // the raise comes (another writer's raise since is its own). Never in
    // the record: a finish compares with the value noted.
    bool userUntried = false, statsUntried = false;
    bool done() const { return user == State::Done && stats == State::Done; }
};
// What a network message under way has made: the number it took from
// DBSEQ.DAT (was, now), and SPOOL.NET's length before its entry (-1: no
// spool was there).
struct NetworkMark {
    bool seqTaken = false;
    qint32 seqWas = 0, seqNow = 0;
    bool spoolMarked = false;
    qint64 spoolSize = -1;
};

struct SendJob {
    qint32 sender = 0;
    bool local = true;
    bool saveCopy = false;
    bool messageIn = false;
    // The run that wrote the message, before it tries the sent copy: no
    // SNTEMAIL holds it yet, so it is added without a look. Never in the
    // record: a finish looks.
    bool copyUnwritten = false;
    // The file name of the attachment's copy this send makes in the
    // sender's attachment folder, and whether it makes that folder.
    QString attachment;
    bool folderMade = false;
    NetworkMark net;
    CounterRaise raise;
    QByteArray header;  // the message's header image (582 bytes)
    QByteArray text;
};

// Where the record lies (<db>\SENDMAIL.JOB, written through
// SENDMAIL.JOB.~zk32~job).
jobrec::Place sendJobPlace();
// Host paths of the record and its temporary; empty when the db folder
// cannot be mapped.
QString sendJobPath();
QString sendJobTemporary();

// Whether `leaf` is a name the send gives an attachment's copy: a DOS short
// name of capitals, digits and the signs a DOS name may hold.
bool isAttachmentCopyName(const QString& leaf);

// Takes back the attachment's copy a record names (plat::removeOwnCopy): a
// file of that name the send did not make stays, and one line naming the
// record `place` says so. False with `error` when a removal failed.
bool takeBackCopy(const jobrec::Place& place, const jobrec::CheckedName& copy, QString& error);
// The send keeps its copy (`attachment` in `sender`'s folder): its mark goes.
bool keepCopy(qint32 sender, const QString& attachment, QString& error);

// The board's job lock, <db>\SENDMAIL.LCK, a lock in the board's own
// folder: whatever session, account or runtime folder starts them, the jobs
// that change the board's files hold it for their whole run, so that no two
// of them ever run beside each other: a send of Ferro's (one e-mail, or to
// all users) and the finishing of one cut short, and Mopper's clean and its
// daily run (which the day's maintenance of ZELK32 starts through its
// batch). It is taken before any base's or the spool's lock and never while
// one is held, so two holders cannot wait on each other.
//
// A job that finds it held waits a bounded time, telling so once, and then
// takes it or gives up with a line that names the lock in the board's form
// and its holder ("Cannot lock C:\DB\SENDMAIL.LCK: another job on the board
// holds it (Mopper, process 1234)"). A finish of a send cut short that finds
// it held does not wait: its holder finishes such a send when it takes it.
class BoardJobLock {
public:
    // Takes the lock, waiting at most `waitMs` (0: not at all) for another
    // holder; `waiting` gets, once, the line that says the wait when it
    // begins. False with `error`; `busy` tells that another job held it all
    // that time (else it could not be taken at all).
    bool take(QString& error, int waitMs, bool* busy = nullptr,
              const std::function<void(const QString&)>& waiting = {});
    bool held() const { return lock_.held(); }
    // The lock's name in the db folder, for what must tell it from a
    // database's files.
    static QString fileName();

    // How long a run of Mopper waits: ZELK_JOB_WAIT seconds, else a quarter
    // of an hour (a clean of a large board, a send to all its users).
    static int runWaitMs();
    // How long a send of Ferro's waits: its window waits with it.
    static constexpr int kSendWaitMs = 5000;

private:
    plat::LockFile lock_;
};

bool writeSendJob(const SendJob& job, QString& error);

// Begins the counters not yet begun on the values they hold now (one with
// nothing to count is done), for a record written once before the job's
// first change. False with `why` when one cannot be read.
bool beginRaise(qint32 sender, CounterRaise& raise, QString& why);

// Raises the counters by `by`, one after the other, each by its own bytes
// right after they are read (the rest of its record, and another writer's
// raise of any counter, stay). Counters not begun are begun on the values
// they hold, and `record` writes the job's record (with both) once before
// either changes; one this run began is raised, one begun before is raised
// unless it has grown by `by` or more since (a raise cut short was made;
// other nodes' raises since are kept; a counter only grows). A counter
// whose write failed is set back to not begun (and recorded): it was not
// raised. False with `why`.
bool raiseCounters(qint32 sender, CounterRaise& raise, qint32 by, const std::function<bool(QString&)>& record,
                   QString& why);
// What the two sends' records share. The names: the sender's attachment
// folder (FOLDER, when the send makes it) and the attachment's copy in it
// (ATTACH), checked against what a send makes.
struct SendNames {
    std::optional<jobrec::CheckedName> attachment, folder;
};
void encodeSendNames(jobrec::Writer& w, qint32 sender, bool folderMade, const QString& attachment);
bool decodeSendNames(jobrec::Reader& r, qint32 sender, SendNames& names, bool& folderMade, QString& attachment);
// The network message's marks: SEQ was now, SPOOL length.
void encodeNetworkMark(jobrec::Writer& w, const NetworkMark& mark);
bool decodeNetworkMark(jobrec::Reader& r, NetworkMark& mark, QString& why);
// The message: its header (one header image) and its text.
void encodeMessage(jobrec::Writer& w, const QByteArray& header, const QByteArray& text);
bool decodeMessage(jobrec::Reader& r, QByteArray& header, QByteArray& text, QString& why);
// Reads the record at `place` for a job of `kind` and takes it apart
// through `decode`; a record that is not whole, or that `decode` refuses
// (`why`, else the reader's error), is refused: set aside, its line in
// `error` and logged.
jobrec::Found readSendRecord(const jobrec::Place& place, const QString& kind,
                             const std::function<bool(jobrec::Reader& r, QString& why)>& decode, QString& error);
// The raise in a job's record: USERWAS / USERRAISED, STATSWAS / STATSRAISED;
// a value no counter can hold is refused (`why`).
void encodeRaise(jobrec::Writer& w, const CounterRaise& raise);
bool decodeRaise(jobrec::Reader& r, CounterRaise& raise, QString& why);

// Appends a network message's entry (its header and text in one write) to
// SPOOL.NET under the spool's lock; `before` is told the spool's length
// (-1: no spool) before it changes, and may stop the append.
bool appendToSpool(const QByteArray& entry, const std::function<bool(qint64 length, QString& error)>& before,
                   QString& error);
// Takes back what a network message under way made, its entry not being in
// the spool: the number it took (when none was taken since) and a spool of
// 0 bytes it made.
bool takeBackNetworkMessage(const NetworkMark& mark, QString& error);

// The spool of network mail, and its lock taken into `lock` (the tosser's
// own, SPOOL.LCK beside it). False, with `error` naming the file for
// `operation` ("Cannot write") and the reason, when it cannot be had.
QString spoolPath();
bool lockSpool(plat::LockFile& lock, const QString& operation, QString& error);

// What the rest of a send did once its message was in.
struct SendRest {
    QString copyFailed;   // why the sent copy is not in SNTEMAIL (empty: it is, or none was asked)
    QString countFailed;  // why the counters are not raised (empty: they are)
    bool whole() const { return copyFailed.isEmpty() && countFailed.isEmpty(); }
};

// The rest of a send whose message is in: the sent copy unless SNTEMAIL
// holds it already, the counters from the record's values, then the record
// goes. Under the board's job lock. What failed stays in the record for the next
// holder.
SendRest completeSend(SendJob& job);

// Takes back what the send its record tells of made (see above), its
// message not being in, and removes the record. Under the board's job lock. False
// with `error` when something stays (the record then stays too), or when
// the record is refused (`error` is then its line, and it is set aside).
bool takeBackSend(QString& error);

// Whether the message of the job is in (EMAIL, or SPOOL.NET); the header of
// the job gets the number and place it has there. False with `error` when
// it cannot be told.
bool sendMessageIn(SendJob& job, bool& in, QString& error);

struct PendingSend {
    bool found = false;  // a send was cut short
    bool refused = false;  // its record was refused (`error` has the line, logged)
    bool sent = false;   // its message was in
    bool ok = true;      // finished (or none); else `error` says why and the record stays
    QString error;
};
// The opening every finish of a send shares, on what reading its record at
// `place` found (`error`: the reader's line): no record (a temporary a
// killed send was still writing goes), one that cannot be read, one
// refused (told and set aside already). True, with `out.found`, for a
// whole record to finish; else `out` tells, a failure logged.
bool openPendingSend(const jobrec::Place& place, jobrec::Found found, const QString& error, PendingSend& out);

// Finishes a send a killed or failed run left (none: found false). Takes
// the board's job lock without waiting (another holder finishes it); with
// `held`, the caller holds it. Failures are logged ("FinishSend",
// modFerro).
PendingSend finishPendingSend(bool held = false);

// Settles an append's mark left beside EMAIL or SNTEMAIL when a send could
// not remove it (Ferro, which may not hold those bases again for long, is
// their next holder at its start and at each send, as Mopper's pack and
// ZELK32's start are). Failures are logged ("FinishSend", modFerro).
void settleSendMarks();

}  // namespace mb
