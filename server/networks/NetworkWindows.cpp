#include "server/networks/NetworkWindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "server/core/ServerGlobals.h"
#include "server/forms/ConfigDialog.h"
#include "server/forms/FieldForm.h"
#include "server/forms/KeyFilter.h"
#include "server/networks/NetListEditor.h"
#include "server/networks/TwitList.h"
#include "shared/ErrorLog.h"
#include "shared/Globals.h"
#include "shared/Trap.h"
#include "shared/ui/Ui.h"

namespace net {
namespace {

const QString kErrorTitle = QStringLiteral("ZELK32 - Error");


// The edit dialog's setup; the list shares its caption, frame name and item
// word.
forms::EditDialogSetup networkDialog() {
    return {.formName = QStringLiteral("zelkneteditoredit"),
            .caption = QStringLiteral("ZELK - Network Editor"),
            .frameName = QStringLiteral("fraNetworks"),
            .frameWord = QStringLiteral("Network "),
            .itemWord = QStringLiteral("network")};
}

// The edit dialog's setup; the list shares its caption, frame name and item
// word.
forms::EditDialogSetup twitDialog() {
    return {.formName = QStringLiteral("zelkinettwitedit"),
            .caption = QStringLiteral("ZELK - TWIT.LST Configuration"),
            .frameName = QStringLiteral("fraTwit"),
            .frameWord = QStringLiteral("Entry "),
            .itemWord = QStringLiteral("entry")};
}

}  // namespace

// ---- The network list -------------------------------------------------------

forms::TextLineEditor networkListEditor() {
    forms::TextLineEditor d = netLineEditor(networkListFile());
    d.lines.newLine = kNewNetworkLine;
    d.form.formName = QStringLiteral("zelkneteditor");
    forms::shareNames(d.form, networkDialog());
    d.form.listName = QStringLiteral("lstNetworks");
    d.form.title = QStringLiteral("Network Entries");
    d.form.itemWord = QStringLiteral("entry");
    d.form.limit = kNetworkListInsertBelow;
    d.form.move = false;
    d.form.rows = [](const QStringList& lines) { return networkRows(lines); };
    d.form.openEditor = forms::editWith<zelkneteditoredit>();
    return d;
}

namespace {

// NETWORKS.LST parts its fields with ",": no field may hold one, however the
// text got there (the name says so in its own words).
const QString kListSeparator = QStringLiteral(",");

std::vector<forms::FieldRow<NetworkEntry>> networkRows() {
    using forms::FieldRow;
    FieldRow<NetworkEntry> type{QStringLiteral("NetType"), forms::Control::Choice, QStringLiteral("Network Type:"),
                                QStringLiteral("Choose one of the six network types that ZELK supports."), 0,
                                forms::Keys::Any, forms::Case::AsTyped,
                                [](const NetworkEntry& e) { return QString::number(networkTypeRow(e.type)); },
                                [](NetworkEntry& e, const QString& v) {
                                    const int row = v.toInt();
                                    e.type = kNetworkTypes[row >= 0 && row < int(kNetworkTypes.size()) ? row : 0].code;
                                },
                                {}};
    for (const NetworkType& t : kNetworkTypes) type.choices << QString::fromLatin1(t.name);
    FieldRow<NetworkEntry> flag{QStringLiteral("NetFlag"), forms::Control::Choice, QStringLiteral("Access Flag:"),
                                QStringLiteral("User access flag needed to use the network email and message subs."),
                                0, forms::Keys::Any, forms::Case::AsTyped,
                                [](const NetworkEntry& e) {
                                    return QString::number(e.flag.isNull() ? 0 : e.flag.unicode() - 'A' + 1);
                                },
                                [](NetworkEntry& e, const QString& v) {
                                    const int row = v.toInt();
                                    e.flag = row >= 1 && row <= 26 ? QChar(QLatin1Char(char('A' + row - 1))) : QChar();
                                },
                                forms::flagChoices()};
    FieldRow<NetworkEntry> name = forms::textRow(QStringLiteral("NetName"), &NetworkEntry::name,
                                                 QStringLiteral("Network Name:"),
                                                 QStringLiteral("The network name or description."), 20);
    name.refuse = [](const QString& v) { return nameRefusal(v); };
    name.setup = [](QWidget* w) { forms::refuseKeys(static_cast<QLineEdit*>(w), kListSeparator); };
    return {
        forms::textRow(QStringLiteral("NetNo"), &NetworkEntry::number, QStringLiteral("Network Number:"),
                       QStringLiteral("The network number."), 3, forms::Keys::Digits)
            .separatedBy(kListSeparator),
        type,
        name,
        flag,
        forms::textRow(QStringLiteral("NetZone"), &NetworkEntry::zone, QStringLiteral("FIDOnet Zone:"),
                       QStringLiteral("The FIDOnet zone or zone range this network uses."), 7, forms::Keys::DigitRange)
            .separatedBy(kListSeparator),
        forms::upperRow(QStringLiteral("NetNodelist"), &NetworkEntry::nodelist, QStringLiteral("FIDOnet Nodelist:"),
                        QStringLiteral("The name of the network nodelist (without an extension)."), 8)
            .separatedBy(kListSeparator)
            .labelled(QStringLiteral("lblNetList")),
        forms::upperRow(QStringLiteral("NetNodediff"), &NetworkEntry::nodediff, QStringLiteral("FIDOnet Nodediff:"),
                        QStringLiteral("The name of the network nodediff (without an extension)."), 8)
            .separatedBy(kListSeparator)
            .labelled(QStringLiteral("lblNetDiff")),
        forms::checkRow(QStringLiteral("NetHandle"), &NetworkEntry::realNames, QStringLiteral("Real Names Only"),
                        QStringLiteral("If this network requires real names, place a check in the box.")),
    };
}

}  // namespace

zelkneteditoredit::zelkneteditoredit(QWidget* parent, int entry)
    : TableLineDialog(networkDialog(), networkListEditor().lines, networkRows(), parent, entry) {
    NetNo = form().control<QLineEdit>(QStringLiteral("NetNo"));
    NetType = form().control<QComboBox>(QStringLiteral("NetType"));
    NetZone = form().control<QLineEdit>(QStringLiteral("NetZone"));
    NetNodelist = form().control<QLineEdit>(QStringLiteral("NetNodelist"));
    NetNodediff = form().control<QLineEdit>(QStringLiteral("NetNodediff"));
    NetHandle = form().control<QCheckBox>(QStringLiteral("NetHandle"));
    for (QWidget* w : std::initializer_list<QWidget*>{NetZone, NetNodelist, NetNodediff})
        fido_ << form().label(w->objectName()) << w;
    fido_ << NetHandle;
    forms::onSignal(NetType, &QComboBox::currentIndexChanged, this, QStringLiteral("NetType_Click"),
                  [this] { NetType_Click(); });
    formLoad();
}

void zelkneteditoredit::NetType_Click() {
    const int row = NetType->currentIndex();
    const bool fido = row >= 0 && row < int(kNetworkTypes.size()) && kNetworkTypes[row].code == kFidoType;
    for (QWidget* w : fido_) w->setEnabled(fido);
}

NetworkEntry zelkneteditoredit::parse(const QString& line) const {
    NetworkEntry e = parseNetworkLine(line);
    name_ = e.name;
    return e;
}

void zelkneteditoredit::afterLoad() {
    NetType_Click();
    frame()->setTitle(QStringLiteral("Network %1 / %2 (%3)").arg(entryNumber()).arg(entries().size()).arg(name_));
}

bool zelkneteditoredit::compose(const NetworkEntry& fields, QString& line) {
    const QString caption = windowTitle();
    // Checked against the file as it is now, not as it was at opening.
    QStringList now;
    QString error;
    if (!source().read(now, error)) now = entries();
    const NumberRefusal refusal = checkNetworkNumber(NetNo->text(), now, entryNumber() - 1);
    if (refusal != NumberRefusal::None) {
        ui::error(this, caption, numberRefusalText(refusal, NetNo->text().trimmed()));
        NetNo->setFocus();
        return false;
    }
    if (const QString warning = fixedFileWarning(NetNo->text(), fields.type); !warning.isEmpty()) {
        if (!ui::question(this, caption, warning + QStringLiteral("\r\n\r\nSave this entry anyway?"), ui::Answer::No))
            return false;
    }
    NetworkEntry e = fields;
    e.number = NetNo->text().trimmed();
    line = formatNetworkLine(e);
    return true;
}

// ---- TWIT.LST ---------------------------------------------------------------

forms::TextLineEditor twitEditor() {
    forms::TextLineEditor d = netLineEditor(twitListFile());
    d.lines.newLine = kNewTwit;
    d.form.formName = QStringLiteral("zelkinettwit");
    forms::shareNames(d.form, twitDialog());
    d.form.listName = QStringLiteral("lstTwit");
    d.form.title = QStringLiteral("TWIT.LST Entries");
    d.form.limit = kTwitInsertBelow;
    d.form.rows = [](const QStringList& lines) { return twitRows(lines); };
    d.form.openEditor = forms::editWith<zelkinettwitedit>();
    return d;
}

zelkinettwitedit::zelkinettwitedit(QWidget* parent)
    : TableLineDialog(twitDialog(), twitEditor().lines,
                      {// The list's own rule (twitEdited) trims the text.
                       forms::textRow(QStringLiteral("twitentry"), &TwitEntry::entry, QStringLiteral("Entry:"),
                                      QStringLiteral("The word or phrase to screen. (Email = Sender's Address; "
                                                     "Newsgroups = Subject)"),
                                      kTwitEntryLength)
                           .takenAsTyped(&TwitEntry::entry)
                           .labelled(QStringLiteral("lblEntry"))},
                      parent, 0) {
    formLoad();
}

TwitEntry zelkinettwitedit::parse(const QString& line) const { return {line.trimmed()}; }

bool zelkinettwitedit::compose(const TwitEntry& fields, QString& line) {
    line = twitEdited(fields.entry);
    return true;
}

// ---- Settings forms of one system address ---------------------------------

SystemIdDialog::~SystemIdDialog() = default;

SystemIdDialog::SystemIdDialog(SystemIdSetup setup, QWidget* parent)
    : QDialog(parent),
      setup_(std::move(setup)),
      form_(std::make_unique<forms::FieldForm<SystemIdFields>>(std::vector<forms::FieldRow<SystemIdFields>>{
          // The dialog's own rule (systemIdOf) trims and converts the text.
          forms::textRow(QStringLiteral("SystemId"), &SystemIdFields::systemId, QStringLiteral("System Address:"),
                         setup_.tip, setup_.typingLimit, forms::Keys::Any, forms::Case::Upper)
              .takenAsTyped(&SystemIdFields::systemId)})) {
    setObjectName(setup_.formName);
    setWindowTitle(setup_.caption);
    setModal(true);
    frame_ = new QGroupBox(setup_.frameCaption, this);
    frame_->setObjectName(setup_.frameName);
    form_->build(frame_, new QGridLayout(frame_));

    QHBoxLayout* buttons = forms::okCancelRow(this, QStringLiteral("cmdOk"), cmdOk, cmdCancel);
    cmdUninstall = forms::plainButton(this, QStringLiteral("cmdUninstall"), QStringLiteral("Uninstall"));
    buttons->addWidget(cmdUninstall);
    auto* top = new QVBoxLayout(this);
    top->addWidget(frame_);
    top->addLayout(buttons);

    forms::onClick(cmdOk, this, &SystemIdDialog::cmdOk_Click);
    forms::onClick(cmdCancel, this, &SystemIdDialog::cmdCancel_Click);
    forms::onClick(cmdUninstall, this, &SystemIdDialog::cmdUninstall_Click);
}

void SystemIdDialog::setFrameCaption(const QString& caption) { frame_->setTitle(caption); }

void SystemIdDialog::formLoad() {
    forms::guarded(QStringLiteral("Form_Load"), objectName(), [this] {
        QString error;
        if (!networkListFile()->prepare(error)) {
            ErrorLog(QStringLiteral("Form_Load"), ProgramVersion, objectName(), error);
            error.clear();
        }
        number_ = findNetwork();
        cmdUninstall->setEnabled(false);
        if (number_.isEmpty()) return;
        NetFile file;
        if (!readNetFile(netFilePath(number_), file, error, objectName())) {
            ui::error(this, kErrorTitle, QStringLiteral("The settings file could not be read, closing configuration.\r\n") + error);
            closeRequested_ = true;
            return;
        }
        if (!file.exists) return;
        form_->show({file.value(QStringLiteral("systemid")).value_or(QString())});
        cmdUninstall->setEnabled(true);
    });
    forms::finishWindow(this, form_->inputs(), {cmdOk, cmdCancel, cmdUninstall});
}

void SystemIdDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (closeRequested_) forms::closeWhenShown(this);
}

