#include "server/databases/DatabaseReports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QtEndian>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "msgbase/HeaderScan.h"
#include "msgbase/MessageHeader.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/DosPath.h"
#include "platform/PathState.h"
#include "platform/WholeFile.h"
#include "server/forms/TextDisplay.h"
#include "server/databases/DatabaseRun.h"
#include "server/databases/DatabaseSort.h"
#include "server/databases/NetworkCompile.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/ui/Ui.h"
#include "shared/EventPacer.h"
#include "shared/Globals.h"
#include "shared/NetLookup.h"
#include "shared/RecordsCore.h"
#include "shared/RecordsDatabase.h"
#include "shared/TextLines.h"
#include "shared/Trap.h"
#include "shared/WinHelpers.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kWindow = QStringLiteral("frmMain");

QString line(const QString& s) { return s + kCrLf; }
QString pad(const QString& s, int n) { return StrPad(s, n); }

bool readDatabases(QList<DatabaseCfg>& out, QString& error) {
    return dbrun::readRecords(databaseCfgLayout().dosPath(), out, error);
}

// A record cut short at the end of DATABASE.CFG is in no report, and every
// report that lists the databases says so at its end rather than skip it
// without a word.
QString cutRecordNote() {
    const QString host = plat::hostPath(databaseCfgLayout().dosPath());
    const qint64 size = host.isEmpty() ? 0 : QFileInfo(host).size();
    const qint64 cut = size % DatabaseCfg::kLength;
    if (cut == 0) return {};
    return QStringLiteral("\r\n\r\nDATABASE.CFG ends in a record cut short (%1 of its %2 bytes, after record %3); "
                          "it is not in this report.")
        .arg(cut)
        .arg(DatabaseCfg::kLength)
        .arg(size / DatabaseCfg::kLength);
}

// Group letter (upper case) -> the kind letter of the first group of that
// letter in file order, as every report ties a database to its group.
bool readGroupKinds(QHash<QString, QString>& kinds, QList<DbGroupCfg>* groups, QString& error) {
    QList<DbGroupCfg> list;
    if (!dbrun::readRecords(dbGroupCfgLayout().dosPath(), list, error)) return false;
    for (const DbGroupCfg& g : list) {
        const QString letter = g.DbTopic.trimmed().toUpper();
        if (!kinds.contains(letter)) kinds.insert(letter, g.DbKind.trimmed().toUpper());
    }
    if (groups) *groups = std::move(list);
    return true;
}

// A name read from a data file becomes part of a file name only when it is
// a plain name (plainFileStem).
bool plainName(const QString& s) { return plainFileStem(s); }

// A file name from a header: a name in the folder itself, nothing more.
bool plainFileName(const QString& s) {
    if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String("..")) return false;
    for (QChar c : s)
        if (c.unicode() < 32 || QStringLiteral("\\/:*?\"<>|").contains(c)) return false;
    return true;
}

// A number as the board's own test for one takes it: blanks around it, a
// sign, a decimal point and an exponent are allowed.
bool isNumeric(const QString& s) {
    const QString t = s.trimmed();
    if (t.isEmpty()) return false;
    for (QChar c : t)
        if (!(c.isDigit() || QStringLiteral("+-.eE").contains(c))) return false;
    bool ok = false;
    t.toDouble(&ok);
    return ok;
}

// The files of one folder, found whatever the letter case of their names,
// with their lengths. A file is what CheckFileExists calls one: anything
// there but a folder (a link that leads nowhere is no file). The name as
// asked is tried first, which also finds its length, so a folder whose names
// are spelt as asked costs one question to the disk per file; other
// spellings are looked up in the folder's names, read once when first
// needed, where the first in name order wins.
class Folder {
public:
    struct Found {
        QString name;  // as the folder spells it
        qint64 size = 0;
    };

    Folder() = default;
    explicit Folder(const QString& dosDir) {
        const QString host = plat::hostPath(dosDir.trimmed());
        if (host.isEmpty()) return;
        fd_ = ::open(QFile::encodeName(host).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0) host_ = QFileInfo(host).absoluteFilePath();
    }
    Folder(Folder&& other) noexcept
        : host_(std::move(other.host_)), fd_(std::exchange(other.fd_, -1)), listed_(other.listed_),
          names_(std::move(other.names_)) {}
    Folder& operator=(Folder&&) = delete;
    Folder(const Folder&) = delete;
    ~Folder() {
        if (fd_ >= 0) ::close(fd_);
    }

