#pragma once
// Test support for Ferro's windows: mail written straight into a base on
// disk, a small user file, the board's network files, and the clean-up of
// the mail reader's process-wide values between tests.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include "mailreader/FerroMessage.h"
#include "mailreader/FerroState.h"
#include "msgbase/MessageBase.h"
#include "msgbase/MessageHeader.h"
#include "shared/Globals.h"
#include "shared/RecordsCore.h"
#include "shared/RecordsStatus.h"
#include "tests/common/TempBoard.h"

namespace ferrofx {

struct Mail {
    qint32 from = 2;
    qint32 to = 1;
    QString subject = QStringLiteral("Hello");
    QByteArray text = "Hi there\r\n";
    qint16 deleted = 0;
    qint32 offline = 0;
    QString attName;
    qint32 attSize = 0;
    qint16 fromNet = 1, toNet = 1;
    QString fromNode = QStringLiteral("0"), toNode = QStringLiteral("0");
    qint32 timeStamp = 1781416086;
    qint32 sysMsgNo = 100;
    QString creation = QStringLiteral("Mon Dec 14, 2026 05:48:06 +0100");

    Mail& From(qint32 v) { from = v; return *this; }
    Mail& To(qint32 v) { to = v; return *this; }
    Mail& Subject(const QString& v) { subject = v; return *this; }
    Mail& Text(const QByteArray& v) { text = v; return *this; }
    Mail& Deleted(qint16 v) { deleted = v; return *this; }
    Mail& Read(qint32 v = 1) { offline = v; return *this; }
    Mail& Attach(const QString& name, qint32 size) { attName = name; attSize = size; return *this; }
    Mail& Nets(qint16 f, qint16 t) { fromNet = f; toNet = t; return *this; }
    Mail& Stamp(qint32 v) { timeStamp = v; return *this; }
    Mail& Seq(qint32 v) { sysMsgNo = v; return *this; }
};

inline QString handleOf(qint32 user) { return QStringLiteral("User %1").arg(user); }

inline MessageHeader header(const Mail& m) {
    MessageHeader h = rec::freshRecord<MessageHeader>();
    h.FromUserNo = m.from;
    h.ToUserNo = m.to;
    h.FromHandle = handleOf(m.from);
    h.ToHandle = handleOf(m.to);
    h.FromNetNode = m.fromNode;
    h.ToNetNode = m.toNode;
    h.FromNetId = m.fromNet;
    h.ToNetId = m.toNet;
    h.TimeStamp = m.timeStamp;
    h.SysMsgNo = m.sysMsgNo;
    h.Subject = m.subject;
    h.Deleted = m.deleted;
    h.Creation = m.creation;
    h.Offline = m.offline;
    h.AttFileSize = m.attSize;
    h.AttFileName = m.attName;
    h.Filename = QStringLiteral("EMAIL");
    return h;
}

// The header and text files of a base holding the mails in order.
inline void baseImages(const QList<Mail>& mails, QByteArray& dat, QByteArray& bin) {
    dat.clear();
    bin.clear();
    qint32 seq = 0;
    for (const Mail& m : mails) {
        MessageHeader h = header(m);
        if (h.SysMsgNo == 100) h.SysMsgNo = 100 + seq;
        ++seq;
        h.MsgPos = qint32(bin.size() + 1);
        h.MsgLength = qint32(m.text.size());
        dat += rec::encodeRecord(h);
        bin += m.text;
    }
}

// <db>/<name>.DAT and .BIN holding the mails in order.
inline void writeBase(const TempBoard& b, const QString& name, const QList<Mail>& mails) {
    QByteArray dat, bin;
    baseImages(mails, dat, bin);
    b.write(QStringLiteral("db/") + name + QStringLiteral(".DAT"), dat);
    b.write(QStringLiteral("db/") + name + QStringLiteral(".BIN"), bin);
}

// The message record n of the current folder's base holds now, named by
// its identity as a row of the list names it.
inline MessageRef messageAt(qint32 n) {
    qint16 flag = 0;
    return {n, MessageKey::of(GetMessageInfo(ferro::currentBase(), n, flag))};
}

// That message's header.
inline MessageHeader headerAt(qint32 n) {
    qint16 flag = 0;
    return GetMessageInfo(ferro::currentBase(), n, flag);
}

// That message as a command finds it, with its text.
inline ferro::FoundMessage foundAt(qint32 n) {
    MessageRef m = messageAt(n);
    return ferro::findMessage(m, true);
}

inline QList<MessageHeader> readHeaders(const TempBoard& b, const QString& name) {
    const QByteArray dat = b.read(QStringLiteral("db/") + name + QStringLiteral(".DAT"));
    QList<MessageHeader> out;
    for (qsizetype off = 0; off + mb::kHeaderLength <= dat.size(); off += mb::kHeaderLength)
        out << rec::decodeRecord<MessageHeader>(dat.mid(off, mb::kHeaderLength));
    return out;
}

// USERFILE.DAT with users 1..n: handle "User <i>", real name "Real <i>",
// security level 255 for user 1 and 10 for the others unless given.
inline void writeUsers(const TempBoard& b, int n, const QList<qint16>& levels = {}) {
    QByteArray all;
    for (int i = 1; i <= n; ++i) {
        User u = rec::freshRecord<User>();
        u.handle = handleOf(i);
        u.realname = QStringLiteral("Real %1").arg(i);
        u.securitylevel = i - 1 < levels.size() ? levels[i - 1] : (i == 1 ? 255 : 10);
        all += rec::encodeRecord(u);
    }
    b.write(QStringLiteral("dat/USERFILE.DAT"), all);
}

inline void writeMainCfg(const TempBoard& b) {
    MainCfg c = rec::freshRecord<MainCfg>();
    c.bbsname = QStringLiteral("Test Board");
    c.netlowtime = QStringLiteral("00:00");
    c.nethightime = QStringLiteral("00:00");
    b.write(QStringLiteral("main/MAIN.CFG"), rec::encodeRecord(c));
}

// NETWORKS.LST naming networks 1 and 2, NET.1 with this board's address.
inline void writeNetworks(const TempBoard& b, const QByteArray& systemId = "77") {
    b.write(QStringLiteral("dat/NETWORKS.LST"), "1,1,ZelkNet,-\r\n2,2,FarNet,-\r\n3,3,,-\r\n");
    b.write(QStringLiteral("dat/NET.1"), "SYSTEMID=" + systemId + "\r\n");
}

// Runs `act` on the modal dialog of type T as soon as it is the active
// modal window (checked from the event loop, so also inside its exec()).
template <class T, class F>
void whenModal(F act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
        if (T* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}

// Resets what the mail reader keeps for the whole run.
inline void resetFerroState() {
    ferro::CurrentUser = 1;
    ferro::CurrentUserRecord = User{};
    ferro::CurrentMessage = {};
    ferro::CurrentListIndex = 0;
    ferro::ReplyMode = false;
    ferro::MessageSent = false;
    ferro::DialogParameter.clear();
    CurrentFolder = 1;
    ProgramVersion = QStringLiteral("1.0.060711");
}

// Bob's unread message to the sysop, appended to the e-mail base: the
// message a reader opens and takes the sender of. The base's answer.
inline qint16 mailFromBob() {
    MessageHeader h = rec::freshRecord<MessageHeader>();
    h.FromUserNo = 2;
    h.ToUserNo = 1;
    h.FromHandle = QStringLiteral("Bob");
    h.ToHandle = QStringLiteral("Sysop");
    h.FromNetNode = QStringLiteral("100");
    h.ToNetNode = QStringLiteral("0");
    h.FromNetId = 1;
    h.ToNetId = 1;
    h.Subject = QStringLiteral("Question");
    qint16 flag = 0;
    AppendMessage("EMAIL", h, QByteArray("Lunch today?\r\n"), flag);
    return flag;
}

}  // namespace ferrofx
