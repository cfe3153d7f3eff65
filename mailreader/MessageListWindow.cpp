#include "mailreader/MessageListWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "mailreader/AddressBook.h"
#include "mailreader/AddressBookWindow.h"
#include "mailreader/ComposerWindow.h"
#include "mailreader/FerroAbout.h"
#include "mailreader/FerroHelpers.h"
#include "mailreader/FerroIcons.h"
#include "mailreader/FerroMarks.h"
#include "mailreader/FerroState.h"
#include "mailreader/FerroUserListing.h"
#include "mailreader/MessageListModel.h"
#include "mailreader/PrintSave.h"
#include "mailreader/ReaderWindow.h"
#include "msgbase/BaseStore.h"
#include "msgbase/MessageBase.h"
#include "platform/PathState.h"
#include "shared/CommonFunctions.h"
#include "shared/ReadableFiles.h"
#include "shared/EventPacer.h"
#include "shared/ui/ListBoxes.h"
#include "shared/ui/Ui.h"
#include "shared/ui/ProgramIcons.h"

namespace ferro {

using namespace ferro;

BaseStamp baseStamp(const QString& base) {
    BaseStamp s;
    const plat::FileId id = plat::fileId(mb::baseFiles(base).dat);
    s.exists = id.there;
    s.size = id.size;
    s.device = id.dev;
    s.inode = id.ino;
    return s;
}

bool renumbered(const BaseStamp& before, const BaseStamp& now) {
    if (now.size < before.size) return true;
    return before.exists && now.exists && (before.inode != now.inode || before.device != now.device);
}

namespace {
// RefreshList lets waiting events run between blocks of a long base, now
// and then rather than after every block.
void pauseForEvents() {
    static EventPacer pacer;
    pacer.tick();
}
}  // namespace

frmMain::frmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowIcon(programIcon(ProgramIcon::MailReader));
    model_ = new MessageListModel(this);

    auto action = [this](const char* text, const char* tip, const char* icon) {
        return ferroAction(this, text, tip, icon);
    };
    mnuSaveAs = action("Save &As...", nullptr, nullptr);
    mnuChangeUser = action("&Change Current User", nullptr, nullptr);
    mnuExit = action("E&xit", nullptr, nullptr);
    mnuNew = action("&New Message", "New Mail Message", "new");
    mnuOpen = action("&Open Message", "Open", "open");
    mnuPrint = action("&Print Message", "Print", "print");
    mnuReply = action("&Reply to Message", "Reply", "reply");
    mnuDelete = action("&Delete Message", "Delete", "delete");
    mnuDeleteAll = action("Delete A&ll Messages", "Delete All Messages", "email_delete");
    mnuAddressBook = action("Address &Book", "Address Book", "book");
    mnuAddSender = action("&Add Sender to Address Book", "Add Sender to Address Book", "book_add");
    mnuRefresh = action("&Refresh", "Refresh", "refresh");
    mnuAbout = action("&About", nullptr, nullptr);
    popOpen = action("Open", nullptr, nullptr);
    popPrint = action("Print", nullptr, nullptr);
    popReply = action("Reply", nullptr, nullptr);
    popDelete = action("Delete", nullptr, nullptr);
    popRefresh = action("Refresh", nullptr, nullptr);
    popAddSender = action("Add Sender to Address Book", nullptr, nullptr);

