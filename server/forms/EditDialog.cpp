/*
 * Base edit dialog for one entry: it builds a frame and an OK/Cancel row, and drives the derived
 * class's virtual hooks to read, show and save the entry. The final class must call formLoad after
 * its controls exist; formLoad runs fillCombos, prepareFile, the frame caption, loadEntry and
 * afterLoad in that order. A failed read sets closeRequested_ and disables OK, and showEvent
 * closes the dialog once it appears; a failed save leaves it open.
 */
#include "server/forms/EditDialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "server/core/ServerGlobals.h"
#include "server/forms/ConfigDialog.h"
#include "server/forms/FieldForm.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/Trap.h"
#include "shared/ui/Ui.h"

namespace forms {

EditDialog::EditDialog(EditDialogSetup setup, QWidget* parent, int entry)
    : QDialog(parent), setup_(std::move(setup)), entry_(entry) {
    setObjectName(setup_.formName);
    setWindowTitle(setup_.caption);
    setModal(true);

    frame_ = new QGroupBox(this);
    frame_->setObjectName(setup_.frameName);
    // okCancelRow has to fill cmdOk_ and cmdCancel_ through its reference arguments, because the
    // connects below use them.
    QHBoxLayout* buttons = forms::okCancelRow(this, QStringLiteral("cmdOk"), cmdOk_, cmdCancel_);
    auto* top = new QVBoxLayout(this);
    top->addWidget(frame_);
    top->addLayout(buttons);

    connect(cmdOk_, &QPushButton::clicked, this, &EditDialog::cmdOk_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &EditDialog::cmdCancel_Click);
}

void EditDialog::formLoad() {
    // The combos are filled before the entry is loaded, so that a stored position can select an
    // item that already exists.
    fillCombos();
    prepareFile();
    // An empty file still shows a total of 1; for example, entry 1 of an empty file reads "Events
    // 1 / 1".
    const int t = std::max(entryCount(), 1);
    frame_->setTitle(setup_.frameWord + QString::number(entryNumber()) + QStringLiteral(" / ") + QString::number(t));
    loadEntry(entryNumber());
    afterLoad();
    // Without named inputs, the subclass's own Tab order and focus stay untouched.
    if (!inputs_.isEmpty()) forms::finishWindow(this, inputs_, {cmdOk_, cmdCancel_});
}

QGridLayout* EditDialog::frameGrid() {
    if (!grid_) grid_ = new QGridLayout(frame_);
    return grid_;
}

void EditDialog::noteUnlisted(const QString& member, const QString& value) const {
    ErrorLog(QStringLiteral("LoadRecord"), ProgramVersion, setup_.formName,
             QStringLiteral("Record %1: %2 \"%3\" is not in the list; kept as stored").arg(entryNumber()).arg(member, value));
}

void EditDialog::loadEntry(int n) {
    QString err;
    bool ok = false;
    // caughtError turns an exception from showEntry into an error text, so a throw ends up on the
    // same path as a false return.
    if (const auto why = caughtError([&] { ok = showEntry(n >= 1 ? n : entryNumber(), err); },
                                     QStringLiteral("Unexpected error")))
        err = *why;
    if (ok) return;
    // formLoad runs from the constructor, so the flag lets showEvent repeat the close once the
    // dialog is actually shown.
    closeRequested_ = true;
    cmdOk_->setEnabled(false);  // a record that could not be read is never written back
    ui::error(this, QStringLiteral("ZELK32 - Error"),
              QStringLiteral("Error reading %1 %2, closing configuration.").arg(setup_.itemWord).arg(n));
    ErrorLog(QStringLiteral("LoadRecord"), ProgramVersion, setup_.formName, err);
    forms::closeWhenShown(this);
}

void EditDialog::cmdOk_Click() {
    QString err;
    bool ok = false;
    bool kept = true;
    if (const auto why = caughtError([&] { ok = saveEntry(entryNumber(), kept, err); },
                                     QStringLiteral("Unexpected error"))) {
        // A throw from saveEntry counts as a failed save, whatever ok held.
        ok = false;
        err = *why;
    }
    // Success with kept false means the sysop declined: nothing was written and no error is shown.
    if (ok && !kept) return;  // stays open for correction
    if (!ok) {
        // The system refused the save: the sysop's values stay on screen,
        // the box names the file and the reason.
        forms::reportSaveFailed(this, QStringLiteral("cmdOk_Click"), setup_.formName, err,
                                QStringLiteral("Error saving %1 %2; it was not saved.").arg(setup_.itemWord).arg(entryNumber()));
        return;
    }
    accept();
}

void EditDialog::cmdCancel_Click() { reject(); }

// An entry of 0 or below falls back to the global RecordNumber, read at each call.
int EditDialog::entryNumber() const { return entry_ >= 1 ? entry_ : RecordNumber; }

void EditDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Repeats the close once the dialog is on screen, for a read that failed during construction.
    if (closeRequested_) forms::closeWhenShown(this);
}

}  // namespace forms
