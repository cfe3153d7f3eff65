/*
 * Board helpers that take DOS-style paths, map them to host paths with plat::resolveDosPath and
 * then test, create, clear or read the files, look up key=value lines, test whether a file is held
 * open, and respell a path as it is cased on disk. Whole-file writes go through rewriteFile, and
 * failures go to logError under the routine's name. Text helpers split, pad, replace, trim and
 * sort strings, and trim only spaces (trimBlanks). Number helpers read a number the way the
 * board's BASIC does (ValNumber), then clamp and round half to even. Key filters accept or refuse
 * key codes typed into name fields.
 */
#include "shared/CommonFunctions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/AtomicFile.h"
#include "platform/WholeFile.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/FileLock.h"
#include "platform/Wildcard.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/TextLines.h"
#include "platform/PathState.h"
#include "shared/ReadableFiles.h"

// The board's texts are trimmed of blanks only: tabs, CR and LF are content.
QString trimBlanks(const QString& s) {
    // Two indices move inward past spaces only, e.g. "  a\t " gives b=2, and e stops at the tab,
    // so the result is "a\t".
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s[b] == QLatin1Char(' ')) ++b;
    while (e > b && s[e - 1] == QLatin1Char(' ')) --e;
    return s.mid(b, e - b);
}

QString withoutTrailingBackslashes(const QString& folder) {
    QString d = trimBlanks(folder);
    while (d.endsWith(QLatin1Char('\\'))) d = trimBlanks(d.chopped(1));
    return d;
}

namespace {

const QString kModule = QStringLiteral("modCommonFunctions");

// Every call below passes the routine's name and a message; the module name comes from kModule.
const ModuleLog logError{kModule};

// Either sign sends a path to plat::dosFind instead of a single state check.
bool hasWildcard(const QString& s) {
    return s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('?'));
}

// Replaces the whole file by `bytes` through a temporary file in the same
// folder, so a failure never leaves it half written.
bool rewriteFile(const QString& host, const QByteArray& bytes, QString& error) {
    return plat::writeFileAtomic(host, bytes, error);
}

// The existing entry of folder `dir` whose name equals `name` whatever the
// letter case (hidden entries included); the exact spelling wins. Empty when
// there is none.
QString findEntry(const QString& dir, const QString& name) {
    // The exact spelling is tried first without listing the folder; otherwise the first
    // case-insensitive match in QDir's name order is taken.
    if (!plat::pathState(QDir(dir).filePath(name)).missing()) return name;
    const QStringList all = QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& e : all)
        if (e.compare(name, Qt::CaseInsensitive) == 0) return e;
    return {};
}

// The bytes of an optional text file `dosPath`: a missing one reads as no
// bytes (false). One that is there but cannot be read - a folder in its
// place, a folder on the way that may not be entered, no rights - and a path
// that cannot be mapped are logged under `procedure`, naming the file and
// the reason: false too, never an empty file read in silence.
bool readOptionalFile(const char* procedure, const QString& dosPath, QByteArray& bytes) {
    // Cleared first, so a caller that gets false always has no bytes.
    bytes.clear();
    const plat::ResolvedPath r = plat::resolveDosPath(dosPath);
    if (!r.ok()) {
        logError(procedure, plat::pathFault(QStringLiteral("Cannot read"), dosPath));
        return false;
    }
    const plat::WholeFile file = plat::readWholeFile(r.host, plat::MissingFile::ReadsEmpty);
    if (!file.ok()) {
        logError(procedure, plat::readFailure(file, dosPath));
        return false;
    }
    bytes = file.bytes;
    // True only when the file existed: a missing file and an unreadable one both give false, so
    // callers treat false as nothing to read.
    return file.existed;
}

void letEventsRun() {
    // Without an application object there is no event loop to serve, so nothing is done.
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

}  // namespace

// ---- Files --------------------------------------------------------------

bool CheckFileExists(const QString& path, bool wildcard) {
    const QString p = trimBlanks(path);
    if (p.isEmpty()) return false;
    // A plain yes or no: a folder that cannot be listed shows no file here
    // (a job that must tell the two searches through findFiles).
    if (wildcard || hasWildcard(p)) return !plat::dosFind(p, false).paths.isEmpty();
    // A plain path must map and name a file; a folder of that name gives false.
    const plat::ResolvedPath r = plat::resolveDosPath(p);
    return r.ok() && plat::pathState(r.host).file();
}

