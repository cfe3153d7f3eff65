#pragma once
// The command interpreter in a scratch folder, with a program of every name
// of its own first on the host's PATH that notes it ran (TRAPS.LOG): the
// fixture of the tests of its commands and of their forms.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <string>

#include "platform/Process.h"

namespace interpreter_test {

// The command names of the Windows interpreter, and the program the
// generated poll batch pipes into.
inline const char* const kNames[] = {"ASSOC", "BREAK", "CALL",   "CD",    "CHDIR",  "CLS",    "COLOR",    "COPY",  "DATE",
                              "DEL",   "DIR",   "ECHO",   "ENDLOCAL", "ERASE", "EXIT", "FOR",      "FTYPE", "GOTO",
                              "IF",    "MD",    "MKDIR",  "MKLINK", "MOVE",  "PATH",   "PAUSE",  "POPD",     "PROMPT",
                              "PUSHD", "RD",    "REM",    "REN",    "RENAME", "RMDIR", "SET",    "SETLOCAL", "SHIFT",
                              "START", "TIME",  "TITLE",  "TYPE",   "VER",   "VERIFY", "VOL",    "FIND"};

// A scratch folder: the drive C: (drive/, current folder drive/MAIN/SUB),
// the folder that holds it, where ".." past the drive's root would lead, and
// traps/, first on the host's PATH, with a program for every name in both
// cases that notes its call in TRAPS.LOG.
class Interpreter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        for (const char* d : {"drive/MAIN/SUB", "drive/OTHER", "traps"}) ASSERT_TRUE(QDir(scratch.path()).mkpath(d));
        for (const char* name : kNames)
            for (const QString& n : {QString::fromLatin1(name), QString::fromLatin1(name).toLower()}) {
                const QString p = path("traps/") + n;
                QFile f(p);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("#!/bin/sh\necho \"$0 $*\" >> \"" + QFile::encodeName(path("TRAPS.LOG")) + "\"\nexit 0\n");
                f.close();
                ASSERT_TRUE(f.setPermissions(f.permissions() | QFile::ExeOwner));
            }
        // The bait: beside the drive, in its root, in a folder of its own.
        for (const char* b : {"BAIT.TXT", "drive/BAIT.TXT", "drive/OTHER/BAIT.TXT"}) put(b, "bait");
    }

    QString path(const char* rel) const { return scratch.path() + QLatin1Char('/') + QLatin1String(rel); }
    void put(const char* rel, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path(rel)).path()));
        QFile f(path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const char* rel) const {
        QFile f(path(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }
    bool baitIntact() const {
        for (const char* b : {"BAIT.TXT", "drive/BAIT.TXT", "drive/OTHER/BAIT.TXT"})
            if (read(b) != "bait") return false;
        return true;
    }

    struct Result {
        QByteArray out, err;
        int code = -1;
    };
    // Runs `lines` as MAIN.BAT in C:\MAIN\SUB, unseen (its reports go to
    // REFUSED.LOG too).
    Result run(const QByteArray& lines, const QStringList& args = {}) {
        QByteArray text = lines;
        text.replace("\n", "\r\n");
        put("drive/MAIN/SUB/MAIN.BAT", text);
        Result r;
        const QString cmd = plat::findProgram(QStringLiteral("CMD.EXE"));
        EXPECT_FALSE(cmd.isEmpty()) << "CMD.EXE is built next to the tests";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELK_DRIVE_C"), path("drive"));
        env.insert(QStringLiteral("PATH"), path("traps") + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("ZELK_REFUSED_LOG"), path("REFUSED.LOG"));
        env.insert(QStringLiteral("ZELK_WINDOWS"), path("windows"));
        for (const char* v : {"ZELK_BATCH_LINE", "CD", "ERRORLEVEL", "ZELK_WINDOW", "ZELK_KEYS"}) env.remove(QLatin1String(v));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(path("drive/MAIN/SUB"));
        p.start(cmd, QStringList{QStringLiteral("/C"), QStringLiteral("MAIN.BAT")} + args);
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(20000));
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        r.code = p.exitCode();
        return r;
    }

    QTemporaryDir scratch;
};


// The name of a row's case in a test's name.
inline std::string nameOf(const char* s) {
    std::string out;
    for (; *s; ++s) out += std::isalnum(static_cast<unsigned char>(*s)) ? *s : '_';
    return out;
}

}  // namespace interpreter_test
