#pragma once
// The server's place in the desktop's notification area: the tray icon with
// the picture of the server state and a tooltip, the mouse notices from the
// icon (over, left double-click, right button released), the tray menu, and
// hiding the main window while it is minimised.
//
// The icon goes through TrayBackend, so that tests can watch it. On a
// desktop it is Qt's QSystemTrayIcon; without a tray (the offscreen
// platform, or no tray on the desktop) every call is refused and the server
// runs on without an icon.
#include <QByteArray>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;
class frmMain;

// The notify-icon record handed to the tray on every add, modify and delete
// (88 bytes in the shell's layout; the handle members hold what stands for
// them here).
struct TrayIconData {
    static constexpr int kSize = 88;
    static constexpr int kTipBytes = 64;
    qint32 cbSize = kSize;
    quint32 hWnd = 0;
    qint32 uID = 1;
    qint32 uFlags = 7;             // callback message, icon and tip are valid
    qint32 uCallbackMessage = 512;  // the window's mouse-move message
    qint32 hIcon = 0;              // the picture last loaded (101, 102 or 103)
    QByteArray szTip = QByteArray(kTipBytes, ' ');

    // The text, one NUL, blanks to 64 bytes; a longer text is cut at 64.
    void setTip(const QString& text);
    // The text the tray shows: the field up to its first NUL.
    QString tip() const;
};

// Mouse notices from the icon, as the callback message's codes.
enum TrayCode : int { TrayMouseOver = 512, TrayLeftDoubleClick = 515, TrayRightButtonUp = 517 };

// The tray: add, modify and delete refuse (false) as the shell does - add
// when the icon is already there, modify and delete when it is not.
class TrayBackend {
public:
    virtual ~TrayBackend() = default;
    virtual bool add(const TrayIconData& d) = 0;
    virtual bool modify(const TrayIconData& d) = 0;
    virtual bool remove(const TrayIconData& d) = 0;
    // True while the icon is in the tray.
    virtual bool shown() const = 0;
    // Set by TrayIcon: the backend reports mouse notices through it.
    std::function<void(int code)> notify;
};

// The desktop's tray through QSystemTrayIcon. A double-click is 515, the
// context click 517; a plain left click stands for the mouse-over (512),
// which the desktop does not report.
class DesktopTray : public QObject, public TrayBackend {
    Q_OBJECT
public:
    DesktopTray();
    bool add(const TrayIconData& d) override;
    bool modify(const TrayIconData& d) override;
    bool remove(const TrayIconData& d) override;
    bool shown() const override;

private:
    void apply(const TrayIconData& d);
    QSystemTrayIcon* icon_ = nullptr;
};

// The three state pictures: 101 Online, 102 Stopped, 103 Offline.
QIcon trayPicture(int iconId);

class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(frmMain* window);
    ~TrayIcon() override;

    // Replaces the tray (tests); null puts the desktop's back.
    void setBackend(std::unique_ptr<TrayBackend> backend);
    TrayBackend& backend() { return *backend_; }
    const TrayIconData& data() const { return data_; }

    // iconId -1 keeps the picture last loaded.
    int AddIcon(const QString& tip, int iconId);
    int ModifyIcon(const QString& tip, int iconId);
    int RemoveIcon();
    // The icon for the server state; an icon lost from the tray comes back.
    int CheckIcon();

    // The tray's callback as the mouse-move message brings it: the code in
    // the horizontal coordinate (twips), 0 as the vertical.
    void Form_MouseMove(int button, int shift, double x, double y);
    // One notice from the tray.
    void trayNotify(int code);
    // "ZELK32 - <state>", the pager line and the uptime, CR LF between.
    QString extendedTip() const;
    // Restores a minimised main window, else minimises and hides it.
    void toggleWindow();

    // The tray menu "Tray Options" (items 0 to 12) and its handler.
    QMenu* menu() const { return mnuTray_; }
    QAction* item(int index) const;
    void mnuTrayArray_Click(int index);
    void SetTrayStateEntries(bool start, bool stop, bool offline);
    // Item 5's caption for the pager flag.
    void setPagerCaption(bool pagerOn);

private:
    void loadPicture(int iconId);
    // The icon's data for an add or a change: this window, icon 1, its
    // message, the picture (kept for -1) and the tip.
    void fillData(const QString& tip, int iconId);
    void frontWithBeep();

    QPointer<frmMain> window_;
    std::unique_ptr<TrayBackend> backend_;
    TrayIconData data_;
    QMenu* mnuTray_ = nullptr;
    QList<QAction*> items_;
};
