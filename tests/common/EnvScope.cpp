/*
 * Records at construction whether the variable was set and its value, so restore puts back either
 * that value or its absence.
 */
#include "tests/common/EnvScope.h"

#include <QtGlobal>

EnvScope::EnvScope(const char* name) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {}

EnvScope::EnvScope(const char* name, const QByteArray& value) : EnvScope(name) { set(value); }

void EnvScope::set(const QByteArray& value) const { qputenv(name_, value); }

void EnvScope::restore() const {
    if (had_)
        qputenv(name_, old_);
    else
        qunsetenv(name_);
}