void SystemIdDialog::cmdOk_Click() {
    if (number_.isEmpty()) {
        // The network is no longer in the list: nothing of another one is written.
        accept();
        return;
    }
    SystemIdFields f;
    if (!forms::takeFields(this, windowTitle(), *form_, f)) return;
    QString error;
    if (!writeNetFileWhole(netFilePath(number_), systemIdOf(f.systemId), error, objectName())) {
        forms::showSaveFailed(this, error, QStringLiteral("The settings could not be saved; the old settings file is unchanged."),
                              QStringLiteral("The window stays open with what you entered."), kErrorTitle);
        return;
    }
    accept();
}

void SystemIdDialog::cmdCancel_Click() { reject(); }

void SystemIdDialog::cmdUninstall_Click() {
    if (number_.isEmpty()) return;
    if (!ui::question(this, kUninstallTitle, kUninstallQuestion, ui::Answer::Yes)) return;
    QStringList lines;
    QString error;
    forms::LineFile(networkListPath()).read(lines, error);
    if (!deleteNetFiles(uninstallFiles(setup_.form, number_, lines), error, objectName())) {
        ui::error(this, kErrorTitle, QStringLiteral("The network's files could not all be deleted.\r\n") + error);
        return;
    }
    reject();
}

zelknetsprig::zelknetsprig(QWidget* parent)
    : SystemIdDialog({QStringLiteral("zelknetsprig"), QStringLiteral("ZELK - Network Configuration - Sprigcast"),
                      QStringLiteral("fraSprig"), QStringLiteral("Sprigcast Configuration"),
                      QStringLiteral("Enter the BBS's Sprigcast system address."), 8, SettingsForm::Sprigcast},
                     parent) {
    formLoad();
}

