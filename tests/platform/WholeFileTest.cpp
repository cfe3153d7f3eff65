// The one whole-file reader: the caller's rule for a missing file, and the
// failures that leave no bytes behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/CodePage.h"
#include "platform/PathState.h"
#include "platform/WholeFile.h"
#include "platform/posix/Lines.h"

namespace {

struct Case {
    const char* name;
    const char* make;  // "file", "empty", "folder", "missing", "link to nothing"
    plat::MissingFile missing;
    plat::ReadFault fault;
    bool existed;
};

TEST(WholeFile, EachRuleAndFailure) {
    const Case cases[] = {
        {"a file", "file", plat::MissingFile::Fails, plat::ReadFault::None, true},
        {"an empty file", "empty", plat::MissingFile::Fails, plat::ReadFault::None, true},
        {"missing, must be there", "missing", plat::MissingFile::Fails, plat::ReadFault::Missing, false},
        {"missing, optional", "missing", plat::MissingFile::ReadsEmpty, plat::ReadFault::None, false},
        {"a folder in its place", "folder", plat::MissingFile::ReadsEmpty, plat::ReadFault::Folder, true},
        {"a link to nothing", "link to nothing", plat::MissingFile::ReadsEmpty, plat::ReadFault::CannotOpen, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("F.DAT"));
        const QString make = QLatin1String(c.make);
        if (make == QLatin1String("file") || make == QLatin1String("empty")) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("abc\r\n\0xyz", 9).left(make == QLatin1String("file") ? 9 : 0));
        } else if (make == QLatin1String("folder")) {
            ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("F.DAT")));
        } else if (make == QLatin1String("link to nothing")) {
            ASSERT_EQ(::symlink("NOWHERE", QFile::encodeName(path).constData()), 0);
        }
        const plat::WholeFile r = plat::readWholeFile(path, c.missing);
        EXPECT_EQ(r.fault, c.fault);
        EXPECT_EQ(r.ok(), c.fault == plat::ReadFault::None);
        EXPECT_EQ(r.existed, c.existed);
        EXPECT_EQ(r.bytes, make == QLatin1String("file") ? QByteArray("abc\r\n\0xyz", 9) : QByteArray());
        EXPECT_EQ(r.reason.isEmpty(), r.ok());

        QByteArray bytes("left over");
        QString error;
        EXPECT_EQ(plat::readWholeFile(path, bytes, error, c.missing), r.ok());
        EXPECT_EQ(bytes, r.bytes) << "a failed read leaves no bytes";
        EXPECT_EQ(error, r.reason);
    }
}

}  // namespace

// The one way a text file's bytes become lines, for the board's files
// (Windows-1252) and the Linux layer's own (UTF-8).
TEST(SplitLines, EveryLineEndAndBothCodes) {
    struct LineCase {
        const char* name;
        QByteArray bytes;
        plat::TextCode code;
        QStringList lines;
    };
    const LineCase cases[] = {
        {"no bytes", "", plat::TextCode::Cp1252, {}},
        {"a last line without an end", "a", plat::TextCode::Cp1252, {"a"}},
        {"an end at the very end adds none", "a\r\n", plat::TextCode::Cp1252, {"a"}},
        {"a blank line before the end", "a\n\n", plat::TextCode::Cp1252, {"a", ""}},
        {"a lone end", "\n", plat::TextCode::Cp1252, {""}},
        {"CR, LF and CR LF alike", "a\rb\nc\r\nd", plat::TextCode::Cp1252, {"a", "b", "c", "d"}},
        {"CR then CR LF: two ends", "\r\r\n", plat::TextCode::Cp1252, {"", ""}},
        {"LF CR: two ends", "a\n\rb", plat::TextCode::Cp1252, {"a", "", "b"}},
        {"the board's code page, not Latin-1", "\x93quoted\x94 \x80", plat::TextCode::Cp1252,
         {QString::fromUtf8("\u201cquoted\u201d \u20ac")}},
        {"UTF-8 of the Linux layer", "[K]\r\nName=sz:caf\xc3\xa9\r\n", plat::TextCode::Utf8,
         {"[K]", QString::fromUtf8("Name=sz:caf\u00e9")}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plat::splitLines(c.bytes, c.code), c.lines);
        // A text already decoded splits by the same rule, and so do the
        // bytes the programs without Qt split.
        const QString text = c.code == plat::TextCode::Utf8 ? QString::fromUtf8(c.bytes) : plat::fromCp1252(c.bytes);
        EXPECT_EQ(plat::splitLines(text), c.lines);
        QList<QByteArray> plain;
        for (const std::string& l : plat::posix::splitLines(std::string_view(c.bytes.constData(), size_t(c.bytes.size()))))
            plain << QByteArray::fromStdString(l);
        EXPECT_EQ(plain, plat::splitLineBytes(c.bytes));
    }
}

// A file another program makes and removes while it is looked at is there
// or missing, never "there but unreadable": the look that found no file and
// the one that found its entry are not taken for a link to nothing.
TEST(PathState, AFileMadeBetweenTheLooksIsThereOrMissingNeverUnreadable) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString host = dir.filePath(QStringLiteral("BASE.PKA"));
    const QByteArray path = QFile::encodeName(host);
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        while (!stop) {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
            if (fd >= 0) ::close(fd);
            ::unlink(path.constData());
        }
    });
    int unreadable = 0, there = 0, missing = 0;
    QElapsedTimer spent;
    spent.start();
    while (spent.elapsed() < 1500) {
        const plat::PathState s = plat::pathState(host);
        if (s.unusable()) ++unreadable;
        else if (s.file()) ++there;
        else ++missing;
    }
    stop = true;
    churn.join();
    EXPECT_EQ(unreadable, 0) << there << " looks found the file, " << missing << " found none";
    EXPECT_GT(there + missing, 0);
}
