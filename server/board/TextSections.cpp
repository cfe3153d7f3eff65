/*
 * Builds the text-sections list editor and its edit dialog from one shared dialog setup, a set of
 * field rows and a board record editor. textSectionsEditor sets the list's names, its 200-entry
 * limit, the new-record defaults, the line formatter and the hooks of the numbered bulletin files,
 * then adds a Select button. Select, the default button and double-click all find a section's
 * folder by reading its record through the row's entry number. Select points the global
 * RecordNumber at the chosen section only while the bulletins window runs.
 */
#include "server/board/TextSections.h"

#include "server/board/Bulletins.h"
#include "server/core/ServerGlobals.h"
#include "shared/CommonFunctions.h"
#include "shared/ui/Ui.h"

namespace board {

namespace {

const QString kCaption = QStringLiteral("ZELK - Text Sections");

// The edit dialog's setup; the list shares its caption, frame name and item
// word.
forms::EditDialogSetup textSectionDialog() {
    return {.formName = QStringLiteral("zelktextsectedit"),
            .caption = kCaption,
            .frameName = QStringLiteral("fraTextSect"),
            .frameWord = QStringLiteral("Text Section "),
            .itemWord = QStringLiteral("section")};
}

// Each row ties one TextSectCfg member to a named control with its label and hint text; the path
// row is also labelled, widened and stored with trailing backslashes removed before it joins the
// others.
std::vector<forms::FieldRow<TextSectCfg>> rows() {
    // The folder is chosen in the board's form and saved without a trailing
    // backslash.
    forms::FieldRow<TextSectCfg> path =
        forms::pathRow(QStringLiteral("textsectpath"), &TextSectCfg::textsectpath, QStringLiteral("Path:"),
                       QStringLiteral("The path to the text files for this section."), 32, forms::Pick::Folder,
                       forms::Keys::Directory, forms::PathForm::Board, QStringLiteral("cmdTextSectPathBrowse"))
            .labelled(QStringLiteral("lbPath"))
            .showing(32)
            .storedWithoutTrailingBackslashes();
    return {
        forms::textRow(QStringLiteral("textsectdesc"), &TextSectCfg::textsectdesc, QStringLiteral("Name:"),
                       QStringLiteral("The name of the text section."), 32)
            .labelled(QStringLiteral("lblDesc"))
            .showing(32),
        path,
        forms::numberRow(QStringLiteral("textsectminsl"), &TextSectCfg::textsectminsl, QStringLiteral("Security Level:"),
                         QStringLiteral("The minimum security level to access the text section."), 3)
            .labelled(QStringLiteral("lblMinsl")),
        forms::flagLetterRow(QStringLiteral("textsectaccflag"), &TextSectCfg::textsectaccflag,
                             QStringLiteral("Access Flag:"),
                             QStringLiteral("The user access flag needed to access the text section."))
            .labelled(QStringLiteral("lblAccflag")),
    };
}

// The folder of the section on list line `row`, trimmed; empty when there
// is no such line.
QString folderOf(const forms::ListEditForm& f, int row) {
    // A negative row means nothing is selected; the empty result makes hasFolder false, so Select
    // is not offered.
    if (row < 0) return {};
    // The flag is only an out-parameter GetTextSectCfg needs; its value is not looked at here.
    qint16 flag = 0;
    // The list row is mapped to its entry number first, so the record read is the one shown on
    // that line.
    return trimBlanks(GetTextSectCfg(qint16(f.entryNumber(row)), flag).textsectpath);
}

// Select: the bulletins of the chosen section, when its folder exists.
void selectSection(forms::ListEditForm& f) {
    const int k = f.selectedRow();
    // With nothing selected, Select does nothing.
    if (k < 0) return;
    // Existence is checked when the button is pressed, so a folder removed after the list was
    // drawn still stops here with a message.
    if (!CheckDirExists(folderOf(f, k))) {
        ui::information(&f, kCaption, QStringLiteral("You must edit this section first and select a valid file path."));
        return;
    }
    // RecordNumber is switched to the chosen entry only for the length of ShowBulletins and put
    // back afterwards, so code reading it after Select sees its earlier value.
    const qint16 keep = RecordNumber;
    RecordNumber = qint16(f.entryNumber(k));
    ShowBulletins(&f);
    RecordNumber = keep;
}

}  // namespace

zelktextsectedit::zelktextsectedit(QWidget* parent, int entry)
    : forms::TableRecordDialog<TextSectCfg>(boardDialog(textSectionDialog(), textSectCfgLayout()),
                                            rows(), parent, entry) {
    formLoad();
}

forms::NumberedFileSet bulletinFiles() {
    const NumberedName files = textDatFiles();
    return {files.dir, files.stem, files.extension, QStringLiteral("zelktextsect")};
}

QString textSectLine(const TextSectCfg& r) {
    // Example: name "News", path "C:\TXT", level 10, flag "A" gives "News" padded to 20, " - ",
    // "C:\TXT" padded to 20, " - ", then " 10" (the level right-aligned in 3) and " A".
    return StrPad(trimBlanks(r.textsectdesc), 20) + QStringLiteral(" - ") + StrPad(trimBlanks(r.textsectpath), 20) +
           QStringLiteral(" - ") + StrPad(QString::number(r.textsectminsl), 3, QStringLiteral(" "),
                                          QStringLiteral("PAD_LEFT")) +
           QLatin1Char(' ') + trimBlanks(r.textsectaccflag);
}

forms::RecordEditor textSectionsEditor() {
    // Starts from the board's defaults for the TEXTSECT layout; the lines below replace the list's
    // names, its limit and its record hooks.
    forms::RecordEditor d = boardEditor(textSectCfgLayout());
    d.form.formName = QStringLiteral("zelktextsect");
    forms::shareNames(d.form, textSectionDialog());
    d.form.listName = QStringLiteral("lstTextSect");
    d.form.title = QStringLiteral("Text Sections");
    d.form.loaderName = QStringLiteral("LoadTextSect");
    d.form.itemWord = QStringLiteral("text section");
    d.form.limit = 200;
    // A new section is a fresh record whose name is "New Section"; every other field keeps
    // freshRecord's value.
    d.records.newRecord = forms::recordMaker<TextSectCfg>([] {
        TextSectCfg r = rec::freshRecord<TextSectCfg>();
        r.textsectdesc = QStringLiteral("New Section");
        return r;
    });
    d.records.lineText = forms::recordLine<TextSectCfg>(textSectLine);
    // These side hooks keep the numbered bulletin files in step with the list when sections are
    // inserted, deleted or moved.
    d.records.side = forms::NumberedFiles(bulletinFiles()).hooks();
    // Select is offered for a section with a folder; whether the folder
    // exists is looked at when it is pressed.
    auto hasFolder = [](const forms::ListEditForm& f) { return !folderOf(f, f.selectedRow()).isEmpty(); };
    d.form.buttons.push_back({QStringLiteral("cmdSelect"), QStringLiteral("Select"),
                              QStringLiteral("Select this text-section to edit bulletins."), hasFolder,
                              selectSection});
    // Enter picks Select for a section with a folder and Edit for one without.
    d.form.defaultButton = [hasFolder](const forms::ListEditForm& f) {
        return hasFolder(f) ? QStringLiteral("cmdSelect") : QStringLiteral("cmdEdit");
    };
    // A double-click goes to the bulletins only when the folder exists at that moment; otherwise
    // it opens the edit dialog instead of showing Select's message.
    d.form.doubleClick = [](forms::ListEditForm& f) {
        const int k = f.selectedRow();
        if (k < 0) return;
        if (CheckDirExists(folderOf(f, k)))
            f.press(QStringLiteral("cmdSelect"));
        else
            f.cmdEdit_Click();
    };
    d.form.openEditor = forms::editWith<zelktextsectedit>();
    return d;
}

void ShowTextSections(QWidget* owner) { forms::showListEditor(textSectionsEditor(), owner); }

}  // namespace board
