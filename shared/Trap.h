#pragma once
// The one trap of the system's event handlers, slots and timers: whatever a
// step throws is caught, described, written to the error log, and goes no
// further, so the program keeps running.
#include <QString>
#include <exception>
#include <optional>
#include <utility>

#include "shared/ErrorLog.h"
#include "shared/Globals.h"

// Runs `step`; returns the description of what it threw, nothing when it
// threw nothing. `unknown` describes a throw that is no std::exception.
template <class F>
std::optional<QString> caughtError(F&& step, const QString& unknown = QStringLiteral("Unknown error")) {
    try {
        step();
        return std::nullopt;
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return unknown;
    }
}

// Runs `step`; a throw becomes one error-log line under the procedure and
// module. False when something was trapped.
template <class F>
bool trapToLog(const QString& procedure, const QString& module, F&& step,
               const QString& unknown = QStringLiteral("Unknown error")) {
    const std::optional<QString> why = caughtError(std::forward<F>(step), unknown);
    if (!why) return true;
    ErrorLog(procedure, ProgramVersion, module, *why);
    return false;
}