zelknetqwkedit::zelknetqwkedit(QWidget* parent)
    : SystemIdDialog({QStringLiteral("zelknetqwkedit"), QStringLiteral("ZELK - Network Configuration - QWK"),
                      QStringLiteral("fraQwk"), QStringLiteral("QWK Configuration"),
                      QStringLiteral("Enter the QWK system address for this network."), 6, SettingsForm::Qwk},
                     parent) {
    formLoad();
}

QString zelknetqwkedit::findNetwork() {
    QStringList lines;
    QString error;
    if (!forms::LineFile(networkListPath()).read(lines, error)) {
        ErrorLog(QStringLiteral("FindNetwork"), ProgramVersion, objectName(), error);
        return {};
    }
    const std::optional<PickedNetwork> found =
        findPicked(lines, kQwkType, PickedNetwork{RecordNumber, DialogParameter, QString()});
    if (!found) return {};
    setFrameCaption(QStringLiteral("QWK Configuration (") + found->name + QLatin1Char(')'));
    if (!networkNumberValue(found->number)) {
        // No settings file is named by it: nothing to read, write or delete.
        ui::information(this, windowTitle(), badNumberMessage(found->name, found->number));
        requestClose();
        return {};
    }
    return found->number;
}

// ---- Pick lists ---------------------------------------------------------------

