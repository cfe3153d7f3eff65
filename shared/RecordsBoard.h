#pragma once
// The board's node channel, run-list and content records: CHANNELS.CFG,
// CHANNELX.CFG, DOORS.CFG, DOWNLOAD.CFG, UPLOAD.CFG, EVENTS.CFG, QUICKVAL.CFG,
// MULTIFBX.CFG, RANDOM.CFG, TEXTSECT.CFG, VOTE.CFG (main directory) and the
// per-item files TEXT<n>.DAT and VOTE<n>.DAT (dat directory).
//
// Bytes no member names (the channel spares, the doors' last three bytes)
// travel through every read and write unchanged.
#include <QString>
#include <array>
#include <type_traits>

#include "shared/Record.h"
#include "shared/RecordFile.h"

namespace rec {

// A text whose leading blanks belong to it (the lines of a random message):
// read with only trailing blanks and NULs removed; written back untouched
// while the value still matches, else padded with blanks on the right.
// The record's own image (`raw`) is what the codec decodes from and encodes
// over, so it is consulted directly here.
QString rightTrimmedText(const char* p, int width);

template <class V, size_t L>
void leadingBlankText(V& v, const std::array<char, L>& raw, int off, int width, QString& s) {
    if constexpr (std::is_same_v<V, Decoder>) {
        s = rightTrimmedText(raw.data() + off, width);
    } else if constexpr (std::is_same_v<V, Encoder>) {
        if (rightTrimmedText(raw.data() + off, width) == s) return;
        // The codec keeps stored bytes whose fully trimmed form equals the
        // value; blanking first makes it write the value as given.
        v.text(off, width, QString());
        v.text(off, width, s);
    } else {
        v.text(off, width, s);
    }
}

}  // namespace rec

// Record n of <main>\CHANNELS.CFG is node n.
struct ChannelsCfg : rec::RecordImage<64> {
    QString init1;          // first modem initialisation string
    qint32 baudrate = 0;    // highest rate the node supports
    qint16 lockedbaud = 0;  // 1: the rate is locked
    qint16 rtscts = 0;      // choice index: hardware handshake
    qint16 serialport = 0;  // choice index: 0 "Local", 1-8 COM, ..., 65 "Fossil Device 0"
    qint16 baseaddy = 0;    // port base address
    qint16 irq = 0;
    qint32 minbaud = 0;     // lowest rate allowed to connect
    template <class V> void fields(V& v) {
        v.text(0, 40, init1);
        v.i32(40, baudrate);
        v.i16(44, lockedbaud);
        v.i16(46, rtscts);
        v.i16(48, serialport);
        v.i16(52, baseaddy);
        v.i16(54, irq);
        v.i32(56, minbaud);
        v.reserved(60, 4, rec::Reserved::Carry);  // an unnamed text
    }
};

// Record n of <main>\CHANNELX.CFG is node n.
struct ChannelXCfg : rec::RecordImage<204> {
    QString init1, init2, init3;
    QString answer, dial, offhook;  // modem commands
    qint32 baudrate = 0;
    qint16 lockedbaud = 0, rtscts = 0, serialport = 0, baseaddy = 0, irq = 0;
    qint32 minbaud = 0;
    template <class V> void fields(V& v) {
        v.text(0, 40, init1);
        v.text(40, 40, init2);
        v.text(80, 40, init3);
        v.text(120, 20, answer);
        v.text(140, 20, dial);
        v.text(160, 20, offhook);
        v.i32(180, baudrate);
        v.i16(184, lockedbaud);
        v.i16(186, rtscts);
        v.i16(188, serialport);
        v.i16(192, baseaddy);
        v.i16(194, irq);
        v.i32(196, minbaud);
        v.reserved(200, 4, rec::Reserved::Carry);  // an unnamed text
    }
};

// One transfer protocol of DOWNLOAD.CFG or UPLOAD.CFG, in list order.
struct ProtocolCfg : rec::RecordImage<73> {
    QString hotkey;      // key that selects the protocol (upper case)
    QString desc;
    quint8 batch = 0;    // stored as code 1 (yes) or 0 (no)
    QString cmd;         // command line (upper case)
    // Any byte other than 0 counts as batch-capable.
    bool batchCapable() const { return batch != 0; }
    template <class V> void fields(V& v) {
        v.text(0, 1, hotkey);
        v.text(1, 23, desc);
        v.byte(24, batch);
        v.text(25, 48, cmd);
    }
};
using DownloadCfg = ProtocolCfg;
using UploadCfg = ProtocolCfg;

