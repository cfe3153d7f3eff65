#include "server/networks/PollBatch.h"

#include <QDir>
#include <QFileInfo>

#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "platform/FolderValue.h"
#include "platform/FileFault.h"
#include "shared/FileSearch.h"
#include "server/networks/NetworkList.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"

namespace net {

QString packetName(const QString& nodeNumber) {
    const QString padded = nodeNumber.trimmed().left(10).rightJustified(10, QLatin1Char('0'));
    return padded.left(7) + QLatin1Char('.') + padded.right(3);
}

namespace {

// A value ECHO would take as a switch instead of writing it.
bool echoSwitch(const QString& value) {
    const QString v = value.trimmed();
    return v.compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0 ||
           v.compare(QLatin1String("OFF"), Qt::CaseInsensitive) == 0 || v.startsWith(QLatin1String("/?"));
}

}  // namespace

PollRefusal checkPollValues(const PollBatchValues& v) {
    if (ValNumber(v.systemId.trimmed()) <= 0 || ValNumber(v.serverId.trimmed()) <= 0) return PollRefusal::Values;
    if (!networkNumberValue(v.network)) return PollRefusal::Values;
    for (const QString* s : {&v.serverPhone, &v.ftpUser, &v.ftpPassword})
        if (s->trimmed().isEmpty() || echoSwitch(*s)) return PollRefusal::Values;
    // The batch file changes to the folder and names files in it: the
    // command interpreter cannot read a folder name with a double quote.
    if (plat::isBlankFolder(v.netDir) || v.netDir.contains(QLatin1Char('"'))) return PollRefusal::Values;
    // A control character would end a word or a line of the batch. Refused
    // here, before the writer, whose refusal names the value: these hold
    // the password, which is never logged. A folder's is left to the
    // writer, which names the folder.
    for (const QString* s : {&v.network, &v.systemId, &v.serverId, &v.serverPhone, &v.ftpUser, &v.ftpPassword})
        if (plat::controlCharIn(s->trimmed()) >= 0) return PollRefusal::Values;
    return PollRefusal::None;
}

QString pollBatchName(const QString& network) {
    return QStringLiteral("QPOLL") + normaliseNetworkNumber(network) + QStringLiteral(".BAT");
}

QString pollBatchPath(const QString& mainDir, const QString& network) {
    return plat::dosJoin(trimBlanks(mainDir), pollBatchName(network));
}

QString pollScriptFolderName(const QString& network) { return QStringLiteral("QPOLL") + normaliseNetworkNumber(network); }

std::optional<jobs::BatchText> pollBatchLines(const PollBatchValues& v, const QDateTime& now) {
    if (checkPollValues(v) != PollRefusal::None) return std::nullopt;
    // The folders trimmed of blanks only: a control character stays, for
    // the writer to refuse, never cut to another folder.
    const QString M = trimBlanks(v.mainDir);
    const QString P = normaliseNetworkNumber(v.network);
    const QString N = trimBlanks(v.netDir);
    const QString O = packetName(v.systemId);
    const QString H = packetName(v.serverId);
    const QString A = v.serverPhone.trimmed();
    const QString U = v.ftpUser.trimmed();
    const QString W = v.ftpPassword.trimmed();
    const QString F = QStringLiteral("QPOLL") + P + QStringLiteral(".FTP");
    // The fetched packet's name in the network folder, the network's own:
    // another network may share the folder, and must never import it.
    const QString I = QStringLiteral("QPOLL") + P;
    // The FTP script and what FTP says live in a folder of the sysops' only
    // (made with the batch): the script holds the password.
    const QString D = pollScriptFolderName(P);
    const QString S = D + QLatin1Char('\\') + F;
    const QString L = D + QLatin1Char('\\') + QStringLiteral("QPOLL") + P + QStringLiteral(".LOG");
    const bool first = P == QLatin1String("1");

    // The script's log-on lines; a script that lacks its BINARY line (a full
    // disk) transfers nothing, so no packet goes or comes as text.
    auto logOn = [&](jobs::BatchText& b, bool binary) {
        b.line(u"ECHO OPEN {} > {}", {A, S})
            .line(u"REM *** Username...")
            .line(u"ECHO {} >> {}", {U, S})
            .line(u"REM *** Password...")
            .line(u"ECHO {} >> {}", {W, S});
        if (binary)
            b.line(u"ECHO BINARY >> {}", {S}).line(u"FIND \"BINARY\" {} > NUL.", {S}).line(u"IF ERRORLEVEL 1 GOTO Exit");
    };

    jobs::BatchText b(now);
    b.line(u"ECHO Begin program ...")
        .blank()
        .line(u"SET DSZLOG={}\\DSZ1.LOG", {M})
        .line(u"SET QPOLL_PKT=")
        .line(u"SET QPOLL_UPD=")
        .blank()
        .line(u"CD /D {path}", {M})
        // A script a stopped run left goes first: it holds the password.
        .line(u"IF EXIST {path}\\{} DEL {path}\\{} > NUL.", {M, F, M, F})
        .line(u"IF EXIST {path}\\{} DEL {path}\\{} > NUL.", {M, S, M, S})
        .line(u"RAVL.EXE 0 /U NETWORKID={}", {P})
        .blank()
        // The host's packets are moved into OUT\PACK (a rename: nothing to
        // lose on a full disk or a stop) and packed there into an archive
        // made under another name, which becomes OUT\Z<H> only once PKZIP
        // finished: an OUT\Z<H> is always a whole archive, and the packets
        // stay in OUT\PACK until it was sent. While one waits, nothing new
        // is packed. Every packet for the host goes (not only with a Z<H>):
        // one a stop left behind is never stranded.
        .line(u"CD /D {path}", {N})
        .line(u"IF EXIST OUT\\Z{} GOTO Transfer", {H})
        .line(u"IF NOT EXIST OUT\\PACK\\NUL MD OUT\\PACK")
        .line(u"IF NOT EXIST OUT\\PACK\\NUL GOTO Transfer")
        // The reply packet is never packed; a packet of the same name still
        // waiting to be packed is not replaced.
        .line(u"FOR %%F IN (*{}) DO IF /I NOT \"%%F\"==\"Y{}\" IF NOT EXIST \"OUT\\PACK\\%%F\" MOVE \"%%F\" OUT\\PACK > NUL.",
              {H, H})
        .line(u"IF NOT EXIST OUT\\PACK\\*{} GOTO Transfer", {H})
        .blank()
        .line(u"ECHO ... creating packet ...")
        .line(u"CD OUT\\PACK")
        // What a stopped PKZIP left is no archive to trust: its packets are
        // all still here.
        .line(u"IF EXIST ..\\PACKED.ZIP DEL ..\\PACKED.ZIP > NUL.")
        // Only the host's packets: another network may share the folder (the
        // same one typed in another letter case) and stage its own here.
        .line(u"PKZIP.EXE -ex ..\\PACKED.ZIP *{} > NUL.", {H})
        .line(u"IF ERRORLEVEL 1 GOTO Not_Packed")
        .line(u"IF NOT EXIST ..\\PACKED.ZIP GOTO Not_Packed")
        .line(u"REN ..\\PACKED.ZIP Z{}", {H})
        .line(u"IF EXIST ..\\Z{} GOTO Transfer", {H})
        .line(u":Not_Packed")
        .line(u"ECHO ... the packets could not be packed: they wait in OUT\\PACK for the next run ...")
        .line(u"IF EXIST ..\\PACKED.ZIP DEL ..\\PACKED.ZIP > NUL.")
        .blank()
        .line(u"REM *** If you are using a mailer rather than FTP to send/receive packets,")
        .line(u"REM *** you can using the batch file by removing the \"Transfer\" section.")
        .line(u":Transfer")
        .line(u"ECHO ... sending and receiving packets ...")
        .line(u"CD /D {path}", {M})
        .line(u"IF NOT EXIST {path}\\{}\\NUL GOTO No_Folder", {M, D})
        .blank()
        // A packet a run before could not import is tried once more, then
        // set aside under a name of its own: the next fetch never
        // overwrites it.
        .line(u"IF NOT EXIST {path}\\{}.PKT GOTO Fetch", {N, I})
        .line(u"RAVL.EXE 0 /IMPORT={path}\\{}.PKT NETWORKID={}", {N, I, P})
        .line(u"IF NOT ERRORLEVEL 1 DEL {path}\\{}.PKT > NUL.", {N, I})
        .line(u"FOR /L %%I IN (1,1,99) DO IF EXIST {path}\\{}.PKT IF NOT EXIST {path}\\{}.%%I REN "
              u"{path}\\{}.PKT {}.%%I",
              {N, I, N, I, N, I, I})
        .line(u"IF NOT EXIST {path}\\{}.PKT GOTO Fetch", {N, I})
        .line(u"ECHO ... {}\\{}.PKT could not be imported: nothing is fetched until it is ...", {N, I})
        .line(u":Fetch")
        // A fetch a stopped run began: the host still holds the file.
        .line(u"IF EXIST {path}\\{}.NEW DEL {path}\\{}.NEW > NUL.", {N, I, N, I})
        .blank()
        .line(u"REM *** Check the username and password below to ensure it is correct.");
    logOn(b, true);
    // FTP splits its commands at blanks outside double quotes: a local name
    // goes in as one word, quoted when it holds a blank ("C:\NET 1").
    b.line(u"IF EXIST {path}\\OUT\\Z{} ECHO PUT {path} >> {}", {N, H, N + QStringLiteral("\\OUT\\Z") + H, S})
        .line(u"IF NOT EXIST {path}\\{}.PKT ECHO GET Z{} {path} >> {}", {N, I, O, N + QLatin1Char('\\') + I + QStringLiteral(".NEW"), S})
        .line(u"ECHO BYE >> {}", {S})
        .blank()
        .line(u"FTP.EXE -s:{path}\\{} > {}", {M, S, L})
        // The archive went when FTP said so: its packets go, then the
        // archive. A stop between the two sends it once more.
        .line(u"TYPE {} | FIND \"bytes sent\"", {L})
        .line(u"IF ERRORLEVEL 1 GOTO Aft_Sent")
        .line(u"IF NOT EXIST {path}\\OUT\\Z{} GOTO Aft_Sent", {N, H})
        .line(u"IF EXIST {path}\\OUT\\PACK\\*{} DEL {path}\\OUT\\PACK\\*{} > NUL.", {N, H, N, H})
        .line(u"IF EXIST {path}\\OUT\\Z{} DEL {path}\\OUT\\Z{} > NUL.", {N, H, N, H})
        .line(u":Aft_Sent")
        // The packet came when FTP said so; only then is it the host's to
        // delete, in a session of its own below.
        .line(u"TYPE {} | FIND \"bytes received\" > NUL.", {L})
        .line(u"IF ERRORLEVEL 1 GOTO Not_Fetched")
        .line(u"IF EXIST {path}\\{}.PKT GOTO Not_Fetched", {N, I})
        .line(u"IF NOT EXIST {path}\\{}.NEW GOTO Not_Fetched", {N, I})
        .line(u"REN {path}\\{}.NEW {}.PKT", {N, I, I})
        .line(u"IF EXIST {path}\\{}.PKT SET QPOLL_PKT=1", {N, I})
        .line(u":Not_Fetched")
        .line(u"IF EXIST {path}\\{}.NEW DEL {path}\\{}.NEW > NUL.", {N, I, N, I});
    if (first) {
        // An update a run before left is applied first; one that cannot be
        // waits, and none is fetched over it.
        b.line(u"REM *** Get any RAVL updates...")
            .line(u"IF NOT EXIST {path}\\RAVLUPD.ZIP GOTO Get_Update", {N})
            .line(u"CD /D {path}", {N})
            .line(u"PKUNZIP.EXE -o RAVLUPD.ZIP > NUL.")
            .line(u"CD /D {path}", {M})
            .line(u"IF ERRORLEVEL 1 GOTO Remove")
            .line(u"RAVL.EXE /A NETWORKID={}", {P})
            .line(u"IF ERRORLEVEL 1 GOTO Remove")
            .line(u"DEL {path}\\RAVLUPD.ZIP > NUL.", {N})
            .line(u"IF EXIST {path}\\RAVLUPD.ZIP GOTO Remove", {N})
            .line(u":Get_Update")
            .line(u"IF EXIST {path}\\RAVLUPD.NEW DEL {path}\\RAVLUPD.NEW > NUL.", {N, N});
        logOn(b, true);
        b.line(u"ECHO GET RAVLUPD.ZIP {path} >> {}", {N + QStringLiteral("\\RAVLUPD.NEW"), S})
            .line(u"ECHO BYE >> {}", {S})
            .line(u"FTP.EXE -s:{path}\\{} > {}", {M, S, L})
            .line(u"TYPE {} | FIND \"bytes received\" > NUL.", {L})
            .line(u"IF ERRORLEVEL 1 GOTO Not_Updated")
            .line(u"IF NOT EXIST {path}\\RAVLUPD.NEW GOTO Not_Updated", {N})
            .line(u"REN {path}\\RAVLUPD.NEW RAVLUPD.ZIP", {N})
            .line(u"IF EXIST {path}\\RAVLUPD.ZIP SET QPOLL_UPD=1", {N})
            .line(u":Not_Updated")
            .line(u"IF EXIST {path}\\RAVLUPD.NEW DEL {path}\\RAVLUPD.NEW > NUL.", {N, N});
    }
    // The host's files that arrived here go from the host.
    b.line(u":Remove")
        .line(u"IF NOT DEFINED QPOLL_PKT IF NOT DEFINED QPOLL_UPD GOTO Import");
    logOn(b, false);
    b.line(u"IF DEFINED QPOLL_PKT ECHO DEL Z{} >> {}", {O, S});
    if (first) b.line(u"IF DEFINED QPOLL_UPD ECHO DEL RAVLUPD.ZIP >> {}", {S});
    b.line(u"ECHO BYE >> {}", {S})
        .line(u"FTP.EXE -s:{path}\\{} > {}", {M, S, L})
        .blank()
        // A packet is deleted once RAVL imported it; one it could not stays
        // for the next run.
        .line(u":Import")
        .line(u"CD /D {path}", {M})
        .line(u"IF NOT EXIST {path}\\{}.PKT GOTO Update", {N, I})
        .line(u"RAVL.EXE 0 /IMPORT={path}\\{}.PKT NETWORKID={}", {N, I, P})
        .line(u"IF NOT ERRORLEVEL 1 DEL {path}\\{}.PKT > NUL.", {N, I})
        .line(u"IF EXIST {path}\\{}.PKT ECHO ... {}\\{}.PKT could not be imported: it is tried again at the next run ...",
              {N, I, N, I})
        .line(u":Update");
    if (first)
        // The update goes once RAVL took what was unpacked; one that could
        // not be unpacked stays for the next run.
        b.line(u"REM *** Process any RAVL updates...")
            .line(u"CD /D {path}", {N})
            .line(u"IF NOT EXIST RAVLUPD.ZIP GOTO Exit")
            .line(u"PKUNZIP.EXE -o RAVLUPD.ZIP > NUL.")
            .line(u"IF ERRORLEVEL 1 GOTO Exit")
            .line(u"CD /D {path}", {M})
            .line(u"RAVL.EXE /A NETWORKID={}", {P})
            .line(u"IF NOT ERRORLEVEL 1 DEL {path}\\RAVLUPD.ZIP > NUL.", {N});
    b.blank()
        .line(u":Exit")
        .line(u"ECHO ... cleaning up ...")
        .line(u"IF EXIST {path}\\{} DEL {path}\\{} > NUL.", {M, S, M, S})
        .line(u"IF EXIST {path}\\{} DEL {path}\\{} > NUL.", {M, L, M, L})
        .line(u"GOTO Done")
        .blank()
        .line(u":No_Folder")
        .line(u"ECHO ... the folder {}\\{} for the FTP script is missing: create the batch file again ...", {M, D})
        .blank()
        .line(u":Done")
        .line(u"SET QPOLL_PKT=")
        .line(u"SET QPOLL_UPD=")
        .line(u"SET DSZLOG=")
        .line(u"ECHO ... Done!");
    return b;
}

QString pollExistsQuestion(const QString& network) {
    return QStringLiteral("The batch file ") + pollBatchName(network) +
           QStringLiteral(" already exists. Are you sure you want to create a new one?");
}

QString pollCreatedMessage(const QString& network) {
    return QStringLiteral("The batch file ") + pollBatchName(network) + QStringLiteral(" has been created.\r\n") +
           QStringLiteral("This file should be used as an example. Depending on your host, this file may have to be "
                          "modified to work properly.\r\n") +
           QStringLiteral("If you are running Windows XP, you will need to download FTP.EXE from a Windows 2000 "
                          "installation for the transfer to work.");
}

QString pollRefusalReason() {
    return QStringLiteral("Please make sure you have entered a valid network directory, a valid node number,\r\n") +
           QStringLiteral("a valid host node number, a valid host domain and valid FTP information.");
}

Written writePollBatch(const PollBatchValues& v, const QDateTime& now) {
    const auto lines = pollBatchLines(v, now);
    if (!lines) return Written::failed(pollRefusalReason());
    auto fail = [](const QString& text) {
        // Only the path and the reason: the file's values hold the password.
        ErrorLog(QStringLiteral("CreatePollBatch"), ProgramVersion, QStringLiteral("zelknetravledit"), text);
        return Written::failed(text);
    };
    const QString path = pollBatchPath(v.mainDir, v.network);
    // A folder the batch could not name is refused before OUT is made in it.
    if (!lines->refusal().isEmpty()) return fail(pollBatchName(v.network) + QStringLiteral(": ") + lines->refusal());
    // A network folder that is not there refuses the batch; one that is there
    // but cannot be looked at is named.
    QString folderError;
    switch (boardFolderState(trimBlanks(v.netDir), folderError)) {
    case BoardFile::Missing: return Written::failed(pollRefusalReason());
    case BoardFile::Unreadable:
        if (plat::isBlankFolder(v.netDir)) return Written::failed(pollRefusalReason());
        return fail(folderError);
    case BoardFile::Present: break;
    }
    const QString out = plat::dosJoin(trimBlanks(v.netDir), QStringLiteral("OUT"));
    if (!CheckDirExists(out)) {
        const plat::ResolvedPath r = plat::resolveDosPath(out);
        if (!r.ok() || !plat::makeFolder(r.host)) return fail(plat::fileFault(QStringLiteral("Cannot create the folder"), out, r.ok() ? plat::systemReason(errno) : r.error));
    }
    // The FTP script's folder, the sysops' only, before the batch that
    // writes the password into it.
    const QString scripts = plat::dosJoin(trimBlanks(v.mainDir), pollScriptFolderName(v.network));
    const plat::ResolvedPath sr = plat::resolveDosPath(scripts);
    if (!sr.ok() || !plat::makeSysopsFolder(sr.host))
        return fail(plat::fileFault(QStringLiteral("Cannot create the folder"), scripts, sr.ok() ? plat::systemReason(errno) : sr.error));
    QString why;
    if (!jobs::writeBatchFile(path, *lines, why, jobs::BatchReaders::SysopsOnly))
        return fail(path + QStringLiteral(": ") + why);
    return Written::from(true);
}

}  // namespace net
