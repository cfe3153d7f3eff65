/*
 * Shows the server's state in the desktop notification area and routes the icon's clicks back
 * through the window. TrayIcon fills a TrayIconData record with a fixed-width tip and passes it to
 * a TrayBackend, which is DesktopTray unless a test supplies another. The backend's notify
 * callback turns each activation into a code, scales it to a horizontal coordinate and feeds it
 * through Form_MouseMove, which decodes it in trayNotify. The thirteen-entry popup menu is
 * addressed by position, so mnuTrayArray_Click, SetTrayStateEntries and setPagerCaption all depend
 * on the order of its captions. Errors inside the tray routines are trapped and end in 0 or a
 * message box.
 */
#include "server/console/TrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSystemTrayIcon>
#include <stdexcept>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "server/console/StatusConsole.h"
#include "server/console/ToolsContext.h"
#include "server/core/MainWindow.h"
#include "server/core/ServerConfig.h"
#include "server/core/ServerGlobals.h"
#include "shared/CommonFunctions.h"
#include "shared/ui/PopupMenus.h"
#include "shared/ui/ProgramIcons.h"
#include "shared/ui/Ui.h"

// ---- the record -------------------------------------------------------------

void TrayIconData::setTip(const QString& text) {
    // The text is encoded as Windows-1252, ended with a NUL, padded with blanks to kTipBytes and
    // cut at kTipBytes; because the padding follows the NUL, tip() drops it.
    QByteArray b = plat::toCp1252(text);
    b.append('\0');
    if (b.size() < kTipBytes) b.append(QByteArray(kTipBytes - b.size(), ' '));
    szTip = b.left(kTipBytes);
}

QString TrayIconData::tip() const {
    // Reads up to the first NUL; a field with no NUL is decoded whole.
    const qsizetype nul = szTip.indexOf('\0');
    return plat::fromCp1252(nul < 0 ? szTip : szTip.left(nul));
}

// ---- pictures ---------------------------------------------------------------

QIcon trayPicture(int iconId) {
    // The program's own disc, with a red (stopped) or yellow (offline) cross.
    QPixmap pm = serverEmblem(32);
    // 102 (stopped) gets a red cross and 103 (offline) a yellow one, as CheckIcon picks them; any
    // other id, such as 101 (online), leaves the emblem bare.
    if (iconId == 102 || iconId == 103) {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(iconId == 102 ? QColor(220, 20, 20) : QColor(240, 200, 0), 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 6), QPointF(26, 26));
        p.drawLine(QPointF(26, 6), QPointF(6, 26));
    }
    return QIcon(pm);
}

// ---- the desktop's tray -----------------------------------------------------

DesktopTray::DesktopTray() = default;

// False before the first add, since icon_ is created only there.
bool DesktopTray::shown() const { return icon_ && icon_->isVisible(); }

void DesktopTray::apply(const TrayIconData& d) {
    icon_->setIcon(trayPicture(d.hIcon));
    QString tip = d.tip();
    // extendedTip separates its lines with CR LF; the tool tip gets plain newlines.
    tip.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    icon_->setToolTip(tip);
}

// False when the icon is already shown (CheckIcon then modifies it instead), and also under the
// offscreen platform or when the desktop has no tray.
bool DesktopTray::add(const TrayIconData& d) {
    if (shown()) return false;
    if (QGuiApplication::platformName() == QLatin1String("offscreen") || !QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    if (!icon_) {
        icon_ = new QSystemTrayIcon(this);
        // Connected once, when icon_ is first made; a later hide and add reuses the same object
        // and connection.
        connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
            // The TrayIcon destructor clears notify, so activations after that are dropped.
            if (!notify) return;
            switch (r) {
            case QSystemTrayIcon::DoubleClick: notify(TrayLeftDoubleClick); break;
            case QSystemTrayIcon::Context: notify(TrayRightButtonUp); break;
            case QSystemTrayIcon::Trigger: notify(TrayMouseOver); break;
            default: break;
            }
        });
    }
    apply(d);
    icon_->show();
    return true;
}

bool DesktopTray::modify(const TrayIconData& d) {
    if (!shown()) return false;
    apply(d);
    return true;
}

bool DesktopTray::remove(const TrayIconData&) {
    if (!shown()) return false;
    // Only hidden, not deleted, so the next add shows the same object again.
    icon_->hide();
    return true;
}

// ---- the icon and its menu ----------------------------------------------------

