#pragma once
// The mail reader's small pictures, by the image keys its lists and
// toolbars name ("new", "open", "email_attach", "delete", "email_delete",
// "reply", "book_add", "book", "refresh", "print", "up", "down", "info",
// "previous", "next"). Drawn once and kept.
#include <QIcon>
#include <QString>

QIcon ferroIcon(const QString& key);
