#pragma once
// Being told on the event loop that a process has ended, at the moment it
// ends and without looking again and again: the system hands out a
// descriptor of the process that becomes readable when it ends, whether or
// not it is a child of this program.
#include <QObject>
#include <functional>

class QSocketNotifier;
class QTimer;

namespace plat {

class ProcessEndWatch : public QObject {
    Q_OBJECT
public:
    // Watches `pid`; `ended` runs once on the event loop when the process has
    // ended, also when it had ended already (then on the next turn of the
    // loop). Where the system hands out no descriptor for a process, the
    // process is looked at every kPollMs instead. Without a process (pid 0
    // or less) watching() is false and `ended` never runs.
    ProcessEndWatch(qint64 pid, std::function<void()> ended, QObject* parent = nullptr);
    ~ProcessEndWatch() override;
    ProcessEndWatch(const ProcessEndWatch&) = delete;
    ProcessEndWatch& operator=(const ProcessEndWatch&) = delete;

    static constexpr int kPollMs = 250;

    qint64 pid() const { return pid_; }
    bool watching() const { return watching_; }

private:
    void fire();

    qint64 pid_;
    std::function<void()> ended_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* poll_ = nullptr;
    bool watching_ = false;
    bool fired_ = false;
};

}  // namespace plat
