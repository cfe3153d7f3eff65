#include "mailreader/FerroStartup.h"

#include <QApplication>

#include "mailreader/FerroHelpers.h"
#include "mailreader/FerroState.h"
#include "mailreader/MessageListWindow.h"
#include "msgbase/SendJob.h"
#include "platform/Activation.h"
#include "platform/SingleInstance.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/FileSearch.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"
#include "shared/RecordsCore.h"
#include "shared/ui/Ui.h"
#include "shared/Z32Data.h"
#include "shared/ui/ProgramIcons.h"
#include "shared/ReadableFiles.h"

namespace ferro {

namespace {
const QString kModFerro = QStringLiteral("modFerro");
}

bool LoadCfg() {
    const QString table = sysPathsCfgLayout().name;
    const auto refuse = [](const QString& why) {
        ErrorLog(QStringLiteral("LoadCfg"), ProgramVersion, kModFerro, why);
        ui::message(nullptr, QStringLiteral("Ferro Error"), why + QStringLiteral(" Exiting..."), ui::Icon::Critical);
        return false;
    };
    QString unreadable;
    const BoardFile state = boardFileState(table, unreadable);
    if (state == BoardFile::Missing) {
        ui::message(nullptr, QStringLiteral("Ferro Error"), QStringLiteral("SYSPATHS.CFG was not found! Exiting..."),
                    ui::Icon::Critical);
        return false;
    }
    SysPathsCfg paths;
    // Half a directory table would send every read and write elsewhere.
    if (state == BoardFile::Unreadable || !ReadSysPathsCfg(true, paths, unreadable)) return refuse(unreadable + QLatin1Char('!'));
    if (const QString why = sysPathsRefusal(paths, kFerroDirs); !why.isEmpty()) return refuse(why);
    SysPaths = paths;
    // A missing MAIN.CFG leaves the board's settings empty, as ever; one that
    // is there but cannot be read is no board to run on.
    const BoardFile mainState = boardFileState(mainCfgLayout().dosPath(), unreadable);
    if (mainState == BoardFile::Missing) {
        qint16 flag = 0;
        MainConfig = GetMainCfg(flag);  // logged by the reader itself
        return true;
    }
    MainCfg main;
    if (mainState == BoardFile::Unreadable || !ReadMainCfg(main, unreadable)) return refuse(unreadable + QLatin1Char('!'));
    MainConfig = main;
    return true;
}

bool CheckDbFolder() {
    QString error;
    if (boardFolderState(boardDir(BoardDir::Db), error) != BoardFile::Unreadable) return true;
    ErrorLog(QStringLiteral("CheckDbFolder"), ProgramVersion, kModFerro, error);
    ui::message(nullptr, QStringLiteral("Ferro Error"),
                QStringLiteral("The db folder cannot be listed, so the files of the mail base may not be found "
                               "there.\n\n") + error,
                ui::Icon::Critical);
    return false;
}

void StampVersion() {
    QString error;
    if (!StampZ32Dat(Z32Member::Ferro, ProgramVersion, error))
        ErrorLog(QStringLiteral("StampVersion"), ProgramVersion, kModFerro, error);
}

int FerroMain(QApplication& app) {
    ProgramVersion = QString::fromLatin1(ferro::kVersion);
    QApplication::setWindowIcon(programIcon(ProgramIcon::MailReader));
    // A start refused ends with a status that says so (the box has said why).
    if (!LoadCfg()) return 1;
    StampVersion();
    CheckDbFolder();
    // A send a killed or failed run left is finished (or taken back) first.
    if (const mb::PendingSend left = mb::finishPendingSend(); left.refused)
        ui::message(nullptr, QStringLiteral("Ferro Error"), left.error, ui::Icon::Critical);  // logged with the refusal
    mb::settleSendMarks();
    frmMain window;
    // A lock another program holds is waited for with the windows drawn,
    // their titles saying what they wait for.
    const WindowLockWait waiting;
    plat::Activation activation;
    QObject::connect(&activation, &plat::Activation::activated, &window, [&window] {
        ferro::trapped("ActivatePrevInstance", QStringLiteral("modFerro"), [&window] {
            if (window.isMinimized()) window.showNormal();
            window.show();
            window.raise();
            window.activateWindow();
        });
    });
    activation.listen(ferro::activationSocket(QStringLiteral("Ferro")));
    return app.exec();
}

QString activationSocket(const QString& program) {
    return plat::runtimeDir() + QLatin1Char('/') + program + QStringLiteral(".activate");
}

}  // namespace ferro
