/*
 * Builds the node list's right-click menu and a second menu, a copy holding the same entries in
 * the same order, with both menus' entries run by NodeCommands' handlers. An entry of the main
 * menu calls its handler directly, while its copy first re-checks that the entry still fits the
 * selected row. fitting decides which entry names show for a row, from whether nodes are in use,
 * whether a user is online there, the sysfkey and the ipmode settings. arrange sets the main menu
 * just before it pops up on a right-button release. arrangeCopy keeps the copy in step with the
 * selection and with every change to the list's rows.
 */
#include "server/core/NodePopup.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <exception>

#include "server/core/NodeCommands.h"
#include "server/core/NodeTracking.h"
#include "server/core/ServerGlobals.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/Trap.h"
#include "shared/ui/ListBoxes.h"

namespace {

const ModuleLog logError{QStringLiteral("frmMain")};

// The entries that act on the selected row.
constexpr const char* kRowEntries[] = {"mnuNodeShow", "mnuNodeHide", "mnuNodeClose", "mnuNodeReset", "mnuNodeEdit",
                                       "mnuNodeChat", "mnuNodeBoot", "mnuNodeLineNoise", "mnuNodeBlockIp"};

}  // namespace

NodePopup::NodePopup(QListWidget* list, NodeCommands* commands)
    : QObject(commands),
      list_(list),
      commands_(commands),
      mnuNode(new QMenu(QStringLiteral("Node Information"), list)),
      readerMenu_(new QMenu(QStringLiteral("Node Information"), list)) {
    mnuNode->setObjectName(QStringLiteral("mnuNode"));
    readerMenu_->setObjectName(QStringLiteral("mnuNodeReader"));
    // The single-shot, zero-interval timer folds a burst of model signals into one arrangeCopy run
    // once control returns to the event loop.
    copyTimer_.setSingleShot(true);
    copyTimer_.setInterval(0);
    connect(&copyTimer_, &QTimer::timeout, this, [this] {
        if (const auto why = caughtError([this] { arrangeCopy(); })) logError("mnuNode_Arrange", *why);
    });
    // The order of these calls is the order of both menus; each name becomes an entry's object
    // name and the key of its copy.
    add("mnuNodeShow", "Show Node Window", &NodeCommands::mnuNodeShow_Click);
    add("mnuNodeHide", "Hide Node Window", &NodeCommands::mnuNodeHide_Click);
    separator("mnuNodeSeperator0");
    add("mnuNodeShowAll", "Show All Node Windows", &NodeCommands::mnuNodeShowAll_Click);
    add("mnuNodeHideAll", "Hide All Node Windows", &NodeCommands::mnuNodeHideAll_Click);
    separator("mnuNodeSeperator1");
    add("mnuNodeClose", "Close Node", &NodeCommands::mnuNodeClose_Click);
    add("mnuNodeReset", "Reset Node", &NodeCommands::mnuNodeReset_Click);
    add("mnuNodeResetAll", "Reset All Nodes", &NodeCommands::mnuNodeResetAll_Click);
    separator("mnuNodeSeperator2");
    add("mnuNodeEdit", "Edit This User Account", &NodeCommands::mnuNodeEdit_Click);
    add("mnuNodeChat", "Chat With User", &NodeCommands::mnuNodeChat_Click);
    add("mnuNodeBoot", "Boot User", &NodeCommands::mnuNodeBoot_Click);
    add("mnuNodeLineNoise", "Boot User With Line Noise", &NodeCommands::mnuNodeLineNoise_Click);
    add("mnuNodeBootAll", "Boot All Users", &NodeCommands::mnuNodeBootAll_Click);
    separator("mnuNodeSeperator3");
    add("mnuNodeBlockIp", "Block User's IP", &NodeCommands::mnuNodeBlockIp_Click);

    // Without a list there is no selection tracking, no right-click handling and no double-click,
    // and arrangeCopy arranges for row -1.
    if (list_) {
        // The entries on one node act on the selected row: enabled while
        // there is one, whatever changes the selection.
        ui::followSelectedRow(list_, [this](int row) {
            // A selection of -1 (no row) disables every entry that acts on one node.
            for (const char* name : kRowEntries)
                if (QAction* a = entry(QString::fromLatin1(name))) a->setEnabled(row >= 0);
            if (const auto why = caughtError([this] { arrangeCopy(); })) logError("mnuNode_Arrange", *why);
        });
        // A row's text changes with its node's state.
        QAbstractItemModel* model = list_->model();
        connect(model, &QAbstractItemModel::modelReset, this, &NodePopup::arrangeCopySoon);
        connect(model, &QAbstractItemModel::layoutChanged, this, &NodePopup::arrangeCopySoon);
        connect(model, &QAbstractItemModel::dataChanged, this, &NodePopup::arrangeCopySoon);
        connect(model, &QAbstractItemModel::rowsInserted, this, &NodePopup::arrangeCopySoon);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &NodePopup::arrangeCopySoon);
        viewport_ = list_->viewport();
        viewport_->installEventFilter(this);
        connect(list_, &QListWidget::itemDoubleClicked, this, [this] { commands_->lstNodelist_DblClick(); });
    }
}

