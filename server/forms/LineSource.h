#pragma once
// The entries behind a text-line list: what TextLineStore and the text-line
// edit dialog need of the file. Two kinds plug in: a plain file of one entry
// per non-blank line (LineFile, here) and the lines of one key in a network
// settings file (net::KeyedList).
//
// Every call opens the file, does its work and closes it; nothing is held
// between calls, so a list window and its edit dialog each read and write
// the file on their own. A source holds at most limit() entries; the lines
// beyond them stay in the file untouched by every rewrite. Blank lines
// (empty after trimming) are never entries and are not written back. Errors
// come back as text; the window that called logs them.
#include <QString>
#include <QStringList>

namespace forms {

class LineSource {
public:
    virtual ~LineSource() = default;

    // The board path of the file.
    virtual QString dosPath() const = 0;
    // The most entries read() hands out; 0: every one.
    virtual int limit() const = 0;
    // Creates the file empty when it is missing and the kind wants it to
    // exist before the first read.
    virtual bool prepare(QString& error) = 0;
    // The entries in file order, each exactly as read (untrimmed). A missing
    // file gives none.
    virtual bool read(QStringList& entries, QString& error) const = 0;
    // Rewrites the file in one atomic replacement with the entries that are
    // not blank, in order, as held, keeping every line the source does not
    // hold. On failure the file keeps its old content.
    virtual bool write(const QStringList& entries, QString& error) const = 0;
};

// A text file of one entry per non-blank line, CR LF ended. The first
// `leading` lines (a header) are entries as they stand, blank or not, and
// always written back; a shorter file reads with the missing ones empty. The lines after
// the held entries are written back exactly as they were read, blank ones
// included, after the entries; they are read again at every write, so what
// another program added there survives too.
class LineFile : public LineSource {
public:
    LineFile(QString dosPath, int limit = 0, int leading = 0);

    QString dosPath() const override { return path_; }
    int limit() const override { return limit_; }
    bool prepare(QString& error) override;
    bool read(QStringList& entries, QString& error) const override;
    bool write(const QStringList& entries, QString& error) const override;

private:
    // The file's entries and the lines after them.
    bool split(QStringList& entries, QStringList& carried, QString& error) const;

    QString path_;
    int limit_;
    int leading_;
};

}  // namespace forms
