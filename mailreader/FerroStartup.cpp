#include "mailreader/FerroStartup.h"

#include <QApplication>

#include "mailreader/FerroHelpers.h"
#include "mailreader/FerroState.h"
#include "mailreader/MessageListWindow.h"
#include "platform/Activation.h"
#include "platform/SingleInstance.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"
#include "shared/ui/Ui.h"
#include "shared/Z32Data.h"
#include "shared/ui/ProgramIcons.h"

namespace ferro {

namespace {
const QString kModFerro = QStringLiteral("modFerro");
}

bool LoadCfg() {
    const QString table = sysPathsCfgLayout().name;
    if (!CheckFileExists(table)) {
        ui::message(nullptr, QStringLiteral("Ferro Error"), QStringLiteral("SYSPATHS.CFG was not found! Exiting..."),
                    ui::Icon::Critical);
        return false;
    }
    qint16 flag = 0;
    const SysPathsCfg paths = GetSysPathsCfg(true, flag);
    if (flag != 0 || rec::recordCount(table, SysPathsCfg::kLength) < 1) {
        // Half a directory table would send every read and write elsewhere.
        ErrorLog(QStringLiteral("LoadCfg"), ProgramVersion, kModFerro, QStringLiteral("SYSPATHS.CFG could not be read"));
        ui::message(nullptr, QStringLiteral("Ferro Error"),
                    QStringLiteral("SYSPATHS.CFG could not be read! Exiting..."), ui::Icon::Critical);
        return false;
    }
    if (const QString why = sysPathsRefusal(paths, kFerroDirs); !why.isEmpty()) {
        ErrorLog(QStringLiteral("LoadCfg"), ProgramVersion, kModFerro, why);
        ui::message(nullptr, QStringLiteral("Ferro Error"), why + QStringLiteral(" Exiting..."), ui::Icon::Critical);
        return false;
    }
    SysPaths = paths;
    MainConfig = GetMainCfg(flag);  // a failure is logged by the reader itself
    return true;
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
    frmMain window;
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
