#pragma once
// The server's main window as the program makes it: the window with its
// console installed.
#include <memory>

#include "server/console/ConsoleInstall.h"
#include "server/core/MainWindow.h"

inline std::unique_ptr<frmMain> makeServerWindow() {
    auto window = std::make_unique<frmMain>();
    console::install(*window);
    return window;
}
