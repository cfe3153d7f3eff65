#include "shared/RecordsBoard.h"

#include <QtEndian>

#include "platform/CodePage.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"
#include "shared/RecordsCore.h"

namespace rec {

QString rightTrimmedText(const char* p, int width) {
    const QString s = plat::fromCp1252(p, width);
    qsizetype e = s.size();
    while (e > 0 && (s[e - 1] == QLatin1Char(' ') || s[e - 1] == QChar(0))) --e;
    return s.left(e);
}

}  // namespace rec

namespace {

QString mainFile(const char* name) { return dataFile(BoardDir::Main, QString::fromLatin1(name)); }

QString textDatFile(qint16 section) {
    return dataFile(BoardDir::Dat, QStringLiteral("TEXT%1.DAT").arg(section));
}

}  // namespace

ChannelsCfg GetChannelsCfg(qint16 node, qint16& flag) {
    return rec::getRecord<ChannelsCfg>(mainFile("CHANNELS.CFG"), node, flag, "GetChannelsCfg");
}
void PutChannelsCfg(qint16 node, const ChannelsCfg& r, qint16& flag) {
    rec::putRecord(mainFile("CHANNELS.CFG"), node, r, flag, "PutChannelsCfg");
}

ChannelXCfg GetChannelXCfg(qint16 node, qint16& flag) {
    return rec::getRecord<ChannelXCfg>(mainFile("CHANNELX.CFG"), node, flag, "GetChannelXCfg");
}
void PutChannelXCfg(qint16 node, const ChannelXCfg& r, qint16& flag) {
    rec::putRecord(mainFile("CHANNELX.CFG"), node, r, flag, "PutChannelXCfg");
}

DownloadCfg GetDownloadCfg(qint16 n, qint16& flag) {
    return rec::getRecord<DownloadCfg>(mainFile("DOWNLOAD.CFG"), n, flag, "GetDownloadCfg");
}
void PutDownloadCfg(qint16 n, const DownloadCfg& r, qint16& flag) {
    rec::putRecord(mainFile("DOWNLOAD.CFG"), n, r, flag, "PutDownloadCfg");
}

UploadCfg GetUploadCfg(qint16 n, qint16& flag) {
    return rec::getRecord<UploadCfg>(mainFile("UPLOAD.CFG"), n, flag, "GetUploadCfg");
}
void PutUploadCfg(qint32 n, const UploadCfg& r, qint16& flag) {
    rec::putRecord(mainFile("UPLOAD.CFG"), n, r, flag, "PutUploadCfg");
}

DoorsCfg GetDoorsCfg(qint16 n, qint16& flag) {
    return rec::getRecord<DoorsCfg>(mainFile("DOORS.CFG"), n, flag, "GetDoorsCfg");
}
void PutDoorsCfg(qint16 n, const DoorsCfg& r, qint16& flag) {
    rec::putRecord(mainFile("DOORS.CFG"), n, r, flag, "PutDoorsCfg");
}

EventsCfg GetEventsCfg(qint16 n, qint16& flag) {
    EventsCfg r = rec::getRecord<EventsCfg>(mainFile("EVENTS.CFG"), n, flag, "GetEventsCfg");
    if (flag == 0) r.evttime = NormaliseTime(r.evttime);
    return r;
}
void PutEventsCfg(qint16 n, const EventsCfg& r, qint16& flag) {
    rec::putRecord(mainFile("EVENTS.CFG"), n, r, flag, "PutEventsCfg");
}

QuickValCfg GetQuickValCfg(qint16 n, qint16& flag) {
    return rec::getRecord<QuickValCfg>(mainFile("QUICKVAL.CFG"), n, flag, "GetQuickValCfg");
}
void PutQuickValCfg(qint16 n, const QuickValCfg& r, qint16& flag) {
    rec::putRecord(mainFile("QUICKVAL.CFG"), n, r, flag, "PutQuickValCfg");
}

MultiFBXCfg GetMultiFBXCfg(qint16 n, qint16& flag) {
    return rec::getRecord<MultiFBXCfg>(mainFile("MULTIFBX.CFG"), n, flag, "GetMultiFBXCfg");
}
void PutMultiFBXCfg(qint16 n, const MultiFBXCfg& r, qint16& flag) {
    rec::putRecord(mainFile("MULTIFBX.CFG"), n, r, flag, "PutMultiFBXCfg");
}

RandomCfg GetRandomCfg(qint16 n, qint16& flag) {
    return rec::getRecord<RandomCfg>(mainFile("RANDOM.CFG"), n, flag, "GetRandomCfg");
}
void PutRandomCfg(qint16 n, const RandomCfg& r, qint16& flag) {
    rec::putRecord(mainFile("RANDOM.CFG"), n, r, flag, "PutRandomCfg");
}

TextSectCfg GetTextSectCfg(qint16 n, qint16& flag) {
    return rec::getRecord<TextSectCfg>(mainFile("TEXTSECT.CFG"), n, flag, "GetTextSectCfg");
}
void PutTextSectCfg(qint16 n, const TextSectCfg& r, qint16& flag) {
    rec::putRecord(mainFile("TEXTSECT.CFG"), n, r, flag, "PutTextSectCfg");
}

TextDat GetTextDat(qint16 section, qint16 n, qint16& flag) {
    return rec::getRecord<TextDat>(textDatFile(section), n, flag, "GetTextDat");
}
void PutTextDat(qint16 section, qint16 n, const TextDat& r, qint16& flag) {
    rec::putRecord(textDatFile(section), n, r, flag, "PutTextDat");
}

VoteCfg GetVoteCfg(qint16 n, qint16& flag) {
    return rec::getRecord<VoteCfg>(mainFile("VOTE.CFG"), n, flag, "GetVoteCfg");
}
void PutVoteCfg(qint16 n, const VoteCfg& r, qint16& flag) {
    rec::putRecord(mainFile("VOTE.CFG"), n, r, flag, "PutVoteCfg");
}

void PutUserVote(qint32 user, qint16 question, qint16 answer, qint16& flag) {
    // Records of two bytes: the user's slot is the first half of record
    // 2*user-1, i.e. byte 4*(user-1).
    QByteArray image(2, '\0');
    qToLittleEndian<qint16>(answer, image.data());
    const QString path = dataFile(BoardDir::Dat, QStringLiteral("VOTE%1.DAT").arg(question));
    rec::putRecordBytes(path, 2, 2 * qint64(user) - 1, image, flag, "PutUserVote");
}
