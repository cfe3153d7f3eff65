#pragma once
// The e-mail auto-responders editor: the list zelkautoresp and the edit
// dialog zelkautorespedit over AUTORESP.CFG in the main directory, one
// responder per line - keyword, reply file and, when there is one, the
// attached file, separated by commas. The address-list builders take the
// keyword as the line's first field.
#include <QString>

#include "server/forms/EditorDescription.h"
#include "server/forms/TextLineEditDialog.h"

class QLineEdit;

namespace board {

struct AutoResponder {
    QString keyword, reply, attached;  // each trimmed
};
// The trimmed line split at commas into at most three fields.
AutoResponder parseAutoResponder(const QString& line);
// Keyword in lower case, reply file and attached file in upper case; the
// attached file and its comma only when there is one.
QString autoResponderLine(const AutoResponder& r);
// "n: " follows; the keyword in lower case in 23 columns.
QString autoResponderListLine(const QString& line);

forms::TextLineSetup autoRespondersFile();

class zelkautorespedit : public forms::TableLineDialog<AutoResponder> {
public:
    explicit zelkautorespedit(QWidget* parent = nullptr, int entry = 0);

protected:
    AutoResponder parse(const QString& line) const override;
    bool compose(const AutoResponder& r, QString& line) override;
};

forms::TextLineEditor autoRespondersEditor();
// The Settings menu's "Autoresponder Configuration".
void ShowAutoResponders(QWidget* owner);

}  // namespace board