namespace {

// The named networks of one type in NETWORKS.LST, read whole; the list only
// picks (the networks are changed in the network editor).
class PickStore : public forms::ListStore {
public:
    explicit PickStore(int type) : type_(type) {}
    bool prepare(forms::StoreError& error) override { return networkListFile()->prepare(error.description); }
    bool load(QStringList& lines, forms::StoreError& error) override {
        QStringList all;
        picked_.clear();
        if (!forms::LineFile(networkListPath()).read(all, error.description)) return false;
        picked_ = networksOfType(all, type_);
        lines = pickRows(all, type_);
        return true;
    }
    bool insert(forms::StoreError& error) override { return refuse(error); }
    bool remove(int, forms::StoreError& error) override { return refuse(error); }
    bool swapWithNext(int, forms::StoreError& error) override { return refuse(error); }
    void finish() override {}

    const QList<PickedNetwork>& picked() const { return picked_; }

private:
    static bool refuse(forms::StoreError& error) {
        error.description = QStringLiteral("The networks are changed in the network editor");
        return false;
    }
    int type_;
    QList<PickedNetwork> picked_;
};

PickList qwkPickList() {
    return {kQwkType,
            QStringLiteral("zelknetqwk"),
            QStringLiteral("ZELK - Network Configuration - QWK"),
            QStringLiteral("fraQwk"),
            QStringLiteral("lstQwk"),
            QStringLiteral("QWK Networks (Type 5)"),
            forms::editWith<zelknetqwkedit>()};
}

}  // namespace

