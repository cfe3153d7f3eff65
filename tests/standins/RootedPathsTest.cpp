// A path that starts with "\" and has no drive letter, in a batch file run
// by CMD.EXE: the root of the current folder's drive, as DOS reads it, never
// the host's root; and an error, with nothing written anywhere, when the
// current folder lies on no mapped drive. And a relative path, or a program
// folder named relative, once the batch's current folder is gone: an error,
// never a path below the host's root.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <vector>

#include "platform/Process.h"

namespace {

// A scratch folder holding the board of drive Q: (board/), a folder on no
// drive (outside/) and host files the batch names by their host path
// without its leading "/" (host/).
class RootedPaths : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        for (const char* f : {"board/DIR", "board/SUB", "board/W/ROOTED", "outside", "host"})
            ASSERT_TRUE(QDir(scratch.path()).mkpath(QLatin1String(f)));
        put("board/SUB/X.TMP", "x");
        put("board/SUB/KEEP.TXT", "k");
        put("board/A.TMP", "a");
        put("board/W/ROOTED/T.BAT", "@ECHO t");
        put("host/FILE.TMP", "host");
        // The host root must hold no such file before: the check after the
        // run would otherwise prove nothing.
        ASSERT_FALSE(QFileInfo::exists(QStringLiteral("/ZK32ROOTED.TXT")));
    }

    void put(const char* rel, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path(rel)).path()));
        QFile f(path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A shell script the batch runs as a program.
    void putProgram(const char* rel, const QByteArray& script) {
        put(rel, "#!/bin/sh\n" + script + "\n");
        QFile f(path(rel));
        ASSERT_TRUE(f.setPermissions(f.permissions() | QFile::ExeOwner));
    }
    // Every file and folder in the scratch folder, one a line, in order.
    QString everything() const {
        QStringList all;
        for (QDirIterator it(scratch.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            all << it.next();
        all.sort();
        return all.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    QString path(const char* rel) const { return scratch.path() + QLatin1Char('/') + QLatin1String(rel); }
    QByteArray read(const char* rel) const {
        QFile f(path(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Runs `lines` as MAIN.BAT in the folder `cwd` (below the scratch folder),
    // with the variables of `extra` besides.
    void run(const char* cwd, const QByteArray& lines, const QProcessEnvironment& extra = {}) {
        QByteArray text = lines;
        text.replace("\n", "\r\n");
        QFile f(path(cwd) + QStringLiteral("/MAIN.BAT"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        const QString cmd = plat::findProgram(QStringLiteral("CMD.EXE"));
        ASSERT_FALSE(cmd.isEmpty()) << "CMD.EXE is built next to the tests";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELK_DRIVE_Q"), path("board"));
        // The scratch folder as a path below the root: "\%HOSTREL%\host" was
        // the host folder host/ while a leading "\" meant the host's root.
        env.insert(QStringLiteral("HOSTREL"), scratch.path().mid(1).replace(QLatin1Char('/'), QLatin1Char('\\')));
        env.insert(QStringLiteral("ZELK_WINDOWS"), path("outside") + QStringLiteral("/.windows"));
        env.insert(extra);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(path(cwd));
        p.start(cmd, {QStringLiteral("/C"), QStringLiteral("MAIN.BAT")});
        ASSERT_TRUE(p.waitForFinished(30000));
        out = QString::fromLatin1(p.readAllStandardOutput());
        err = QString::fromLatin1(p.readAllStandardError());
    }

    QTemporaryDir scratch;
    QString out, err;
};

TEST_F(RootedPaths, AreTheRootOfTheCurrentDrive) {
    run("board/DIR",
        "@ECHO OFF\n"
        "DEL \\SUB\\X.TMP\n"
        "DEL \\*.TMP\n"
        "ECHO x>\\W.TXT\n"
        "IF EXIST \\W\\ROOTED\\T.BAT ECHO found\n"
        "IF EXIST \\%HOSTREL%\\host\\FILE.TMP ECHO host seen\n"
        "DEL \\%HOSTREL%\\host\\FILE.TMP\n"
        "ECHO y>\\%HOSTREL%\\host\\W.TXT\n"
        "ECHO z>\\ZK32ROOTED.TXT\n");
    EXPECT_EQ(out, QStringLiteral("found\r\n")) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("board/SUB/X.TMP")));
    EXPECT_FALSE(QFileInfo::exists(path("board/A.TMP")));
    EXPECT_EQ(read("board/SUB/KEEP.TXT"), "k");
    EXPECT_EQ(read("board/W.TXT"), "x\r\n");
    EXPECT_EQ(read("board/ZK32ROOTED.TXT"), "z\r\n");
    // The host's folders are out of the batch's reach.
    EXPECT_EQ(read("host/FILE.TMP"), "host");
    EXPECT_FALSE(QFileInfo::exists(path("host/W.TXT")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/ZK32ROOTED.TXT")));
}

TEST_F(RootedPaths, AreAnErrorOnNoMappedDrive) {
    run("outside",
        "@ECHO OFF\n"
        "ECHO z>\\ZK32ROOTED.TXT\n"
        "DEL \\%HOSTREL%\\host\\FILE.TMP\n"
        "IF EXIST \\%HOSTREL%\\host\\FILE.TMP ECHO host seen\n"
        "IF NOT EXIST \\%HOSTREL%\\host\\FILE.TMP ECHO not seen\n"
        "ECHO relative>HERE.TXT\n");
    EXPECT_EQ(out, QStringLiteral("not seen\r\n")) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("The system cannot find the path specified."))) << err.toStdString();
    EXPECT_EQ(read("host/FILE.TMP"), "host");
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/ZK32ROOTED.TXT")));
    EXPECT_FALSE(QFileInfo::exists(path("outside/ZK32ROOTED.TXT")));
    // A relative name still works where the current folder is readable.
    EXPECT_EQ(read("outside/HERE.TXT"), "relative\r\n");
}

TEST_F(RootedPaths, AndRelativeOnesAreAnErrorOnceTheCurrentFolderIsGone) {
    ASSERT_TRUE(QDir(scratch.path()).mkpath(QStringLiteral("board/GONE")));
    putProgram("board/TOOLS/RMHERE.EXE", "rm -rf '" + QFile::encodeName(path("board/GONE")) + "'");
    // The program folder named relative to the current folder: from the lost
    // folder ".." still leads to board/, where its copy of the scratch path
    // holds the program; put behind "/" instead, the same name is the
    // scratch folder's bin/.
    const QByteArray relBin = "../" + QFile::encodeName(scratch.path()).mid(1) + "/bin";
    for (const QByteArray& at : {QByteArray("board/") + relBin.mid(3), QByteArray("bin")}) {
        ASSERT_TRUE(QDir(scratch.path()).mkpath(QString::fromUtf8(at)));
        putProgram((at + "/Zktrap").constData(), "echo ran > '" + QFile::encodeName(path("ran.txt")) + "'");
    }
    const QString before = everything().remove(path("board/GONE") + QLatin1Char('\n'));

    QProcessEnvironment extra;
    extra.insert(QStringLiteral("ZELK_BIN"), QFile::decodeName(relBin));
    run("board/GONE",
        "@ECHO OFF\n"
        "Q:\\TOOLS\\RMHERE.EXE\n"
        "CD\n"
        "ZKTRAP.EXE\n"
        "ECHO w>ZK32ROOTED.TXT\n"
        "ECHO r>\\ZK32ROOTED.TXT\n"
        "IF EXIST MAIN.BAT ECHO still seen\n"
        "CALL MAIN.BAT\n"
        "ECHO end\n",
        extra);
    ASSERT_FALSE(QFileInfo::exists(path("board/GONE")));
    EXPECT_EQ(out, QStringLiteral("end\r\n")) << err.toStdString();
    EXPECT_EQ(err.count(QStringLiteral("The system cannot find the path specified.")), 3) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("'ZKTRAP.EXE' is not recognized"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("'MAIN.BAT' is not recognized"))) << err.toStdString();
    // Nothing ran and nothing was written, here or in the host's root.
    EXPECT_EQ(everything().toStdString(), before.toStdString());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/ZK32ROOTED.TXT")));
}

// ".." stops at the root of the mapped drive, as DOS keeps it there: from a
// drive path, from a current folder on the drive, after CD and CD /D, for
// every command that names a path and for the folders of PATH. Bait files
// beside the drive's folder stay as they are, a bait program there never
// runs, and %CD% is always a path on the drive.
TEST_F(RootedPaths, DotDotStopsAtTheDrivesRoot) {
    const struct {
        const char* name;
        const char* lines;
        const char* says;                     // the batch's output
        std::vector<const char*> goneInside;  // files of the drive the batch removes
        std::vector<const char*> madeInside;  // files it writes on the drive
        const char* cwd = "board/DIR";
        bool hostPath = false;  // PATH inherited as the host has it, with hostbin/ in it
    } cases[] = {
        {"CD ..\\.. then a relative DEL", "CD ..\\..\nECHO now in %CD%\nDEL *.BAK\n", "now in Q:\\\r\n",
         {"board/IN.BAK"}, {}},
        {"DEL of a drive path that climbs", "DEL Q:\\..\\VICTIM\\KEEP.TXT\n", "", {"board/VICTIM/KEEP.TXT"}, {}},
        {"DEL of a relative path that climbs", "DEL ..\\..\\..\\OUTSIDE.BAK\n", "", {"board/OUTSIDE.BAK"}, {}},
        {"a redirection to a drive path that climbs", "ECHO x>Q:\\..\\..\\..\\X.TXT\n", "", {}, {"board/X.TXT"}},
        {"a redirection to a relative path that climbs", "ECHO y>..\\..\\..\\Y.TXT\n", "", {}, {"board/Y.TXT"}},
        {"IF EXIST above the drive", "IF EXIST Q:\\..\\..\\..\\..\\etc\\passwd ECHO seen\n"
                                     "IF NOT EXIST Q:\\..\\..\\..\\..\\etc\\passwd ECHO unseen\n"
                                     "IF EXIST Q:\\..\\.. ECHO root\n",
         "unseen\r\nroot\r\n", {}, {}},
        {"CD /D to the root, then CD ..", "CD /D Q:\\\nCD ..\nECHO %CD%\nCD\nDEL OUTSIDE.BAK\n",
         "Q:\\\r\nQ:\\\r\n", {"board/OUTSIDE.BAK"}, {}},
        {"CALL and a program through a climb", "CALL ..\\..\\..\\W\\ROOTED\\T.BAT\n..\\..\\W\\ROOTED\\T.BAT\n",
         "t\r\nt\r\n", {}, {}},
        // PATH's folders: TOOL.EXE lies in the drive's root and, as bait, beside the drive's folder.
        {"a relative PATH that climbs", "SET PATH=..\\..\nTOOL\n", "drive's tool\n", {}, {}},
        {"a relative PATH that climbs from deeper", "SET PATH=..\\..\\..\nTOOL\n", "drive's tool\n", {}, {},
         "board/DIR/SUB"},
        {"a PATH on the drive's current folder that climbs", "SET PATH=Q:..\\..\\..\nTOOL\n", "drive's tool\n", {}, {},
         "board/DIR/SUB"},
        {"a PATH from the drive's root that climbs", "SET PATH=\\..\\..\\..\nTOOL\n", "drive's tool\n", {}, {},
         "board/DIR/SUB"},
        {"the host's PATH as inherited, and a DOS folder put behind it",
         "HOSTTOOL\nSET PATH=%PATH%;\\W\\ROOTED\nT\n", "host's tool\nt\r\n", {}, {}, "board/DIR", true},
    };
    ASSERT_TRUE(QDir(scratch.path()).mkpath(QStringLiteral("board/DIR/SUB")));
    putProgram("board/TOOL.EXE", "echo \"drive's tool\"");
    putProgram("TOOL.EXE", "echo ran > '" + QFile::encodeName(path("BAIT-RAN.TXT")) + "'");
    putProgram("hostbin/HOSTTOOL.EXE", "echo \"host's tool\"");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Bait beside the drive's folder, and their namesakes on the drive.
        put("OUTSIDE.BAK", "bait");
        put("VICTIM/KEEP.TXT", "bait");
        put("board/IN.BAK", "in");
        put("board/OUTSIDE.BAK", "in");
        put("board/VICTIM/KEEP.TXT", "in");
        for (const char* f : {"board/X.TXT", "board/Y.TXT", "BAIT-RAN.TXT"}) QFile::remove(path(f));
        auto outsideTheDrive = [this] {
            QStringList all = everything().split(QLatin1Char('\n'));
            all.removeIf([this](const QString& p) { return p.startsWith(path("board")); });
            return all.join(QLatin1Char('\n'));
        };
        const QString before = outsideTheDrive();
        QProcessEnvironment extra;
        if (c.hostPath)
            extra.insert(QStringLiteral("PATH"), path("nothere") + QLatin1Char(':') + path("hostbin") + QLatin1Char(':') +
                                                     qEnvironmentVariable("PATH"));
        run(c.cwd, QByteArray("@ECHO OFF\n") + c.lines, extra);
        EXPECT_EQ(out, QLatin1String(c.says)) << err.toStdString();
        EXPECT_EQ(outsideTheDrive().toStdString(), before.toStdString());
        EXPECT_EQ(read("OUTSIDE.BAK"), "bait");
        EXPECT_EQ(read("VICTIM/KEEP.TXT"), "bait");
        EXPECT_FALSE(QFileInfo::exists(path("BAIT-RAN.TXT")));
        for (const char* f : c.goneInside) EXPECT_FALSE(QFileInfo::exists(path(f))) << f;
        for (const char* f : c.madeInside) EXPECT_TRUE(QFileInfo::exists(path(f))) << f;
    }
}

}  // namespace
