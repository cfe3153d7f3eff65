#pragma once
// frmMain, the server's main window: start-up and shut-down, the server
// states of the File menu, the listening socket with the accept path, and
// the five timers with the node watcher.
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <memory>

#include "server/core/ConsoleHooks.h"
#include "server/core/TelnetListener.h"
#include "shared/RecordsStatus.h"

class QAction;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class AcceptedSocket;
class TelnetNegotiation;
class SingleCopy;
namespace plat {
class ProcessEndWatch;
}

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    enum class LoadResult { Running, EndProgram };
    // The start-up sequence; EndProgram when the program must end at once
    // (a second copy, the board's files cannot be found, a stop asked for
    // meanwhile, or no listen port where that ends the server).
    LoadResult Form_Load(const QStringList& arguments);

    // The program's exit status: 0 after a shut-down, or why the server
    // refused to run.
    enum ExitStatus : int {
        ExitClean = 0,
        ExitBoardUnusable = 1,  // SYSPATHS.CFG, the main directory or MAIN.CFG cannot be used
        ExitNoListener = 2,     // the listen port cannot be opened (where that ends the server)
        ExitSecondCopy = 3,     // another copy runs
        ExitStopCutShort = 4,   // a SIGTERM's or SIGHUP's shut-down did not end in time (ShutdownSignals.h)
    };
    int exitStatus() const { return exitStatus_; }
    // Why the server refused to run, where no message box says it all (a
    // second copy, the end for want of a listener): one line for the
    // terminal; empty otherwise.
    QString refusal() const { return refusal_; }
    // A server nobody can see (no display) ends when it cannot listen,
    // rather than run on without taking callers.
    void setEndsWithoutListener(bool ends) { endsWithoutListener_ = ends; }

    // Terminate: the server is told to stop (SIGTERM): both questions count
    // as answered Yes without being asked. NoListener: the server ends
    // because it cannot listen; nothing is asked, and nodes running on from
    // an earlier server keep their callers.
    enum class CloseFrom { Menu, CloseBox, Terminate, NoListener };
    // The shut-down questions and work; false keeps the program running.
    bool Form_QueryUnload(CloseFrom from);
    // Closes the other windows and the listener; emits ended().
    void Form_Unload();
    // The shut-down has run (Form_Unload).
    bool unloaded() const { return unloaded_; }
    // True from the start of Form_Load until it returns.
    bool loading() const { return loading_; }
    // Run by Form_Load between its steps, once the server is on line: acts on
    // a stop asked for meanwhile (the shut-down signals), so that a stop is
    // never lost inside the start-up and no step of it runs after the stop.
    void setStopCheck(std::function<void()> check) { stopCheck_ = std::move(check); }

    // File menu.
    void mnuFileServerStart_Click();
    void mnuFileServerStop_Click();
    void mnuFileServerOffline_Click();
    void mnuFileReloadCfg_Click();
    void mnuFileExit_Click();
    // What follows the server-settings editor once it has closed.
    void afterServerSettings();

    // The listening socket; false when it could not be opened (the sysop
    // has been told why).
    bool OpenListenPort();
    quint16 listenPort() const;
    qint16 GetFreeSocket();
    void sckListen_ConnectionRequest(qintptr fd);

    // Timer ticks.
    void Timer1_Timer();
    void Timer2_Timer();
    void Timer3_Timer();
    void Timer4_Timer();
    void Timer5_Timer();
    QTimer& timer(int n);

    // The console's jobs; without a console each does nothing.
    void setHooks(std::unique_ptr<ConsoleHooks> hooks);
    ConsoleHooks& hooks() { return *hooks_; }
    // Narrows or widens the window's console as the saved window data says
    // (LoadDat); without a console only the window's width follows.
    void setLayoutButtons(std::function<void(bool shrunk)> buttons);

    QListWidget* nodeList() const { return lstNodelist; }
    // The tray tooltip throttle the housekeeping timer advances.
    int& tipTicks() { return TipTicks; }
    QPlainTextEdit* debugPane() const { return txtDebug; }
    // The status picture shown: 0 red (Stopped), 1 green (Online), 2 yellow (Offline).
    int statusPicture() const;
    bool menuEnabled(int state) const;

