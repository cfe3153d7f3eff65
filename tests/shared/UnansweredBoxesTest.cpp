// A case that leaves a message box or a modal window open with nobody to
// answer it does not hold the run: the box fails the case, naming it, and
// takes its default answer (a window is cancelled), so the case goes on and
// the run ends. Tried on this binary's own helper cases, each a process of
// its own with the wait cut to a second.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QProcess>

#include <cstdio>

namespace {

// Helpers: each opens one and waits on it, then says what it gave.
TEST(UnansweredBoxHelper, DISABLED_MessageBox) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("ZELK32 - Exit"), QStringLiteral("Shut down the board?"),
                    QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    const int answer = box.exec();
    std::printf("answer: %s\n", answer == QMessageBox::No ? "No" : "other");
}

TEST(UnansweredBoxHelper, DISABLED_ModalWindow) {
    QDialog window;
    window.setWindowTitle(QStringLiteral("Read Message"));
    const int result = window.exec();
    std::printf("answer: %s\n", result == QDialog::Rejected ? "cancelled" : "other");
}

struct Case {
    const char* helper;
    const char* said;  // what the failure says
    const char* answer;
};

TEST(UnansweredBoxes, FailTheCaseTakeTheirDefaultAndTheRunEnds) {
    const Case cases[] = {
        {"DISABLED_MessageBox", "a message box nobody answered: [ZELK32 - Exit] Shut down the board?", "answer: No"},
        {"DISABLED_ModalWindow", "a modal window nobody answered: [Read Message] QDialog", "answer: cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.helper);
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELK_TEST_BOX_WAIT"), QStringLiteral("1"));
        helper.setProcessEnvironment(env);
        helper.setProcessChannelMode(QProcess::MergedChannels);
        helper.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_also_run_disabled_tests"),
                      QStringLiteral("--gtest_filter=UnansweredBoxHelper.") + QLatin1String(c.helper)});
        // Far beyond the second the box may stay: a run that waits for good
        // fails here instead.
        const bool ended = helper.waitForFinished(60000);
        if (!ended) {
            helper.kill();
            helper.waitForFinished(10000);
        }
        const QByteArray out = helper.readAll();
        ASSERT_TRUE(ended) << out.toStdString();
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(helper.exitCode(), 1) << out.toStdString();
        EXPECT_TRUE(out.contains(c.said)) << out.toStdString();
        EXPECT_TRUE(out.contains(c.answer)) << out.toStdString();
    }
}

}  // namespace
