#include "msgbase/BaseStore.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "msgbase/MessageBase.h"
#include "msgbase/MessageHeader.h"
#include "platform/AtomicFile.h"
#include "platform/DosPath.h"
#include "platform/FileFault.h"
#include "platform/PathState.h"
#include "platform/posix/AtomicFile.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/JobRecord.h"

namespace mb {
namespace {

QString sysError() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool isFile(const QString& host) { return !host.isEmpty() && QFileInfo(host).isFile(); }

// A pack's or an append's file of ours, removed under the base's lock and
// through the hold of temporaries (no running program holds it then); a
// file we may not change is not removed either (plat::mayReplace).
bool removeIfFile(const QString& host, QString& error) {
    if (!isFile(host)) return true;
    return plat::removeTemporary(host, error);
}

// Renames `from` over `to` when `from` is there.
bool moveOver(const QString& from, const QString& to, QString& error) {
    QString why;
    if (!isFile(from) || plat::renameFile(from, to, why)) return true;
    error = plat::fileFault(QStringLiteral("Cannot replace"), to, why);
    return false;
}

}  // namespace

bool BaseReading::open(const QString& base, File file, QString& error) {
    files_ = baseFiles(base);
    const QString& host = file == File::Headers ? files_.dat : files_.bin;
    // Named as the sysop knows it; missing only when the system says there
    // is no such file: a folder in its place, or a db folder that may not
    // be looked at, is a base that cannot be read, not an empty one.
    const QString shown = dataFile(BoardDir::Db, baseName(base) + (file == File::Headers ? QStringLiteral(".DAT") : QStringLiteral(".BIN")));
    missing_ = false;
    if (host.isEmpty()) {
        const QString fault = plat::pathFault(QStringLiteral("Cannot read"), shown);
        error = fault.isEmpty() ? plat::fileFault(QStringLiteral("Cannot read"), shown, plat::systemReason(ENOENT)) : fault;
        return false;
    }
    const plat::PathState state = plat::pathState(host);
    missing_ = state.missing();
    if (missing_) return false;
    if (state.unusable()) {
        error = plat::fileFault(QStringLiteral("Cannot read"), shown, state.reason);
        return false;
    }
    QString ignored;
    lock_.lock(base, plat::LockFile::Mode::Shared, ignored);
    fd_.reset(plat::posix::openFile(io::native(host).toStdString(), O_RDONLY | O_CLOEXEC));
    if (fd_.valid()) return true;
    error = plat::fileFault(QStringLiteral("Cannot read"), shown, sysError());
    return false;
}

QString baseName(const QString& base) { return base.trimmed().toUpper(); }

QString headerFile(const QString& base) { return dataFile(BoardDir::Db, baseName(base) + QStringLiteral(".DAT")); }

BaseFiles baseFiles(const QString& base) {
    const QString name = baseName(base);
    BaseFiles f;
    f.dat = plat::hostPath(dataFile(BoardDir::Db, name + QStringLiteral(".DAT")));
    if (f.dat.isEmpty() || name.isEmpty()) return {};
    // The others lie in the header file's folder.
    const QString last = name.mid(std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/'))) + 1);
    QStringList names, ours;
    for (const char* ext : {".BIN", ".QSC"}) names << last + QLatin1String(ext);
    // The base's lock, the marks of a job on the base and the late messages
    // a pack keeps beside it are the programs' own, in one spelling: looking
    // for them lists no folder (a clean of a board whose bases have no lock
    // file yet would list it for each).
    ours << last + QStringLiteral(".LCK");
    for (const QString& word : jobFileWords()) ours << plat::temporaryPath(last, word);
    for (const char* ext : {".ADD", ".ADB"}) ours << last + QLatin1String(ext);
    const QString folder = QFileInfo(f.dat).path();
    const QStringList host = plat::hostPathsIn(folder, names);
    const QStringList own = plat::ownPathsIn(folder, ours);
    f.bin = host[0];
    f.qsc = host[1];
    f.lock = own[0];
    f.newDat = own[1];
    f.newBin = own[2];
    f.newQsc = own[3];
    f.packRecord = own[4];
    f.append = own[5];
    f.savedDat = own[6];
    f.savedBin = own[7];
    return f;
}

const QStringList& jobFileWords() {
    static const QStringList words = {QStringLiteral("PKD"), QStringLiteral("PKB"), QStringLiteral("PKQ"),
                                      QStringLiteral("PKR"), QStringLiteral("PKA")};
    return words;
}

QString baseOfJobFile(const QString& name) {
    for (const QString& word : jobFileWords()) {
        const QString ending = plat::temporaryPath(QString(), word);
        if (name.size() > ending.size() && name.endsWith(ending, Qt::CaseInsensitive))
            return name.left(name.size() - ending.size()).toUpper();
    }
    return {};
}

namespace {

const QString kPackKind = QStringLiteral("PACK");

// What stands at a name, looked at without following a link.
struct Standing {
    bool there = false;
    bool folder = false;
    bool plain = false;  // a file of this one name
    bool link = false;   // a link of this one name (judged as itself)
    FileId id;
    QString what;        // what it is, for the line that sets it aside
};

Standing standingAt(const QString& host) {
    Standing s;
    struct stat st {};
    if (host.isEmpty() || ::lstat(QFile::encodeName(host).constData(), &st) != 0) return s;
    s.there = true;
    s.id = {quint64(st.st_dev), quint64(st.st_ino)};
    if (S_ISDIR(st.st_mode)) {
        s.folder = true;
    } else if (S_ISLNK(st.st_mode)) {
        s.link = st.st_nlink == 1;
        s.what = QStringLiteral("a link");
    } else if (!S_ISREG(st.st_mode)) {
        s.what = S_ISFIFO(st.st_mode) ? QStringLiteral("a channel") : QStringLiteral("no plain file");
    } else if (st.st_nlink != 1) {
        s.what = QStringLiteral("a file with another name elsewhere");
    } else {
        s.plain = true;
        s.what = QStringLiteral("a file no record of a pack names");
    }
    return s;
}

// Anything but a folder at the name.
bool standsAt(const QString& host) {
    const Standing s = standingAt(host);
    return s.there && !s.folder;
}

// Sets what stands at the name of ours `host` aside as itself, for it is
// none of ours (`what`): one line in the error log says so. False with
// `error` when it stays.
bool setAside(const QString& host, const QString& what, QString& error) {
    std::string aside = QFile::encodeName(plat::temporaryPath(host, QLatin1String(jobrec::kSetAsideWord))).toStdString();
    int why = 0;
    if (!plat::posix::setAsideName(QFile::encodeName(host).toStdString(), aside, why)) {
        if (why == ENOENT) return true;
        error = plat::fileFault(QStringLiteral("Cannot set aside"), plat::boardPath(host), plat::systemReason(why));
        return false;
    }
    ModuleLog(QStringLiteral("modZELK"))(
        QStringLiteral("RecoverBase"),
        QStringLiteral("%1 is none of the programs' own (%2): it was set aside as %3, and the base was left as it is")
            .arg(plat::boardPath(host), what, QFileInfo(QFile::decodeName(aside.c_str())).fileName()));
    return true;
}

// Removes the pack's record, a link of ours as itself or the file.
bool removeRecord(const BaseFiles& f, QString& error) {
    if (!standingAt(f.packRecord).link) return removeIfFile(f.packRecord, error);
    int why = 0;
    if (plat::posix::removeLinkAt(QFile::encodeName(f.packRecord).toStdString(), why)) return true;
    error = plat::fileFault(QStringLiteral("Cannot remove"), plat::boardPath(f.packRecord), plat::systemReason(why));
    return false;
}

QString idText(const FileId& id) { return QStringLiteral("%1 %2").arg(id.dev).arg(id.ino); }

std::optional<FileId> idFrom(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() != 2) return std::nullopt;
    bool okDev = false, okIno = false;
    const FileId id{parts[0].toULongLong(&okDev), parts[1].toULongLong(&okIno)};
    if (!okDev || !okIno || !id.known()) return std::nullopt;
    return id;
}

// The record as the text of a link (writePackRecord): its kind, then the
// device and the three files' numbers, in hexadecimal ("-" for a file not
// made), "GONE" where the commit removes the base's .QSC, and the check of
// what goes before it (as a job record's), short enough to be kept in the
// link itself.
const QString kLinkKind = QStringLiteral("ZK32PACK");

QString linkCheck(const QStringList& words) {
    const quint32 check = jobrec::crc32(words.join(QLatin1Char(' ')).toLatin1());
    return QString::number(check, 16).rightJustified(8, QLatin1Char('0'));
}

std::string linkText(const PackRecord& r) {
    quint64 dev = r.dat.dev;
    QStringList words = {kLinkKind, QString::number(dev, 16)};
    for (const FileId* id : {&r.dat, &r.bin, &r.qsc}) {
        if (id->known() && id->dev != dev) return {};
        words << (id->known() ? QString::number(id->ino, 16) : QStringLiteral("-"));
    }
    if (r.qscGoes) words << QStringLiteral("GONE");
    words << linkCheck(words);
    return words.join(QLatin1Char(' ')).toStdString();
}

// The record a link's text names; none (dat unknown) when it is no whole
// record of ours.
PackRecord linkRecord(const std::string& text) {
    QStringList words = QString::fromLatin1(text.c_str()).split(QLatin1Char(' '));
    PackRecord r;
    if ((words.size() != 6 && words.size() != 7) || words[0] != kLinkKind) return {};
    const QString check = words.takeLast();
    if (check != linkCheck(words)) return {};
    if (words.size() == 6) {
        if (words.takeLast() != QLatin1String("GONE")) return {};
        r.qscGoes = true;
    }
    bool ok = false;
    const quint64 dev = words[1].toULongLong(&ok, 16);
    if (!ok) return {};
    FileId* ids[] = {&r.dat, &r.bin, &r.qsc};
    for (int i = 0; i < 3; ++i) {
        if (words[i + 2] == QLatin1String("-")) continue;
        const quint64 ino = words[i + 2].toULongLong(&ok, 16);
        if (!ok || ino == 0) return {};
        *ids[i] = {dev, ino};
    }
    return r;
}

// Reads the pack's record into `record`; `found` tells whether there was
// one of ours. A record that is none of ours (a link whose text is no
// record, a file with another name, one not whole or naming no file as a
// pack does) is set aside. A record cut short was being written before any
// of the pack's files had a name: it just goes. False with `error` when it
// cannot be read or set aside.
bool readPackRecord(const BaseFiles& f, PackRecord& record, bool& found, QString& error) {
    found = false;
    const Standing s = standingAt(f.packRecord);
    if (!s.there || s.folder) return true;
    if (s.link) {
        // Read as the link itself, never followed.
        std::string linked;
        if (plat::posix::readOwnLink(QFile::encodeName(f.packRecord).toStdString(), linked)) {
            record = linkRecord(linked);
            if (record.dat.known()) {
                found = true;
                return true;
            }
        } else if (errno == ENOENT) {
            return true;
        }
        record = {};
    }
    if (!s.plain) return setAside(f.packRecord, s.what, error);
    io::Fd fd(::open(QFile::encodeName(f.packRecord).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    QByteArray bytes;
    if (fd.valid()) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                fd.close();
                break;
            }
            if (n == 0) break;
            bytes.append(buffer, n);
            if (bytes.size() > 65536) break;
        }
    }
    if (!fd.valid() || fileIdOf(fd.get()) != s.id) {
        if (errno == ENOENT) return true;
        error = plat::fileFault(QStringLiteral("Cannot read"), plat::boardPath(f.packRecord), sysError());
        return false;
    }
    jobrec::Reader r({BoardDir::Db, QFileInfo(f.packRecord).fileName(), QString()});
    const jobrec::Found read = r.readBytes(bytes, kPackKind);
    if (read != jobrec::Found::Whole && r.cutShort()) return removeIfFile(f.packRecord, error);
    const auto id = [&r](const char* key, FileId& into) {
        if (!r.has(QLatin1String(key))) return true;
        const std::optional<QString> text = r.text(QLatin1String(key));
        const std::optional<FileId> parsed = text ? idFrom(*text) : std::nullopt;
        if (parsed) into = *parsed;
        return parsed.has_value();
    };
    const auto goes = [&r, &record] {
        if (!r.has(QStringLiteral("GONE"))) return true;
        record.qscGoes = r.text(QStringLiteral("GONE")) == QStringLiteral("QSC");
        return record.qscGoes;
    };
    if (read != jobrec::Found::Whole || !id("DAT", record.dat) || !id("BIN", record.bin) || !id("QSC", record.qsc) ||
        !goes() || !record.dat.known()) {
        record = {};
        return setAside(f.packRecord,
                        QStringLiteral("a record of a pack that is not whole (%1)")
                            .arg(r.error().isEmpty() ? QStringLiteral("it names no new header file by its numbers") : r.error()),
                        error);
    }
    found = true;
    return true;
}

// Finishes the pack the leftovers tell of, or takes it back: its own new
// files (those its record names, at their one name) are renamed over the
// base when the record's new header file is the base's header file now,
// else removed; anything else at their names is set aside; the record goes
// last.
bool settlePack(const BaseFiles& f, QString& error) {
    PackRecord record;
    bool found = false;
    if (!readPackRecord(f, record, found, error)) return false;
    const Standing dat = standingAt(f.dat);
    const bool committed = found && dat.plain && dat.id == record.dat;
    struct Left {
        const QString& host;
        const FileId& id;
        bool ours = false;
    } lefts[] = {{f.newQsc, record.qsc}, {f.newBin, record.bin}, {f.newDat, record.dat}};
    for (Left& l : lefts) {
        const Standing s = standingAt(l.host);
        if (!s.there || s.folder) continue;
        l.ours = found && s.plain && l.id.known() && s.id == l.id;
        if (l.ours) continue;
        if (!setAside(l.host, s.what, error)) return false;
    }
    if (committed) {
        // The new headers are in place; their texts and pointers follow,
        // and the pointers of a base that keeps none go.
        if ((lefts[1].ours && !moveOver(f.newBin, f.bin, error)) || (lefts[0].ours && !moveOver(f.newQsc, f.qsc, error)))
            return false;
        if (record.qscGoes && isFile(f.qsc) && !plat::removeFile(f.qsc, error)) return false;
    } else {
        // Never committed: the old base is still whole.
        for (const Left& l : lefts)
            if (l.ours && !removeIfFile(l.host, error)) return false;
    }
    return !found || removeRecord(f, error);
}

}  // namespace