    std::optional<Found> find(const QString& name) {
        if (fd_ < 0) return std::nullopt;
        if (const std::optional<qint64> size = fileSize(name)) return Found{name, *size};
        if (!listed_) list();
        const auto it = names_.constFind(name.toUpper());
        if (it == names_.cend()) return std::nullopt;
        const std::optional<qint64> size = fileSize(*it);  // gone since, or no file: none
        return size ? std::optional<Found>(Found{*it, *size}) : std::nullopt;
    }
    QString path(const QString& name) const { return host_ + QLatin1Char('/') + name; }

private:
    // The length of the file of exactly that name; none when there is no
    // such file.
    std::optional<qint64> fileSize(const QString& name) const {
        struct stat st {};
        if (::fstatat(fd_, QFile::encodeName(name).constData(), &st, 0) != 0 || S_ISDIR(st.st_mode))
            return std::nullopt;
        return qint64(st.st_size);
    }

    // Upper-cased name -> the spelling first in name order, of every entry.
    void list() {
        listed_ = true;
        const int listFd = ::dup(fd_);
        DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
        if (!dir) {
            if (listFd >= 0) ::close(listFd);
            return;
        }
        while (const dirent* e = ::readdir(dir)) {
            if (e->d_type == DT_DIR) continue;
            const QString name = QFile::decodeName(e->d_name);
            if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
            const QString key = name.toUpper();
            const auto it = names_.find(key);
            if (it == names_.end())
                names_.insert(key, name);
            else if (name < *it)
                *it = name;
        }
        ::closedir(dir);
    }

    QString host_;
    int fd_ = -1;
    bool listed_ = false;
    QHash<QString, QString> names_;
};

// The whole of a file found in a folder; none found reads as empty.
bool readFound(const Folder& folder, const std::optional<Folder::Found>& found, QByteArray& bytes, QString& error) {
    bytes.clear();
    if (!found) return true;
    const QString host = folder.path(found->name);
    QString why;
    if (plat::readWholeFile(host, bytes, why)) return true;
    error = plat::unreadableText(why, host);
    return false;
}

// The text of a whole number as the reports write it.
QString numberText(double v) {
    if (v == double(qint64(v))) return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

// The message, file and custom sections of the duplicate and gated reports.
struct Section {
    const char* letter;
    const char* heading;
    const char* rule;
};
constexpr Section kSections[] = {
    {"M", "MESSAGE DATABASES", "-----------------"},
    {"F", "FILE DATABASES", "--------------"},
    {"O", "CUSTOM DATABASES", "----------------"},
};

// A 16-bit counter, as the reports keep them: going past its range ends the
// report instead of showing a wrong number.
bool bump(qint32& counter, QString& error) {
    if (counter >= std::numeric_limits<qint16>::max()) {
        error = QStringLiteral("Overflow");
        return false;
    }
    ++counter;
    return true;
}

// Shows a finished report in the text window.
void showReport(const QString& caption, const QString& text) {
    forms::frmTextDisplay::display(dbrun::ownerWindow(), caption, dbrun::shownControlBytes(text));
}

}  // namespace

