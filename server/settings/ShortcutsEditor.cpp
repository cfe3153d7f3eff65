#include "server/settings/ShortcutsEditor.h"

#include <QLineEdit>

#include "platform/CodePage.h"

namespace {

// The edit dialog's setup; the list shares its caption, frame name and item
// word.
forms::EditDialogSetup shortcutsDialog() {
    return {.formName = QStringLiteral("frmShortcutsEdit"),
            .caption = QStringLiteral("ZELK32 - Custom Shortcuts"),
            .frameName = QStringLiteral("fraShortcuts"),
            .frameWord = QStringLiteral("Shortcuts "),
            .itemWord = QStringLiteral("shortcut")};
}

}  // namespace

frmShortcutsEdit::frmShortcutsEdit(QWidget* parent)
    : ProgramEditDialog<Shortcut>({shortcutsDialog(), shortcutsLayout()},
                                  parent) {
    std::vector<forms::FieldRow<Shortcut>> rows{
        forms::textRow(QStringLiteral("description"), &Shortcut::description, QStringLiteral("Description:"),
                       QStringLiteral("The description to be displayed for this shortcut."), 40)
            .labelled(QStringLiteral("lblDescription"))};
    for (auto& row : settings::programRows<Shortcut>()) rows.push_back(row);
    buildFields(std::move(rows));
    resize(520, 200);
    formLoad();
}

forms::RecordEditor shortcutsEditor() {
    forms::RecordEditor d;
    forms::RecordListSetup& s = d.records;
    s.file = shortcutsLayout();
    s.fixedCount = Shortcut::kCount;
    s.newRecord = forms::recordMaker<Shortcut>([] { return rec::freshRecord<Shortcut>(); });
    s.lineText = forms::recordLine<Shortcut>([](const Shortcut& r) {
        // The stored description as it stands, blanks included, in a
        // column of 20.
        QString stored = plat::fromCp1252(r.raw.data(), 20);
        stored.replace(QChar(0), QLatin1Char(' '));
        return stored + QStringLiteral(" - ") + r.command + QStringLiteral("  ") + r.parameters;
    });
    s.blankTextIsEmpty = true;

    forms::ListFormSetup& f = d.form;
    f.formName = QStringLiteral("frmShortcuts");
    forms::shareNames(f, shortcutsDialog());
    f.listName = QStringLiteral("lstShortcuts");
    f.title = QStringLiteral("Shortcuts");
    f.loaderName = QStringLiteral("LoadShortcuts");
    f.itemWord = QStringLiteral("entry");
    f.move = true;
    f.openEditor = forms::editWith<frmShortcutsEdit>();
    return d;
}

void ShowShortcuts(QWidget* owner) {
    forms::showListEditor(shortcutsEditor(), owner);
}
