/*
 * Turns the program's arguments into QStrings and its window's key events into the presses a DOS
 * program sees. Keyboard reads raw bytes from the key channel into pending_, and decode takes key
 * events out of that buffer. Shift, Ctrl and Alt state is kept across calls, so a modifier pressed
 * in one read still applies to a key in a later one.
 */
#include "standins/common/Standin.h"

#include <cerrno>
#include <unistd.h>

#include "platform/Windows.h"

namespace standin::qt {

QStringList arguments(int argc, char** argv) {
    QStringList out;
    for (int i = 1; i < argc; ++i) out << QString::fromLocal8Bit(argv[i]);
    return out;
}

Keyboard::Keyboard() : fd_(plat::keyChannelFd()) {}

QList<Keyboard::Press> Keyboard::read(bool& closed) {
    closed = false;
    if (fd_ < 0) {
        closed = true;
        return {};
    }
    // One read: the caller has seen the channel readable, so it does not
    // wait; a second read could.
    char buf[256];
    ssize_t n;
    do {
        n = ::read(fd_, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    if (n > 0) pending_.append(buf, n);
    else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
    // Decoding an empty addition handles what this read appended, together with any bytes left
    // over from earlier reads.
    return decode({});
}

QList<Keyboard::Press> Keyboard::decode(const QByteArray& events) {
    pending_ += events;
    QList<Press> out;
    for (const plat::KeyEvent& e : plat::takeKeyEvents(pending_)) {
        const bool down = !e.up();
        switch (e.vk) {
        // Modifier keys only update their state, whether going down or up, and give no press.
        case plat::VK_SHIFT: shift_ = down; continue;
        case plat::VK_CONTROL: ctrl_ = down; continue;
        case plat::VK_MENU: alt_ = down; continue;
        default: break;
        }
        // Key releases give nothing.
        if (!down) continue;
        if (e.vk == plat::VK_F1) {
            out << Press{shift_ ? Key::ShiftF1 : Key::F1, QChar()};
        } else if (e.vk == plat::VK_F10) {
            out << Press{shift_ ? Key::ShiftF10 : Key::F10, QChar()};
        } else if (e.vk > plat::VK_F1 && e.vk <= plat::VK_F1 + 15) {
            out << Press{Key::OtherFunction, QChar()};
        } else if (e.vk == plat::VK_RETURN) {
            out << Press{Key::Enter, QChar()};
        } else if (e.vk == plat::VK_BACK) {
            out << Press{Key::Backspace, QChar()};
        } else if (e.vk == plat::VK_SPACE) {
            out << Press{Key::Char, QLatin1Char(' ')};
        } else if (e.vk >= '0' && e.vk <= '9' && !ctrl_ && !alt_) {
            out << Press{Key::Char, QLatin1Char(char(e.vk))};
        } else if (e.vk >= 'A' && e.vk <= 'Z' && !ctrl_ && !alt_) {
            out << Press{Key::Char, QLatin1Char(char(shift_ ? e.vk : e.vk + ('a' - 'A')))};
        }
    }
    return out;
}

}  // namespace standin::qt
