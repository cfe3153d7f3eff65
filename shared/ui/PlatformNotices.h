#pragma once
// Without a display the programs run on Qt's offscreen platform, whose
// plugin says on the standard error what it cannot do with a window nobody
// sees ("This plugin does not support propagateSizeHints()"), each time a
// window shows. Those notices are not the program's and tell the sysop
// nothing: keepPlatformNoticesOff leaves them out, and every other message -
// the programs' own, Qt's real errors - goes where it went before.
#include <QString>
#include <QtGlobal>

namespace ui {

// Whether a message is one of the offscreen plugin's notices: a warning or
// less in one of Qt's platform categories ("qt.qpa..."), or the plugin's own
// "This plugin does not support ..." of a window (not of opening a file or an
// address, which the sysop asked for).
bool isPlatformNotice(QtMsgType type, const char* category, const QString& text);

// On the offscreen platform, from now on the platform plugin's notices are
// not written; elsewhere nothing changes. Called once the application exists.
void keepPlatformNoticesOff();

}  // namespace ui
