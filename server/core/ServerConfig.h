#pragma once
// The server's own settings (ZELK32.CFG), the main window's saved position
// (ZELK32.DAT) and the server's stamp in Z32DATA.DAT, with the routine that
// brings the whole configuration into memory.
#include <QSize>
#include <QString>
#include <functional>

#include "shared/Record.h"

class QWidget;

// Record 1 of <main>\ZELK32.CFG. It holds the listing-service password, so
// the file is kept readable by its owner only.
struct Zelk32Cfg : rec::RecordImage<148> {
    qint16 startnode = 0, telnetport = 0, maxconnections = 0, runminimized = 0, dailymaint = 0, eventbatch = 0;
    QString eventbatchdate;  // "yymmdd" of the last event-batch run
    qint16 lodestarenable = 0;
    QString lodestarusername, lodestarpassword;
    qint16 savewindowpos = 0, mintotray = 0, networktossing = 0, beeponconnect = 0, resolvehostname = 0;
    qint32 maxlogsize = 0;  // bytes above which ZELK32.LOG is moved aside; 0 never
    qint16 zelkevents = 0, autoload = 0, netfosssleep = 0, netfossdelay = 0, netfossbuffer = 0, ipmode = 0,
           autoconfig = 0, showeventwindow = 0, pathchecked = 0, updatetype = 0;
    QString updatecheckdate;  // "yymmdd" of the last scheduled updater start
    qint16 monitortimezone = 0, updatefreq = 0, closetotaskbar = 0, refreshstatsinterval = 0;

    template <class V> void fields(V& v) {
        v.i16(0, startnode);
        v.i16(2, telnetport);
        v.i16(4, maxconnections);
        v.i16(6, runminimized);
        v.i16(8, dailymaint);
        v.i16(10, eventbatch);
        v.text(12, 6, eventbatchdate);
        v.i16(18, lodestarenable);
        v.text(20, 40, lodestarusername);
        v.text(60, 40, lodestarpassword);
        v.i16(100, savewindowpos);
        v.i16(102, mintotray);
        v.i16(104, networktossing);
        v.i16(106, beeponconnect);
        v.i16(108, resolvehostname);
        v.i32(110, maxlogsize);
        v.i16(114, zelkevents);
        v.i16(116, autoload);
        v.i16(118, netfosssleep);
        v.i16(120, netfossdelay);
        v.i16(122, netfossbuffer);
        v.i16(124, ipmode);
        v.i16(126, autoconfig);
        v.i16(128, showeventwindow);
        v.i16(130, pathchecked);
        v.i16(132, updatetype);
        v.text(134, 6, updatecheckdate);
        v.i16(140, monitortimezone);
        v.i16(142, updatefreq);
        v.i16(144, closetotaskbar);
        v.i16(146, refreshstatsinterval);
    }
};

// The record a new ZELK32.CFG starts with (eventbatchdate today).
Zelk32Cfg defaultZelk32Cfg();
// The values members take that an older, shorter file does not hold whole
// (autoload and autoconfig 0 here, not 1).
Zelk32Cfg upgradeZelk32Cfg();

// Record 1 of <main>\ZELK32.DAT. Positions are twips (1/1440 inch).
struct Zelk32Dat : rec::RecordImage<12> {
    qint32 Top = 0, Left = 0;
    qint16 Minimized = 0;  // 1 while the main window is minimised
    qint16 Shrunk = 0;     // non-zero: the narrow window (6825 twips), else full width (10200)
    template <class V> void fields(V& v) {
        v.i32(0, Top);
        v.i32(4, Left);
        v.i16(8, Minimized);
        v.i16(10, Shrunk);
    }
};

constexpr qint32 kFullWidthTwips = 10200;
constexpr qint32 kShrunkWidthTwips = 6825;

// --- LoadCfg -------------------------------------------------------------------

enum class CfgLoad {
    Startup,  // the program's first load: a missing SYSPATHS.CFG, main directory
              // or MAIN.CFG ends the program
    Reload,   // any later load: the configuration in memory stays as it is
};

enum class LoadCfgResult {
    Loaded,      // everything read (clamps applied)
    Failed,      // an error was written to the debug pane, event log and error log;
                 // what could not be loaded kept its previous value
    EndProgram,  // start-up only: the sysop was told why; the caller ends the program
};

// Reads SYSPATHS.CFG from the current directory, checks the main directory
// and makes it current, reads MAIN.CFG (maxchannelno cut to 100) and
// ZELK32.CFG (created with defaults, upgraded from a shorter file, clamped in
// memory). The clamp message boxes are shown once per distinct offending
// value: a reload that finds the same value again stays quiet.
LoadCfgResult LoadCfg(CfgLoad kind = CfgLoad::Reload);

// Writes ServerConfig as record 1 of <main>\ZELK32.CFG (owner-only file).
// False when it could not. A failure is told every time, or, for a save
// tried again and again (`repeated`), once until a save goes through.
bool SaveCfg(bool repeated = false);
// Writes the given settings the same way; false with `error` on failure,
// for callers that report it themselves (the settings editor).
bool WriteServerCfg(const Zelk32Cfg& r, QString& error);

// --- window data ---------------------------------------------------------------

// What LoadDat and SaveDat need of the main window, in twips.
class WindowFrame {
public:
    virtual ~WindowFrame() = default;
    virtual QSize screenTwips() const = 0;  // width, height of the screen
    virtual QSize windowTwips() const = 0;  // width, height of the main window
    // Narrow (6825 twips) or full width (10200), with the expand and shrink
    // buttons to match.
    virtual void setShrunk(bool shrunk) = 0;
};

// Fills WindowData: centred by default; with savewindowpos 1 from ZELK32.DAT
// (created centred when missing; an off-screen position is centred again in
// memory only); otherwise ZELK32.DAT is deleted.
void LoadDat(WindowFrame& frame);
// With savewindowpos 1 takes over LastTop/LastLeft when they lie on the
// screen and writes ZELK32.DAT; otherwise deletes ZELK32.DAT.
void SaveDat(WindowFrame& frame);

// Twips at the resolution of the screen the widget is on (the primary
// screen for none): 1440 per logical inch.
double twipsPerPixelX(const QWidget* w = nullptr);
double twipsPerPixelY(const QWidget* w = nullptr);

// A WindowFrame over a real window; `buttons` shows the expand and shrink
// buttons for the given state.
class WidgetWindowFrame : public WindowFrame {
public:
    WidgetWindowFrame(QWidget* window, std::function<void(bool shrunk)> buttons = {})
        : window_(window), buttons_(std::move(buttons)) {}
    QSize screenTwips() const override;
    QSize windowTwips() const override;
    void setShrunk(bool shrunk) override;

private:
    QWidget* window_;
    std::function<void(bool)> buttons_;
};

// --- version stamp and Windows directory -----------------------------------------

// Stamps ProgramVersion into the server's member of Z32DATA.DAT.
void UpdateZ32Dat();

// The folder that stands for the Windows directory (where the add-on kit's
// INI file and some optional programs live): plat::windowsDir(), so the
// optional programs and the add-on kit agree.
QString GetWindowsDir();
