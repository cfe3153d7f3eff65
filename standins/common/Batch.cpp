/*
 * Runs the board's batch files and single command lines. runLine drops labels, expands % values
 * and a leading @, echoes, then hands the line to execute, which matches a built-in by its leading
 * letters, takes and opens redirects, and calls the handler or runProgram. A batch file becomes a
 * Frame of its lines and parameters; runFrames runs the top frame line by line, so GOTO and EXIT
 * work by moving a frame's next line or clearing the frames. errorLevel_ carries each command's
 * result into IF ERRORLEVEL and EXIT.
 */
#include "standins/common/Batch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <fcntl.h>
#include <unistd.h>

#include "platform/DosPath.h"
#include "platform/Process.h"
#include "platform/Wildcard.h"
#include "standins/common/Standin.h"

namespace standin {

// ---- the command table ------------------------------------------------------

struct CommandTable {
    // One built-in: its name, matched whole and without regard to letter case, and the member that
    // runs it.
    struct Entry {
        const char* name;
        BatchInterpreter::Handler handler;
        bool redirects;  // the command's own output may go to a file
    };

    // IF and FOR take no redirects here because the command they run goes back through execute,
    // which takes that command's own redirects; SET keeps a '>' in its value.
    static const Entry* find(const QString& name) {
        static const Entry kCommands[] = {
            {"ECHO", &BatchInterpreter::cmdEcho, true},
            {"REM", &BatchInterpreter::cmdRem, false},
            {"GOTO", &BatchInterpreter::cmdGoto, false},
            {"IF", &BatchInterpreter::cmdIf, false},
            {"CALL", &BatchInterpreter::cmdCall, true},
            {"CD", &BatchInterpreter::cmdCd, true},
            {"CHDIR", &BatchInterpreter::cmdCd, true},
            {"DEL", &BatchInterpreter::cmdDel, true},
            {"ERASE", &BatchInterpreter::cmdDel, true},
            {"EXIT", &BatchInterpreter::cmdExit, false},
            {"START", &BatchInterpreter::cmdStart, true},
            {"SET", &BatchInterpreter::cmdSet, false},
            {"FOR", &BatchInterpreter::cmdFor, false},
            {"COPY", &BatchInterpreter::cmdCopy, true},
        };
        // A linear scan; CHDIR and ERASE share the handlers of CD and DEL. Null for any other
        // name, which execute then starts as a program.
        for (const Entry& e : kCommands)
            if (name.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0) return &e;
        return nullptr;
    }
};

namespace {

// The error level left when a program cannot be found or cannot be started.
constexpr int kNotRecognised = 9009;

// The first word of a text (quotes kept) and the rest after it, untrimmed.
void firstWord(const QString& text, QString& word, QString& rest) {
    // Example: `  "A B" c` gives the word `"A B"` and the rest ` c`; a quote toggles, so blanks
    // inside quotes stay in the word, and an unclosed quote runs the word to the end.
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    const qsizetype start = i;
    bool quoted = false;
    for (; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('"')) quoted = !quoted;
        else if (!quoted && text[i].isSpace()) break;
    }
    // Text of blanks only gives an empty word and an empty rest, which callers take as the end.
    word = text.mid(start, i - start);
    rest = text.mid(i);
}

QString unquote(QString s) {
    // Every double quote goes, not only the outer pair: `"C:\A"B` becomes `C:\AB`.
    s.remove(QLatin1Char('"'));
    return s;
}

// A bare "NAME.EXE" that is one of our programs, built as "Name" beside this
// interpreter (letter case ignored); empty when there is none.
QString builtProgram(const QString& name) {
    // Only a bare name qualifies: a folder separator or drive colon, a missing .EXE, or ".EXE"
    // alone gives empty.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':')) ||
        !name.endsWith(QLatin1String(".EXE"), Qt::CaseInsensitive) || name.size() <= 4)
        return {};
    // "MOPPER.EXE" gives the stem "MOPPER"; folders are tried in the order programFolders gives
    // them, and the first executable whose name matches wins.
    const QString stem = name.chopped(4);
    for (const QString& dir : plat::programFolders()) {
        const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files | QDir::Executable);
        for (const QFileInfo& f : files)
            if (f.fileName().compare(stem, Qt::CaseInsensitive) == 0) return f.absoluteFilePath();
    }
    return {};
}

