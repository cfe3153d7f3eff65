// The three programs, started for real on a SYSPATHS.CFG of zero bytes only,
// or with one entry they use blank in another way (tabs; blanks, tabs and
// zero bytes mixed) or holding a control byte after its folder's name: each
// refuses at start-up with the entry's name, ends with 1 and writes nothing
// anywhere - not at the host's root or the drive's, where a blank directory
// with a name behind it once led, not in the board's folders, and not in its
// current folder beyond its error log.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <map>
#include <string>
#include <vector>

#include "platform/DosPath.h"
#include "platform/FolderValue.h"
#include "tests/common/Headless.h"
#include "tests/common/ServerBoard.h"

namespace {

// What the programs would have written at the host's root: each file's
// size and time, or nothing when it is not there.
std::map<QString, QString> rootFiles() {
    std::map<QString, QString> out;
    for (const char* name : {"Z32ERROR.LOG", "Z32DATA.DAT", "FERRO.DAT", "BBS.LOG", "MOPPER.LOG", "CALLERS.LST",
                             "NETCALLS.LST", "NETWORK.LOG", "FIDO.LOG", "UUCP.LOG", "ZELK32.CFG", "ZELK32.LOG",
                             "MAIN.CFG", "STATKORB.DAT", "CONTROL.DAT"}) {
        const QFileInfo f(QStringLiteral("/") + QLatin1String(name));
        if (f.exists())
            out[f.filePath()] = QString::number(f.size()) + QLatin1Char(' ') +
                                QString::number(f.lastModified().toMSecsSinceEpoch());
    }
    return out;
}

struct Program {
    const char* name;
    const char* binary;
    QStringList args;
    // Where the refusal is to be read: the error log in the current folder,
    // or (the server, whose boxes go to its error output offscreen) the
    // error output.
    bool toErrorOutput;
    // The entries it uses, which it judges at start-up.
    std::vector<const char*> uses;
};

const Program kPrograms[] = {
    {"MopperDaily", "Mopper", {QStringLiteral("/DAILY")}, false, {"main", "dat", "db", "fdx", "control"}},
    {"MopperSuperclean", "Mopper", {QStringLiteral("/SUPERCLEAN"), QStringLiteral("/QUIET")}, false,
     {"main", "dat", "db", "fdx", "control"}},
    {"Ferro", "Ferro", {}, false, {"main", "dat", "db", "control"}},
    {"Zelk32", "ZELK32", {}, true, {"main", "dat", "db", "fdx", "control"}},
};

// The board's ten entries in SYSPATHS.CFG's order.
const char* const kEntries[] = {"main", "script", "dat", "spare", "txt", "control", "temp", "db", "sysop", "fdx"};

// A blank value that one entry holds: tabs, or blanks, tabs and zero bytes
// mixed; "zeros" is a table of zero bytes only, every entry blank. Or a
// value that is not blank but holds a control byte after the entry's
// folder: a zero byte inside it, a vertical tab, a line end with a command
// behind it.
const struct Blank {
    const char* name;
    QByteArray bytes;
    bool control = false;  // the bytes follow "C:\<ENTRY>"
} kBlanks[] = {
    {"Tab", QByteArray("\t")},
    {"Tabs", QByteArray("\t\t\t")},
    {"Mixed", QByteArray(" \t\0 \t\0\t", 7)},
    {"ZeroInside", QByteArray("\0JUNK", 5), true},
    {"VerticalTab", QByteArray("\v"), true},
    {"LineEndAndCommand", QByteArray("\r\nECHO X>ROOT.TXT"), true},
};

struct Case {
    Program program;
    std::string entry;  // empty: the table of zero bytes only
    Blank blank;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    for (const Program& p : kPrograms) {
        out.push_back({p, std::string(), {"Zeros", QByteArray()}});
        for (const char* e : p.uses)
            for (const Blank& b : kBlanks) out.push_back({p, e, b});
    }
    return out;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.program.name << ' ' << c.entry << ' ' << c.blank.name; }

class BlankSysPaths : public ::testing::TestWithParam<Case> {};

// A table whose every entry names a folder of the scratch drive C: but the
// one entry, which holds the blank value.
QByteArray tableWith(const Case& c) {
    if (c.entry.empty()) return QByteArray(400, '\0');
    QByteArray table;
    for (const char* e : kEntries) {
        const QByteArray folder = QByteArray("C:\\") + QByteArray(e).toUpper();
        QByteArray v = e != c.entry ? folder : c.blank.control ? folder + c.blank.bytes : c.blank.bytes;
        table += v.leftJustified(40, ' ', true);
    }
    return table;
}

TEST_P(BlankSysPaths, RefusedWithTheEntrysNameAndNothingWritten) {
    const Case& c = GetParam();
    const QString program = ServerBoard::binDir() + QLatin1Char('/') + QLatin1String(c.program.binary);
    ASSERT_TRUE(QFileInfo::exists(program)) << program.toStdString();
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString cwd = scratch.path() + QStringLiteral("/cwd");
    const QString drive = scratch.path() + QStringLiteral("/drive");
    for (const char* f : {"cwd", "home", "run"}) ASSERT_TRUE(QDir(scratch.path()).mkpath(QLatin1String(f)));
    for (const char* e : kEntries) ASSERT_TRUE(QDir(drive).mkpath(QString::fromLatin1(e).toUpper()));
    {
        QFile table(cwd + QStringLiteral("/SYSPATHS.CFG"));
        ASSERT_TRUE(table.open(QIODevice::WriteOnly));
        table.write(tableWith(c));
    }
    const auto rootBefore = rootFiles();

    QProcessEnvironment env = headlessEnvironment(scratch.path() + QStringLiteral("/run"));
    env.insert(QStringLiteral("HOME"), scratch.path() + QStringLiteral("/home"));
    env.insert(QStringLiteral("ZELK_WINDOWS"), scratch.path() + QStringLiteral("/run/windows"));
    env.insert(QStringLiteral("ZELK_REGISTRY"), scratch.path() + QStringLiteral("/run/registry.txt"));
    env.insert(QStringLiteral("ZELK_BIN"), ServerBoard::binDir());
    // The board lies on drive C:, and so does the current folder, so a
    // rooted name would have a drive root to reach.
    env.insert(QStringLiteral("ZELK_DRIVE_C"), c.entry.empty() ? scratch.path() : drive);
    if (!c.entry.empty()) env.insert(QStringLiteral("ZELK_DRIVE_D"), scratch.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(cwd);
    p.start(program, c.program.args);
    ASSERT_TRUE(p.waitForStarted(30000));

    const QString log = cwd + QStringLiteral("/Z32ERROR.LOG");
    auto logHolds = [&](const QByteArray& text) {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(text);
    };
    const std::string entry = c.entry.empty() ? "main" : c.entry;
    const QByteArray refusal =
        c.blank.control
            ? QByteArray("The ") + entry.c_str() + " directory of SYSPATHS.CFG, C:\\" + QByteArray(entry.c_str()).toUpper() +
                  plat::shownControls(QString::fromLatin1(c.blank.bytes)).toLatin1() + ", holds "
            : QByteArray("SYSPATHS.CFG names no ") + entry.c_str() + " directory: its " + entry.c_str() +
                  " entry is blank.";
    if (!endsWithin(p, 60000)) FAIL() << "the program did not refuse the start";
    const QByteArray err = p.readAllStandardError();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    // Every program ends a refused start with 1.
    EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
    if (c.program.toErrorOutput)
        EXPECT_TRUE(err.contains(refusal)) << err.toStdString();
    else
        EXPECT_TRUE(logHolds(refusal)) << err.toStdString();

    // The current folder holds the table and at most the error log, the
    // board's folders and the drive's root nothing new.
    QStringList expected{QStringLiteral("SYSPATHS.CFG")};
    if (QFileInfo::exists(log)) expected << QStringLiteral("Z32ERROR.LOG");
    const auto entries = [](const QString& dir) {
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    };
    EXPECT_EQ(entries(cwd), expected);
    if (!c.entry.empty()) {
        QStringList folders;
        for (const char* e : kEntries) folders << QString::fromLatin1(e).toUpper();
        folders.sort();
        EXPECT_EQ(entries(drive), folders);
        for (const char* e : kEntries)
            EXPECT_TRUE(entries(drive + QLatin1Char('/') + QString::fromLatin1(e).toUpper()).isEmpty()) << e;
        // The current folder's drive D: holds nothing new at its root.
        EXPECT_EQ(entries(scratch.path()),
                  (QStringList{QStringLiteral("cwd"), QStringLiteral("drive"), QStringLiteral("home"), QStringLiteral("run")}));
    }
    EXPECT_EQ(rootFiles(), rootBefore);
}

INSTANTIATE_TEST_SUITE_P(Programs, BlankSysPaths, ::testing::ValuesIn(cases()), [](const auto& i) {
    return std::string(i.param.program.name) + (i.param.entry.empty() ? std::string() : "_" + i.param.entry) + "_" +
           i.param.blank.name;
});

}  // namespace