    connect(mnuSaveAs, &QAction::triggered, this, &frmMain::mnuSaveAs_Click);
    connect(mnuChangeUser, &QAction::triggered, this, &frmMain::mnuChangeUser_Click);
    connect(mnuExit, &QAction::triggered, this, &QWidget::close);
    connect(mnuNew, &QAction::triggered, this, &frmMain::mnuNew_Click);
    connect(mnuOpen, &QAction::triggered, this, &frmMain::mnuOpen_Click);
    connect(mnuReply, &QAction::triggered, this, &frmMain::mnuReply_Click);
    connect(mnuAddressBook, &QAction::triggered, this, &frmMain::mnuAddressBook_Click);
    connect(mnuAddSender, &QAction::triggered, this, &frmMain::mnuAddSender_Click);
    connect(popReply, &QAction::triggered, this, &frmMain::mnuReply_Click);
    connect(popAddSender, &QAction::triggered, this, &frmMain::mnuAddSender_Click);
    connect(mnuPrint, &QAction::triggered, this, &frmMain::mnuPrint_Click);
    connect(mnuDelete, &QAction::triggered, this, &frmMain::mnuDelete_Click);
    connect(mnuDeleteAll, &QAction::triggered, this, &frmMain::mnuDeleteAll_Click);
    connect(mnuRefresh, &QAction::triggered, this, &frmMain::mnuRefresh_Click);
    connect(mnuAbout, &QAction::triggered, this, &frmMain::mnuAbout_Click);
    connect(popOpen, &QAction::triggered, this, &frmMain::mnuOpen_Click);
    connect(popPrint, &QAction::triggered, this, &frmMain::mnuPrint_Click);
    connect(popDelete, &QAction::triggered, this, &frmMain::mnuDelete_Click);
    connect(popRefresh, &QAction::triggered, this, &frmMain::popRefresh_Click);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(mnuSaveAs);
    file->addAction(mnuChangeUser);
    file->addAction(mnuExit);
    QMenu* actions = menuBar()->addMenu(QStringLiteral("&Actions"));
    for (QAction* a : {mnuNew, mnuOpen, mnuPrint, mnuReply, mnuDelete, mnuDeleteAll, mnuAddressBook, mnuAddSender,
                       mnuRefresh})
        actions->addAction(a);
    menuBar()->addMenu(QStringLiteral("&Help"))->addAction(mnuAbout);

    Toolbar1 = addToolBar(QStringLiteral("Toolbar1"));
    Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
    Toolbar1->setMovable(false);
    Toolbar1->addAction(mnuNew);
    Toolbar1->addSeparator();
    Toolbar1->addAction(mnuOpen);
    Toolbar1->addAction(mnuPrint);
    Toolbar1->addSeparator();
    Toolbar1->addAction(mnuReply);
    Toolbar1->addAction(mnuDelete);
    Toolbar1->addAction(mnuDeleteAll);
    Toolbar1->addSeparator();
    Toolbar1->addAction(mnuAddressBook);
    Toolbar1->addAction(mnuAddSender);
    Toolbar1->addSeparator();
    Toolbar1->addAction(mnuRefresh);

    mnuPopUp = new QMenu(QStringLiteral("Options"), this);
    mnuPopUp->addAction(popOpen);
    mnuPopUp->addAction(popPrint);
    mnuPopUp->addSeparator();
    mnuPopUp->addAction(popReply);
    mnuPopUp->addAction(popDelete);
    mnuPopUp->addSeparator();
    mnuPopUp->addAction(popRefresh);
    mnuPopUp->addSeparator();
    mnuPopUp->addAction(popAddSender);

    auto* central = new QWidget(this);
    tbsOptions = new QTabBar(central);
    tbsOptions->setObjectName(QStringLiteral("tbsOptions"));
    tbsOptions->addTab(QStringLiteral("Received Email"));
    tbsOptions->setTabToolTip(0, QStringLiteral("Email sent to you."));
    tbsOptions->addTab(QStringLiteral("Sent Email"));
    tbsOptions->setTabToolTip(1, QStringLiteral("Email you sent to others."));
    tbsOptions->setExpanding(false);
    connect(tbsOptions, &QTabBar::currentChanged, this, &frmMain::tbsOptions_Click);

    ListView1 = new QTreeView(central);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(model_);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setIconSize(QSize(16, 16));
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->header()->setSectionsClickable(true);
    // The header shows the list's own "up" and "down" pictures, not the
    // style's arrow, which points the other way.
    ListView1->header()->setSortIndicatorShown(false);
    ListView1->header()->setStretchLastSection(false);
    ListView1->header()->setSectionsMovable(false);
    connect(ListView1->header(), &QHeaderView::sectionClicked, this,
            [this](int logical) {
                if (!disabled_) ListView1_ColumnClick(logical + 1);  // not in the middle of a rebuild
            });
    connect(ListView1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) { mnuOpen_Click(); });
    connect(ListView1, &QWidget::customContextMenuRequested, this, &frmMain::showPopUp);
    connect(ListView1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) ListView1_ItemClick(current.row());
            });

    auto* layout = new QVBoxLayout(central);
    layout->addWidget(tbsOptions);
    layout->addWidget(ListView1, 1);
    setCentralWidget(central);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &frmMain::Timer1_Timer);

    Form_Load();
}

