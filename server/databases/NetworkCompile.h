#pragma once
// The compilation of the databases' network links: each database keeps its
// links in <db>\<FILE>.NET (lines "network=identifier"); the board's network
// side reads them per network, from <dat>\DBNETCFG.<n>, one fixed record per
// link, databases in DATABASE.CFG order and each database's lines in order.
//
// <n> is the network number as the link line writes it ("01" gives
// DBNETCFG.01). A line counts only when that number is all digits and names
// a network of NETWORKS.LST, and its identifier is not empty. The record's
// form follows the network's type (field 2 of its NETWORKS.LST line, as
// text): types "0", "3" and "4" carry the identifier as text (DbNetCfgText),
// every other type its number (DbNetCfgNumber).
#include <QString>

#include "shared/Record.h"
#include "shared/Written.h"

// DBNETCFG.<n> of a network of type 0, 3 (Internet) or 4 (FidoNet).
struct DbNetCfgText : rec::RecordImage<92> {
    QString DbFilename;     // the database's file name
    QString NetId;          // its identifier there: echo tag, newsgroup ... (cut at 80)
    qint32 DbValidate = 0;  // 1: messages are reviewed before they go out
    template <class V> void fields(V& v) {
        v.text(0, 8, DbFilename);
        v.text(8, 80, NetId);
        v.i32(88, DbValidate);
    }
};

// DBNETCFG.<n> of a network of any other type.
struct DbNetCfgNumber : rec::RecordImage<16> {
    QString DbFilename;     // the database's file name
    qint32 NetId = 0;       // the identifier's leading number, rounded half to even (0 when none)
    qint32 DbValidate = 0;  // 1: messages are reviewed before they go out
    template <class V> void fields(V& v) {
        v.text(0, 8, DbFilename);
        v.i32(8, NetId);
        v.i32(12, DbValidate);
    }
};

// Rebuilds every DBNETCFG.<n>: the files of networks that have links are
// replaced, those of networks that have none any more are removed. Written
// when done. Told already when refused (DATABASE.CFG is held by another
// program, or a sort or compilation is already under way: the sysop was told
// in a box). Failed, with the reason, when it ended on an error (a file that
// cannot be read or written, more than 32767 databases, a network number or
// a numeric identifier out of range: logged under "CompileNetworks", module
// "modZELK32"; shown only by a caller that looks at the answer); the compiled
// files are then as they were before the run. Shows the progress window
// while it runs and lets events run now and then.
Written CompileNetworks();
