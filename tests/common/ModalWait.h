#pragma once
// Waits for a modal window of a given object name and acts on it: made
// before the step that opens the window, it watches the event loop; the
// action runs once the window is the active modal one. A window that never
// opens within the time is a test failure (reported when the watch ends),
// never a hang of the run. An empty name waits for whichever modal window
// opens first.
//
//     ModalWait edit("frmStartupEventsEdit", [](QWidget* d) { ... click OK ... });
//     click("cmdEdit");
//     EXPECT_TRUE(edit.seen());
#include <QString>
#include <QTimer>
#include <functional>

class QWidget;

class ModalWait {
public:
    ModalWait(QString objectName, std::function<void(QWidget*)> act, int timeoutMs = 30000);
    ~ModalWait();
    ModalWait(const ModalWait&) = delete;
    ModalWait& operator=(const ModalWait&) = delete;

    bool seen() const { return seen_; }

private:
    void poll();

    QString name_;
    std::function<void(QWidget*)> act_;
    int timeoutMs_;
    int waited_ = 0;
    bool seen_ = false;
    QTimer timer_;
};