// Three outcomes: a blank or unmappable path counts as Unreadable, not Missing. `error` is set
// only for Unreadable.
BoardFile boardFileState(const QString& dosPath, QString& error) {
    const QString shown = trimBlanks(dosPath);
    const plat::ResolvedPath r = plat::resolveDosPath(shown);
    if (shown.isEmpty() || !r.ok()) {
        error = plat::pathFault(QStringLiteral("Cannot read"), shown);
        return BoardFile::Unreadable;
    }
    const plat::PathState state = plat::pathState(r.host);
    if (state.missing()) return BoardFile::Missing;
    if (state.unusable()) {
        error = plat::unreadableText(state.reason, shown);
        return BoardFile::Unreadable;
    }
    return BoardFile::Present;
}

bool CheckDirExists(const QString& path, bool wildcard) {
    const QString p = trimBlanks(path);
    if (p.isEmpty()) return false;
    if (wildcard || hasWildcard(p)) return !plat::dosFind(p, true).paths.isEmpty();
    const plat::ResolvedPath r = plat::resolveDosPath(p);
    // Only a folder counts; a file of that name gives false.
    return r.ok() && plat::pathState(r.host).kind == plat::PathKind::Folder;
}

bool CreateFile(const QString& path, bool overwrite) {
    const QString p = trimBlanks(path);
    const plat::ResolvedPath r = plat::resolveDosPath(p);
    if (p.isEmpty() || !r.ok()) {
        logError("CreateFile", plat::pathFault(QStringLiteral("Cannot create"), p));
        return false;
    }
    // Only a missing file is made anew: one that is there but cannot be
    // looked at is not replaced by an empty one.
    QString error;
    const BoardFile state = boardFileState(p, error);
    if (state == BoardFile::Unreadable) {
        logError("CreateFile", error);
        return false;
    }
    // An existing file without `overwrite` is left untouched and counts as success.
    if (state == BoardFile::Present && !overwrite) return true;
    // Reached for a missing file, or a present one with `overwrite`: it becomes empty through the
    // temporary-file write.
    if (!rewriteFile(r.host, QByteArray(), error)) {
        logError("CreateFile", error);
        return false;
    }
    return true;
}

bool ClearFile(const QString& path, const QString& text) {
    const QString p = trimBlanks(path);
    const plat::ResolvedPath r = plat::resolveDosPath(p);
    if (!r.ok()) {
        logError("ClearFile", plat::pathFault(QStringLiteral("Cannot write"), p));
        return false;
    }
    const QString line = trimBlanks(text);
    QByteArray bytes;
    // Only a non-blank `text` gives content: " hi " is written as "hi\r\n" (4 bytes), while a
    // blank one leaves the file empty.
    if (!line.isEmpty()) bytes = plat::toCp1252(line) + "\r\n";
    QString error;
    if (rewriteFile(r.host, bytes, error)) return true;
    logError("ClearFile", error);
    return false;
}

QString ReadFileContents(const QString& path, bool binary) {
    const QString p = trimBlanks(path);
    if (p.isEmpty()) return {};
    QByteArray bytes;
    if (!readOptionalFile("ReadFileContents", p, bytes)) return {};
    QString out;
    // Binary mode converts the bytes as they are. Text mode ends each line from splitTextLines
    // with CR LF, and StripTrailingCrLf then drops the final pairs. A missing or unreadable file
    // gives an empty string.
    if (binary) {
        out = plat::fromCp1252(bytes);
    } else {
        const QStringList lines = splitTextLines(bytes);
        for (const QString& l : lines) out += l + QStringLiteral("\r\n");
    }
    return StripTrailingCrLf(out);
}

