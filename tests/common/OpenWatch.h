#pragma once
// Waits until some process opens a given file: a test that needs another
// program to have looked at a file again (a reader that polls) waits for
// that look instead of sleeping through a few of its rounds.
#include <QString>

class OpenWatch {
public:
    // Watches the file that is at `hostPath` now (a file renamed over it
    // later is not this file).
    explicit OpenWatch(const QString& hostPath);
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // True once the file has been opened `times` times since the watch
    // began (or the last wait), within `limitMs`; the test's events run
    // meanwhile.
    bool waitForOpen(int limitMs, int times = 1);

private:
    int fd_ = -1;
};
