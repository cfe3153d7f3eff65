#include "mailreader/SendMail.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

#include "mailreader/FerroHelpers.h"
#include "msgbase/MailHelpers.h"
#include "msgbase/BaseStore.h"
#include "msgbase/MessageBase.h"
#include "msgbase/SendAllJob.h"
#include "msgbase/SendJob.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/PathState.h"
#include "platform/SingleInstance.h"
#include "platform/WholeFile.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/FaultOnce.h"
#include "shared/Globals.h"
#include "shared/ReadableFiles.h"
#include "shared/NetLookup.h"
#include "shared/RecordFile.h"
#include "shared/RecordsStatus.h"
#include "shared/ui/Ui.h"
#include "shared/WinHelpers.h"

namespace ferro {

namespace outmail {
namespace {

const QString kModule = QStringLiteral("frmNewMessage");
const QString kInvalidUser = QStringLiteral("The user specified is invalid.");
const QString kInvalidNetwork = QStringLiteral("The network you specified is invalid.");
const QString kSysopOnly = QStringLiteral("Only a user with SysOp access may use this option.");
constexpr int kSubjectWidth = 64;
constexpr int kAttPathWidth = 64;
constexpr int kNoticeWidth = 75;

const ModuleLog logError{kModule};

void tell(QWidget* parent, const QString& text) {
    ui::information(parent, QString::fromLatin1(kSendTitle), text);
}

QString rtrimBlanks(const QString& s) {
    qsizetype end = s.size();
    while (end > 0 && s[end - 1] == QLatin1Char(' ')) --end;
    return s.left(end);
}

bool isWholeNumber(const QString& s) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(s).hasMatch();
}

// What every message of one sending shares: worked out once.
struct Prepared {
    QString subject;
    QByteArray text;  // as stored: wrapped, ended, tag behind it
    QString own;      // this board's address
    // Why the sending cannot go at all: no address can be told this
    // board's (NET.1 cannot be read), or the tag cannot be read.
    QString unrouted;
};

Prepared prepare(const QString& subject, const QString& text) {
    Prepared p;
    p.subject = rtrimBlanks(subject).left(kSubjectWidth);
    // Lines of a stored text end with CR LF, also those of a text too short
    // to be wrapped.
    p.text = plat::toCp1252(rtrimBlanks(ConvertCrLf(WordWrap(text, 79, true))) + QStringLiteral("\r\n"));
    // The tag is optional: without one the text goes as it is. One that is
    // there but cannot be read (a folder in its place too) stops the
    // sending, rather than the mail going without it.
    const QString tagFile = dataFile(BoardDir::Txt, QStringLiteral("EMAIL.TAG"));
    QString tagFault;
    const BoardFile tagState = boardFileState(tagFile, tagFault);
    plat::WholeFile tag;
    if (tagState == BoardFile::Present) {
        tag = plat::readWholeFile(plat::hostPath(tagFile), plat::MissingFile::ReadsEmpty);
        if (!tag.ok()) tagFault = plat::readFailure(tag, tagFile);
    }
    if (!tagFault.isEmpty()) {
        p.unrouted = QStringLiteral("The message cannot be sent without its tag: ") + tagFault + QLatin1Char('.');
        return p;
    }
    if (tag.ok() && tag.existed) {
        while (tag.bytes.endsWith("\r\n")) tag.bytes.chop(2);
        p.text += "\r\n\r\n" + tag.bytes;
    }
    if (!OwnAddress(p.own, p.unrouted))
        p.unrouted = QStringLiteral("The message cannot be sent: whether its address is this board's cannot be told, as ") +
                     p.unrouted + QLatin1Char('.');
    return p;
}

// The stored copy of an attachment, shared by every message of a sending.
struct Attachment {
    qint32 size = 0;
    QString name;  // 8.3
    QString path;  // board path of the copy
    QString host;  // host path of the copy
    bool present() const { return !name.isEmpty(); }
};

enum class AttachOutcome { None, Stored, Refused, Failed };

// `beforeChange` is told whether the store is about to make the sender's
// attachment folder and the file name of the copy it is about to make in
// it, before it makes them; one that fails stops the store with nothing
// made.
using BeforeChange = std::function<bool(bool makesFolder, const QString& copy, QString& why)>;

AttachOutcome storeAttachment(qint32 sender, const QString& path, Attachment& att, QString& why,
                              const BeforeChange& beforeChange = {}) {
    att = Attachment{};
    const QString p = path.trimmed();
    if (p.isEmpty()) return AttachOutcome::None;
    // A file that is gone goes without; one that is there but cannot be
    // read (or cannot be found, its drive unmapped) stops the sending
    // before anything is written, rather than sending without it.
    const BoardFile state = boardFileState(p, why);
    if (state == BoardFile::Missing) return AttachOutcome::None;
    if (state == BoardFile::Unreadable) return AttachOutcome::Refused;
    const QString source = plat::hostPath(p);
    // A file that is there but may not be read stops it too, before the
    // sender's folder is made.
    if (const int fd = plat::openFile(source, O_RDONLY); fd < 0) {
        why = plat::fileFault(QStringLiteral("Cannot read"), p, plat::systemReason(errno));
        return AttachOutcome::Refused;
    } else {
        ::close(fd);
    }
    const QString folder = dataFile(BoardDir::Sysop, QString::number(sender));
    const QString folderHost = plat::hostPath(folder);
    if (folderHost.isEmpty()) {
        why = plat::pathFault(QStringLiteral("Cannot create"), folder);
        return AttachOutcome::Failed;
    }
    const bool folderThere = QFileInfo(folderHost).isDir();
    const QString original = GetFileBasename(GetShortFilename(p));
    // Another sender may take a name between the look and the copy; the
    // copy never overwrites, so it simply tries the next name.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QString name = uniqueShortName(folderHost, original);
        const QString board = plat::dosJoin(folder, name);
        if (board.size() > kAttPathWidth) {
            why = QStringLiteral("The file cannot be attached: the path of its stored copy (") + board +
                  QStringLiteral(") is longer than %1 characters.").arg(kAttPathWidth);
            return AttachOutcome::Refused;
        }
        const QString target = QDir(folderHost).filePath(name);
        if (beforeChange && !beforeChange(!folderThere, name, why)) return AttachOutcome::Failed;
        if (!plat::makeFolder(folderHost)) {
            why = plat::fileFault(QStringLiteral("Cannot create"), folder, plat::systemReason(errno));
            return AttachOutcome::Failed;
        }
        QString failed;
        // The copy takes its mark of ours: only it is the send's to take back.
        if (plat::copyToOwnCopy(source, target, failed)) {
            att.name = name;
            att.path = board;
            att.host = target;
            att.size = qint32(qMin<qint64>(QFileInfo(target).size(), 0x7fffffff));
            return AttachOutcome::Stored;
        }
        if (errno != EEXIST) {
            why = failed;
            return AttachOutcome::Failed;
        }
    }
    why = QStringLiteral("No free name for the attachment in ") + folder;
    return AttachOutcome::Failed;
}

// An existing user of the board (level above 0) and his record.
bool readActiveUser(qint32 n, User& u) {
    if (n < 1) return false;
    qint16 flag = 0;
    u = GetUser(n, flag);
    return flag == 0 && u.securitylevel > 0;
}

// The user a handle (or real name, or number) names; 0 when none does,
// `error` set when the user file could not be read.
qint32 localUser(const QString& handle, QString* error = nullptr) {
    const QString h = handle.trimmed();
    if (h.isEmpty()) return 0;
    if (isWholeNumber(h)) return ValLong(h);
    const qint32 byHandle = findActiveUser(h, false, error);
    if (byHandle || (error && !error->isEmpty())) return byHandle;
    return findActiveUser(h, true, error);
}

// Where one e-mail goes, after this board's own address and forwarding.
struct Target {
    bool local = false;
    qint32 userNo = 0;
    QString handle;
    QString node;
    qint16 netId = 0;
};

bool resolveTarget(const QString& to, const QString& own, Target& t, QString& refusal) {
    const QString address = to.trimmed();
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    QString handle, rest;
    if (at >= 0) {
        handle = address.left(at).trimmed();
        rest = address.mid(at + 1);
    } else {
        const qsizetype star = address.indexOf(QLatin1Char('*'));
        handle = (star >= 0 ? address.left(star) : address).trimmed();
        rest = star >= 0 ? QStringLiteral("0") + address.mid(star) : QStringLiteral("0");
    }
    const qsizetype star = rest.indexOf(QLatin1Char('*'));
    QString node = (star >= 0 ? rest.left(star) : rest).trimmed();
    qint16 net = star >= 0 ? ValInteger(rest.mid(star + 1).trimmed()) : 0;
    if (net < 0) {
        refusal = kInvalidNetwork;
        return false;
    }
    if (node == own && net == 1) {
        node = QStringLiteral("0");
        net = 0;
    }
    if (net == 0) {
        // A user file that cannot be read is said as that, not as a user
        // who is not there.
        QString unreadable;
        qint32 n = localUser(handle, &unreadable);
        User u;
        if (!readActiveUser(n, u)) {
            refusal = unreadable.isEmpty() ? kInvalidUser : unreadable;
            return false;
        }
        if (u.forwardmail == 1) {
            const QString fnode = u.forwardnode.trimmed();
            if ((fnode == own && u.forwardnetid == 1) || u.forwardnetid == 0) {
                // Forwarded on this board: to the user named, when he exists;
                // mail for nobody stays with the first recipient.
                const qint32 f = u.forwarduserno != 0 ? u.forwarduserno : localUser(u.forwardhandle);
                User fu;
                if (f != n && readActiveUser(f, fu)) {
                    n = f;
                    u = fu;
                }
            } else {
                handle = u.forwarduserno != 0 ? QString::number(u.forwarduserno) : u.forwardhandle.trimmed();
                node = fnode;
                net = u.forwardnetid;
            }
        }
        if (net == 0) {
            t.local = true;
            t.userNo = n;
            t.handle = u.handle.trimmed();
            t.node = QStringLiteral("0");
            t.netId = 1;
            return true;
        }
    }
    t.local = false;
    t.userNo = 0;
    t.handle = handle;
    t.node = node;
    t.netId = net;
    return true;
}

// The sender's name: his handle, or his real name on a FidoNet-type
// network whose list entry asks for full names (the flag of its eighth
// field).
QString senderName(const User& sender, const Target& t) {
    if (!t.local) {
        QStringList fields;
        qint16 flag = 0;
        if (GetNetworkInfo(t.netId, fields, flag) && fields.size() > 8 && ValInteger(fields[2]) == 4 &&
            fields[8].trimmed() == QLatin1String("1"))
            return sender.realname.trimmed();
    }
    return sender.handle.trimmed();
}

// A new message from `from` (called `fromName`) to `t`, as the send writes
// it: this moment, the prepared subject and text's length.
MessageHeader newHeader(const Prepared& p, qint32 from, const QString& fromName, const Target& t) {
    MessageHeader h = rec::freshRecord<MessageHeader>();
    h.FromUserNo = from;
    h.ToUserNo = t.local ? t.userNo : 0;
    h.FromHandle = fromName;
    h.ToHandle = t.handle;
    h.FromNetNode = p.own;
    h.ToNetNode = t.node;
    h.FromNetId = 1;
    h.ToNetId = t.netId;
    h.TimeStamp = UnixTime(0);
    h.Subject = p.subject;
    h.Creation = CreationText(plat::Clock::now());
    h.Offline = 0;
    h.Filename = QStringLiteral("EMAIL");
    h.MsgLength = qint32(p.text.size());
    return h;
}

// Everything a send will change, judged before its first change.
bool judgeSend(bool local, QString& why) {
    if (!CanTakeSeqNum(why)) return false;
    if (local) {
        const mb::BaseFiles f = mb::baseFiles(QStringLiteral("EMAIL"));
        if (!f.ok()) {
            why = plat::pathFault(QStringLiteral("Cannot write"), mb::headerFile(QStringLiteral("EMAIL")));
            return false;
        }
        for (const QString& host : {f.dat, f.bin})
            if (!plat::mayAppend(host, why)) return false;
        return true;
    }
    const QString spool = mb::spoolPath();
    if (spool.isEmpty()) {
        why = plat::pathFault(QStringLiteral("Cannot write"), dataFile(BoardDir::Dat, QStringLiteral("SPOOL.NET")));
        return false;
    }
    return plat::mayAppend(spool, why);
}

enum class Outcome { Sent, Refused, Failed };

QString nothingSent(const QString& why) { return QStringLiteral("Nothing was sent: ") + why; }

QString senderUnread(qint32 from) {
    return plat::fileFault(QStringLiteral("Cannot read"), userFileDatLayout().dosPath(),
                           QStringLiteral("the sender's record (user %1) could not be read").arg(from));
}

// One e-mail of a sending. `att` is the sending's stored attachment (or
// none); with `storeOwn` this message copies `attachmentPath` itself, once
// the recipient has been found. A refusal or a failure is told over
// `parent`, or with `quiet` only handed back in `why`.
//
// The send is one job (msgbase/SendJob.h): its record is written before its
// first change; a failure before the message is in takes back what it made,
// one after it leaves the rest to the next holder, and says so.
Outcome deliver(const Prepared& p, qint32 from, const QString& to, const QString& attachmentPath, bool storeOwn,
                Attachment att, bool saveCopy, QWidget* parent, bool quiet, QString& why) {
    Target t;
    QString refusal = p.unrouted;
    // Mail for this board would go out to the network, or the network's
    // mail stay here: nothing is written, not even a sequence number.
    if (!refusal.isEmpty() || !resolveTarget(to, p.own, t, refusal)) {
        if (quiet)
            why = refusal;
        else
            tell(parent, refusal);
        return Outcome::Refused;
    }
    // A file that keeps the send from being made: told and logged.
    const auto refuse = [&](const QString& reason) {
        why = reason;
        if (quiet) return Outcome::Refused;
        logError("SendEmail", nothingSent(reason));
        tell(parent, nothingSent(reason));
        why.clear();
        return Outcome::Refused;
    };
    qint16 flag = 0;
    User sender;
    if (from >= 1) sender = GetUser(from, flag);
    // The sender's record is what the message is signed with and what the
    // send counts on: unread, nothing is sent.
    if (flag != 0) return refuse(senderUnread(from));
    const QString fromName = senderName(sender, t);

    // One job on the board at a time, and a send cut short before is
    // finished first.
    mb::BoardJobLock sending;
    if (!sending.take(why, mb::BoardJobLock::kSendWaitMs)) return refuse(why);
    if (const mb::PendingSend left = mb::finishPendingSend(true); !left.ok)
        return refuse(QStringLiteral("an earlier send could not be finished: ") + left.error);
    else if (left.refused && !quiet)
        tell(parent, left.error);  // logged with the refusal; the record is set aside
    mb::settleSendMarks();
    if (!judgeSend(t.local, why)) return refuse(why);

    MessageHeader h = newHeader(p, from, fromName, t);

    mb::SendJob job;
    job.sender = from;
    job.local = t.local;
    job.saveCopy = saveCopy;
    job.text = p.text;
    job.header = rec::encodeRecord(h);
    bool recorded = false;
    // What failed before the message is in: what was made goes.
    const auto undo = [&](const QString& reason) {
        QString left;
        QString said = reason;
        if (recorded && !mb::takeBackSend(left))
            said += QStringLiteral("; what the send made stays until the next start takes it back (") + left +
                    QLatin1Char(')');
        why = said;
        if (!quiet) tell(parent, nothingSent(said));
        return Outcome::Failed;
    };
    const auto record = [&](QString& error) {
        if (!mb::writeSendJob(job, error)) return false;
        recorded = true;
        return true;
    };

    if (storeOwn) {
        const BeforeChange note = [&](bool makesFolder, const QString& copy, QString& error) {
            if (makesFolder) job.folderMade = true;
            job.attachment = copy;
            return record(error);
        };
        switch (storeAttachment(from, attachmentPath, att, why, note)) {
        case AttachOutcome::Refused:
            if (recorded) return undo(why);
            tell(parent, why);
            why.clear();
            return Outcome::Refused;
        case AttachOutcome::Failed:
            if (!recorded) return refuse(why);
            return undo(why);
        case AttachOutcome::None:
            break;
        case AttachOutcome::Stored:
            break;
        }
    }
    if (att.present()) {
        h.AttFileSize = att.size;
        h.AttFileName = att.name;
        h.AttFilePath = att.path;
    }
    job.header = rec::encodeRecord(h);
    // The record goes to the disk once, with the values the counters hold
    // before their raise; one that cannot be read yet is begun at the raise
    // (which says so if it still cannot).
    QString unread;
    mb::beginRaise(from, job.raise, unread);
    if (!record(why)) return recorded ? undo(why) : refuse(why);

    bool written = false;
    if (t.local) {
        // The number is taken with the message: a send that fails takes none.
        written = AppendMessage(QStringLiteral("EMAIL"), h, p.text, flag, Numbering::Next, &why) > 0 && flag == 0;
        if (!written && why.isEmpty()) why = QStringLiteral("The message could not be added to EMAIL");
    } else {
        h.MsgPos = 0;
        // The number and the spool's length are in the record before either
        // changes.
        written = TakeSeqNum([&](qint32 was, qint32 now, QString& error) {
            job.net.seqTaken = true;
            job.net.seqWas = was;
            job.net.seqNow = now;
            h.SysMsgNo = now;
            job.header = rec::encodeRecord(h);
            return record(error);
        }, why) != 0;
        written = written && mb::appendToSpool(rec::encodeRecord(h) + p.text, [&](qint64 length, QString& error) {
            job.net.spoolMarked = true;
            job.net.spoolSize = length;
            return record(error);
        }, why);
    }
    if (!written) return undo(why);
    // The next holder finds the message in the base; the record is not
    // written again.
    job.messageIn = true;
    job.copyUnwritten = true;
    job.header = rec::encodeRecord(h);
    if (t.local) {
        bool noticed = false;
        SendOneLine(fromName + QStringLiteral(" just sent you some email!"), t.userNo, -1, noticed);
    }
    const mb::SendRest rest = mb::completeSend(job);
    if (!rest.whole()) {
        QString said = QStringLiteral("The message was sent to ") + t.handle + QStringLiteral(", but");
        if (!rest.copyFailed.isEmpty())
            said += QStringLiteral(" its copy could not be saved in the Sent folder (") + rest.copyFailed + QLatin1Char(')');
        if (!rest.copyFailed.isEmpty() && !rest.countFailed.isEmpty()) said += QStringLiteral(" and");
        if (!rest.countFailed.isEmpty())
            said += QStringLiteral(" it is not yet counted in the statistics and the sender's e-mails (") +
                    rest.countFailed + QLatin1Char(')');
        said += QStringLiteral(". Ferro's next send or start, Mopper or ZELK32's start finish it.");
        logError("SendEmail", said);
        if (quiet)
            why = said;
        else
            tell(parent, said);
    }
    return Outcome::Sent;
}

bool readNodeUsers(QList<qint32>& users) {
    users.clear();
    const qint16 last = MainConfig.maxchannelno;
    if (last < 0) return true;
    // No node status file: nobody on line. A node past the file's end has
    // no user either.
    rec::RecordScan nodes;
    nodes.missing = plat::MissingFile::ReadsEmpty;
    const rec::ScanResult read = rec::eachRecord<Node>(
        controlDatLayout().dosPath(),
        [&users, last](const Node& node, qint64 index) {
            if (index > last) return false;
            users << node.usernumber;
            return true;
        },
        nodes);
    if (read.fault == rec::ScanFault::CannotOpen) {
        logError("SendOneLine", plat::fileFault(QStringLiteral("Cannot read"), controlDatLayout().dosPath(), read.reason));
        return false;
    }
    while (users.size() <= last) users << 0;
    return true;
}

QString queueFile(int node) { return dataFile(BoardDir::Control, QStringLiteral("IN%1.QUE").arg(node)); }

QString noticeLine(const QString& text) {
    return QStringLiteral("\x03") + QStringLiteral("6*** ") + QStringLiteral("\x03") + QStringLiteral("1") +
           text.left(kNoticeWidth);
}

// Appends the notice to IN<n>.QUE of every node `users` (who is on each
// node) has `user` on; user 0: every node with somebody on line.
bool tellNodes(const QString& text, qint32 user, const QList<qint32>& users) {
    const QString line = noticeLine(text);
    bool ok = true;
    for (qsizetype n = 0; n < users.size(); ++n) {
        const bool wanted = user > 0 ? users[n] == user : users[n] > 0;
        if (wanted && !WriteToFile(queueFile(int(n)), line, false)) ok = false;
    }
    return ok;
}

}  // namespace