namespace {

const QString kForm = QStringLiteral("frmMain");

// Runs a tray routine; a trapped error gives `failed`.
template <class F>
int trayCall(const QString& procedure, F&& f) {
    int result = 0;
    bool failed = false;
    // The exception is rethrown so that console::trapped handles it under `procedure`; the flag is
    // what makes this function return 0 afterwards.
    console::trapped(procedure, [&] {
        try {
            result = f();
        } catch (...) {
            failed = true;
            throw;
        }
    });
    if (failed) {
        // Any override cursor left by the failed routine is removed.
        if (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
        return 0;
    }
    return result;
}

}  // namespace

TrayIcon::TrayIcon(frmMain* window) : QObject(window), window_(window) {
    // The default backend goes in first, so notify is wired before the menu or any icon call
    // exists.
    setBackend(nullptr);

    mnuTray_ = new QMenu(QStringLiteral("Tray Options"), window);
    mnuTray_->setObjectName(QStringLiteral("mnuTray"));
    ui::listPopupMenu(window, mnuTray_);
    // Each "-" becomes a separator but still takes an index, so indices 3, 6 and 11 get no handler
    // and the positions match mnuTrayArray_Click.
    const char* const captions[] = {"Server Start", "Server Stop", "Server Offline", "-",  "Local Login",
                                    "Turn Pager On", "-", "Today's Callers", "Who's Online", "View BBS Log",
                                    "View ZELK32 Log", "-", "Exit"};
    for (int i = 0; i < 13; ++i) {
        QAction* a = QLatin1String(captions[i]) == QLatin1String("-") ? mnuTray_->addSeparator()
                                                                       : mnuTray_->addAction(QLatin1String(captions[i]));
        // Every entry shares this object name; the "index" property tells them apart.
        a->setObjectName(QStringLiteral("mnuTrayArray"));
        a->setProperty("index", i);
        if (!a->isSeparator())
            connect(a, &QAction::triggered, this,
                    [this, i] { console::trapped(QStringLiteral("mnuTrayArray_Click"), [this, i] { mnuTrayArray_Click(i); }); });
        items_ << a;
    }
    // The window opens Online.
    SetTrayStateEntries(false, true, true);
}

TrayIcon::~TrayIcon() {
    // backend_ is destroyed after this body runs, so clearing notify first keeps a late activation
    // from calling into a TrayIcon that is being destroyed.
    if (backend_) backend_->notify = nullptr;
}

void TrayIcon::setBackend(std::unique_ptr<TrayBackend> backend) {
    // Null installs a DesktopTray; either way the callback below is attached.
    backend_ = backend ? std::move(backend) : std::make_unique<DesktopTray>();
    backend_->notify = [this](int code) {
        // The code travels as x = code × twips per pixel, with y = 0; at 15 twips per pixel, code
        // 2 becomes x = 30, and Form_MouseMove gets 2 back from qRound(30 / 15).
        const double tpp = twipsPerPixelX(window_);
        Form_MouseMove(0, 0, code * tpp, 0);
    };
}

QAction* TrayIcon::item(int index) const { return items_.value(index); }

void TrayIcon::loadPicture(int iconId) { data_.hIcon = iconId; }

void TrayIcon::fillData(const QString& tip, int iconId) {
    data_.cbSize = TrayIconData::kSize;
    // The window id is cut to 32 bits, and it is 0 when there is no window.
    data_.hWnd = window_ ? quint32(window_->internalWinId()) : 0;
    data_.uID = 1;
    data_.uFlags = 7;
    data_.uCallbackMessage = 512;
    // -1 keeps the picture already in the record; the hover tip uses this to change only the text.
    if (iconId != -1) loadPicture(iconId);
    data_.setTip(tip);
}

int TrayIcon::AddIcon(const QString& tip, int iconId) {
    return trayCall(QStringLiteral("AddIcon"), [&] {
        fillData(tip, iconId);
        // 1 when the icon was shown; 0 when it was already shown, when there is no tray, or when
        // an error was trapped.
        return backend_->add(data_) ? 1 : 0;
    });
}

int TrayIcon::ModifyIcon(const QString& tip, int iconId) {
    return trayCall(QStringLiteral("ModifyIcon"), [&] {
        fillData(tip, iconId);
        return backend_->modify(data_) ? 1 : 0;
    });
}

int TrayIcon::RemoveIcon() {
    return trayCall(QStringLiteral("RemoveIcon"), [&] { return backend_->remove(data_) ? 1 : 0; });
}

int TrayIcon::CheckIcon() {
    return trayCall(QStringLiteral("CheckIcon"), [&] {
        QString tip;
        int icon = 0;
        // Any other state returns 0 and leaves the icon untouched.
        switch (ServerState) {
        case StateStopped: tip = QStringLiteral("ZELK32 - Stopped"), icon = 102; break;
        case StateOnline: tip = QStringLiteral("ZELK32 - Online"), icon = 101; break;
        case StateOffline: tip = QStringLiteral("ZELK32 - Offline"), icon = 103; break;
        default: return 0;
        }
        const int added = AddIcon(tip, icon);
        // AddIcon gives 0 while the icon is shown, so the icon is updated in place instead.
        return added != 0 ? added : ModifyIcon(tip, icon);
    });
}

QString TrayIcon::extendedTip() const {
    QString state;
    switch (ServerState) {
    case StateStopped: state = QStringLiteral("Stopped"); break;
    case StateOnline: state = QStringLiteral("Online"); break;
    case StateOffline: state = QStringLiteral("Offline"); break;
    default: break;
    }
    // The pager state is read from whether PAGER.FLG exists each time the tip is built.
    const bool pager = CheckFileExists(SysPaths.main.trimmed() + QStringLiteral("\\PAGER.FLG"));
    const qint64 seconds = StartTime.isValid() ? StartTime.secsTo(plat::Clock::now()) : 0;
    return QStringLiteral("ZELK32 - ") + state + QStringLiteral("\r\n") +
           (pager ? QStringLiteral("SysOp Pager: On") : QStringLiteral("SysOp Pager: Off")) +
           QStringLiteral("\r\nUptime: ") + CalcUptime(qint32(qBound(qint64(0), seconds, qint64(INT32_MAX))), true);
}

void TrayIcon::frontWithBeep() {
    QApplication::beep();
    if (!window_) return;
    window_->raise();
    window_->activateWindow();
}

void TrayIcon::Form_MouseMove(int, int, double x, double y) {
    bool failed = false;
    console::trapped(QStringLiteral("Form_MouseMove"), [&] {
        try {
            // The tray's notices come with 0 as the vertical coordinate; a
            // real mouse move over the window does not.
            if (y != 0) return;
            trayNotify(qRound(x / twipsPerPixelX(window_)));
        } catch (...) {
            failed = true;
            throw;
        }
    });
    // Unlike trayCall, a failure here also tells the sysop in a box.
    if (failed) {
        if (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
        ui::information(window_, QStringLiteral("ZELK32 - Error"), QStringLiteral("An error occurred with the System Tray menu."));
    }
}

void TrayIcon::trayNotify(int code) {
    if (!window_) return;
    switch (code) {
    case TrayMouseOver: {
        // The window owns this counter; the longer tip is written only while it is above 0, and
        // then it is reset, so later hovers do not rewrite it until the counter rises again.
        int& ticks = window_->tipTicks();
        if (ticks > 0) {
            ModifyIcon(extendedTip(), -1);
            ticks = 0;
        }
        break;
    }
    case TrayLeftDoubleClick:
        // With a dialog open, the window is only brought to the front with a beep, and the tray
        // does not hide it.
        if (DialogOpen)
            frontWithBeep();
        else
            toggleWindow();
        break;
    case TrayRightButtonUp:
        if (DialogOpen) {
            frontWithBeep();
            break;
        }
        window_->activateWindow();
        {
            // Right-aligned at the mouse.
            const QPoint at = QCursor::pos() - QPoint(mnuTray_->sizeHint().width(), 0);
            mnuTray_->popup(at);
        }
        break;
    default: break;
    }
}

void TrayIcon::toggleWindow() {
    // Restoring clears the minimised state, shows the window and scrolls the debug pane to its
    // end; otherwise the window is minimised and hidden, so only the tray brings it back.
    if (window_->isMinimized()) {
        window_->activateWindow();
        window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window_->show();
        if (QPlainTextEdit* pane = window_->debugPane()) {
            pane->moveCursor(QTextCursor::End);
            pane->ensureCursorVisible();
        }
        return;
    }
    window_->setWindowState(window_->windowState() | Qt::WindowMinimized);
    window_->hide();
}

void TrayIcon::SetTrayStateEntries(bool start, bool stop, bool offline) {
    // Entries 0 to 2 are Server Start, Stop and Offline, in the order of the captions.
    items_[0]->setEnabled(start);
    items_[1]->setEnabled(stop);
    items_[2]->setEnabled(offline);
}

void TrayIcon::setPagerCaption(bool pagerOn) {
    // Entry 5 is the pager entry.
    items_[5]->setText(pagerOn ? QStringLiteral("Turn Pager Off") : QStringLiteral("Turn Pager On"));
}

// Most entries trigger the window's menu actions by object name, so they run the same handlers as
// the menus; the separator indices 3, 6 and 11 fall to the default and do nothing.
void TrayIcon::mnuTrayArray_Click(int index) {
    if (!window_) return;
    switch (index) {
    case 0: window_->mnuFileServerStart_Click(); break;
    case 1: window_->mnuFileServerStop_Click(); break;
    case 2: window_->mnuFileServerOffline_Click(); break;
    case 4: console::triggerAction(window_, QStringLiteral("mnuToolsLogin")); break;
    case 5:
        if (StatusConsole* c = StatusConsole::of(window_)) c->mnuToolsPager();
        break;
    case 7: console::triggerAction(window_, QStringLiteral("mnuViewCallers")); break;
    case 8: console::triggerAction(window_, QStringLiteral("mnuViewWhosOnline")); break;
    case 9: console::triggerAction(window_, QStringLiteral("mnuViewBbsBbsLog")); break;
    case 10: console::triggerAction(window_, QStringLiteral("mnuViewZ32Zelk32Log")); break;
    case 12: window_->mnuFileExit_Click(); break;
    default: break;
    }
}
