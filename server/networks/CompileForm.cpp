#include "server/networks/CompileForm.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "server/networks/NetworkList.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/Trap.h"
#include "shared/ui/Ui.h"

namespace net {

namespace {
const QString kModule = QStringLiteral("zelknetcompile");
const QString kCaption = QStringLiteral("ZELK - Compile Nodelist");
}  // namespace

CompileForm::CompileForm(QWidget* parent) : QDialog(parent) {
    setObjectName(kModule);
    setWindowTitle(kCaption);
    auto* frame = new QGroupBox(QStringLiteral("Compile"), this);
    frame->setObjectName(QStringLiteral("fraCompile"));
    auto* label = new QLabel(QStringLiteral("Choose Network:"), frame);
    label->setObjectName(QStringLiteral("lblNetno"));
    list_ = new QComboBox(frame);
    list_->setObjectName(QStringLiteral("NetList"));
    list_->setToolTip(QStringLiteral("Choose the network of the nodelist you wish to compile. If the nodelist is "
                                     "missing, the network will not be visible."));
    list_->setMinimumContentsLength(30);
    label->setBuddy(list_);
    auto* row = new QHBoxLayout(frame);
    row->addWidget(label);
    row->addWidget(list_, 1);

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("cmdOk"));
    ok_->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(ok_, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(buttons);

    connect(ok_, &QPushButton::clicked, this,
            [this] { trapToLog(QStringLiteral("cmdOk_Click"), kModule, [this] { ok(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    trapToLog(QStringLiteral("Form_Load"), kModule, [this] { fill(); });
    list_->setFocus();
}

void CompileForm::fill() {
    QString error;
    if (!networkListFile()->prepare(error)) ui::error(this, kCaption, error);
    QStringList lines;
    if (!readAllNetworkLines(lines, error)) ui::error(this, kCaption, error);
    networks_ = compilableNetworks(lines);
    list_->clear();
    for (int i = 0; i < networks_.size(); ++i) list_->addItem(compileRow(networks_[i]), i);
    if (!networks_.isEmpty()) list_->setCurrentIndex(0);
    ok_->setEnabled(!networks_.isEmpty());
}

void CompileForm::ok() {
    const int row = list_->currentIndex();
    if (row < 0 || row >= networks_.size()) return;
    QString error;
    if (startCompile(networks_[row], error) == CompileStart::Failed)
        ui::error(this, kCaption, QStringLiteral("The nodelist compile could not be started.\r\n") + error);
}

void showCompileForm(QWidget* owner) {
    CompileForm form(owner);
    form.exec();
}

}  // namespace net
