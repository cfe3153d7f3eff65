#include "shared/RecordsBoard.h"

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

// A list of the main directory whose routines are Get<routine> and
// Put<routine>.
template <class R, class... Key>
RecordFileLayout mainList(const char* name, const char* routine, Key... key) {
    const QString r = QString::fromLatin1(routine);
    return rec::layoutOf<R>(BoardDir::Main, QString::fromLatin1(name), key..., QStringLiteral("Get") + r,
                            QStringLiteral("Put") + r);
}

}  // namespace

RecordFileLayout channelsCfgLayout() { return mainList<ChannelsCfg>("CHANNELS.CFG", "ChannelsCfg"); }
RecordFileLayout channelXCfgLayout() { return mainList<ChannelXCfg>("CHANNELX.CFG", "ChannelXCfg"); }
RecordFileLayout downloadCfgLayout() { return mainList<DownloadCfg>("DOWNLOAD.CFG", "DownloadCfg", &DownloadCfg::cmd); }
RecordFileLayout uploadCfgLayout() { return mainList<UploadCfg>("UPLOAD.CFG", "UploadCfg", &UploadCfg::cmd); }
RecordFileLayout doorsCfgLayout() { return mainList<DoorsCfg>("DOORS.CFG", "DoorsCfg", &DoorsCfg::doorcommand); }
RecordFileLayout eventsCfgLayout() { return mainList<EventsCfg>("EVENTS.CFG", "EventsCfg", &EventsCfg::evtcommand); }
RecordFileLayout quickValCfgLayout() { return mainList<QuickValCfg>("QUICKVAL.CFG", "QuickValCfg"); }
RecordFileLayout multiFBXCfgLayout() {
    return mainList<MultiFBXCfg>("MULTIFBX.CFG", "MultiFBXCfg", &MultiFBXCfg::multifbdesc);
}
RecordFileLayout randomCfgLayout() { return mainList<RandomCfg>("RANDOM.CFG", "RandomCfg", &RandomCfg::randomline1); }
RecordFileLayout textSectCfgLayout() {
    return mainList<TextSectCfg>("TEXTSECT.CFG", "TextSectCfg", &TextSectCfg::textsectdesc);
}
RecordFileLayout voteCfgLayout() { return mainList<VoteCfg>("VOTE.CFG", "VoteCfg", &VoteCfg::votequestion); }

RecordFileLayout textDatLayout(int section) {
    const NumberedName files = textDatFiles();
    return rec::layoutOf(files.dir, files.stem + QString::number(section) + files.extension, &TextDat::filename,
                         QStringLiteral("GetTextDat"), QStringLiteral("PutTextDat"));
}

QString NumberedName::dosPath(int n) const { return dataFile(dir, stem + QString::number(n) + extension); }

NumberedName textDatFiles() { return {BoardDir::Dat, QStringLiteral("TEXT"), QStringLiteral(".DAT")}; }
NumberedName voteDatFiles() { return {BoardDir::Dat, QStringLiteral("VOTE"), QStringLiteral(".DAT")}; }

ChannelsCfg GetChannelsCfg(qint16 node, qint16& flag) {
    return rec::getRecord<ChannelsCfg>(channelsCfgLayout(), node, flag);
}
void PutChannelsCfg(qint16 node, const ChannelsCfg& r, qint16& flag) {
    rec::putRecord(channelsCfgLayout(), node, r, flag);
}

ChannelXCfg GetChannelXCfg(qint16 node, qint16& flag) {
    return rec::getRecord<ChannelXCfg>(channelXCfgLayout(), node, flag);
}
void PutChannelXCfg(qint16 node, const ChannelXCfg& r, qint16& flag) {
    rec::putRecord(channelXCfgLayout(), node, r, flag);
}

DownloadCfg GetDownloadCfg(qint16 n, qint16& flag) { return rec::getRecord<DownloadCfg>(downloadCfgLayout(), n, flag); }
void PutDownloadCfg(qint16 n, const DownloadCfg& r, qint16& flag) { rec::putRecord(downloadCfgLayout(), n, r, flag); }

UploadCfg GetUploadCfg(qint16 n, qint16& flag) { return rec::getRecord<UploadCfg>(uploadCfgLayout(), n, flag); }
void PutUploadCfg(qint32 n, const UploadCfg& r, qint16& flag) { rec::putRecord(uploadCfgLayout(), n, r, flag); }

DoorsCfg GetDoorsCfg(qint16 n, qint16& flag) { return rec::getRecord<DoorsCfg>(doorsCfgLayout(), n, flag); }
void PutDoorsCfg(qint16 n, const DoorsCfg& r, qint16& flag) { rec::putRecord(doorsCfgLayout(), n, r, flag); }

EventsCfg GetEventsCfg(qint16 n, qint16& flag) {
    EventsCfg r = rec::getRecord<EventsCfg>(eventsCfgLayout(), n, flag);
    if (flag == 0) r.evttime = NormaliseTime(r.evttime);
    return r;
}
void PutEventsCfg(qint16 n, const EventsCfg& r, qint16& flag) { rec::putRecord(eventsCfgLayout(), n, r, flag); }

QuickValCfg GetQuickValCfg(qint16 n, qint16& flag) { return rec::getRecord<QuickValCfg>(quickValCfgLayout(), n, flag); }
void PutQuickValCfg(qint16 n, const QuickValCfg& r, qint16& flag) { rec::putRecord(quickValCfgLayout(), n, r, flag); }

MultiFBXCfg GetMultiFBXCfg(qint16 n, qint16& flag) { return rec::getRecord<MultiFBXCfg>(multiFBXCfgLayout(), n, flag); }
void PutMultiFBXCfg(qint16 n, const MultiFBXCfg& r, qint16& flag) { rec::putRecord(multiFBXCfgLayout(), n, r, flag); }

RandomCfg GetRandomCfg(qint16 n, qint16& flag) { return rec::getRecord<RandomCfg>(randomCfgLayout(), n, flag); }
void PutRandomCfg(qint16 n, const RandomCfg& r, qint16& flag) { rec::putRecord(randomCfgLayout(), n, r, flag); }

TextSectCfg GetTextSectCfg(qint16 n, qint16& flag) { return rec::getRecord<TextSectCfg>(textSectCfgLayout(), n, flag); }
void PutTextSectCfg(qint16 n, const TextSectCfg& r, qint16& flag) { rec::putRecord(textSectCfgLayout(), n, r, flag); }

TextDat GetTextDat(qint16 section, qint16 n, qint16& flag) {
    return rec::getRecord<TextDat>(textDatLayout(section), n, flag);
}
void PutTextDat(qint16 section, qint16 n, const TextDat& r, qint16& flag) {
    rec::putRecord(textDatLayout(section), n, r, flag);
}

VoteCfg GetVoteCfg(qint16 n, qint16& flag) { return rec::getRecord<VoteCfg>(voteCfgLayout(), n, flag); }
void PutVoteCfg(qint16 n, const VoteCfg& r, qint16& flag) { rec::putRecord(voteCfgLayout(), n, r, flag); }

void PutUserVote(qint32 user, qint16 question, qint16 answer, qint16& flag) {
    // Records of two bytes: the user's slot is the first half of record
    // 2*user-1, i.e. byte 4*(user-1).
    VoteAnswer a;
    a.answer = answer;
    rec::putRecord(voteDatFiles().dosPath(question), 2 * qint64(user) - 1, a, flag, QStringLiteral("PutUserVote"));
}
