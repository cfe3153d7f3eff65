#pragma once
// An environment variable changed for a test and put back afterwards as it
// was before: the old value, or unset when it was not set.
#include <QByteArray>

class EnvScope {
public:
    // Remembers the variable; the test changes it as it likes.
    explicit EnvScope(const char* name);
    // Remembers the variable and sets it to `value`.
    EnvScope(const char* name, const QByteArray& value);
    ~EnvScope() { restore(); }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

    void set(const QByteArray& value) const;
    // Puts the remembered state back now (again at the end of the scope).
    void restore() const;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};
