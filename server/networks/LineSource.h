#pragma once
// The entries behind a list of text lines: a file of one entry per line
// (NETWORKS.LST, TWIT.LST) or the lines of one key in a network settings
// file. A list window edits the entries in memory (insert, delete, swap,
// replace) and hands the whole list back; the source reads and rewrites the
// file.
//
// Every call opens the file, does its work and closes it; nothing is held
// between calls, so a list window and its edit dialog each read and write
// the file on their own. A source holds at most limit() entries; the lines
// beyond them stay in the file untouched by every rewrite, after the held
// ones. Blank lines (empty after trimming) are never entries and are not
// written back.
#include <QString>
#include <QStringList>

namespace net {

// Error-log module of the network files when a caller names none.
inline const QString kNetModule = QStringLiteral("modNetworks");

class LineSource {
public:
    virtual ~LineSource() = default;

    // The most entries read() hands out.
    virtual int limit() const = 0;
    // Before the first read: create the file when it must exist.
    virtual bool prepare(QString& error) = 0;
    // The entries in file order, each exactly as read (untrimmed). A missing
    // file gives none.
    virtual bool read(QStringList& entries, QString& error) const = 0;
    // Rewrites the file with the entries that are not blank, in order, as
    // held, keeping every line the source does not hold. On failure the file
    // keeps its old content; the failure is logged.
    virtual bool write(const QStringList& entries, QString& error) const = 0;
};

// A text file of one entry per non-blank line, CR LF ended.
class ListFile : public LineSource {
public:
    // `owner` is the module the error log names (the window using it).
    ListFile(QString dosPath, int limit, QString owner = kNetModule);

    int limit() const override { return limit_; }
    // Creates the file empty when it is missing.
    bool prepare(QString& error) override;
    bool read(QStringList& entries, QString& error) const override;
    bool write(const QStringList& entries, QString& error) const override;

    const QString& path() const { return path_; }

private:
    QString path_;
    int limit_;
    QString owner_;
};

// The lines of one key in a network settings file ("client=...", "route=..."):
// the entries are the whole lines, key and "=" included. A rewrite puts
// every line of the other keys first, in their old order and unchanged, then
// the entries, then the lines of the key beyond the held limit. A missing
// file reads as empty and is created by the first write.
class KeyedList : public LineSource {
public:
    static constexpr int kDefaultLimit = 256;

    // `key` is compared lower-cased and trimmed.
    KeyedList(QString dosPath, QString key, int limit = kDefaultLimit, QString owner = kNetModule);

    int limit() const override { return limit_; }
    // Nothing to make: the settings form writes the file before its lists.
    bool prepare(QString& error) override;
    bool read(QStringList& entries, QString& error) const override;
    bool write(const QStringList& entries, QString& error) const override;

    const QString& path() const { return path_; }
    const QString& key() const { return key_; }

private:
    QString path_;
    QString key_;
    int limit_;
    QString owner_;
};

}  // namespace net
