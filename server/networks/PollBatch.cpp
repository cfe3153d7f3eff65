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
    const bool first = P == QLatin1String("1");

    jobs::BatchText b(now);
    b.line(u"ECHO Begin program ...")
        .blank()
        .line(u"SET DSZLOG={}\\DSZ1.LOG", {M})
        .blank()
        .line(u"CD /D {}", {M})
        .line(u"RAVL.EXE 0 /U NETWORKID={}", {P})
        .blank()
        .line(u"CD /D {}", {N})
        .line(u"IF NOT EXIST Z{} GOTO Transfer", {H})
        .line(u"IF EXIST OUT\\Z{} GOTO Transfer", {H})
        .blank()
        .line(u"ECHO ... creating packet ...")
        .line(u"IF EXIST OUT\\*{} DEL OUT\\*{} > NUL.", {H, H})
        // A packet is deleted only once its copy went through: a copy that
        // fails (a full disk) leaves error level 1 and the packet where it was.
        .line(u"IF EXIST *{} COPY *{} OUT > NUL.", {H, H})
        .line(u"IF EXIST *{} IF NOT ERRORLEVEL 1 DEL *{} > NUL.", {H, H})
        .line(u"CD OUT")
        // Packets still here were not all copied: none is packed (a part of
        // them would be sent now and again at the next run).
        .line(u"IF EXIST ..\\*{} GOTO Not_Packed", {H})
        .line(u"IF EXIST Y{} COPY Y{} .. > NUL.", {H, H})
        .line(u"IF EXIST Y{} IF NOT ERRORLEVEL 1 DEL Y{} > NUL.", {H, H})
        // The reply packet is never packed: one that could not go back waits
        // with the others.
        .line(u"IF EXIST Y{} GOTO Not_Packed", {H})
        .line(u"PKZIP.EXE -m -ex Z{} *.* > NUL.", {H})
        // An archive that could not be made (a full disk) sends nothing: the
        // packets go back to the network folder, to be packed at the next run.
        .line(u"IF ERRORLEVEL 1 GOTO Not_Packed")
        .blank()
        .blank()
        .line(u"REM *** If you are using a mailer rather than FTP to send/receive packets,")
        .line(u"REM *** you can using the batch file by removing the \"Transfer\" section.")
        .line(u":Transfer")
        .line(u"ECHO ... sending and receiving packets ...")
        .line(u"CD /D {}", {M})
        .blank()
        .line(u"REM *** Check the username and password below to ensure it is correct.")
        .line(u"ECHO OPEN {} > {}", {A, F})
        .line(u"REM *** Username...")
        .line(u"ECHO {} >> {}", {U, F})
        .line(u"REM *** Password...")
        .line(u"ECHO {} >> {}", {W, F})
        .line(u"ECHO BINARY >> {}", {F})
        // A line the script did not get (a full disk) must not change what
        // the rest does: without BINARY nothing is sent or fetched (a packet
        // would go as text), and a file is deleted on the host only when the
        // line that fetches it is there.
        .line(u"FIND \"BINARY\" {} > NUL.", {F})
        .line(u"IF ERRORLEVEL 1 GOTO Exit")
        .line(u"ECHO PUT {}\\OUT\\Z{} >> {}", {N, H, F})
        .line(u"ECHO GET Z{} {}\\INCOMING.PKT >> {}", {O, N, F})
        .line(u"FIND \"GET Z{} \" {} > NUL.", {O, F})
        .line(u"IF NOT ERRORLEVEL 1 ECHO DEL Z{} >> {}", {O, F});
    if (first)
        b.line(u"REM *** Get any RAVL updates...")
            .line(u"ECHO GET RAVLUPD.ZIP {}\\RAVLUPD.ZIP >> {}", {N, F})
            .line(u"FIND \"GET RAVLUPD.ZIP \" {} > NUL.", {F})
            .line(u"IF NOT ERRORLEVEL 1 ECHO DEL RAVLUPD.ZIP >> {}", {F});
    // The archive is deleted only when FTP reported it sent: find sets the
    // error level 1 when no line says so.
    b.line(u"ECHO BYE >> {}", {F})
        .blank()
        .line(u"FTP.EXE -s:{path}\\{} | find \"bytes sent\"", {M, F})
        .line(u"IF ERRORLEVEL 1 GOTO Aft_Sent")
        .line(u"IF EXIST {path}\\OUT\\Z{} DEL {path}\\OUT\\Z{} > NUL.", {N, H, N, H})
        .blank()
        .blank()
        .line(u":Aft_Sent")
        .line(u"CD /D {}", {M})
        .line(u"IF NOT EXIST {path}\\INCOMING.PKT GOTO Exit", {N})
        .line(u"RAVL.EXE 0 /IMPORT={path}\\INCOMING.PKT NETWORKID={}", {N, P});
    if (first)
        b.line(u"REM *** Process any RAVL updates...")
            .line(u"CD /D {}", {N})
            .line(u"IF NOT EXIST RAVLUPD.ZIP GOTO Exit")
            .line(u"PKUNZIP.EXE -o RAVLUPD.ZIP > NUL.")
            // An update that could not be unpacked stays for the next run.
            .line(u"IF ERRORLEVEL 1 GOTO Exit")
            .line(u"DEL RAVLUPD.ZIP > NUL.")
            .line(u"CD /D {}", {M})
            .line(u"RAVL.EXE /A NETWORKID={}", {P});
    // The leftovers in OUT go, but never an archive still waiting to be sent.
    b.blank()
        .blank()
        .line(u":Exit")
        .line(u"ECHO ... cleaning up ...")
        .line(u"IF EXIST {path}\\{} DEL {path}\\{} > NUL.", {M, F, M, F})
        .line(u"IF NOT EXIST {path}\\OUT\\Z{} IF EXIST {path}\\OUT\\*{} DEL {path}\\OUT\\*{} > NUL.",
              {N, H, N, H, N, H})
        .line(u"GOTO Done")
        .blank()
        .line(u":Not_Packed")
        .line(u"ECHO ... the packets could not be packed: they wait for the next run ...")
        .line(u"IF EXIST *{} MOVE *{} .. > NUL.", {H, H})
        .blank()
        .line(u":Done")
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

