#pragma once
// What the stand-in programs that link Qt share beside standins/core: their
// arguments as texts, and the keys of the window a program runs in.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "standins/core/Io.h"

namespace standin::qt {

// The program's arguments as QStrings (argv[1..]).
QStringList arguments(int argc, char** argv);

// The keys pressed in the window this program runs in, turned into what a
// DOS program sees: function keys with their Shift state and typed characters.
class Keyboard {
public:
    enum class Key { F1, F10, ShiftF1, ShiftF10, OtherFunction, Enter, Backspace, Char };
    struct Press {
        Key key;
        QChar ch;  // for Key::Char
    };

    Keyboard();
    // The descriptor to wait on; -1 when the program has no window.
    int fd() const { return fd_; }
    // Reads what is waiting (call it when fd() is readable) and returns the
    // key presses.
    // `closed` becomes true when the channel can no longer be read.
    QList<Press> read(bool& closed);
    // The presses of already read key events (for tests of the decoding).
    QList<Press> decode(const QByteArray& events);

private:
    int fd_ = -1;
    QByteArray pending_;
    bool shift_ = false;
    bool ctrl_ = false;
    bool alt_ = false;
};

}  // namespace standin::qt
