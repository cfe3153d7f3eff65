#pragma once
// The 582-byte header record of every message base <name>.DAT, and of each
// SPOOL.NET entry. Record n is message n; its text is MsgLength bytes at the
// 1-based position MsgPos of <name>.BIN.
#include <QString>

#include "shared/Record.h"

namespace mb {
// Offsets of the members the packer, the cleaner and the message list work
// on straight in the record image, without decoding the whole record.
constexpr int kHeaderLength = 582;
constexpr int kOffFromUserNo = 0;
constexpr int kOffToUserNo = 4;
constexpr int kOffFromHandle = 8;
constexpr int kOffToHandle = 48;
constexpr int kOffToNetId = 250;
constexpr int kOffTimeStamp = 252;
constexpr int kOffSysMsgNo = 256;
constexpr int kOffSubject = 268;
constexpr int kOffDeleted = 332;
constexpr int kOffCreation = 334;
constexpr int kOffOffline = 374;
constexpr int kOffAttFileName = 382;
constexpr int kOffMsgFlags = 458;
constexpr int kOffMsgPos = 478;
constexpr int kOffMsgLength = 482;
// MsgFlags bit: never removed when a base is trimmed to its maximum size.
constexpr qint32 kFlagKeep = 0x4000;
}  // namespace mb

struct MessageHeader : rec::RecordImage<mb::kHeaderLength> {
    qint32 FromUserNo = 0;
    qint32 ToUserNo = 0;
    QString FromHandle;
    QString ToHandle;
    QString FromNetNode;
    QString ToNetNode;
    qint16 FromNetId = 0;  // 1 = this board
    qint16 ToNetId = 0;
    qint32 TimeStamp = 0;  // seconds since 1970-01-01 on the local clock
    qint32 SysMsgNo = 0;   // from DBSEQ.DAT
    qint32 ThreadBk = 0;
    qint32 ThreadBkN = 0;
    QString Subject;       // in ONELINE the whole notice
    qint16 Deleted = 0;    // non-zero: removed by the next packing
    QString Creation;      // "ddd mmm dd, yyyy hh:nn:ss +hhmm"
    qint32 Offline = 0;    // 0 unread, 1 read
    qint32 AttFileSize = 0;
    QString AttFileName;
    QString AttFilePath;
    qint32 MsgFlags = 0;
    qint32 Reserved1 = 0;
    qint32 DbId = 0;
    QString Filename;      // base the record was written for
    qint32 MsgPos = 0;     // 1-based position in <name>.BIN; 0 in SPOOL.NET
    qint32 MsgLength = 0;
    qint16 OriginNet = 0;
    qint16 FidoFlags = 0;
    qint32 OriginNode = 0;
    QString Reserved2;
    QString Reserved3;

    template <class V> void fields(V& v) {
        v.i32(mb::kOffFromUserNo, FromUserNo);
        v.i32(mb::kOffToUserNo, ToUserNo);
        v.text(mb::kOffFromHandle, 40, FromHandle);
        v.text(mb::kOffToHandle, 40, ToHandle);
        v.text(88, 80, FromNetNode);
        v.text(168, 80, ToNetNode);
        v.i16(248, FromNetId);
        v.i16(mb::kOffToNetId, ToNetId);
        v.i32(mb::kOffTimeStamp, TimeStamp);
        v.i32(256, SysMsgNo);
        v.i32(260, ThreadBk);
        v.i32(264, ThreadBkN);
        v.text(mb::kOffSubject, 64, Subject);
        v.i16(mb::kOffDeleted, Deleted);
        v.text(mb::kOffCreation, 40, Creation);
        v.i32(mb::kOffOffline, Offline);
        v.i32(378, AttFileSize);
        v.text(mb::kOffAttFileName, 12, AttFileName);
        v.text(394, 64, AttFilePath);
        v.i32(mb::kOffMsgFlags, MsgFlags);
        v.i32(462, Reserved1);
        v.i32(466, DbId);
        v.text(470, 8, Filename);
        v.i32(mb::kOffMsgPos, MsgPos);
        v.i32(mb::kOffMsgLength, MsgLength);
        v.i16(486, OriginNet);
        v.i16(488, FidoFlags);
        v.i32(490, OriginNode);
        v.text(494, 24, Reserved2);
        v.text(518, 64, Reserved3);
    }
};
