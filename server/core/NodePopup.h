#pragma once
// The node pop-up menu "Node Information" of the node list and the list's
// mouse handlers: a right-click selects the row under the pointer and pops
// the menu up with the entries that fit the nodes' state; a double-click runs
// the local login (row 0) or shows the node's window.
//
// A screen reader finds a window's menus only in its menu bar, so the menu
// has a copy for it there (readerMenu(), never shown). The pop-up keeps the
// entries the last right-click arranged; the copy's always fit the row
// selected now, however it was selected, and the nodes' state, and an entry
// of the copy acts on the row selected when it is pressed.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QPoint>
#include <QStringList>
#include <QTimer>

class QAction;
class QListWidget;
class QMenu;
class NodeCommands;

class NodePopup : public QObject {
    Q_OBJECT
public:
    NodePopup(QListWidget* list, NodeCommands* commands);

    QMenu* menu() const { return mnuNode; }
    // The copy of the menu for the menu bar.
    QMenu* readerMenu() const { return readerMenu_; }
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
    // The same of the menu bar's copy.
    QStringList readerEntries() const;

    // The list's mouse handlers (right button only).
    void lstNodelist_MouseDown(const QPoint& pos);
    void lstNodelist_MouseUp(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* add(const char* name, const char* caption, void (NodeCommands::*handler)());
    QAction* separator(const char* name);
    // The names of the entries that fit row `row` now.
    QStringList fitting(int row) const;
    // The copy's entries made to fit the selected row (later, once, when
    // `soon`: the rows change many at a time).
    void arrangeCopy();
    void arrangeCopySoon();
    // A press of the copy's entry `name`: true when it fits.
    bool pressedInCopy(const QString& name);

    QListWidget* list_;
    // The list's viewport the filter watches, held as the object it is
    // given: the filter compares it with what it is given and never asks the
    // list, which may be in its destructor when the viewport's last events
    // come.
    QPointer<QObject> viewport_;
    NodeCommands* commands_;
    QMenu* mnuNode;
    QList<QAction*> entries_;
    QMenu* readerMenu_;
    QHash<QString, QAction*> copies_;  // the copy's entry of each name
    QTimer copyTimer_;
};
