#pragma once
// What the tests must know of a build made with the sanitizers
// (scripts/sanitize.sh), whose programs the tests start are sanitized too.
#include <QProcessEnvironment>
#include <QString>
#include <QStringLiteral>

namespace sanitizers {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kBuilt = true;
#else
inline constexpr bool kBuilt = false;
#endif

// How many times longer a sanitized program is given where a test bounds
// its time by what the program needs, not by what a caller or sysop may
// wait: its every memory access is checked, so it runs several times slower.
inline constexpr int kSlowdown = kBuilt ? 3 : 1;

// `env` with `option` added to AddressSanitizer's settings (a later setting
// of the same name wins over the one the run was given).
inline QProcessEnvironment withOption(QProcessEnvironment env, const QString& option) {
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan.isEmpty() ? option : asan + QLatin1Char(':') + option);
    return env;
}

}  // namespace sanitizers