// Words with their quotes kept, as %1-%9 receive them.
QStringList words(const QString& text) {
    QStringList out;
    QString rest = text;
    for (;;) {
        QString w;
        // rest is both the text and the place for what is left; mid is taken before rest is
        // assigned. Example: `a "b c" d` gives a, "b c", d.
        firstWord(rest, w, rest);
        if (w.isEmpty()) break;
        out << w;
    }
    return out;
}

// "/Q", "/MIN", "/A:H": a switch. A word that goes on past its first
// component ("/srv/bbs/X.BAT") is a host path instead.
bool isSwitch(const QString& word) {
    // "/A:H" has the body "A" and is a switch; "/srv/bbs/X.BAT" has a body with '/' and '.' and is
    // not; "/2" is not either.
    if (word.size() < 2 || word[0] != QLatin1Char('/') || !word[1].isLetter()) return false;
    const QString body = word.mid(1).section(QLatin1Char(':'), 0, 0);
    for (const QChar c : body)
        if (!c.isLetter()) return false;
    return true;
}

bool isNul(const QString& target) {
    const QString t = target.toUpper();
    return t == QLatin1String("NUL") || t == QLatin1String("NUL.") || t == QLatin1String("NUL:");
}

// handle 1 is standard output, 2 standard error; append is set for ">>".
struct Redirect {
    int handle = 1;
    QString target;
    bool append = false;
};

// Takes "> file", ">> file" and "2> file" out of a command.
QString takeRedirects(const QString& command, QList<Redirect>& out) {
    // Example: `ECHO hi 2> err.txt` becomes `ECHO hi ` with handle 2 to err.txt. A digit counts
    // only at the start or after a blank, so in `ECHO a2>x` the '2' stays in the text and handle 1
    // goes to x. The target is the next word, blanks before it skipped; the scan resumes where the
    // text after the target now begins, and quotes inside the target are never scanned. The blank
    // before '>' stays in the text.
    QString s = command;
    bool quoted = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('"')) quoted = !quoted;
        if (quoted || s[i] != QLatin1Char('>')) continue;
        Redirect r;
        qsizetype from = i;
        if (i > 0 && (s[i - 1] == QLatin1Char('1') || s[i - 1] == QLatin1Char('2')) &&
            (i == 1 || s[i - 2].isSpace())) {
            r.handle = s[i - 1].digitValue();
            from = i - 1;
        }
        qsizetype j = i + 1;
        if (j < s.size() && s[j] == QLatin1Char('>')) {
            r.append = true;
            ++j;
        }
        QString target, after;
        firstWord(s.mid(j), target, after);
        r.target = unquote(target);
        out << r;
        s = s.left(from) + after;
        i = from - 1;
    }
    return s;
}

// NUL in its forms goes to /dev/null; any other target is a board path, and -1 comes back when it
// does not resolve or cannot be opened. ">" truncates, ">>" appends.
int openTarget(const Redirect& r) {
    QString host;
    if (isNul(r.target)) {
        host = QStringLiteral("/dev/null");
    } else {
        const plat::ResolvedPath p = plat::resolveDosPath(r.target);
        if (!p.ok()) return -1;
        host = p.host;
    }
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (r.append ? O_APPEND : O_TRUNC);
    return ::open(QFile::encodeName(host).constData(), flags, 0644);
}

// Latin-1 lines split on LF with a trailing CR dropped; a file ending in a newline gives a last
// empty line, which runLine skips. lines is cleared only once the file opens.
bool readBatch(const QString& hostPath, QStringList& lines) {
    QFile f(hostPath);
    if (!f.open(QIODevice::ReadOnly)) return false;
    lines.clear();
    for (QByteArray l : f.readAll().split('\n')) {
        if (l.endsWith('\r')) l.chop(1);
        lines << QString::fromLatin1(l);
    }
    return true;
}

// A host path ending in .BAT or .CMD, in any letter case, is run here line by line instead of
// being started.
bool isBatch(const QString& hostPath) {
    return hostPath.endsWith(QLatin1String(".BAT"), Qt::CaseInsensitive) ||
           hostPath.endsWith(QLatin1String(".CMD"), Qt::CaseInsensitive);
}

}  // namespace

// ---- running ------------------------------------------------------------------

