#include "server/board/Bulletins.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/DosPath.h"
#include "platform/PathState.h"
#include "server/core/ServerGlobals.h"
#include "server/forms/KeyFilter.h"
#include "shared/CommonFunctions.h"
#include "shared/ui/Ui.h"

namespace board {

namespace {

const QString kCaption = QStringLiteral("ZELK - Text Sections");

// The edit dialog's setup; the list shares its caption, frame name and item
// word.
forms::EditDialogSetup bulletinsDialog() {
    return {.formName = QStringLiteral("zelktextsectbulletinsedit"),
            .caption = kCaption,
            .frameName = QStringLiteral("fraBulletins"),
            .frameWord = QStringLiteral("Bulletin "),
            .itemWord = QStringLiteral("bulletin")};
}

// The bulletin's number as the list hands it over.
int handedOver() { return int(RoundHalfEven(ValNumber(DialogParameter))); }

std::vector<forms::FieldRow<TextDat>> rows() {
    // A file of the section's folder: no folder separators or drive.
    forms::FieldRow<TextDat> file =
        forms::upperRow(QStringLiteral("filename"), &TextDat::filename, QStringLiteral("Filename:"),
                        QStringLiteral("The bulletin filename. This filename must reside within the section path."),
                        80, forms::Keys::FileName)
            .labelled(QStringLiteral("lblAction"))
            .showing(12)
            .afterMaking([](QWidget* w) { forms::refuseKeys(static_cast<QLineEdit*>(w), QStringLiteral("\\:")); });
    file.caseRule = forms::Case::AsTyped;  // letters are upper-cased when stored, not while typed
    file.refuse = [](const QString& v) { return bulletinNameRefusal(trimBlanks(v).toUpper()); };
    return {
        forms::textRow(QStringLiteral("description"), &TextDat::description, QStringLiteral("Description:"),
                       QStringLiteral("Description for this bulletin."), 20)
            .labelled(QStringLiteral("lblDescription"))
            .showing(32),
        file,
    };
}

}  // namespace

QString bulletinNameRefusal(const QString& name) {
    if (name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char(':')) ||
        name.startsWith(QLatin1Char('.')))
        return QStringLiteral("The bulletin filename must name a file within the section path, without a folder.");
    if (name.size() > 12)
        return QStringLiteral("The bulletin filename can hold at most 12 characters.");
    return {};
}

zelktextsectbulletinsedit::zelktextsectbulletinsedit(QWidget* parent, int entry, int section)
    : forms::TableRecordDialog<TextDat>(boardDialog(bulletinsDialog(),
                                                    textDatLayout(section >= 1 ? section : RecordNumber)),
                                        rows(), parent, entry),
      section_(section >= 1 ? section : RecordNumber),
      bulletin_(entry >= 1 ? entry : handedOver()) {
    QGroupBox* f = frame();
    filename = form().control<QLineEdit>(QStringLiteral("filename"));
    lblPathValue = new QLabel(f);
    lblPathValue->setObjectName(QStringLiteral("lblPathValue"));
    auto* lblPath = new QLabel(QStringLiteral("Section Path:"), f);
    lblPath->setObjectName(QStringLiteral("lblPath"));
    lblPath->setBuddy(lblPathValue);
    fraFileList = new QGroupBox(QStringLiteral("Available Files"), f);
    fraFileList->setObjectName(QStringLiteral("fraFileList"));
    flbFiles = new QListWidget(fraFileList);
    flbFiles->setObjectName(QStringLiteral("flbFiles"));
    flbFiles->setAccessibleName(QStringLiteral("Available Files"));
    auto* fl = new QVBoxLayout(fraFileList);
    fl->addWidget(flbFiles);
    QGridLayout* g = frameGrid();
    const int row = g->rowCount();
    g->addWidget(lblPath, row, 0);
    g->addWidget(lblPathValue, row, 1);
    g->addWidget(fraFileList, row + 1, 0, 1, 2);
    addInputs({flbFiles});
    // A file chosen in the list - clicked, or reached with the arrow keys -
    // puts its name into the box, as the board stores it. The focus entering
    // the list makes an entry current without choosing it: the box stays.
    connect(flbFiles, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> chosen = flbFiles->selectedItems();
        if (!chosen.isEmpty()) filename->setText(trimBlanks(chosen.front()->text()).toUpper());
    });
    formLoad();
}

int zelktextsectbulletinsedit::entryNumber() const { return bulletin_; }

bool zelktextsectbulletinsedit::display(const TextDat& r, QString& error) {
    qint16 flag = 0;
    const TextSectCfg s = GetTextSectCfg(qint16(section_), flag);
    forms::TableRecordDialog<TextDat>::display(r, error);
    const QString folder = trimBlanks(s.textsectpath);
    lblPathValue->setText(folder);
    const QString host = plat::hostPath(folder);
    if (plat::isBlankFolder(folder)) {
        error = QStringLiteral("The text section names no folder: its path is blank.");
        return false;
    }
    error = host.isEmpty() ? plat::pathFault(QStringLiteral("Cannot list"), folder)
                           : plat::folderFault(QStringLiteral("Cannot list"), folder, host);
    if (!error.isEmpty()) return false;
    flbFiles->clear();
    flbFiles->addItems(QDir(host).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
    const QString name = trimBlanks(r.filename);
    if (!name.isEmpty() && bulletinNameRefusal(name).isEmpty() &&
        CheckFileExists(plat::dosJoin(folder, name))) {
        for (int i = 0; i < flbFiles->count(); ++i) {
            if (flbFiles->item(i)->text().compare(name, Qt::CaseInsensitive) == 0) {
                flbFiles->setCurrentRow(i);
                break;
            }
        }
    }
    return true;
}

forms::RecordEditor bulletinsEditor(int section) {
    forms::RecordEditor d = boardEditor(textDatLayout(section));
    d.form.formName = QStringLiteral("zelktextsectbulletins");
    forms::shareNames(d.form, bulletinsDialog());
    d.form.listName = QStringLiteral("lstBulletins");
    d.form.title = QStringLiteral("Bulletins");
    d.form.loaderName = QStringLiteral("LoadBulletins");
    d.form.limit = 20;
    d.records.newRecord = forms::recordMaker<TextDat>([] {
        TextDat r = rec::freshRecord<TextDat>();
        r.description = QStringLiteral("New Bulletin");
        return r;
    });
    d.records.lineText = forms::recordLine<TextDat>([](const TextDat& r) {
        return StrPad(trimBlanks(r.filename), 12) + QStringLiteral(" - ") + trimBlanks(r.description);
    });
    d.form.afterLoad = [](forms::ListEditForm& f) {
        retip(f, "cmdMoveUp", QStringLiteral("Move the selected entry up."));
        retip(f, "cmdMoveDown", QStringLiteral("Move the selected entry down."));
    };
    // The bulletin goes to the edit form as its argument and in
    // DialogParameter; RecordNumber keeps naming the section.
    d.form.openEditor = [section](QWidget* owner, int entry) {
        DialogParameter = QString::number(entry);
        RecordNumber = qint16(section);
        zelktextsectbulletinsedit e(owner, entry, section);
        e.exec();
    };
    return d;
}

void ShowBulletins(QWidget* owner) {
    // Opened over the section list, whose DialogOpen stays set.
    auto form = forms::makeListForm(bulletinsEditor(RecordNumber), owner);
    form->exec();
}

}  // namespace board
