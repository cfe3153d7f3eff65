#include "server/core/ScreenBytesFilter.h"

namespace {

constexpr unsigned char kEsc = 0x1B, kCan = 0x18, kSub = 0x1A, kBel = 0x07, kDel = 0x7F;

}  // namespace

QByteArray ScreenBytesFilter::pass(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) take(c, out);
    return out;
}

void ScreenBytesFilter::take(char c, QByteArray& out) {
    switch (state_) {
    case State::Ground: ground(c, out); break;
    case State::Escape: escape(c, out); break;
    case State::Csi: csi(c, out); break;
    case State::String:
    case State::StringEscape: string(c, out); break;
    }
}

qsizetype ScreenBytesFilter::screenStart(const QByteArray& bytes, qsizetype from, qsizetype before) {
    ScreenBytesFilter f;
    QByteArray out;
    qsizetype escape = -1, resting = -1;
    const qsizetype end = qMin(before, bytes.size());
    for (qsizetype i = 0; i < end; ++i) {
        const char c = bytes[i];
        if (i >= from) {
            if (escape < 0 && uchar(c) == kEsc) escape = i;
            if (resting < 0 && f.state_ == State::Ground) resting = i;
        }
        f.take(c, out);
        out.clear();
        // A line feed inside a sequence is acted on there, but what follows
        // it is still the sequence's (or a string's body).
        if (i >= from && c == '\n' && f.state_ == State::Ground) return i + 1;
    }
    return escape >= 0 ? escape : resting;
}

void ScreenBytesFilter::reset() {
    state_ = State::Ground;
    held_.clear();
}

void ScreenBytesFilter::ground(char c, QByteArray& out) {
    if (uchar(c) == kEsc)
        beginEscape();
    else
        out += c;
}

void ScreenBytesFilter::beginEscape() {
    state_ = State::Escape;
    held_ = QByteArray(1, char(kEsc));
    length_ = 1;
    bad_ = false;
    intermediates_ = 0;
}

void ScreenBytesFilter::endNumber() {
    if (number_ >= 0 && !bad_) held_ += QByteArray::number(number_);
    number_ = -1;
}

void ScreenBytesFilter::hold(char c) {
    if (!bad_) held_ += c;
}

// A dropped sequence keeps nothing of itself, however long it grows.
void ScreenBytesFilter::drop() {
    bad_ = true;
    held_.clear();
}

// What any byte inside a sequence meets first: an ESC begins a new one, CAN
// and SUB cancel it, a character (above 0x7F) shows the sequence was never
// one, a C0 control passes at once, DEL is dropped, and a sequence grown
// too long is dropped whole. True when the byte was so taken.
bool ScreenBytesFilter::takenInSequence(char c, QByteArray& out) {
    const uchar u = uchar(c);
    if (u == kEsc) {
        beginEscape();
    } else if (u == kCan || u == kSub) {
        reset();
    } else if (u >= 0x80) {
        reset();
        ground(c, out);
    } else if (u < 0x20) {
        out += c;
    } else if (u == kDel) {
    } else if (++length_ > kMaxSequence) {
        // Too long for the library: dropped whole, up to its final byte,
        // which the sequence's own rules below still find.
        drop();
        return false;
    } else {
        return false;
    }
    return true;
}

void ScreenBytesFilter::escape(char c, QByteArray& out) {
    if (takenInSequence(c, out)) return;
    const uchar u = uchar(c);
    if (u < 0x30) {
        if (++intermediates_ > kMaxIntermediates) drop();
        hold(c);
        return;
    }
    if (intermediates_ == 0) {
        if (c == '[') {
            state_ = State::Csi;
            hold(c);
            arguments_ = 0;
            number_ = -1;
            begun_ = false;
            return;
        }
        if (c == 'P' || c == ']' || c == 'X' || c == '^' || c == '_') {
            state_ = State::String;
            held_.clear();
            length_ = 0;
            return;
        }
    }
    // After intermediates, the library still takes these for the start of
    // a control sequence or string, unbounded: never passed.
    if (c == '[' || c == 'P' || c == ']' || c == 'X' || c == '^' || c == '_') drop();
    if (!bad_) out += held_ + c;
    reset();
}

void ScreenBytesFilter::csi(char c, QByteArray& out) {
    if (takenInSequence(c, out)) return;
    const uchar u = uchar(c);
    if (c >= '0' && c <= '9') {
        if (intermediates_ > 0) drop();
        const int d = c - '0';
        number_ = number_ < 0 ? d : qMin(number_ * 10 + d, kMaxNumber);
        begun_ = true;
        return;
    }
    if (c == ';' || c == ':') {
        if (intermediates_ > 0) drop();
        endNumber();
        hold(c);
        if (++arguments_ >= kMaxArguments) drop();
        begun_ = true;
        return;
    }
    if (u >= 0x3C && u <= 0x3F) {
        // A private marker stands first, alone.
        if (begun_ || intermediates_ > 0 || held_.size() != 2) drop();
        hold(c);
        return;
    }
    if (u < 0x30) {
        endNumber();
        if (++intermediates_ > kMaxIntermediates) drop();
        hold(c);
        return;
    }
    // The final byte. REP (repeat the last character) runs forever in the
    // library when no character stands before it or a control came since;
    // the board's screens never repeat so.
    endNumber();
    if (c == 'b') drop();
    // The DOS screen's cursor save and restore (ESC [s, ESC [u) are the
    // library's ESC 7 and ESC 8, which it knows under no other name.
    if (!bad_ && held_.size() == 2 && (c == 's' || c == 'u')) {
        out += kEsc;
        out += c == 's' ? '7' : '8';
        return reset();
    }
    if (!bad_) out += held_ + c;
    reset();
}

void ScreenBytesFilter::string(char c, QByteArray& out) {
    const uchar u = uchar(c);
    if (state_ == State::StringEscape) {
        if (c == '\\') return reset();
        // Another sequence ends the string and begins.
        beginEscape();
        return escape(c, out);
    }
    if (u == kBel || u == kCan || u == kSub) return reset();
    if (u == kEsc) {
        state_ = State::StringEscape;
        return;
    }
    if (++length_ > kMaxString) {
        // Never ended: what follows is shown.
        reset();
        ground(c, out);
    }
}
