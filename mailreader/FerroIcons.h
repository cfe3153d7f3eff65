#pragma once
// The mail reader's small pictures, by the image keys its lists and
// toolbars name ("new", "open", "email_attach", "delete", "email_delete",
// "reply", "book_add", "book", "refresh", "print", "up", "down", "info",
// "previous", "next", "send", "attach", "user", "group"). Drawn once and
// kept; an unknown key gives a null icon. Also the menu and toolbar actions
// that carry them.
#include <QIcon>
#include <QString>

class QAction;
class QObject;

namespace ferro {

QIcon ferroIcon(const QString& key);

// A menu/toolbar action owned by `owner`, with its tooltip and picture
// when given (null leaves them out).
QAction* ferroAction(QObject* owner, const char* text, const char* tip, const char* icon);

}  // namespace ferro