frmMain::~frmMain() = default;

QString frmMain::caption() {
    return QStringLiteral("Ferro - ") + CurrentUserRecord.handle.trimmed() + QStringLiteral(" (#") +
           QString::number(CurrentUser) + QLatin1Char(')');
}

void frmMain::Form_Load() {
    Busy = true;
    settings_ = LoadDat();
    CurrentUser = 1;
    CurrentFolder = 1;
    CurrentListIndex = 0;
    CurrentMessage = {};
    ReplyMode = false;
    MessageSent = false;
    LastBaseSize = BaseStamp{};
    // A board with no users yet has no USERFILE.DAT: no fault to report.
    if (QString unreadable; boardFileState(userFileDatLayout().dosPath(), unreadable) == BoardFile::Missing) {
        CurrentUserRecord = User{};
    } else {
        qint16 flag = 0;
        CurrentUserRecord = GetUser(CurrentUser, flag);
    }
    setWindowTitle(caption());
    move(twipsToPixels(settings_.WindowLeft), twipsToPixels(settings_.WindowTop));
    resize(twipsToPixels(settings_.WindowWidth), twipsToPixels(settings_.WindowHeight));
    if (settings_.WindowState == 2) setWindowState(Qt::WindowMaximized);  // minimised is never applied
    applyColumnWidths();
    show();
    RefreshList();
    Timer1->start();
    Busy = false;
}

void frmMain::applyColumnWidths() {
    for (int c = 0; c < MessageListModel::ColumnCount; ++c)
        ListView1->setColumnWidth(c, twipsToPixels(settings_.ColumnWidths[size_t(c)]));
}

void frmMain::RefreshList() {
    if (refreshing_) return;
    refreshing_ = true;
    // A rebuild by the timer can fall inside a command that has the
    // controls off; they then stay off for that command to turn back on.
    const bool commandRunning = disabled_;
    DisableControls();
    ListView1->setUpdatesEnabled(false);
    const QString base = currentBase();
    // Taken before the read, so a packing during the read is seen next tick.
    LastBaseSize = baseStamp(base);
    QString error;
    bool ok = false;
    trapped("RefreshList", objectName(), [&] {
        ok = model_->load(base, CurrentUser, CurrentFolder != 1, error, &pauseForEvents);
        if (!ok) ErrorLog(QStringLiteral("RefreshList"), ProgramVersion, objectName(), error);
        applyColumnWidths();
        settings_.SortOrder = settings_.SortOrder == 1 ? 0 : 1;
        ListView1_ColumnClick(settings_.SortedColumn);
    });
    ListView1->setUpdatesEnabled(true);
    // The box names the file and the reason: an empty list is never shown
    // for a mailbox that could not be read.
    if (!ok)
        ui::error(this, QStringLiteral("Ferro Error"),
                  QStringLiteral("An error occurred while refreshing the list.") +
                      (error.isEmpty() ? QString() : QStringLiteral("\n\n") + error));
    ListView1->setFocus();
    DeselectAll();
    if (model_->rowCount() > 0) {
        int row = CurrentListIndex >= 1 ? CurrentListIndex - 1 : 0;
        row = qMin(row, model_->rowCount() - 1);
        selectRow(row);
        ListView1_ItemClick(row);
    }
    if (!commandRunning) EnableControls();
    refreshing_ = false;
}

void frmMain::RefreshItem(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    QString error;
    bool moved = false;
    if (!model_->refreshRows(currentBase(), row, row, error, &moved)) {
        ErrorLog(QStringLiteral("RefreshItem"), ProgramVersion, objectName(), error);
        ui::error(this, QStringLiteral("Ferro Error"), QStringLiteral("An error occurred while refreshing this item."));
        return;
    }
    // Packed since the list was read, and the timer has not seen it yet.
    if (moved) {
        RefreshList();
        return;
    }
    ListView1_ItemClick(row);
}

void frmMain::RefreshAllItems() {
    QString error;
    bool moved = false;
    if (!model_->refreshRows(currentBase(), 0, model_->rowCount() - 1, error, &moved))
        ErrorLog(QStringLiteral("RefreshAllItems"), ProgramVersion, objectName(), error);
    if (moved) RefreshList();
    const int row = selectedRow();
    if (row >= 0) ListView1_ItemClick(row);
}