int BatchInterpreter::runCommand(const QString& line) {
    // A batch file named in the line runs to its end inside this call.
    runLine(line);
    return exitCode();
}

int BatchInterpreter::runLines(const QStringList& lines) {
    for (const QString& l : lines) {
        // Lines after an EXIT are not run.
        if (exit_) break;
        runLine(l);
    }
    return exitCode();
}

// Latin-1, so a character outside it goes out as '?'.
void BatchInterpreter::say(int fd, const QString& text) const { writeAll(fd, text.toLatin1().toStdString()); }

// The environment is read at each call, so a SET takes effect on the next line. In a batch, "%%"
// gives "%", "%1" gives parameter 1 ("%0" the name the batch was invoked as, a missing one
// nothing), and "%NAME%" gives the value or nothing. Example: with parameters RUN.BAT and 1,
// "X%1Y%2" gives "X1Y".
QString BatchInterpreter::expand(const QString& line) const {
    QString out;
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        const QChar next = i + 1 < line.size() ? line[i + 1] : QChar();
        if (next == QLatin1Char('%') && inBatch()) {
            out += c;
            ++i;
        } else if (next.isDigit() && inBatch()) {
            out += frames_.back().params.value(next.digitValue());
            ++i;
        } else {
            // Outside a batch, an unknown %NAME% stays as written and a lone % stays; inside a
            // batch both vanish. A name with a blank is not a variable.
            const qsizetype close = line.indexOf(QLatin1Char('%'), i + 1);
            const QString name = close > i + 1 ? line.mid(i + 1, close - i - 1) : QString();
            if (!name.isEmpty() && !name.contains(QLatin1Char(' '))) {
                if (env.contains(name)) out += env.value(name);
                else if (!inBatch()) out += line.mid(i, close - i + 1);
                i = close;
            } else if (!inBatch()) {
                out += c;
            }
        }
    }
    return out;
}