// ---- network choices -------------------------------------------------------

QStringList FillNetList() {
    QStringList list{QStringLiteral("0,0,Local")};
    const QString board = networkListPath();
    const QString host = plat::hostPath(board);
    // A board without a network list has no networks: Local alone, nothing
    // wrong. A list that cannot be read is told, with the file and the
    // reason, once (it is read at every new message) until it can be again.
    const plat::WholeFile file = host.isEmpty() ? plat::WholeFile{{}, false, plat::ReadFault::CannotOpen,
                                                                  plat::pathFault(QStringLiteral("Cannot read"), board)}
                                                : plat::readWholeFile(host, plat::MissingFile::ReadsEmpty);
    const QString why = host.isEmpty() ? file.reason : plat::readFailure(file, board);
    tellFileOnce(file.ok(), QStringLiteral("read"), board, QStringLiteral("FillNetList"), logError.module(), why);
    if (!file.ok()) return list;
    for (const QString& line : plat::splitLines(file.bytes, plat::TextCode::Cp1252)) {
        if (line.trimmed().isEmpty()) continue;
        const QStringList fields = Explode(QStringLiteral(","), line, 8, 8);
        const qint16 type = ValInteger(fields[1]);
        qint16 flag = 0;
        if ((type == 1 || type == 3 || type == 4 || type == 9) &&
            !GetNetEntry(ValInteger(fields[0]), QStringLiteral("SYSTEMID"), flag).trimmed().isEmpty())
            list << fields[0].trimmed() + QLatin1Char(',') + fields[1].trimmed() + QLatin1Char(',') +
                        fields[2].trimmed();
        QCoreApplication::processEvents();
    }
    return list;
}

