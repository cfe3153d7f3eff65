#pragma once
// The directory table and the board's main configuration.
#include <QString>
#include <functional>

#include "shared/Record.h"

struct SysPathsCfg : rec::RecordImage<400> {
    QString main, script, dat, spare, txt, control, temp, db, sysop, fdx;
    template <class V> void fields(V& v) {
        v.text(0, 40, main);
        v.text(40, 40, script);
        v.text(80, 40, dat);
        v.text(120, 40, spare);
        v.text(160, 40, txt);
        v.text(200, 40, control);
        v.text(240, 40, temp);
        v.text(280, 40, db);
        v.text(320, 40, sysop);
        v.text(360, 40, fdx);
    }
};

struct MainCfg : rec::RecordImage<372> {
    QString bbsname, sysopname;
    qint32 timeout = 0;
    qint16 sblank = 0;
    QString maintdate;  // "yymmdd" of the last daily maintenance
    qint16 reservekb = 0;
    QString timezone;
    qint16 creditcost = 0, allowhandle = 0, allowremote = 0;
    QString newuserpw, systempw;
    qint16 nucredits = 0;
    QString wfcdrives;
    qint16 maxchannelno = 0;
    QString netlowtime, nethightime;
    qint16 redials = 0, polldelay = 0;
    qint16 autopostsl = 0, emlother = 0, emlsysfile = 0, emlotherfile = 0, multimail = 0, carboncopy = 0;
    float fileratio = 0;
    qint16 autosysopsl = 0, autosysoptime = 0, qwklimit = 0, needwfcpw = 0, mailholdtime = 0, newusersl = 0,
           newusertime = 0;
    qint16 maxtimebank = 0, logdetail = 0;
    QString qwkfilename;
    qint16 forcefilename = 0, inversebar = 0, displaynet = 0, logoffbat = 0, ringtoanswer = 0, forcefeedback = 0,
           uploadscan = 0, cbvsl = 0, cbvtime = 0, checkpolls = 0, quillpost = 0, credperpost = 0,
           credperuplk = 0, credperdlk = 0, savemark = 0, secuploads = 0, detectfido = 0, ignoreext = 0,
           tossopt = 0, sysfkey = 0;

    template <class V> void fields(V& v) {
        v.text(0, 40, bbsname);
        v.text(40, 40, sysopname);
        v.i32(80, timeout);
        v.i16(133, sblank);
        v.text(135, 6, maintdate);
        v.i16(141, reservekb);
        v.text(143, 12, timezone);
        v.i16(155, creditcost);
        v.i16(157, allowhandle);
        v.i16(159, allowremote);
        v.text(161, 8, newuserpw);
        v.text(169, 16, systempw);
        v.i16(203, nucredits);
        v.text(205, 5, wfcdrives);
        v.i16(210, maxchannelno);
        v.text(212, 5, netlowtime);
        v.text(217, 5, nethightime);
        v.i16(222, redials);
        v.i16(224, polldelay);
        v.i16(238, autopostsl);
        v.i16(240, emlother);
        v.i16(242, emlsysfile);
        v.i16(244, emlotherfile);
        v.i16(246, multimail);
        v.i16(248, carboncopy);
        v.f32(250, fileratio);
        v.i16(288, autosysopsl);
        v.i16(290, autosysoptime);
        v.i16(292, qwklimit);
        v.i16(294, needwfcpw);
        v.i16(296, mailholdtime);
        v.i16(298, newusersl);
        v.i16(300, newusertime);
        v.i16(314, maxtimebank);
        v.i16(316, logdetail);
        v.text(318, 6, qwkfilename);
        v.i16(324, forcefilename);
        v.i16(326, inversebar);
        v.i16(328, displaynet);
        v.i16(330, logoffbat);
        v.i16(332, ringtoanswer);
        v.i16(336, forcefeedback);
        v.i16(338, uploadscan);
        v.i16(342, cbvsl);
        v.i16(344, cbvtime);
        v.i16(346, checkpolls);
        v.i16(348, quillpost);
        v.i16(350, credperpost);
        v.i16(352, credperuplk);
        v.i16(354, credperdlk);
        v.i16(356, savemark);  // the main-configuration editor writes 2 here on every save
        v.i16(358, secuploads);
        v.i16(360, detectfido);
        v.i16(366, ignoreext);
        v.i16(368, tossopt);
        v.i16(370, sysfkey);
    }
};

struct RecordFileLayout;  // shared/RecordFile.h

// <main>\SYSPATHS.CFG and <main>\MAIN.CFG as their routines and editors see
// them: the one place their names and routine names are written.
RecordFileLayout sysPathsCfgLayout();
RecordFileLayout mainCfgLayout();

// fromCurrentDir: SYSPATHS.CFG of the current directory (every program's
// start-up), else <main>\SYSPATHS.CFG.
SysPathsCfg GetSysPathsCfg(bool fromCurrentDir, qint16& flag);
void PutSysPathsCfg(const SysPathsCfg& r, qint16& flag);

// Record 1 of <main>\MAIN.CFG with netlowtime and nethightime normalised.
MainCfg GetMainCfg(qint16& flag);
void PutMainCfg(const MainCfg& r, qint16& flag);

// Change members of MAIN.CFG without writing back a stale copy of the
// others: reads the record now, applies `change`, writes it at once. Nothing
// is written when the read fails. Returns false on any failure.
bool UpdateMainCfg(const std::function<void(MainCfg&)>& change, qint16& flag);

// "HH:MM" normalisation applied to stored times on every read: no colon
// gives "00:00"; an hour outside 0-23 or a minute outside 0-59 becomes "00";
// both parts padded to two digits. Each part is read as the whole number it
// begins with by the board's number rule - blanks anywhere are skipped, an
// E or D exponent is read - so "7.5:3" gives "07:03" (never a fraction's
// point), "1 2:30" gives "12:30" and "1e1:30" gives "10:30".
QString NormaliseTime(const QString& stored);

// Cut a fixed-record file to `keep` records (and any partial trailing
// record). False when the file is missing, holds fewer than `keep` or fewer
// than 2 records (or more than 32767), is open in another process,
// keep*length exceeds 32767, or the cut itself fails.
bool TruncateRecords(const QString& dosPath, int recordLength, int keep);
