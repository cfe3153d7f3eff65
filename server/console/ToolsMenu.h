#pragma once
// The main window's "&Tools" menu: the board's DOS tools and the database
// cleaner through small generated batch files guarded by flag files, the
// sysop pager, the network address lists, the companion Windows programs,
// and the timed jobs on demand. Entries whose editors or reports are not part
// of this server yet are present and disabled.
#include <QDateTime>
#include <QMenu>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/Process.h"

#include "server/console/ToolsContext.h"
#include "server/core/BatchFile.h"

class QAction;

namespace tools {

// The three DOS tools started through their batch files.
enum class DosTool { Pluvo, Setmoor, Qrx };

struct DosToolNames {
    QString word;     // flag word, also the batch and flag file's stem: "ZK32PLVO"
    QString program;  // "PLUVO.EXE"
    QString trap;     // handler name in the error log
};
DosToolNames dosToolNames(DosTool tool);

// The lines of a tool batch file (written with CR LF after each): header,
// "CD /D <main>", the flag, the tool, back to <main>, flag and batch deleted,
// "EXIT".
jobs::BatchText dosToolBatch(DosTool tool, const QDateTime& now);
// The cleaner's batch: "MOPPER.EXE /SUPERCLEAN", with " /OVERRIDE" when the
// sysop forces it while nodes are busy; when the cleaner fails, its error
// level is left in <main>\ZK32MOPR.LVL ("MOPPER <level>"), for the server
// to say once the batch has ended.
jobs::BatchText mopperBatch(bool override, const QDateTime& now);

// Starts a written tool batch (a board path) without waiting, in a window
// of its own with the show code; false with `error` when it did not start.
// Tests replace it to look at the batch before it runs; an empty one puts
// the real start back.
// The started process (its id, or why nothing started).
using BatchStarter = std::function<plat::StartedProcess(const QString& dosPath, int show)>;
void setBatchStarter(BatchStarter starter);

// What a click did, for the caller and the tests.
enum class Outcome { Started, StillRunning, Declined, Failed };

// "Pluvo", "Setmoor", "QRX": nothing while the tool's flag file exists;
// otherwise the batch is written and started in a normal window with focus.
Outcome runDosTool(DosTool tool);

// "&Cleanup Databases": nothing while ZK32MOPR.FLG exists; with a busy node
// the sysop is asked whether to force it; the batch starts minimised without
// focus.
Outcome runMopper(QWidget* owner, const std::function<bool()>& anyNodeBusy);

// The mail server's user number: 1 when <main>\DRONE32.CFG is missing, else
// the 32-bit number at byte 232 of its record 1 (250 bytes). False with
// `error` naming the file when it is there but cannot be read: its number is
// then unknown, not 1.
bool droneUserNumber(qint32& user, QString& error);

// "Create HANDLES.&UIP" / "Create HANDLES.&FID": question, rebuild with the
// mail server's user number, confirmation. False when the sysop said No, or
// when the user number cannot be read (told in a box; nothing is made).
bool createHandles(QWidget* owner, bool fid);

// "&User Editor": the user list, modally, with DialogOpen set while it is
// open.
void showUserEditor(QWidget* owner);

// The pager entry: with the caption "Turn &Pager On" PAGER.FLG is written
// with "On", otherwise it is deleted; the debug pane tells the new state.
void togglePager(const QString& caption);
// The caption the pager entry carries for the present PAGER.FLG.
QString pagerCaption();

// A companion program of the main directory opened through the shell;
// with `mustExist` only when the file is there.
void openCompanion(QWidget* owner, const QString& exe, bool mustExist, const QString& trap);

// "Create &File Area List Report": asks whether to list only requestable
// files, writes BBSFILES.TXT and, once it is written whole, offers to open it
// in the sysop's editor; a failure is shown instead.
void createFileList(QWidget* owner);

}  // namespace tools

// The menu itself. Actions carry the control names as object names
// (mnuToolsPager, mnuToolsZ32, mnuToolsSeperator2 ...), so that the main
// window can show and hide them as the installed programs require.
class ToolsMenu : public QObject {
    Q_OBJECT
public:
    ToolsMenu(QMenu* menu, ConsoleMenuContext context);

    QMenu* menu() const { return menu_; }
    QAction* action(const QString& name) const;
    // The pager entry's caption from PAGER.FLG.
    void updatePagerCaption();

private:
    QAction* add(QMenu* m, const QString& name, const QString& caption, std::function<void()> handler,
                 const QString& trap = QString());
    QMenu* submenu(const QString& name, const QString& caption);

    QPointer<QMenu> menu_;
    ConsoleMenuContext ctx_;
    QAction* pager_ = nullptr;
};
