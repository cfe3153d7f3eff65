#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTest>

#include "server/settings/AddOnKit.h"
#include "shared/Globals.h"
#include "shared/ui/DialogFit.h"
#include "shared/ui/Ui.h"
#include "tests/common/DialogChecks.h"
#include "tests/common/DialogInput.h"
#include "tests/common/EnvScope.h"
#include "tests/common/TempBoard.h"

namespace {

using dlginput::field;

const char* const kKeys[] = {"SMTP", "DOMAIN", "SMTPPATH", "POP3", "POP3LOGIN", "POP3PW",
                             "POP3PATH", "NEWS", "NEWSINPATH", "NEWSOUTPATH", "GMTOFFSET"};

// "KEY=\r\n" for every key OK writes, in its order, leaving out the given ones.
QByteArray emptyKeys(const QList<QByteArray>& except = {}) {
    QByteArray out;
    for (const char* k : kKeys)
        if (!except.contains(QByteArray(k))) out += QByteArray(k) + "=\r\n";
    return out;
}

class AddOnKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramVersion = QStringLiteral("3.0.060711");
        QDir(b.root()).mkdir("windows");
        windir.set(QFile::encodeName(b.path("windows")));
    }
    QString ini() const { return b.path("windows", "KRT-INET.INI"); }
    void writeIni(const QByteArray& bytes) { b.write("windows/KRT-INET.INI", bytes); }
    QByteArray readIni() const { return b.read("windows/KRT-INET.INI"); }

    TempBoard b;
    ui::Script script;
    EnvScope windir{"ZELK_WINDIR"};
};

}  // namespace

TEST_F(AddOnKitTest, MissingFileIsCreatedOwnerOnlyAndOkWritesEveryKey) {
    tarnconfig form;
    EXPECT_EQ(readIni(), QByteArray("[TARN]\r\n"));
    EXPECT_EQ(modeOf(ini()), 0600);
    for (QLineEdit* box : form.findChildren<QLineEdit*>()) EXPECT_TRUE(box->text().isEmpty());
    form.cmdOK->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(readIni(), "[TARN]\r\n" + emptyKeys());
    EXPECT_EQ(modeOf(ini()), 0600);
    EXPECT_TRUE(script.asked.empty());
    EXPECT_TRUE(b.errorLogLines().isEmpty());
}

// The section goes in when missing, in any letter case it counts as there,
// and every byte of the rest of the file stays.
TEST_F(AddOnKitTest, FixturesKeepEveryOtherByte) {
    struct Case {
        const char* name;
        QByteArray before, afterLoad, afterOk;
        const char* smtp;
    } cases[] = {
        {"other sections only", "[Mail]\r\n  Host = a \r\n\r\n[News]\r\nX=1",
         "[TARN]\r\n[Mail]\r\n  Host = a \r\n\r\n[News]\r\nX=1",
         "[TARN]\r\n" + emptyKeys() + "[Mail]\r\n  Host = a \r\n\r\n[News]\r\nX=1", ""},
        {"lower-case section", "[Mail]\r\nA=1\r\n[tarn]\r\nsmtp=h\r\n", "[Mail]\r\nA=1\r\n[tarn]\r\nsmtp=h\r\n",
         "[Mail]\r\nA=1\r\n[tarn]\r\nSMTP=h\r\n" + emptyKeys({"SMTP"}), "h"},
        {"section among others", "[Mail]\r\nA=1\r\n\r\n[TARN]\r\nSMTP= h \r\nPOP3PW=pw\r\n\r\n[News]\r\nX=1\r\n",
         "[Mail]\r\nA=1\r\n\r\n[TARN]\r\nSMTP= h \r\nPOP3PW=pw\r\n\r\n[News]\r\nX=1\r\n",
         "[Mail]\r\nA=1\r\n\r\n[TARN]\r\nSMTP=h\r\nPOP3PW=pw\r\n" + emptyKeys({"SMTP", "POP3PW"}) +
             "\r\n[News]\r\nX=1\r\n",
         "h"},
        {"empty file", "", "[TARN]\r\n", "[TARN]\r\n" + emptyKeys(), ""},
    };
    for (const Case& c : cases) {
        writeIni(c.before);
        QFile::setPermissions(ini(), QFileDevice::Permissions(0x6644));
        tarnconfig form;
        EXPECT_EQ(readIni(), c.afterLoad) << c.name;
        EXPECT_EQ(field(form, "smtphost")->text(), QString::fromLatin1(c.smtp)) << c.name;
        form.cmdOK->click();
        EXPECT_EQ(readIni(), c.afterOk) << c.name;
        EXPECT_EQ(modeOf(ini()), 0600) << c.name << ": the file holds the POP3 password";
    }
    EXPECT_TRUE(script.asked.empty());
}