QString netListRow(const QString& entry) {
    const QStringList fields = Explode(QStringLiteral(","), entry, 3, 3);
    return fields[2].trimmed() + QStringLiteral(" (") + QString::number(ValInteger(fields[0])) + QLatin1Char(')');
}

// ---- one e-mail ------------------------------------------------------------

void SendEmail(const QString& fromUser, const QString& to, const QString& subject, const QString& text,
               const QString& attachment, bool saveCopy, bool& success, QWidget* parent) {
    success = false;
    const qint32 from = ValLong(fromUser);
    const Prepared p = prepare(subject, text);
    QString why;
    const Outcome o = deliver(p, from, to, attachment, true, Attachment{}, saveCopy, parent, false, why);
    if (o == Outcome::Failed) logError("SendEmail", nothingSent(why.isEmpty() ? QStringLiteral("Sending failed") : why));
    success = o == Outcome::Sent;
}

// ---- notices ---------------------------------------------------------------

void SendOneLine(const QString& text, qint32 user, qint16 node, bool& success) {
    success = false;
    if (text.trimmed().isEmpty()) return;
    if (user == 0 && node >= 0) {
        success = WriteToFile(queueFile(node), noticeLine(text), false);
        return;
    }
    QList<qint32> users;
    if (!readNodeUsers(users)) return;
    success = tellNodes(text, user, users);
}

