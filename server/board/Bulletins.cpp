#include "server/board/Bulletins.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "platform/DosPath.h"
#include "server/core/ServerGlobals.h"
#include "server/forms/KeyFilter.h"
#include "shared/CommonFunctions.h"
#include "shared/DialogFit.h"
#include "shared/Ui.h"

namespace board {

namespace {

const QString kCaption = QStringLiteral("ZELK - Text Sections");

// The bulletin's number as the list hands it over.
int handedOver() { return int(std::nearbyint(ValNumber(DialogParameter))); }

}  // namespace

RecordFileLayout bulletinFile(int section) {
    return rec::layoutOf(BoardDir::Dat, QStringLiteral("TEXT%1.DAT").arg(section), &TextDat::filename,
                         QStringLiteral("GetTextDat"), QStringLiteral("PutTextDat"));
}

QString bulletinNameRefusal(const QString& name) {
    if (name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char(':')) ||
        name.startsWith(QLatin1Char('.')))
        return QStringLiteral("The bulletin filename must name a file within the section path, without a folder.");
    if (name.size() > 12)
        return QStringLiteral("The bulletin filename can hold at most 12 characters.");
    return {};
}

zelktextsectbulletinsedit::zelktextsectbulletinsedit(QWidget* parent)
    : TypedRecordEditDialog<TextDat>(boardDialog(QStringLiteral("zelktextsectbulletinsedit"), kCaption,
                                                 QStringLiteral("fraBulletins"), QStringLiteral("Bulletin "),
                                                 QStringLiteral("bulletin"), bulletinFile(RecordNumber)),
                                     parent),
      section_(RecordNumber) {
    setStayOpenOnSaveError(true);
    QGroupBox* f = frame();
    description = new QLineEdit(f);
    description->setObjectName(QStringLiteral("description"));
    description->setToolTip(QStringLiteral("Description for this bulletin."));
    forms::setKeyFilter(description, forms::Keys::Any, 20);
    fit::showChars(description, 32);
    filename = new QLineEdit(f);
    filename->setObjectName(QStringLiteral("filename"));
    filename->setToolTip(
        QStringLiteral("The bulletin filename. This filename must reside within the section path."));
    // A file of the section's folder: no folder separators or drive.
    forms::setKeyFilter(filename, forms::Keys::FileName, 80);
    forms::refuseKeys(filename, QStringLiteral("\\:"));
    fit::showChars(filename, 12);
    lblPathValue = new QLabel(f);
    lblPathValue->setObjectName(QStringLiteral("lblPathValue"));
    fraFileList = new QGroupBox(QStringLiteral("Available Files"), f);
    fraFileList->setObjectName(QStringLiteral("fraFileList"));
    flbFiles = new QListWidget(fraFileList);
    flbFiles->setObjectName(QStringLiteral("flbFiles"));
    auto* fl = new QVBoxLayout(fraFileList);
    fl->addWidget(flbFiles);

    auto* g = new QGridLayout(f);
    addRow(g, 0, QStringLiteral("lblDescription"), QStringLiteral("Description:"), description);
    addRow(g, 1, QStringLiteral("lblAction"), QStringLiteral("Filename:"), filename);
    addRow(g, 2, QStringLiteral("lblPath"), QStringLiteral("Section Path:"), lblPathValue)->setBuddy(nullptr);
    g->addWidget(fraFileList, 3, 0, 1, 2);
    fit::tabOrder({description, filename, flbFiles, cmdOk(), cmdCancel()});
    // Picking a file puts its name into the box, as the board stores it.
    connect(flbFiles, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item) filename->setText(trimBlanks(item->text()).toUpper());
    });
    resize(420, 380);

    formLoad();
    description->setFocus();
}

int zelktextsectbulletinsedit::entryNumber() const { return handedOver(); }

bool zelktextsectbulletinsedit::display(const TextDat& r, QString& error) {
    qint16 flag = 0;
    const TextSectCfg s = GetTextSectCfg(qint16(section_), flag);
    description->setText(trimBlanks(r.description));
    filename->setText(trimBlanks(r.filename));
    const QString folder = trimBlanks(s.textsectpath);
    lblPathValue->setText(folder);
    const QString host = plat::hostPath(folder);
    if (folder.isEmpty() || host.isEmpty() || !QFileInfo(host).isDir()) {
        error = QStringLiteral("Path not found: ") + folder;
        return false;
    }
    flbFiles->clear();
    flbFiles->addItems(QDir(host).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
    const QString name = trimBlanks(r.filename);
    if (!name.isEmpty() && bulletinNameRefusal(name).isEmpty() &&
        CheckFileExists(folder + QLatin1Char('\\') + name)) {
        for (int i = 0; i < flbFiles->count(); ++i) {
            if (flbFiles->item(i)->text().compare(name, Qt::CaseInsensitive) == 0) {
                flbFiles->setCurrentRow(i);
                break;
            }
        }
    }
    return true;
}

bool zelktextsectbulletinsedit::collect(TextDat& r) {
    const QString name = trimBlanks(filename->text()).toUpper();
    const QString refusal = bulletinNameRefusal(name);
    if (!refusal.isEmpty()) {
        ui::message(this, kCaption, refusal, ui::Icon::Warning);
        filename->setFocus();
        return false;
    }
    r.description = trimBlanks(description->text());
    r.filename = name;
    return true;
}

RecordEditor bulletinsEditor(int section) {
    RecordEditor d = boardEditor(bulletinFile(section), QStringLiteral("zelktextsectbulletins"), kCaption,
                                 QStringLiteral("fraBulletins"), QStringLiteral("lstBulletins"),
                                 QStringLiteral("Bulletins"), QStringLiteral("LoadBulletins"),
                                 QStringLiteral("bulletin"), 20);
    d.records.newRecord = recordMaker<TextDat>([] {
        TextDat r = rec::freshRecord<TextDat>();
        r.description = QStringLiteral("New Bulletin");
        return r;
    });
    d.records.lineText = recordLine<TextDat>([](const TextDat& r) {
        return StrPad(trimBlanks(r.filename), 12) + QStringLiteral(" - ") + trimBlanks(r.description);
    });
    d.form.afterLoad = [](ListEditForm& f) {
        retip(f, "cmdMoveUp", QStringLiteral("Move the selected entry up."));
        retip(f, "cmdMoveDown", QStringLiteral("Move the selected entry down."));
    };
    // The bulletin goes to the edit form in DialogParameter; RecordNumber
    // keeps naming the section.
    d.form.openEditor = [section](QWidget* owner) {
        DialogParameter = QString::number(RecordNumber);
        RecordNumber = qint16(section);
        zelktextsectbulletinsedit e(owner);
        e.exec();
    };
    return d;
}

void ShowBulletins(QWidget* owner) {
    // Opened over the section list, whose DialogOpen stays set.
    auto form = makeListForm(bulletinsEditor(RecordNumber), owner);
    form->exec();
}

}  // namespace board
