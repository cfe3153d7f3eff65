#pragma once
// The scripts list zelkscripteditor: the board's scripts (<NAME>.V in the
// script directory) are listed, made, deleted and opened in the sysop's text
// editor, which runs on its own.
#include "server/board/ScriptFileList.h"

namespace board {

namespace scripts {

ScriptFileSetup scriptFiles();

}  // namespace scripts

// The Tools menu's "&Script Editor": the list, modally.
void ShowScriptFiles(QWidget* owner);

}  // namespace board