signals:
    // The shut-down has run: the program ends.
    void ended();
    // The window's destruction begins: what watches it lets go now.
    void going();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void buildWindow();
    void setStateEntries(int state);
    void CleanupOldVersion();
    void CleanupLastRun();
    // The temporaries of ours a killed save or job left in the folders the
    // server writes its settings and records in (removeOwnTemporaries).
    void RemoveKilledSavesTemporaries();
    void CheckPathStatement();
    void activateFromSecondCopy();
    // The board's log lines of an accepted caller, the node's channel
    // records and the telnet negotiation.
    void greetCaller(AcceptedSocket& sock, qint16 node, const QString& handle, const QString& address,
                     const QString& host);
    // Looks the caller's host name up beside the event loop, shows it to the
    // caller and then greets the caller; the socket is taken over.
    void lookUpHostName(AcceptedSocket& sock, qint16 node, const QString& handle, const QString& address);
    // Starts the caller's telnet negotiation beside any others; the node
    // start follows in finishCall when it is over.
    void NegotiateTelnet(AcceptedSocket& s, qint16 node, const QString& handle, const QString& address,
                         const QString& host);
    void finishCall(TelnetNegotiation& call, qint16 node, const QString& handle, const QString& address,
                    const QString& host);
    void refreshNodeList(bool empty);
    // The stop check between two steps of the start-up; true when the
    // server has unloaded there.
    bool stoppedDuringStartup();
    // Notes the window's place (LastTop, LastLeft) for the shut-down's SaveDat.
    void notePlace();
    // A tracked node whose board has ended (its window is gone) is reset,
    // purged and logged; `h` gets the window handle looked at.
    void freeIfEnded(qint16 node, qint32& h);
    // Frees the node the moment its board's process ends, not at the
    // watcher's next tick (which stays for what cannot be watched).
    void watchNode(qint16 node);
    // The node has had a caller in this run (started here, or seen running):
    // its end is told as a closed connection.
    void nodeInUse(qint16 node);
    void nodeProcessEnded(qint16 node, qint64 pid);

    QListWidget* lstNodelist = nullptr;
    QPlainTextEdit* txtDebug = nullptr;
    QLabel* picStatusGreen = nullptr;
    QLabel* picStatusYellow = nullptr;
    QLabel* picStatusRed = nullptr;
    QAction* mnuFileServerStart = nullptr;
    QAction* mnuFileServerStop = nullptr;
    QAction* mnuFileServerOffline = nullptr;

    TelnetListener* sckListen = nullptr;
    QTimer Timer1, Timer2, Timer3, Timer4, Timer5;
    std::unique_ptr<ConsoleHooks> hooks_;
    std::function<void(bool)> layoutButtons_;
    SingleCopy* singleCopy_ = nullptr;
    QHash<qint16, plat::ProcessEndWatch*> nodeWatches_;
    QSet<qint16> nodesInUse_;
    // The nodes whose last start failed after they were chosen (a file of
    // theirs the system refused, say): GetFreeSocket passes them over while
    // another is free, so that one node's trouble does not turn every
    // caller away.
    QSet<qint16> failedStarts_;
    // Nodes freed whose files would not go.
    QSet<qint16> unpurged_;

    StatKorbDat StatsCache;
    QDateTime ControlDatTime;
    int StatsTicks = 0, RefreshDelay = 0, TipTicks = 0;
    bool unloaded_ = false;
    bool loading_ = false;
    std::function<void()> stopCheck_;
    int exitStatus_ = ExitClean;
    QString refusal_;
    bool endsWithoutListener_ = false;
};
