#pragma once
// The node pop-up menu "Node Information" of the node list and the list's
// mouse handlers: a right-click selects the row under the pointer and pops
// the menu up with the entries that fit the nodes' state; a double-click runs
// the local login (row 0) or shows the node's window.
#include <QObject>
#include <QPointer>
#include <QPoint>
#include <QStringList>

class QAction;
class QListWidget;
class QMenu;
class NodeCommands;

class NodePopup : public QObject {
    Q_OBJECT
public:
    NodePopup(QListWidget* list, NodeCommands* commands);

    QMenu* menu() const { return mnuNode; }
    // The entry of that name ("mnuNodeShow" ... "mnuNodeBlockIp"); nullptr
    // for an unknown name.
    QAction* entry(const QString& name) const;

    // Shows the entries that fit row `row`:
    // - always "Reset Node" and "Reset All Nodes";
    // - while any board node is busy, also the window and boot entries for
    //   all nodes ("Show All", "Hide All", "Boot All Users");
    // - on a busy node row (not the local node) while the board's sysop
    //   function keys are not locked out, every per-node entry, "Block User's
    //   IP" only while the IP list is a block list.
    void arrange(int row);
    // The names of the entries shown, separators included, in menu order.
    QStringList shownEntries() const;

    // The list's mouse handlers (right button only).
    void lstNodelist_MouseDown(const QPoint& pos);
    void lstNodelist_MouseUp(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* add(const char* name, const char* caption, void (NodeCommands::*handler)());
    QAction* separator(const char* name);

    QListWidget* list_;
    // The list's viewport the filter watches, held as the object it is
    // given: the filter compares it with what it is given and never asks the
    // list, which may be in its destructor when the viewport's last events
    // come.
    QPointer<QObject> viewport_;
    NodeCommands* commands_;
    QMenu* mnuNode;
    QList<QAction*> entries_;
};
