#pragma once
// The programs' own pictures, drawn here at run time: the server's teal disc
// with its "Z" and the mail reader's envelope with its "F". Each icon holds
// the sizes that title bars, task bars, trays and about boxes ask for.
#include <QIcon>

enum class ProgramIcon { Server, MailReader };

QIcon programIcon(ProgramIcon which);

// The server's disc at `size` pixels, the picture that the tray's state
// marks are drawn over.
QPixmap serverEmblem(int size);