namespace reports {

// ---- duplicate file names -----------------------------------------------------

bool duplicatesText(QString& text, QString& error, dbrun::Progress* progress) {
    QList<DatabaseCfg> dbs;
    QHash<QString, QString> kinds;
    if (!readDatabases(dbs, error) || !readGroupKinds(kinds, nullptr, error)) return false;

    // Record numbers by file name (trimmed, any case), in file order.
    QHash<QString, QList<int>> byName;
    for (int i = 0; i < dbs.size(); ++i) byName[dbs[i].DbFilename.trimmed().toUpper()].append(i);

    text = line(QStringLiteral("ZELK32 Duplicate Database Results")) + line(QString(33, QLatin1Char('-'))) + kCrLf +
           line(QLatin1String(kSections[0].heading)) + line(QLatin1String(kSections[0].rule));
    int open = 0;
    qint32 inSection = 0, total = 0;
    auto summary = [&] {
        text += line(inSection == 0 ? QStringLiteral("No duplicates found.")
                                    : QStringLiteral("---%1 found.").arg(inSection));
    };
    QList<bool> reported(dbs.size(), false);
    EventPacer pacer;
    for (int i = 0; i < dbs.size(); ++i) {
        const QString kind = kinds.value(dbs[i].DbGroupId.trimmed().toUpper());
        while (kind != QLatin1String(kSections[open].letter) && open < 2) {
            summary();
            ++open;
            text += kCrLf + line(QLatin1String(kSections[open].heading)) + line(QLatin1String(kSections[open].rule));
            inSection = 0;
        }
        for (int j : byName.value(dbs[i].DbFilename.trimmed().toUpper())) {
            if (j == i || (reported[i] && reported[j])) continue;
            if (!bump(inSection, error) || !bump(total, error)) return false;
            const QString stored = plat::fromCp1252(QByteArray(dbs[i].raw.data(), 8)).toUpper();
            text += line(stored + QStringLiteral(" (") + dbs[i].DbGroupId.trimmed().toUpper() + QStringLiteral(") ") +
                         dbs[i].DbDesc.trimmed() + QStringLiteral(" == (") + dbs[j].DbGroupId.trimmed().toUpper() +
                         QStringLiteral(") ") + dbs[j].DbDesc.trimmed());
            reported[i] = reported[j] = true;
        }
        if (progress) progress->step();
        pacer.tick();
    }
    summary();
    text += kCrLf + line(QString(33, QLatin1Char('-'))) + line(QString::number(total) + QStringLiteral(" duplicates found."));
    text += cutRecordNote();
    return true;
}

// ---- gated databases ------------------------------------------------------------

bool gatedText(QString& text, QString& error, dbrun::Progress* progress) {
    QList<DatabaseCfg> dbs;
    QHash<QString, QString> kinds;
    if (!readDatabases(dbs, error) || !readGroupKinds(kinds, nullptr, error)) return false;
    Folder dbDir(boardDir(BoardDir::Db));
    Folder datDir(boardDir(BoardDir::Dat));

    text = line(QStringLiteral("ZELK32 Gated Databases Results")) + line(QString(30, QLatin1Char('-'))) + kCrLf +
           line(QLatin1String(kSections[0].heading)) + line(QLatin1String(kSections[0].rule));
    int open = 0;
    qint32 links = 0, errors = 0, allLinks = 0, allErrors = 0;
    auto summary = [&] {
        text += line(links == 0 ? QStringLiteral("No gated databases found.")
                                : QStringLiteral("---%1 found.\r\n%2 errors.").arg(links).arg(errors));
    };
    EventPacer pacer;
    for (const DatabaseCfg& db : dbs) {
        const QString kind = kinds.value(db.DbGroupId.trimmed().toUpper());
        while (kind != QLatin1String(kSections[open].letter) && open < 2) {
            summary();
            ++open;
            text += kCrLf + line(QLatin1String(kSections[open].heading)) + line(QLatin1String(kSections[open].rule));
            links = errors = 0;
        }
        const QString name = db.DbFilename.trimmed();
        const auto net = plainName(name) ? dbDir.find(dbLinkFileName(name)) : std::nullopt;
        if (net && net->size > 0) {
            QByteArray bytes;
            if (!readFound(dbDir, net, bytes, error)) return false;
            text += line(name);
            for (const QString& l : splitTextLines(bytes)) {
                const QStringList parts = Explode(QStringLiteral("="), l, 2, 2);
                QString number = parts.value(0);
                QString id = trimBlanks(parts.value(1));
                QString problems;
                int count = 0;
                if (id.isEmpty()) {
                    id = QStringLiteral("-");
                    problems += QStringLiteral("!! No network identifier !!");
                    ++count;
                }
                if (!isNumeric(number)) {
                    problems += QStringLiteral("!! Network number is a string !!");
                    ++count;
                }
                number = numberText(ValNumber(number));
                const QString settings = netfiles::netFileName(number);
                if (settings.isEmpty() || !datDir.find(settings)) {
                    problems += QStringLiteral("!! Network is not configured !!");
                    ++count;
                }
                for (int k = 0; k < count; ++k)
                    if (!bump(errors, error) || !bump(allErrors, error)) return false;
                text += line(QStringLiteral("    --> ") + pad(QStringLiteral("(") + number + QStringLiteral(")"), 6) + id +
                             QStringLiteral("  ") + problems);
                if (!bump(links, error) || !bump(allLinks, error)) return false;
                pacer.tick();
            }
        }
        if (progress) progress->step();
        pacer.tick();
    }
    summary();
    text += kCrLf + line(QString(33, QLatin1Char('-'))) +
            line(QString::number(allLinks) + QStringLiteral(" gated databases found.")) +
            line(QString::number(allErrors) + QStringLiteral(" errors found."));
    text += cutRecordNote();
    return true;
}

// ---- message activity -----------------------------------------------------------

bool activityText(QString& text, QString& error, dbrun::Progress* progress) {
    QList<DatabaseCfg> dbs;
    if (!readDatabases(dbs, error)) return false;
    Folder dbDir(boardDir(BoardDir::Db));
    // Message ages count on the clock the message bases are written with.
    const qint64 now = UnixTime(0);

    static const char* const kTitles[] = {"Last 30 Days",         "31 - 60 Days",  "61 - 90 Days", "91 - 365 Days",
                                          "Longer Than One Year", "No Posts Ever"};
    QStringList brackets[6];
    qint64 dated = 0, sumDays = 0;
    EventPacer pacer;
    for (const DatabaseCfg& db : dbs) {
        if (db.DbKind.trimmed().toUpper() == QLatin1String("M")) {
            const QString name = db.DbFilename.trimmed();
            const bool plain = plainName(name);
            QStringList nets;
            if (const auto net = plain ? dbDir.find(dbLinkFileName(name)) : std::nullopt) {
                QByteArray bytes;
                if (!readFound(dbDir, net, bytes, error)) return false;
                for (const QString& l : splitTextLines(bytes)) {
                    const double v = ValNumber(Explode(QStringLiteral("="), l, 2, 2).value(0));
                    if (v > 0) nets << numberText(v);
                }
            }
            const auto dat = plain ? dbDir.find(name + QStringLiteral(".DAT")) : std::nullopt;
            const qint64 headers = dat ? mb::headerCount(dbDir.path(dat->name)) : 0;
            QString entry;
            int bracket = 5;
            if (headers < 1) {
                entry = QStringLiteral("----- ") + pad(name, 8) + QLatin1Char(' ') + pad(db.DbDesc.trimmed(), 32);
            } else {
                // The last message's date.
                qint32 ts = 0;
                mb::HeaderScan last;
                last.first = headers - 1;
                last.count = 1;
                QString why;
                if (!mb::scanHeaders(dbDir.path(dat->name), [&ts](char* h, qint64) {
                        ts = qFromLittleEndian<qint32>(h + mb::kOffTimeStamp);
                        return true;
                    }, why, last)) {
                    error = why;  // names the file
                    return false;
                }
                const qint64 days = qint64(RoundDown(double(now - ts) / 86400.0));
                entry = StrPad(QString::number(days), 5, QStringLiteral(" "), QStringLiteral("PAD_LEFT")) +
                        QStringLiteral("  ") + pad(name, 8) + QStringLiteral("  ") + pad(db.DbDesc.trimmed(), 32);
                bracket = days <= 30 ? 0 : days <= 60 ? 1 : days <= 90 ? 2 : days <= 365 ? 3 : 4;
                ++dated;
                sumDays += days;
            }
            if (!nets.isEmpty()) entry += QStringLiteral("  (") + nets.join(QLatin1Char(',')) + QLatin1Char(')');
            brackets[bracket] << entry;
        }
        if (progress) progress->step();
        pacer.tick();
    }
    text = line(QStringLiteral("ZELK32 Message Activity Results")) + line(QString(31, QLatin1Char('-'))) + kCrLf +
           line(QStringLiteral(" Days  Filename  Description                       Nets")) +
           line(QStringLiteral("-----  --------  --------------------------------  ----"));
    for (int b = 0; b < 6; ++b) {
        SortArray(brackets[b]);
        text += kCrLf + line(QLatin1String(kTitles[b])) + line(QString(20, QLatin1Char('-')));
        for (const QString& l : brackets[b]) text += line(l);
    }
    // With no dated base there is nothing to average: 0 days.
    const qint64 average = dated == 0 ? 0 : sumDays / dated;
    text += kCrLf + kCrLf + line(QStringLiteral("Average Days Since a Post")) + line(QString(25, QLatin1Char('-'))) +
            QString::number(average) + QStringLiteral(" days");
    text += cutRecordNote();
    return true;
}

// ---- diagnostics ------------------------------------------------------------------

bool diagnosticsText(QString& text, QString& error) {
    qint16 flag = 0;
    const SysPathsCfg p = GetSysPathsCfg(false, flag);
    if (flag < 0) {
        error = QStringLiteral("SYSPATHS.CFG could not be read");
        return false;
    }
    QList<DatabaseCfg> dbs;
    if (!readDatabases(dbs, error)) return false;

    int missing = 0;
    auto test = [&](const QString& dir) {
        const QString d = dir.trimmed();
        const bool ok = CheckDirExists(d);
        if (!ok) ++missing;
        text += line(QStringLiteral("Testing ") + StrPad(d.toUpper(), 40, QStringLiteral(".")) +
                     (ok ? QStringLiteral(" OK") : QStringLiteral(" Path Missing!")));
    };
    text = line(QStringLiteral("ZELK Path Diagnostics")) + line(QString(21, QLatin1Char('-'))) + kCrLf +
           line(QStringLiteral("System Paths")) + line(QString(12, QLatin1Char('-')));
    for (const QString& d : {p.main, p.script, p.dat, p.txt, p.control, p.temp, p.db, p.sysop, p.fdx}) test(d);
    text += kCrLf + line(QStringLiteral("Database Paths")) + line(QString(14, QLatin1Char('-')));
    EventPacer pacer;
    for (const DatabaseCfg& db : dbs) {
        if (!plat::isBlankFolder(db.DbFilepath)) test(db.DbFilepath);
        pacer.tick();
    }
    text += kCrLf + line(QString(21, QLatin1Char('-'))) + QString::number(missing) + QStringLiteral(" Paths Missing");

    // A colour configuration other than the board's own default (a missing
    // one included: it reads as no colours at all) gets the advice.
    static const QString kDefault = QStringLiteral(
        "1,6,0,1,3,0,0,5,0,1,7,4,1,2,0,1,1,0,1,4,0,0,3,0,0,6,0,0,2,0,1,5,0,1,7,1,1,3,1,1,6,1,0,7,1,1,4,2,1,1,3,1,4,3,"
        "1,3,4,1,6,4,0,7,4,1,7,5,0,0,6,0,0,7,0,1,7,0,4,7,1,7,7,1,1,7,1,4,7,1,7,0,0,0,1,0,0,4,0,0,5,1,7,2,1,7,6");
    QByteArray colours;
    bool existed = false;
    if (!dbrun::readWhole(dataFile(BoardDir::Main, QStringLiteral("COLOR.CFG")), colours, existed, error)) return false;
    QStringList values;
    for (qsizetype i = 0; i + 6 <= colours.size(); i += 6)
        for (int k = 0; k < 3; ++k) values << QString::number(qFromLittleEndian<qint16>(colours.constData() + i + 2 * k));
    if (values.join(QLatin1Char(',')) != kDefault) {
        text += kCrLf + kCrLf + kCrLf + line(QStringLiteral("Other Diagnostics")) + line(QString(17, QLatin1Char('-'))) +
                line(QStringLiteral("COLOR.CFG - You are using a modified color configuration. While locally this")) +
                line(QStringLiteral("does not pose any problems, you may experience color errors with networked")) +
                line(QStringLiteral("databases. Colors sent by other BBSs may display differently on your BBS and")) +
                line(QStringLiteral("colors sent by your BBS may display differently on other BBSs.")) + kCrLf +
                line(QStringLiteral("If you wish to revert back to the default color configuration, then extract")) +
                line(QStringLiteral("COLOR.CFG from the original ZELK installation archive and copy it to your")) +
                QStringLiteral("main ZELK directory.");
    }
    text += cutRecordNote();
    return true;
}

// ---- file listing ------------------------------------------------------------------

QString sizeText(qint64 length) {
    if (length < 1) return QStringLiteral("0 bytes");
    if (length > 1073741824) return QString::number(length / 1073741824) + QStringLiteral("GB");
    if (length > 1048576) return QString::number(length / 1048576) + QStringLiteral("MB");
    if (length > 1024) return QString::number(length / 1024) + QStringLiteral("KB");
    return QString::number(length) + QStringLiteral(" bytes");
}

// A stored text of a header as the listing shows it, trimmed.
QString headerText(const char* image, int offset, int width) { return rec::storedText(image + offset, width).trimmed(); }

// `s` padded with blanks or cut to `width`, added to `out`.
void addPadded(QString& out, QStringView s, int width) {
    out += s.left(width);
    if (s.size() < width) out.resize(out.size() + width - s.size(), QLatin1Char(' '));
}

bool fileListText(bool requestableOnly, QString& text, QString& error, dbrun::Progress* progress) {
    qint16 flag = 0;
    const MainCfg main = GetMainCfg(flag);
    QList<DbGroupCfg> groups;
    QHash<QString, QString> kinds;
    QList<DatabaseCfg> dbs;
    if (!readGroupKinds(kinds, &groups, error) || !readDatabases(dbs, error)) return false;
    Folder dbDir(boardDir(BoardDir::Db));
    std::map<QString, Folder> folders;  // file folders, each opened once

    text = line(main.bbsname.trimmed() + QStringLiteral(" Available Files")) + line(QString(40, QLatin1Char('-')));
    qint64 files = 0, missing = 0, allFiles = 0, allMissing = 0;
    bool pending = false;
    auto closePending = [&] {
        if (!pending) return;
        text += line(QString(20, QLatin1Char('-'))) + line(QStringLiteral("(%1) %2").arg(missing).arg(files));
        files = missing = 0;
        pending = false;
    };
    EventPacer pacer;
    for (const DbGroupCfg& g : groups) {
        if (g.DbKind.trimmed().toUpper() == QLatin1String("F")) {
            closePending();
            const QString letter = g.DbTopic.trimmed().toUpper();
            text += kCrLf + kCrLf + line(QStringLiteral("[") + letter + QStringLiteral("]  ") + g.DbDesc.trimmed()) +
                    line(QString(40, QLatin1Char('=')));
            int number = 0;
            for (const DatabaseCfg& db : dbs) {
                if (db.DbGroupId.trimmed().toUpper() != letter || (requestableOnly && db.DbFreqable != 1)) continue;
                closePending();
                text += kCrLf + line(QString::number(++number) + QStringLiteral(" - ") + db.DbDesc.trimmed()) +
                        line(QString(20, QLatin1Char('-')));
                pending = true;
                const QString name = db.DbFilename.trimmed().toUpper();
                const QString folder = db.DbFilepath.trimmed();
                auto f = folders.find(folder.toUpper());
                if (f == folders.end()) f = folders.emplace(folder.toUpper(), Folder(folder)).first;
                const std::optional<Folder::Found> headers =
                    plainName(name) ? dbDir.find(name + QStringLiteral(".DAT")) : std::nullopt;
                QString why;
                if (headers && !mb::scanHeaders(dbDir.path(headers->name), [&](char* image, qint64) {
                        const QString file = headerText(image, mb::kOffAttFileName, 12).toUpper();
                        const auto found = plainFileName(file) ? f->second.find(file) : std::nullopt;
                        addPadded(text, file, 12);
                        text += QLatin1Char(' ');
                        if (found) {
                            addPadded(text, QStringLiteral("(") + sizeText(found->size) + QStringLiteral(")"), 12);
                            text += QStringLiteral(" - ");
                            text += headerText(image, mb::kOffSubject, 64);
                        } else {
                            addPadded(text, QStringLiteral("(0 bytes)"), 12);
                            text += QStringLiteral(" - *** MISSING ***");
                            ++missing;
                            ++allMissing;
                        }
                        text += kCrLf;
                        ++files;
                        ++allFiles;
                        pacer.tick();
                        return true;
                    }, why)) {
                    error = dbDir.path(headers->name) + QStringLiteral(": ") + why;
                    return false;
                }
                pacer.tick();
            }
        }
        if (progress) progress->step();
        pacer.tick();
    }
    closePending();
    text += kCrLf + kCrLf + line(QString(40, QLatin1Char('-'))) +
            line(QStringLiteral("Missing Files: ") + QString::number(allMissing)) +
            line(QStringLiteral("Total Files..: ") + QString::number(allFiles));
    text += cutRecordNote();
    return true;
}

}  // namespace reports

