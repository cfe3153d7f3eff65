#include "server/board/AutoResponders.h"

#include <QLineEdit>

#include "server/board/BoardLines.h"
#include "server/board/BoardPair.h"
#include "shared/CommonFunctions.h"
#include "shared/NetLookup.h"

namespace board {

AutoResponder parseAutoResponder(const QString& line) {
    const QStringList p = Explode(QStringLiteral(","), trimBlanks(line), 3, 3);
    return {trimBlanks(p[0]), trimBlanks(p[1]), trimBlanks(p[2])};
}

QString autoResponderLine(const AutoResponder& r) {
    QString line = trimBlanks(r.keyword).toLower() + QLatin1Char(',') + trimBlanks(r.reply).toUpper();
    const QString attached = trimBlanks(r.attached);
    if (!attached.isEmpty()) line += QLatin1Char(',') + attached.toUpper();
    return line;
}

QString autoResponderListLine(const QString& line) { return StrPad(parseAutoResponder(line).keyword.toLower(), 23); }

forms::TextLineSetup autoRespondersFile() {
    forms::TextLineSetup s = boardLineFile(kAutoResponderFile, 101);
    s.newLine = QStringLiteral(",,");
    s.lineText = autoResponderListLine;
    return s;
}

namespace {

const QString kTask = QStringLiteral("Autoresponder Configuration");

// The edit dialog's setup; the list shares its caption, frame name and item
// word.
forms::EditDialogSetup autoResponderDialog() {
    return {.formName = QStringLiteral("zelkautorespedit"),
            .caption = QStringLiteral("ZELK - ") + kTask,
            .frameName = QStringLiteral("fraAutoresp"),
            .frameWord = QStringLiteral("Entry "),
            .itemWord = QStringLiteral("entry")};
}

}  // namespace

zelkautorespedit::zelkautorespedit(QWidget* parent, int entry)
    : TableLineDialog(
          autoResponderDialog(), autoRespondersFile(),
          {
              // A comma ends each field in the line; the paths come from the
              // picker in the board's form.
              forms::textRow(QStringLiteral("autokeyword"), &AutoResponder::keyword, QStringLiteral("Keyword:"),
                             QStringLiteral("The keyword/handle that responds with the automated reply."), 23)
                  .separatedBy(QStringLiteral(",")),
              forms::pathRow(QStringLiteral("autoreplypath"), &AutoResponder::reply,
                             QStringLiteral("Reply Filepath:"),
                             QStringLiteral("The full path and filename of the textfile to send as the reply."), 80,
                             forms::Pick::File, forms::Keys::FileName, forms::PathForm::Board,
                             QStringLiteral("cmdAutoReplyPathBrowse"))
                  .separatedBy(QStringLiteral(",")),
              forms::pathRow(QStringLiteral("autofilepath"), &AutoResponder::attached,
                             QStringLiteral("Attached Filepath:"),
                             QStringLiteral("The full path and filename of the file to attach to the reply."), 80,
                             forms::Pick::File, forms::Keys::FileName, forms::PathForm::Board,
                             QStringLiteral("cmdAutoFilePathBrowse"))
                  .separatedBy(QStringLiteral(",")),
          },
          parent, entry) {
    formLoad();
}

AutoResponder zelkautorespedit::parse(const QString& line) const { return parseAutoResponder(line); }

bool zelkautorespedit::compose(const AutoResponder& r, QString& line) {
    line = autoResponderLine(r);
    return true;
}

forms::TextLineEditor autoRespondersEditor() {
    forms::TextLineEditor d = boardLineEditor(kTask, autoRespondersFile());
    d.form.formName = QStringLiteral("zelkautoresp");
    forms::shareNames(d.form, autoResponderDialog());
    d.form.listName = QStringLiteral("lstAutoresp");
    d.form.title = QStringLiteral("Autoresponder Entries");
    d.form.limit = 100;
    d.form.openEditor = forms::editWith<zelkautorespedit>();
    return d;
}

void ShowAutoResponders(QWidget* owner) { forms::showListEditor(autoRespondersEditor(), owner); }

}  // namespace board
