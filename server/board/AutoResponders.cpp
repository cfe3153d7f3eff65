#include "server/board/AutoResponders.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <iterator>
#include <QPushButton>

#include "server/board/BoardLines.h"
#include "server/board/BoardPair.h"
#include "server/forms/EditBoxes.h"
#include "server/forms/KeyFilter.h"
#include "shared/CommonFunctions.h"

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

TextLineSetup autoRespondersFile() {
    return boardLineFile(QStringLiteral("AUTORESP.CFG"), 101, QStringLiteral(",,"), autoResponderListLine);
}

}  // namespace board

namespace {
const QString kTask = QStringLiteral("Autoresponder Configuration");
}

zelkautorespedit::zelkautorespedit(QWidget* parent)
    : TextLineEditDialog({QStringLiteral("zelkautorespedit"), QStringLiteral("ZELK - ") + kTask,
                          QStringLiteral("fraAutoresp"), QStringLiteral("Entry "), QStringLiteral("entry")},
                         board::autoRespondersFile(), parent) {
    QGroupBox* f = frame();
    auto box = [f](const char* name, const char* tip) {
        auto* b = new QLineEdit(f);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(QLatin1String(tip));
        return b;
    };
    auto browse = [f](const char* name) {
        auto* b = new QPushButton(QStringLiteral("..."), f);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    autokeyword = box("autokeyword", "The keyword/handle that responds with the automated reply.");
    autoreplypath = box("autoreplypath", "The full path and filename of the textfile to send as the reply.");
    autofilepath = box("autofilepath", "The full path and filename of the file to attach to the reply.");
    cmdAutoReplyPathBrowse = browse("cmdAutoReplyPathBrowse");
    cmdAutoFilePathBrowse = browse("cmdAutoFilePathBrowse");
    // A comma would end the keyword in the line.
    forms::setKeyFilter(autokeyword, forms::Keys::Any, 23);
    forms::refuseKeys(autokeyword, QStringLiteral(","));
    forms::setKeyFilter(autoreplypath, forms::Keys::FileName, 80, forms::Case::Upper);
    forms::setKeyFilter(autofilepath, forms::Keys::FileName, 80, forms::Case::Upper);

    auto* g = new QGridLayout(f);
    const struct {
        const char* caption;
        QLineEdit* box;
        QPushButton* button;
    } rows[] = {{"Keyword:", autokeyword, nullptr},
                {"Reply Filepath:", autoreplypath, cmdAutoReplyPathBrowse},
                {"Attached Filepath:", autofilepath, cmdAutoFilePathBrowse}};
    int r = 0;
    for (const auto& row : rows) {
        auto* l = new QLabel(QLatin1String(row.caption), f);
        l->setBuddy(row.box);
        g->addWidget(l, r, 0);
        g->addWidget(row.box, r, 1);
        if (row.button) g->addWidget(row.button, r, 2);
        ++r;
    }
    resize(560, 170);
    QWidget* order[] = {autokeyword,  autoreplypath, cmdAutoReplyPathBrowse, autofilepath, cmdAutoFilePathBrowse,
                        cmdOk(), cmdCancel()};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    for (QLineEdit* b : {autoreplypath, autofilepath})
        connect(b, &QLineEdit::textChanged, this, [b] { edit::colourFileBox(b); });
    connect(cmdAutoReplyPathBrowse, &QPushButton::clicked, this,
            [this] { edit::browseForShortFile(this, autoreplypath); });
    connect(cmdAutoFilePathBrowse, &QPushButton::clicked, this,
            [this] { edit::browseForShortFile(this, autofilepath); });

    formLoad();
}

bool zelkautorespedit::showLine(const QString& line, QString&) {
    const board::AutoResponder r = board::parseAutoResponder(line);
    autokeyword->setText(r.keyword);
    autoreplypath->setText(r.reply);
    autofilepath->setText(r.attached);
    return true;
}

void zelkautorespedit::afterLoad() {
    edit::colourFileBox(autoreplypath);
    edit::colourFileBox(autofilepath);
}

bool zelkautorespedit::collectLine(QString& line) {
    const board::AutoResponder r{autokeyword->text(), autoreplypath->text(), autofilepath->text()};
    // A picked path may hold a comma, which would split it when read back.
    if (r.keyword.contains(QLatin1Char(',')) || r.reply.contains(QLatin1Char(','))) {
        board::refuseLine(this, kTask, QStringLiteral("The keyword and the reply file cannot hold a comma."));
        return false;
    }
    line = board::autoResponderLine(r);
    return true;
}

TextLineEditor autoRespondersEditor() {
    TextLineEditor d;
    d.lines = board::autoRespondersFile();
    ListFormSetup& f = d.form;
    f = board::boardLineForm(QStringLiteral("zelkautoresp"), kTask, QStringLiteral("fraAutoresp"), QStringLiteral("lstAutoresp"),
                             QStringLiteral("Autoresponder Entries"), QStringLiteral("entry"), 100,
                             QStringLiteral("Error accessing AUTORESP.CFG. The list shows the file as it now stands."));
    f.openEditor = editWith<zelkautorespedit>();
    return d;
}

void ShowAutoResponders(QWidget* owner) { showListEditor(autoRespondersEditor(), owner); }
