#include "shared/FaultOnce.h"

#include <QMutex>
#include <QSet>

#include <atomic>

#include "shared/ErrorLog.h"

namespace {

QMutex& toldMutex() {
    static QMutex m;
    return m;
}

QSet<QString>& toldFaults() {
    static QSet<QString> told;
    return told;
}

std::atomic<int> toldCount{0};

}  // namespace

bool faultsTold() { return toldCount.load() > 0; }

bool ErrorLogOnce(const QString& key, const QString& procedure, const QString& version, const QString& module,
                  const QString& description) {
    {
        const QMutexLocker hold(&toldMutex());
        if (toldFaults().contains(key)) return false;
        toldFaults().insert(key);
        toldCount.store(int(toldFaults().size()));
    }
    ErrorLog(procedure, version, module, description);
    return true;
}

void faultMended(const QString& key) {
    const QMutexLocker hold(&toldMutex());
    toldFaults().remove(key);
    toldCount.store(int(toldFaults().size()));
}
