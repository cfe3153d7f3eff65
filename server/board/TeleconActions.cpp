#include "server/board/TeleconActions.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "server/board/BoardLines.h"
#include "server/board/BoardPair.h"
#include "server/forms/KeyFilter.h"
#include "shared/CommonFunctions.h"

namespace board {

ActionLine parseActionLine(const QString& line) {
    const QStringList p = Explode(QStringLiteral(" "), trimBlanks(line), 2, 2);
    return {trimBlanks(p[0]).toUpper(), trimBlanks(p[1])};
}

QString actionListLine(const QString& line) {
    const ActionLine a = parseActionLine(line);
    return StrPad(a.command, 12) + QStringLiteral(" - ") + a.action;
}

TextLineSetup actionsFile() {
    return boardLineFile(QStringLiteral("ACTION.CFG"), 256, QStringLiteral("NEWACTION Unconfigured Action"), actionListLine);
}

}  // namespace board

namespace {
const QString kTask = QStringLiteral("Teleconference Actions");
}

zelkactionsedit::zelkactionsedit(QWidget* parent)
    : TextLineEditDialog({QStringLiteral("zelkactionsedit"), QStringLiteral("ZELK - ") + kTask,
                          QStringLiteral("fraActions"), QStringLiteral("Action Command "), QStringLiteral("entry")},
                         board::actionsFile(), parent) {
    QGroupBox* f = frame();
    actioncommand = new QLineEdit(f);
    actioncommand->setObjectName(QStringLiteral("actioncommand"));
    actioncommand->setToolTip(QStringLiteral("Action command used to trigger the action."));
    actionaction = new QLineEdit(f);
    actionaction->setObjectName(QStringLiteral("actionaction"));
    actionaction->setToolTip(QStringLiteral("The action to be displayed. (%u = from user; %s = to user)"));
    // The blank ends the command word in the line.
    forms::setKeyFilter(actioncommand, forms::Keys::Any, 20, forms::Case::Upper);
    forms::refuseKeys(actioncommand, QStringLiteral(" "));
    forms::setKeyFilter(actionaction, forms::Keys::Any, 80);

    auto* g = new QGridLayout(f);
    auto* lc = new QLabel(QStringLiteral("Command:"), f);
    lc->setBuddy(actioncommand);
    auto* la = new QLabel(QStringLiteral("Action:"), f);
    la->setBuddy(actionaction);
    g->addWidget(lc, 0, 0);
    g->addWidget(actioncommand, 0, 1);
    g->addWidget(la, 1, 0);
    g->addWidget(actionaction, 1, 1);
    resize(520, 150);
    setTabOrder(actioncommand, actionaction);
    setTabOrder(actionaction, cmdOk());
    setTabOrder(cmdOk(), cmdCancel());

    formLoad();
}

bool zelkactionsedit::showLine(const QString& line, QString&) {
    const board::ActionLine a = board::parseActionLine(line);
    actioncommand->setText(a.command);
    actionaction->setText(a.action);
    return true;
}

bool zelkactionsedit::collectLine(QString& line) {
    const QString command = trimBlanks(actioncommand->text()).toUpper();
    const QString action = trimBlanks(actionaction->text());
    if (command.isEmpty() && !action.isEmpty()) {
        // Without its command word the action's first word would become one.
        board::refuseLine(this, kTask, QStringLiteral("Please enter the command that triggers the action."));
        actioncommand->setFocus();
        return false;
    }
    line = command + QLatin1Char(' ') + action;
    return true;
}

TextLineEditor teleconActionsEditor() {
    TextLineEditor d;
    d.lines = board::actionsFile();
    ListFormSetup& f = d.form;
    f = board::boardLineForm(QStringLiteral("zelkactions"), kTask, QStringLiteral("fraActions"), QStringLiteral("lstActions"),
                             QStringLiteral("Action Commands"), QStringLiteral("entry"), 255,
                             QStringLiteral("Error accessing ACTION.CFG. The list shows the file as it now stands."));
    f.openEditor = editWith<zelkactionsedit>();
    return d;
}

void ShowTeleconActions(QWidget* owner) { showListEditor(teleconActionsEditor(), owner); }
