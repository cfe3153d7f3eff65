// The remote systems of NET.9: the remote line's format and parse, the
// list rows, the edit dialog's phone and directory modes and refusals, the
// list's limit with the lines past it carried through.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QTest>

#include "server/core/ServerGlobals.h"
#include "server/forms/EditBoxes.h"
#include "server/networks/RemoteSystems.h"
#include "tests/common/DialogInput.h"
#include "tests/common/ServerGlobalsGuard.h"
#include "tests/common/TempBoard.h"
#include "tests/server/networks/NetFixture.h"

namespace {

using dlginput::field;

using nettest::crlf;

// A system as the dialog would hand it over, and the line it gives.
TEST(RemoteLine, FormatsTheseLines) {
    const auto sys = [](auto&& fill) {
        net::RemoteSystem r;
        fill(r);
        return r;
    };
    const struct {
        const char* name;
        net::RemoteSystem r;
        const char* line;
    } cases[] = {
        {"all empty", sys([](net::RemoteSystem&) {}), "remote=- - - - - - - - NNXXXXXX "},
        {"phone, blanks and case",
         sys([](net::RemoteSystem& r) {
             // The name is trimmed and its inner blanks become underscores, giving uu_net_host;
             // the second field is its first eight characters, uu_net_h.
             r.name = " uu net host ";
             // The phone is trimmed and upper-cased; the wait and send strings are trimmed, and
             // their inner blanks become underscores as in Pass_word:.
             r.phone = " uucp.example.org ";
             r.loginWait = "login: ";
             r.loginSend = "me";
             r.passwordWait = "Pass word:";
             r.passwordSend = "s3cret";
             r.knowsAs = "my site";
             // Default news gives the Y of the flags, and dialRow 3 gives H; the directories case
             // shows dialRow 1 as L, and the empty case shows no news with dialRow 0 as NN.
             r.defaultNews = true;
             r.dialRow = 3;
             // The news alias is the tenth field, trimmed with its inner blanks kept; when it is
             // empty the line still ends in a blank after the flags.
             r.newsAlias = " news server one ";
         }),
         "remote=uu_net_host uu_net_h UUCP.EXAMPLE.ORG login: me Pass_word: s3cret my_site YHXXXXXX news server one"},
        {"directories",
         sys([](net::RemoteSystem& r) {
             r.name = "tenchars10";
             r.directories = true;
             // Each directory is trimmed and upper-cased, and the two are joined by ; into the
             // third field, the one the phone fills otherwise; tenchars10 shows the
             // eight-character cut of the second field.
             r.smtpDir = "c:\\smtp ";
             r.nntpDir = " c:\\nntp";
             r.dialRow = 1;
         }),
         "remote=tenchars10 tenchars C:\\SMTP;C:\\NNTP - - - - - NLXXXXXX "},
        {"only an NNTP directory",
         sys([](net::RemoteSystem& r) {
             // An empty SMTP directory still leaves the ; in front, and the round trip in the
             // parse test gets directory mode back from it; with both directories empty the field
             // is just -.
             r.directories = true;
             r.nntpDir = "c:\\nntp";
         }),
         "remote=- - ;C:\\NNTP - - - - - NNXXXXXX "},
        {"directory mode with both empty",
         sys([](net::RemoteSystem& r) { r.directories = true; }), "remote=- - - - - - - - NNXXXXXX "},
    };
    for (const auto& c : cases) EXPECT_EQ(net::formatRemote(c.r), c.line) << c.name;
}

TEST(RemoteLine, ParsesTheseLines) {
    // Runs of blanks are one; the tenth field takes the rest; "-" is empty,
    // "_" stays.
    const QStringList f = net::remoteFields("REMOTE =  a_b   a_b  -  w s p q k YD x y   z ");
    EXPECT_EQ(f, (QStringList{"a_b", "a_b", "-", "w", "s", "p", "q", "k", "YD", "x y z"}));
    // remoteFields keeps each field raw, - included, and pads a short line with empty fields up to
    // ten.
    EXPECT_EQ(net::remoteFields("remote=one two"),
              (QStringList{"one", "two", "", "", "", "", "", "", "", ""}));

    // parseRemote turns - into empty text and reads a ; in the third field as directory mode,
    // splitting only at the first ;, so the NNTP directory keeps ;X; lower-case flags read the
    // same as upper-case.
    const net::RemoteSystem d = net::parseRemote("remote=- - C:\\SMTP;C:\\NNTP;X - - - - me yhXXXXXX");
    EXPECT_EQ(d.name, "");
    EXPECT_TRUE(d.directories);
    EXPECT_EQ(d.smtpDir, "C:\\SMTP");
    EXPECT_EQ(d.nntpDir, "C:\\NNTP;X");
    EXPECT_EQ(d.knowsAs, "me");
    EXPECT_TRUE(d.defaultNews);
    EXPECT_EQ(d.dialRow, 3);
    // The first flag letter Y sets default news; the second picks the dial row, L for 1, D for 2,
    // H for 3 and anything else 0; missing letters count as neither.
    const struct {
        const char* flags;
        bool news;
        int dial;
    } flagCases[] = {{"NLXXXXXX", false, 1}, {"nd", false, 2}, {"YZ", true, 0}, {"Y", true, 0}, {"", false, 0}};
    for (const auto& c : flagCases) {
        const net::RemoteSystem r = net::parseRemote(QString("remote=a a - - - - - - ") + c.flags);
        EXPECT_EQ(r.defaultNews, c.news) << c.flags;
        EXPECT_EQ(r.dialRow, c.dial) << c.flags;
    }
    // What the dialog shows comes back as the same line.
    for (const char* line : {"remote=uu_net_host uu_net_h UUCP.EXAMPLE.ORG login: me Pass_word: s3cret my_site "
                             "YHXXXXXX news server one",
                             "remote=- - ;C:\\NNTP - - - - - NNXXXXXX "})
        EXPECT_EQ(net::formatRemote(net::parseRemote(line)), line);
}

TEST(RemoteLine, NewEntriesAndRows) {
    // The trimmed, underscored name lands in the eighth field, knowsAs, and the empty tenth field
    // leaves no trailing blank.
    EXPECT_EQ(net::newRemoteLine(" MY SITE "), "remote=- - - - - - - MY_SITE NNXXXXXX");
    EXPECT_EQ(net::newRemoteLine(""), "remote=- - - - - - - - NNXXXXXX") << "the line keeps its ten fields";
    // A row is the number, the name cut or padded to twelve characters, a blank, then the phone
    // field as written, - included.
    EXPECT_EQ(net::remoteRows({net::newRemoteLine("MYSITE"), "remote=averyveryverylongname x 555-1234"}),
              (QStringList{"1: -            -", "2: averyveryver 555-1234"}));
}

class RemoteSystems : public ::testing::Test {
protected:
    // An empty directory box is tinted with kNoFileColour; a disabled one takes the Button colour
    // of the application palette.
    static bool lightBlue(QLineEdit* box) { return box->palette().color(QPalette::Base) == forms::kNoFileColour; }
    static bool buttonFace(QLineEdit* box) {
        return box->palette().color(QPalette::Base) == QApplication::palette(box).color(QPalette::Button);
    }

