#include "server/board/TextSections.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>

#include "server/board/Bulletins.h"
#include "server/core/ServerGlobals.h"
#include "server/forms/EditBoxes.h"
#include "server/forms/FieldKit.h"
#include "server/forms/KeyFilter.h"
#include "shared/CommonFunctions.h"
#include "shared/DialogFit.h"
#include "shared/Ui.h"

namespace board {

namespace {

const QString kCaption = QStringLiteral("ZELK - Text Sections");

RecordFileLayout listFile() {
    return mainList(QStringLiteral("TEXTSECT.CFG"), &TextSectCfg::textsectdesc, QStringLiteral("TextSectCfg"));
}



// The folder of the section on list line `row`, trimmed; empty when there
// is no such line.
QString folderOf(const ListEditForm& f, int row) {
    if (row < 0) return {};
    qint16 flag = 0;
    return trimBlanks(GetTextSectCfg(qint16(f.entryNumber(row)), flag).textsectpath);
}

// Select: the bulletins of the chosen section, when its folder exists.
void selectSection(ListEditForm& f) {
    const int k = f.selectedRow();
    if (k < 0) return;
    if (!CheckDirExists(folderOf(f, k))) {
        ui::information(&f, kCaption, QStringLiteral("You must edit this section first and select a valid file path."));
        return;
    }
    const qint16 keep = RecordNumber;
    RecordNumber = qint16(f.entryNumber(k));
    ShowBulletins(&f);
    RecordNumber = keep;
}

}  // namespace

zelktextsectedit::zelktextsectedit(QWidget* parent)
    : TypedRecordEditDialog<TextSectCfg>(boardDialog(QStringLiteral("zelktextsectedit"), kCaption,
                                                     QStringLiteral("fraTextSect"), QStringLiteral("Text Section "),
                                                     QStringLiteral("section"), listFile()),
                                         parent) {
    setStayOpenOnSaveError(true);
    QGroupBox* f = frame();
    textsectdesc = namedBox(f, "textsectdesc", "The name of the text section.");
    forms::setKeyFilter(textsectdesc, forms::Keys::Any, 32);
    textsectpath = namedBox(f, "textsectpath", "The path to the text files for this section.");
    forms::setKeyFilter(textsectpath, forms::Keys::Directory, 32, forms::Case::Upper);
    cmdTextSectPathBrowse = new QPushButton(QStringLiteral("..."), f);
    cmdTextSectPathBrowse->setObjectName(QStringLiteral("cmdTextSectPathBrowse"));
    cmdTextSectPathBrowse->setAutoDefault(false);
    textsectminsl = namedBox(f, "textsectminsl", "The minimum security level to access the text section.");
    forms::setKeyFilter(textsectminsl, forms::Keys::Digits, 3);
    textsectaccflag = new QComboBox(f);
    textsectaccflag->setObjectName(QStringLiteral("textsectaccflag"));
    textsectaccflag->setToolTip(QStringLiteral("The user access flag needed to access the text section."));
    fit::showChars(textsectdesc, 32);
    fit::showChars(textsectpath, 32);

    auto* g = new QGridLayout(f);
    addRow(g, 0, QStringLiteral("lblDesc"), QStringLiteral("Name:"), textsectdesc);
    auto* pathRow = new QWidget(f);
    auto* h = new QHBoxLayout(pathRow);
    h->setContentsMargins(0, 0, 0, 0);
    textsectpath->setParent(pathRow);
    cmdTextSectPathBrowse->setParent(pathRow);
    h->addWidget(textsectpath, 1);
    h->addWidget(cmdTextSectPathBrowse);
    addRow(g, 1, QStringLiteral("lbPath"), QStringLiteral("Path:"), pathRow)->setBuddy(textsectpath);
    // The label stands outside the box's own row, where assistive technology
    // does not look for it: the box carries the label's name itself.
    textsectpath->setAccessibleName(QStringLiteral("Path:"));
    addRow(g, 2, QStringLiteral("lblMinsl"), QStringLiteral("Security Level:"), textsectminsl);
    addRow(g, 3, QStringLiteral("lblAccflag"), QStringLiteral("Access Flag:"), textsectaccflag);
    fit::tabOrder({textsectdesc, textsectpath, cmdTextSectPathBrowse, textsectminsl, textsectaccflag, cmdOk(),
                   cmdCancel()});
    connect(cmdTextSectPathBrowse, &QPushButton::clicked, this,
            [this] { edit::browseForFolder(this, textsectpath); });
    fit::fitTitle(this);

    formLoad();
    edit::folderBox(textsectpath);
    textsectdesc->setFocus();
}

void zelktextsectedit::fillCombos() { textsectaccflag->addItems(forms::flagChoices()); }

bool zelktextsectedit::display(const TextSectCfg& r, QString&) {
    textsectdesc->setText(trimBlanks(r.textsectdesc));
    textsectpath->setText(trimBlanks(r.textsectpath));
    textsectminsl->setText(QString::number(r.textsectminsl));
    storedFlag_ = showFlag(textsectaccflag, r.textsectaccflag, dialogSetup().formName, entryNumber());
    return true;
}

bool zelktextsectedit::collect(TextSectCfg& r) {
    if (!forms::takeWholeNumber(this, kCaption, QStringLiteral("Security Level:"), textsectminsl, forms::Bits::B16,
                                r.textsectminsl))
        return false;
    r.textsectdesc = trimBlanks(textsectdesc->text());
    QString path = trimBlanks(textsectpath->text()).toUpper();
    while (path.endsWith(QLatin1Char('\\'))) path.chop(1);
    r.textsectpath = path;
    r.textsectaccflag = flagToStore(textsectaccflag, storedFlag_);
    return true;
}

NumberedFileSet bulletinFiles() {
    return {BoardDir::Dat, QStringLiteral("TEXT"), QStringLiteral(".DAT"), QStringLiteral("zelktextsect")};
}

QString textSectLine(const TextSectCfg& r) {
    return StrPad(trimBlanks(r.textsectdesc), 20) + QStringLiteral(" - ") + StrPad(trimBlanks(r.textsectpath), 20) +
           QStringLiteral(" - ") + StrPad(QString::number(r.textsectminsl), 3, QStringLiteral(" "),
                                          QStringLiteral("PAD_LEFT")) +
           QLatin1Char(' ') + trimBlanks(r.textsectaccflag);
}

RecordEditor textSectionsEditor() {
    RecordEditor d = boardEditor(listFile(), QStringLiteral("zelktextsect"), kCaption, QStringLiteral("fraTextSect"),
                                 QStringLiteral("lstTextSect"), QStringLiteral("Text Sections"),
                                 QStringLiteral("LoadTextSect"), QStringLiteral("text section"), 200);
    d.records.newRecord = recordMaker<TextSectCfg>([] {
        TextSectCfg r = rec::freshRecord<TextSectCfg>();
        r.textsectdesc = QStringLiteral("New Section");
        return r;
    });
    d.records.lineText = recordLine<TextSectCfg>(textSectLine);
    d.records.side = NumberedFiles(bulletinFiles()).hooks();
    // Select is offered for a section with a folder; whether the folder
    // exists is looked at when it is pressed.
    auto hasFolder = [](const ListEditForm& f) { return !folderOf(f, f.selectedRow()).isEmpty(); };
    d.form.buttons.push_back({QStringLiteral("cmdSelect"), QStringLiteral("Select"),
                              QStringLiteral("Select this text-section to edit bulletins."), hasFolder,
                              selectSection});
    d.form.defaultButton = [hasFolder](const ListEditForm& f) {
        return hasFolder(f) ? QStringLiteral("cmdSelect") : QStringLiteral("cmdEdit");
    };
    d.form.doubleClick = [](ListEditForm& f) {
        const int k = f.selectedRow();
        if (k < 0) return;
        if (CheckDirExists(folderOf(f, k)))
            f.press(QStringLiteral("cmdSelect"));
        else
            f.cmdEdit_Click();
    };
    d.form.openEditor = editWith<zelktextsectedit>();
    return d;
}

void ShowTextSections(QWidget* owner) { showListEditor(textSectionsEditor(), owner); }

}  // namespace board
