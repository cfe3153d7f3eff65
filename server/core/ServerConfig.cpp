#include "server/core/ServerConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QWidget>
#include <optional>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/DosPath.h"
#include "platform/IniFile.h"
#include "platform/WholeFile.h"
#include "server/core/DebugPane.h"
#include "server/core/EventLog.h"
#include "server/core/ServerGlobals.h"
#include "shared/CommonFunctions.h"
#include "shared/ErrorLog.h"
#include "shared/FaultOnce.h"
#include "shared/Globals.h"
#include "shared/RecordFile.h"
#include "shared/RecordsCore.h"
#include "shared/ui/Ui.h"
#include "shared/Z32Data.h"
#include "platform/PathState.h"
#include "shared/ReadableFiles.h"

namespace {

const QString kModule = QStringLiteral("modZELK32");

// The three lines every failing routine of this module writes.
void trap(const QString& procedure, const QString& what, const QString& error) {
    DebugText(QStringLiteral("Error: Error While ") + what);
    Zelk32Log(QStringLiteral("Error While ") + what);
    ErrorLog(procedure, ProgramVersion, kModule, error);
}

// The same for a failure that comes back at every minute's reload: the three
// lines once, until the step goes through again.
void trapOnce(bool ok, const QString& key, const QString& procedure, const QString& what, const QString& error) {
    if (!tellOnce(ok, key, procedure, kModule, error)) return;
    DebugText(QStringLiteral("Error: Error While ") + what);
    Zelk32Log(QStringLiteral("Error While ") + what);
}

const QString kReload = QStringLiteral("reload the server's settings");
const QString kSysPaths = QStringLiteral("SYSPATHS.CFG");
const QString kMainCfg = QStringLiteral("MAIN.CFG");
const QString kZelkCfg = QStringLiteral("ZELK32.CFG");

QString cfgPath() { return dataFile(BoardDir::Main, QStringLiteral("ZELK32.CFG")); }
QString datPath() { return dataFile(BoardDir::Main, QStringLiteral("ZELK32.DAT")); }

// The settings file holds a password: every write replaces it whole through
// the writer of the sysops' files, record 1 new and whatever follows it as it was.
bool writeCfgRecord(const Zelk32Cfg& r, QString& error) {
    const QString path = cfgPath();
    const plat::ResolvedPath p = plat::resolveDosPath(path);
    if (!p.ok()) {
        error = plat::pathFault(QStringLiteral("Cannot write"), path);
        return false;
    }
    QByteArray bytes = rec::encodeRecord(r);
    // What follows the record in the file stays; a new file has nothing after
    // it. A folder in its place is left to the write to report.
    const plat::WholeFile old = plat::readWholeFile(p.host, plat::MissingFile::ReadsEmpty);
    if (!old.ok() && old.fault != plat::ReadFault::Folder) {
        error = plat::readFailure(old, path);
        return false;
    }
    bytes += old.bytes.mid(Zelk32Cfg::kLength);
    return plat::writeFileAtomic(p.host, bytes, error, plat::sysopsOnly());
}

// What the clamp boxes were last shown for, so that a reload that finds the
// same value again does not ask the sysop every minute.
struct ClampBoxes {
    std::optional<qint16> startBelowOne, startAboveMax;
};
ClampBoxes g_boxes;

void boxOnce(std::optional<qint16>& shownFor, qint16 value, const QString& text) {
    if (shownFor && *shownFor == value) return;
    shownFor = value;  // before the box: a reload nested in it stays quiet
    ui::information(nullptr, QStringLiteral("ZELK32 - Information"), text);
}

qint16 toInt16(int v) { return qint16(qBound(-32768, v, 32767)); }

// The clamps of a loaded record, in memory only; sums in full integers so
// that a large member cannot overflow the check meant to limit it.
void clamp(Zelk32Cfg& c, qint16 maxchannelno) {
    if (c.startnode < 1) {
        boxOnce(g_boxes.startBelowOne, c.startnode, QStringLiteral("Starting node is less than one!"));
        c.startnode = 1;
    } else {
        g_boxes.startBelowOne.reset();
    }
    if (c.startnode > 99) {
        boxOnce(g_boxes.startAboveMax, c.startnode,
                QStringLiteral("Starting node is greater than the maximum number of connections!"));
        c.startnode = 1;
    } else {
        g_boxes.startAboveMax.reset();
    }
    if (c.maxconnections < 1) c.maxconnections = 1;
    if (int(c.startnode) + int(c.maxconnections) - 1 > 100) c.maxconnections = toInt16(101 - int(c.startnode));
    if (int(c.startnode) + int(c.maxconnections) - 1 > int(maxchannelno))
        c.maxconnections = toInt16(int(maxchannelno) - int(c.startnode) + 1);
    if (c.maxlogsize < 0)
        c.maxlogsize = 1048576;
    else if (c.maxlogsize >= 1 && c.maxlogsize <= 1023)
        c.maxlogsize = 1024;
    if (c.netfosssleep == 0) c.netfosssleep = 20;
    if (c.netfossdelay == 0) c.netfossdelay = 100;
    if (c.netfossbuffer == 0) c.netfossbuffer = 100;
}

// A missing file or folder the server cannot run without, or one that is
// there but cannot be read: the server never runs on settings it did not
// read. At start-up the sysop is told and the program ends; a later reload
// keeps what it has and tries again next time.
// `file` is the settings file whose load failed (the event log's line names
// it: "Error While Loading MAIN.CFG").
LoadCfgResult missing(CfgLoad kind, const QString& file, const QString& text) {
    if (kind == CfgLoad::Startup) {
        ui::error(nullptr, QStringLiteral("ZELK32 - Error"), text);
        return LoadCfgResult::EndProgram;
    }
    trapOnce(false, kReload, QStringLiteral("LoadCfg"), QStringLiteral("Loading ") + file, text);
    return LoadCfgResult::Failed;
}

LoadCfgResult loadFailed(const QString& file, const QString& error) {
    trapOnce(false, kReload, QStringLiteral("LoadCfg"), QStringLiteral("Loading ") + file, error);
    return LoadCfgResult::Failed;
}

Zelk32Cfg baseRecord() {
    Zelk32Cfg c = rec::freshRecord<Zelk32Cfg>();
    c.startnode = 1;
    c.telnetport = 23;
    c.maxconnections = 1;
    c.runminimized = 1;
    c.dailymaint = 1;
    c.eventbatch = 0;
    c.eventbatchdate = QLocale::c().toString(plat::Clock::today(), QStringLiteral("yyMMdd"));
    c.networktossing = 1;
    c.maxlogsize = 1048576;
    c.netfosssleep = 20;
    c.netfossdelay = 100;
    c.netfossbuffer = 100;
    c.updatetype = 3;
    c.updatecheckdate = QStringLiteral("000000");
    c.monitortimezone = 1;
    c.updatefreq = 1;
    c.refreshstatsinterval = 5;
    return c;
}

}  // namespace

