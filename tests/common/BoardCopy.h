#pragma once
// A board copied file by file for a run of its own (a fault sweep's step),
// and a helper process attached to the board a test named.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "shared/Globals.h"
#include "shared/Record.h"
#include "shared/RecordsCore.h"

namespace fixture {

// The board copied file by file (the same bytes, fresh files), its
// SYSPATHS.CFG naming the copy's own folders.
inline void copyTree(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QDir(to).mkpath(QStringLiteral("."));
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(from).relativeFilePath(path);
        if (QFileInfo(path).isDir())
            QDir(to).mkpath(rel);
        else
            QFile::copy(path, to + QLatin1Char('/') + rel);
    }
    const QString cfg = to + QStringLiteral("/main/SYSPATHS.CFG");
    QFile in(cfg);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    SysPathsCfg p = rec::decodeRecord<SysPathsCfg>(in.readAll());
    in.close();
    for (QString* f : {&p.main, &p.script, &p.dat, &p.spare, &p.txt, &p.control, &p.temp, &p.db, &p.sysop, &p.fdx})
        *f = f->trimmed().replace(from, to);
    QFile out(cfg);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(rec::encodeRecord(p));
}

// The board of a helper run: the folder in ZELK_TEST_BOARD, its SYSPATHS.CFG.
inline void attachBoard() {
    const QString root = qEnvironmentVariable("ZELK_TEST_BOARD");
    ASSERT_FALSE(root.isEmpty());
    QDir::setCurrent(root + QStringLiteral("/main"));
    qint16 flag = 0;
    SysPaths = GetSysPathsCfg(true, flag);
    ASSERT_EQ(flag, 0);
}

}  // namespace fixture
