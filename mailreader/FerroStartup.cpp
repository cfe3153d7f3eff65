#include "mailreader/FerroStartup.h"

#include <QApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "mailreader/FerroHelpers.h"
#include "mailreader/FerroState.h"
#include "mailreader/MessageListWindow.h"
#include "platform/SingleInstance.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"
#include "shared/Ui.h"
#include "shared/Z32Data.h"

namespace {
const QString kModFerro = QStringLiteral("modFerro");
}

bool LoadCfg() {
    if (!CheckFileExists(QStringLiteral("SYSPATHS.CFG"))) {
        ui::message(nullptr, QStringLiteral("Ferro Error"), QStringLiteral("SYSPATHS.CFG was not found! Exiting..."),
                    ui::Icon::Critical);
        return false;
    }
    qint16 flag = 0;
    const SysPathsCfg paths = GetSysPathsCfg(true, flag);
    if (flag != 0 || rec::recordCount(QStringLiteral("SYSPATHS.CFG"), SysPathsCfg::kLength) < 1) {
        // Half a directory table would send every read and write elsewhere.
        ErrorLog(QStringLiteral("LoadCfg"), ProgramVersion, kModFerro, QStringLiteral("SYSPATHS.CFG could not be read"));
        ui::message(nullptr, QStringLiteral("Ferro Error"),
                    QStringLiteral("SYSPATHS.CFG could not be read! Exiting..."), ui::Icon::Critical);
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
    if (!LoadCfg()) return 0;
    StampVersion();
    frmMain window;
    ferro::Activation activation;
    QObject::connect(&activation, &ferro::Activation::activated, &window, [&window] {
        ferro::trapped("ActivatePrevInstance", QStringLiteral("modFerro"), [&window] {
            if (window.isMinimized()) window.showNormal();
            window.show();
            window.raise();
            window.activateWindow();
        });
    });
    activation.listen(QStringLiteral("Ferro"));
    return app.exec();
}

namespace ferro {

QString activationSocket(const QString& program) {
    return plat::runtimeDir() + QLatin1Char('/') + program + QStringLiteral(".activate");
}

Activation::Activation(QObject* parent) : QObject(parent) {}

bool Activation::listen(const QString& program) {
    delete server_;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = activationSocket(program);
    // Only the holder of the single-copy lock gets here, so a socket file
    // already there is a leftover of a copy that died.
    QLocalServer::removeServer(path);
    if (!server_->listen(path)) return false;
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            s->close();
            s->deleteLater();
        }
        emit activated();
    });
    return true;
}

bool knockOnRunningCopy(const QString& program) {
    const QByteArray path = QFile::encodeName(activationSocket(program));
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(addr.sun_path)) return false;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
    // The running copy may hang up before the byte arrives; that must not
    // end this one with a signal.
    if (ok) (void)!::send(fd, "1", 1, MSG_NOSIGNAL);
    ::close(fd);
    return ok;
}

}  // namespace ferro
