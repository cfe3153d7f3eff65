// The interpreter on the path where something goes wrong: a reader that has
// gone, a full disk, a command that failed before && or ||, switches written
// together. Each a table, run by our CMD.EXE with a program of every name of
// its own first on the host's PATH.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <set>
#include <vector>

#include "platform/Process.h"
#include "standins/core/BatchForms.h"
#include "tests/common/FaultSweep.h"
#include "tests/standins/InterpreterFixture.h"

namespace {

using interpreter_test::Interpreter;
using interpreter_test::nameOf;

using Files = std::vector<std::pair<const char*, const char*>>;  // path below C:\MAIN\SUB and content; "/" a folder

// The drive's files and folders with their contents, the batch left out.
std::map<QString, QByteArray> driveTree(const QString& drive) {
    std::map<QString, QByteArray> out;
    QDirIterator it(drive, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QString rel = QDir(drive).relativeFilePath(p);
        if (rel == QLatin1String("MAIN/SUB/MAIN.BAT")) continue;
        QFile f(p);
        out[rel] = QFileInfo(p).isDir() ? QByteArray("/") : (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?"));
    }
    return out;
}

class Failing : public Interpreter {
protected:
    // The drive afresh: C:\MAIN\SUB (the current folder), C:\OTHER, the
    // bait, and `files` in C:\MAIN\SUB.
    void fresh(const Files& files) {
        ASSERT_TRUE(QDir(path("drive")).removeRecursively());
        for (const char* d : {"drive/MAIN/SUB", "drive/OTHER"}) ASSERT_TRUE(QDir(scratch.path()).mkpath(d));
        for (const char* b : {"drive/BAIT.TXT", "drive/OTHER/BAIT.TXT"}) put(b, "bait");
        for (const auto& [file, content] : files) {
            const QByteArray rel = "drive/MAIN/SUB/" + QByteArray(file);
            if (QByteArray(content) == "/") ASSERT_TRUE(QDir().mkpath(path(rel.constData())));
            else put(rel.constData(), QByteArray(content, int(qstrlen(content))));
        }
    }
    std::map<QString, QByteArray> drive() const { return driveTree(path("drive")); }
};

// ---- the left side of a pipe whose reader has gone ----------------------------------

struct PipeRow {
    const char* command;  // a command of the table of forms (its first word)
    const char* line;
};

const Files kPipeFiles = {{"A.TXT", "a\r\n"},      {"B.TXT", "b\r\n"},           {"S.TXT", "s"},
                          {"IN/S.TXT", "s"},       {"OLD/X.TXT", "x"},           {"BIG.TXT", nullptr}};

const PipeRow kPipes[] = {
    {"COPY", "COPY A.TXT+B.TXT J.TXT"},
    {"COPY", "COPY *.TXT ..\\ALL.TXT"},
    {"COPY", "COPY /B A.TXT \\OTHER"},
    {"DEL", "DEL /S S.TXT"},
    {"ERASE", "ERASE /Q /S S.TXT"},
    {"MD", "MD NEW\\DEEP"},
    {"MKDIR", "MKDIR NEW2"},
    {"RD", "RD /S /Q OLD"},
    {"RMDIR", "RMDIR /S /Q OLD"},
    {"REN", "REN A.TXT Z.TXT"},
    {"RENAME", "RENAME *.TXT *.BAK"},
    {"MOVE", "MOVE A.TXT,B.TXT \\OTHER"},
    {"TYPE", "TYPE BIG.TXT *.TXT 2> NAMES.OUT"},
    {"FIND", "FIND \"a\" BIG.TXT A.TXT NONE.TXT 2> FIND.OUT"},
    {"CD", "CD \\OTHER"},
    {"CHDIR", "CHDIR .."},
    {"SET", "SET /A N=1"},
    {"EXIT", "EXIT 3"},
    {"FOR", "FOR %%f IN (A.TXT B.TXT) DO COPY %%f \\OTHER"},
    {"START", "START /B /W MD STARTED"},
};

// Every command of the table of forms on the left of "| ECHO.", whose right
// side has ended before it writes: it does what it does alone, ten times
// of ten.
TEST_F(Failing, TheLeftSideOfAPipeFinishesWhenItsReaderHasGone) {
    std::set<std::string> covered;
    for (const PipeRow& row : kPipes) covered.insert(row.command);
    for (const standin::CommandForm& form : standin::commandForms())
        EXPECT_TRUE(covered.count(form.name)) << form.name << " has no row in the pipe table";
    QByteArray big;
    for (int i = 0; i < 4000; ++i) big += "a line of a long file that fills a pipe\r\n";
    for (const PipeRow& row : kPipes) {
        SCOPED_TRACE(row.line);
        Files files = kPipeFiles;
        files.back().second = big.constData();
        fresh(files);
        const Result alone = run("@ECHO OFF\n" + QByteArray(row.line) + "\n");
        const auto want = drive();
        for (int k = 0; k < 10; ++k) {
            fresh(files);
            const Result piped = run("@ECHO OFF\n" + QByteArray(row.line) + " | ECHO.\n");
            EXPECT_EQ(drive(), want) << "run " << k << ": " << piped.err.toStdString();
            EXPECT_EQ(piped.code, 0) << "the level after a pipe is its last command's";
            EXPECT_FALSE(piped.err.contains("does not support")) << piped.err.toStdString();
        }
        EXPECT_FALSE(alone.err.contains("does not support")) << alone.err.toStdString();
    }
    EXPECT_EQ(read("TRAPS.LOG"), QByteArray("(none)")) << "a host program ran";
    EXPECT_TRUE(baitIntact());
}

// ---- && and || by whether the command succeeded --------------------------------------

struct AndOrRow {
    const char* command;
    bool succeeds;
};

const AndOrRow kAndOr[] = {
    {"ECHO x", true},
    {"MD NEWD", true},
    {"COPY A.TXT B.TXT", true},
    {"TYPE A.TXT", true},
    {"FIND \"a\" A.TXT", true},
    {"SET X=1", true},
    {"CD .", true},
    {"REN A.TXT Z.TXT", true},
    {"DEL A.TXT", true},
    {"RD D", true},
    {"MOVE A.TXT D", true},
    {"CALL :level 0", true},
    {"ECHO a| FIND \"a\"", true},
    {"COPY NONE.TXT B.TXT", false},
    {"MD D", false},
    {"RD NONE", false},
    {"TYPE NONE.TXT", false},
    {"FIND \"zz\" A.TXT", false},
    {"SET NOSUCHVARIABLE", false},
    {"CD \\NONE", false},
    {"REN NONE.TXT Y.TXT", false},
    {"MOVE NONE.TXT D", false},
    {"NOSUCHPROGRAM", false},
    {"CALL :level 1", false},
    {"ECHO a| FIND \"zz\"", false},
};

// && runs after a command that succeeded and || after one that failed,
// whatever level was left over from before it (0 or 1): "and" or "or",
// never both, never neither.
TEST_F(Failing, AndAndOrGoByTheCommandNotTheLevelLeftOver) {
    for (const AndOrRow& row : kAndOr) {
        for (const int leftover : {0, 1}) {
            SCOPED_TRACE(std::string(row.command) + " after level " + std::to_string(leftover));
            fresh({{"A.TXT", "a"}, {"D", "/"}});
            const Result r = run("@ECHO OFF\nCALL :level " + QByteArray::number(leftover) + "\n" + row.command +
                                 " > NUL 2>&1 && ECHO and|| ECHO or\nGOTO :EOF\n:level\nEXIT /B %1\n");
            EXPECT_EQ(r.out, QByteArray(row.succeeds ? "and\r\n" : "or\r\n")) << r.err.toStdString();
            EXPECT_FALSE(r.err.contains("does not support")) << r.err.toStdString();
        }
    }
    // The examples of Windows' own: after a COPY that failed, ECHO and MD
    // succeed though the level stays 1.
    fresh({});
    const Result r = run("@ECHO OFF\nCOPY NONE.TXT X.TXT > NUL 2>&1\nECHO a && ECHO b\nECHO c || ECHO d\n"
                         "MD NEWD && ECHO md-ok\nECHO %ERRORLEVEL%\n");
    EXPECT_EQ(r.out, QByteArray("a \r\nb\r\nc \r\nmd-ok\r\n1\r\n"));
    EXPECT_TRUE(QFileInfo(path("drive/MAIN/SUB/NEWD")).isDir());
    EXPECT_EQ(read("TRAPS.LOG"), QByteArray("(none)")) << "a host program ran";
}

// ---- switches together or apart -----------------------------------------------------

struct SwitchRow {
    const char* command;
    const char* operands;
    Files files;
};

const Files kSwitchFiles = {{"A.TXT", "a\r\n" "\x1a" "junk"}, {"B.TXT", "old"},  {"S.TXT", "s"},
                            {"IN/S.TXT", "s"},                  {"OLD/X.TXT", "x"}, {"RO.TXT", "r"}};

const SwitchRow kSwitches[] = {
    {"DEL", "S.TXT", kSwitchFiles},
    {"ERASE", "S.TXT", kSwitchFiles},
    {"RD", "OLD", kSwitchFiles},
    {"RMDIR", "OLD", kSwitchFiles},
    {"COPY", "A.TXT B.TXT", kSwitchFiles},
    {"FIND", "\"a\" A.TXT", kSwitchFiles},
    {"START", "MD STARTED", kSwitchFiles},
};

// Every pair of the switches of each command of the table of forms that
// runs more than one, written apart ("RD /S /Q OLD") and together ("RD
// /S/Q OLD", "RD /Q/S OLD"): the same output, level and files.
TEST_F(Failing, EverySwitchPairWrittenTogetherOrApartDoesTheSame) {
    std::set<std::string> covered;
    for (const SwitchRow& row : kSwitches) covered.insert(row.command);
    for (const standin::CommandForm& form : standin::commandForms()) {
        const QStringList switches = QString::fromLatin1(form.switches).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // FOR and SET take one switch of theirs at a time (FOR /L, SET /A).
        if (switches.size() < 2 || QByteArray(form.name) == "FOR" || QByteArray(form.name) == "SET") continue;
        EXPECT_TRUE(covered.count(form.name)) << form.name << " has no row in the switch table";
    }
    for (const SwitchRow& row : kSwitches) {
        QStringList switches;
        for (const standin::CommandForm& form : standin::commandForms())
            if (QByteArray(form.name) == row.command)
                switches = QString::fromLatin1(form.switches).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ASSERT_GE(switches.size(), 2) << row.command;
        for (int i = 0; i < switches.size(); ++i) {
            for (int j = 0; j < switches.size(); ++j) {
                if (i == j) continue;
                const QByteArray a = switches[i].toLatin1(), b = switches[j].toLatin1();
                // START without /W does not wait: its command runs while the
                // batch ends. Both ways wait for it here.
                const QByteArray wait = QByteArray(row.command) == "START" && a != "/W" && a != "/WAIT" &&
                                                b != "/W" && b != "/WAIT" ? " /WAIT" : "";
                const QByteArray apart = QByteArray(row.command) + wait + " " + a + " " + b + " " + row.operands;
                const QByteArray together = QByteArray(row.command) + wait + " " + a + b + " " + row.operands;
                SCOPED_TRACE(together.toStdString());
                fresh(row.files);
                const Result r1 = run("@ECHO OFF\n" + apart + "\nECHO level %ERRORLEVEL%\n");
                const auto t1 = drive();
                fresh(row.files);
                const Result r2 = run("@ECHO OFF\n" + together + "\nECHO level %ERRORLEVEL%\n");
                EXPECT_EQ(r2.out, r1.out);
                EXPECT_EQ(r2.err, r1.err);
                EXPECT_EQ(r2.code, r1.code);
                EXPECT_EQ(drive(), t1);
                EXPECT_FALSE(r1.err.contains("does not support")) << r1.err.toStdString();
            }
        }
    }
    // The forms batch files are written in.
    fresh(kSwitchFiles);
    const Result r = run("@ECHO OFF\nRD /S/Q OLD\nDEL /Q/S S.TXT > NUL\nCOPY /B/Y A.TXT B.TXT > NUL\nECHO %ERRORLEVEL%\n");
    EXPECT_EQ(r.out, QByteArray("0\r\n")) << r.err.toStdString();
    EXPECT_EQ(r.err, QByteArray());
    EXPECT_FALSE(QFileInfo::exists(path("drive/MAIN/SUB/OLD")));
    EXPECT_FALSE(QFileInfo::exists(path("drive/MAIN/SUB/S.TXT")));
    EXPECT_FALSE(QFileInfo::exists(path("drive/MAIN/SUB/IN/S.TXT")));
    EXPECT_EQ(read("drive/MAIN/SUB/B.TXT"), QByteArray("a\r\n\x1ajunk"));
    // A host path is no run of switches.
    fresh({{"A.TXT", "a"}});
    const QByteArray host = QFile::encodeName(path("drive/MAIN/SUB/A.TXT"));
    const Result h = run("@ECHO OFF\nDEL /Q " + host + "\nECHO %ERRORLEVEL%\n");
    EXPECT_EQ(h.out, QByteArray("0\r\n")) << h.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("drive/MAIN/SUB/A.TXT")));
    EXPECT_EQ(read("TRAPS.LOG"), QByteArray("(none)")) << "a host program ran";
}

