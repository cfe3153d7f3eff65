#include "tests/common/ModalWait.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

namespace {
constexpr int kStepMs = 10;
}

ModalWait::ModalWait(QString objectName, std::function<void(QWidget*)> act, int timeoutMs)
    : name_(std::move(objectName)), act_(std::move(act)), timeoutMs_(timeoutMs) {
    timer_.setInterval(kStepMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
}

ModalWait::~ModalWait() {
    timer_.stop();
    if (!seen_) ADD_FAILURE() << "modal window " << name_.toStdString() << " never opened";
}

void ModalWait::poll() {
    QWidget* w = QApplication::activeModalWidget();
    if (w && (name_.isEmpty() || w->objectName() == name_)) {
        timer_.stop();
        seen_ = true;
        if (act_) act_(w);
        return;
    }
    waited_ += kStepMs;
    if (waited_ < timeoutMs_) return;
    // Given up: whatever modal window is open instead is closed so the run
    // goes on; the failure is reported when the watch ends.
    timer_.stop();
    if (w) w->close();
}
