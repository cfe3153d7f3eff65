/*
 * Keeps a mutex-guarded set of fault keys already logged, with an atomic count that mirrors its
 * size so faultsTold can answer without the lock. ErrorLogOnce adds a key and logs, faultMended
 * removes it, and tellOnce routes each try's outcome to one or the other. tellFileOnce also
 * remembers, per operation and file as named, the host-path key it made, so a later success can
 * mend it without resolving the path again.
 */
#include "shared/FaultOnce.h"

#include <QHash>
#include <QMutex>
#include <QSet>

#include <atomic>

#include "platform/DosPath.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"

namespace {

QMutex& toldMutex() {
    static QMutex m;
    return m;
}

QSet<QString>& toldFaults() {
    static QSet<QString> told;
    return told;
}

// Written only while the mutex is held, right after the set changes.
std::atomic<int> toldCount{0};

}  // namespace

bool faultsTold() { return toldCount.load() > 0; }

bool faultStands(const QString& key) {
    if (!faultsTold()) return false;
    const QMutexLocker hold(&toldMutex());
    return toldFaults().contains(key);
}

bool ErrorLogOnce(const QString& key, const QString& procedure, const QString& version, const QString& module,
                  const QString& description) {
    {
        const QMutexLocker hold(&toldMutex());
        // The check and the insert happen under one lock, so two threads failing on the same key
        // log only once.
        if (toldFaults().contains(key)) return false;
        toldFaults().insert(key);
        toldCount.store(int(toldFaults().size()));
    }
    // Logged after the lock is released, so the append to the log file never holds the mutex.
    ErrorLog(procedure, version, module, description);
    return true;
}

void faultMended(const QString& key) {
    const QMutexLocker hold(&toldMutex());
    toldFaults().remove(key);
    toldCount.store(int(toldFaults().size()));
}

QString faultKey(const QString& operation, const QString& file) {
    const QString host = plat::hostPath(file);
    return operation + QLatin1Char(' ') + (host.isEmpty() ? file : host);
}

bool tellOnce(bool ok, const QString& key, const QString& procedure, const QString& module,
              const QString& description) {
    if (ok) {
        if (faultsTold()) faultMended(key);
        return false;
    }
    return ErrorLogOnce(key, procedure, ProgramVersion, module, description);
}

namespace {

// The keys told through tellFileOnce by the operation and the file as their
// callers name it, so that a step that goes through mends its failure
// without walking the path again (a record reader is asked for every record).
QHash<QString, QString>& keysAsNamed() {
    static QHash<QString, QString> keys;
    return keys;
}

}  // namespace

bool tellFileOnce(bool ok, const QString& operation, const QString& file, const QString& procedure,
                  const QString& module, const QString& description) {
    if (ok && !faultsTold()) return false;
    const QString named = operation + QLatin1Char('\n') + file;
    if (ok) {
        QString key;
        {
            const QMutexLocker hold(&toldMutex());
            // take removes the entry; an empty result means this pair was never told or is already
            // mended.
            key = keysAsNamed().take(named);
        }
        if (!key.isEmpty()) faultMended(key);
        return false;
    }
    // The path is resolved only on failure.
    const QString key = faultKey(operation, file);
    {
        const QMutexLocker hold(&toldMutex());
        // A repeat failure for the same pair replaces the stored key.
        keysAsNamed().insert(named, key);
    }
    return ErrorLogOnce(key, procedure, ProgramVersion, module, description);
}
