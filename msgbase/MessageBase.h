#pragma once
// The message-base operations of the mail reader, and the append rule that
// every writer of a base of ours follows.
//
// The reads, the write of a whole record, the append and the sequence number
// report failure through the 16-bit error flag (0 success, -1 failure) and
// log it under their own name; a missing header or text file is a failure
// without a log line. The changes of messages named by record number say
// what became of them (MarkResult). Record numbers count from 1.
#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

#include "msgbase/MessageHeader.h"
#include "shared/ErrorLog.h"

// Record n of <db>\<BASE>.DAT. A missing file, or a record number outside
// the file, gives flag -1 and a header of zero bytes.
MessageHeader GetMessageInfo(const QString& base, qint32 n, qint16& flag);

// Writes record n of the base's header file (created when missing).
void PutMessageInfo(const QString& base, qint32 n, const MessageHeader& header, qint16& flag);

// `length` bytes from the 1-based byte `position` of <db>\<BASE>.BIN. Unless
// raw: line ends made CR LF, trailing CR LF pairs and then trailing blanks
// removed. With stripColours every colour code is removed.
QString GetMessage(const QString& base, qint32 position, qint32 length, bool stripColours, bool raw,
                   qint16& flag);

// Which message a header record holds. Packing and a user's purge rewrite a
// base and renumber what is left, so that record n may hold another message
// than when it was read; two messages never agree in all three of these.
struct MessageKey {
    qint32 sysMsgNo = 0;
    qint32 msgPos = 0;
    qint32 timeStamp = 0;
    static MessageKey of(const MessageHeader& header);
    static MessageKey ofImage(const char* image);  // a 582-byte record image
    friend bool operator==(const MessageKey&, const MessageKey&) = default;
};

// A message named by its record number, with the key it had when it was read.
struct MessageRef {
    qint32 record = 0;
    MessageKey key;
};

// Reads the record `message` names from the open header file into `image`
// (582 bytes) and tells whether it still holds that message: the one check
// of every change and every look-up of a message by its record. A record
// beyond the file's end holds nothing (Moved).
enum class Holding { Holds, Moved, Failed };
Holding ReadHeldRecord(int fd, const MessageRef& message, QByteArray& image, QString& error);

// Where a message named by its identity lies now.
enum class Found {
    Here,    // found (in its record, or again in another one)
    Gone,    // no record of the base holds it now
    Failed,  // logged ("FindMessage", modZELK)
};

// Finds the message `message` names: in its record while that still holds
// it, else by its SysMsgNo and TimeStamp, which a pack keeps (it moves the
// texts, so MsgPos changes). Found there, `message` names that record with
// the key it has now and `header` holds it; with `text`, the text is read
// as the reader shows it (colour codes removed), under the same hold of the
// base, so that no pack comes between header and text. Two records that
// both carry its SysMsgNo and TimeStamp do not tell which is the message:
// Gone, as when none does or the base has no header file.
Found FindMessage(const QString& base, MessageRef& message, MessageHeader& header, QString* text = nullptr);

// What became of a change to messages named by their record numbers.
enum class MarkResult {
    Written,      // every record changed
    BaseChanged,  // a record no longer holds its message, or is gone: nothing written
    Failed,       // logged; records changed before the failure keep the change
};

// The one way our programs change messages they name by record number. Under
// the base's lock, every record is first checked to hold still the message
// of its key; when one does not, nothing is written. Otherwise `change` gets
// each record's image in turn and alters it in place, and only the stretch it
// altered is written, so that what another program writes into another
// member of the same record meanwhile is never undone. Failures are logged
// through `log` under `procedure`.
MarkResult ChangeMessages(const QString& base, const QList<MessageRef>& messages, const char* procedure,
                          const ModuleLog& log, const std::function<void(char* image)>& change);

// Turns the Deleted mark of each message of the current folder's base (EMAIL
// for Received, SNTEMAIL for Sent) on (0 -> 1) or off (anything else -> 0),
// by ChangeMessages ("DeleteMessage", modFerro): all of them, or none when
// one is no longer where it was read. A base without its header file has
// lost the messages: BaseChanged, and nothing is created.
MarkResult DeleteMessage(const QList<MessageRef>& messages);

// The next system message number from <dat>\DBSEQ.DAT (created when
// missing): 2, 3, ... 3,999,999, then 1 again. 0 with flag -1 on failure.
qint32 GetSeqNum(qint16& flag);

// The next number as GetSeqNum gives it, with `before` run under the file's
// lock once the number is known and before the file changes (a job records
// what it takes); a `before` that fails takes none. 0 with `error` on
// failure (not logged).
qint32 TakeSeqNum(const std::function<bool(qint32 was, qint32 now, QString& error)>& before, QString& error);

// The number DBSEQ.DAT hands out after `n` (and holds once it has).
qint32 SeqNumAfter(qint32 n);

// Whether a number can be taken: DBSEQ.DAT is missing (it is made), or a
// file that can be read and that the running account may change. False
// with `error` naming the file and the reason; nothing is written.
bool CanTakeSeqNum(QString& error);

// Puts `was` back into DBSEQ.DAT when it still holds `now` (no number was
// handed out since): a number taken for a message that was never written.
bool TakeBackSeqNum(qint32 was, qint32 now, QString& error);

// Whether an append numbers its message: Next gives the header the next
// system message number (GetSeqNum's), which DBSEQ.DAT keeps only when the
// message is written.
enum class Numbering { AsGiven, Next };

// Appends a message: the header becomes the next record, the text goes to
// the end of the text file unchanged. MsgPos and MsgLength of `header` are
// set here (and left set in the caller's copy), and with Numbering::Next its
// SysMsgNo. Returns the new record number; 0 with flag -1 on failure
// ("AppendMessage", modZELK, the file and the system's reason). Concurrent
// appends of our programs are serialised, so each gets its own record and
// its own stretch of text. An append is whole or not at all: both files are
// judged first (a file the system lets only grow is appended to in append
// mode), and one that fails, or is cut short by the end of its process, is
// taken back by it or by the next holder of the base (see BaseStore.h).
// With `said`, the error line is handed back too.
qint32 AppendMessage(const QString& base, MessageHeader& header, const QByteArray& text, qint16& flag,
                     Numbering numbering = Numbering::AsGiven, QString* said = nullptr);
// The text as Windows-1252 bytes.
qint32 AppendMessage(const QString& base, MessageHeader& header, const QString& text, qint16& flag,
                     Numbering numbering = Numbering::AsGiven);

// Unread, undeleted mail to `user` from this board's own network in
// <db>\EMAIL.DAT. A missing or unreadable file counts what was read so far
// (0 when nothing) and logs the failure ("CountEmail", modZELK); the count
// stops at 32,767.
qint16 CountEmail(qint32 user);

// The mail reader's current folder: 1 Received (EMAIL), 2 Sent (SNTEMAIL).
extern qint16 CurrentFolder;
