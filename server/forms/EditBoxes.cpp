#include "server/forms/EditBoxes.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>

#include "platform/DosPath.h"
#include "platform/Wildcard.h"
#include "shared/CommonFunctions.h"
#include "shared/Ui.h"

namespace edit {

void colourFileBox(QLineEdit* box) {
    QPalette pal = box->palette();
    const QColor normal = QApplication::palette(box).color(QPalette::Base);
    pal.setColor(QPalette::Base, CheckFileExists(box->text()) ? normal : kNoFileColour);
    box->setPalette(pal);
}

void colourFolderBox(QLineEdit* box) {
    QPalette pal = box->palette();
    const QColor normal = QApplication::palette(box).color(QPalette::Base);
    const QString path = trimBlanks(box->text());
    pal.setColor(QPalette::Base, !path.isEmpty() && CheckDirExists(path) ? normal : kNoFileColour);
    box->setPalette(pal);
}

void fileBox(QLineEdit* box) {
    colourFileBox(box);
    QObject::connect(box, &QLineEdit::textChanged, box, [box] { colourFileBox(box); });
}

void folderBox(QLineEdit* box) {
    colourFolderBox(box);
    QObject::connect(box, &QLineEdit::textChanged, box, [box] { colourFolderBox(box); });
}

void browseForFolder(QWidget* owner, QLineEdit* box, const QString& title) {
    const QString current = trimBlanks(box->text());
    const QString start = !current.isEmpty() && CheckDirExists(current) ? plat::hostPath(current) : QDir::currentPath();
    const QString chosen = trimBlanks(ui::folder(owner, title, start));
    if (!chosen.isEmpty()) box->setText(plat::boardPath(chosen).toUpper());
}

void browseForFile(QWidget* owner, QLineEdit* box) {
    const QString current = trimBlanks(box->text());
    const QString start = CheckFileExists(current) ? plat::hostPath(current) : QDir::currentPath();
    const QString chosen = ui::folder(owner, QStringLiteral("Please select a file."), start, true);
    if (!chosen.isEmpty()) box->setText(trimBlanks(chosen));
}

void browseForShortFile(QWidget* owner, QLineEdit* box) {
    const QString before = box->text();
    browseForFile(owner, box);
    if (box->text() == before) return;  // cancelled
    const QString shortForm = trimBlanks(GetShortFilename(box->text())).toUpper();
    box->setText(shortForm.isEmpty() ? before : shortForm);
}

}  // namespace edit
