/*
 * Builds the nodelist compile dialog: the constructor lays out a network list with OK and Cancel,
 * fills it once, and wires OK to start a compile for the chosen row. fill() keeps networks_ and
 * the list rows in step, so ok() finds the chosen network through the list's current index.
 */
#include "server/networks/CompileForm.h"

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "server/forms/ConfigDialog.h"
#include "server/forms/FieldForm.h"
#include "server/networks/NetworkList.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/ui/Ui.h"

namespace net {

namespace {
const QString kModule = QStringLiteral("zelknetcompile");
const QString kCaption = QStringLiteral("ZELK - Compile Nodelist");
}  // namespace

CompileForm::CompileForm(QWidget* parent) : QDialog(parent) {
    setObjectName(kModule);
    setWindowTitle(kCaption);
    const forms::ChoiceWindow w = forms::choiceWindow(
        this, {QStringLiteral("fraCompile"), QStringLiteral("Compile"), QStringLiteral("NetList"),
               QStringLiteral("lblNetno"), QStringLiteral("Choose Network:"),
               QStringLiteral("Choose the network of the nodelist you wish to compile. If the nodelist is missing, "
                              "the network will not be visible.")});
    list_ = w.list;
    list_->setMinimumContentsLength(30);
    ok_ = w.ok;
    forms::onClick(ok_, this, &CompileForm::ok);
    connect(w.cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Filling runs only here, so a nodelist that appears later is listed only when the window is
    // opened again.
    forms::guarded(QStringLiteral("Form_Load"), kModule, [this] { fill(); });
    forms::finishWindow(this, {list_}, {ok_, w.cancel});
}

void CompileForm::fill() {
    QString error;
    // A failure to prepare or read the list file is shown but does not stop filling; with no
    // network found, OK is disabled below.
    if (!networkListFile()->prepare(error)) ui::error(this, kCaption, error);
    QStringList lines;
    if (!readAllNetworkLines(lines, error)) ui::error(this, kCaption, error);
    QStringList faults;
    networks_ = compilableNetworks(lines, &faults);
    // Faults go to the error log on one line joined by "; ", and to the sysop one per line.
    if (!faults.isEmpty()) {
        ErrorLog(QStringLiteral("Form_Load"), ProgramVersion, kModule, faults.join(QStringLiteral("; ")));
        ui::error(this, kCaption, faults.join(QStringLiteral("\r\n")));
    }
    list_->clear();
    // Rows are added in the order of networks_, so a row's index is its network's index, which
    // ok() relies on.
    for (int i = 0; i < networks_.size(); ++i) list_->addItem(compileRow(networks_[i]), i);
    if (!networks_.isEmpty()) list_->setCurrentIndex(0);
    ok_->setEnabled(!networks_.isEmpty());
}

void CompileForm::ok() {
    const int row = list_->currentIndex();
    // With an empty list the current index is -1, and OK does nothing.
    if (row < 0 || row >= networks_.size()) return;
    QString error;
    // Only a failed start is reported; the dialog is not accepted, so it stays open for another
    // network.
    if (startCompile(networks_[row], error) == CompileStart::Failed)
        ui::error(this, kCaption, QStringLiteral("The nodelist compile could not be started.\r\n") + error);
}

void showCompileForm(QWidget* owner) {
    CompileForm form(owner);
    form.exec();
}

}  // namespace net
