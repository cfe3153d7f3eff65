#include "server/settings/ShortcutsEditor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "platform/CodePage.h"

frmShortcutsEdit::frmShortcutsEdit(QWidget* parent)
    : ProgramEditDialog<Shortcut>({QStringLiteral("frmShortcutsEdit"), QStringLiteral("ZELK32 - Custom Shortcuts"),
                                   QStringLiteral("fraShortcuts"), QStringLiteral("Shortcuts "),
                                   QStringLiteral("shortcut"), shortcutsLayout()},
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
    lblDescription->setBuddy(description);
    g->addWidget(lblDescription, 0, 0);
    g->addWidget(description, 0, 1, 1, 2);
    addProgramRows(g, 1);
    resize(520, 200);

    setTabOrder(description, command);
    chainProgramTabs();
    // The dialog opens on its first box, not on OK: a Space typed at once
    // must not save and close.
    description->setFocus();

    formLoad();
}

bool frmShortcutsEdit::display(const Shortcut& r, QString& error) {
    if (!runModeFits(r, error)) return false;
    description->setText(r.description);
    showProgram(r);
    return true;
}

bool frmShortcutsEdit::collect(Shortcut& r) {
    r.description = trimBlanks(description->text());
    collectProgram(r);
    rec::clearReserved(r);
    return true;
}

RecordEditor shortcutsEditor() {
    RecordEditor d;
    RecordListSetup& s = d.records;
    s.file = shortcutsLayout();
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

    ListFormSetup& f = d.form;
    f.formName = QStringLiteral("frmShortcuts");
    f.caption = QStringLiteral("ZELK32 - Custom Shortcuts");
    f.frameName = QStringLiteral("fraShortcuts");
    f.listName = QStringLiteral("lstShortcuts");
    f.title = QStringLiteral("Shortcuts");
    f.loaderName = QStringLiteral("LoadShortcuts");
    f.itemWord = QStringLiteral("entry");
    f.move = true;
    f.openEditor = editWith<frmShortcutsEdit>();
    return d;
}

void ShowShortcuts(QWidget* owner) {
    showListEditor(shortcutsEditor(), owner);
}
