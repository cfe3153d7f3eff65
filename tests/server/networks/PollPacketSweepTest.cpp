// The poll batches as the server generates them, for two networks (network
// 1 with its update, network 3), run one after the other by a batch of the
// sysop's through our CMD.EXE, with an archiver, an FTP client and a host
// that note what they saw, and RAVL noting what it imported:
// - a kill, a full disk or an I/O error at each of the interpreter's file
//   steps, and a kill at every system call of every process of the run
//   (the interpreter, the programs it runs, the copies of it in a pipe),
//   each followed by a clean run;
// - FTP steps that fail (a GET, a PUT), an import that fails, PKUNZIP at
//   level 1, each followed by a clean poll.
// Every outgoing packet reaches the host inside an archive (never raw), every
// inbound packet and update is imported, nothing the host holds is deleted
// before it is here, and the FTP script is never outside the sysops' folder
// nor left after a run.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "platform/Process.h"
#include "server/networks/PollBatch.h"
#include "tests/common/FaultSweep.h"
#include "tests/common/GlobalsGuard.h"

namespace {

QByteArray script(const QByteArray& body) { return "#!/bin/sh\n" + body + "\n"; }

// The archiver: each file of the folder that its names match, as DOS
// matches them (any letter case, *.* all), as "[name]bytes" on a line, added
// to the archive where it stands (a stop leaves half an archive); -m moves
// them.
const QByteArray kZip = script(
    "printf 'PKZIP.EXE %s\\n' \"$*\" >> \"$POLL_LOG\"\n"
    "[ -n \"$PKZIP_FAILS\" ] && exit 1\n"
    "m=$1; arch=$(printf '%s' \"$2\" | sed -e 's|\\\\|/|g'); shift 2\n"
    "named() { u=$(printf '%s' \"$1\" | tr a-z A-Z); shift; for s in \"$@\"; do\n"
    "  s=$(printf '%s' \"$s\" | tr a-z A-Z); [ \"$s\" = '*.*' ] && s='*'; case \"$u\" in $s) return 0;; esac; done; return 1; }\n"
    "for f in *; do [ -f \"$f\" ] && named \"$f\" \"$@\" || continue\n"
    "  printf '[%s]%s\\n' \"$f\" \"$(cat \"$f\")\" >> \"$arch\" || exit 1; done\n"
    "[ \"$m\" = -m ] && for f in *; do [ -f \"$f\" ] && named \"$f\" \"$@\" && rm -f \"$f\"; done\n"
    "exit 0");

// The unpacker: the archive's bytes into UNPACKED.TXT.
const QByteArray kUnzip = script(
    "printf 'PKUNZIP.EXE %s\\n' \"$*\" >> \"$POLL_LOG\"\n"
    "[ -n \"$PKUNZIP_FAILS\" ] && exit 1\n"
    "cat \"$2\" > UNPACKED.TXT");

// FTP.EXE and the host: the host of `OPEN <address>` is the folder
// $FTP_HOST/<address>. A command's words are split as Windows' client splits
// them: at blanks outside double quotes, the quotes dropped. A local name is
// a path on drive C, each of its names found whatever its letter case.
// Logged on only with the user and password; without BINARY a file goes as
// text. PUT keeps each upload (sent.*), GET writes the local file as it
// comes, DEL deletes. A failed command is said and the next one run, as
// Windows' client does. Each session notes the script it was given (its
// path, and the modes of the script and its folder).
const QByteArray kFtp = script(R"sh(
host() {
  r=$ZELK_DRIVE_C; rest=$(printf '%s' "$1" | sed -e 's|^[Cc]:||' -e 's|\\|/|g')
  old=$IFS; IFS=/; set -f
  for part in $rest; do
    [ -n "$part" ] || continue
    if [ -e "$r/$part" ]; then r=$r/$part; continue; fi
    m=$(ls -A "$r" 2>/dev/null | grep -ixF -e "$part" | head -n 1)
    r=$r/${m:-$part}
  done
  IFS=$old; set +f
  printf '%s' "$r"
}
words() {
  awk '{ n = 0; w = ""; inw = 0; q = 0; a[1] = a[2] = a[3] = ""
         for (i = 1; i <= length($0); i++) {
           ch = substr($0, i, 1)
           if (ch == "\"") { q = !q; inw = 1; continue }
           if (!q && (ch == " " || ch == "\t")) { if (inw && ++n <= 3) a[n] = w; w = ""; inw = 0; continue }
           w = w ch; inw = 1
         }
         if (inw && ++n <= 3) a[n] = w
         print a[1] "|" a[2] "|" a[3] }'
}
f=$(host "${1#-s:}")
printf 'FTP.EXE %s %s %s\n' "${1#-s:}" "$(stat -c %a "$f")" "$(stat -c %a "$(dirname "$f")")" >> "$POLL_LOG"
n=0; on=; bin=; dir=
tr -d '\r' < "$f" | words | while IFS='|' read -r c a b; do
  n=$((n+1))
  case "$n:$c" in 1:OPEN) dir="$FTP_HOST/$a"; continue;; esac
  case "$n:$c:$a" in 2:me:) continue;; 3:secret:) [ -d "$dir" ] && on=1; continue;; esac
  [ -n "$on" ] || { echo 'Not connected.'; continue; }
  case "$c" in
  BINARY) bin=1; echo '200 Type set to I.';;
  PUT) s=$(host "$a"); [ -f "$s" ] || { echo "$a: File not found"; continue; }
       [ -n "$FTP_FAILS_PUT" ] && { echo '553 Could not create file.'; continue; }
       t=$(mktemp "$dir/sent.XXXXXX")
       if [ -n "$bin" ]; then cat "$s" > "$t"; else sed -e 's/$/\r/' "$s" > "$t"; fi
       echo "ftp: $(wc -c < "$s") bytes sent";;
  GET) [ -f "$dir/$a" ] || { echo "550 $a: not found"; continue; }
       [ -n "$FTP_FAILS_GET" ] && { echo '425 Can not open data connection.'; continue; }
       l=$(host "$b")
       if [ -n "$bin" ]; then cat "$dir/$a" > "$l"; else sed -e 's/$/\r/' "$dir/$a" > "$l"; fi
       echo "ftp: $(wc -c < "$l") bytes received";;
  DEL) rm -f "$dir/$a"; echo '250 DELE command successful.';;
  BYE) echo '221 Goodbye.';;
  esac
