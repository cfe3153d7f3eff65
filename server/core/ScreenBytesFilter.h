#pragma once
// What of a node's screen bytes reaches the terminal library behind the
// node windows. The bytes come from callers (a message, a door's screen), so
// they are taken as hostile: the library keeps at most sixteen arguments of
// a control sequence and writes past them when given more, counts a number
// of any length into a machine word, and holds a control string (DCS, OSC,
// APC, PM, SOS) until its terminator, however late that comes.
//
// The filter follows only where escape sequences begin and end, across the
// pieces the bytes come in, and passes:
// - text and control characters as they are (code page 437: every byte from
//   0x80 up is a character there, never a C1 control);
// - an ESC sequence of at most two intermediate bytes;
// - a control sequence (ESC [) of at most sixteen arguments, one private
//   marker in front, at most two intermediate bytes, each number held to
//   9999 and the whole no longer than 256 bytes;
// - the DOS screen's cursor save and restore (ESC [s, ESC [u) as the
//   library's ESC 7 and ESC 8, the only names it knows them by.
// It drops every other sequence whole, however long, up to its final byte
// (a longer one costs the filter no more memory than a short one); REP (ESC [ n b), which the library
// repeats forever after a control character; and every control string (the
// board's screens use none), which ends at its terminator (ST, BEL), at CAN
// or SUB, at the next escape sequence or after 4096 bytes, whichever comes
// first: an unended string costs the screen a bounded stretch of output,
// never all that follows. The same rules as a terminal's: a control
// character inside a sequence takes effect there, CAN and SUB cancel it,
// ESC begins a new one.
#include <QByteArray>

class ScreenBytesFilter {
public:
    static constexpr int kMaxArguments = 16;
    static constexpr int kMaxNumber = 9999;
    static constexpr int kMaxIntermediates = 2;
    static constexpr int kMaxSequence = 256;
    static constexpr int kMaxString = 4096;

    // The part of `bytes` that may reach the library, given what came before;
    // a sequence not yet ended is held for the next call.
    QByteArray pass(const QByteArray& bytes);
    // Forgets a sequence begun (the screen starts afresh).
    void reset();

    // Where a screen may be shown from when only part of its bytes is read:
    // the bytes are taken as the filter takes them, afresh at their start
    // (which a caller picks so that no control string can be open there),
    // and the answer is the first offset from `from` on that follows a line
    // feed outside any sequence or string, the line feed before `before`;
    // else the first escape from `from` on, before `before` (it begins a
    // sequence whatever came before it); else the first offset there outside
    // any sequence or string; else -1.
    static qsizetype screenStart(const QByteArray& bytes, qsizetype from, qsizetype before);

private:
    enum class State { Ground, Escape, Csi, String, StringEscape };

    void take(char c, QByteArray& out);

    void ground(char c, QByteArray& out);
    bool takenInSequence(char c, QByteArray& out);
    void escape(char c, QByteArray& out);
    void csi(char c, QByteArray& out);
    void string(char c, QByteArray& out);
    void beginEscape();
    void endNumber();
    void hold(char c);
    void drop();

    State state_ = State::Ground;
    QByteArray held_;      // the sequence so far, as it will be passed
    int length_ = 0;       // bytes the sequence has taken so far
    bool bad_ = false;     // the sequence is dropped at its end
    int intermediates_ = 0;
    int arguments_ = 0;    // arguments ended by a separator
    int number_ = -1;      // the argument being read; -1: no digit yet
    bool begun_ = false;   // a byte of the arguments has come
};
