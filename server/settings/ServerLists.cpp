#include "server/settings/ServerLists.h"

#include "shared/Globals.h"

QString startupEventsPath() { return dataFile(BoardDir::Main, kStartupEventsFile); }
QString triggersPath() { return dataFile(BoardDir::Main, kTriggersFile); }
QString shortcutsPath() { return dataFile(BoardDir::Main, kShortcutsFile); }
