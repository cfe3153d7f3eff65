#pragma once
// The one DATABASE.CFG record the windows' tests open their database
// editor on: base MAIL, "General Chat", kind B, F set.
#include <QByteArray>

inline QByteArray generalChatDatabase() {
    QByteArray db(131, '\0');
    db.replace(0, 72, QByteArray(72, ' '));
    db.replace(0, 4, "MAIL");
    db.replace(40, 12, "General Chat");
    db.replace(74, 1, "B");
    db.replace(103, 1, "F");
    return db;
}