bool IsFileLocked(const QString& path, const QString& mode) {
    // Any mode other than READ or WRITE tests read-write access; the result is true when the file
    // is locked.
    const QString m = trimBlanks(mode).toUpper();
    plat::OpenAccess access = plat::OpenAccess::ReadWrite;
    int flags = O_RDWR;
    if (m == QLatin1String("READ")) {
        access = plat::OpenAccess::Read;
        flags = O_RDONLY;
    } else if (m == QLatin1String("WRITE")) {
        access = plat::OpenAccess::Write;
        flags = O_WRONLY;
    }
    const plat::ResolvedPath r = plat::resolveDosPath(trimBlanks(path));
    // An unmappable path, a missing file and a folder all give false.
    if (!r.ok()) return false;
    // A path the system will not look at cannot be opened either: it is
    // not free.
    const plat::PathKind kind = plat::pathState(r.host).kind;
    if (kind == plat::PathKind::Missing || kind == plat::PathKind::Folder) return false;
    // Our own open with the asked access must work (no truncation, nothing
    // created)...
    const int fd = plat::openFile(r.host, flags);
    // If our own open with the asked access fails, the file counts as locked.
    if (fd < 0) return true;
    ::close(fd);
    // ...and nobody else may hold the file in a way the lock would deny.
    return plat::isOpenElsewhere(r.host, access);
}

// The first line whose text before its first '=' matches the key, ignoring blanks and case, wins.
// The value is the rest unchanged: key "name" on "Name = Bob" gives " Bob". An empty value cannot
// be told from a missing key.
QString GetData(const QString& key, const QString& path) {
    const QString k = trimBlanks(key);
    const QString p = trimBlanks(path);
    if (k.isEmpty() || p.isEmpty()) return {};
    QByteArray bytes;
    if (!readOptionalFile("GetData", p, bytes)) return {};
    const QStringList lines = splitTextLines(bytes);
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        if (trimBlanks(line.left(eq)).compare(k, Qt::CaseInsensitive) == 0) return line.mid(eq + 1);
    }
    return {};
}

QString GetFileBasename(const QString& path) {
    const QString p = trimBlanks(path);
    // Whichever separator comes last cuts the path: "C:\BBS/x.txt " gives "x.txt". A path with no
    // separator is returned whole, so "C:x" stays "C:x".
    const qsizetype cut = std::max(p.lastIndexOf(QLatin1Char('\\')), p.lastIndexOf(QLatin1Char('/')));
    if (cut < 0) return p;
    return trimBlanks(p.mid(cut + 1));
}

