/*
 * Tests plat::IniFile and plat::windowsDir. Reading and editing run on bytes given to setBytes,
 * and bytes() shows the result, so every case can compare the exact bytes. The disk tests go load,
 * setValue, then save, and check the content, the mode, links and leftover side files. The last
 * test shows windowsDir taking ZELK_WINDIR when it is set and otherwise a folder below HOME, which
 * it makes.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "platform/IniFile.h"
#include "tests/common/EnvScope.h"
#include "tests/common/TempBoard.h"

namespace {

// Returns a marker instead of empty bytes when the file can't be opened, so a missing file never
// matches an expected empty content.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

}  // namespace

// Reading: the first matching section and key, whatever their case; the
// value trimmed and unquoted.
TEST(IniFileTest, ReadsValuesAsTheProfileReaderDoes) {
    // expected is nullopt when the key is absent and an empty QString when the key is present with
    // nothing after '=', so the rows can tell the two apart.
    struct Case {
        const char* name;
        QByteArray file;
        const char* section;
        const char* key;
        std::optional<QString> expected;
    };
    // In "first section wins" both [TARN] and [tarn] match the case-insensitive lookup, and the
    // first gives 1; in "Windows-1252" the single byte 0xE9 must read as é.
    const Case cases[] = {
        {"plain", "[TARN]\r\nSMTP=mail.example.org\r\n", "TARN", "SMTP", QStringLiteral("mail.example.org")},
        {"blanks and quotes", "[TARN]\r\n  SMTP =  \"mail.example.org\"  \r\n", "TARN", "SMTP",
         QStringLiteral("mail.example.org")},
        {"any letter case", "[Tarn]\r\nsmtp=x\r\n", "TARN", "SMTP", QStringLiteral("x")},
        {"equals sign in value", "[TARN]\r\nK=a=b\r\n", "TARN", "K", QStringLiteral("a=b")},
        {"empty value", "[TARN]\r\nK=\r\n", "TARN", "K", QString()},
        {"key of another section", "[A]\r\nK=1\r\n[TARN]\r\nJ=2\r\n", "TARN", "K", std::nullopt},
        {"commented key", "[TARN]\r\n;K=1\r\n", "TARN", "K", std::nullopt},
        {"no section", "K=1\r\n", "TARN", "K", std::nullopt},
        {"first section wins", "[TARN]\r\nK=1\r\n[tarn]\r\nK=2\r\n", "TARN", "K", QStringLiteral("1")},
        {"last line without end, LF only", "[TARN]\nK=1", "TARN", "K", QStringLiteral("1")},
        {"Windows-1252", "[TARN]\r\nK=Caf\xe9\r\n", "TARN", "K", QStringLiteral("Caf\u00e9")},
    };
    for (const Case& c : cases) {
        plat::IniFile ini;
        ini.setBytes(c.file);
        EXPECT_EQ(ini.value(QString::fromLatin1(c.section), QString::fromLatin1(c.key)), c.expected) << c.name;
        // Reading must not normalise line ends, blanks or quotes in the held bytes.
        EXPECT_EQ(ini.bytes(), c.file) << c.name << ": reading changes nothing";
    }
}

// Writing one key changes that key's line only; every other byte stays.
TEST(IniFileTest, SetValueKeepsEveryOtherByte) {
    struct Case {
        const char* name;
        QByteArray before;
        const char* key;
        const char* value;
        QByteArray after;
    };
    // In the first row only the [TARN] smtp line changes, rewritten as SMTP=new with the caller's
    // letter case and no blanks; the trailing blanks under [Mail] stay. A new key goes after the
    // section's last non-blank line, before the blank line ahead of [Other]. An unterminated last
    // line gets a line end before appended text.
    const Case cases[] = {
        {"existing key replaced", "; kit settings\r\n[Mail]\r\nHost = old  \r\n\r\n[TARN]\r\nsmtp=old\r\n  POP3 = x\r\n",
         "SMTP", "new", "; kit settings\r\n[Mail]\r\nHost = old  \r\n\r\n[TARN]\r\nSMTP=new\r\n  POP3 = x\r\n"},
        {"new key after the section's last line", "[TARN]\r\nA=1\r\n\r\n[Other]\r\nB=2\r\n", "C", "3",
         "[TARN]\r\nA=1\r\nC=3\r\n\r\n[Other]\r\nB=2\r\n"},
        {"section in lower case", "[tarn]\r\nsmtp=a\r\n", "SMTP", "b", "[tarn]\r\nSMTP=b\r\n"},
        {"missing section appended", "[Other]\r\nB=2", "A", "1", "[Other]\r\nB=2\r\n[TARN]\r\nA=1\r\n"},
        {"LF file gets LF lines", "[TARN]\nA=1\n", "B", "2", "[TARN]\nA=1\nB=2\n"},
        {"empty file", "", "A", "1", "[TARN]\r\nA=1\r\n"},
        {"empty value", "[TARN]\r\n", "A", "", "[TARN]\r\nA=\r\n"},
        {"commented key is not the key", "[TARN]\r\n;SMTP=old\r\n", "SMTP", "new", "[TARN]\r\n;SMTP=old\r\nSMTP=new\r\n"},
        {"same key in another section untouched", "[A]\r\nSMTP=1\r\n[TARN]\r\n", "SMTP", "2",
         "[A]\r\nSMTP=1\r\n[TARN]\r\nSMTP=2\r\n"},
        {"section header last, without line end", "[A]\r\nX=1\r\n[TARN]", "K", "v", "[A]\r\nX=1\r\n[TARN]\r\nK=v\r\n"},
        {"Windows-1252 kept and written", "[X]\r\nName=Caf\xe9\r\n[TARN]\r\n", "N", "R\u00e9",
         "[X]\r\nName=Caf\xe9\r\n[TARN]\r\nN=R\xe9\r\n"},
    };
    for (const Case& c : cases) {
        plat::IniFile ini;
        ini.setBytes(c.before);
        ini.setValue(QStringLiteral("TARN"), QString::fromLatin1(c.key), QString::fromUtf8(c.value));
        EXPECT_EQ(ini.bytes(), c.after) << c.name;
    }
}

// A header with blanks around it still counts as a section. The new header goes before everything
// with no blank line added, and hasSection finds it in any letter case.
TEST(IniFileTest, PrependSectionPutsTheLineFirst) {
    plat::IniFile ini;
    ini.setBytes("  [Mail] \r\nHost = a \r\n\r\n[News]\r\nX=1");
    EXPECT_FALSE(ini.hasSection(QStringLiteral("TARN")));
    ini.prependSection(QStringLiteral("TARN"));
    EXPECT_EQ(ini.bytes(), QByteArray("[TARN]\r\n  [Mail] \r\nHost = a \r\n\r\n[News]\r\nX=1"));
    EXPECT_TRUE(ini.hasSection(QStringLiteral("tarn")));
}

class IniFileSave : public ::testing::Test {
protected:
    QString file(const char* name = "KRT-INET.INI") const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
    // Any file, hidden ones included, whose name holds ".INI." counts as a side file that save
    // left behind.
    bool leftovers() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".INI.").size() > 0; }
    QTemporaryDir dir;
};

// A new file gets the usual mode of a new file; one that holds a password
// is its owner's only.
TEST_F(IniFileSave, ANewFileHasTheUsualModeOrIsOwnerOnly) {
    // The umask is fixed at 022 so that the plain file's expected mode is 0644 on any machine, and
    // it is put back after the loop.
    const mode_t mask = ::umask(022);
    for (const bool password : {false, true}) {
        SCOPED_TRACE(password ? "a password file" : "a plain file");
        QFile::remove(file());
        plat::IniFile ini;
        QString error;
        // Loading a file that doesn't exist succeeds and leaves existed() false, so save then
        // makes a new file.
        ASSERT_TRUE(ini.load(file(), error));
        EXPECT_FALSE(ini.existed());
        ini.setValue(QStringLiteral("TARN"), QStringLiteral("POP3PW"), QStringLiteral("secret"));
        // With password true, the options from sysopsOnly must give mode 0600; with false, the
        // umask-derived 0644.
        ASSERT_TRUE(ini.save(error, plat::sysopsOnly(password))) << error.toStdString();
        EXPECT_EQ(readAll(file()), QByteArray("[TARN]\r\nPOP3PW=secret\r\n"));
        EXPECT_EQ(modeOf(file()), password ? 0600 : 0644);
        EXPECT_FALSE(leftovers());
    }
    ::umask(mask);
}

// The file is replaced in one step: whoever had the old one open keeps
// reading the old content whole, and the permission bits stay.
TEST_F(IniFileSave, RewriteReplacesTheFileWhole) {
    writeAll(file(), "[Other]\r\nA=1\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(file()).constData(), 0644), 0);
    // The reader is opened before the save. It still reads the old bytes afterwards, which holds
    // only if save puts a new file in place instead of rewriting the old one.
    QFile reader(file());
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));

    plat::IniFile ini;
    QString error;
    ASSERT_TRUE(ini.load(file(), error));
    ini.setValue(QStringLiteral("TARN"), QStringLiteral("SMTP"), QStringLiteral("x"));
    ASSERT_TRUE(ini.save(error));

    EXPECT_EQ(reader.readAll(), QByteArray("[Other]\r\nA=1\r\n"));
    EXPECT_EQ(readAll(file()), QByteArray("[Other]\r\nA=1\r\n[TARN]\r\nSMTP=x\r\n"));
    EXPECT_EQ(modeOf(file()), 0644);
    EXPECT_FALSE(leftovers());
}

TEST_F(IniFileSave, LinkStaysALink) {
    const QString real = file("real.ini");
    writeAll(real, "[TARN]\r\n");
    // file() is a link to real.ini. After save the name must still be a link, and the new content
    // must land in the target.
    ASSERT_TRUE(QFile::link(real, file()));
    plat::IniFile ini;
    QString error;
    ASSERT_TRUE(ini.load(file(), error));
    ini.setValue(QStringLiteral("TARN"), QStringLiteral("K"), QStringLiteral("v"));
    ASSERT_TRUE(ini.save(error));
    EXPECT_TRUE(QFileInfo(file()).isSymLink());
    EXPECT_EQ(readAll(real), QByteArray("[TARN]\r\nK=v\r\n"));
}

TEST_F(IniFileSave, MissingFolderFailsAndWritesNothing) {
    plat::IniFile ini;
    QString error;
    // Load succeeds even though the folder is missing, since nothing is there to read; the failure
    // only shows at save, which must not make the folder.
    ASSERT_TRUE(ini.load(dir.path() + QStringLiteral("/gone/KRT-INET.INI"), error));
    ini.setValue(QStringLiteral("TARN"), QStringLiteral("K"), QStringLiteral("v"));
    EXPECT_FALSE(ini.save(error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/gone")));
}

TEST_F(IniFileSave, UnreadableFileIsAnError) {
    // A folder standing at the file's name makes load fail with a message, unlike a missing file,
    // which loads as empty.
    QDir(dir.path()).mkdir(QStringLiteral("KRT-INET.INI"));  // a folder where the file should be
    plat::IniFile ini;
    QString error;
    EXPECT_FALSE(ini.load(file(), error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(IniFileWindowsDir, SettingOrDefaultFolder) {
    EnvScope windir("ZELK_WINDIR");
    EnvScope home("HOME");
    QTemporaryDir tmp;

    // A configured folder is returned as given, even though it doesn't exist.
    qputenv("ZELK_WINDIR", QFile::encodeName(tmp.path() + QStringLiteral("/win")));
    EXPECT_EQ(plat::windowsDir(), tmp.path() + QStringLiteral("/win"));
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + QStringLiteral("/win"))) << "a configured folder is not made";

    // With ZELK_WINDIR unset, the folder falls back to .config/zelk/windows below HOME, and unlike
    // the configured one it is made on the spot.
    qunsetenv("ZELK_WINDIR");
    qputenv("HOME", QFile::encodeName(tmp.path()));
    const QString expected = tmp.path() + QStringLiteral("/.config/zelk/windows");
    EXPECT_EQ(plat::windowsDir(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
}
