/*
 * Copies a board tree to a new folder and points the copy's SYSPATHS.CFG at it, builds a job that
 * reruns one test case of this program on such a copy, and in that rerun makes the copy current.
 * ZELK_TEST_BOARD carries the copy's root from the job to attachHelperBoard.
 */
#include "tests/common/BoardCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "shared/Globals.h"
#include "shared/Record.h"
#include "shared/RecordsCore.h"

void copyBoard(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QDir(to).mkpath(QStringLiteral("."));
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(from).relativeFilePath(path);
        if (QFileInfo(path).isDir()) {
            QDir(to).mkpath(rel);
            // The folder's mode too (a group's set-group-id folder, say).
            struct stat st {};
            if (::stat(QFile::encodeName(path).constData(), &st) == 0)
                ::chmod(QFile::encodeName(to + QLatin1Char('/') + rel).constData(), st.st_mode & 07777);
        } else
            QFile::copy(path, to + QLatin1Char('/') + rel);
    }
    const QString cfg = to + QStringLiteral("/main/SYSPATHS.CFG");
    QFile in(cfg);
    // A copy without a readable SYSPATHS.CFG keeps its copied files only.
    if (!in.open(QIODevice::ReadOnly)) return;
    SysPathsCfg p = rec::decodeRecord<SysPathsCfg>(in.readAll());
    in.close();
    // Each of the ten paths is trimmed and every occurrence of `from` becomes `to`: with from
    // /tmp/a and to /tmp/b, "/tmp/a/dat" becomes "/tmp/b/dat"; a path not containing `from` stays
    // as it is.
    for (QString* f : {&p.main, &p.script, &p.dat, &p.spare, &p.txt, &p.control, &p.temp, &p.db, &p.sysop, &p.fdx})
        *f = f->trimmed().replace(from, to);
    QFile out(cfg);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write(rec::encodeRecord(p));
}

faults::Job boardHelperJob(const QString& root, const QString& suite, const QString& test) {
    faults::Job j;
    j.program = QCoreApplication::applicationFilePath();
    // Only the one case runs, and disabled cases are let run, so the helper case runs though it is
    // disabled.
    j.args = {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + suite + QLatin1Char('.') + test};
    j.workDir = root + QStringLiteral("/main");
    j.env.insert(QStringLiteral("ZELK_TEST_BOARD"), root);
    j.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return j;
}

bool attachHelperBoard() {
    const QString root = qEnvironmentVariable("ZELK_TEST_BOARD");
    if (root.isEmpty() || !QDir::setCurrent(root + QStringLiteral("/main"))) return false;
    qint16 flag = 0;
    SysPaths = GetSysPathsCfg(true, flag);
    // True only when GetSysPathsCfg left the flag at zero.
    return flag == 0;
}
