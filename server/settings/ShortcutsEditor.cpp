#include "server/settings/ShortcutsEditor.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/CodePage.h"
#include "server/settings/EditBoxes.h"

namespace {

RecordFileLayout shortcutsFile() { return {BoardDir::Main, kShortcutsFile, Shortcut::kLength, -1, 0}; }

}  // namespace

frmShortcutsEdit::frmShortcutsEdit(QWidget* parent)
    : TypedRecordEditDialog<Shortcut>({QStringLiteral("frmShortcutsEdit"), QStringLiteral("ZELK32 - Custom Shortcuts"),
                                       QStringLiteral("fraShortcuts"), QStringLiteral("Shortcuts "),
                                       QStringLiteral("shortcut"), shortcutsFile()},
                                      parent) {
    QGroupBox* f = frame();
    description = new QLineEdit(f);
    description->setObjectName(QStringLiteral("description"));
    description->setMaxLength(40);
    description->setToolTip(QStringLiteral("The description to be displayed for this shortcut."));
    command = new QLineEdit(f);
    command->setObjectName(QStringLiteral("command"));
    command->setMaxLength(250);
    command->setToolTip(QStringLiteral("The program to execute."));
    cmdBrowse = new QPushButton(QStringLiteral("..."), f);
    cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
    cmdBrowse->setAutoDefault(false);
    parameters = new QLineEdit(f);
    parameters->setObjectName(QStringLiteral("parameters"));
    parameters->setMaxLength(80);
    parameters->setToolTip(QStringLiteral("Enter any parameters needed for the application."));
    runminimized = new QComboBox(f);
    runminimized->setObjectName(QStringLiteral("runminimized"));
    runminimized->setToolTip(QStringLiteral("How to display this program when it is loaded."));

    auto* g = new QGridLayout(f);
    auto label = [f](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), f);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    g->addWidget(label("lblDescription", "Description:"), 0, 0);
    g->addWidget(description, 0, 1, 1, 2);
    g->addWidget(label("lblCommand", "Command:"), 1, 0);
    g->addWidget(command, 1, 1);
    g->addWidget(cmdBrowse, 1, 2);
    g->addWidget(label("lblParameters", "Parameters:"), 2, 0);
    g->addWidget(parameters, 2, 1, 1, 2);
    g->addWidget(label("lblRunMinimized", "Run:"), 3, 0);
    g->addWidget(runminimized, 3, 1, 1, 2);
    resize(520, 200);

    setTabOrder(description, command);
    setTabOrder(command, cmdBrowse);
    setTabOrder(cmdBrowse, parameters);
    setTabOrder(parameters, runminimized);
    setTabOrder(runminimized, cmdOk());
    setTabOrder(cmdOk(), cmdCancel());

    edit::filterKeys(command, [](QChar c) { return edit::validFileKey(c); });
    connect(command, &QLineEdit::textChanged, this, [this] { edit::colourFileBox(command); });
    connect(cmdBrowse, &QPushButton::clicked, this, [this] { cmdBrowse_Click(); });

    formLoad();
}

void frmShortcutsEdit::fillCombos() {
    runminimized->clear();
    runminimized->addItem(QStringLiteral("Normal"), 0);
    runminimized->addItem(QStringLiteral("Minimized"), 1);
}

bool frmShortcutsEdit::display(const Shortcut& r, QString& error) {
    if (r.runminimized < -1 || r.runminimized >= runminimized->count()) {
        error = QStringLiteral("Invalid property value");
        return false;
    }
    description->setText(r.description);
    command->setText(r.command);
    parameters->setText(r.parameters);
    runminimized->setCurrentIndex(r.runminimized);
    return true;
}

bool frmShortcutsEdit::collect(Shortcut& r) {
    r.description = edit::trimBlanks(description->text());
    r.command = edit::trimBlanks(command->text());
    r.parameters = edit::trimBlanks(parameters->text());
    r.runminimized = qint16(runminimized->currentIndex());
    zeroReserved(r);
    return true;
}

void frmShortcutsEdit::afterLoad() { edit::colourFileBox(command); }

void frmShortcutsEdit::cmdBrowse_Click() { edit::browseForFile(this, command); }

RecordListSetup shortcutsRecords() {
    RecordListSetup s;
    s.file = shortcutsFile();
    s.fixedCount = Shortcut::kCount;
    s.newRecord = recordMaker<Shortcut>([] { return rec::freshRecord<Shortcut>(); });
    s.lineText = recordLine<Shortcut>([](const Shortcut& r) {
        // The stored description as it stands, blanks included, in a
        // column of 20.
        QString stored = plat::fromCp1252(r.raw.data(), 20);
        stored.replace(QChar(0), QLatin1Char(' '));
        return stored + QStringLiteral(" - ") + r.command + QStringLiteral("  ") + r.parameters;
    });
    s.blankTextIsEmpty = true;
    return s;
}

ListFormSetup shortcutsForm() {
    ListFormSetup s;
    s.formName = QStringLiteral("frmShortcuts");
    s.caption = QStringLiteral("ZELK32 - Custom Shortcuts");
    s.frameName = QStringLiteral("fraShortcuts");
    s.listName = QStringLiteral("lstShortcuts");
    s.title = QStringLiteral("Shortcuts");
    s.loaderName = QStringLiteral("LoadShortcuts");
    s.itemWord = QStringLiteral("entry");
    s.limit = 0;
    s.move = true;
    s.clear = true;
    s.openEditor = [](QWidget* owner) {
        frmShortcutsEdit d(owner);
        d.exec();
    };
    return s;
}

std::unique_ptr<ListEditForm> makeShortcutsForm(QWidget* parent) {
    return std::make_unique<ListEditForm>(shortcutsForm(), std::make_unique<RecordListStore>(shortcutsRecords()),
                                          parent);
}

void ShowShortcuts(QWidget* owner) {
    auto form = makeShortcutsForm(owner);
    showConfigWindow(*form);
}
