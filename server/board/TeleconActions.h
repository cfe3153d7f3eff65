#pragma once
// The teleconference actions editor: the list zelkactions and the edit
// dialog zelkactionsedit over ACTION.CFG in the main directory, one action
// per line - the command word a caller types, a blank, and the text the
// teleconference shows ("%u" the caller, "%s" the one aimed at).
#include <QString>

#include "server/forms/EditorDescription.h"
#include "server/forms/TextLineEditDialog.h"

class QLineEdit;

namespace board {

struct ActionLine {
    QString command;  // trimmed, upper case
    QString action;   // trimmed
};
// The trimmed line split at its first blank.
ActionLine parseActionLine(const QString& line);
// "n: " follows; the command word in 12 columns, " - ", the action text.
QString actionListLine(const QString& line);

forms::TextLineSetup actionsFile();

class zelkactionsedit : public forms::TableLineDialog<ActionLine> {
public:
    explicit zelkactionsedit(QWidget* parent = nullptr, int entry = 0);

    QLineEdit* actioncommand = nullptr;

protected:
    ActionLine parse(const QString& line) const override;
    bool compose(const ActionLine& a, QString& line) override;
};

forms::TextLineEditor teleconActionsEditor();
// The Settings menu's "Teleconference Actions".
void ShowTeleconActions(QWidget* owner);

}  // namespace board
