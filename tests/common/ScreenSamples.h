#pragma once
// Bytes a node writes to its screen, for the node screen's tests and its
// fuzz driver: screens as a board draws them, and what a caller can make a
// node write to hurt the terminal behind the node windows.
#include <QByteArray>
#include <QList>

namespace screensamples {

// A literal's bytes, NULs and all.
template <size_t N>
QByteArray bytesOf(const char (&s)[N]) {
    return QByteArray(s, qsizetype(N - 1));
}

struct Sample {
    const char* what;
    QByteArray bytes;
};

// An SGR of `count` arguments (1 each): 16 is the most the terminal holds.
inline QByteArray manyArguments(int count, char final) {
    QByteArray b("\x1b[");
    for (int i = 0; i < count; ++i) b += i ? ";1" : "1";
    return b + final;
}

// The sequence that ended the server: seventeen arguments to an SGR.
inline QByteArray crashingSequence() { return manyArguments(17, 'm'); }

// Screens as the board draws them: colours, boxes in code page 437, cursor
// moves, erasing, the cursor saved and restored.
inline QList<QByteArray> boardScreens() {
    QByteArray box = "\x1b[0;1;44;37m\x1b[2J\x1b[H\xc9";
    box += QByteArray(78, '\xcd') + "\xbb";
    for (int r = 2; r < 24; ++r) box += "\x1b[" + QByteArray::number(r) + ";1H\xba\x1b[" + QByteArray::number(r) + ";80H\xba";
    box += "\x1b[24;1H\xc8" + QByteArray(78, '\xcd') + "\xbc\x1b[0m";
    QByteArray blocks;
    for (int i = 0; i < 400; ++i) blocks += "\x1b[" + QByteArray::number(30 + i % 8) + ";" + QByteArray::number(40 + (i / 8) % 8) + "m\xb0\xb1\xb2\xdb";
    return {
        "\x1b[2J\x1b[H\x1b[1;33mWelcome to Test Board!\x1b[0m\r\n\r\nYou are caller #12 on node 1.\r\n",
        box,
        blocks,
        "\x1b[s\x1b[25;1H\x1b[7m Time left: 59 min \x1b[0m\x1b[u\x1b[K(M)essages (F)iles (G)oodbye: ",
        "\x1b[1;32m\xda\xc4\xc4\xc4\xbf\r\n\xb3 \x03 \xb3\r\n\xc0\xc4\xc4\xc4\xd9\x1b[0m\x1b[3A\x1b[10C\x1b[1;31mMenu\x1b[2B\x1b[J",
        "\x1b" "7\x1b[10;10H\x1b[5;35mBlink\x1b" "8\x1b[2K\x1b[1K\x1b[0J\x1b[1J\x1b[255D\x1b[255B\x07\x08\t",
    };
}

// The table of hostile sequences (and what the fuzz driver found): each is survived, and the screen takes
// text after it.
inline QList<Sample> hostileSamples() {
    const QByteArray longString(70 * 1024, 'A');
    return {
        {"crashing SGR of 17 arguments", crashingSequence()},
        {"huge cursor moves",
         "\x1b[99999999999999999999;99999999999999999999H\x1b[2147483647A\x1b[4294967295C\x1b[9223372036854775807B"
         "\x1b[-5D\x1b[0;0H\x1b[65535d\x1b[65535G"},
        {"70 KB OSC, ended", "\x1b]0;" + longString + "\x07"},
        {"70 KB OSC, never ended", "\x1b]2;" + longString},
        {"DCS, 7-bit", "\x1bP1$r0;1m\x1b\\\x1bP$qm\x1b\\\x1bP+q544e\x1b\\"},
        {"DCS, 8-bit", "\x90" "1$r0m\x9c\x90$qm\x9c"},
        {"APC, PM and SOS", "\x1b_app\x1b\\\x1b^privacy\x1b\\\x1bXstart\x1b\\\x9f\x9e\x98"},
        {"alternate screen", "\x1b[?1049h\x1b[?47h\x1b[?1047hAlt\x1b[?1049l\x1b[?47l\x1b[?1047l"},
        {"status and attribute reports", "\x1b[5n\x1b[6n\x1b[?6n\x1b[c\x1b[>c\x1b[=c\x1b[0x\x1b[?25$p"},
        {"terminal reset", "\x1b[1;31mred\x1b" "c\x1b[!p"},
        {"huge line and character inserts", "\x1b[99999L\x1b[99999M\x1b[99999@\x1b[99999P\x1b[99999X\x1b[99999b\x1b[99999S\x1b[99999T"},
        {"NULs", QByteArray(4096, '\0') + bytesOf("\x1b[\0\0" "1\0m\0\0")},
        {"raw code page 437", [] {
             QByteArray b;
             for (int i = 0; i < 256; ++i) b += char(i);
             return b;
         }()},
        {"many private markers and intermediates", "\x1b[????????????????h\x1b[1;2$$$$$$$$$$p\x1b(((((((((B\x1b#8"},
        {"colon arguments past the limit", "\x1b[38:2:1:2:3:4:5:6:7:8:9:10:11:12:13:14:15:16:17:18m\x1b[48:5:255m"},
        {"intermediates before a control sequence", "\x1b!%[00240:2345363505:5;9999999;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1m\x1b ]x\x07\x1b#P1\x1b\\"},
        {"scroll region and origin mode", "\x1b[99999;1r\x1b[5;3r\x1b[?6h\x1b[?69h\x1b[9999;1s\x1b[?6l\x1b[r\x1b[?69l"},
    };
}

}  // namespace screensamples
