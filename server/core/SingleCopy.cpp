/*
 * Claims the program's single-instance lock for a name; the copy that gets it listens on a channel
 * named after it and turns each knock there into activateRequested.
 */
#include "server/core/SingleCopy.h"

#include "platform/Activation.h"
#include "platform/SingleInstance.h"

namespace {

QString channelPath(const QString& name) { return plat::runtimeDir() + QLatin1Char('/') + name + QStringLiteral(".show"); }

}  // namespace

SingleCopy::SingleCopy(const QString& name, QObject* parent) : QObject(parent), name_(name) {}

SingleCopy::~SingleCopy() = default;

bool SingleCopy::claim() {
    lock_ = std::make_unique<plat::SingleInstance>(name_);
    QString why;
    if (!lock_->acquire(&why)) {
        // A reason means the lock failed without another copy holding it, so no copy is knocked
        // on.
        if (!why.isEmpty()) {
            lockFault_ = why;
            lock_.reset();
            return false;
        }
        runningCopy_ = lock_->holder();
        lock_.reset();
        plat::knockOnRunningCopy(channelPath(name_));
        return false;
    }
    activation_ = new plat::Activation(this);
    connect(activation_, &plat::Activation::activated, this, &SingleCopy::activateRequested);
    activation_->listen(channelPath(name_));
    return true;
}
