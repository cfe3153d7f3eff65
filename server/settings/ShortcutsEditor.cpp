#include "server/settings/ShortcutsEditor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "platform/CodePage.h"

namespace {

RecordFileLayout shortcutsFile() { return {BoardDir::Main, kShortcutsFile, Shortcut::kLength, -1, 0}; }

}  // namespace

frmShortcutsEdit::frmShortcutsEdit(QWidget* parent)
    : ProgramEditDialog<Shortcut>({QStringLiteral("frmShortcutsEdit"), QStringLiteral("ZELK32 - Custom Shortcuts"),
                                   QStringLiteral("fraShortcuts"), QStringLiteral("Shortcuts "),
                                   QStringLiteral("shortcut"), shortcutsFile()},
                                  parent) {
    QGroupBox* f = frame();
    description = new QLineEdit(f);
    description->setObjectName(QStringLiteral("description"));
    description->setMaxLength(40);
    description->setToolTip(QStringLiteral("The description to be displayed for this shortcut."));
    createProgramBoxes();

    auto* g = new QGridLayout(f);
    auto* lblDescription = new QLabel(QStringLiteral("Description:"), f);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    g->addWidget(lblDescription, 0, 0);
    g->addWidget(description, 0, 1, 1, 2);
    addProgramRows(g, 1);
    resize(520, 200);

    setTabOrder(description, command);
    chainProgramTabs();

    formLoad();
}

bool frmShortcutsEdit::display(const Shortcut& r, QString& error) {
    if (!runModeFits(r, error)) return false;
    description->setText(r.description);
    showProgram(r);
    return true;
}

bool frmShortcutsEdit::collect(Shortcut& r) {
    r.description = edit::trimBlanks(description->text());
    collectProgram(r);
    zeroReserved(r);
    return true;
}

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