// ---- all users -------------------------------------------------------------

bool AllUsersRule::matches(const User& u) const {
    switch (kind) {
    case Above: return u.securitylevel > level;
    case Below: return u.securitylevel < level;
    case Equal: return u.securitylevel == level;
    case Flag: return u.flags.toUpper().contains(letter);
    case Access: {
        qint16 flag = 0;
        return GetAccFlags(u.accflags, flag).contains(letter);
    }
    }
    return false;
}

AllUsersRule parseAllUsers(const QString& expression) {
    AllUsersRule r;
    QString e = expression.trimmed();
    e.remove(QLatin1Char(' '));
    if (e.size() <= 9) {
        r.refusal = QStringLiteral(
            "You are attempting to send a message to all users, but have not provided any parameters.");
        return r;
    }
    const QChar op = e[8];
    const QString value = e.mid(9).trimmed();
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    switch (op.unicode()) {
    case '>': r.kind = AllUsersRule::Above; break;
    case '<': r.kind = AllUsersRule::Below; break;
    case '=': r.kind = AllUsersRule::Equal; break;
    case '!': r.kind = AllUsersRule::Flag; break;
    case '$': r.kind = AllUsersRule::Access; break;
    default:
        r.refusal = QStringLiteral("Improper format to send to all users.\r\n"
                                   "Send to \"all users <>= securitylevel\" or \"all users !$ flag\".");
        return r;
    }
    if (value.isEmpty()) {
        r.refusal = QStringLiteral(
            "You are attempting to send a message to all users, but have not provided any parameters.");
    } else if (r.kind == AllUsersRule::Flag || r.kind == AllUsersRule::Access) {
        r.letter = value[0].toUpper();
    } else if (number.match(value).hasMatch()) {
        r.level = value.toDouble();
    } else {
        // Read as a number such a value would be 0 and pick nearly everybody.
        r.refusal = QStringLiteral("The security level to compare with must be a number.");
    }
    return r;
}