// ---- the procedures behind the Tools menu ------------------------------------------

namespace {

// The number of records of a configuration file of the main directory, by
// its length, for the progress window's step count.
int recordCount(const RecordFileLayout& file, int length) {
    // Only the progress window's length: the report's own read tells a
    // file that cannot be read.
    return int(std::clamp<qint64>(rec::recordCount(file.dosPath(), length).orNone(), 0, 32767));
}

// A report that could not be made: logged, and said in a box under the
// report's caption with the reason.
void reportFailed(const QString& procedure, const QString& caption, const QString& error) {
    ErrorLog(procedure, ProgramVersion, kWindow, error);
    ui::error(dbrun::ownerWindow(), caption, QStringLiteral("The report could not be made.\r\n") + error);
}

// Runs one scanning report: its progress window while the text is built,
// then the text window, or the failure's box.
template <class Build>
void runReport(const QString& procedure, const QString& progressCaption, const QString& caption, Build build) {
    QString text, error;
    bool ok = false;
    {
        dbrun::Progress progress(progressCaption, recordCount(databaseCfgLayout(), DatabaseCfg::kLength));
        EventPacer().yieldNow();
        const std::optional<QString> thrown = caughtError([&] { ok = build(text, error, &progress); });
        if (thrown) {
            ok = false;
            error = *thrown;
        }
    }
    if (!ok) return reportFailed(procedure, caption, error);
    EventPacer().yieldNow();
    showReport(caption, text);
}

}  // namespace