forms::ListFormSetup pickListSetup(const PickList& p) {
    forms::ListFormSetup s;
    s.formName = p.formName;
    s.caption = p.caption;
    s.frameName = p.frameName;
    s.listName = p.listName;
    s.title = p.title;
    s.loaderName = QStringLiteral("FillList");
    s.itemWord = QStringLiteral("network");
    s.move = false;
    s.removal = forms::ListFormSetup::Removal::None;
    s.rows = [](const QStringList& rows) { return rows; };
    s.frameCaption = [title = p.title](int) { return title; };
    s.openEditor = [dialog = p.dialog](QWidget* owner, int entry) {
        // The number the row showed goes along, so that the dialog edits
        // that network or none.
        auto* form = qobject_cast<forms::ListEditForm*>(owner);
        const auto* store = form ? dynamic_cast<const PickStore*>(&form->store()) : nullptr;
        if (store && RecordNumber >= 1 && RecordNumber <= store->picked().size())
            DialogParameter = store->picked()[RecordNumber - 1].number;
        dialog(owner, entry);
    };
    return s;
}

std::unique_ptr<forms::ListEditForm> makePickList(const PickList& p, QWidget* parent) {
    return std::make_unique<forms::ListEditForm>(pickListSetup(p), std::make_unique<PickStore>(p.type), parent);
}

std::unique_ptr<forms::ListEditForm> makeQwkList(QWidget* parent) { return makePickList(qwkPickList(), parent); }

// ---- Menu entries -------------------------------------------------------------

void ShowNetworkEditor(QWidget* owner) { forms::showListEditor(networkListEditor(), owner); }

void ShowTwitList(QWidget* owner) { forms::showListEditor(twitEditor(), owner); }

void ShowSprigcast(QWidget* owner) {
    zelknetsprig d(owner);
    forms::showConfigWindow(d);
}

void ShowQwkNetworks(QWidget* owner) {
    auto form = makeQwkList(owner);
    forms::showConfigWindow(*form);
}

}  // namespace net
