#include "shared/ui/TerminalBoxes.h"

#include <QGuiApplication>
#include <QStringList>
#include <cstdio>

#include "platform/posix/Settings.h"

namespace ui {

std::vector<Answer> parseAnswers(const QString& list) {
    // In the order of the words below.
    static constexpr Answer kAnswers[] = {Answer::Yes, Answer::No, Answer::Ok, Answer::Cancel, Answer::Retry};
    std::vector<Answer> out;
    for (const int i : plat::posix::wordListSetting("ZELK_TEST_ANSWERS", list.toStdString(),
                                                    {"Yes", "No", "Ok", "Cancel", "Retry"}))
        out.push_back(kAnswers[i]);
    return out;
}

QString TerminalBoxes::line(const QString& program, const Asked& asked) {
    // One line a box, whatever line ends its text holds.
    QString text = asked.text;
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return program + QStringLiteral(": [") + asked.title + QStringLiteral("] ") + text;
}

TerminalBoxes::TerminalBoxes(const QString& program) {
    const bool testAnswers = qEnvironmentVariableIsSet("ZELK_TEST_ANSWERS");
    if (!testAnswers && QGuiApplication::platformName() != QLatin1String("offscreen")) return;
    script_ = std::make_unique<Script>();
    for (const Answer a : parseAnswers(qEnvironmentVariable("ZELK_TEST_ANSWERS"))) script_->answer(a);
    // Written when asked, not later: a program that ends after its box has
    // said why by then.
    script_->setOnAsked([program](const Asked& asked) {
        std::fprintf(stderr, "%s\n", line(program, asked).toLocal8Bit().constData());
        std::fflush(stderr);
    });
}

TerminalBoxes::~TerminalBoxes() = default;

}  // namespace ui