Zelk32Cfg defaultZelk32Cfg() {
    Zelk32Cfg c = baseRecord();
    c.autoload = 1;
    c.autoconfig = 1;
    return c;
}

Zelk32Cfg upgradeZelk32Cfg() { return baseRecord(); }

LoadCfgResult LoadCfg(CfgLoad kind) {
    if (kind == CfgLoad::Startup) g_boxes = {};

    // The directory table of the current directory.
    QString unreadable;
    const BoardFile table = boardFileState(sysPathsCfgLayout().name, unreadable);
    if (table == BoardFile::Missing)
        return missing(kind, kSysPaths, QStringLiteral("Cannot find SYSPATHS.CFG! Make sure ZELK32 is in your ZELK main directory."));
    SysPathsCfg paths;
    if (table == BoardFile::Unreadable || !ReadSysPathsCfg(true, paths, unreadable))
        return missing(kind, kSysPaths, unreadable + QStringLiteral("! Make sure ZELK32 may read its ZELK main directory."));

    // A blank main directory would put the server's files at a root, and
    // the batch files the server writes name the board's folders, which the
    // command interpreter cannot read with a double quote in them.
    if (const QString why = sysPathsRefusal(paths, kServerDirs); !why.isEmpty())
        return missing(kind, kSysPaths, why + QStringLiteral(" Check your path settings in Setmoor."));
    // The main directory becomes the current one.
    const QString mainDir = paths.main.trimmed();
    // A main directory that is not there is an invalid one; one that cannot
    // be looked at is told with the system's reason below, as one that
    // cannot be entered is.
    const plat::PathState mainState = plat::pathState(plat::hostPath(mainDir));
    if (mainState.missing() || mainState.kind == plat::PathKind::File || mainState.kind == plat::PathKind::Other)
        return missing(kind, kSysPaths, mainDir + QStringLiteral(" is an invalid directory! Check your path settings in Setmoor."));
    const QString oldCwd = QDir::currentPath();
    if (::chdir(QFile::encodeName(plat::hostPath(mainDir)).constData()) != 0) {
        // A main directory the server cannot enter is no board to start on.
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        if (kind == CfgLoad::Startup)
            return missing(kind, kSysPaths, mainDir + QStringLiteral(" cannot be used as the main directory (") + why +
                                     QStringLiteral(")! Check your path settings in Setmoor."));
        return loadFailed(kSysPaths, QStringLiteral("Cannot change to the main directory ") + mainDir + QStringLiteral(": ") + why);
    }

    // The board's main configuration.
    const SysPathsCfg oldPaths = SysPaths;
    SysPaths = paths;
    auto keepOld = [&] {
        SysPaths = oldPaths;
        QDir::setCurrent(oldCwd);
    };
    const BoardFile main = boardFileState(mainCfgLayout().dosPath(), unreadable);
    if (main == BoardFile::Missing) {
        if (kind == CfgLoad::Reload) keepOld();
        return missing(kind, kMainCfg, QStringLiteral("Cannot find ") + mainDir +
                                 QStringLiteral("\\MAIN.CFG! Check your path settings in Setmoor."));
    }
    MainCfg mainCfg;
    if (main == BoardFile::Unreadable || !ReadMainCfg(mainCfg, unreadable)) {
        if (kind == CfgLoad::Reload) keepOld();
        return missing(kind, kMainCfg, unreadable + QStringLiteral("! Check the rights of the main directory's files."));
    }
    if (mainCfg.maxchannelno > 100) mainCfg.maxchannelno = 100;
    MainConfig = mainCfg;

    // A missing settings file is created with the defaults; only a missing
    // one: a file that is there but cannot be read is no reason to run on
    // defaults (a random port, no telnet nodes), nor is one that cannot be
    // made.
    QString error;
    const BoardFile settings = boardFileState(cfgPath(), unreadable);
    if (settings == BoardFile::Unreadable) return missing(kind, kZelkCfg, unreadable);
    if (settings == BoardFile::Missing && !writeCfgRecord(defaultZelk32Cfg(), error))
        return missing(kind, kZelkCfg, cfgPath() + QStringLiteral(" cannot be made: ") + error);

    // Read it: members the file does not hold whole take their
    // upgrade value, and a short file is completed on disk at once.
    const plat::WholeFile read = plat::readWholeFile(plat::hostPath(cfgPath()));
    if (!read.ok()) return missing(kind, kZelkCfg, plat::readFailure(read, cfgPath()));
    const QByteArray& whole = read.bytes;
    const qint64 length = whole.size();
    const QByteArray stored = whole.left(Zelk32Cfg::kLength);

    const QByteArray upgrade = rec::encodeRecord(upgradeZelk32Cfg());
    QByteArray image = upgrade;
    for (const rec::FieldSpan& f : rec::fieldTable<Zelk32Cfg>())
        if (f.offset + f.width <= stored.size())
            std::memcpy(image.data() + f.offset, stored.constData() + f.offset, size_t(f.width));
    Zelk32Cfg cfg = rec::decodeRecord<Zelk32Cfg>(image);
    const bool completed = length >= Zelk32Cfg::kLength || writeCfgRecord(cfg, error);
    trapOnce(completed, faultKey(QStringLiteral("complete"), cfgPath()), QStringLiteral("SaveCfg"),
             QStringLiteral("Saving ZELK32.CFG"), error);

    // Values out of range are clamped, in memory only.
    clamp(cfg, MainConfig.maxchannelno);
    ServerConfig = cfg;
    trapOnce(true, kReload, QString(), QString(), QString());
    return LoadCfgResult::Loaded;
}