done)sh");

// A RAVL.EXE whose imports fail (level 1); its other work is done.
const QByteArray kFailingRavl = script(
    "printf 'RAVL.EXE failed %s\\n' \"$*\" >> \"$POLL_LOG\"\n"
    "case \"$*\" in *IMPORT*) exit 1;; esac\n"
    "exit 0");

struct Network {
    const char* number;
    const char* folder;  // below C:, as the sysop typed it
    const char* host;    // the host's address
    const char* hostNode;
    const char* onDisk = nullptr;  // the folder's name on the disk, where its letter case differs
};

// This board is node 5 in both (its packet 0000000.005).
const Network kNetworks[] = {{"1", "NET1", "192.0.2.1", "7"}, {"3", "NET3", "192.0.2.3", "8"}};

// The packets to the host in the network folder (Y: the reply, never sent).
QStringList outgoing(const Network& n) {
    const QString h = net::packetName(QLatin1String(n.hostNode));
    return {QLatin1Char('Z') + h, QLatin1Char('P') + h, QLatin1Char('Y') + h};
}
QByteArray bytesOf(const Network& n, const QString& packet) {
    return QByteArray(n.folder) + ':' + packet.toLatin1();
}
QByteArray inbound(const Network& n) { return QByteArray(n.folder) + "-in"; }
const QByteArray kUpdate = "NET1-update";
// The network folder as the drive holds it ("C/NET1").
QString diskOf(const Network& n) { return QStringLiteral("C/") + QLatin1String(n.onDisk ? n.onDisk : n.folder); }

struct Drive {
    QTemporaryDir dir;
    QString c, hosts, bin, log, imports;

    std::vector<Network> nets;  // the first is network 1, with the update
    int polled;                 // the networks POLLALL.BAT polls, the first of nets
    QString net1;               // network 1's folder on the drive

