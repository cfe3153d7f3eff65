#pragma once
// The server's main window as the program makes it: the window with its
// console installed.
#include <QTcpServer>
#include <memory>

#include "server/console/ConsoleInstall.h"
#include "server/core/MainWindow.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "shared/Globals.h"
#include "shared/Record.h"
#include "shared/RecordsCore.h"
#include "shared/RecordsStatus.h"

inline std::unique_ptr<frmMain> makeServerWindow() {
    auto window = std::make_unique<frmMain>();
    console::install(*window);
    return window;
}

// The globals of a server with nodes 0 to 2, all idle, no node connecting
// and no limit on the log's size.
inline void setIdleServerGlobals() {
    MainConfig = rec::freshRecord<MainCfg>();
    MainConfig.maxchannelno = 2;
    ServerConfig = defaultZelk32Cfg();
    ServerConfig.maxlogsize = 0;
    // The window opens its listening port again when its settings close: a
    // port of its own, so that windows of tests run side by side never take
    // the same one (the one left standing would answer with an error box).
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    ServerConfig.telnetport = qint16(probe.serverPort());
    ConnectingNode = 0;
    qint16 flag = 0;
    for (qint16 n = 0; n <= 2; ++n) PutControlDat(n, idleNode(0), flag);
}