bool WriteServerCfg(const Zelk32Cfg& r, QString& error) { return writeCfgRecord(r, error); }

bool SaveCfg(bool repeated) {
    QString error;
    const bool saved = writeCfgRecord(ServerConfig, error);
    if (repeated)
        trapOnce(saved, faultKey(QStringLiteral("save"), cfgPath()), QStringLiteral("SaveCfg"),
                 QStringLiteral("Saving ZELK32.CFG"), error);
    else if (!saved)
        trap(QStringLiteral("SaveCfg"), QStringLiteral("Saving ZELK32.CFG"), error);
    return saved;
}

// --- window data ------------------------------------------------------------

namespace {

QScreen* screenOf(const QWidget* w) {
    if (w && w->screen()) return w->screen();
    return QGuiApplication::primaryScreen();
}

void centre(const QSize& screen, const QSize& window) {
    WindowData.Top = (screen.height() - window.height()) / 2;
    WindowData.Left = (screen.width() - window.width()) / 2;
}

bool removeDat(QString& error) {
    const QString host = plat::hostPath(datPath());
    if (host.isEmpty() || plat::pathState(host).missing()) return true;
    return plat::removeFile(host, error);
}

}  // namespace

double twipsPerPixelX(const QWidget* w) {
    const QScreen* s = screenOf(w);
    return s && s->logicalDotsPerInchX() > 0 ? 1440.0 / s->logicalDotsPerInchX() : 15.0;
}

