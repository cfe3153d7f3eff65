#pragma once
// The ways a board file can be there and still not be readable, for the
// tables that check a reader tells them from a missing file: a folder in its
// place, mode 000 (for another account than root, which reads it anyway), a
// folder on the way that may not be entered, and the system's immutable mark
// (where a write follows). A missing file is the row every table starts
// with.
#include <QByteArray>
#include <QString>

#include <map>
#include <memory>

class SystemMark;
class TempBoard;

enum class Spoil { Missing, Folder, NoRights, ShutFolder, Immutable };

const char* spoilName(Spoil s);

// Whether the spoil stops only another account than root: the case then
// reads as the unprivileged account (accounts::runAs) when the test runs as
// root.
bool spoilNeedsAccount(Spoil s);

// Every folder and file of the board open to the other account, so that
// only the spoiled file stands in its way.
void openToAll(const QString& root);

// One board file spoiled for a case: made (with `content`, or a folder in
// its place) and spoiled when built, every folder and file of the board open
// to the other account; rights and marks given back when it goes, so that
// the board can be looked at and removed.
class SpoiledFile {
public:
    SpoiledFile(const TempBoard& board, const QString& relPath, const QByteArray& content, Spoil spoil);
    ~SpoiledFile();
    SpoiledFile(const SpoiledFile&) = delete;
    SpoiledFile& operator=(const SpoiledFile&) = delete;

    // False when the spoil cannot be made here (the immutable mark needs
    // root and a file system that keeps it): `why` says why, to skip with.
    bool ready() const { return why_.isEmpty(); }
    QString why() const { return why_; }
    // The file's own name, which every refusal must name.
    QString name() const;
    // Gives the rights and marks back now (the destructor does otherwise).
    void release();

private:
    QString host_, folder_;
    Spoil spoil_;
    std::unique_ptr<SystemMark> mark_;
    QString why_;
};

// Every file below the board's root with its bytes, folders as "<dir>/",
// the logs left out (they are where a refusal is told).
std::map<QString, QByteArray> boardFiles(const QString& root);