QString pollRefusedMessage() {
    return QStringLiteral("The batch file could not be created.\r\n") +
           QStringLiteral("Please make sure you have entered a valid network directory, a valid node number,\r\n") +
           QStringLiteral("a valid host node number, a valid host domain and valid FTP information.");
}

PollWrite writePollBatch(const PollBatchValues& v, const QDateTime& now, QString& error) {
    const auto lines = pollBatchLines(v, now);
    if (!lines) return PollWrite::Refused;
    auto fail = [&error](const QString& text) {
        error = text;
        // Only the path and the reason: the file's values hold the password.
        ErrorLog(QStringLiteral("CreatePollBatch"), ProgramVersion, QStringLiteral("zelknetravledit"), text);
        return PollWrite::Failed;
    };
    const QString path = pollBatchPath(v.mainDir, v.network);
    // A folder the batch could not name is refused before OUT is made in it.
    if (!lines->refusal().isEmpty()) return fail(pollBatchName(v.network) + QStringLiteral(": ") + lines->refusal());
    // A network folder that is not there refuses the batch; one that is there
    // but cannot be looked at is named.
    QString folderError;
    switch (boardFolderState(trimBlanks(v.netDir), folderError)) {
    case BoardFile::Missing: return PollWrite::Refused;
    case BoardFile::Unreadable:
        if (plat::isBlankFolder(v.netDir)) return PollWrite::Refused;
        return fail(folderError);
    case BoardFile::Present: break;
    }
    const QString out = plat::dosJoin(trimBlanks(v.netDir), QStringLiteral("OUT"));
    if (!CheckDirExists(out)) {
        const plat::ResolvedPath r = plat::resolveDosPath(out);
        if (!r.ok() || !plat::makeFolder(r.host)) return fail(plat::fileFault(QStringLiteral("Cannot create the folder"), out, r.ok() ? plat::systemReason(errno) : r.error));
    }
    QString why;
    if (!jobs::writeBatchFile(path, *lines, why, jobs::BatchReaders::SysopsOnly))
        return fail(path + QStringLiteral(": ") + why);
    return PollWrite::Written;
}

}  // namespace net
