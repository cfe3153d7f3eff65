#pragma once
// modCommonFunctions: the small standard library of the three programs -
// file tests and whole-file reads, text splitting, padding, replacing and
// sorting, the command-line reader, uptime text, and the key filters and
// number conversions behind every editor's text boxes.
//
// Every path given to these routines is a board path ("C:\BBS\MAIN.CFG",
// "/srv/bbs/dat\USERFILE.DAT", "TEXT.TXT"): it is trimmed and then found
// through plat::resolveDosPath, whatever its letter case. Routines that can
// fail log through ErrorLog under "modCommonFunctions" and their own name and
// return what they held at that moment; the filters and conversions cannot
// fail and log nothing.
#include <QString>
#include <QStringList>

// Blanks trimmed at both ends; tabs, CR and LF are content and stay.
QString trimBlanks(const QString& s);
// A folder as the board stores it: trimmed of blanks, then every trailing
// backslash removed, trimming again after each ("C:\BBS\ \" is "C:\BBS", and
// a drive's root "C:\" is "C:").
QString withoutTrailingBackslashes(const QString& folder);

// ---- Files --------------------------------------------------------------

// True when the path names an existing file (not a folder), as
// plat::pathState tells it. With "*" or "?" in the path, or with `wildcard`
// set, true when a directory search finds an ordinary file (hidden ones -
// names starting with a dot - do not count). Any failure gives false,
// without a log line: a plain yes/no for a choice where a missing file has
// no meaning of its own. Where it has one (made anew, a default, nothing to
// do, removed), ask boardFileState (shared/ReadableFiles.h), which tells a
// missing file from one that is there but cannot be read.
bool CheckFileExists(const QString& path, bool wildcard = false);

// True when the path names an existing folder (plat::pathState), the same
// plain yes/no. With "*" or "?" or `wildcard` set, true when a directory
// search that also lists folders finds any entry.
bool CheckDirExists(const QString& path, bool wildcard = false);

// Creates an empty file, unless it exists and `overwrite` is off (then
// nothing changes and the result is still true). False after a logged error.
bool CreateFile(const QString& path, bool overwrite = false);

// Leaves the file holding the trimmed text as its one line (CR LF ended), or
// empty when the text is empty; a missing file is created. False after a
// logged error.
bool ClearFile(const QString& path, const QString& text = QString());

// The whole file as one text, trailing CR LF pairs removed; empty when the
// file does not exist. A file that is there but cannot be read (and a path
// that cannot be mapped) reads empty too, with an error-log line naming the
// file and the reason. binary: every byte as one character. Otherwise line by
// line, each line followed by CR LF; CR LF, a lone CR and a lone LF all end a
// line, so files written on either side read the same.
QString ReadFileContents(const QString& path, bool binary = false);

// True when the file exists and cannot be opened now with the given lock:
// "READ" (read access, others must not be reading), "WRITE" (write access,
// others must not be writing) or "READ WRITE" (both, nobody else may have it
// open). The mode is trimmed and upper-cased; anything else is "READ WRITE".
// False when the file does not exist.
bool IsFileLocked(const QString& path, const QString& mode = QString());

// The value of the first "key=value" line of a text file whose key, trimmed,
// equals `key` (trimmed, letter case ignored): the rest of the line after the
// first "=", not trimmed. Empty when key or path is empty, the file is
// missing, or no line matches; a file that is there but cannot be read (and
// a path that cannot be mapped) is empty with an error-log line naming the
// file and the reason.
QString GetData(const QString& key, const QString& path);

// The text after the last separator ("\" or "/"), trimmed; the whole trimmed
// path when there is none.
QString GetFileBasename(const QString& path);

// The path with every component spelled as it exists on disk ("c:\bbs\main.cfg"
// -> "C:\BBS\MAIN.CFG"); the drive (or leading "/") is kept as given, and the
// components are joined with "\" for a drive path, "/" otherwise. Empty when
// any component does not exist.
QString GetLongFilename(const QString& path);

// The host file system keeps no separate 8.3 alias of a name, so the path is
// already as short as it gets: the trimmed path when it names an existing
// file or folder, else empty.
QString GetShortFilename(const QString& path);

// ---- Text ---------------------------------------------------------------