// One door of DOORS.CFG.
struct DoorsCfg : rec::RecordImage<74> {
    QString doordesc;
    QString doorcommand;        // upper case
    qint16 doorminsl = 0;
    QString dooraccflag;        // "A".."Z", empty (stored blank) for none
    qint16 doorsingleuser = 0;  // 1: one caller at a time
    qint16 doorcredits = 0;
    template <class V> void fields(V& v) {
        v.text(0, 32, doordesc);
        v.text(32, 32, doorcommand);
        v.i16(64, doorminsl);
        v.text(66, 1, dooraccflag);
        v.i16(67, doorsingleuser);
        v.i16(69, doorcredits);
    }
};

// One timed event of EVENTS.CFG.
struct EventsCfg : rec::RecordImage<45> {
    QString evttime;     // "HH:MM"
    QString evtdate;     // "yymmdd" of the last run
    qint16 evttype = 0;  // choice index: hard or soft
    QString evtcommand;  // upper case
    template <class V> void fields(V& v) {
        v.text(0, 5, evttime);
        v.text(5, 6, evtdate);
        v.i16(11, evttype);
        v.text(13, 32, evtcommand);
    }
};

// Record n of QUICKVAL.CFG is quick-validation profile n (1-9).
struct QuickValCfg : rec::RecordImage<8> {
    qint16 seclevel = 0;
    qint16 timelimit = 0;
    qint32 accflags = 0;  // bit 0 = A ... bit 25 = Z
    template <class V> void fields(V& v) {
        v.i16(0, seclevel);
        v.i16(2, timelimit);
        v.i32(4, accflags);
    }
};

// One multi-feedback profile of MULTIFBX.CFG.
struct MultiFBXCfg : rec::RecordImage<166> {
    QString multifbdesc;
    QString multifbhandle;    // user who receives the feedback
    qint32 multifbuser = 0;   // that user's number
    QString multifbaddress;   // network address to send to
    qint16 multifbnetno = 0;  // network to send over
    template <class V> void fields(V& v) {
        v.text(0, 40, multifbdesc);
        v.text(40, 40, multifbhandle);
        v.i32(80, multifbuser);
        v.text(84, 80, multifbaddress);
        v.i16(164, multifbnetno);
    }
};

// One random message of RANDOM.CFG: three lines whose leading blanks indent
// the message; only trailing blanks are padding.
struct RandomCfg : rec::RecordImage<210> {
    QString randomline1, randomline2, randomline3;
    template <class V> void fields(V& v) {
        rec::leadingBlankText(v, raw, 0, 70, randomline1);
        rec::leadingBlankText(v, raw, 70, 70, randomline2);
        rec::leadingBlankText(v, raw, 140, 70, randomline3);
    }
};

// Record n of TEXTSECT.CFG is text section n.
struct TextSectCfg : rec::RecordImage<67> {
    QString textsectdesc;
    QString textsectpath;      // upper case, no trailing backslash
    qint16 textsectminsl = 0;
    QString textsectaccflag;   // "A".."Z", empty (stored blank) for none
    template <class V> void fields(V& v) {
        v.text(0, 32, textsectdesc);
        v.text(32, 32, textsectpath);
        v.i16(64, textsectminsl);
        v.text(66, 1, textsectaccflag);
    }
};

// One bulletin of <dat>\TEXT<n>.DAT (text section n).
struct TextDat : rec::RecordImage<44> {
    QString description;
    QString filename;  // inside the section's folder, upper case
    template <class V> void fields(V& v) {
        v.text(0, 32, description);
        v.text(32, 12, filename);
    }
};

