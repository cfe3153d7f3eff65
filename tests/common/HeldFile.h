#pragma once
// A second process that holds a file open, as another program on the board
// would, until the test releases it or the holder goes out of scope.
#include <QProcess>
#include <QString>

class HeldFile {
public:
    // `redirect` is the shell's redirection of the process's descriptor 3:
    // "<" reads, ">>" writes, "<>" reads and writes. With `locked`, the
    // process holds the file's flock as well, as the maker of a temporary
    // of ours does while it is there.
    explicit HeldFile(const QString& hostPath, const QString& redirect = QStringLiteral("<"), bool locked = false);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    // Waits until the process has the file open; false when it never gets
    // there.
    bool ready();
    // Lets go of the file: the process ends. True once it has ended.
    bool release();
    // Lets go of the file without waiting for the process to end, for a
    // caller whose own event loop must keep turning meanwhile.
    void letGo();

private:
    QProcess proc_;
    bool ready_ = false;
};

// Waits (up to 10 s) until another process holds the flock of the file.
bool heldElsewhere(const QString& host);
