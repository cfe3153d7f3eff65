// Windows' own programs in a batch: the table (see BatchPrograms.h) and the
// ones that are ours beside FIND (BatchFind.cpp):
//
//   SORT [/R] [/+n] [/L C] [/M kilobytes] [/T folder] [file] [/O file]
//        the lines in the order Windows gives words (letters without regard
//        to case, a small letter before its capital), /L C by their bytes;
//        /R the other way; /+n compared from the n-th character on (a
//        shorter line first); from the file or the input, to /O's file or
//        the output. /M and /T change nothing here.
//   MORE [/E] [/S] [/Tn] [+n] [file ...]
//        the files (or the input) passed through without a pause: the
//        board's windows have nobody at a screen to page for; tabs
//        expanded to stops of n (8), /S runs of blank lines as one, +n the
//        first file from its n-th line on.
//   TIMEOUT [/T] n [/NOBREAK]
//        waits n seconds (-1 to 99999); a key ends the wait unless
//        /NOBREAK. A batch that runs unseen has nobody to press a key: it
//        waits its seconds, and -1 goes on at once.
//   PING [-n count] [-w ms] 127.0.0.1 | localhost
//        the usual pause of a batch: count echoes a second apart (about
//        count-1 seconds), answered at once without the network. Any other
//        PING is reported.
#include "standins/core/BatchPrograms.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/posix/AtomicFile.h"
#include "platform/posix/Path.h"
#include "platform/posix/Process.h"
#include "platform/posix/Windows.h"
#include "standins/core/BatchLine.h"
#include "standins/core/Io.h"
#include "standins/core/Switches.h"