QAction* NodePopup::add(const char* name, const char* caption, void (NodeCommands::*handler)()) {
    QAction* a = mnuNode->addAction(QString::fromLatin1(caption));
    a->setObjectName(QString::fromLatin1(name));
    // No re-check here: arrange ran for the selected row right before the menu popped up.
    connect(a, &QAction::triggered, commands_, [c = commands_, handler] { (c->*handler)(); });
    entries_ << a;
    QAction* copy = readerMenu_->addAction(QString::fromLatin1(caption));
    // An exception in the check leaves fits false, so the handler does not run.
    connect(copy, &QAction::triggered, this, [this, n = QString::fromLatin1(name), handler] {
        bool fits = false;
        if (const auto why = caughtError([&] { fits = pressedInCopy(n); })) logError("mnuNode_Click", *why);
        if (fits) (commands_->*handler)();
    });
    copies_.insert(QString::fromLatin1(name), copy);
    return a;
}

QAction* NodePopup::separator(const char* name) {
    QAction* a = mnuNode->addSeparator();
    a->setObjectName(QString::fromLatin1(name));
    entries_ << a;
    // Separators get copies as well, so that every name in entries_ has a key in copies_.
    copies_.insert(QString::fromLatin1(name), readerMenu_->addSeparator());
    return a;
}

QAction* NodePopup::entry(const QString& name) const {
    for (QAction* a : entries_)
        if (a->objectName() == name) return a;
    return nullptr;
}

QStringList NodePopup::fitting(int row) const {
    QStringList out;
    auto show = [&out](std::initializer_list<const char*> names) {
        for (const char* n : names) out << QString::fromLatin1(n);
    };
    show({"mnuNodeReset", "mnuNodeResetAll"});
    if (NodesInUse())
        show({"mnuNodeShowAll", "mnuNodeHideAll", "mnuNodeBootAll", "mnuNodeSeperator1", "mnuNodeSeperator2"});
    // Row 0 (local) and -1 stop here. Example: with nodes in use, row 0 shows Reset, Reset All,
    // Show/Hide All and Boot All; row 3 with a user online and sysfkey 0 adds the single-node
    // entries, and Block IP only when ipmode is 0.
    if (row <= 0) return out;
    if (IsUserOnline(qint16(row)) && MainConfig.sysfkey == 0) {
        // A name listed twice does no harm, since only membership is tested.
        show({"mnuNodeShow", "mnuNodeHide", "mnuNodeSeperator0", "mnuNodeClose", "mnuNodeSeperator2", "mnuNodeEdit",
              "mnuNodeChat", "mnuNodeBoot", "mnuNodeLineNoise"});
        if (ServerConfig.ipmode == 0) show({"mnuNodeSeperator3", "mnuNodeBlockIp"});
    }
    return out;
}

void NodePopup::arrange(int row) {
    const QStringList shown = fitting(row);
    // Every entry not named, separators included, is hidden.
    for (QAction* a : entries_) a->setVisible(shown.contains(a->objectName()));
}

void NodePopup::arrangeCopy() {
    // Until the start-up has loaded the board there are no nodes to ask
    // about (and a copy refused as the second ends in this state): the
    // first refresh after it arranges the copy.
    if (ServerState == StateLoading) return;
    // Uses the row selected now, not the row the main menu was arranged for.
    const QStringList shown = fitting(list_ ? ui::selectedRow(list_) : -1);
    for (auto it = copies_.cbegin(); it != copies_.cend(); ++it) it.value()->setVisible(shown.contains(it.key()));
}

void NodePopup::arrangeCopySoon() { copyTimer_.start(); }

// A pop-up left open by a right-click goes, as after a press in it, so the
// next right-click opens it afresh. What was arranged before may no longer
// fit: the entry acts only if it fits the row selected now.
bool NodePopup::pressedInCopy(const QString& name) {
    // Hides the main menu so the next right-click opens it afresh.
    mnuNode->hide();
    arrangeCopy();
    const QAction* copy = copies_.value(name);
    // False for a name with no copy or a copy hidden by the fresh arrangement.
    return copy && copy->isVisible();
}

QStringList NodePopup::shownEntries() const {
    QStringList out;
    for (QAction* a : entries_)
        if (a->isVisible()) out << a->objectName();
    return out;
}

QStringList NodePopup::readerEntries() const {
    QStringList out;
    for (QAction* a : entries_)
        if (copies_.value(a->objectName()) && copies_.value(a->objectName())->isVisible()) out << a->objectName();
    return out;
}

void NodePopup::lstNodelist_MouseDown(const QPoint& pos) {
    // Below the last row the selection stays where it was.
    if (QListWidgetItem* item = list_->itemAt(pos)) list_->setCurrentItem(item);
}

void NodePopup::lstNodelist_MouseUp(const QPoint& globalPos) {
    // Arranges for the row the press selected, then pops the menu up at the release point.
    arrange(ui::selectedRow(list_));
    mnuNode->popup(globalPos);
}

bool NodePopup::eventFilter(QObject* watched, QEvent* event) {
    if (viewport_ && watched == viewport_.data() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        auto* m = static_cast<QMouseEvent*>(event);
        // Other buttons go on to the base filter, so the list's own selection and double-click
        // work as usual.
        if (m->button() == Qt::RightButton) {
            const bool press = event->type() == QEvent::MouseButtonPress;
            const auto why = caughtError([&] {
                if (press)
                    lstNodelist_MouseDown(m->position().toPoint());
                else
                    lstNodelist_MouseUp(m->globalPosition().toPoint());
            });
            if (why) logError(press ? "lstNodelist_MouseDown" : "lstNodelist_MouseUp", *why);
            // Returning true takes the right-click away from the list, so only the handlers above
            // react to it.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
