#pragma once
// Changes that may have to be taken back, and the rule for an append: beside
// the rules of who may change a file (AtomicFile.h).
#include <QString>

namespace plat {

// mayChange for a change that only appends to the file: an append-only file
// may.
bool mayAppend(const QString& hostPath, QString& error);

// A file as it is before a change that may have to be taken back, kept
// under a second name beside it (a hard link, "<name>.~zk32~KEP", a
// temporary of ours that no sysop's file takes): the undo
// renames that name back, so the file returns whole with its own owner,
// group and mode, which a rewrite by a member of the board's group could not
// give back. A missing file is remembered as missing: the undo removes what
// the change made. A kept name left by a killed run is removed before it is
// used again.
class KeptFile {
public:
    KeptFile() = default;
    ~KeptFile() { release(); }
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;

    // The name the file is kept under while a change is under way.
    static QString keptName(const QString& hostPath);
    // Keeps the host file as it is now; false with `error` when it cannot.
    bool keep(const QString& hostPath, QString& error);
    // Puts the kept file back in place of whatever is there now.
    bool restore(QString& error);
    // The change stands: the kept name goes.
    void release();

private:
    QString host_;
    bool kept_ = false;     // a link holds the old file
    bool missing_ = false;  // there was no file
};

}  // namespace plat