AllUsersResult SendAllUsers(qint32 fromUser, qint16 senderLevel, const QString& expression, const QString& subject,
                            const QString& text, const QString& attachment, bool& success, QWidget* parent,
                            const std::function<void(qint32 done, qint32 total)>& progress) {
    success = false;
    AllUsersResult result;
    if (senderLevel < 255) {
        tell(parent, kSysopOnly);
        return result;
    }
    const AllUsersRule rule = parseAllUsers(expression);
    if (!rule.ok()) {
        tell(parent, rule.refusal);
        return result;
    }
    const Prepared p = prepare(subject, text);
    if (!p.unrouted.isEmpty()) {
        tell(parent, p.unrouted);
        return result;
    }
    const auto told = [&](const QString& why) {
        logError("SendAllUsers", nothingSent(why));
        tell(parent, nothingSent(why));
        return result;
    };
    qint16 flag = 0;
    User sender;
    if (fromUser >= 1) sender = GetUser(fromUser, flag);
    if (flag != 0) return told(senderUnread(fromUser));

    // Every local message starts from this one; its recipient is set per
    // message.
    Target local;
    local.local = true;
    local.node = QStringLiteral("0");
    local.netId = 1;
    MessageHeader h = newHeader(p, fromUser, sender.handle.trimmed(), local);

    // The recipients, each user's forwarding followed, before anything is
    // written: the job's record names them all.
    mb::SendAllJob job;
    job.sender = fromUser;
    job.text = p.text;
    QList<MessageHeader> network;
    // What each local recipient is called, as read here: the messages take
    // it without reading his record again.
    QHash<qint32, QString> handles;
    QElapsedTimer pause;
    pause.start();
    // The users in one reading of the user file.
    rec::RecordScan scan;
    scan.missing = plat::MissingFile::ReadsEmpty;
    scan.between = [&] {
        if (pause.elapsed() >= 40) {
            QCoreApplication::processEvents();
            pause.restart();
        }
    };
    const rec::ScanResult read = rec::eachRecord<User>(userFileDatLayout().dosPath(), [&](const User& u, qint64 index) {
        const qint32 n = qint32(index + 1);
        if (u.securitylevel <= 0 || !rule.matches(u)) return true;
        ++result.matched;
        if (u.forwardmail != 1) {
            job.recipients << n;
            handles.insert(n, u.handle.trimmed());
            return true;
        }
        Target t;
        QString refusal;
        if (!resolveTarget(QString::number(n) + QStringLiteral("@0*0"), p.own, t, refusal)) {
            ++result.failed;
            logError("SendAllUsers", QStringLiteral("User %1: ").arg(n) + refusal);
        } else if (t.local) {
            job.recipients << t.userNo;
            handles.insert(t.userNo, t.handle);
        } else {
            MessageHeader nh = newHeader(p, fromUser, senderName(sender, t), t);
            nh.TimeStamp = h.TimeStamp;
            nh.Creation = h.Creation;
            job.recipients << 0;
            network << nh;
        }
        return true;
    }, scan);
    if (read.fault != rec::ScanFault::None && read.fault != rec::ScanFault::Missing)
        return told(read.message(userFileDatLayout().dosPath()));
    const auto report = [&] {
        tell(parent, QStringLiteral("Users matched: %1\r\nMessages sent: %2\r\nFailed: %3")
                         .arg(result.matched)
                         .arg(result.sent)
                         .arg(result.failed));
        success = result.sent > 0 && result.failed == 0;
        return result;
    };
    if (job.recipients.isEmpty()) return report();

    // One job on the board at a time, and a send cut short before is
    // finished first.
    mb::BoardJobLock sending;
    QString why;
    if (!sending.take(why, mb::BoardJobLock::kSendWaitMs)) return told(why);
    if (const mb::PendingSend left = mb::finishPendingSend(true); !left.ok)
        return told(QStringLiteral("an earlier send could not be finished: ") + left.error);
    else if (left.refused)
        tell(parent, left.error);  // logged with the refusal; the record is set aside
    mb::settleSendMarks();
    if (!judgeSend(true, why) || (!network.isEmpty() && !judgeSend(false, why))) return told(why);

    const auto headers = [&] {
        job.header = rec::encodeRecord(h);
        job.netHeaders.clear();
        for (MessageHeader nh : network) {
            nh.AttFileSize = h.AttFileSize;
            nh.AttFileName = h.AttFileName;
            nh.AttFilePath = h.AttFilePath;
            job.netHeaders << rec::encodeRecord(nh);
        }
    };
    headers();
    bool recorded = false;
    const BeforeChange note = [&](bool makesFolder, const QString& copy, QString& error) {
        if (makesFolder) job.folderMade = true;
        job.attachment = copy;
        if (!mb::writeSendAll(job, error)) return false;
        recorded = true;
        return true;
    };
    // Nothing of the job is left when its attachment cannot be stored.
    const auto takeBack = [&](const QString& reason) {
        QString said = reason, left;
        if (recorded && !mb::takeBackSendAll(job, left))
            said += QStringLiteral("; what the send made stays until the next start takes it back (") + left +
                    QLatin1Char(')');
        return told(said);
    };
    Attachment att;
    switch (storeAttachment(fromUser, attachment, att, why, note)) {
    case AttachOutcome::Refused:
        if (recorded) return takeBack(why);
        tell(parent, why);
        return result;
    case AttachOutcome::Failed: return takeBack(why);
    case AttachOutcome::None: break;
    case AttachOutcome::Stored:
        h.AttFileSize = att.size;
        h.AttFileName = att.name;
        h.AttFilePath = att.path;
        break;
    }
    headers();
    job.stored = true;
    // The reading of the users and the checks above ran since the window's
    // events last did; the record's sync, which may take long on a busy
    // disk, does not add to them.
    QCoreApplication::processEvents();
    if (!mb::writeSendAll(job, why)) return takeBack(why);

    // The recipients' nodes are told; who is on which node is read again
    // after each batch.
    const QString notice = h.FromHandle + QStringLiteral(" just sent you some email!");
    QList<qint32> online;
    bool onlineKnown = readNodeUsers(online);
    mb::SendAllHooks hooks;
    hooks.handleOf = [&](qint32 user) { return handles.value(user); };
    hooks.delivered = [&](qint32 user) {
        if (onlineKnown) tellNodes(notice, user, online);
    };
    hooks.between = [] { QCoreApplication::processEvents(); };
    hooks.progress = [&](qint32 done, qint32 total) {
        if (progress) progress(done, total);
        QCoreApplication::processEvents();
        onlineKnown = readNodeUsers(online);
    };
    const bool whole = mb::runSendAll(job, hooks, why);
    result.sent = job.written();
    result.failed += job.failed + (job.raising ? job.batchFailed : 0);
    if (!whole) {
        const qint32 total = qint32(job.recipients.size());
        // Every recipient gone through: only the counters or the job's end
        // are left for the next holder.
        // Every batch settled (its counters raised): only the job's end is
        // left, and the box says no more than that.
        const QString said =
            job.reached() < total
                ? QStringLiteral("The message was sent to %1 of %2 users; the rest could not be sent now (")
                          .arg(job.written())
                          .arg(total) +
                      why + QStringLiteral("). Ferro's next send or start, Mopper or ZELK32's start send it to them.")
            : !job.raising
                ? QStringLiteral("The message was sent to %1 users and counted in the statistics and the sender's "
                                 "e-mails, but the send could not be ended (")
                          .arg(job.written()) +
                      why + QStringLiteral("). Ferro's next send or start, Mopper or ZELK32's start end it.")
                : QStringLiteral("The message was sent to %1 users, but it is not yet counted in the statistics and "
                                 "the sender's e-mails (")
                          .arg(job.written()) +
                      why + QStringLiteral("). Ferro's next send or start, Mopper or ZELK32's start count it.");
        logError("SendAllUsers", said);
        tell(parent, said);
        result.failed += total - job.reached();
        success = false;
        return result;
    }
    return report();
}

