#pragma once
// The sysop's keys for one node: the node's own console window is brought up
// minimised and made active, and the keys are written to that window's key
// channel - never to whichever window happens to be active, so a window that
// takes the focus in between cannot receive them.
#include <QString>

#include "server/core/Keyboard.h"

// The key channel of one window in the window registry.
class NodeWindowKeys : public kbd::KeySink {
public:
    explicit NodeWindowKeys(quint32 window) : window_(window) {}
    bool send(const kbd::KeyEvent& e) override;
    bool gone() const override;
    quint32 window() const { return window_; }

private:
    quint32 window_;
};

// Shows the node's window minimised, activates it and types `keys` into it.
// False, with nothing sent, when the node has no live window; false as well
// when the window stopped taking keys part way (VbSendKeys then releases the
// keys it holds). Failures are logged under `procedure` and "frmMain".
bool SendNodeKeys(qint16 node, const QString& keys, const QString& procedure);