namespace standin {

namespace posix = plat::posix;

namespace {

using posix::equalsNoCase;
using posix::upper;

// ---- the forms of our programs ------------------------------------------------

bool digitsOnly(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct SortForm {
    bool reverse = false;
    bool bytes = false;  // /L C: by the characters' codes
    size_t column = 1;   // /+n
    std::string input, output;
    bool haveInput = false;  // a file named (NUL: read as empty)
};

// A file a program reads or writes that names a device: NUL reads as empty
// and takes what is written; any other is reported.
std::string deviceFile(const std::string& word) {
    const Device d = deviceOf(unquote(word));
    return d == Device::None || d == Device::Nul ? std::string() : deviceRefusal(unquote(word));
}

// The words of a SORT; the refusal of a form it does not run.
// A program's words, its switches read together or apart ("/R/+2").
std::vector<std::string> programWords(std::string_view args, std::string_view known) {
    std::vector<std::string> out;
    for (const std::string& w : words(std::string(args)))
        for (std::string& s : splitSwitches(w, known)) out.push_back(std::move(s));
    return out;
}

std::string readSort(std::string_view args, SortForm& f) {
    const std::vector<std::string> w = programWords(args, "/R /+# /L /M /T /O /REC /UNIQUE");
    for (size_t i = 0; i < w.size(); ++i) {
        const std::string u = upper(w[i]);
        const bool more = i + 1 < w.size();
        if (u.size() > 2 && u.compare(0, 2, "/+") == 0) {
            if (!digitsOnly(u.substr(2))) return "the switch " + w[i] + " of SORT";
            f.column = size_t(std::max(1L, std::strtol(u.c_str() + 2, nullptr, 10)));
        } else if (!isSwitch(w[i])) {
            if (f.haveInput) return "SORT of more than one file";
            f.input = unquote(w[i]);
            f.haveInput = true;
            if (f.input.find_first_of("*?") != std::string::npos) return "SORT of a wildcard";
            if (std::string why = deviceFile(w[i]); !why.empty()) return why;
        } else if (u == "/R") {
            f.reverse = true;
        } else if (u == "/L" && more && equalsNoCase(w[i + 1], "C")) {
            f.bytes = true;
            ++i;
        } else if (u == "/M" && more && digitsOnly(w[i + 1])) {
            ++i;  // the memory to use
        } else if (u == "/T" && more && !isSwitch(w[i + 1])) {
            ++i;  // where to keep what does not fit in memory
        } else if (u == "/O" && more && !isSwitch(w[i + 1]) && f.output.empty()) {
            f.output = unquote(w[++i]);
            if (std::string why = deviceFile(f.output); !why.empty()) return why;
        } else {
            return "the switch " + w[i] + " of SORT";
        }
    }
    return {};
}

struct MoreForm {
    bool squeeze = false;
    size_t tab = 8;
    size_t from = 0;  // +n: lines of the first file left out
    std::vector<std::string> files;
};

std::string readMore(std::string_view args, MoreForm& f) {
    for (const std::string& w : programWords(args, "/E /S /C /P /T#")) {
        const std::string u = upper(w);
        if (u == "/E") continue;  // the extended keys of a paging screen
        if (u == "/S") {
            f.squeeze = true;
        } else if (u.size() > 2 && u.compare(0, 2, "/T") == 0 && digitsOnly(u.substr(2))) {
            f.tab = size_t(std::strtol(u.c_str() + 2, nullptr, 10));
        } else if (u.size() > 1 && u[0] == '+' && digitsOnly(u.substr(1))) {
            f.from = size_t(std::strtol(u.c_str() + 1, nullptr, 10));
        } else if (isSwitch(w)) {
            return "the switch " + w + " of MORE";
        } else if (std::string why = deviceFile(w); !why.empty()) {
            return why;
        } else {
            f.files.push_back(unquote(w));
        }
    }
    return {};
}

struct TimeoutForm {
    std::string seconds;  // as written; its range is checked as Windows checks it
    bool noBreak = false;
};

std::string readTimeout(std::string_view args, TimeoutForm& f) {
    const std::vector<std::string> w = words(std::string(args));
    bool haveSeconds = false;
    for (size_t i = 0; i < w.size(); ++i) {
        const std::string u = upper(w[i]);
        if (u == "/NOBREAK" && !f.noBreak) {
            f.noBreak = true;
        } else if (u == "/T" && i + 1 < w.size() && !haveSeconds) {
            f.seconds = w[++i];
            haveSeconds = true;
        } else if (!haveSeconds && !w[i].empty() && w[i][0] != '/') {
            f.seconds = w[i];
            haveSeconds = true;
        } else {
            return "TIMEOUT other than TIMEOUT /T seconds [/NOBREAK]";
        }
    }
    if (!haveSeconds) return "TIMEOUT other than TIMEOUT /T seconds [/NOBREAK]";
    return {};
}

struct PingForm {
    std::string count = "4";
    std::string host;
};

bool pingSwitch(const std::string& w, char letter) {
    return w.size() == 2 && (w[0] == '-' || w[0] == '/') && (w[1] == letter || w[1] == letter - 'a' + 'A');
}

std::string readPing(std::string_view args, PingForm& f) {
    const std::vector<std::string> w = words(std::string(args));
    const std::string refused = "PING other than its pause, PING -n count 127.0.0.1";
    for (size_t i = 0; i < w.size(); ++i) {
        if (pingSwitch(w[i], 'n') && i + 1 < w.size() && digitsOnly(w[i + 1])) {
            f.count = w[++i];
        } else if (pingSwitch(w[i], 'w') && i + 1 < w.size() && digitsOnly(w[i + 1])) {
            ++i;  // the wait for a reply, which comes at once
        } else if (f.host.empty() && (w[i] == "127.0.0.1" || equalsNoCase(w[i], "localhost"))) {
            f.host = w[i];
        } else {
            return refused;
        }
    }
    return f.host.empty() ? refused : std::string();
}

template <typename Form, std::string (*Read)(std::string_view, Form&)>
std::string refuses(std::string_view args) {
    Form f;
    return Read(args, f);
}

// ---- the table -------------------------------------------------------------------

// A name as a batch gives it: quotes off, trailing dots off, the last part
// of a path, then an ending .EXE or .COM off.
std::string programStem(std::string_view name) {
    std::string n = posix::withoutTrailingDots(posix::trimmed(unquote(std::string(name))));
    const size_t cut = n.find_last_of("\\/:");
    if (cut != std::string::npos) n = n.substr(cut + 1);
    if (n.size() > 4 && (posix::endsWithNoCase(n, ".EXE") || posix::endsWithNoCase(n, ".COM")))
        n.resize(n.size() - 4);
    return n;
}

// A program that is not ours: reported whatever its form.
constexpr ProgramTable::Program reported(const char* name) { return {{name, nullptr, false, true}, nullptr}; }

// How a report names a program that is not ours.
std::string notOurs(const char* name) { return std::string("the program ") + name; }

}  // namespace

std::span<const ProgramTable::Program> ProgramTable::programs() {
    using I = BatchInterpreter;
    // Ours; then every other program of Windows' command reference a batch
    // might name, each reported. FTP is not among them: the poll batch hands
    // its transfer to the sysop's own FTP.EXE.
    static const Program kPrograms[] = {
        {{"FIND", &I::cmdFind, false, true}, nullptr},
        {{"SORT", &I::cmdSort, false, true}, &refuses<SortForm, readSort>},
        {{"MORE", &I::cmdMore, false, true}, &refuses<MoreForm, readMore>},
        {{"TIMEOUT", &I::cmdTimeout, false, true}, &refuses<TimeoutForm, readTimeout>},
        {{"PING", &I::cmdPing, false, true}, &refuses<PingForm, readPing>},
        reported("APPEND"),     reported("ARP"),         reported("AT"),
        reported("ATTRIB"),     reported("AUDITPOL"),    reported("BCDBOOT"),
        reported("BCDEDIT"),    reported("BITSADMIN"),   reported("BOOTCFG"),
        reported("CACLS"),      reported("CERTREQ"),     reported("CERTUTIL"),
        reported("CHANGE"),     reported("CHCP"),        reported("CHKDSK"),
        reported("CHKNTFS"),    reported("CHOICE"),      reported("CIPHER"),
        reported("CLIP"),       reported("CMDKEY"),      reported("COMMAND"),
        reported("COMP"),       reported("COMPACT"),     reported("CONVERT"),
        reported("CSCRIPT"),    reported("DEBUG"),       reported("DEFRAG"),
        reported("DELTREE"),    reported("DISKCOMP"),    reported("DISKCOPY"),
        reported("DISKPART"),   reported("DISKPERF"),    reported("DISKSHADOW"),
        reported("DOSKEY"),     reported("DRIVERQUERY"), reported("EDIT"),
        reported("EDLIN"),      reported("EVENTCREATE"), reported("EXPAND"),
        reported("EXPLORER"),   reported("EXTRACT"),     reported("FC"),
        reported("FDISK"),      reported("FINDSTR"),     reported("FINGER"),
        reported("FORFILES"),   reported("FORMAT"),      reported("FSUTIL"),
        reported("GETMAC"),     reported("GPRESULT"),    reported("GPUPDATE"),
        reported("HELP"),       reported("HOSTNAME"),    reported("ICACLS"),
        reported("IPCONFIG"),   reported("KEYB"),        reported("KLIST"),
        reported("LABEL"),      reported("LODCTR"),      reported("LOGMAN"),
        reported("LOGOFF"),     reported("LPQ"),         reported("LPR"),
        reported("MAKECAB"),    reported("MEM"),         reported("MMC"),
        reported("MODE"),       reported("MOUNTVOL"),    reported("MSG"),
        reported("MSHTA"),      reported("MSIEXEC"),     reported("MSTSC"),
        reported("NBTSTAT"),    reported("NET"),         reported("NET1"),
        reported("NETSH"),      reported("NETSTAT"),     reported("NLTEST"),
        reported("NOTEPAD"),    reported("NSLOOKUP"),    reported("OPENFILES"),
        reported("PATHPING"),   reported("PNPUTIL"),     reported("POWERSHELL"),
        reported("PRINT"),      reported("PWSH"),        reported("QPROCESS"),
        reported("QUERY"),      reported("QUSER"),       reported("RECOVER"),
        reported("REG"),        reported("REGEDIT"),     reported("REGINI"),
        reported("REGSVR32"),   reported("REPLACE"),     reported("REXEC"),
        reported("ROBOCOPY"),   reported("ROUTE"),       reported("RSH"),
        reported("RUNAS"),      reported("RUNDLL32"),    reported("SC"),
        reported("SCANDISK"),   reported("SCHTASKS"),    reported("SECEDIT"),
        reported("SETX"),       reported("SFC"),         reported("SHUTDOWN"),
        reported("SUBST"),      reported("SYS"),         reported("SYSTEMINFO"),
        reported("TAKEOWN"),    reported("TASKKILL"),    reported("TASKLIST"),
        reported("TELNET"),     reported("TFTP"),        reported("TRACERT"),
        reported("TREE"),       reported("TSKILL"),      reported("TYPEPERF"),
        reported("TZUTIL"),     reported("UNDELETE"),    reported("UNFORMAT"),
        reported("VSSADMIN"),   reported("W32TM"),       reported("WAITFOR"),
        reported("WBADMIN"),    reported("WEVTUTIL"),    reported("WHERE"),
        reported("WHOAMI"),     reported("WINRS"),       reported("WMIC"),
        reported("WSCRIPT"),    reported("XCOPY"),
    };
    return kPrograms;
}

const CommandTable::Entry* ProgramTable::find(std::string_view name) {
    const std::string stem = programStem(name);
    if (stem.empty()) return nullptr;
    for (const Program& p : programs())
        if (equalsNoCase(stem, p.entry.name)) return &p.entry;
    return nullptr;
}

const CommandTable::Entry* ProgramTable::head(std::string_view s, size_t& n) {
    n = 0;
    std::string_view word;
    if (!s.empty() && s[0] == '"') {
        const size_t close = s.find('"', 1);
        if (close == std::string_view::npos) return nullptr;
        word = s.substr(0, close + 1);
    } else {
        word = s.substr(0, std::min(s.find_first_of(" \t<>|&"), s.size()));
        // A switch right after the name: PING/?, find.exe/v.
        const size_t slash = word.find('/');
        if (slash != std::string_view::npos && slash > 0 && word.substr(0, slash).find_first_of("\\:") == std::string_view::npos) {
            if (const CommandTable::Entry* e = find(word.substr(0, slash))) {
                n = slash;
                return e;
            }
        }
    }
    const CommandTable::Entry* e = find(word);
    if (e) n = word.size();
    return e;
}

std::string ProgramTable::refusal(const CommandTable::Entry& e, std::string_view args) {
    for (const Program& p : programs()) {
        if (&p.entry != &e) continue;
        if (!e.handler) return notOurs(e.name);
        return p.refuses ? p.refuses(args) : std::string();
    }
    return {};
}

// ---- the programs ------------------------------------------------------------------

bool BatchInterpreter::unseen() {
    std::string log;
    return posix::environmentVariable("ZELK_REFUSED_LOG", log) && !log.empty();
}

bool BatchInterpreter::keyWithin(const Io& io, long ms) {
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const auto left = [&]() -> int {
        if (ms < 0) return -1;
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        return int(std::max(0L, ms - spent));
    };
    const int keys = posix::keyChannelFd();
    const int fd = keys >= 0 ? keys : io.in;
    std::string buffer;
    for (;;) {
        const int wait = left();
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, wait);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;  // the time is up, or nothing can be read
        char buf[64];
        const ssize_t got = ::read(fd, buf, keys >= 0 ? sizeof buf : 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // The input has ended: no key will come; the rest of the time passes.
            if (wait > 0) {
                const timespec rest{wait / 1000, long(wait % 1000) * 1000000L};
                while (::nanosleep(&rest, nullptr) != 0 && errno == EINTR) {
                }
            }
            return false;
        }
        if (keys < 0) return true;
        buffer.append(buf, size_t(got));
        if (!posix::takeKeyEvents(buffer).empty()) return true;
    }
}

namespace {

// Sleeps the whole time, a signal's interruption notwithstanding.
void sleepFor(long ms) {
    timespec rest{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

// The lines of a text: split at LF, a CR before it taken off; an ending
// newline starts no line of its own.
std::vector<std::string> linesOf(const std::string& bytes) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t nl = bytes.find('\n', i);
        if (nl == std::string::npos) nl = bytes.size();
        std::string l = bytes.substr(i, nl - i);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(std::move(l));
        i = nl + 1;
    }
    return out;
}

// A file a program named, read whole; false when it cannot be.
bool readNamed(const std::string& dosPath, std::string& bytes) {
    if (deviceOf(dosPath) == Device::Nul) return true;
    std::string host, error;
    return posix::resolveDosPath(dosPath, host, error) && posix::isFile(host) && posix::readWholeFile(host, bytes);
}

}  // namespace

void BatchInterpreter::cmdSort(const ReadLine& line, const Io& io) {
    SortForm f;
    if (const std::string why = readSort(line.text, f); !why.empty()) {
        unsupported(why, "SORT" + line.text);
        return;
    }
    std::string bytes;
    if (!f.haveInput) {
        readAll(io.in, bytes);
    } else if (!readNamed(f.input, bytes)) {
        say(io.err, "The system cannot find the file specified.\r\n");
        setLevel(1);
        return;
    }
    std::vector<std::string> lines = linesOf(bytes);
    const auto key = [&](const std::string& l) {
        return l.size() < f.column ? std::string_view() : std::string_view(l).substr(f.column - 1);
    };
    std::stable_sort(lines.begin(), lines.end(), [&](const std::string& a, const std::string& b) {
        const std::string_view x = key(a), y = key(b);
        const int k = f.bytes ? x.compare(y) : wordOrder(x, y);
        return f.reverse ? k > 0 : k < 0;
    });
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    if (f.output.empty() || deviceOf(f.output) == Device::Nul) {
        if (f.output.empty()) put(io.out, out);
        setLevel(0);
        return;
    }
    // /O's file is replaced whole or not at all: a full disk leaves it as it was.
    std::string host, error;
    int why = ENOENT;
    posix::ReplaceStep step = posix::ReplaceStep::None;
    if (!posix::resolveDosPath(f.output, host, error) || !posix::replaceFile(host, out, posix::ReplaceOptions{}, why, step)) {
        say(io.err, why == ENOENT || why == ENOTDIR ? std::string("The system cannot find the path specified.\r\n")
                                                    : std::string(writeFailure(why)) + "\r\n");
        setLevel(1);
        return;
    }
    setLevel(0);
}

void BatchInterpreter::cmdMore(const ReadLine& line, const Io& io) {
    MoreForm f;
    if (const std::string why = readMore(line.text, f); !why.empty()) {
        unsupported(why, "MORE" + line.text);
        return;
    }
    std::vector<std::string> texts;
    if (f.files.empty()) {
        texts.emplace_back();
        readAll(io.in, texts.back());
    }
    for (const std::string& name : f.files) {
        texts.emplace_back();
        if (!readNamed(name, texts.back())) {
            say(io.err, "Cannot access file " + shownPath(name) + "\r\n");
            setLevel(1);
            return;
        }
    }
    std::string out;
    for (size_t t = 0; t < texts.size(); ++t) {
        const std::vector<std::string> lines = linesOf(texts[t]);
        bool blankBefore = false;
        for (size_t k = t == 0 ? f.from : 0; k < lines.size(); ++k) {
            const bool blank = lines[k].empty();
            if (f.squeeze && blank && blankBefore) continue;
            blankBefore = blank;
            std::string shown;
            for (const char c : lines[k]) {
                if (c != '\t' || f.tab == 0) {
                    shown += c;
                    continue;
                }
                shown.append(f.tab - shown.size() % f.tab, ' ');
            }
            out += shown + "\r\n";
        }
    }
    setLevel(0);
    put(io.out, out);
}

void BatchInterpreter::cmdTimeout(const ReadLine& line, const Io& io) {
    TimeoutForm f;
    if (const std::string why = readTimeout(line.text, f); !why.empty()) {
        unsupported(why, "TIMEOUT" + line.text);
        return;
    }
    const std::string s = f.seconds;
    const bool negative = !s.empty() && s[0] == '-';
    const std::string digits = negative ? s.substr(1) : s;
    const long seconds = digitsOnly(digits) && digits.size() <= 5 ? std::strtol(digits.c_str(), nullptr, 10) * (negative ? -1 : 1) : -2;
    if (seconds < -1 || seconds > 99999) {
        say(io.err, "ERROR: Invalid value for timeout (/T) specified. Valid range is -1 to 99999.\r\n");
        setLevel(1);
        return;
    }
    const bool nobodyThere = unseen();
    if (seconds == -1) {
        // For ever, until a key: a batch nobody sees goes on at once.
        say(io.out, "\r\nPress any key to continue ...");
        if (!nobodyThere) keyWithin(io, -1);
    } else {
        say(io.out, "\r\nWaiting for " + std::to_string(seconds) + " seconds, press " +
                        (f.noBreak ? "CTRL+C to quit ..." : "a key to continue ..."));
        if (f.noBreak || nobodyThere) sleepFor(seconds * 1000);
        else keyWithin(io, seconds * 1000);
    }
    say(io.out, "\r\n");
    setLevel(0);
}

void BatchInterpreter::cmdPing(const ReadLine& line, const Io& io) {
    PingForm f;
    if (const std::string why = readPing(line.text, f); !why.empty()) {
        unsupported(why, "PING" + line.text);
        return;
    }
    const unsigned long long count = f.count.size() <= 10 ? std::strtoull(f.count.c_str(), nullptr, 10) : 0;
    if (count < 1 || count > 4294967295ULL) {
        say(io.out, "Bad value for option -n, valid range is from 1 to 4294967295.\r\n");
        setLevel(1);
        return;
    }
    // 127.0.0.1 answers as itself; localhost as the computer's name and the
    // IPv6 loopback, as Windows resolves it.
    const bool four = f.host == "127.0.0.1";
    std::string computer;
    if (!four && !posix::environmentVariable("COMPUTERNAME", computer)) {
        char name[256] = {};
        if (::gethostname(name, sizeof name - 1) == 0) computer = name;
    }
    const std::string address = four ? f.host : "::1";
    say(io.out, "\r\nPinging " + (four ? address : computer + " [" + address + "]") + " with 32 bytes of data:\r\n");
    for (unsigned long long k = 0; k < count; ++k) {
        if (k > 0) sleepFor(1000);
        say(io.out, four ? "Reply from " + address + ": bytes=32 time<1ms TTL=128\r\n"
                         : "Reply from " + address + ": time<1ms \r\n");
    }
    const std::string n = std::to_string(count);
    say(io.out, "\r\nPing statistics for " + address + ":\r\n    Packets: Sent = " + n + ", Received = " + n +
                    ", Lost = 0 (0% loss),\r\nApproximate round trip times in milli-seconds:\r\n"
                    "    Minimum = 0ms, Maximum = 0ms, Average = 0ms\r\n");
    setLevel(0);
}

}  // namespace standin