// Record n of VOTE.CFG is voting question n.
struct VoteCfg : rec::RecordImage<546> {
    QString votequestion;
    qint16 voterespcount = 0;           // how many of the eight responses are not empty
    std::array<QString, 8> voteresp;    // voteresp1..voteresp8
    template <class V> void fields(V& v) {
        v.text(0, 64, votequestion);
        v.i16(64, voterespcount);
        for (int i = 0; i < 8; ++i) v.text(66 + 60 * i, 60, voteresp[size_t(i)]);
    }
};

// Each file as its routines and its editor see it: the one place its name,
// record length and routine names are written. The key field takes the
// list's delete marker; the files of a fixed count of records have none.
RecordFileLayout channelsCfgLayout();
RecordFileLayout channelXCfgLayout();
RecordFileLayout downloadCfgLayout();
RecordFileLayout uploadCfgLayout();
RecordFileLayout doorsCfgLayout();
RecordFileLayout eventsCfgLayout();
RecordFileLayout quickValCfgLayout();
RecordFileLayout multiFBXCfgLayout();
RecordFileLayout randomCfgLayout();
RecordFileLayout textSectCfgLayout();
RecordFileLayout voteCfgLayout();
// The bulletins of text section s: TEXT<s>.DAT, one of textDatFiles().
RecordFileLayout textDatLayout(int section);

// Files that belong by number to the records of a list: "<stem><n><ext>"
// in one directory.
struct NumberedName {
    BoardDir dir = BoardDir::Dat;
    QString stem;
    QString extension;
    QString dosPath(int n) const;
};
// TEXT<s>.DAT: the bulletins of text section s.
NumberedName textDatFiles();
// VOTE<q>.DAT: the users' answers to voting question q.
NumberedName voteDatFiles();

ChannelsCfg GetChannelsCfg(qint16 node, qint16& flag);
void PutChannelsCfg(qint16 node, const ChannelsCfg& r, qint16& flag);
ChannelXCfg GetChannelXCfg(qint16 node, qint16& flag);
void PutChannelXCfg(qint16 node, const ChannelXCfg& r, qint16& flag);
DownloadCfg GetDownloadCfg(qint16 n, qint16& flag);
void PutDownloadCfg(qint16 n, const DownloadCfg& r, qint16& flag);
UploadCfg GetUploadCfg(qint16 n, qint16& flag);
void PutUploadCfg(qint32 n, const UploadCfg& r, qint16& flag);
DoorsCfg GetDoorsCfg(qint16 n, qint16& flag);
void PutDoorsCfg(qint16 n, const DoorsCfg& r, qint16& flag);
// evttime comes back normalised to "HH:MM" (NormaliseTime); the file keeps
// what was stored.
EventsCfg GetEventsCfg(qint16 n, qint16& flag);
void PutEventsCfg(qint16 n, const EventsCfg& r, qint16& flag);
QuickValCfg GetQuickValCfg(qint16 n, qint16& flag);
void PutQuickValCfg(qint16 n, const QuickValCfg& r, qint16& flag);

MultiFBXCfg GetMultiFBXCfg(qint16 n, qint16& flag);
void PutMultiFBXCfg(qint16 n, const MultiFBXCfg& r, qint16& flag);
RandomCfg GetRandomCfg(qint16 n, qint16& flag);
void PutRandomCfg(qint16 n, const RandomCfg& r, qint16& flag);
TextSectCfg GetTextSectCfg(qint16 n, qint16& flag);
void PutTextSectCfg(qint16 n, const TextSectCfg& r, qint16& flag);
// Bulletin n of <dat>\TEXT<section>.DAT.
TextDat GetTextDat(qint16 section, qint16 n, qint16& flag);
void PutTextDat(qint16 section, qint16 n, const TextDat& r, qint16& flag);
VoteCfg GetVoteCfg(qint16 n, qint16& flag);
void PutVoteCfg(qint16 n, const VoteCfg& r, qint16& flag);

// The user's answer to voting question n: the 16-bit value at byte
// 4*(user-1) of <dat>\VOTE<n>.DAT (the following two bytes are the board's
// and are left alone). The file is created when missing.
void PutUserVote(qint32 user, qint16 question, qint16 answer, qint16& flag);

// A record of VOTE<n>.DAT: one 16-bit answer.
struct VoteAnswer : rec::RecordImage<2> {
    qint16 answer = 0;
    template <class V> void fields(V& v) { v.i16(0, answer); }
};