// Labels, "::" lines included, are skipped before expansion, so no value can turn a line into a
// label or hide one.
void BatchInterpreter::runLine(const QString& raw) {
    QString line = raw;
    while (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    qsizetype lead = 0;
    while (lead < line.size() && line[lead].isSpace()) ++lead;
    line = line.mid(lead);
    if (line.isEmpty() || line.startsWith(QLatin1Char(':'))) return;
    line = expand(line);
    bool quiet = false;
    while (line.startsWith(QLatin1Char('@'))) {
        quiet = true;
        line = line.mid(1);
        while (!line.isEmpty() && line[0].isSpace()) line = line.mid(1);
    }
    if (line.isEmpty()) return;
    // The echoed line is the expanded one, shown only inside a batch.
    if (echo_ && !quiet && inBatch()) say(1, line + QStringLiteral("\r\n"));
    execute(line, Io{});
}

// base is the depth before the frame that was pushed; the loop ends when that frame is done or on
// EXIT.
void BatchInterpreter::runFrames(size_t base) {
    while (frames_.size() > base && !exit_) {
        // The frame is looked up afresh and the line copied with next already advanced, since
        // runLine may push, replace or clear frames (CALL, a batch named without CALL, EXIT) and
        // GOTO sets next itself.
        Frame& f = frames_.back();
        if (f.next >= f.lines.size()) {
            frames_.pop_back();
            continue;
        }
        const QString line = f.lines[f.next++];
        runLine(line);
    }
}

void BatchInterpreter::execute(const QString& command, const Io& io) {
    QString s = command;
    qsizetype lead = 0;
    while (lead < s.size() && s[lead].isSpace()) ++lead;
    s = s.mid(lead);
    if (s.isEmpty()) return;

    // The name is the leading ASCII letters, a built-in only when followed by the end, a blank,
    // '.', '/' or '\': "ECHO." and "CD\" are built-ins, "ECHOX" is a program.
    qsizetype n = 0;
    while (n < s.size() && s[n].isLetter() && s[n].unicode() < 128) ++n;
    const CommandTable::Entry* entry = nullptr;
    if (n > 0 && (n == s.size() || s[n].isSpace() || s[n] == QLatin1Char('.') || s[n] == QLatin1Char('/') ||
                  s[n] == QLatin1Char('\\')))
        entry = CommandTable::find(s.left(n));

    // A program always takes its redirects.
    const bool redirects = entry ? entry->redirects : true;
    QList<Redirect> redirs;
    if (redirects) s = takeRedirects(s, redirs);
    Io here = io;
    QList<int> opened;
    // Every redirect is opened before the command runs; a later one for the same handle wins,
    // though both files are created. If one fails, those opened are closed and the command does
    // not run, with the error level unchanged.
    for (const Redirect& r : redirs) {
        const int fd = openTarget(r);
        if (fd < 0) {
            say(io.err, QStringLiteral("The system cannot find the path specified.\r\n"));
            for (int o : opened) ::close(o);
            return;
        }
        opened << fd;
        (r.handle == 2 ? here.err : here.out) = fd;
    }
    // The handler gets the text after the name, untrimmed, with its leading blank or '.'.
    if (entry)
        (this->*(entry->handler))(s.mid(n), here);
    else
        runProgram(s, here, false);
    for (int o : opened) ::close(o);
}

// A name found nowhere on the search is tried as one of our built programs, and the command line
// is rebuilt with its quoted host path before the rest.
void BatchInterpreter::runProgram(const QString& command, const Io& io, bool call) {
    QString first, rest;
    firstWord(command, first, rest);
    QString host = plat::findProgram(unquote(first));
    QString line = command.trimmed();
    if (host.isEmpty()) {
        // Our own programs are built without the DOS extension ("Mopper"
        // for MOPPER.EXE): the batch files still name them the DOS way.
        host = builtProgram(unquote(first));
        if (!host.isEmpty()) line = QLatin1Char('"') + host + QLatin1Char('"') + rest;
    }
    if (host.isEmpty()) {
        say(io.err, QStringLiteral("'%1' is not recognized as an internal or external command,\r\n"
                                   "operable program or batch file.\r\n")
                        .arg(unquote(first)));
        errorLevel_ = kNotRecognised;
        return;
    }
    // A batch takes its parameters with their quotes kept; call decides whether the calling batch
    // comes back.
    if (isBatch(host)) {
        startBatch(host, first, words(rest), call);
        return;
    }
    plat::StartOptions o;
    o.commandLine = line;
    o.console = plat::ConsoleMode::Shared;
    // A program named in a line always shares the console and is waited for.
    startProgram(o, io, true, true);
}

// o is a copy to set the fields in. Only a program in the same window writes to the line's
// redirects. Started without waiting, the error level is 0 as soon as it starts; a start that
// fails reports its error and leaves 9009.
void BatchInterpreter::startProgram(plat::StartOptions o, const Io& io, bool sameWindow, bool wait) {
    o.inheritHandles = true;
    // In the batch's own window the program writes where the batch's line
    // sends its output.
    if (sameWindow) {
        if (io.out != 1) o.stdoutFd = io.out;
        if (io.err != 2) o.stderrFd = io.err;
    }
    const plat::StartedProcess p = plat::startProcess(o);
    if (!p.ok()) {
        say(io.err, p.error + QStringLiteral("\r\n"));
        errorLevel_ = kNotRecognised;
        return;
    }
    errorLevel_ = wait ? plat::waitProcess(p.pid) : 0;
}

// The missing-batch message goes to descriptor 2, not the line's redirect. The first parameter is
// the name as invoked, quotes kept, so %0 gives it.
void BatchInterpreter::startBatch(const QString& hostPath, const QString& invokedAs, const QStringList& params,
                                  bool call) {
    Frame f;
    if (!readBatch(hostPath, f.lines)) {
        say(2, QStringLiteral("The batch file cannot be found.\r\n"));
        errorLevel_ = 1;
        return;
    }
    f.params << invokedAs << params;
    if (inBatch() && !call) {
        frames_.back() = f;  // a batch named without CALL does not come back
        return;
    }
    // From the command line or with CALL, the new frame runs to its end here before the caller
    // goes on.
    const size_t base = frames_.size();
    frames_.push_back(f);
    runFrames(base);
}

// ---- the built-in commands --------------------------------------------------------

void BatchInterpreter::cmdEcho(const QString& args, const Io& io) {
    // args starts with the character after ECHO. "ECHO OFF" turns echo off, "ECHO." prints an
    // empty line, "ECHO" or blanks alone tell the state, and "ECHO.OFF" prints "OFF".
    if (args.isEmpty()) {
        say(io.out, echo_ ? QStringLiteral("ECHO is on.\r\n") : QStringLiteral("ECHO is off.\r\n"));
        return;
    }
    const QString text = args.mid(1);
    if (args[0].isSpace()) {
        const QString word = text.trimmed().toUpper();
        if (word == QLatin1String("OFF") || word == QLatin1String("ON")) {
            echo_ = word == QLatin1String("ON");
            return;
        }
        if (word.isEmpty()) {
            say(io.out, echo_ ? QStringLiteral("ECHO is on.\r\n") : QStringLiteral("ECHO is off.\r\n"));
            return;
        }
    }
    say(io.out, text + QStringLiteral("\r\n"));
}

void BatchInterpreter::cmdRem(const QString&, const Io&) {}

// Outside a batch nothing happens. The label's colon is optional and ":EOF" ends the frame. The
// search runs from the top and takes the first label whose first word matches, so ":LOOP x" is
// LOOP. A label not found ends this frame only, error level unchanged.
void BatchInterpreter::cmdGoto(const QString& args, const Io& io) {
    if (!inBatch()) return;
    QString label, rest;
    firstWord(args, label, rest);
    if (label.startsWith(QLatin1Char(':'))) label = label.mid(1);
    Frame& f = frames_.back();
    if (label.compare(QLatin1String("EOF"), Qt::CaseInsensitive) == 0) {
        f.next = int(f.lines.size());
        return;
    }
    for (int i = 0; i < f.lines.size(); ++i) {
        const QString l = f.lines[i].trimmed();
        if (!l.startsWith(QLatin1Char(':'))) continue;
        QString name, after;
        firstWord(l.mid(1), name, after);
        if (name.compare(label, Qt::CaseInsensitive) == 0) {
            f.next = i + 1;
            return;
        }
    }
    say(io.err, QStringLiteral("The system cannot find the batch label specified - %1\r\n").arg(label));
    f.next = int(f.lines.size());
}

// Only the ERRORLEVEL and EXIST forms; any other condition, "a==b" too, is a syntax error.
// Example: at level 3, "IF ERRORLEVEL 2 GOTO X" runs GOTO, and "IF NOT ERRORLEVEL 2" does not.
void BatchInterpreter::cmdIf(const QString& args, const Io& io) {
    QString word, rest;
    firstWord(args, word, rest);
    bool negate = false;
    if (word.compare(QLatin1String("NOT"), Qt::CaseInsensitive) == 0) {
        negate = true;
        firstWord(rest, word, rest);
    }
    bool cond = false;
    QString operand;
    if (word.compare(QLatin1String("ERRORLEVEL"), Qt::CaseInsensitive) == 0) {
        firstWord(rest, operand, rest);
        bool ok = false;
        const int n = operand.toInt(&ok);
        if (!ok) {
            say(io.err, QStringLiteral("The syntax of the command is incorrect.\r\n"));
            return;
        }
        cond = errorLevel_ >= n;
    } else if (word.compare(QLatin1String("EXIST"), Qt::CaseInsensitive) == 0) {
        firstWord(rest, operand, rest);
        // An empty operand is false; otherwise the path resolves to something that exists, or
        // dosFind finds a match.
        const QString path = unquote(operand);
        if (!path.isEmpty()) {
            const plat::ResolvedPath p = plat::resolveDosPath(path);
            cond = (p.ok() && QFileInfo::exists(p.host)) || !plat::dosFind(path, true).isEmpty();
        }
    } else {
        say(io.err, QStringLiteral("The syntax of the command is incorrect.\r\n"));
        return;
    }
    if (negate) cond = !cond;
    // The command goes through execute, which takes its own redirects.
    if (cond) execute(rest, io);
}

void BatchInterpreter::cmdCall(const QString& args, const Io& io) {
    const QString target = args.trimmed();
    if (target.isEmpty()) return;
    // The same as naming it bare, except that a batch comes back when it ends.
    runProgram(target, io, true);
}

// "/D" is dropped. With no path, the host's current folder is printed, not a board path. Only a
// failure changes the error level, to 1.
void BatchInterpreter::cmdCd(const QString& args, const Io& io) {
    QString a = args.trimmed();
    if (a.startsWith(QLatin1String("/D"), Qt::CaseInsensitive) &&
        (a.size() == 2 || a[2].isSpace()))
        a = a.mid(2).trimmed();
    a = unquote(a).trimmed();
    if (a.isEmpty()) {
        say(io.out, QDir::currentPath() + QStringLiteral("\r\n"));
        return;
    }
    const plat::ResolvedPath p = plat::resolveDosPath(a);
    if (!p.ok() || !QFileInfo(p.host).isDir() || !QDir::setCurrent(p.host)) {
        say(io.err, QStringLiteral("The system cannot find the path specified.\r\n"));
        errorLevel_ = 1;
    }
}

// Each word is a pattern for dosFind; a pattern with no match is reported, with its host path when
// it maps to one, and the error level is untouched.
void BatchInterpreter::cmdDel(const QString& args, const Io& io) {
    for (const QString& w : words(args)) {
        if (isSwitch(w)) continue;  // /Q, /F: nothing is ever asked here
        const QString pattern = unquote(w);
        const QStringList files = plat::dosFind(pattern);
        if (files.isEmpty()) {
            const QString shown = plat::hostPath(pattern);
            say(io.err, QStringLiteral("Could Not Find %1\r\n").arg(shown.isEmpty() ? pattern : shown));
            continue;
        }
        for (const QString& f : files)
            if (!QFile::remove(f)) say(io.err, QStringLiteral("Access is denied: %1\r\n").arg(f));
    }
}

// The first number is the code; other words are ignored. "/B" in a batch ends only its frame,
// setting the level when a code is given. Otherwise exit_ stops runLines, runFrames and FOR, and
// the code is the given one or the current level.
void BatchInterpreter::cmdExit(const QString& args, const Io&) {
    bool batchOnly = false;
    bool haveCode = false;
    int code = 0;
    for (const QString& w : words(args)) {
        if (w.compare(QLatin1String("/B"), Qt::CaseInsensitive) == 0) {
            batchOnly = true;
            continue;
        }
        bool ok = false;
        const int n = w.toInt(&ok);
        if (ok && !haveCode) {
            code = n;
            haveCode = true;
        }
    }
    if (batchOnly && inBatch()) {
        if (haveCode) errorLevel_ = code;
        frames_.back().next = int(frames_.back().lines.size());
        return;
    }
    exit_ = true;
    exitCode_ = haveCode ? code : errorLevel_;
    frames_.clear();
}

// A leading quoted text is the title; with no closing quote nothing runs. Example: `START "Node 1"
// /MIN BBS.EXE 1` starts BBS.EXE 1 minimized in a new console without waiting. The command is
// started as written, without runProgram's search.
void BatchInterpreter::cmdStart(const QString& args, const Io& io) {
    QString s = args.trimmed();
    QString title;
    if (s.startsWith(QLatin1Char('"'))) {
        const qsizetype close = s.indexOf(QLatin1Char('"'), 1);
        title = s.mid(1, close < 0 ? -1 : close - 1);
        s = close < 0 ? QString() : s.mid(close + 1).trimmed();
    }
    bool sameWindow = false, wait = false;
    int show = plat::SW_SHOWNORMAL;
    for (;;) {
        QString sw, rest;
        firstWord(s, sw, rest);
        if (!isSwitch(sw)) break;
        const QString u = sw.toUpper();
        if (u == QLatin1String("/B")) sameWindow = true;
        else if (u == QLatin1String("/W") || u == QLatin1String("/WAIT")) wait = true;
        else if (u == QLatin1String("/MIN")) show = plat::SW_SHOWMINNOACTIVE;
        else if (u == QLatin1String("/MAX")) show = plat::SW_SHOWMAXIMIZED;
        s = rest.trimmed();
    }
    if (s.isEmpty()) return;
    plat::StartOptions o;
    o.commandLine = s;
    o.title = title;
    o.show = show;
    o.console = sameWindow ? plat::ConsoleMode::Shared : plat::ConsoleMode::New;
    startProgram(o, io, sameWindow, wait);
}

void BatchInterpreter::cmdSet(const QString& args, const Io& io) {
    const QString a = args.trimmed();
    const qsizetype eq = a.indexOf(QLatin1Char('='));
    // Without a name and '=', lists every variable whose name starts with the text, all of them
    // for none.
    if (eq <= 0) {
        const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& name : env.keys())
            if (name.startsWith(a, Qt::CaseInsensitive)) say(io.out, name + QLatin1Char('=') + env.value(name) + QStringLiteral("\r\n"));
        return;
    }
    // The name is trimmed, the value kept as written; an empty value removes the variable.
    const QByteArray name = a.left(eq).trimmed().toLocal8Bit();
    const QString value = a.mid(eq + 1);
    if (value.isEmpty())
        qunsetenv(name.constData());
    else
        qputenv(name.constData(), value.toLocal8Bit());
}

