// The rule every finisher of a send takes its attachment's copy back by: the
// copy goes only while it is one file with its mark, and the mark goes with
// it; a file of the copy's name that is not (the user's own, or a copy whose
// board was put back without its second names) stays, and is said to.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicFile.h"

namespace {

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool there(const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

// What stands at the copy's name and at its mark's before the take-back.
enum class Left {
    Nothing,
    MarkAlone,       // killed before the copy's name was linked
    OneFile,         // the copy as the send makes it
    CopyAlone,       // the user's own file of the copy's name, or a copy released
    TwoFiles,        // copy and mark alike but two files (a board put back without its links)
    UsersFileAndMark,  // the user's file took the name; the send's mark beside it
    LinkAtCopy,      // a link to the mark at the copy's name
};

struct TakeBack {
    const char* what;
    Left left;
    bool copyStays;
    bool stayed;  // said to stay
};

const TakeBack kCases[] = {
    {"nothing left", Left::Nothing, false, false},
    {"the mark alone", Left::MarkAlone, false, false},
    {"the copy one file with its mark", Left::OneFile, false, false},
    {"a file of the copy's name without a mark", Left::CopyAlone, true, true},
    {"copy and mark alike as two files", Left::TwoFiles, true, true},
    {"the user's file beside the send's mark", Left::UsersFileAndMark, true, true},
    {"a link to the mark at the copy's name", Left::LinkAtCopy, true, true},
};

TEST(OwnCopy, ATakeBackRemovesTheCopyOnlyWhileItIsOneFileWithItsMark) {
    for (const TakeBack& c : kCases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString copy = dir.filePath("ATT~1.TXT"), mark = plat::ownCopyMark(copy);
        const QByteArray attached = "the attachment";
        switch (c.left) {
        case Left::Nothing: break;
        case Left::MarkAlone: ASSERT_TRUE(write(mark, attached)); break;
        case Left::OneFile:
            ASSERT_TRUE(write(mark, attached));
            ASSERT_EQ(::link(QFile::encodeName(mark).constData(), QFile::encodeName(copy).constData()), 0);
            break;
        case Left::CopyAlone: ASSERT_TRUE(write(copy, attached)); break;
        case Left::TwoFiles: ASSERT_TRUE(write(copy, attached) && write(mark, attached)); break;
        case Left::UsersFileAndMark: ASSERT_TRUE(write(copy, "the user's own") && write(mark, attached)); break;
        case Left::LinkAtCopy:
            ASSERT_TRUE(write(mark, attached));
            ASSERT_TRUE(QFile::link(mark, copy));
            break;
        }
        const QByteArray before = bytesOf(copy);
        QString error;
        bool stayed = false;
        EXPECT_TRUE(plat::removeOwnCopy(copy, error, &stayed)) << error.toStdString();
        EXPECT_EQ(stayed, c.stayed);
        // The mark goes in every case: only the send makes one.
        EXPECT_FALSE(there(mark));
        EXPECT_EQ(there(copy), c.copyStays);
        if (c.copyStays && c.left != Left::LinkAtCopy) {
            EXPECT_EQ(bytesOf(copy), before);
        }
    }
}

// A send that keeps its copy keeps it whole, as one file under its name.
TEST(OwnCopy, AKeptCopyLosesOnlyItsMark) {
    QTemporaryDir dir;
    const QString source = dir.filePath("SOURCE"), copy = dir.filePath("ATT.TXT");
    ASSERT_TRUE(write(source, "the attachment"));
    QString error;
    ASSERT_TRUE(plat::copyToOwnCopy(source, copy, error)) << error.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_TRUE(plat::releaseOwnCopy(copy, error)) << error.toStdString();
    EXPECT_FALSE(there(plat::ownCopyMark(copy)));
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(bytesOf(copy), QByteArray("the attachment"));
}

}  // namespace