// Splits text at each occurrence of delimiter (letters compared without
// regard to case) into at most `limit` pieces (no limit when limit < 1; the
// last piece keeps the rest unsplit). The result stands for the 1-based array
// of the board's code: element i-1 is piece i. It holds as many elements as
// pieces, but at least `minimum` and at least 1; the extra ones are empty. An
// empty text gives no pieces, so max(minimum, 1) empty elements.
QStringList Explode(const QString& delimiter, const QString& text, int limit = 0, int minimum = 0);

// Cut to `length` when longer; otherwise padded with `pad` (its first
// character; a blank when empty) by mode "PAD_LEFT", "PAD_RIGHT" or
// "PAD_CENTER" (trimmed, upper-cased; anything else is "PAD_RIGHT"). Centre
// puts the odd extra character on the right.
QString StrPad(const QString& text, int length, const QString& pad = QStringLiteral(" "),
               const QString& mode = QStringLiteral("PAD_RIGHT"));

// Replaces `find` (exact match) by `replacement`, at most `maximum` times
// (0 or less: no limit). Mode -1 starts every search at the beginning again
// (two blanks -> one until none are left); any other mode goes on behind the
// inserted text. Pending events run after each replacement.
QString StrReplace(const QString& text, const QString& find, const QString& replacement, int maximum = 0,
                   int mode = 0);

// Removes CR LF pairs from the start, then from the end; unless keepBlanks,
// blanks are trimmed before each test.
QString TrimCrLf(const QString& text, bool keepBlanks = false);

// Removes CR LF pairs from the end (not a lone LF). A text that is empty or
// only blanks comes back unchanged.
QString StripTrailingCrLf(const QString& text);

// Removes each colour code: character 3 and the character after it.
QString StripHeartCodes(const QString& text);

// Letters a to z made A to Z, every other character left as it is: the
// board's texts are single-byte and its tools know no other upper case.
QChar upperAscii(QChar c);
QString upperAscii(QString text);

// Sorts in place, ascending by the upper-cased text compared character code
// by character code; equal elements keep their order.
void SortArray(QStringList& array);

// Splits at the delimiter (exact match), sorts with SortArray, joins again.
QString SortString(const QString& text, const QString& delimiter);

// The value of a command-line switch: the words of the command line (upper
// case, split at blanks) are looked through for KEY or KEY=VALUE; "1" for a
// bare switch or an empty value, else the trimmed value; empty when absent.
// The first form reads this program's arguments (without the program name).
QString GetCommandLine(const QString& key);
QString GetCommandLine(const QStringList& arguments, const QString& key);

// "1d 2h 3m 4s" (shortForm) or "1 days, 2 hours, 3 minutes, 4 seconds".
// A negative count gives the zero text.
QString CalcUptime(qint32 seconds, bool shortForm);

// The value with its fraction cut off (towards zero).
double RoundDown(double value);

// The nearest whole value, a half going to the even neighbour (2.5 -> 2,
// 3.5 -> 4, -2.5 -> -2), whatever rounding mode the thread has set. The
// board's BASIC rounds so wherever it turns a number into a whole one.
double RoundHalfEven(double value);

// ---- Key filters and conversions ----------------------------------------
// A filter takes the key's character code and says whether the text box may
// take it.

bool ValidDirKey(int key);
// mode: "FORBID_EXT" refuses "."; anything else counts as "ALLOW_EXT". The
// second form also leaves the caller's mode trimmed and upper-cased, with
// anything unknown turned into "ALLOW_EXT".
bool ValidFileKey(int key, const QString& mode = QStringLiteral("ALLOW_EXT"));
bool ValidFileKey(int key, QString& mode);
bool ValidLetterKey(int key);
bool ValidNumberKey(int key);

// The leading number of a text as the board's BASIC reads it (blanks, tabs
// and line feeds skipped anywhere; sign, digits, one decimal point, an
// exponent with E or D), 0 when there is none.
double ValNumber(const QString& text);
// ValNumber rounded half to even and clamped to -32767..32767.
qint16 ValInteger(const QString& text);
// ValNumber rounded half to even and clamped to -2147483647..2147483647.
qint32 ValLong(const QString& text);
// 1 when value is not 0, else 0 (a check box's stored value).
qint16 ValCheck(qint16 value);
