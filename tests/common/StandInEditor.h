#pragma once
// A stand-in text editor for ZELK_EDITOR: a shell script that writes each
// argument it got on a line of its own, so a test sees exactly what the
// editor was started with.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QStringList>
#include <QTest>

#include "tests/common/TempBoard.h"

struct StandInEditor {
    explicit StandInEditor(const TempBoard& board) : script(board.path("temp", "editor.sh")) {
        QFile f(script);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.part\"\nmv \"$0.part\" \"$0.args\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The arguments of the last start (waits up to 10 s for it).
    QStringList arguments() const {
        QFile f(script + QStringLiteral(".args"));
        for (QDeadlineTimer t(10000); !f.exists() && !t.hasExpired();) QTest::qWait(20);
        if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("(editor not started)")};
        return QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString script;
};