// CMD /V:ON asks for delayed expansion, which this interpreter does not
// give: reported with the batch's line, and "!P!" never runs as a program.
TEST_F(Failing, DelayedExpansionAskedOfANewInterpreterIsReported) {
    put("traps/!P!", "#!/bin/sh\necho \"$0\" >> \"" + QFile::encodeName(path("TRAPS.LOG")) + "\"\n");
    ASSERT_TRUE(QFile::setPermissions(path("traps/!P!"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    fresh({});
    const Result r = run("@ECHO OFF\nSET P=value\nCMD.EXE /V:ON /C ECHO !P!\ncmd.exe /v:on /C \"!P!\"\n");
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.out, QByteArray());
    EXPECT_TRUE(r.err.startsWith("MAIN.BAT line 3: This command interpreter does not support delayed expansion (CMD /V:ON)"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("MAIN.BAT line 4: This command interpreter does not support delayed expansion")) << r.err.toStdString();
    EXPECT_EQ(read("TRAPS.LOG"), QByteArray("(none)")) << "a host program ran";
}

// ---- a full disk ------------------------------------------------------------------

struct FullRow {
    const char* line;
    Files before;
    Files after;  // after any write of it fails: nullptr for a file not there
    Files done;   // after it runs
};

const FullRow kFull[] = {
    {"ECHO hi > B.DAT", {}, {{"B.DAT", nullptr}}, {{"B.DAT", "hi \r\n"}}},
    {"ECHO hi > B.DAT", {{"B.DAT", "old"}}, {{"B.DAT", ""}}, {{"B.DAT", "hi \r\n"}}},
    {"ECHO more>> A.DAT", {{"A.DAT", "old\r\n"}}, {{"A.DAT", "old\r\n"}}, {{"A.DAT", "old\r\nmore\r\n"}}},
    {"TYPE S.TXT > B.DAT", {{"S.TXT", "source"}}, {{"B.DAT", nullptr}}, {{"B.DAT", "source"}}},
    {"FIND \"s\" S.TXT > B.DAT", {{"S.TXT", "source"}}, {{"B.DAT", nullptr}},
     {{"B.DAT", "\r\n---------- S.TXT\r\nsource\r\n"}}},
    {"COPY S.TXT B.DAT", {{"S.TXT", "source"}}, {{"B.DAT", nullptr}}, {{"B.DAT", "source"}}},
    {"COPY S.TXT B.DAT", {{"S.TXT", "source"}, {"B.DAT", "old"}}, {{"B.DAT", "old"}}, {{"B.DAT", "source"}}},
    {"COPY A.DAT+S.TXT", {{"A.DAT", "old\r\n\x1a"}, {"S.TXT", "source"}}, {{"A.DAT", "old\r\n\x1a"}},
     {{"A.DAT", "old\r\nsource"}}},
    {"COPY A.DAT+S.TXT J.DAT", {{"A.DAT", "old\r\n"}, {"S.TXT", "source"}}, {{"J.DAT", nullptr}},
     {{"J.DAT", "old\r\nsource"}}},
    {"COPY *.TXT A.TXT", {{"A.TXT", "first\r\n"}, {"S.TXT", "source"}}, {{"A.TXT", "first\r\n"}},
     {{"A.TXT", "first\r\nsource"}}},
    {"SORT S.TXT /O B.DAT", {{"S.TXT", "b\r\na\r\n"}}, {{"B.DAT", nullptr}}, {{"B.DAT", "a\r\nb\r\n"}}},
};

// Every write of each command into the drive failing in turn as on a full
// disk: the command says so in Windows' words with level 1, and leaves no
// file looking whole that is not (a file it made gone, one it added to as
// it was). Run plainly, it does its work.
TEST_F(Failing, AWriteThatFailsIsSaidAndLeavesNoFileLookingWhole) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    const QString drivePath = path("drive");
    const auto job = [&](const char* line) {
        faults::Job j;
        j.program = plat::findProgram(QStringLiteral("CMD.EXE"));
        j.args = {QStringLiteral("/C"), QString::fromLatin1(line)};
        j.workDir = path("drive/MAIN/SUB");
        j.env.insert(QStringLiteral("ZELK_DRIVE_C"), drivePath);
        j.env.remove(QStringLiteral("ZELK_REFUSED_LOG"));
        j.timeoutMs = 20000;
        return j;
    };
    const auto expect = [&](const Files& files) {
        QString wrong;
        for (const auto& [file, content] : files) {
            const QString p = path("drive/MAIN/SUB/") + QLatin1String(file);
            if (!content) {
                if (QFileInfo::exists(p)) wrong += QLatin1String(file) + QStringLiteral(" is there; ");
            } else if (read(("drive/MAIN/SUB/" + QByteArray(file)).constData()) != QByteArray(content, int(qstrlen(content)))) {
                wrong += QLatin1String(file) + QStringLiteral(" holds ") +
                         QString::fromLatin1(read(("drive/MAIN/SUB/" + QByteArray(file)).constData())) + QStringLiteral("; ");
            }
        }
        return wrong;
    };
    int swept = 0;
    for (const FullRow& row : kFull) {
        SCOPED_TRACE(row.line);
        fresh(row.before);
        const faults::Result plain = faults::run(job(row.line));
        EXPECT_EQ(plain.exitCode, 0) << plain.output.toStdString();
        EXPECT_EQ(expect(row.done), QString());
        fresh(row.before);
        QString why;
        const QList<faults::Step> steps = faults::tracedSteps(job(row.line), {"write", "pwrite64", "close"}, drivePath, &why);
        ASSERT_FALSE(steps.isEmpty()) << why.toStdString();
        // The close of a file after it was written to, not of one read or listed.
        QList<faults::Step> writing;
        std::set<QString> written;
        for (const faults::Step& step : steps) {
            if (step.call != QLatin1String("close")) written.insert(step.target);
            else if (!written.count(step.target)) continue;
            writing.push_back(step);
        }
        for (const faults::Step& step : faults::withFaults(writing, {faults::Fault::NoSpace})) {
            SCOPED_TRACE(step.describe(drivePath).toStdString());
            fresh(row.before);
            const faults::Result r = faults::runWith(job(row.line), step);
            ++swept;
            EXPECT_EQ(r.exitCode, 1) << r.output.toStdString();
            EXPECT_TRUE(r.output.contains("There is not enough space on the disk.")) << r.output.toStdString();
            EXPECT_EQ(expect(row.after), QString());
            // Nothing else is left behind: no temporary file of the command.
            std::set<QString> want, got;
            for (const auto& [file, content] : row.before) want.insert(QLatin1String(file));
            for (const auto& [file, content] : row.after) {
                if (content) want.insert(QLatin1String(file));
                else want.erase(QLatin1String(file));
            }
            for (const auto& [file, content] : drive())
                if (file.startsWith(QLatin1String("MAIN/SUB/"))) got.insert(file.mid(9));
            EXPECT_EQ(got, want);
        }
    }
    EXPECT_GE(swept, int(std::size(kFull)));
    RecordProperty("steps", swept);
    // A join onto its first source adds to it: no whole new file is built
    // beside it and renamed over it, which would need the room of both.
    for (const FullRow& row : kFull) {
        const QByteArray line(row.line);
        if (!line.startsWith("COPY A.DAT+S.TXT") && !line.startsWith("COPY *.TXT A.TXT")) continue;
        if (line.endsWith("J.DAT")) continue;
        SCOPED_TRACE(row.line);
        fresh(row.before);
        QString why;
        const QList<faults::Step> renames =
            faults::tracedSteps(job(row.line), {"rename", "renameat", "renameat2", "link", "linkat"}, drivePath, &why);
        EXPECT_TRUE(renames.isEmpty()) << renames.size() << " renames " << why.toStdString();
        EXPECT_EQ(expect(row.done), QString());
    }
}

// A join onto its first source killed, or meeting a full disk or an I/O
// error, at each of its steps: the first source is its old bytes (with or
// without what stood after its Ctrl-Z, which a join never reads) or the
// joined ones, never a part of what was added.
TEST_F(Failing, AJoinOntoItsFirstSourceIsOldOrNewAtEachStep) {
    const QString none = faults::unavailable();
    if (!none.isEmpty()) GTEST_SKIP() << none.toStdString();
    const QString drivePath = path("drive");
    faults::Job job;
    job.program = plat::findProgram(QStringLiteral("CMD.EXE"));
    job.args = {QStringLiteral("/C"), QStringLiteral("COPY A.DAT+S.TXT")};
    job.workDir = path("drive/MAIN/SUB");
    job.env.insert(QStringLiteral("ZELK_DRIVE_C"), drivePath);
    job.env.remove(QStringLiteral("ZELK_REFUSED_LOG"));
    job.timeoutMs = 20000;
    const Files before = {{"A.DAT", "old\r\n\x1a" "after"}, {"S.TXT", "source"}};
    fresh(before);
    QString why;
    const QList<faults::Step> steps =
        faults::tracedSteps(job, {"write", "pwrite64", "ftruncate", "fsync", "fdatasync", "close"}, drivePath, &why);
    ASSERT_GE(steps.size(), 2) << why.toStdString();
    RecordProperty("steps", int(steps.size()));
    for (const faults::Step& step :
         faults::withFaults(steps, {faults::Fault::Kill, faults::Fault::NoSpace, faults::Fault::IoError})) {
        SCOPED_TRACE(step.describe(drivePath).toStdString());
        fresh(before);
        const faults::Result r = faults::runWith(job, step);
        ASSERT_FALSE(r.timedOut);
        const QByteArray a = read("drive/MAIN/SUB/A.DAT");
        EXPECT_TRUE(a == "old\r\n\x1a" "after" || a == "old\r\n" || a == "old\r\nsource") << a.toStdString();
        if (!r.killed) {
            EXPECT_EQ(r.exitCode, a == "old\r\nsource" ? 0 : 1) << r.output.toStdString();
        }
        EXPECT_EQ(read("drive/MAIN/SUB/S.TXT"), QByteArray("source"));
    }
}

}  // namespace
