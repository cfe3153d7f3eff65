/*
 * Delivers the sysop's keys to one node's console window: SendNodeKeys checks that the node's
 * window is live, shows it minimised, activates its process and hands VbSendKeys a NodeWindowKeys
 * sink that posts each key event to that one window.
 */
#include "server/core/NodeKeys.h"

#include "platform/Process.h"
#include "platform/Windows.h"
#include "server/core/NodeTracking.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"

bool NodeWindowKeys::send(const kbd::KeyEvent& e) {
    plat::KeyEvent out;
    out.vk = e.vk;
    out.scan = e.scan;
    // Only the key-up and extended-key bits of the incoming flags pass on; a release (down false)
    // gets key-up set even when its own flags lacked it.
    out.flags = quint8(e.flags & (kbd::KEYEVENTF_KEYUP | kbd::KEYEVENTF_EXTENDEDKEY));
    if (!e.down) out.flags |= plat::KEYEVENTF_KEYUP;
    return plat::postKeyEvent(window_, out);
}

bool NodeWindowKeys::gone() const { return !plat::isWindow(window_); }

bool SendNodeKeys(qint16 node, const QString& keys, const QString& procedure) {
    const QString module = QStringLiteral("frmMain");
    const qint32 h = NodeWindowHandle(node);
    // The handle may come from the tracking file of a node whose window has
    // gone; such a node gets nothing.
    if (h <= 0 || !plat::isWindow(quint32(h))) {
        ErrorLog(procedure, ProgramVersion, module, QStringLiteral("Node %1 has no window; no keys sent").arg(node));
        return false;
    }
    const quint32 window = quint32(h);
    plat::showWindow(window, plat::SW_SHOWMINIMIZED);
    plat::activateProcess(GetWindowProcessId(h));
    NodeWindowKeys sink(window);
    if (VbSendKeys(keys, &sink, module)) return true;
    ErrorLog(procedure, ProgramVersion, module, QStringLiteral("Node %1 did not take the keys %2").arg(node).arg(keys));
    return false;
}
