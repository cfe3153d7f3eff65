/*
 * Walks the startup events list record by record, launching each record's command or deciding it
 * need not run, and returns one result per record it read. A list that is missing or unreadable
 * starts nothing. A read failure part-way stops the walk after logging, and the caller carries on.
 */
#include "server/console/StartupRun.h"

#include <QCoreApplication>

#include "platform/Process.h"
#include "server/console/ToolsContext.h"
#include "platform/ShellOpen.h"
#include "server/settings/ServerLists.h"
#include "shared/CommonFunctions.h"
#include "shared/ReadableFiles.h"
#include "shared/RecordFile.h"

QList<startup::Result> RunStartupPrograms() {
    using startup::Result;
    QList<Result> results;
    const QString path = startupEventsPath();
    // No list: nothing to start. A list that is there but cannot be read
    // starts nothing either, and says so.
    QString unreadable;
    const BoardFile list = boardFileState(path, unreadable);
    if (list == BoardFile::Unreadable)
        ErrorLog(QStringLiteral("RunStartupPrograms"), ProgramVersion, QStringLiteral("frmMain"), unreadable);
    if (list != BoardFile::Present) return results;
    // A count that cannot be taken is logged; the loop then runs over count.orNone() records.
    const rec::RecordCount count = rec::recordCount(path, StartupEvent::kLength);
    if (count.unreadable())
        ErrorLog(QStringLiteral("RunStartupPrograms"), ProgramVersion, QStringLiteral("frmMain"), count.error);
    const qint64 n = count.orNone();
    for (qint64 i = 1; i <= n; ++i) {
        QByteArray image;
        QString error;
        if (!rec::readRecordBytes(path, StartupEvent::kLength, i, image, error)) {
            // A list that cannot be read starts nothing more; the server goes on.
            ErrorLog(QStringLiteral("RunStartupPrograms"), ProgramVersion, QStringLiteral("frmMain"), error);
            // The results list then ends short of the record count.
            break;
        }
        const StartupEvent e = rec::decodeRecord<StartupEvent>(image.constData());
        const QString cmd = e.command.trimmed();
        Result r = Result::Skipped;
        if (CheckFileExists(cmd)) {
            // Example: a command ending in \chirp32.exe gives CHIRP32.EXE once upper-cased, so the
            // two built-in names match in any letter case.
            const QString exe = GetFileBasename(cmd).trimmed();
            const QString upper = exe.toUpper();
            const bool test = upper == QLatin1String("CHIRP32.EXE") || upper == QLatin1String("DRONE32.EXE") ||
                              e.detectinstance == 1;
            // A tested program whose executable name already has a running process is reported
            // Running and is not started again.
            if (test && IsProcessRunning(exe)) {
                r = Result::Running;
            } else {
                const int show = e.runminimized == 0 ? plat::SW_SHOWNORMAL : plat::SW_SHOWMINIMIZED;
                // The shell's answer is not reported to the sysop.
                r = plat::shellOpen(cmd, e.parameters.trimmed(), QString(), show).ok ? Result::Started : Result::Failed;
            }
        }
        results << r;
        // Lets the window repaint and handle input between launches.
        QCoreApplication::processEvents();
    }
    return results;
}
