#include "platform/posix/Telnet.h"

namespace plat::posix {
namespace {
constexpr unsigned char IAC = 255;
constexpr unsigned char SB = 250;
constexpr unsigned char SE = 240;
constexpr unsigned char WILL = 251;
constexpr unsigned char DONT = 254;
}  // namespace

bool TelnetFilter::read(unsigned char c) {
    switch (state_) {
    case State::Data:
        if (c != IAC) return true;
        state_ = State::Iac;
        return false;
    case State::Iac:
        if (c == IAC) {
            state_ = State::Data;
            return true;
        }
        if (c >= WILL && c <= DONT) {
            state_ = State::Option;
        } else if (c == SB) {
            state_ = State::Sub;
            subLength_ = 2;
        } else {
            state_ = State::Data;  // a two-byte command
        }
        return false;
    case State::Option:
        state_ = State::Data;
        return false;
    case State::Sub:
    case State::SubIac:
        if (state_ == State::SubIac && c == SE)
            state_ = State::Data;
        else
            state_ = state_ == State::Sub && c == IAC ? State::SubIac : State::Sub;
        if (state_ != State::Data && ++subLength_ >= kSubLimit) state_ = State::Broken;
        return false;
    case State::Broken:
        return false;
    }
    return false;
}

std::string TelnetFilter::fromCaller(std::string_view data) {
    std::string out;
    out.reserve(data.size());
    for (const char ch : data)
        if (read(static_cast<unsigned char>(ch))) out += ch;
    return out;
}

size_t TelnetFilter::finishCommand(std::string_view data) {
    if (!inCommand()) return 0;
    size_t n = 0;
    while (n < data.size() && inCommand() && !broken()) read(static_cast<unsigned char>(data[n++]));
    return broken() ? data.size() : n;
}

std::string TelnetFilter::toCaller(std::string_view data) {
    std::string out;
    out.reserve(data.size());
    for (const char ch : data) {
        out += ch;
        if (static_cast<unsigned char>(ch) == IAC) out += ch;
    }
    return out;
}

}  // namespace plat::posix
