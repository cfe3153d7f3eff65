#include "server/networks/CompileForm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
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

CompileForm::~CompileForm() = default;

CompileForm::CompileForm(QWidget* parent)
    : QDialog(parent),
      form_(std::make_unique<forms::FieldForm<CompileChoice>>(std::vector<forms::FieldRow<CompileChoice>>{
          // The entries are the networks found at load.
          forms::choiceRow(QStringLiteral("NetList"), &CompileChoice::row, QStringLiteral("Choose Network:"),
                           QStringLiteral("Choose the network of the nodelist you wish to compile. If the nodelist "
                                          "is missing, the network will not be visible."),
                           {})
              .labelled(QStringLiteral("lblNetno"))})) {
    setObjectName(kModule);
    setWindowTitle(kCaption);
    auto* frame = new QGroupBox(QStringLiteral("Compile"), this);
    frame->setObjectName(QStringLiteral("fraCompile"));
    auto* grid = new QGridLayout(frame);
    form_->build(frame, grid);
    grid->setColumnStretch(1, 1);
    list_ = form_->control<QComboBox>(QStringLiteral("NetList"));
    list_->setMinimumContentsLength(30);

    QPushButton* cancel = nullptr;
    QHBoxLayout* buttons = cfg::okCancelRow(this, QStringLiteral("cmdOk"), ok_, cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);

    cfg::onClick(ok_, this, &CompileForm::ok);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    cfg::guarded(QStringLiteral("Form_Load"), kModule, [this] { fill(); });
    forms::finishWindow(this, form_->inputs(), {ok_, cancel});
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
