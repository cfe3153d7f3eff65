#include "server/networks/PollBatch.h"

#include <QDir>
#include <QFileInfo>

#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "server/console/TimedJobs.h"
#include "server/networks/NetworkList.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"

namespace net {

QString packetName(const QString& nodeNumber) {
    const QString padded = nodeNumber.trimmed().left(10).rightJustified(10, QLatin1Char('0'));
    return padded.left(7) + QLatin1Char('.') + padded.right(3);
}

QString batchEscaped(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == QLatin1Char('%'))
            out += QStringLiteral("%%");
        else if (QStringLiteral("&|<>^\"").contains(c))
            out += QLatin1Char('^') + c;
        else
            out += c;
    }
    return out;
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
    if (v.netDir.trimmed().isEmpty()) return PollRefusal::Values;
    return PollRefusal::None;
}

QString pollBatchName(const QString& network) {
    return QStringLiteral("QPOLL") + normaliseNetworkNumber(network) + QStringLiteral(".BAT");
}

QString pollBatchPath(const QString& mainDir, const QString& network) {
    return plat::dosJoin(mainDir.trimmed(), pollBatchName(network));
}

std::optional<QStringList> pollBatchLines(const PollBatchValues& v, const QDateTime& now) {
    if (checkPollValues(v) != PollRefusal::None) return std::nullopt;
    const QString M = batchEscaped(v.mainDir.trimmed());
    const QString P = normaliseNetworkNumber(v.network);
    const QString N = batchEscaped(v.netDir.trimmed());
    const QString O = batchEscaped(packetName(v.systemId));
    const QString H = batchEscaped(packetName(v.serverId));
    const QString A = batchEscaped(v.serverPhone.trimmed());
    const QString U = batchEscaped(v.ftpUser.trimmed());
    const QString W = batchEscaped(v.ftpPassword.trimmed());
    const QString F = QStringLiteral("QPOLL") + P + QStringLiteral(".FTP");
    const bool first = P == QLatin1String("1");
    const QString q = QStringLiteral("\"");

    QStringList l;
    l << jobs::batchHeader(now) << QStringLiteral("ECHO Begin program ...") << QString()
      << QStringLiteral("SET DSZLOG=") + M + QStringLiteral("\\DSZ1.LOG") << QString()
      << QStringLiteral("CD /D ") + M << QStringLiteral("RAVL.EXE 0 /U NETWORKID=") + P << QString()
      << QStringLiteral("CD /D ") + N << QStringLiteral("IF NOT EXIST Z") + H + QStringLiteral(" GOTO Transfer")
      << QStringLiteral("IF EXIST OUT\\Z") + H + QStringLiteral(" GOTO Transfer") << QString()
      << QStringLiteral("ECHO ... creating packet ...")
      << QStringLiteral("IF EXIST OUT\\*") + H + QStringLiteral(" DEL OUT\\*") + H + QStringLiteral(" > NUL.")
      << QStringLiteral("IF EXIST *") + H + QStringLiteral(" COPY *") + H + QStringLiteral(" OUT > NUL.")
      << QStringLiteral("IF EXIST *") + H + QStringLiteral(" DEL *") + H + QStringLiteral(" > NUL.")
      << QStringLiteral("CD OUT")
      << QStringLiteral("IF EXIST Y") + H + QStringLiteral(" COPY Y") + H + QStringLiteral(" .. > NUL.")
      << QStringLiteral("IF EXIST Y") + H + QStringLiteral(" DEL Y") + H + QStringLiteral(" > NUL.")
      << QStringLiteral("PKZIP.EXE -m -ex Z") + H + QStringLiteral(" *.* > NUL.") << QString() << QString()
      << QStringLiteral("REM *** If you are using a mailer rather than FTP to send/receive packets,")
      << QStringLiteral("REM *** you can using the batch file by removing the ") + q + QStringLiteral("Transfer") + q +
             QStringLiteral(" section.")
      << QStringLiteral(":Transfer") << QStringLiteral("ECHO ... sending and receiving packets ...")
      << QStringLiteral("CD /D ") + M << QString()
      << QStringLiteral("REM *** Check the username and password below to ensure it is correct.")
      << QStringLiteral("ECHO OPEN ") + A + QStringLiteral(" > ") + F << QStringLiteral("REM *** Username...")
      << QStringLiteral("ECHO ") + U + QStringLiteral(" >> ") + F << QStringLiteral("REM *** Password...")
      << QStringLiteral("ECHO ") + W + QStringLiteral(" >> ") + F << QStringLiteral("ECHO BINARY >> ") + F
      << QStringLiteral("ECHO PUT ") + N + QStringLiteral("\\OUT\\Z") + H + QStringLiteral(" >> ") + F
      << QStringLiteral("ECHO GET Z") + O + QLatin1Char(' ') + N + QStringLiteral("\\INCOMING.PKT >> ") + F
      << QStringLiteral("ECHO DEL Z") + O + QStringLiteral(" >> ") + F;
    if (first)
        l << QStringLiteral("REM *** Get any RAVL updates...")
          << QStringLiteral("ECHO GET RAVLUPD.ZIP ") + N + QStringLiteral("\\RAVLUPD.ZIP >> ") + F
          << QStringLiteral("ECHO DEL RAVLUPD.ZIP >> ") + F;
    // The archive is deleted only when FTP reported it sent: find sets the
    // error level 1 when no line says so.
    l << QStringLiteral("ECHO BYE >> ") + F << QString()
      << QStringLiteral("FTP.EXE -s:") + M + QLatin1Char('\\') + F + QStringLiteral(" | find ") + q +
             QStringLiteral("bytes sent") + q
      << QStringLiteral("IF ERRORLEVEL 1 GOTO Aft_Sent")
      << QStringLiteral("IF EXIST ") + N + QStringLiteral("\\OUT\\Z") + H + QStringLiteral(" DEL ") + N +
             QStringLiteral("\\OUT\\Z") + H + QStringLiteral(" > NUL.")
      << QString() << QString() << QStringLiteral(":Aft_Sent") << QStringLiteral("CD /D ") + M
      << QStringLiteral("IF NOT EXIST ") + N + QStringLiteral("\\INCOMING.PKT GOTO Exit")
      << QStringLiteral("RAVL.EXE 0 /IMPORT=") + N + QStringLiteral("\\INCOMING.PKT NETWORKID=") + P;
    if (first)
        l << QStringLiteral("REM *** Process any RAVL updates...") << QStringLiteral("CD /D ") + N
          << QStringLiteral("IF NOT EXIST RAVLUPD.ZIP GOTO Exit") << QStringLiteral("PKUNZIP.EXE -o RAVLUPD.ZIP > NUL.")
          << QStringLiteral("DEL RAVLUPD.ZIP > NUL.") << QStringLiteral("CD /D ") + M
          << QStringLiteral("RAVL.EXE /A NETWORKID=") + P;
    // The leftovers in OUT go, but never an archive still waiting to be sent.
    l << QString() << QString() << QStringLiteral(":Exit") << QStringLiteral("ECHO ... cleaning up ...")
      << QStringLiteral("IF EXIST ") + M + QLatin1Char('\\') + F + QStringLiteral(" DEL ") + M + QLatin1Char('\\') + F +
             QStringLiteral(" > NUL.")
      << QStringLiteral("IF NOT EXIST ") + N + QStringLiteral("\\OUT\\Z") + H + QStringLiteral(" IF EXIST ") + N +
             QStringLiteral("\\OUT\\*") + H + QStringLiteral(" DEL ") + N + QStringLiteral("\\OUT\\*") + H +
             QStringLiteral(" > NUL.")
      << QString() << QStringLiteral("SET DSZLOG=") << QStringLiteral("ECHO ... Done!");
    return l;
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
    if (!lines || !CheckDirExists(v.netDir.trimmed())) return PollWrite::Refused;
    auto fail = [&error](const QString& text) {
        error = text;
        // Only the path and the reason: the file's values hold the password.
        ErrorLog(QStringLiteral("CreatePollBatch"), ProgramVersion, QStringLiteral("zelknetravledit"), text);
        return PollWrite::Failed;
    };
    const QString out = plat::dosJoin(v.netDir.trimmed(), QStringLiteral("OUT"));
    if (!CheckDirExists(out)) {
        const plat::ResolvedPath r = plat::resolveDosPath(out);
        if (!r.ok() || !QDir().mkpath(r.host)) return fail(QStringLiteral("Cannot create the folder ") + out);
    }
    const QString path = pollBatchPath(v.mainDir, v.network);
    const plat::ResolvedPath target = plat::resolveDosPath(path);
    if (!target.ok()) return fail(target.error);
    QByteArray bytes;
    for (const QString& l : *lines) bytes += plat::toCp1252(l) + "\r\n";
    plat::AtomicWriteOptions options;
    options.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QString why;
    if (!plat::writeFileAtomic(target.host, bytes, why, options)) return fail(path + QStringLiteral(": ") + why);
    return PollWrite::Written;
}

}  // namespace net
