#include "tests/common/TempBoard.h"

#include <QFile>

#include "platform/Clock.h"
#include "shared/RecordFile.h"

QDateTime testNow() { return QDateTime(QDate(2026, 12, 14), QTime(5, 48, 6)); }

TempBoard::TempBoard() {
    oldCwd_ = QDir::currentPath();
    QDir root(dir_.path());
    const char* folders[] = {"main", "script", "dat", "spare", "txt", "control", "temp", "db", "sysop", "fdx"};
    for (const char* f : folders) root.mkpath(QString::fromLatin1(f));
    SysPathsCfg p = rec::freshRecord<SysPathsCfg>();
    p.main = path("main");
    p.script = path("script");
    p.dat = path("dat");
    p.spare = path("spare");
    p.txt = path("txt");
    p.control = path("control");
    p.temp = path("temp");
    p.db = path("db");
    p.sysop = path("sysop");
    p.fdx = path("fdx");
    write(QStringLiteral("main/SYSPATHS.CFG"), rec::encodeRecord(p));
    SysPaths = p;
    MainConfig = MainCfg{};
    QDir::setCurrent(path("main"));
    plat::Clock::setFixed(testNow());
}

TempBoard::~TempBoard() {
    QDir::setCurrent(oldCwd_);
    plat::Clock::reset();
    SysPaths = SysPathsCfg{};
}

QString TempBoard::path(const QString& folder, const QString& file) const {
    QString p = dir_.path() + QLatin1Char('/') + folder;
    if (!file.isEmpty()) p += QLatin1Char('/') + file;
    return p;
}

void TempBoard::write(const QString& relPath, const QByteArray& bytes) const {
    const QString full = dir_.path() + QLatin1Char('/') + relPath;
    QDir().mkpath(QFileInfo(full).path());
    QFile f(full);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

QByteArray TempBoard::read(const QString& relPath) const {
    QFile f(dir_.path() + QLatin1Char('/') + relPath);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

bool TempBoard::exists(const QString& relPath) const {
    return QFileInfo::exists(dir_.path() + QLatin1Char('/') + relPath);
}

QStringList TempBoard::errorLogLines() const {
    const QByteArray all = read(QStringLiteral("main/Z32ERROR.LOG"));
    QStringList out;
    for (const QByteArray& l : all.split('\n'))
        if (!l.isEmpty()) out << QString::fromLatin1(l).remove(QLatin1Char('\r'));
    return out;
}
