#include "server/settings/ServerLists.h"

#include "shared/Globals.h"

RecordFileLayout startupEventsLayout() {
    return rec::layoutOf(BoardDir::Main, kStartupEventsFile, &StartupEvent::command);
}
RecordFileLayout triggersLayout() { return rec::layoutOf(BoardDir::Main, kTriggersFile, &Trigger::trigger); }
RecordFileLayout shortcutsLayout() { return rec::layoutOf<Shortcut>(BoardDir::Main, kShortcutsFile); }

QString startupEventsPath() { return startupEventsLayout().dosPath(); }
QString triggersPath() { return triggersLayout().dosPath(); }
QString shortcutsPath() { return shortcutsLayout().dosPath(); }