// In a batch, "%%X" is already "%X" after expand, so the variable is '%' and one character.
// Example: "FOR %F IN (C:\BBS\*.TXT) DO DEL %F" deletes C:\BBS\A.TXT and each other match, the
// found name joined to the pattern's folder as written.
void BatchInterpreter::cmdFor(const QString& args, const Io& io) {
    QString var, rest, in;
    firstWord(args, var, rest);
    firstWord(rest, in, rest);
    const qsizetype open = rest.indexOf(QLatin1Char('('));
    const qsizetype close = rest.indexOf(QLatin1Char(')'), open + 1);
    QString command, doWord;
    // The word after ')' must be DO; what follows it is the command.
    if (close > open && open >= 0) firstWord(rest.mid(close + 1), doWord, command);
    if (!var.startsWith(QLatin1Char('%')) || var.size() != 2 || in.compare(QLatin1String("IN"), Qt::CaseInsensitive) != 0 ||
        open < 0 || close < 0 || doWord.compare(QLatin1String("DO"), Qt::CaseInsensitive) != 0) {
        say(io.err, QStringLiteral("The syntax of the command is incorrect.\r\n"));
        return;
    }
    for (const QString& item : words(rest.mid(open + 1, close - open - 1))) {
        QStringList values;
        const QString pattern = unquote(item);
        if (pattern.contains(QLatin1Char('*')) || pattern.contains(QLatin1Char('?'))) {
            // Files as written in the set: the pattern's folder and the found name.
            const qsizetype cut = qMax(pattern.lastIndexOf(QLatin1Char('\\')), pattern.lastIndexOf(QLatin1Char('/')));
            for (const QString& host : plat::dosFind(pattern))
                values << pattern.left(cut + 1) + QFileInfo(host).fileName();
        } else {
            values << item;
        }
        for (const QString& v : values) {
            if (exit_) return;
            QString line = command;
            // Every occurrence, in any letter case, is replaced before the line goes through
            // execute.
            line.replace(var, v, Qt::CaseInsensitive);
            execute(line, io);
        }
    }
}