TEST_F(AddOnKitTest, OkStoresTrimmedValuesAndUpperCaseFolders) {
    writeIni("[TARN]\r\n");
    tarnconfig form;
    form.show();
    field(form, "smtphost")->setText("  mail.example.org  ");
    field(form, "smtpdomain")->setText("example.org");
    field(form, "smtppath")->setFocus();
    QTest::keyClicks(field(form, "smtppath"), "c:\\mail\\out\\\\");  // letters come out in upper case
    EXPECT_EQ(field(form, "smtppath")->text(), QStringLiteral("C:\\MAIL\\OUT\\\\"));
    QTest::keyClicks(field(form, "poppath"), "c:\\in box.d");  // no blank, no "."
    EXPECT_EQ(field(form, "poppath")->text(), QStringLiteral("C:\\INBOXD"));
    field(form, "pophost")->setText("pop.example.org");
    field(form, "poplogin")->setText("sysop");
    field(form, "poppassword")->setText("s3cr3t");
    field(form, "nntphost")->setText("news.example.org");
    field(form, "nntpoutpath")->setText("d:\\news\\in\\");  // "In-Path:", stored under NEWSOUTPATH
    field(form, "nntpinpath")->setText("c:\\");             // a drive's root
    field(form, "gmtoffset")->setText("-5");
    form.cmdOK->click();

    EXPECT_EQ(readIni(), QByteArray("[TARN]\r\nSMTP=mail.example.org\r\nDOMAIN=example.org\r\nSMTPPATH=C:\\MAIL\\OUT\r\n"
                                    "POP3=pop.example.org\r\nPOP3LOGIN=sysop\r\nPOP3PW=s3cr3t\r\nPOP3PATH=C:\\INBOXD\r\n"
                                    "NEWS=news.example.org\r\nNEWSINPATH=C:\r\nNEWSOUTPATH=D:\\NEWS\\IN\r\nGMTOFFSET=-5\r\n"));
    EXPECT_EQ(field(form, "smtppath")->text(), QStringLiteral("C:\\MAIL\\OUT"));
    EXPECT_EQ(field(form, "nntpinpath")->text(), QStringLiteral("c:"));

    tarnconfig again;  // what was stored comes back into the same boxes
    EXPECT_EQ(field(again, "nntpoutpath")->text(), QStringLiteral("D:\\NEWS\\IN"));
    EXPECT_EQ(field(again, "nntpinpath")->text(), QStringLiteral("C:"));
    EXPECT_EQ(field(again, "poppassword")->text(), QStringLiteral("s3cr3t"));
    EXPECT_EQ(field(again, "poppassword")->echoMode(), QLineEdit::Password);
}

TEST_F(AddOnKitTest, CancelWritesNothing) {
    const QByteArray before = "[TARN]\r\nSMTP=a\r\n";
    writeIni(before);
    tarnconfig form;
    field(form, "smtphost")->setText("b");
    form.cmdCancel->click();
    EXPECT_EQ(readIni(), before);
}

TEST_F(AddOnKitTest, LongValueShowsItsFirst255Characters) {
    writeIni("[TARN]\r\nNEWS=" + QByteArray(300, 'n') + "\r\n");
    tarnconfig form;
    EXPECT_EQ(field(form, "nntphost")->text(), QString(255, 'n'));
}