QString GetLongFilename(const QString& path) {
    const QString p = trimBlanks(path);
    if (p.isEmpty()) return {};

    QString prefix;
    QString rest;
    QString dir;
    QChar sep;
    // Only an ASCII drive letter starts a drive path. The prefix is kept as typed, the walk starts
    // at that drive's root and the parts are joined with '\'.
    if (p.size() >= 2 && p[1] == QLatin1Char(':') && p[0].isLetter() && p[0].unicode() < 128) {
        dir = plat::driveRoot(p[0]);
        if (dir.isEmpty()) return {};
        prefix = p.left(2);
        rest = p.mid(2);
        sep = QLatin1Char('\\');
    } else {
        // Other paths keep '/' if they contain one, else '\'. A leading separator starts at the
        // host root; anything else starts in the current folder.
        sep = p.contains(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\');
        if (p.startsWith(QLatin1Char('/')) || p.startsWith(QLatin1Char('\\'))) {
            dir = QStringLiteral("/");
        } else {
            dir = QDir::currentPath();
        }
        rest = p;
    }
    if (!QFileInfo(dir).isDir()) return {};
    const bool rooted = rest.startsWith(QLatin1Char('\\')) || rest.startsWith(QLatin1Char('/'));

    QString rest2 = rest;
    rest2.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = rest2.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList found;
    for (const QString& part : parts) {
        if (part == QLatin1String(".") || part == QLatin1String("..")) {
            // "." and ".." are kept as written, but the walk moves lexically through cleanPath,
            // and only when the target is a folder.
            if (!QFileInfo(dir + QLatin1Char('/') + part).isDir()) return {};
            dir = QDir::cleanPath(dir + QLatin1Char('/') + part);
            found << part;
            continue;
        }
        // A file found as a middle part stops the walk here.
        if (!QFileInfo(dir).isDir()) return {};
        const QString name = findEntry(dir, part);
        if (name.isEmpty()) return {};
        found << name;
        dir = QDir(dir).filePath(name);
    }
    QString out = prefix;
    if (rooted) out += sep;
    out += found.join(sep);
    return out;
}

// No conversion is done: the trimmed path comes back only when it maps and something exists there,
// else empty.
QString GetShortFilename(const QString& path) {
    const QString p = trimBlanks(path);
    if (p.isEmpty()) return {};
    const plat::ResolvedPath r = plat::resolveDosPath(p);
    if (!r.ok() || plat::pathState(r.host).missing()) return {};
    return p;
}

// ---- Text ---------------------------------------------------------------

QStringList Explode(const QString& delimiter, const QString& text, int limit, int minimum) {
    // The delimiter is matched ignoring case. With limit n > 0 there are at most n parts and the
    // last holds the rest: Explode(",", "a,b,c", 2) gives ["a", "b,c"].
    QStringList parts;
    if (!text.isEmpty()) {
        if (delimiter.isEmpty()) {
            parts << text;
        } else {
            qsizetype start = 0;
            while (limit < 1 || parts.size() < limit - 1) {
                const qsizetype at = text.indexOf(delimiter, start, Qt::CaseInsensitive);
                if (at < 0) break;
                parts << text.mid(start, at - start);
                start = at + delimiter.size();
            }
            parts << text.mid(start);
        }
    }
    // Padding with empty strings up to `minimum` and to at least 1 means even empty text yields
    // [""].
    const qsizetype want = std::max<qsizetype>({parts.size(), qsizetype(minimum), 1});
    while (parts.size() < want) parts << QString();
    return parts;
}

QString StrPad(const QString& text, int length, const QString& pad, const QString& mode) {
    if (length < 0) {
        logError("StrPad", QStringLiteral("Invalid procedure call or argument"));
        return {};
    }
    // Text longer than `length` is cut. The padding uses the first character of `pad`, or a space
    // when `pad` is empty.
    if (text.size() > length) return text.left(length);
    const QChar c = pad.isEmpty() ? QLatin1Char(' ') : pad[0];
    const QString m = trimBlanks(mode).toUpper();
    const qsizetype d = length - text.size();
    if (m == QLatin1String("PAD_LEFT")) return QString(d, c) + text;
    // The odd extra goes on the right: "ab" padded to 7 with '*' gives d=5, so "**ab***". Any
    // other mode pads on the right.
    if (m == QLatin1String("PAD_CENTER")) return QString(d / 2, c) + text + QString(d - d / 2, c);
    return text + QString(d, c);
}

QString StrReplace(const QString& text, const QString& find, const QString& replacement, int maximum, int mode) {
    if (find.isEmpty() || find == replacement) return text;
    // A negative maximum is treated as 0, which means no limit.
    const int max = maximum < 0 ? 0 : maximum;
    // Mode -1 searches again from the start after each replacement. For "aaa" with "aa"→"a" that
    // gives "aa" and then "a"; without it the search goes on after the replacement and stops at
    // "aa".
    bool restart = mode == -1;
    // Starting over after putting the searched text back in would never end:
    // without a maximum such a call goes on behind each replacement instead.
    if (restart && max == 0 && replacement.contains(find)) restart = false;
    QString t = text;
    int count = 0;
    qsizetype start = 0;
    for (;;) {
        if (restart) start = 0;
        if (max > 0 && count >= max) break;
        const qsizetype at = t.indexOf(find, start, Qt::CaseSensitive);
        if (at < 0) break;
        t.replace(at, find.size(), replacement);
        ++count;
        // Moving past the inserted text keeps it from being searched in this pass.
        start = at + replacement.size();
        // The host's events are served after each replacement, so long runs do not block the
        // application.
        letEventsRun();
    }
    return t;
}

// Blank trimming, unless keepBlanks, alternates with removing CR LF pairs at each end: " \r\n x
// \r\n" gives "x". A lone CR or LF is not removed.
QString TrimCrLf(const QString& text, bool keepBlanks) {
    const QString crlf = QStringLiteral("\r\n");
    QString t = text;
    auto tidy = [&] {
        if (!keepBlanks) t = trimBlanks(t);
    };
    tidy();
    while (t.startsWith(crlf)) {
        t.remove(0, 2);
        tidy();
    }
    tidy();
    while (t.endsWith(crlf)) {
        t.chop(2);
        tidy();
    }
    return t;
}

QString StripTrailingCrLf(const QString& text) {
    // Text made only of spaces, or empty, comes back unchanged. "\r\n\r\n" is not blank, so it
    // becomes "". Only whole CR LF pairs are chopped, so "a\n" stays as it is.
    if (trimBlanks(text).isEmpty()) return text;
    QString t = text;
    while (t.endsWith(QLatin1String("\r\n"))) t.chop(2);
    return t;
}

QString StripHeartCodes(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Character 3 and the character after it are both dropped; a character 3 at the very end
        // drops only itself.
        if (text[i] == QChar(3)) {
            ++i;  // the colour character goes with it
            continue;
        }
        out += text[i];
    }
    return out;
}