double twipsPerPixelY(const QWidget* w) {
    const QScreen* s = screenOf(w);
    return s && s->logicalDotsPerInchY() > 0 ? 1440.0 / s->logicalDotsPerInchY() : 15.0;
}

QSize WidgetWindowFrame::screenTwips() const {
    const QScreen* s = screenOf(window_);
    if (!s) return {};
    const QSize px = s->size();
    return QSize(qRound(px.width() * twipsPerPixelX(window_)), qRound(px.height() * twipsPerPixelY(window_)));
}

QSize WidgetWindowFrame::windowTwips() const {
    if (!window_) return {};
    const QSize px = window_->frameGeometry().size();
    return QSize(qRound(px.width() * twipsPerPixelX(window_)), qRound(px.height() * twipsPerPixelY(window_)));
}

void WidgetWindowFrame::setShrunk(bool shrunk) {
    if (window_) {
        const int width = qRound((shrunk ? kShrunkWidthTwips : kFullWidthTwips) / twipsPerPixelX(window_));
        window_->resize(width, window_->height());
    }
    if (buttons_) buttons_(shrunk);
}

void LoadDat(WindowFrame& frame) {
    centre(frame.screenTwips(), frame.windowTwips());
    WindowData.Shrunk = 0;
    QString error;
    if (ServerConfig.savewindowpos != 1) {
        if (!removeDat(error)) trap(QStringLiteral("LoadDat"), QStringLiteral("Loading ZELK32.DAT"), error);
        return;
    }
    // A missing file is made with the window's place; one that is there
    // but cannot be read is an error, never overwritten with that place.
    const BoardFile dat = boardFileState(datPath(), error);
    if (dat == BoardFile::Unreadable ||
        (dat == BoardFile::Missing && !rec::writeRecord(datPath(), 1, WindowData, error))) {
        trap(QStringLiteral("LoadDat"), QStringLiteral("Loading ZELK32.DAT"), error);
        return;
    }
    QByteArray image;
    if (!rec::readRecordBytes(datPath(), Zelk32Dat::kLength, 1, image, error)) {
        trap(QStringLiteral("LoadDat"), QStringLiteral("Loading ZELK32.DAT"), error);
        return;
    }
    WindowData = rec::decodeRecord<Zelk32Dat>(image);
    frame.setShrunk(WindowData.Shrunk != 0);
    const QSize screen = frame.screenTwips();
    const QSize window = frame.windowTwips();
    if (WindowData.Top > screen.height() || WindowData.Left > screen.width() || WindowData.Top < -window.height() ||
        WindowData.Left < -window.width())
        centre(screen, window);  // memory only: the file keeps its value until SaveDat
}

void SaveDat(WindowFrame& frame) {
    QString error;
    if (ServerConfig.savewindowpos != 1) {
        if (!removeDat(error)) trap(QStringLiteral("SaveDat"), QStringLiteral("Saving ZELK32.DAT"), error);
        return;
    }
    const QSize screen = frame.screenTwips();
    const QSize window = frame.windowTwips();
    const bool moved = LastTop != float(WindowData.Top) || LastLeft != float(WindowData.Left);
    const bool onScreen = -window.height() < LastTop && LastTop < screen.height() && -window.width() < LastLeft &&
                          LastLeft < screen.width();
    if (moved && onScreen) {
        WindowData.Top = qRound(LastTop);
        WindowData.Left = qRound(LastLeft);
    }
    if (!rec::writeRecord(datPath(), 1, WindowData, error))
        trap(QStringLiteral("SaveDat"), QStringLiteral("Saving ZELK32.DAT"), error);
}

void UpdateZ32Dat() {
    QString error;
    if (!StampZ32Dat(Z32Member::Server, ProgramVersion, error))
        trap(QStringLiteral("UpdateZ32Dat"), QStringLiteral("Updating Z32DATA.DAT"), error);
}

QString GetWindowsDir() { return plat::windowsDir(); }