TEST_F(AddOnKitTest, FolderBoxIsLightBlueUnlessTheFolderExists) {
    writeIni("[TARN]\r\nSMTPPATH=" + QFile::encodeName(b.path("dat")) + "\r\nPOP3PATH=C:\\NOWHERE\r\n");
    tarnconfig form;
    const QColor blue(192, 192, 255);
    EXPECT_NE(field(form, "smtppath")->palette().color(QPalette::Base), blue);
    EXPECT_EQ(field(form, "poppath")->palette().color(QPalette::Base), blue);
    field(form, "poppath")->setText(b.path("spare"));
    EXPECT_NE(field(form, "poppath")->palette().color(QPalette::Base), blue);
    field(form, "smtppath")->setText(b.path("dat") + "X");
    EXPECT_EQ(field(form, "smtppath")->palette().color(QPalette::Base), blue);
}

// The picker gives a folder as the board writes it, below a mapped drive
// and upper-cased; a folder outside every mapped drive is refused with the
// reason and the box keeps its text.
TEST_F(AddOnKitTest, BrowseFillsTheBoxInTheBoardsForm) {
    EnvScope drive{"ZELK_DRIVE_C"};
    drive.set(QFile::encodeName(b.root()));
    writeIni("[TARN]\r\n");
    tarnconfig form;
    script.answerText(b.path("spare"));
    form.findChild<QPushButton*>(QStringLiteral("cmdSmtpPathBrowse"))->click();
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].title, QStringLiteral("Please select a folder."));
    EXPECT_EQ(script.asked[0].text, QDir::currentPath());
    EXPECT_EQ(field(form, "smtppath")->text(), QStringLiteral("C:\\SPARE"));

    script.cancel();
    form.findChild<QPushButton*>(QStringLiteral("cmdSmtpPathBrowse"))->click();
    EXPECT_EQ(field(form, "smtppath")->text(), QStringLiteral("C:\\SPARE"));
    EXPECT_EQ(script.asked.size(), 2u);

    script.answerText(QDir::rootPath());
    form.findChild<QPushButton*>(QStringLiteral("cmdSmtpPathBrowse"))->click();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].contains("outside every mapped drive")) << script.messages()[0].toStdString();
    EXPECT_EQ(field(form, "smtppath")->text(), QStringLiteral("C:\\SPARE"));
    form.cmdOK->click();
    EXPECT_TRUE(readIni().contains("SMTPPATH=C:\\SPARE\r\n"));
}

// A value longer than the profile reader takes is refused on OK, naming the
// field, and the file keeps every byte.
TEST_F(AddOnKitTest, OverlongValueIsRefused) {
    const QByteArray before = "[TARN]\r\nSMTP=a\r\n";
    writeIni(before);
    tarnconfig form;
    form.show();
    field(form, "poppath")->setText(QString(256, 'P'));
    form.cmdOK->click();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].contains("\"In-Path\" is too long")) << script.messages()[0].toStdString();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(readIni(), before);
}

// A write that fails keeps the editor open with an error, and neither the
// log nor the box shows the password.
TEST_F(AddOnKitTest, FailedWriteKeepsTheEditorOpen) {
    writeIni("[TARN]\r\n");
    tarnconfig form;
    form.show();
    field(form, "poppassword")->setText("s3cr3t");
    QFile::remove(ini());
    QDir(b.path("windows")).mkdir("KRT-INET.INI");  // the file cannot be read or replaced
    form.cmdOK->click();
    EXPECT_TRUE(form.isVisible());
    // The box names the file and the reason, never the password.
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].startsWith("The Tarnkit configuration was not saved.\r\n")) << script.messages()[0].toStdString();
    EXPECT_TRUE(script.messages()[0].contains("KRT-INET.INI: Is a directory")) << script.messages()[0].toStdString();
    EXPECT_FALSE(script.messages()[0].contains("s3cr3t"));
    EXPECT_EQ(script.asked[0].title, QStringLiteral("ZELK32 - Error"));
    const QStringList log = b.errorLogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].contains("modTARN PutTarnSetting - ")) << log[0].toStdString();
    EXPECT_FALSE(b.read("main/Z32ERROR.LOG").contains("s3cr3t"));
    EXPECT_EQ(field(form, "poppassword")->text(), QStringLiteral("s3cr3t")) << "the values stay for another try";

    QDir(b.path("windows")).rmdir("KRT-INET.INI");
    form.cmdOK->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(readIni().contains("POP3PW=s3cr3t\r\n"));
}

