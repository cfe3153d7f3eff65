/*
 * Opens, reads and writes one record of a RecordListFile for the edit dialog. formLoad creates the
 * file if needed, captions the frame and shows RecordNumber through loadRecord, which hands the
 * raw image to the subclass's showRecord. cmdOk_Click asks collectRecord for a new image and puts
 * it back at RecordNumber. A read that fails sets closeRequested_, so the dialog closes once
 * shown. A write that fails is reported and logged, and the dialog is then accepted all the same.
 */
#include "server/settings/RecordEditDialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "server/core/ServerGlobals.h"
#include "server/settings/ConfigDialog.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/Ui.h"

RecordEditDialog::RecordEditDialog(RecordDialogSetup setup, QWidget* parent)
    : QDialog(parent), setup_(std::move(setup)), file_(setup_.file) {
    setObjectName(setup_.formName);
    setWindowTitle(setup_.caption);
    setModal(true);

    frame_ = new QGroupBox(this);
    frame_->setObjectName(setup_.frameName);
    // The OK/Cancel row is built by the shared helper, which also sets cmdOk_ and cmdCancel_
    // before they are connected below.
    QHBoxLayout* buttons = cfg::okCancelRow(this, QStringLiteral("cmdOk"), cmdOk_, cmdCancel_);
    auto* top = new QVBoxLayout(this);
    top->addWidget(frame_);
    top->addLayout(buttons);

    connect(cmdOk_, &QPushButton::clicked, this, &RecordEditDialog::cmdOk_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &RecordEditDialog::cmdCancel_Click);
}

// Combos are filled before the record is shown, so a subclass can check a stored index against the
// list's count.
void RecordEditDialog::formLoad() {
    fillCombos();
    QString err;
    // A file that cannot be created is only logged; loading continues with whatever the file
    // holds.
    if (!file_.create(err)) ErrorLog(QStringLiteral("CreateFile"), ProgramVersion, QStringLiteral("modCommonFunctions"), err);
    // The total is at least 1, so an empty file still reads, for example, "Events 1 / 1" rather
    // than "1 / 0".
    const int t = std::max(file_.count(), 1);
    frame_->setTitle(setup_.frameWord + QString::number(RecordNumber) + QStringLiteral(" / ") + QString::number(t));
    loadRecord(RecordNumber);
    afterLoad();
}

void RecordEditDialog::loadRecord(int n) {
    QString err;
    bool ok = true;
    try {
        // The image starts as a zero-filled buffer of one record's length. With an empty file no
        // get is made, and the subclass shows that all-zero record.
        QByteArray image(file_.length(), '\0');
        if (file_.size() > 0) ok = file_.get(n >= 1 ? n : RecordNumber, image, err);
        if (ok) ok = showRecord(image, err);
    } catch (const std::exception& e) {
        ok = false;
        err = QString::fromLocal8Bit(e.what());
    }
    if (ok) return;
    // The close is requested before the error box, so a show that happens meanwhile already closes
    // the dialog.
    closeRequested_ = true;
    ui::error(this, QStringLiteral("ZELK32 - Error"),
              QStringLiteral("Error reading %1 %2, closing configuration.").arg(setup_.itemWord).arg(n));
    ErrorLog(QStringLiteral("LoadRecord"), ProgramVersion, setup_.formName, err);
    cfg::closeWhenShown(this);
}

void RecordEditDialog::cmdOk_Click() {
    QString err;
    bool ok = true;
    try {
        QByteArray image;
        // A refusal from the subclass returns before anything is written and before accept,
        // leaving the dialog open.
        if (!collectRecord(image)) return;  // stays open for correction
        ok = file_.put(RecordNumber, image, err);
    } catch (const std::exception& e) {
        ok = false;
        err = QString::fromLocal8Bit(e.what());
    }
    if (!ok) {
        ui::error(this, QStringLiteral("ZELK32 - Error"),
                  QStringLiteral("Error saving %1 %2, closing configuration.").arg(setup_.itemWord).arg(RecordNumber));
        ErrorLog(QStringLiteral("cmdOk_Click"), ProgramVersion, setup_.formName, err);
    }
    // Reached both after a successful put and after a reported failure, so a failed save still
    // closes the dialog.
    accept();
}

void RecordEditDialog::cmdCancel_Click() { reject(); }

void RecordEditDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Picks up a close requested during loading, before the dialog was visible.
    if (closeRequested_) cfg::closeWhenShown(this);
}