void frmMain::baseChanged(QWidget* over, Deed deed) {
    if (reader_) reader_->disableAfterPack();
    RefreshList();
    ui::message(over, QString::fromLatin1(kBaseChangedTitle), baseChangedText(deed), ui::Icon::Warning);
}

bool frmMain::find(MessageRef& message, Deed deed, FoundMessage& found, bool withText) {
    found = findMessage(message, withText);
    if (found.found == Found::Gone) baseChanged(this, deed);
    return found.here();
}

bool frmMain::composeReply() {
    FoundMessage replied;
    if (!find(CurrentMessage, Deed::RepliedTo, replied)) return false;
    frmNewMessage composer(this);
    composer.exec();
    return true;
}

void frmMain::ListView1_ColumnClick(int k) {
    if (k < 1 || k > MessageListModel::ColumnCount) return;
    if (k != settings_.SortedColumn) settings_.SortOrder = 1;
    settings_.SortedColumn = qint16(k);
    settings_.SortOrder = settings_.SortOrder == 1 ? 0 : 1;
    ListView1->header()->setSortIndicator(k - 1, settings_.SortOrder == 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
    model_->setSortMark(k, settings_.SortOrder);
    const bool wasEnabled = ListView1->updatesEnabled();
    ListView1->setUpdatesEnabled(false);
    QString why;
    try {
        model_->sortByColumn(k, settings_.SortOrder);
    } catch (const std::exception& e) {
        why = QString::fromLocal8Bit(e.what());
    } catch (...) {
        why = QStringLiteral("Unexpected error");
    }
    ListView1->setUpdatesEnabled(wasEnabled);
    if (!why.isEmpty())
        ui::message(this, QStringLiteral("Ferro"), QStringLiteral("ERROR IN SortColumn:\r\n0\t") + why, ui::Icon::None);
    const int row = selectedRow();
    if (row >= 0) ListView1->scrollTo(model_->index(row, 0));
}

void frmMain::ListView1_ItemClick(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    const bool deleted = model_->row(row).icon == RowIcon::Delete;
    const QString text = deleted ? QStringLiteral("UnDelete") : QStringLiteral("Delete");
    mnuDelete->setToolTip(text);
    popDelete->setText(text);
}

void frmMain::DeselectAll() { ListView1->selectionModel()->clearSelection(); }

void frmMain::selectRow(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    const QModelIndex index = model_->index(row, 0);
    ListView1->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ListView1->scrollTo(index);
}

int frmMain::selectedRow() const { return ui::selectedRow(ListView1); }

void frmMain::DisableControls() {
    disabled_ = true;
    applyCommandState();
}

void frmMain::EnableControls() {
    disabled_ = false;
    applyCommandState();
}

void frmMain::applyCommandState() {
    const bool on = !disabled_;
    const bool rows = on && model_->rowCount() > 0;
    for (QAction* a : {mnuChangeUser, mnuExit, mnuRefresh, mnuAbout, mnuNew, mnuAddressBook}) a->setEnabled(on);
    for (QAction* a : {mnuSaveAs, mnuOpen, mnuPrint, mnuDelete, mnuDeleteAll, mnuReply, mnuAddSender}) a->setEnabled(rows);
    for (QAction* a : {popOpen, popPrint, popDelete, popRefresh, popReply, popAddSender}) a->setEnabled(rows);
    tbsOptions->setVisible(on);
}

void frmMain::showPopUp(const QPoint& at) {
    trapped("ListView1_MouseUp", objectName(), [&] {
        if (model_->rowCount() > 0 && !disabled_) mnuPopUp->popup(ListView1->viewport()->mapToGlobal(at));
    });
}

void frmMain::Timer1_Timer() {
    if (refreshing_) return;  // a rebuild in progress lets this tick through
    trapped("Timer1_Timer", objectName(), [this] {
        if (!Busy) keepSettings();
        const BaseStamp now = baseStamp(currentBase());
        if (renumbered(LastBaseSize, now)) {
            // Packed under us: the record numbers of the list and of an
            // open reader no longer name the same messages.
            if (reader_) reader_->disableAfterPack();
            RefreshList();
        } else {
            LastBaseSize = now;
        }
    });
}

void frmMain::keepSettings() {
    const Qt::WindowStates state = windowState();
    if (!(state & (Qt::WindowMinimized | Qt::WindowMaximized)) && pixelsToTwips(width()) > 3000 &&
        pixelsToTwips(height()) > 3000) {
        settings_.WindowTop = pixelsToTwips(pos().y());
        settings_.WindowLeft = pixelsToTwips(pos().x());
        settings_.WindowWidth = pixelsToTwips(width());
        settings_.WindowHeight = pixelsToTwips(height());
    }
    settings_.WindowState = state & Qt::WindowMinimized ? 1 : state & Qt::WindowMaximized ? 2 : 0;
    for (int c = 0; c < MessageListModel::ColumnCount; ++c)
        settings_.ColumnWidths[size_t(c)] = pixelsToTwips(ListView1->columnWidth(c));
}

void frmMain::mnuOpen_Click() {
    const int row = selectedRow();
    if (disabled_ || model_->rowCount() == 0 || row < 0) return;
    trapped("mnuOpen_Click", objectName(), [&] {
        CurrentListIndex = row + 1;
        CurrentMessage = model_->refAt(row);
        ReplyMode = false;
        // A message that cannot be read opens as an empty one; one the base
        // no longer holds does not open.
        FoundMessage chosen;
        if (!find(CurrentMessage, Deed::Opened, chosen) && chosen.found == Found::Gone) return;
        {
            frmOpenMessage reader(model_, this);
            reader_ = &reader;
            connect(&reader, &frmOpenMessage::baseChanged, this, [this, &reader](Deed deed) { baseChanged(&reader, deed); });
            if (readerHook_) readerHook_(&reader);
            reader.exec();
            reader_ = nullptr;
        }
        if (ReplyMode) composeReply();
        MessageSent = false;
        RefreshAllItems();
    });
    CurrentListIndex = 0;
    CurrentMessage = {};
    ReplyMode = false;
}

void frmMain::mnuNew_Click() {
    if (disabled_) return;
    trapped("mnuNew_Click", objectName(), [this] {
        {
            frmNewMessage composer(this);
            composer.exec();
        }
        if (MessageSent) {
            RefreshList();
            MessageSent = false;
        }
    });
}

void frmMain::mnuReply_Click() {
    const int row = selectedRow();
    if (disabled_ || model_->rowCount() == 0 || row < 0) return;
    trapped("mnuReply_Click", objectName(), [&] {
        CurrentListIndex = row + 1;
        CurrentMessage = model_->refAt(row);
        ReplyMode = true;
        if (composeReply() && MessageSent) {
            RefreshList();
            MessageSent = false;
        }
    });
    CurrentListIndex = 0;
    CurrentMessage = {};
    ReplyMode = false;
    DeselectAll();
    selectRow(row);
}

void frmMain::mnuAddressBook_Click() {
    if (disabled_) return;
    trapped("mnuAddressBook_Click", objectName(), [this] {
        DialogParameter = QStringLiteral("view");
        frmAddressBook book(this);
        book.exec();
    });
    DialogParameter.clear();
}

void frmMain::mnuAddSender_Click() {
    const int row = selectedRow();
    if (disabled_ || model_->rowCount() == 0 || row < 0) return;
    trapped("mnuAddSender_Click", objectName(), [&] {
        CurrentMessage = model_->refAt(row);
        FoundMessage chosen;
        if (find(CurrentMessage, Deed::Added, chosen)) AddSenderToAddressBook(chosen.header, this);
    });
    CurrentMessage = {};
    DialogParameter.clear();
    DeselectAll();
    selectRow(row);
}

void frmMain::mnuPrint_Click() {
    const int row = selectedRow();
    if (disabled_ || model_->rowCount() == 0 || row < 0) return;
    DisableControls();
    trapped("mnuPrint_Click", objectName(), [&] {
        MessageRef chosen = model_->refAt(row);
        FoundMessage message;
        if (find(chosen, Deed::Printed, message, true)) PrintMessage(message, this);
    });
    DeselectAll();
    selectRow(row);
    EnableControls();
}

void frmMain::mnuSaveAs_Click() {
    const int row = selectedRow();
    if (disabled_ || model_->rowCount() == 0 || row < 0) return;
    DisableControls();
    trapped("mnuSaveAs_Click", objectName(), [&] {
        MessageRef chosen = model_->refAt(row);
        FoundMessage message;
        if (find(chosen, Deed::Saved, message, true)) SaveMessage(message, this);
    });
    EnableControls();
}

void frmMain::mnuDelete_Click() {
    if (disabled_ || model_->rowCount() == 0) return;
    trapped("mnuDelete_Click", objectName(), [this] {
        const QModelIndexList rows = ListView1->selectionModel()->selectedRows();
        QList<MessageRef> messages;
        for (const QModelIndex& i : rows) messages << model_->refAt(i.row());
        if (messages.isEmpty()) return;
        // Each selected message's mark turns around, or none of them does
        // when the base was packed under the list.
        QString said;
        const MarkResult marked = DeleteMessage(messages, said);
        if (marked == MarkResult::BaseChanged) {
            baseChanged(this, Deed::Marked);
            return;
        }
        if (marked == MarkResult::Failed) tellMarkFailed(this, said);
        for (const QModelIndex& i : rows) RefreshItem(i.row());
    });
}

void frmMain::mnuDeleteAll_Click() {
    if (disabled_ || model_->rowCount() == 0) return;
    trapped("mnuDeleteAll_Click", objectName(), [this] {
        QList<MessageRef> messages;
        messages.reserve(model_->rowCount());
        for (int r = 0; r < model_->rowCount(); ++r) messages << model_->refAt(r);
        // Every listed message ends up deleted; one marked already stays so.
        QString said;
        const MarkResult marked = MarkDeleted(currentBase(), messages, "mnuDeleteAll_Click", said);
        if (marked == MarkResult::BaseChanged) {
            baseChanged(this, Deed::Marked);
            return;
        }
        if (marked == MarkResult::Failed) tellMarkFailed(this, said);
        RefreshAllItems();
    });
}

void frmMain::mnuChangeUser_Click() {
    if (disabled_) return;
    trapped("mnuChangeUser_Click", objectName(), [this] {
        DialogParameter.clear();
        {
            frmUserListing picker(this);
            picker.exec();
        }
        if (!DialogParameter.isEmpty()) {
            CurrentUser = ValLong(DialogParameter);
            qint16 flag = 0;
            CurrentUserRecord = GetUser(CurrentUser, flag);
            setWindowTitle(caption());
            RefreshList();
        }
    });
    DialogParameter.clear();
}

void frmMain::mnuRefresh_Click() {
    if (disabled_) return;
    trapped("mnuRefresh_Click", objectName(), [this] { RefreshList(); });
}

void frmMain::popRefresh_Click() {
    if (disabled_) return;
    trapped("mnuPopUpOptions_Click", objectName(), [this] { RefreshItem(selectedRow()); });
}

void frmMain::mnuAbout_Click() {
    trapped("mnuAbout_Click", objectName(), [this] {
        frmAbout about(this);
        about.exec();
    });
}

void frmMain::tbsOptions_Click(int index) {
    const qint16 folder = qint16(index + 1);
    if (Busy || refreshing_ || folder == CurrentFolder) {
        // A click while the window loads changes nothing, the tab included.
        const QSignalBlocker block(tbsOptions);
        tbsOptions->setCurrentIndex(CurrentFolder - 1);
        return;
    }
    trapped("tbsOptions_Click", objectName(), [&] {
        CurrentFolder = folder;
        RefreshList();
    });
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (Busy || refreshing_) {
        event->ignore();
        return;
    }
    const bool ok = trapped("Form_QueryUnload", objectName(), [this] {
        Timer1->stop();
        keepSettings();
        SaveDat(settings_);
        QCoreApplication::processEvents();
    });
    if (!ok)
        ui::message(this, QStringLiteral("Ferro - Error"), QStringLiteral("An Error Occurred While Unloading!"),
                    ui::Icon::Information);
    event->accept();
    trapped("Form_Unload", objectName(), [this] {
        const auto windows = QApplication::topLevelWidgets();
        for (auto it = windows.crbegin(); it != windows.crend(); ++it)
            if (*it != this && (*it)->isVisible()) (*it)->close();
    });
}

}  // namespace ferro
