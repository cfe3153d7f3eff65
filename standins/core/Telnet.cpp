#include "standins/core/Telnet.h"

namespace standin {
namespace {
constexpr unsigned char IAC = 255;
constexpr unsigned char SB = 250;
constexpr unsigned char SE = 240;
constexpr unsigned char WILL = 251;
constexpr unsigned char DONT = 254;
}  // namespace

std::string TelnetFilter::fromCaller(std::string_view data) {
    std::string out;
    out.reserve(data.size());
    for (const char ch : data) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (state_) {
        case State::Data:
            if (c == IAC) state_ = State::Iac;
            else out += ch;
            break;
        case State::Iac:
            if (c == IAC) {
                out += ch;
                state_ = State::Data;
            } else if (c >= WILL && c <= DONT) {
                state_ = State::Option;
            } else if (c == SB) {
                state_ = State::Sub;
            } else {
                state_ = State::Data;  // a two-byte command
            }
            break;
        case State::Option:
            state_ = State::Data;
            break;
        case State::Sub:
            if (c == IAC) state_ = State::SubIac;
            break;
        case State::SubIac:
            state_ = (c == SE) ? State::Data : State::Sub;
            break;
        }
    }
    return out;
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

}  // namespace standin
