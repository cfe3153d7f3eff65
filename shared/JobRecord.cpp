/*
 * Writes and reads a job's record. The first line of a record is "ZK32JOB <kind>" and the lines
 * after it are "<KEY> <value>", every line ending in CR LF. The last line is "CHECK" followed by
 * the CRC-32 of everything before it, in eight hex digits. Writer gathers lines, keeps its first
 * error and writes the whole file at once through the Place's temporary. Reader refuses a link,
 * foreign or cut-short content, a wrong check or a control byte before it keeps any line, then
 * hands out values by key and occurrence. Reader::name turns a stored board name into a host path
 * only when it lies within a Scope, and refuse sets a refused record aside under another name and
 * logs why.
 */
#include "shared/JobRecord.h"

#include <QFileInfo>

#include <array>
#include <cctype>

#include "platform/AtomicFile.h"
#include "platform/OwnTemporary.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/FolderValue.h"
#include "platform/PathState.h"
#include "platform/WholeFile.h"
#include "shared/ErrorLog.h"

namespace jobrec {

namespace {

const QByteArray kMagic = "ZK32JOB";
// The first word of a record's last line; isKey refuses it as a key, so no key line of a record
// can read as a check line.
const QByteArray kCheck = "CHECK";

// A key (and a job's kind) is 1 to 32 characters of A-Z and 0-9 only: "SPOOL2" passes, while
// "spool", "A-B" or a 33-character word do not.
bool isKey(const QString& key) {
    if (key.isEmpty() || key.size() > 32) return false;
    for (const QChar c : key)
        if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            return false;
    return key != QLatin1String(kCheck);
}

QString entryOf(BoardDir dir) { return boardDirName(dir).toUpper(); }

// Why `relative` (backslash-separated, below a board folder) cannot be a
// name of a record; empty when it can. Each part is a plain name: none
// blank, "." or "..", none with a drive's colon, a slash or a control byte.
QString relativeFault(const QString& relative) {
    // The tests run in this order, so a name holding both a control byte and a slash is reported
    // for the control byte.
    if (relative.isEmpty()) return QStringLiteral("it is blank");
    if (const int c = plat::controlCharIn(relative); c >= 0)
        return QStringLiteral("it holds %1").arg(plat::controlCharName(c));
    if (relative.contains(QLatin1Char('/'))) return QStringLiteral("it is a host path, not one of the board");
    if (relative.contains(QLatin1Char(':'))) return QStringLiteral("it names a drive, not a folder of the board");
    // "DAT\X" passes, while "DAT\\X" or a trailing backslash gives an empty part and is refused as
    // blank.
    for (const QString& part : relative.split(QLatin1Char('\\'))) {
        if (part.trimmed().isEmpty()) return QStringLiteral("it has a blank part");
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return QStringLiteral("it climbs out of its folder (\"%1\")").arg(part);
    }
    return {};
}

// Whether the host folder `folder` (or, where it is not there, the nearest
// folder above it that is) lies in the board's folder `top` once every link
// on the way is followed: a folder below the board's that is a link leading
// out of it takes no job's name outside.
bool staysIn(const QString& top, const QString& folder) {
    // canonicalFilePath is empty when the board folder itself is not there, and then nothing can
    // be reached through it.
    const QString root = QFileInfo(top).canonicalFilePath();
    if (root.isEmpty()) return true;  // no board folder: nothing there to reach through
    QString probe = folder;
    // A folder not yet made is judged by its nearest existing folder above it, since only an
    // existing one can be a link.
    while (plat::pathState(probe).missing()) {
        const QString above = QFileInfo(probe).absolutePath();
        // Reaching the host's root, or climbing above the board folder, means nothing below the
        // board folder exists on the way.
        if (above == probe || above.size() < top.size()) return true;
        probe = above;
    }
    const QString real = QFileInfo(probe).canonicalFilePath();
    // The added "/" keeps "/b/dat2" from passing as inside "/b/dat"; a board folder of "/" holds
    // everything.
    return real == root || real.startsWith(root + QLatin1Char('/')) || root == QLatin1String("/");
}

const quint32* crcTable() {
    // The reflected CRC-32 table, built once on first use through the static initialiser.
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table.data();
}

QByteArray checkLine(const QByteArray& before) {
    // The CRC is written in lowercase hex padded to eight digits: a CRC of 0x1a2b gives "CHECK
    // 00001a2b\r\n".
    return kCheck + ' ' + QByteArray::number(crc32(before), 16).rightJustified(8, '0') + "\r\n";
}

}  // namespace

quint32 crc32(const QByteArray& bytes) {
    const quint32* t = crcTable();
    // The register starts at all ones and is inverted at the end, as CRC-32 requires; an empty
    // array gives 0.
    quint32 c = 0xFFFFFFFFu;
    for (const char b : bytes) c = t[(c ^ quint8(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

QString boardName(BoardDir dir, const QString& relative) {
    // An empty relative name gives the entry alone ("DAT"); otherwise the entry, a backslash and
    // the name ("DAT\MAIL\X.MSG").
    return relative.isEmpty() ? entryOf(dir) : entryOf(dir) + QLatin1Char('\\') + relative;
}

// ---- Place ----

QString Place::host() const {
    const QString dir = plat::hostPath(boardDir(this->dir));
    // Empty when the board folder is blank or no file is named, and every caller treats an empty
    // host as no name to work with.
    if (dir.isEmpty() || file.isEmpty()) return {};
    // A job's record is only ever written by the programs, in its one
    // spelling.
    return plat::ownPathsIn(dir, {file}).value(0);
}

QString Place::temporary() const {
    const QString record = host();
    return record.isEmpty() ? QString() : plat::temporaryPath(record, tempWord);
}

QString Place::setAside() const {
    const QString record = host();
    return record.isEmpty() ? QString() : plat::temporaryPath(record, QLatin1String(kSetAsideWord));
}

QString Place::shown() const { return plat::shownPath(dataFile(dir, file)); }

// ---- Scope ----

Scope Scope::file(BoardDir dir, const QString& under, std::function<bool(const QString&)> form,
                  const QString& formText) {
    // A file scope with no form accepts no file at all: Reader::name refuses every leaf when
    // `form` is unset.
    Scope s;
    s.dir = dir;
    s.under = under;
    s.what = What::File;
    s.form = std::move(form);
    s.formText = formText;
    return s;
}

Scope Scope::folder(BoardDir dir, const QString& under) {
    Scope s;
    s.dir = dir;
    s.under = under;
    s.what = What::Folder;
    return s;
}

QString CheckedName::shown() const { return plat::shownPath(shown_); }

// ---- Writer ----

Writer::Writer(const QString& kind) : kind_(kind) {
    // A bad kind is only noted here; bytes and write then refuse the whole record.
    if (!isKey(kind)) error_ = QStringLiteral("the job's kind \"%1\" is no word of capitals").arg(kind);
}

Writer& Writer::set(const QString& key, const QString& value) {
    // Only the first error is kept, and the line is appended even when it is bad, because bytes
    // refuses the whole record anyway.
    if (!isKey(key) && error_.isEmpty()) error_ = QStringLiteral("the key \"%1\" is no word of capitals").arg(key);
    if (const int c = plat::controlCharIn(value); c >= 0 && error_.isEmpty())
        error_ = QStringLiteral("the value of %1 holds %2").arg(key, plat::controlCharName(c));
    lines_.append({key, value});
    return *this;
}

Writer& Writer::set(const QString& key, qint64 value) { return set(key, QString::number(value)); }

Writer& Writer::set(const QString& key, const QList<qint64>& values) {
    QStringList parts;
    for (const qint64 v : values) parts << QString::number(v);
    return set(key, parts.join(QLatin1Char(' ')));
}

Writer& Writer::setBytes(const QString& key, const QByteArray& bytes) {
    // Hex holds no control character: only the key is checked.
    if (!isKey(key) && error_.isEmpty()) error_ = QStringLiteral("the key \"%1\" is no word of capitals").arg(key);
    // Bytes are stored as lowercase hex, so any byte value survives the control-byte check of the
    // reader.
    lines_.append({key, QString::fromLatin1(bytes.toHex())});
    return *this;
}

Writer& Writer::name(const QString& key, BoardDir dir, const QString& relative) {
    // The relative part is checked before it is joined, so a name such as "..\X" never becomes a
    // stored board name.
    if (const QString why = relativeFault(relative); !why.isEmpty() && error_.isEmpty())
        error_ = QStringLiteral("the name %1 of %2 cannot be kept: %3").arg(plat::shownControls(relative), key, why);
    return set(key, boardName(dir, relative));
}

// A name already checked by Reader::name is copied as its board spelling, with no new check.
Writer& Writer::name(const QString& key, const CheckedName& checked) { return set(key, checked.board()); }

QByteArray Writer::bytes(QString& error) const {
    if (!error_.isEmpty()) {
        error = error_;
        return {};
    }
    // The kind and keys are written as Latin-1, and they hold only A-Z and 0-9; values are UTF-8,
    // which the reader decodes the same way.
    QByteArray out = kMagic + ' ' + kind_.toLatin1() + "\r\n";
    for (const auto& [key, value] : lines_) out += key.toLatin1() + ' ' + value.toUtf8() + "\r\n";
    // The check covers the kind's line and every key line, so a change to any byte before it makes
    // the check fail.
    return out + checkLine(out);
}

bool Writer::write(const Place& place, QString& error) const {
    const QString record = place.host();
    if (record.isEmpty()) {
        error = plat::pathFault(QStringLiteral("Cannot write"), dataFile(place.dir, place.file));
        // pathFault may give no text, and this message then still names the file.
        if (error.isEmpty()) error = plat::fileFault(QStringLiteral("Cannot write"), place.shown(), QStringLiteral("no file name"));
        return false;
    }
    QString why;
    const QByteArray content = bytes(why);
    // Content is empty only when an error was noted, since a record without one always begins with
    // its kind's line.
    if (content.isEmpty()) {
        error = plat::fileFault(QStringLiteral("Cannot write"), place.shown(), why);
        return false;
    }
    // A record is the job's own: a link at its name (or its temporary's)
    // is replaced, never written through.
    plat::AtomicWriteOptions through = plat::ownFile();
    // The record's own temporary name is used, so a killed write leaves a file that the job's
    // recovery can find and remove.
    through.tempPath = place.temporary();
    return plat::writeFileAtomic(record, content, error, through);
}

// ---- Reader ----

Reader::Reader(Place place) : place_(std::move(place)) {}

// Earlier lines and errors are cleared first, so a failed read never leaves values from the record
// read before.
Found Reader::read(const QString& kind) {
    lines_.clear();
    error_.clear();
    const QString record = place_.host();
    if (record.isEmpty()) {
        error_ = plat::pathFault(QStringLiteral("Cannot read"), dataFile(place_.dir, place_.file));
        return Found::Unreadable;
    }
    // A record is a file its job wrote at its own name, never a link: one
    // there (to anything, or to nothing) is refused, and set aside as itself.
    if (QFileInfo(record).isSymLink()) {
        error_ = QStringLiteral("it is a link, not the file its job writes");
        return Found::Refused;
    }
    const plat::PathState state = plat::pathState(record);
    if (state.missing()) return Found::None;
    if (state.unusable()) {
        error_ = plat::unreadableText(state.reason, place_.shown());
        return Found::Unreadable;
    }
    QByteArray content;
    QString why;
    if (!plat::readWholeFile(record, content, why)) {
        // Gone between the look and the read: no job.
        if (plat::pathState(record).missing()) return Found::None;
        error_ = plat::unreadableText(why, place_.shown());
        return Found::Unreadable;
    }
    return readBytes(content, kind);
}

Found Reader::readBytes(const QByteArray& content, const QString& kind) {
    lines_.clear();
    error_.clear();
    cutShort_ = false;
    const auto refused = [&](const QString& why) {
        lines_.clear();
        error_ = why;
        return Found::Refused;
    };
    // The check is the last line; everything before it is what it checks.
    // A record begins with its kind's line; one that does not (and is no
    // beginning of it) is none of ours.
    const QByteArray magic = kMagic + ' ';
    // Content that is only the start of the kind's line ("ZK3") passes here, so it is reported as
    // cut short rather than as a foreign file.
    if (!content.startsWith(magic) && !magic.startsWith(content.left(magic.size())))
        return refused(QStringLiteral("it is no job's record"));
    if (content.size() < magic.size()) {
        cutShort_ = true;
        return refused(QStringLiteral("it is cut short (no check at its end)"));
    }
    // The search starts before the final CR LF, so it finds the line end that comes before the
    // check line; with none, the check line would have to start at byte 0.
    const qsizetype last = content.size() < 3 ? -1 : content.lastIndexOf("\r\n", content.size() - 3);
    const qsizetype checkAt = last < 0 ? 0 : last + 2;
    const QByteArray before = content.left(checkAt);
    // A missing final CR LF or a last line that is not a check sets cutShort_, which tells a write
    // stopped part-way from a record that is whole but wrong.
    if (!content.endsWith("\r\n") || !content.mid(checkAt).startsWith(kCheck + ' ')) {
        cutShort_ = true;
        return refused(QStringLiteral("it is cut short (no check at its end)"));
    }
    // The check line is rebuilt from the bytes before it and compared whole, so a wrong CRC and
    // wrongly cased hex are both refused.
    if (content.mid(checkAt) != checkLine(before))
        return refused(QStringLiteral("it is not whole (its check does not match its content)"));
    // Every line ends in CR LF, as the writer ends them.
    const QList<QByteArray> lines = plat::splitLineBytes(before);
    // The split lines, joined again with CR LF, must give back exactly the checked bytes, so a
    // line that ends any other way is refused.
    if (lines.join("\r\n") + "\r\n" != before) return refused(QStringLiteral("its lines do not end as a record's lines"));
    QList<QPair<QString, QString>> read;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        // Bytes below 0x20 and 0x7F are refused, while UTF-8 bytes of 0x80 and above pass and are
        // decoded below.
        for (const char c : line)
            if (quint8(c) < 0x20 || quint8(c) == 0x7F)
                return refused(QStringLiteral("line %1 holds %2").arg(i + 1).arg(plat::controlCharName(quint8(c))));
        const QString text = QString::fromUtf8(line);
        // The key ends at the first blank and the value is all the rest: "N 1 2" gives key "N" and
        // value "1 2", and a line with no blank gives an empty value.
        const qsizetype blank = text.indexOf(QLatin1Char(' '));
        const QString key = blank < 0 ? text : text.left(blank);
        const QString value = blank < 0 ? QString() : text.mid(blank + 1);
        if (i == 0) {
            if (key != QLatin1String(kMagic)) return refused(QStringLiteral("it is no job's record"));
            // The kind shown in the error is cut to 32 characters, with control characters made
            // visible.
            if (value != kind)
                return refused(QStringLiteral("it is the record of another job (%1, not %2)")
                                   .arg(plat::shownControls(value.left(32)), kind));
            continue;
        }
        if (!isKey(key)) return refused(QStringLiteral("line %1 holds no key").arg(i + 1));
        read.append({key, value});
    }
    if (lines.isEmpty()) return refused(QStringLiteral("it is no job's record"));
    // Values are kept only once the whole record passed, so a refused record offers none.
    lines_ = read;
    return Found::Whole;
}

int Reader::count(const QString& key) const {
    int n = 0;
    // A key may appear more than once, and `index` in the accessors picks which occurrence to use.
    for (const auto& line : lines_) n += line.first == key ? 1 : 0;
    return n;
}

std::optional<QString> Reader::raw(const QString& key, int index) {
    int n = 0;
    // `index` counts from 0 among the lines with this key only: the second "FILE" line is index 1.
    for (const auto& line : lines_)
        if (line.first == key && n++ == index) return line.second;
    error_ = QStringLiteral("it holds no %1").arg(key);
    return std::nullopt;
}

std::optional<QString> Reader::text(const QString& key, int index) { return raw(key, index); }

std::optional<qint64> Reader::number(const QString& key, int index) {
    // One number is asked of numbers(), so a value holding two numbers is refused here rather than
    // cut to its first.
    const std::optional<QList<qint64>> v = numbers(key, 1, index);
    if (!v) return std::nullopt;
    return v->value(0);
}

std::optional<QList<qint64>> Reader::numbers(const QString& key, int n, int index) {
    const std::optional<QString> value = raw(key, index);
    if (!value) return std::nullopt;
    const QStringList parts = value->split(QLatin1Char(' '));
    QList<qint64> out;
    for (const QString& part : parts) {
        bool ok = false;
        const qint64 v = part.toLongLong(&ok);
        if (!ok) break;
        out << v;
    }
    // Both counts must equal n: "1 2" for n 2 passes, while "1  2" splits into three parts with an
    // empty middle, parsing stops after the first, and the value is refused.
    if (out.size() != n || parts.size() != n) {
        error_ = QStringLiteral("its %1 is not %2 number%3").arg(key).arg(n).arg(n == 1 ? "" : "s");
        return std::nullopt;
    }
    return out;
}

std::optional<QByteArray> Reader::bytes(const QString& key, int index) {
    const std::optional<QString> value = raw(key, index);
    if (!value) return std::nullopt;
    const QByteArray hex = value->toLatin1();
    for (const char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c)) || hex.size() % 2 != 0) {
            error_ = QStringLiteral("its %1 is not bytes in hex").arg(key);
            return std::nullopt;
        }
    return QByteArray::fromHex(hex);
}

std::optional<CheckedName> Reader::name(const QString& key, const Scope& scope, int index) {
    const std::optional<QString> value = raw(key, index);
    if (!value) return std::nullopt;
    const QString v = *value;
    const QString shownValue = plat::shownControls(v);
    const QString where = scope.under.isEmpty() ? entryOf(scope.dir) : boardName(scope.dir, scope.under);
    const auto outside = [&](const QString& why) -> std::optional<CheckedName> {
        error_ = QStringLiteral("its %1 names %2: %3").arg(key, shownValue, why);
        return std::nullopt;
    };
    if (const QString why = relativeFault(v); !why.isEmpty()) return outside(why);
    QStringList parts = v.split(QLatin1Char('\\'));
    // The first part must be the scope's own entry, in any case: "dat\X" is taken for DAT, while
    // "TXT\X" is refused in a DAT scope.
    if (parts.first().compare(entryOf(scope.dir), Qt::CaseInsensitive) != 0)
        return outside(QStringLiteral("not a name in %1").arg(where));
    parts.removeFirst();
    const QStringList under = scope.under.isEmpty() ? QStringList() : scope.under.split(QLatin1Char('\\'));
    // A folder scope needs exactly the parts of `under`, and a file scope needs one leaf more:
    // with under "MAIL", "DAT\MAIL\X.MSG" leaves ["MAIL", "X.MSG"], the two parts wanted.
    const qsizetype want = under.size() + (scope.what == Scope::What::File ? 1 : 0);
    if (parts.size() != want) {
        return outside(scope.what == Scope::What::File ? QStringLiteral("not a file in %1").arg(where)
                                                       : QStringLiteral("not the folder %1").arg(where));
    }
    for (qsizetype i = 0; i < under.size(); ++i)
        if (parts[i].compare(under[i], Qt::CaseInsensitive) != 0)
            return outside(scope.what == Scope::What::File ? QStringLiteral("not a file in %1").arg(where)
                                                           : QStringLiteral("not the folder %1").arg(where));
    QString leaf;
    if (scope.what == Scope::What::File) {
        leaf = parts.last();
        // The leaf must also pass the scope's form test; a scope without a form refuses every
        // leaf.
        if (!scope.form || !scope.form(leaf))
            return outside(QStringLiteral("not %1 in %2").arg(scope.formText.isEmpty() ? QStringLiteral("a file the job makes")
                                                                                       : scope.formText,
                                                               where));
    }
    // The host path is made from the scope's own folder and the checked
    // leaf alone: nothing of the record's text but one plain name reaches it.
    const QString folderDos = scope.under.isEmpty() ? boardDir(scope.dir) : dataFile(scope.dir, scope.under);
    QString host, why;
    // hostOf can still refuse the scope's own folder, for instance a blank directory entry in
    // SYSPATHS.CFG.
    if (!plat::hostOf(folderDos, host, why)) {
        error_ = QStringLiteral("its %1: %2").arg(key, why);
        return std::nullopt;
    }
    // No folder on the way below the board's folder may lead out of it.
    if (!staysIn(plat::hostPath(boardDir(scope.dir)), host))
        return outside(QStringLiteral("a folder on its way is a link that leads out of %1").arg(entryOf(scope.dir)));
    if (scope.what == Scope::What::File) {
        host = plat::hostPathsIn(host, {leaf}).value(0);
        // The board name is rebuilt from the scope's own spelling of `under`, so the record's case
        // for the folder parts is not carried on.
        return CheckedName(host, boardName(scope.dir, (scope.under.isEmpty() ? QString() : scope.under + QLatin1Char('\\')) + leaf),
                           plat::dosJoin(folderDos, leaf));
    }
    return CheckedName(host, boardName(scope.dir, scope.under), folderDos);
}

QString Reader::refuse(const QString& why, const ModuleLog& log, const QString& procedure) {
    QString line;
    QString error;
    const QString record = place_.host(), aside = place_.setAside();
    // The record is renamed to its set-aside name, so it no longer lies at the name where the
    // job's record is read; if the rename fails, the record stays and the log line says so.
    if (!record.isEmpty() && plat::renameFile(record, aside, error)) {
        line = QStringLiteral("The unfinished job in %1 was refused and set aside as %2: %3; nothing of it was done")
                   .arg(place_.shown(), QFileInfo(aside).fileName(), why);
    } else {
        line = QStringLiteral("The unfinished job in %1 was refused: %2; nothing of it was done, and it could not be "
                              "set aside (%3)")
                   .arg(place_.shown(), why, error.isEmpty() ? QStringLiteral("no file name") : error);
    }
    // A log line is written whether or not the record could be set aside, and the same line is
    // returned to the caller.
    log(procedure, line);
    lines_.clear();
    return line;
}

bool Reader::remove(QString& error) const {
    const QString record = place_.host();
    if (record.isEmpty()) {
        error = plat::pathFault(QStringLiteral("Cannot remove"), dataFile(place_.dir, place_.file));
        return false;
    }
    // The temporary only when no writer holds it: a record being written
    // by a running program is not taken from it.
    return plat::removeOwnTemporary(place_.temporary(), error) && plat::removeFile(record, error);
}

bool Reader::removeTemporary(QString& error) const {
    // An empty temporary path means there is no record name, and so nothing to remove.
    const QString temp = place_.temporary();
    return temp.isEmpty() || plat::removeOwnTemporary(temp, error);
}

}  // namespace jobrec
