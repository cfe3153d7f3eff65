#pragma once
// The telnet layer between a caller and the board: commands stripped from
// what the caller sends, the byte 255 doubled in what the board sends.
// Plain C++: NETCOM.EXE, which runs on every call, links no Qt.
#include <string>
#include <string_view>

namespace standin {

class TelnetFilter {
public:
    // The caller's data without telnet commands (IAC IAC gives one 255;
    // option commands, sub-negotiations and other commands are dropped).
    // Commands may be split over several calls.
    std::string fromCaller(std::string_view data);
    // The board's data with each 255 doubled.
    static std::string toCaller(std::string_view data);

private:
    enum class State { Data, Iac, Option, Sub, SubIac };
    State state_ = State::Data;
};

}  // namespace standin
