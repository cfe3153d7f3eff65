#pragma once
// frmMain: Ferro's main window. It lists the messages of one folder (the
// Received tab is the base EMAIL, the Sent tab SNTEMAIL) of the current
// user, newest first, and starts every action from there: open, print, save,
// delete or undelete, delete all, change the current user, refresh, about,
// exit. It keeps its place, size, column widths and sort order in
// FERRO.DAT, and rebuilds its list when the base is packed under it.
#include <QMainWindow>
#include <QPointer>
#include <functional>

#include "mailreader/FerroMessage.h"
#include "mailreader/FerroSettings.h"

class QAction;
class QMenu;
class QTabBar;
class QTimer;
class QToolBar;
class QTreeView;

namespace ferro {

class MessageListModel;
class frmOpenMessage;

// What the timer watches of the open base's header file: a file that
// shrinks, or is replaced by another one (packing renames the new file over
// the old), has had its messages renumbered.
struct BaseStamp {
    bool exists = false;
    qint64 size = 0;
    quint64 device = 0, inode = 0;
};
BaseStamp baseStamp(const QString& base);
bool renumbered(const BaseStamp& before, const BaseStamp& now);

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // The window's caption for the current user.
    static QString caption();

    ferro::MessageListModel* model() const { return model_; }
    const FerroDat& settings() const { return settings_; }
    bool busy() const { return Busy; }
    // Runs when a reader window has been made, before it is shown modally.
    void setReaderHook(std::function<void(frmOpenMessage*)> hook) { readerHook_ = std::move(hook); }

    QTabBar* tbsOptions = nullptr;
    QTreeView* ListView1 = nullptr;
    QToolBar* Toolbar1 = nullptr;
    QTimer* Timer1 = nullptr;
    QMenu* mnuPopUp = nullptr;
    QAction *mnuSaveAs = nullptr, *mnuChangeUser = nullptr, *mnuExit = nullptr, *mnuNew = nullptr,
            *mnuOpen = nullptr, *mnuPrint = nullptr, *mnuReply = nullptr, *mnuDelete = nullptr,
            *mnuDeleteAll = nullptr, *mnuAddressBook = nullptr, *mnuAddSender = nullptr, *mnuRefresh = nullptr,
            *mnuAbout = nullptr;
    QAction *popOpen = nullptr, *popPrint = nullptr, *popReply = nullptr, *popDelete = nullptr,
            *popRefresh = nullptr, *popAddSender = nullptr;

public slots:
    void RefreshList();
    void RefreshItem(int row);
    void RefreshAllItems();
    void ListView1_ColumnClick(int column);  // 1-based
    void Timer1_Timer();
    void mnuNew_Click();
    void mnuOpen_Click();
    void mnuReply_Click();
    void mnuAddressBook_Click();
    void mnuAddSender_Click();
    void mnuPrint_Click();
    void mnuSaveAs_Click();
    void mnuDelete_Click();
    void mnuDeleteAll_Click();
    void mnuChangeUser_Click();
    void mnuRefresh_Click();
    void popRefresh_Click();
    void mnuAbout_Click();
    void tbsOptions_Click(int index);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    void DeselectAll();
    void selectRow(int row);
    int selectedRow() const;
    void ListView1_ItemClick(int row);
    void DisableControls();
    void EnableControls();
    void applyCommandState();
    void applyColumnWidths();
    void keepSettings();
    void showPopUp(const QPoint& at);
    // A command found its message gone from the base (packed since the list
    // was read), or a mark found its record holding another message, and did
    // nothing: the list is read again, an open reader stops, and the sysop is
    // told in a box over `over` what was not done.
    void baseChanged(QWidget* over, Deed deed);
    // Finds `message` for a command (findMessage); false when it was not
    // found, and when it is gone, baseChanged.
    bool find(MessageRef& message, Deed deed, FoundMessage& found, bool withText = false);
    // Opens the composer as a reply to CurrentMessage once it is found
    // again; the reply's own rules (MessageSent) are the caller's.
    bool composeReply();

    ferro::MessageListModel* model_ = nullptr;
    FerroDat settings_;
    bool Busy = false;
    bool refreshing_ = false;  // RefreshList runs (it lets events through)
    bool disabled_ = false;    // DisableControls in force
    ferro::BaseStamp LastBaseSize;
    QPointer<frmOpenMessage> reader_;
    std::function<void(frmOpenMessage*)> readerHook_;
};

}  // namespace ferro