void BatchInterpreter::cmdCopy(const QString& args, const Io& io) {
    QStringList operands;
    for (const QString& w : words(args))
        if (!w.startsWith(QLatin1Char('/'))) operands << w;  // /A, /B, /Y: plain byte copies here
    if (operands.isEmpty()) {
        say(io.err, QStringLiteral("The syntax of the command is incorrect.\r\n"));
        errorLevel_ = 1;
        return;
    }
    QStringList sources;
    for (const QString& s : operands[0].split(QLatin1Char('+'), Qt::SkipEmptyParts)) sources << unquote(s);
    // With one operand the first source is the target: "COPY A+B" appends B to A. A first source
    // that is missing then is skipped.
    const bool join = operands.size() < 2;
    const QString target = join ? sources.value(0) : unquote(operands[1]);
    QByteArray bytes;
    // Each source, every match of a wildcard, is read into memory in order before the target is
    // truncated, so a target that is also a source keeps its old content in the copy.
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const QStringList found = plat::dosFind(sources[i]);
        if (found.isEmpty()) {
            if (join && i == 0) continue;
            say(io.err, QStringLiteral("The system cannot find the file specified.\r\n"));
            errorLevel_ = 1;
            return;
        }
        for (const QString& host : found) {
            QFile f(host);
            if (!f.open(QIODevice::ReadOnly)) {
                say(io.err, QStringLiteral("Access is denied.\r\n"));
                errorLevel_ = 1;
                return;
            }
            bytes += f.readAll();
        }
    }
    const plat::ResolvedPath p = plat::resolveDosPath(target);
    QFile out(p.host);
    if (!p.ok() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
        say(io.err, QStringLiteral("The system cannot find the path specified.\r\n"));
        errorLevel_ = 1;
        return;
    }
    // The count is always one, however many sources were joined.
    say(io.out, QStringLiteral("        1 file(s) copied.\r\n"));
    errorLevel_ = 0;
}

}  // namespace standin