    explicit Drive(int networks = 2, std::vector<Network> folders = {std::begin(kNetworks), std::end(kNetworks)})
        : nets(std::move(folders)), polled(networks), net1(diskOf(nets.front())) {
        c = dir.path() + QStringLiteral("/C");
        hosts = dir.path() + QStringLiteral("/hosts");
        bin = dir.path() + QStringLiteral("/bin");
        log = dir.path() + QStringLiteral("/poll.log");
        imports = dir.path() + QStringLiteral("/imports.log");
        GlobalsGuard g;
        ProgramVersion = "3.0.060711";
        QByteArray all = "@ECHO OFF\r\n";
        for (const Network& n : nets) {
            const net::PollBatchValues v{"C:\\BBS", n.number, QStringLiteral("C:\\") + QLatin1String(n.folder), "5",
                                         n.hostNode, n.host, "me", "secret"};
            const auto lines = net::pollBatchLines(v, QDateTime(QDate(2026, 12, 14), QTime(5, 48, 6)));
            QByteArray text;
            for (const QString& l : lines->lines()) text += l.toLatin1() + "\r\n";
            // The script's folder as the server makes it: the sysops' only.
            QDir().mkpath(c + QStringLiteral("/BBS/") + net::pollScriptFolderName(QLatin1String(n.number)));
            write(QStringLiteral("C/BBS/") + net::pollBatchName(QLatin1String(n.number)), text);
            QFile::setPermissions(c + QStringLiteral("/BBS/") + net::pollScriptFolderName(QLatin1String(n.number)),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            if (&n - nets.data() < polled) all += "CALL C:\\BBS\\QPOLL" + QByteArray(n.number) + ".BAT\r\n";
            QDir().mkpath(dir.path() + QLatin1Char('/') + diskOf(n) + QStringLiteral("/OUT"));
            for (const QString& p : outgoing(n)) write(diskOf(n) + QLatin1Char('/') + p, bytesOf(n, p));
            QDir().mkpath(hosts + QLatin1Char('/') + QLatin1String(n.host));
            write(QStringLiteral("hosts/%1/Z0000000.005").arg(QLatin1String(n.host)), inbound(n));
        }
        write(QStringLiteral("hosts/192.0.2.1/RAVLUPD.ZIP"), kUpdate);
        // Look-alikes: another host's packet, a sysop's file.
        write(net1 + QStringLiteral("/Z0000000.009"), "another host's");
        write(net1 + QStringLiteral("/BBS.LOG.261214"), "a sysop's");
        write(QStringLiteral("C/BBS/POLLALL.BAT"), all);
        QDir().mkpath(bin);
        for (const auto& [name, body] : {std::pair<const char*, QByteArray>{"PKZIP.EXE", kZip}, {"PKUNZIP.EXE", kUnzip}, {"FTP.EXE", kFtp}}) {
            write(QStringLiteral("bin/") + QLatin1String(name), body);
            QFile::setPermissions(bin + QLatin1Char('/') + QLatin1String(name),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    }
    void write(const QString& rel, const QByteArray& bytes) const {
        QFile f(dir.path() + QLatin1Char('/') + rel);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    }
    QByteArray read(const QString& rel) const {
        QFile f(dir.path() + QLatin1Char('/') + rel);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool exists(const QString& rel) const { return QFileInfo::exists(dir.path() + QLatin1Char('/') + rel); }
    faults::Job job(const QStringList& env = {}) const {
        faults::Job j;
        j.program = plat::findProgram(QStringLiteral("CMD.EXE"));
        j.args = {QStringLiteral("/C"), QStringLiteral("C:\\BBS\\POLLALL.BAT")};
        j.workDir = c + QStringLiteral("/BBS");
        j.env.insert(QStringLiteral("ZELK_DRIVE_C"), c);
        j.env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + j.env.value(QStringLiteral("PATH")));
        j.env.insert(QStringLiteral("FTP_HOST"), hosts);
        j.env.insert(QStringLiteral("POLL_LOG"), log);
        j.env.insert(QStringLiteral("ZELK_RAVL_IMPORTS"), imports);
        j.env.insert(QStringLiteral("ZELK_CALLS"), dir.path() + QStringLiteral("/calls.log"));
        j.env.remove(QStringLiteral("ZELK_REFUSED_LOG"));
        for (const QString& e : env) j.env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
        j.timeoutMs = 60000;
        return j;
    }

    // Whether any file below `rel` holds `bytes`.
    bool held(const QString& rel, const QByteArray& bytes) const {
        QDirIterator it(dir.path() + QLatin1Char('/') + rel, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(bytes)) return true;
        }
        return false;
    }
    bool imported(const QByteArray& bytes) const { return read(QStringLiteral("imports.log")).split('\n').contains(bytes); }
    // An FTP script anywhere on the drive but in its sysops' folder.
    QStringList strayScripts() const {
        QStringList out;
        QDirIterator it(c, {QStringLiteral("*.FTP")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo f(it.next());
            if (f.dir().dirName() != f.completeBaseName() || (QFileInfo(f.path()).permissions() & 0x0077) != 0)
                out << f.filePath().mid(c.size() + 1);
        }
        return out;
    }
};

// The networks a drive's batch polls.
std::vector<Network> polled(const Drive& d) { return {d.nets.begin(), d.nets.begin() + d.polled}; }

// What is lost now: a packet neither whole here nor sent inside an archive
// (a raw upload does not count) or sent to another network's host, a host's
// file deleted though neither here nor imported, a look-alike changed, a
// script outside its folder.
QStringList lost(const Drive& d) {
    QStringList out;
    for (const Network& n : polled(d)) {
        const QString host = QStringLiteral("hosts/") + QLatin1String(n.host);
        for (const QString& p : outgoing(n)) {
            const QByteArray bytes = bytesOf(n, p);
            const bool sent = d.held(host, '[' + p.toLatin1() + ']' + bytes + '\n');
            if (p.startsWith(QLatin1Char('Y')) ? d.read(diskOf(n) + QLatin1Char('/') + p) != bytes
                                               : !sent && !d.held(diskOf(n), bytes))
                out << QLatin1String(n.folder) + QLatin1Char('/') + p;
        }
        if (!d.exists(host + QStringLiteral("/Z0000000.005")) && !d.imported(inbound(n)) &&
            !d.held(diskOf(n), inbound(n)))
            out << host + QStringLiteral("/Z0000000.005 deleted before it was here");
        // A host gets its own network's packets only.
        for (const Network& other : d.nets)
            if (QLatin1String(other.host) != QLatin1String(n.host))
                for (const QString& p : outgoing(other))
                    if (d.held(host, bytesOf(other, p)))
                        out << QLatin1String(other.folder) + QLatin1Char('/') + p + QStringLiteral(" sent to ") + host;
        // An upload is an archive, never a raw packet, and never as text (an
        // upload a stop cut short may be empty).
        QDirIterator it(d.dir.path() + QLatin1Char('/') + host, {QStringLiteral("sent.*")}, QDir::Files);
        while (it.hasNext()) {
            QFile f(it.next());
            const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            if ((!bytes.isEmpty() && !bytes.startsWith('[')) || bytes.contains('\r'))
                out << QStringLiteral("a packet sent raw or as text to ") + host;
        }
    }
    if (!d.exists(QStringLiteral("hosts/192.0.2.1/RAVLUPD.ZIP")) && d.read(d.net1 + QStringLiteral("/UNPACKED.TXT")) != kUpdate &&
        !d.held(d.net1, kUpdate))
        out << QStringLiteral("RAVLUPD.ZIP deleted before it was here");
    if (d.read(d.net1 + QStringLiteral("/Z0000000.009")) != "another host's") out << QStringLiteral("another host's packet");
    if (d.read(d.net1 + QStringLiteral("/BBS.LOG.261214")) != "a sysop's") out << QStringLiteral("a sysop's file");
    for (const QString& s : d.strayScripts()) out << QStringLiteral("a script outside its folder: ") + s;
    return out;
}

// What a clean run has not finished: besides anything lost, a packet not
// sent, an inbound packet or update not imported or still on the host, an
// archive, a staged packet, a fetched file or a script left.
QStringList undone(const Drive& d) {
    QStringList out = lost(d);
    for (const Network& n : polled(d)) {
        const QString host = QStringLiteral("hosts/") + QLatin1String(n.host);
        for (const QString& p : outgoing(n))
            if (!p.startsWith(QLatin1Char('Y')) && !d.held(host, '[' + p.toLatin1() + ']' + bytesOf(n, p) + '\n'))
                out << QLatin1String(n.folder) + QLatin1Char('/') + p + QStringLiteral(" not sent");
        if (!d.imported(inbound(n))) out << QLatin1String(n.folder) + QStringLiteral(" inbound packet not imported");
        if (d.exists(host + QStringLiteral("/Z0000000.005"))) out << host + QStringLiteral("/Z0000000.005 still on the host");
        QDirIterator it(d.dir.path() + QLatin1Char('/') + diskOf(n), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next().mid(d.c.size() + 1);
            if (f.contains(QLatin1String("/OUT/")) || f.contains(QLatin1String("/QPOLL")) || f.contains(QLatin1String("RAVLUPD.")))
                out << f + QStringLiteral(" left");
        }
    }
    if (d.read(d.net1 + QStringLiteral("/UNPACKED.TXT")) != kUpdate || d.exists(QStringLiteral("hosts/192.0.2.1/RAVLUPD.ZIP")))
        out << QStringLiteral("the update not applied");
    QDirIterator it(d.c, {QStringLiteral("*.FTP"), QStringLiteral("*.LOG")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next().mid(d.c.size() + 1) + QStringLiteral(" left");
    return out;
}

QString said(const faults::Result& r) { return QString::fromLocal8Bit(r.output).right(1500); }

// What a run cut by `fault` left, then what a clean rerun made of it: empty
// when nothing was lost and the rerun finished everything.
QString lostThenRerun(const Drive& d, const faults::Result& r, const char* fault) {
    if (r.timedOut) return QStringLiteral("the run with the %1 did not end").arg(QLatin1String(fault));
    if (const QStringList l = lost(d); !l.isEmpty()) return l.join(QStringLiteral(", ")) + QLatin1Char('\n') + said(r);
    // (Its status is the last FIND's, which found nothing to say.)
    const faults::Result next = faults::run(d.job());
    if (next.timedOut) return QStringLiteral("the next run did not end");
    if (const QStringList l = undone(d); !l.isEmpty())
        return QStringLiteral("after the next run: ") + l.join(QStringLiteral(", ")) + QLatin1Char('\n') + said(next);
    return {};
}

TEST(PollPacketSweep, ACleanPollDoesAllItsWork) {
    Drive d;
    const faults::Result r = faults::run(d.job());
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    EXPECT_EQ(undone(d).join(QStringLiteral(", ")).toStdString(), "") << r.output.toStdString();
    // Each packet sent once, in one archive; the reply packet stays.
    for (const Network& n : kNetworks) {
        QDir host(d.hosts + QLatin1Char('/') + QLatin1String(n.host));
        EXPECT_EQ(host.entryList({QStringLiteral("sent.*")}, QDir::Files).size(), 1) << n.folder;
    }
    // The FTP sessions: the transfer, network 1's update, the removal on the
    // host; each script in the sysops' folder.
    QList<QByteArray> sessions;
    for (const QByteArray& line : d.read(QStringLiteral("poll.log")).split('\n'))
        if (line.startsWith("FTP.EXE")) sessions << line;
    EXPECT_EQ(sessions.size(), 5) << d.read(QStringLiteral("poll.log")).toStdString();
    for (const QByteArray& s : sessions) EXPECT_TRUE(s.endsWith(" 700")) << s.toStdString();
}

// Network folders as a sysop may type them: with blanks in them, and one
// folder typed for two networks in two letter cases. A first poll whose
// uploads and imports fail (the packets staged and packed, the fetched ones
// kept), then a clean one: every packet reached its own network's host
// inside an archive, none another's, and each network imported its own.
TEST(PollPacketSweep, FoldersWithBlanksOrSharedByTwoNetworks) {
    const struct {
        const char* name;
        std::vector<Network> nets;
    } cases[] = {
        {"blanks", {{"1", "NET 1", "192.0.2.1", "7"}, {"3", "NET 3 B", "192.0.2.3", "8"}}},
        {"one folder, two cases", {{"1", "NET1", "192.0.2.1", "7"}, {"3", "net1", "192.0.2.3", "8", "NET1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Drive d(2, c.nets);
        d.write(QStringLiteral("C/BBS/RAVL.EXE"), kFailingRavl);
        QFile::setPermissions(d.c + QStringLiteral("/BBS/RAVL.EXE"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const faults::Result first = faults::run(d.job({QStringLiteral("FTP_FAILS_PUT=1")}));
        ASSERT_FALSE(first.timedOut);
        EXPECT_EQ(lost(d).join(QStringLiteral(", ")).toStdString(), "") << said(first).toStdString();
        QFile::remove(d.c + QStringLiteral("/BBS/RAVL.EXE"));
        const faults::Result next = faults::run(d.job());
        ASSERT_FALSE(next.timedOut);
        EXPECT_EQ(undone(d).join(QStringLiteral(", ")).toStdString(), "") << said(next).toStdString();
    }
}

// A fault at each of the interpreter's file steps (a kill, a full disk, an
// I/O error) in network 1's poll (the one with every kind of line), then a
// clean run.
TEST(PollPacketSweep, NoPacketIsLostWhateverStopsOrFails) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    QString why;
    QList<faults::Step> steps;
    {
        Drive d(1);
        steps = faults::tracedSteps(d.job(), {"write", "rename", "renameat2", "unlink", "unlinkat"}, d.c, &why);
    }
    ASSERT_GE(steps.size(), 20) << why.toStdString();
    std::vector<std::unique_ptr<Drive>> drives;
    // A write fails alike for a full disk and an I/O error: it is failed
    // once; a rename or removal with either.
    QList<faults::Step> all;
    for (const faults::Step& s : steps)
        all << faults::withFaults({s}, s.call == QLatin1String("write")
                                           ? QList<faults::Fault>{faults::Fault::Kill, faults::Fault::NoSpace}
                                           : QList<faults::Fault>{faults::Fault::Kill, faults::Fault::NoSpace, faults::Fault::IoError});
    const QStringList failures = faults::sweep(all, 4, [&](const faults::Step& step) -> faults::Check {
        drives.push_back(std::make_unique<Drive>(1));
        const Drive* d = drives.back().get();
        return [d, step]() -> QString { return lostThenRerun(*d, faults::runWith(d->job(), step), "fault"); };
    }, QString());
    ::testing::Test::RecordProperty("runs", int(all.size()));
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << all.size() << " runs:\n"
                                    << failures.join(QLatin1Char('\n')).toStdString();
}

// A kill at a system call of every process of the run, as strace -f
// injects it, then a clean run. The suite takes the first points and some
// thirty spread over the rest; ZELK_POLL_SWEEP=all takes every point.
TEST(PollPacketSweep, AKillAnywhereThenARerunLosesNothing) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    const QString calls = QStringLiteral("%file,%desc,%process");
    QString why;
    int points = 0;
    {
        Drive d;
        points = faults::treeKillPoints(d.job(), calls, &why);
    }
    ASSERT_GE(points, 100) << why.toStdString();
    // ZELK_POLL_SWEEP: "all", or the points to take, "523,1258".
    const QString asked = qEnvironmentVariable("ZELK_POLL_SWEEP");
    QList<faults::Step> steps;
    if (asked.contains(QLatin1Char(','))) {
        for (const QString& n : asked.split(QLatin1Char(','))) steps.append(faults::Step{calls, n.toInt(), QString()});
    } else {
        const bool every = asked == QLatin1String("all") || asked.toInt() > 0;
        // The first points, then some thirty spread over the run.
        const int stride = std::max(1, (points - 5) / 30) | 1;
        for (int n = 1; n <= points; n += (every || n < 5) ? 1 : stride)
            if (asked.toInt() <= 0 || n == asked.toInt()) steps.append(faults::Step{calls, n, QString()});
    }
    std::vector<std::unique_ptr<Drive>> drives;
    const QStringList failures = faults::sweep(steps, 4, [&](const faults::Step& step) -> faults::Check {
        drives.push_back(std::make_unique<Drive>());
        const Drive* d = drives.back().get();
        return [d, step, calls]() -> QString {
            return lostThenRerun(*d, faults::runTreeKilledAt(d->job(), calls, step.nth), "kill");
        };
    });
    ::testing::Test::RecordProperty("points", points);
    ::testing::Test::RecordProperty("runs", int(steps.size()));
    std::printf("kill points %d, swept %lld, failed %lld\n", points, static_cast<long long>(steps.size()),
                static_cast<long long>(failures.size()));
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " of " << steps.size() << " points (of " << points << "):\n"
                                    << failures.join(QLatin1Char('\n')).toStdString();
}

// The FTP steps and the programs after it failing in a first poll, then a
// clean poll: nothing lost in between, everything done after.
TEST(PollPacketSweep, FailedStepsThenACleanPoll) {
    const struct {
        const char* name;
        QStringList env;
        bool failingRavl;
        // What the first poll must leave besides losing nothing.
        std::function<QStringList(const Drive&)> left;
    } cases[] = {
        {"a failed GET", {"FTP_FAILS_GET=1"}, false,
         [](const Drive& d) {
             QStringList out;
             for (const Network& n : kNetworks)
                 if (!d.exists(QStringLiteral("hosts/%1/Z0000000.005").arg(QLatin1String(n.host))))
                     out << QStringLiteral("the host's packet deleted though not fetched");
             if (!d.exists(QStringLiteral("hosts/192.0.2.1/RAVLUPD.ZIP"))) out << QStringLiteral("the host's update deleted");
             return out;
         }},
        {"a failed PUT", {"FTP_FAILS_PUT=1"}, false,
         [](const Drive& d) {
             QStringList out;
             for (const Network& n : kNetworks) {
                 const QString z = QStringLiteral("C/%1/OUT/Z%2").arg(QLatin1String(n.folder), net::packetName(QLatin1String(n.hostNode)));
                 if (!d.read(z).startsWith('[')) out << z + QStringLiteral(" not waiting whole");
             }
             return out;
         }},
        {"a failed import", {}, true,
         [](const Drive& d) {
             QStringList out;
             for (const Network& n : kNetworks)
                 if (d.read(QStringLiteral("C/%1/QPOLL%2.PKT").arg(QLatin1String(n.folder), QLatin1String(n.number))) != inbound(n))
                     out << QLatin1String(n.folder) + QStringLiteral(" packet not kept");
             return out;
         }},
        {"PKUNZIP at level 1", {"PKUNZIP_FAILS=1"}, false,
         [](const Drive& d) {
             return d.read(QStringLiteral("C/NET1/RAVLUPD.ZIP")) == kUpdate ? QStringList() : QStringList{"RAVLUPD.ZIP not kept"};
         }},
        {"PKZIP at level 1", {"PKZIP_FAILS=1"}, false,
         [](const Drive& d) {
             QStringList out;
             for (const Network& n : kNetworks)
                 for (const QString& p : outgoing(n))
                     if (!d.held(QStringLiteral("C/") + QLatin1String(n.folder), bytesOf(n, p))) out << p + QStringLiteral(" not kept");
             return out;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Drive d;
        if (c.failingRavl) {
            d.write(QStringLiteral("C/BBS/RAVL.EXE"), kFailingRavl);
            QFile::setPermissions(d.c + QStringLiteral("/BBS/RAVL.EXE"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        const faults::Result first = faults::run(d.job(c.env));
        ASSERT_FALSE(first.timedOut);
        EXPECT_EQ(lost(d).join(QStringLiteral(", ")).toStdString(), "") << said(first).toStdString();
        EXPECT_EQ(c.left(d).join(QStringLiteral(", ")).toStdString(), "") << said(first).toStdString();
        QFile::remove(d.c + QStringLiteral("/BBS/RAVL.EXE"));
        // The next poll, with a second packet waiting on each host.
        for (const Network& n : kNetworks)
            if (!d.exists(QStringLiteral("hosts/%1/Z0000000.005").arg(QLatin1String(n.host))))
                d.write(QStringLiteral("hosts/%1/Z0000000.005").arg(QLatin1String(n.host)), inbound(n) + "-2");
        const faults::Result next = faults::run(d.job());
        EXPECT_EQ(next.exitCode, 0);
        EXPECT_EQ(undone(d).join(QStringLiteral(", ")).toStdString(), "") << said(next).toStdString();
        for (const Network& n : kNetworks) {
            if (d.read(QStringLiteral("imports.log")).contains(inbound(n) + "-2")) {
                EXPECT_TRUE(d.imported(inbound(n))) << n.folder << ": the first packet overwritten by the second";
            }
        }
    }
}

}  // namespace