FileId fileIdOf(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return {};
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

bool writePackRecord(const BaseFiles& f, const PackRecord& record, QString& error) {
    // Made anew at its name of ours (what stands there goes as itself),
    // before any file it names has a name. It reaches the disk with the new
    // files, in their one sync before the commit (see BasePack.cpp), with
    // their folder's: a sync of its own for every base would cost a clean
    // of many small bases a wait on the disk each. It is a link whose text
    // is the record where the file system makes links: made whole in one
    // step, it has no content to write, sync and free again, which a clean
    // of many small bases would pay for each; elsewhere it is a file.
    const std::string path = QFile::encodeName(f.packRecord).toStdString();
    if (const std::string linked = linkText(record); !linked.empty() && plat::posix::makeOwnLink(path, linked)) return true;
    jobrec::Writer w(kPackKind);
    if (record.dat.known()) w.set(QStringLiteral("DAT"), idText(record.dat));
    if (record.bin.known()) w.set(QStringLiteral("BIN"), idText(record.bin));
    if (record.qsc.known()) w.set(QStringLiteral("QSC"), idText(record.qsc));
    if (record.qscGoes) w.set(QStringLiteral("GONE"), QStringLiteral("QSC"));
    const QByteArray bytes = w.bytes(error);
    if (bytes.isEmpty()) return false;
    io::Fd fd(plat::posix::makeOwnFile(path));
    if (fd.valid() && plat::posix::writeFull(fd.get(), bytes.constData(), size_t(bytes.size())) && fd.finish())
        return true;
    error = plat::fileFault(QStringLiteral("Cannot write"), plat::boardPath(f.packRecord), sysError());
    plat::posix::discardTemporary(path);
    return false;
}

bool hasLeftovers(const BaseFiles& f) {
    return standsAt(f.newDat) || standsAt(f.newBin) || standsAt(f.newQsc) || standsAt(f.packRecord) || standsAt(f.append);
}

bool discardReplacement(const BaseFiles& f, QString& error) { return settlePack(f, error); }

bool recoverBase(const BaseFiles& f, QString& error) {
    if (!hasLeftovers(f)) return true;
    if (standsAt(f.append) && !settleAppend(f, error)) return false;
    return settlePack(f, error);
}

namespace {

const QString kMarkKind = QStringLiteral("APPEND");

QString cannot(const char* what, const QString& host) {
    return plat::fileFault(QStringLiteral("Cannot ") + QLatin1String(what), host, sysError());
}

// Cuts the file back to `size` when it has grown beyond it, but never below
// what it held before the append nor past what the append put there
// (`most`): whatever else is there is not ours. A file the system lets only
// grow keeps what was put there: no header names it.
bool cutBack(const QString& host, qint64 size, qint64 most, QString& error) {
    if (!isFile(host)) return true;
    const qint64 now = QFileInfo(host).size();
    if (now <= size || now > most) return true;
    const std::string path = QFile::encodeName(host).toStdString();
    if (plat::posix::systemMarks(path).appendOnly) return true;
    io::Fd fd(plat::posix::openFile(path, O_WRONLY | O_CLOEXEC));
    if (!fd.valid() || ::ftruncate(fd.get(), off_t(size)) != 0) {
        error = cannot("cut back", host);
        return false;
    }
    return true;
}

jobrec::Place markPlace(const BaseFiles& f) { return {BoardDir::Db, QFileInfo(f.append).fileName(), QString()}; }

// Where the append of a header at `at` splits it: it is written in two
// pieces where it crosses a page (writeGrowingOnce), the last piece first;
// 0 where it is written in one.
qint64 headerSplit(qint64 at) {
    static const qint64 page = std::max<qint64>(::sysconf(_SC_PAGESIZE), 1);
    const qint64 lastPage = (at + kHeaderLength - 1) / page * page;
    return lastPage > at ? lastPage - at : 0;
}

// Whether `there`, the bytes of the header file from the mark's `at` on
// (up to one header), are what an append of `header` there leaves when it
// did not end: its last piece whole or begun (the header's own bytes from
// the split on), and before it the zeros of the stretch that write left,
// or the beginning of the first piece and zeros after it. A genuine header
// that differs from the mark's in any byte is none.
bool tornHeader(const QByteArray& there, const QByteArray& header, qint64 at) {
    const qint64 split = headerSplit(at);
    const qint64 n = there.size();
    if (n > header.size()) return false;
    // Written in one piece (or into a file that only grows): its beginning.
    if (n < header.size() && header.startsWith(there)) return true;
    if (split == 0 || n <= split) return false;
    if (std::memcmp(there.constData() + split, header.constData() + split, size_t(n - split)) != 0) return false;
    qint64 i = 0;
    while (i < split && there[i] == header[i]) ++i;
    for (; i < split; ++i)
        if (there[i] != '\0') return false;
    return true;
}

// Why the mark `m` is none an append of ours made, given the header file
// as it is now (`datNow` long); empty when it could be.
QString markFault(const BaseFiles& f, const AppendMark& m, qint64 datNow) {
    if (m.dat % kHeaderLength != 0) return QStringLiteral("its DAT is not at a header's place");
    // The header file never ends before where an append of ours began.
    if (m.dat > datNow) return QStringLiteral("its DAT lies past the end of the header file");
    if (qFromLittleEndian<qint32>(m.header.constData() + kOffMsgPos) != m.bin + 1 ||
        qFromLittleEndian<qint32>(m.header.constData() + kOffMsgLength) != m.length)
        return QStringLiteral("its header does not point at the text it cuts back");
    const bool numbered = m.seqWas != 0 || m.seqNow != 0;
    if (numbered && (qFromLittleEndian<qint32>(m.header.constData() + kOffSysMsgNo) != m.seqNow ||
                     m.seqNow != (qint64(m.seqWas) + 1 >= 4000000 ? 1 : m.seqWas + 1)))
        return QStringLiteral("its SEQ is not the number its header takes");
    io::Fd fd(f.dat, O_RDONLY);
    // The text it cuts back lies past every message before its header.
    if (m.dat >= kHeaderLength) {
        char before[kHeaderLength];
        if (!fd.valid() || !io::readAt(fd.get(), before, kHeaderLength, m.dat - kHeaderLength))
            return QStringLiteral("the header before it cannot be read");
        const qint64 textEnd = qint64(qFromLittleEndian<qint32>(before + kOffMsgPos)) - 1 +
                               qFromLittleEndian<qint32>(before + kOffMsgLength);
        if (textEnd > m.bin) return QStringLiteral("its BIN lies within the text of the message before it");
    }
    if (datNow > m.dat && datNow < m.dat + kHeaderLength) {
        QByteArray there(datNow - m.dat, '\0');
        if (!fd.valid() || !io::readAt(fd.get(), there.data(), there.size(), m.dat))
            return QStringLiteral("the header file cannot be read where it points");
        if (!tornHeader(there, m.header, m.dat)) return QStringLiteral("the header file holds another header where it points");
    }
    return {};
}

}  // namespace

bool markAppend(const BaseFiles& f, const AppendMark& mark, QString& error) {
    jobrec::Writer w(kMarkKind);
    w.set(QStringLiteral("DAT"), mark.dat)
        .set(QStringLiteral("BIN"), mark.bin)
        .set(QStringLiteral("LENGTH"), mark.length)
        .set(QStringLiteral("SEQ"), QList<qint64>{mark.seqWas, mark.seqNow})
        .setBytes(QStringLiteral("HEADER"), mark.header);
    const QByteArray bytes = w.bytes(error);
    if (bytes.isEmpty()) return false;
    const std::string path = QFile::encodeName(f.append).toStdString();
    io::Fd fd(plat::posix::makeOwnFile(path));
    if (fd.valid() && plat::posix::writeFull(fd.get(), bytes.constData(), size_t(bytes.size())) &&
        fd.finish())
        return true;
    error = cannot("write", f.append);
    // Nothing was appended yet: a mark cut short says no more than none.
    plat::posix::discardTemporary(path);
    return false;
}

bool settleAppend(const BaseFiles& f, QString& error) {
    // A mark is the plain file the append wrote at its own one name: a link
    // (to anything, or to nothing), a file with another name elsewhere or a
    // channel there is none of ours. It is judged as itself, never by what
    // it leads to, and goes aside as itself, nothing cut.
    if (const Standing s = standingAt(f.append); s.there && !s.folder && !s.plain) return setAside(f.append, s.what, error);
    QFile markFile(f.append);
    QString why;
    if (!plat::openFile(markFile, QIODevice::ReadOnly, &why)) {
        error = plat::fileFault(QStringLiteral("Cannot read"), f.append, why);
        return false;
    }
    const QByteArray bytes = markFile.readAll();
    if (markFile.error() != QFileDevice::NoError) {
        error = plat::fileFault(QStringLiteral("Cannot read"), f.append, markFile.errorString());
        return false;
    }
    markFile.close();
    jobrec::Reader r(markPlace(f));
    const jobrec::Found found = r.readBytes(bytes, kMarkKind);
    // A mark cut short was written before anything else changed.
    if (found != jobrec::Found::Whole && r.cutShort()) return removeIfFile(f.append, error);
    AppendMark m;
    const std::optional<qint64> dat = r.number(QStringLiteral("DAT")), bin = r.number(QStringLiteral("BIN")),
                                length = r.number(QStringLiteral("LENGTH"));
    const std::optional<QList<qint64>> seq = r.numbers(QStringLiteral("SEQ"), 2);
    const std::optional<QByteArray> header = r.bytes(QStringLiteral("HEADER"));
    if (found != jobrec::Found::Whole || !dat || !bin || !length || !seq || !header ||
        header->size() != kHeaderLength || *dat < 0 || *bin < 0 || *length < 0) {
        // Not one of ours: nothing of it is done, and it is set aside.
        const QString why = found != jobrec::Found::Whole || !r.error().isEmpty()
                                ? r.error()
                                : QStringLiteral("its header or lengths are none an append writes");
        const QString line = r.refuse(why, ModuleLog(QStringLiteral("modZELK")), QStringLiteral("AppendMessage"));
        if (!isFile(f.append)) return true;
        error = line;
        return false;
    }
    m.dat = *dat;
    m.bin = *bin;
    m.length = *length;
    m.seqWas = qint32(seq->at(0));
    m.seqNow = qint32(seq->at(1));
    m.header = *header;
    const qint64 datNow = isFile(f.dat) ? QFileInfo(f.dat).size() : 0;
    // Only a mark the append could have made is acted on: its header at a
    // header's place, pointing at the text it cuts back, numbered as it
    // says, and the header file's bytes from there on (when any) those of
    // that header, whole or begun. One that fits no append of ours (a
    // length a byte short, a header that differs from the one there) would
    // cut a genuine message: nothing of it is done.
    if (const QString why = markFault(f, m, datNow); !why.isEmpty()) {
        const QString line = r.refuse(why, ModuleLog(QStringLiteral("modZELK")), QStringLiteral("AppendMessage"));
        if (!isFile(f.append)) return true;
        error = line;
        return false;
    }
    // The header is the commit. A whole record after the old end is its
    // header, or one the board appended after it without our lock, whose
    // text may follow ours: either way nothing is cut. Ours cut short
    // half-way (its last piece written, a kill or a failed write before the
    // first) is no message: it is taken back with its text and number, or,
    // where the board has appended behind it since, written whole.
    bool done = datNow >= m.dat + kHeaderLength;
    if (done) {
        io::Fd fd(f.dat, O_RDWR);
        QByteArray there(kHeaderLength, '\0');
        if (!fd.valid() || !io::readAt(fd.get(), there.data(), there.size(), m.dat)) {
            error = cannot("read", f.dat);
            return false;
        }
        if (there != m.header && tornHeader(there, m.header, m.dat)) {
            if (datNow == m.dat + kHeaderLength) {
                done = false;
            } else {
                if (!plat::mayChange(f.dat, error)) return false;
                if (!io::writeAt(fd.get(), m.header.constData(), m.header.size(), m.dat) || !fd.finish()) {
                    error = cannot("write", f.dat);
                    return false;
                }
            }
        }
    }
    if (!done) {
        if (!cutBack(f.dat, m.dat, m.dat + kHeaderLength, error) || !cutBack(f.bin, m.bin, m.bin + m.length, error))
            return false;
        if (m.seqNow != 0 && !TakeBackSeqNum(m.seqWas, m.seqNow, error)) return false;
    }
    return removeIfFile(f.append, error);
}

bool BaseLock::lock(const QString& base, plat::LockFile::Mode mode, QString& error, int waitMs) {
    files_ = baseFiles(base);
    const BaseFiles& f = files_;
    if (!f.ok()) {
        error = plat::pathFault(QStringLiteral("Cannot lock"), headerFile(base));
        if (error.isEmpty()) error = plat::fileFault(QStringLiteral("Cannot lock"), headerFile(base), QStringLiteral("the base has no name"));
        return false;
    }
    QString why;
    if (!lock_.lockWithin(f.lock, mode, waitMs, &why)) {
        error = plat::fileFault(QStringLiteral("Cannot lock"), plat::boardPath(f.lock), why);
        return false;
    }
    // A nested hold in this process may be inside a replacement of our own;
    // only the outermost hold looks for leftovers.
    if (!lock_.outermost() || !hasLeftovers(f)) return true;
    if (mode == plat::LockFile::Mode::Shared) {
        lock_.unlock();
        if (!lock_.lockWithin(f.lock, plat::LockFile::Mode::Exclusive, waitMs, &why)) {
            error = plat::fileFault(QStringLiteral("Cannot lock"), plat::boardPath(f.lock), why);
            return false;
        }
    }
    if (!recoverBase(f, error)) {
        lock_.unlock();
        return false;
    }
    return true;
}

Opened openExclusive(const QString& base, int flags, BaseLock& lock, io::Fd& headers, QString& error, bool wait) {
    return openExclusiveWithin(base, flags, lock, headers, error, wait ? -1 : 0);
}

Opened openExclusiveWithin(const QString& base, int flags, BaseLock& lock, io::Fd& headers, QString& error,
                           int waitMs) {
    headers.close();
    if (!lock.lock(base, plat::LockFile::Mode::Exclusive, error, waitMs)) return Opened::NotLocked;
    // Append mode only where it must be: in it every write goes to the end,
    // wherever it is aimed.
    if ((flags & O_APPEND) && !plat::posix::systemMarks(io::native(lock.files().dat).toStdString()).appendOnly)
        flags &= ~O_APPEND;
    headers.reset(io::Fd(lock.files().dat, flags).release());
    if (headers.valid()) return Opened::Yes;
    if (errno == ENOENT && !(flags & O_CREAT)) return Opened::Missing;
    // A header file the system marks (append-only, immutable) says so.
    const QString reason = sysError();
    QString refused;
    error = (flags & O_ACCMODE) != O_RDONLY && !plat::mayChange(lock.files().dat, refused)
                ? refused
                : plat::fileFault(QStringLiteral("Cannot open"), plat::boardPath(lock.files().dat), reason);
    return Opened::Failed;
}

}  // namespace mb
