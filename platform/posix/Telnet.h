#pragma once
// The telnet layer between a caller and the board, in plain C++: the server's
// option exchange follows the caller's commands with it, and NETCOM.EXE,
// which runs on every call and links no Qt, filters the caller's bytes
// through it.
//
// What a caller sends is read command by command (RFC 854): IAC IAC is one
// data byte 255; IAC with WILL, WONT, DO or DONT takes the option byte after
// it; IAC SB opens a sub-negotiation that IAC SE ends; IAC with any other
// byte is a command of two bytes, so a lone IAC takes the byte after it with
// it. No byte of a command is data. A sub-negotiation that runs past
// kSubLimit bytes is no telnet: the line is broken, and nothing after it is
// data either.
#include <cstddef>
#include <string>
#include <string_view>

namespace plat::posix {

class TelnetFilter {
public:
    // The longest sub-negotiation, its IAC SB and IAC SE counted.
    static constexpr size_t kSubLimit = 64 * 1024;

    // The caller's data without telnet commands. Commands may be split over
    // several calls.
    std::string fromCaller(std::string_view data);
    // How many of the first bytes of `data` end the command under way (all
    // of them when it goes on past them, and when the line breaks); 0 when
    // no command is under way. Those bytes are read; none of them is data.
    size_t finishCommand(std::string_view data);
    // A command has begun and not ended.
    bool inCommand() const { return state_ != State::Data; }
    // A sub-negotiation ran past kSubLimit.
    bool broken() const { return state_ == State::Broken; }
    // The board's data with each 255 doubled.
    static std::string toCaller(std::string_view data);

private:
    // Reads one byte; true when it is data.
    bool read(unsigned char c);

    enum class State { Data, Iac, Option, Sub, SubIac, Broken };
    State state_ = State::Data;
    size_t subLength_ = 0;
};

}  // namespace plat::posix
