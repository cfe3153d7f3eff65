#include "standins/core/BatchForms.h"

#include "platform/posix/Path.h"
#include "standins/core/BatchLine.h"
#include "standins/core/Switches.h"

namespace standin {

namespace posix = plat::posix;

namespace {

// How a command's operands stand for files.
enum Files : char {
    NoFiles = 0,
    Reads = 'r',    // it reads them: NUL reads as empty, every other device is reported
    Changes = 'w',  // it makes, changes or removes them: every device is reported
};

struct Row {
    const char* name;
    const char* switches;  // nullptr: its words are not switches (ECHO's text, CALL's command)
    Files files;
};

// Beside the table of names (BatchCommands.cpp): the switches each command
// runs. COPY, FOR, SET, START, SETLOCAL and SHIFT read their own words
// (below); a name that is not here has no form to check (it is reported
// whole, or its words are its text).
const Row kForms[] = {
    {"CD", "/D", Changes},
    {"CHDIR", "/D", Changes},
    {"DEL", "/Q /F /S", Changes},
    {"ERASE", "/Q /F /S", Changes},
    {"EXIT", "/B", NoFiles},
    {"MD", "", Changes},
    {"MKDIR", "", Changes},
    {"MOVE", "/Y", Changes},
    {"RD", "/S /Q", Changes},
    {"RMDIR", "/S /Q", Changes},
    {"REN", "", Changes},
    {"RENAME", "", Changes},
    {"TYPE", "", Reads},
    {"FIND", "/V /C /N /I", Reads},
    {"SET", "/A /P", NoFiles},
    {"FOR", "/L /F /D /R", NoFiles},
    {"START", "/B /W /WAIT /MIN /MAX", NoFiles},
    {"COPY", "/A /B /V /Y /-Y", Changes},
};

bool listed(const char* switches, const std::string& word) {
    const std::string u = posix::upper(word);
    for (const std::string& s : words(switches))
        if (s == u) return true;
    return false;
}

std::string switchRefusal(const char* command, const std::string& word) {
    return "the switch " + posix::upper(word) + " of " + command;
}

}  // namespace

std::vector<std::string> commandWords(std::string_view name, const std::string& args) {
    const char* known = nullptr;
    for (const Row& r : kForms)
        if (posix::equalsNoCase(name, r.name)) known = r.switches;
    std::vector<std::string> out;
    for (const std::string& w : words(args)) {
        if (!known) {
            out.push_back(w);
            continue;
        }
        for (std::string& s : splitGlued(w, known)) out.push_back(std::move(s));
    }
    return out;
}

const std::vector<CommandForm>& commandForms() {
    static const std::vector<CommandForm> forms = [] {
        std::vector<CommandForm> out;
        for (const Row& r : kForms) out.push_back({r.name, r.switches, r.files != NoFiles});
        return out;
    }();
    return forms;
}

std::string formRefusal(std::string_view name, const std::string& rawArgs) {
    const Row* row = nullptr;
    for (const Row& r : kForms)
        if (posix::equalsNoCase(name, r.name)) row = &r;
    if (!row) return {};
    // ";" "," "=" right after a command's name stand for a blank ("md,X").
    std::string args = rawArgs;
    for (size_t i = 0; i < args.size() && (args[i] == ';' || args[i] == ',' || args[i] == '=' || posix::isBlank(args[i]));
         ++i)
        args[i] = ' ';
    const std::vector<std::string> ws = commandWords(row->name, args);
    const std::string command = row->name;
    if (command == "COPY") return readCopy(args).wrong;
    if (command == "FOR") return readFor(args).wrong;
    if (command == "SET") {
        // Only the first word may be a switch: the name and value are SET's own.
        if (!ws.empty() && switchWord(ws[0]) && !listed(row->switches, ws[0])) return switchRefusal(row->name, ws[0]);
        if (!ws.empty() && posix::equalsNoCase(ws[0], "/A")) {
            // An expression that cannot be worked out is reported before the
            // line runs; nothing is set for the look.
            int32_t value = 0;
            std::string wrong;
            const size_t at = posix::upper(args).find("/A") + 2;
            if (!arithmetic(posix::trimmed(args.substr(at)), true, value, wrong)) return "SET /A with " + wrong;
        }
        return {};
    }
    if (command == "START") {
        size_t i = !ws.empty() && ws[0][0] == '"' ? 1 : 0;  // the window's title
        for (; i < ws.size() && switchWord(ws[i]); ++i)
            if (!listed(row->switches, ws[i])) return switchRefusal(row->name, ws[i]);
        return {};
    }
    bool textSeen = false;
    for (const std::string& w : ws) {
        if (command == "FIND" && !textSeen && w[0] == '"') {
            textSeen = true;  // the text FIND looks for is no file
            continue;
        }
        if (switchWord(w)) {
            if (!listed(row->switches, w)) return switchRefusal(row->name, w);
            continue;
        }
        const Device d = deviceOf(w);
        if (d == Device::None || row->files == NoFiles) continue;
        if (d == Device::Nul && row->files == Reads) continue;
        return deviceRefusal(w);
    }
    return {};
}

}  // namespace standin