namespace {

// The reports read the databases as the sort leaves them. A sort or
// compilation that could not run has told its refusal or logged its error,
// and the report is made from the files as they stand.
void sortFirst() { static_cast<void>(OptimizeDatabases()); }
void compileFirst() { static_cast<void>(CompileNetworks()); }

}  // namespace

void CheckDbDupes() {
    sortFirst();
    runReport(QStringLiteral("CheckDbDupes"), QStringLiteral("ZELK - Checking for Duplicate Databases"),
              QStringLiteral("ZELK - Duplicated Database Filenames"), reports::duplicatesText);
}

void CheckGatedDatabases() {
    sortFirst();
    runReport(QStringLiteral("CheckGatedDatabases"), QStringLiteral("ZELK - Scanning for Gated Databases"),
              QStringLiteral("ZELK - Gated Database Report"), reports::gatedText);
}

void CheckMessageActivity() {
    sortFirst();
    compileFirst();
    runReport(QStringLiteral("CheckMessageActivity"), QStringLiteral("ZELK - Creating Message Activity Report"),
              QStringLiteral("ZELK - Message Activity Report"), reports::activityText);
}

void RunDiagnostics() {
    QString text, error;
    bool ok = false;
    const std::optional<QString> thrown = caughtError([&] { ok = reports::diagnosticsText(text, error); });
    if (thrown || !ok) return reportFailed(QStringLiteral("RunDiagnostics"), QStringLiteral("ZELK - Diagnostics"), thrown ? *thrown : error);
    showReport(QStringLiteral("ZELK - Diagnostics"), text);
}

QString fileListPath() { return dataFile(BoardDir::Main, QStringLiteral("BBSFILES.TXT")); }

bool CreateFileList(bool requestableOnly, QString& error) {
    sortFirst();
    QString text;
    bool ok = false;
    {
        dbrun::Progress progress(QStringLiteral("ZELK - Creating File Area Listing"),
                                 recordCount(dbGroupCfgLayout(), DbGroupCfg::kLength));
        EventPacer().yieldNow();
        const std::optional<QString> thrown =
            caughtError([&] { ok = reports::fileListText(requestableOnly, text, error, &progress); });
        if (thrown) {
            ok = false;
            error = *thrown;
        }
        if (ok) {
            const QString host = plat::hostPath(fileListPath());
            if (host.isEmpty()) {
                error = plat::pathFault(QStringLiteral("Cannot write"), fileListPath());
                ok = false;
            } else {
                ok = plat::writeFileAtomic(host, plat::toCp1252(text), error);
            }
        }
    }
    EventPacer().yieldNow();
    if (!ok) ErrorLog(QStringLiteral("CreateFileList"), ProgramVersion, kWindow, error);
    return ok;
}
