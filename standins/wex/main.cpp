// WEX.EXE: the board's network mail tosser.
//   WEX.EXE <node> /TOSS   toss the waiting packets
// Each call appends one line to a record of calls: the arguments, the
// current folder and the transfer log named by DSZLOG, separated by " | ".
// The record is the file named by ZELK_WEX_RECORD, else WEXCALLS.TXT in the
// current folder. Tossing takes the packets LOCAL.NET, DISTRIB.NET,
// SPOOL.NET and SPOOL?.NET out of the dat directory that SYSPATHS.CFG in the
// current folder names, as the real tosser consumes them.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstdio>

#include "platform/AtomicFile.h"
#include "platform/Wildcard.h"
#include "shared/Globals.h"
#include "shared/RecordsCore.h"
#include "standins/common/Standin.h"

namespace {

bool record(const QStringList& args) {
    QString path = qEnvironmentVariable("ZELK_WEX_RECORD").trimmed();
    if (path.isEmpty()) path = QStringLiteral("WEXCALLS.TXT");
    const QString line = QStringLiteral("WEX.EXE ") + args.join(QLatin1Char(' ')) + QStringLiteral(" | ") +
                         QDir::currentPath() + QStringLiteral(" | DSZLOG=") + qEnvironmentVariable("DSZLOG") +
                         QStringLiteral("\r\n");
    QString error;
    return plat::appendToFile(path, line.toLocal8Bit(), error);
}

void toss() {
    qint16 flag = 0;
    SysPaths = GetSysPathsCfg(true, flag);
    if (flag != 0) return;
    for (const char* name : {"LOCAL.NET", "DISTRIB.NET", "SPOOL.NET", "SPOOL?.NET"}) {
        const QString pattern = dataFile(BoardDir::Dat, QString::fromLatin1(name));
        const plat::FoundFiles found = plat::dosFind(pattern);
        if (!found.listed()) {
            std::fprintf(stderr, "WEX: cannot list the folder of %s: %s\r\n", qPrintable(pattern), qPrintable(found.reason));
            return;
        }
        for (const QString& host : found.paths)
            if (QString kept; plat::removeFile(host, kept)) std::printf("Tossed %s\r\n", qPrintable(QFileInfo(host).fileName()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    standin::prepareProcess();
    const QStringList args = standin::qt::arguments(argc, argv);
    QCoreApplication app(argc, argv);
    if (!record(args)) {
        std::fprintf(stderr, "WEX: the record of calls cannot be written.\r\n");
        return 1;
    }
    for (const QString& a : args)
        if (a.compare(QLatin1String("/TOSS"), Qt::CaseInsensitive) == 0) toss();
    return 0;
}