// ---- pieces ------------------------------------------------------------------

qint32 findActiveUser(const QString& name, bool realName, QString* error) {
    return realName ? FindRealName(name, error) : FindHandle(name, error);
}

QString uniqueShortName(const QString& hostDir, const QString& fileName) {
    // Characters a DOS name may hold; anything else becomes "_", blanks
    // and extra dots go.
    auto clean = [](const QString& s) {
        static const QString extra = QStringLiteral("!#$%&'()-@^_`{}~");
        QString out;
        for (const QChar c : s) {
            if (c == QLatin1Char(' ') || c == QLatin1Char('.')) continue;
            const bool ok = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || extra.contains(c);
            out += ok ? c : QLatin1Char('_');
        }
        return out;
    };
    const QString upper = fileName.trimmed().toUpper();
    const qsizetype dot = upper.lastIndexOf(QLatin1Char('.'));
    const QString rawBase = dot >= 0 ? upper.left(dot) : upper;
    const QString rawExt = dot >= 0 ? upper.mid(dot + 1) : QString();
    QString base = clean(rawBase);
    const QString ext = clean(rawExt).left(3);
    const bool shortAlready = !base.isEmpty() && base == rawBase && base.size() <= 8 && ext == rawExt;

    QSet<QString> taken;
    const QStringList present = QDir(hostDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString& name : present) taken.insert(name.toUpper());
    auto join = [&](const QString& b) { return ext.isEmpty() ? b : b + QLatin1Char('.') + ext; };
    if (shortAlready && !taken.contains(join(base))) return join(base);
    if (base.isEmpty()) base = QStringLiteral("FILE");
    for (int n = 1;; ++n) {
        const QString tail = QLatin1Char('~') + QString::number(n);
        const QString candidate = join(base.left(8 - tail.size()) + tail);
        if (!taken.contains(candidate)) return candidate;
    }
}

}  // namespace outmail

}  // namespace ferro