// Only a-z are raised, so other letters stay as they are, unlike QString::toUpper.
QChar upperAscii(QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z') ? QChar(c.unicode() - 32) : c; }

QString upperAscii(QString text) {
    for (QChar& c : text) c = upperAscii(c);
    return text;
}

// Compares the toUpper forms by UTF-16 code units; entries equal but for case keep their order.
void SortArray(QStringList& array) {
    // A stable sort gives what repeated adjacent swaps on "strictly greater"
    // give, without their quadratic cost on long lists.
    std::stable_sort(array.begin(), array.end(),
                     [](const QString& a, const QString& b) { return a.toUpper() < b.toUpper(); });
}

QString SortString(const QString& text, const QString& delimiter) {
    if (text.isEmpty()) return {};
    // Empty parts are kept and sorted first: "b,,a" gives ",a,b". An empty delimiter returns the
    // text unchanged.
    QStringList parts = delimiter.isEmpty() ? QStringList{text} : text.split(delimiter, Qt::KeepEmptyParts);
    SortArray(parts);
    return parts.join(delimiter);
}

QString GetCommandLine(const QStringList& arguments, const QString& key) {
    // Everything is uppercased, values included: with key "node", arguments {"/x", "node=3"} give
    // "3". A key given without '=' or with an empty value gives "1", and an absent key gives
    // empty. An argument holding spaces is split into words.
    const QString line = trimBlanks(arguments.join(QLatin1Char(' '))).toUpper();
    const QString k = trimBlanks(key).toUpper();
    const QStringList words = Explode(QStringLiteral(" "), line);
    for (const QString& word : words) {
        if (word.isEmpty()) continue;
        const qsizetype eq = word.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? word : word.left(eq);
        if (name != k) continue;
        const QString value = eq < 0 ? QString() : trimBlanks(word.mid(eq + 1));
        return value.isEmpty() ? QStringLiteral("1") : value;
    }
    return {};
}

QString GetCommandLine(const QString& key) {
    QStringList args;
    // The program name is left out. Without an application object the list is empty and every key
    // reads as absent.
    if (QCoreApplication::instance()) args = QCoreApplication::arguments().mid(1);
    return GetCommandLine(args, key);
}

QString CalcUptime(qint32 seconds, bool shortForm) {
    // Negative input counts as 0; 90061 gives "1d 1h 1m 1s".
    qint32 s = seconds < 0 ? 0 : seconds;
    const qint32 days = s / 86400;
    s %= 86400;
    const qint32 hours = s / 3600;
    s %= 3600;
    const qint32 minutes = s / 60;
    const qint32 secs = s % 60;
    if (shortForm)
        return QStringLiteral("%1d %2h %3m %4s").arg(days).arg(hours).arg(minutes).arg(secs);
    return QStringLiteral("%1 days, %2 hours, %3 minutes, %4 seconds").arg(days).arg(hours).arg(minutes).arg(secs);
}

double RoundDown(double value) {
    if (!std::isfinite(value)) return value;
    // Cuts toward zero: -2.7 gives -2. NaN and infinities come back unchanged.
    return std::trunc(value);
}

double RoundHalfEven(double value) {
    // floor and the subtraction below are exact, so no rounding mode enters.
    if (!std::isfinite(value)) return value;
    const double f = std::floor(value);
    const double diff = value - f;
    if (diff > 0.5) return f + 1;
    if (diff < 0.5) return f;
    // An exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 gives -2 (f=-3,
    // which is odd).
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1;
}

// ---- Key filters and conversions ----------------------------------------

bool ValidDirKey(int key) {
    return key == 8 || key == 33 || key == 39 || key == 45 || (key >= 48 && key <= 58) || (key >= 65 && key <= 90) ||
           key == 92 || (key >= 95 && key <= 122) || key == 126;
}

bool ValidFileKey(int key, QString& mode) {
    // The mode is written back normalised: anything but FORBID_EXT becomes ALLOW_EXT.
    mode = trimBlanks(mode).toUpper();
    if (mode != QLatin1String("FORBID_EXT")) mode = QStringLiteral("ALLOW_EXT");
    // Key 46 depends on the mode alone; every other key follows ValidDirKey.
    if (key == 46) return mode == QLatin1String("ALLOW_EXT");
    return ValidDirKey(key);
}

bool ValidFileKey(int key, const QString& mode) {
    // The copy leaves the caller's string untouched.
    QString m = mode;
    return ValidFileKey(key, m);
}

bool ValidLetterKey(int key) {
    return key == 8 || (key >= 65 && key <= 90) || (key >= 97 && key <= 122);
}

bool ValidNumberKey(int key) {
    return key == 8 || key == 46 || (key >= 48 && key <= 57);
}

double ValNumber(const QString& text) {
    // Collect sign, digits, one point and an exponent, skipping the blanks,
    // tabs and line feeds that the board's BASIC skips anywhere in a number.
    std::string mantissa;
    std::string exponent;
    int digits = 0;
    int expDigits = 0;
    // A sign is taken only first and a point only once. E or D starts an exponent only after a
    // mantissa digit, and the first other character, CR included, ends the scan. "-1 2.5D+2x"
    // builds "-12.5" and "e+2", giving -1250.
    enum { Start, Whole, Fraction, ExpStart, ExpSign, ExpDigits } phase = Start;
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        if (c == u' ' || c == u'\t' || c == u'\n') continue;
        const bool digit = c >= u'0' && c <= u'9';
        const bool expLetter = c == u'E' || c == u'e' || c == u'D' || c == u'd';
        bool stop = false;
        switch (phase) {
        case Start:
            if (c == u'+' || c == u'-') {
                mantissa += char(c);
                phase = Whole;
                break;
            }
            phase = Whole;
            [[fallthrough]];
        case Whole:
        case Fraction:
            if (digit) {
                mantissa += char(c);
                ++digits;
            } else if (c == u'.' && phase == Whole) {
                mantissa += '.';
                phase = Fraction;
            } else if (expLetter && digits > 0) {
                exponent = "e";
                phase = ExpStart;
            } else {
                stop = true;
            }
            break;
        case ExpStart:
            if (c == u'+' || c == u'-') {
                exponent += char(c);
                phase = ExpSign;
                break;
            }
            [[fallthrough]];
        case ExpSign:
        case ExpDigits:
            if (digit) {
                exponent += char(c);
                ++expDigits;
                phase = ExpDigits;
            } else {
                stop = true;
            }
            break;
        }
        if (stop) break;
    }
    // With no mantissa digit ("", "+.", "E5") the value is 0.
    if (digits == 0) return 0.0;
    // An exponent without digits is dropped, so "1E" reads as 1.
    if (expDigits > 0) mantissa += exponent;
    // Built once, on the first call; the C locale makes '.' the decimal point whatever the process
    // locale.
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return ::strtod_l(mantissa.c_str(), nullptr, cLocale);
}

qint16 ValInteger(const QString& text) {
    const double v = ValNumber(text);
    // The clamp comes before rounding, so -32768 is never returned and "1e999" gives 32767. Inside
    // the range, 32766.5 rounds to 32766.
    if (v > 32767.0) return 32767;
    if (v < -32767.0) return -32767;
    return qint16(RoundHalfEven(v));
}

qint32 ValLong(const QString& text) {
    const double v = ValNumber(text);
    // Same scheme at ±2147483647: 2147483646.5 rounds to 2147483646.
    if (v > 2147483647.0) return 2147483647;
    if (v < -2147483647.0) return -2147483647;
    return qint32(RoundHalfEven(v));
}

qint16 ValCheck(qint16 value) {
    // Any non-zero value becomes 1.
    return value != 0 ? 1 : 0;
}