    ServerGlobalsGuard globals;
    TempBoard board;
};

// Phone and directory modes switch with what is typed.
TEST_F(RemoteSystems, PhoneAndDirectoryModesSwitch) {
    board.write("dat/NET.9", crlf({"systemid=x", net::newRemoteLine("MYSITE"), "remote=b b 555-1234 - - - - - NN",
                                   "remote=c c ;C:\\NNTP - - - - - NN"}));
    // RecordNumber counts remote lines only, from 1: the systemid line is skipped, and the title
    // sets it against the three remote lines.
    RecordNumber = 1;
    {
        net::zelknetinetremoteedit d;
        d.show();
        EXPECT_EQ(field(d, "KnowsAs")->text(), "MYSITE");
        EXPECT_EQ(field<QComboBox>(d, "AutoDial")->currentText(), "Disabled");
        EXPECT_FALSE(field<QCheckBox>(d, "DefaultNews")->isChecked());
        EXPECT_EQ(field(d, "PasswordSend")->echoMode(), QLineEdit::Password);
        EXPECT_EQ(d.findChild<QWidget*>("fraRemote")->property("title").toString(), "Remote Entry 1 / 3");
        // With the phone and both directories empty, all three boxes are open and the empty
        // directory boxes are tinted.
        for (QLineEdit* b : {d.RemotePhone, d.SmtpDir, d.NntpDir}) EXPECT_TRUE(b->isEnabled());
        EXPECT_TRUE(lightBlue(d.SmtpDir));
        EXPECT_TRUE(lightBlue(d.NntpDir));

        // ; is the directory separator in the same field, so the phone box takes none, whether it
        // is typed or inserted.
        QTest::keyClicks(d.RemotePhone, "5;5");
        EXPECT_EQ(d.RemotePhone->text(), "55") << "; is refused";
        d.RemotePhone->insert(";1");
        EXPECT_EQ(d.RemotePhone->text(), "55") << "a paste with ; is refused";
        // Any phone text disables the directory boxes, their label and browse button and gives
        // them the button face; clearing the phone opens them again.
        for (QWidget* w : std::initializer_list<QWidget*>{d.SmtpDir, d.NntpDir, d.lblSmtpDir, d.cmdNntpDirBrowse})
            EXPECT_FALSE(w->isEnabled());
        EXPECT_TRUE(buttonFace(d.SmtpDir));
        d.RemotePhone->clear();
        EXPECT_TRUE(d.SmtpDir->isEnabled());
        EXPECT_TRUE(lightBlue(d.SmtpDir));

        // Directory text is upper-cased as it is typed and in turn locks the phone box and its
        // label.
        QTest::keyClicks(d.SmtpDir, "c:\\out");
        EXPECT_EQ(d.SmtpDir->text(), "C:\\OUT");
        EXPECT_FALSE(d.RemotePhone->isEnabled());
        EXPECT_FALSE(d.lblRemotePhone->isEnabled());
        d.SmtpDir->clear();
        EXPECT_TRUE(d.RemotePhone->isEnabled());
    }
    RecordNumber = 2;
    {
        net::zelknetinetremoteedit d;
        d.show();
        // Record 2 carries only NN as flags and still loads; its phone keeps the directories
        // disabled.
        EXPECT_EQ(d.RemotePhone->text(), "555-1234");
        EXPECT_FALSE(d.SmtpDir->isEnabled());
        EXPECT_TRUE(buttonFace(d.NntpDir));
    }
    RecordNumber = 3;
    {
        net::zelknetinetremoteedit d;
        d.show();
        EXPECT_FALSE(d.RemotePhone->isEnabled());
        EXPECT_EQ(d.SmtpDir->text(), "");
        EXPECT_EQ(d.NntpDir->text(), "C:\\NNTP");
        // Only the edited line is rewritten, in full format with XXXXXX and the trailing blank;
        // the other lines, record 2's short flags included, go back as they were.
        field(d, "RemoteSysName")->setText("new name");
        d.cmdOk()->click();
    }
    EXPECT_EQ(board.read("dat/NET.9"),
              crlf({"systemid=x", net::newRemoteLine("MYSITE"), "remote=b b 555-1234 - - - - - NN",
                    "remote=new_name new_name ;C:\\NNTP - - - - - NNXXXXXX "}));
}

// 203 remote lines: 201 are listed, Insert is off, and the two past them
// survive a change of the list.
TEST_F(RemoteSystems, LinesPastTheLimitAreCarriedThrough) {
    QStringList lines{"systemid=x"};
    // Each remote line has its own name, so the byte checks show which line went where.
    for (int i = 1; i <= 203; ++i) lines << QString("remote=r%1 r%1 - - - - - - NN").arg(i);
    board.write("dat/NET.9", crlf(lines));
    auto form = forms::makeListForm(net::remoteEditor("ME"));
    // 201 of the 203 lines are listed, and with the list at its limit Insert is off.
    EXPECT_EQ(form->list()->count(), 201);
    EXPECT_FALSE(form->findChild<QPushButton*>("cmdInsert")->isEnabled());
    form->list()->setCurrentRow(0);
    // Deleting row 0 removes the first remote line; the 202nd then fills the list and the 203rd
    // stays unlisted, and both stay in the file.
    form->findChild<QPushButton*>("cmdDelete")->click();
    EXPECT_EQ(form->list()->count(), 201) << "the 202nd line moves up";
    lines.removeAt(1);
    EXPECT_EQ(board.read("dat/NET.9"), crlf(lines));
    // Move Down on the last row does nothing.
    form->list()->setCurrentRow(200);
    form->findChild<QPushButton*>("cmdMoveDown")->click();
    EXPECT_EQ(board.read("dat/NET.9"), crlf(lines));
}

}  // namespace