TEST_F(AddOnKitTest, ReadAndWriteOneKey) {
    writeIni("[Other]\r\nK=1\r\n");
    EXPECT_EQ(GetTarnSetting(QStringLiteral(" SMTP ")), QString());
    EXPECT_EQ(readIni(), QByteArray("[TARN]\r\n[Other]\r\nK=1\r\n"));
    EXPECT_TRUE(PutTarnSetting(QStringLiteral("smtp "), QStringLiteral("  host  ")));
    EXPECT_EQ(readIni(), QByteArray("[TARN]\r\nsmtp=host\r\n[Other]\r\nK=1\r\n"));
    EXPECT_EQ(GetTarnSetting(QStringLiteral("SMTP")), QStringLiteral("host"));
    EXPECT_EQ(GetTarnSetting(QStringLiteral("K")), QString()) << "a key of another section";

    qputenv("ZELK_WINDIR", QFile::encodeName(b.path("nowhere")));
    EXPECT_FALSE(PutTarnSetting(QStringLiteral("SMTP"), QStringLiteral("x")));
    EXPECT_EQ(GetTarnSetting(QStringLiteral("SMTP")), QString());
    EXPECT_EQ(b.errorLogLines().size(), 2);
}

// The form opens on the first box and tabs down the frames, each folder box
// followed by its "..." button; every box is named by its own label (the
// folder boxes' too), shows 48
// characters at once, the password "*"; the window fits its title.
TEST_F(AddOnKitTest, FocusNamesAndSizes) {
    tarnconfig form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const QStringList order{"smtphost", "smtpdomain", "smtppath", "cmdSmtpPathBrowse", "pophost", "poplogin",
                            "poppassword", "poppath", "cmdPopPathBrowse", "nntphost", "nntpoutpath",
                            "cmdNntpOutPathBrowse", "nntpinpath", "cmdNntpInPathBrowse", "gmtoffset", "cmdOK",
                            "cmdCancel"};
    EXPECT_EQ(dlgcheck::tabWalk(int(order.size())), order);
    const std::pair<QLineEdit*, const char*> labels[] = {
        {field(form, "smtphost"), "Host:"},       {field(form, "smtpdomain"), "Domain:"},
        {field(form, "smtppath"), "Out-Path:"},   {field(form, "pophost"), "Host:"},
        {field(form, "poplogin"), "Login:"},      {field(form, "poppassword"), "Password:"},
        {field(form, "poppath"), "In-Path:"},     {field(form, "nntphost"), "Host:"},
        {field(form, "nntpoutpath"), "In-Path:"}, {field(form, "nntpinpath"), "Out-Path:"},
        {field(form, "gmtoffset"), "GMT Offset:"}};
    for (const auto& [box, label] : labels)
        EXPECT_EQ(dlgcheck::accessibleName(box), QLatin1String(label)) << box->objectName().toStdString();
    EXPECT_EQ(dlgcheck::maskOf(field(form, "poppassword")), QChar('*'));
    for (QLineEdit* box :
         {field(form, "smtphost"), field(form, "smtppath"), field(form, "poppath"), field(form, "nntpinpath")})
        EXPECT_GE(dlgcheck::charsShown(box), 48) << box->objectName().toStdString();
    QFont bold = form.font();
    bold.setBold(true);
    EXPECT_GE(form.width(), QFontMetrics(bold).horizontalAdvance(form.windowTitle()) + fit::kTitleBarChrome);
    form.reject();
}

// The boxes of every frame start at one x, however long the frame's
// captions are.
TEST_F(AddOnKitTest, BoxesOfEveryFrameStartAtOneX) {
    tarnconfig form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QList<int> xs;
    for (QLineEdit* box :
         {field(form, "smtphost"), field(form, "smtpdomain"), field(form, "smtppath"), field(form, "pophost"),
          field(form, "poplogin"), field(form, "poppassword"), field(form, "poppath"), field(form, "nntphost"),
          field(form, "nntpoutpath"), field(form, "nntpinpath"), field(form, "gmtoffset")})
        xs << box->mapTo(&form, QPoint(0, 0)).x();
    for (int x : xs) EXPECT_EQ(x, xs.front());
    form.reject();
}
