/*
 * Holds the mail reader's three address-book dialogs. frmAddressBook lists the entries; every
 * insert, delete or move changes its in-memory copy, rewrites the whole file and reloads it, so
 * the list shows what is on disk. Editing opens frmAddressBookEdit, which reloads the file itself,
 * changes one record by its 1-based number and saves. frmAddToAddressBook, driven by
 * AddSenderToAddressBook, adds the current message's other party. Results pass between dialogs and
 * callers through the global DialogParameter, which the book window reads at start for view mode
 * and sets on Select.
 */
#include "mailreader/AddressBookWindow.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "mailreader/AddressBook.h"
#include "mailreader/FerroHelpers.h"
#include "mailreader/FerroIcons.h"
#include "mailreader/FerroMessage.h"
#include "mailreader/FerroState.h"
#include "msgbase/MessageBase.h"
#include "shared/CommonFunctions.h"
#include "shared/ui/Ui.h"

namespace ferro {

using namespace ferro;

namespace {

const QString kTitle = QStringLiteral("Ferro - Address Book");

// Keys that would split an entry are refused.
QValidator* entryValidator(QObject* parent) {
    // The pattern matches only text with no comma or semicolon, so those keys are rejected while
    // typing, as they would split the entry's fields.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^,;]*")), parent);
}

QPushButton* button(const char* text, const char* tip, QWidget* parent) {
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    if (tip) b->setToolTip(QString::fromLatin1(tip));
    return b;
}

}  // namespace

// ---- frmAddressBook ------------------------------------------------------------

frmAddressBook::frmAddressBook(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAddressBook"));
    setWindowTitle(kTitle);
    fraAddressBook = new QGroupBox(this);
    fraAddressBook->setObjectName(QStringLiteral("fraAddressBook"));
    lstAddressBook = new QListWidget(fraAddressBook);
    lstAddressBook->setObjectName(QStringLiteral("lstAddressBook"));
    lstAddressBook->setFont(fixedFont());
    cmdInsert = button("Insert", "Insert a new entry.", this);
    cmdEdit = button("Edit", "Edit the current entry.", this);
    cmdDelete = button("Delete", "Delete the current entry.", this);
    cmdMoveUp = button("", "Move the selected entry up.", this);
    cmdMoveUp->setIcon(ferroIcon(QStringLiteral("up")));
    cmdMoveDown = button("", "Move the selected entry down.", this);
    cmdMoveDown->setIcon(ferroIcon(QStringLiteral("down")));
    cmdOk = button("Select", nullptr, this);
    cmdCancel = button("Close", "Close this window.", this);
    cmdInsert->setObjectName(QStringLiteral("cmdInsert"));
    cmdEdit->setObjectName(QStringLiteral("cmdEdit"));
    cmdDelete->setObjectName(QStringLiteral("cmdDelete"));
    cmdMoveUp->setObjectName(QStringLiteral("cmdMoveUp"));
    cmdMoveDown->setObjectName(QStringLiteral("cmdMoveDown"));
    cmdOk->setObjectName(QStringLiteral("cmdOk"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // No button becomes the default just by taking focus; the one default button is chosen further
    // down.
    for (QPushButton* b : {cmdInsert, cmdEdit, cmdDelete, cmdMoveUp, cmdMoveDown, cmdOk, cmdCancel})
        b->setAutoDefault(false);

    auto* side = new QVBoxLayout;
    for (QPushButton* b : {cmdInsert, cmdEdit, cmdDelete, cmdMoveUp, cmdMoveDown}) side->addWidget(b);
    side->addStretch();
    auto* inner = new QHBoxLayout(fraAddressBook);
    inner->addWidget(lstAddressBook, 1);
    inner->addLayout(side);
    layOutDialog(this, fraAddressBook, {cmdOk, cmdCancel}, 1);
    resize(420, 360);

    connect(cmdInsert, &QPushButton::clicked, this, &frmAddressBook::cmdInsert_Click);
    connect(cmdEdit, &QPushButton::clicked, this, &frmAddressBook::cmdEdit_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmAddressBook::cmdDelete_Click);
    connect(cmdMoveUp, &QPushButton::clicked, this, &frmAddressBook::cmdMoveUp_Click);
    connect(cmdMoveDown, &QPushButton::clicked, this, &frmAddressBook::cmdMoveDown_Click);
    connect(cmdOk, &QPushButton::clicked, this, &frmAddressBook::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAddressBook::cmdCancel_Click);
    connect(lstAddressBook, &QListWidget::itemDoubleClicked, this, &frmAddressBook::rowDoubleClicked);

    // cmdEdit_Click calls through this member and skips editing when it is empty; the editor gets
    // the 1-based record number.
    openEditor = [this](int record) {
        frmAddressBookEdit edit(record, this);
        edit.exec();
    };

    // Busy is held while the book loads; FillList clears it as well.
    Busy = true;
    // A caller asks for a view-only book by setting DialogParameter to "view"; it is cleared here
    // so it is not taken later as a Select result.
    ViewMode = DialogParameter == QLatin1String("view");
    DialogParameter.clear();
    cmdOk->setEnabled(!ViewMode);
    (ViewMode ? cmdEdit : cmdOk)->setDefault(true);
    trapped("Form_Load", objectName(), [this] {
        LoadAddressBook();
        FillList();
        if (lstAddressBook->count() > 0) selectRow(0);
    });
    Busy = false;
}

QString frmAddressBook::entryRow(int i, int count, const QString& entry) {
    // The number is padded to the digit count of the total. For example, with 12 entries row 3
    // reads " 3: " followed by the description padded to 23.
    const int width = int(QString::number(count).size());
    return StrPad(QString::number(i), width, QStringLiteral(" "), QStringLiteral("PAD_LEFT")) + QStringLiteral(": ") +
           StrPad(entryFields(entry)[0].trimmed(), 23);
}

void frmAddressBook::LoadAddressBook() {
    if (QString error; !readAddressBook(AddressBookEntries, &error)) {
        // Nothing is written over a book that could not be read.
        AddressBookEntries.clear();
        ErrorLog(QStringLiteral("LoadAddressBook"), ProgramVersion, objectName(), error);
        ui::information(this, kTitle, QStringLiteral("The address book could not be read."));
        // readFailed_ is never reset, so every later save from this window is refused as well.
        readFailed_ = true;
    }
}

void frmAddressBook::SaveAddressBook() {
    QString error;
    if (readFailed_) {
        ui::information(this, kTitle, QStringLiteral("The address book could not be read, so it is left unchanged."));
    } else if (!writeAddressBook(AddressBookEntries, error)) {
        ErrorLog(QStringLiteral("SaveAddressBook"), ProgramVersion, objectName(), error);
        ui::information(this, kTitle, QStringLiteral("The address book could not be saved.\n\n") + error);
    }
    // Reloading after every save, failed or not, makes the list show the file's contents; after a
    // failed write the unsaved change is dropped.
    LoadAddressBook();
    FillList();
}

void frmAddressBook::FillList() {
    lstAddressBook->clear();
    const int count = int(AddressBookEntries.size());
    for (int i = 0; i < count; ++i) lstAddressBook->addItem(entryRow(i + 1, count, AddressBookEntries[i]));
    fraAddressBook->setTitle(QStringLiteral("Address Book Entries (%1)").arg(count));
    // Insert stops at kAddressBookLimit; moving needs at least two entries.
    cmdInsert->setEnabled(count < kAddressBookLimit);
    cmdEdit->setEnabled(count >= 1);
    cmdDelete->setEnabled(count >= 1);
    cmdMoveUp->setEnabled(count >= 2);
    cmdMoveDown->setEnabled(count >= 2);
    Busy = false;
}

void frmAddressBook::selectRow(int row) {
    if (row >= 0 && row < lstAddressBook->count()) lstAddressBook->setCurrentRow(row);
}

void frmAddressBook::cmdInsert_Click() {
    // The limit is checked again here, since the button's enabled state is only set by FillList.
    if (Busy || AddressBookEntries.size() >= kAddressBookLimit) return;
    Busy = true;
    trapped("cmdInsert_Click", objectName(), [this] {
        // A new entry has a blank description and address with network 0; it is not blank after
        // trimming, so it is written and shown.
        AddressBookEntries << QStringLiteral(",,0");
        SaveAddressBook();
        selectRow(lstAddressBook->count() - 1);
    });
    Busy = false;
}

void frmAddressBook::cmdEdit_Click() {
    const int row = lstAddressBook->currentRow();
    if (Busy || row < 0) return;
    Busy = true;
    // The editor saves the book itself, so the file is reloaded afterwards to pick up its change.
    trapped("cmdEdit_Click", objectName(), [&] {
        if (openEditor) openEditor(row + 1);
        LoadAddressBook();
        FillList();
        selectRow(row);
    });
    Busy = false;
}

void frmAddressBook::cmdDelete_Click() {
    const int row = lstAddressBook->currentRow();
    if (Busy || row < 0 || row >= AddressBookEntries.size()) return;
    Busy = true;
    trapped("cmdDelete_Click", objectName(), [&] {
        // The row is deleted by blanking it: writeAddressBook drops entries that are blank after
        // trimming, and the reload closes the gap.
        AddressBookEntries[row].clear();
        SaveAddressBook();
        // After the last row is deleted the selection moves to the row above; with an empty list
        // selectRow does nothing.
        selectRow(row < lstAddressBook->count() ? row : row - 1);
    });
    Busy = false;
}

void frmAddressBook::cmdMoveUp_Click() {
    const int row = lstAddressBook->currentRow();
    // The top row cannot move up, and the row must also lie within the loaded entries.
    if (Busy || row < 1 || row >= AddressBookEntries.size()) return;
    Busy = true;
    trapped("cmdMoveUp_Click", objectName(), [&] {
        AddressBookEntries.swapItemsAt(row, row - 1);
        SaveAddressBook();
        selectRow(row - 1);
    });
    Busy = false;
}

void frmAddressBook::cmdMoveDown_Click() {
    const int row = lstAddressBook->currentRow();
    // row + 1 must be a real entry, so the bottom row cannot move down.
    if (Busy || row < 0 || row + 1 >= AddressBookEntries.size()) return;
    Busy = true;
    trapped("cmdMoveDown_Click", objectName(), [&] {
        AddressBookEntries.swapItemsAt(row, row + 1);
        SaveAddressBook();
        selectRow(row + 1);
    });
    Busy = false;
}

void frmAddressBook::cmdOk_Click() {
    const int row = lstAddressBook->currentRow();
    if (Busy || ViewMode || row < 0 || row >= AddressBookEntries.size()) return;
    trapped("cmdOk_Click", objectName(), [&] {
        const QStringList fields = entryFields(AddressBookEntries[row]);
        QString address = fields[1].trimmed();
        // An address with no node gets "@0"; for example, "sysop" with network 2 gives
        // DialogParameter "sysop@0*2".
        if (!address.contains(QLatin1Char('@'))) address += QStringLiteral("@0");
        DialogParameter = address + QLatin1Char('*') + fields[2].trimmed();
        accept();
    });
}

void frmAddressBook::cmdCancel_Click() {
    // While a handler runs, Close is ignored, just as the close box is in closeEvent.
    if (!Busy) reject();
}

void frmAddressBook::rowDoubleClicked() {
    // A double-click edits in view mode and selects otherwise, matching the default button.
    if (ViewMode)
        cmdEdit_Click();
    else
        cmdOk_Click();
}

void frmAddressBook::closeEvent(QCloseEvent* e) {
    if (Busy)
        e->ignore();
    else
        QDialog::closeEvent(e);
}

// ---- frmAddressBookEdit ------------------------------------------------------------

frmAddressBookEdit::frmAddressBookEdit(int record, QWidget* parent) : QDialog(parent), RecordNumber(record) {
    setObjectName(QStringLiteral("frmAddressBookEdit"));
    setWindowTitle(kTitle);
    fraAddressBook = new QGroupBox(this);
    fraAddressBook->setObjectName(QStringLiteral("fraAddressBook"));
    DescriptionValue = new QLineEdit(fraAddressBook);
    DescriptionValue->setObjectName(QStringLiteral("DescriptionValue"));
    DescriptionValue->setToolTip(QStringLiteral("A description for this address book entry."));
    DescriptionValue->setMaxLength(40);
    DescriptionValue->setValidator(entryValidator(DescriptionValue));
    AddressValue = new QLineEdit(fraAddressBook);
    AddressValue->setObjectName(QStringLiteral("AddressValue"));
    AddressValue->setToolTip(QStringLiteral("The address in the form user@address."));
    AddressValue->setMaxLength(40);
    AddressValue->setValidator(entryValidator(AddressValue));
    NetIdValue = new QLineEdit(fraAddressBook);
    NetIdValue->setObjectName(QStringLiteral("NetIdValue"));
    NetIdValue->setToolTip(QStringLiteral("The network id number to use for this email address."));
    NetIdValue->setMaxLength(3);
    // The network field takes only digits and dots, up to three characters.
    NetIdValue->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), NetIdValue));
    auto* form = new QFormLayout(fraAddressBook);
    form->addRow(QStringLiteral("Description:"), DescriptionValue);
    form->addRow(QStringLiteral("Address:"), AddressValue);
    form->addRow(QStringLiteral("Network Id:"), NetIdValue);
    cmdOk = dialogButton(this, QStringLiteral("OK"), QStringLiteral("cmdOk"), true);
    cmdCancel = dialogButton(this, QStringLiteral("Cancel"), QStringLiteral("cmdCancel"));
    layOutDialog(this, fraAddressBook, {cmdOk, cmdCancel});
    showChars(DescriptionValue, DescriptionValue->maxLength());
    showChars(AddressValue, AddressValue->maxLength());
    fitTitle(this);
    // The entry is typed from the top: description, address, network.
    tabOrder({DescriptionValue, AddressValue, NetIdValue, cmdOk, cmdCancel});
    DescriptionValue->setFocus();
    connect(cmdOk, &QPushButton::clicked, this, &frmAddressBookEdit::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    trapped("Form_Load", objectName(), [this] {
        CreateFile(addressBookFile());
        LoadAddressBook();
        // For example, the second of five entries gets the title "Entry 2 / 5".
        fraAddressBook->setTitle(QStringLiteral("Entry %1 / %2").arg(RecordNumber).arg(AddressBookEntries.size()));
        ParseEntry();
    });
}

void frmAddressBookEdit::LoadAddressBook() {
    // Unlike the book window, this shows no message on a failed read; the failure is only logged,
    // and a later save tells the user.
    if (QString error; !readAddressBook(AddressBookEntries, &error)) {
        AddressBookEntries.clear();
        readFailed_ = true;
        ErrorLog(QStringLiteral("LoadAddressBook"), ProgramVersion, objectName(), error);
    }
}

bool frmAddressBookEdit::SaveAddressBook() {
    QString error;
    if (readFailed_) {
        ui::information(this, kTitle, QStringLiteral("The address book could not be read, so it is left unchanged."));
        return false;
    }
    if (writeAddressBook(AddressBookEntries, error)) return true;
    ErrorLog(QStringLiteral("SaveAddressBook"), ProgramVersion, objectName(), error);
    ui::information(this, kTitle, QStringLiteral("The address book could not be saved.\n\n") + error);
    return false;
}

void frmAddressBookEdit::ParseEntry() {
    // A record number outside the book leaves the fields empty, and FormatEntry then appends the
    // entry.
    if (RecordNumber < 1 || RecordNumber > AddressBookEntries.size()) return;
    const QStringList fields = entryFields(AddressBookEntries[RecordNumber - 1]);
    DescriptionValue->setText(fields[0].trimmed());
    AddressValue->setText(fields[1].trimmed());
    NetIdValue->setText(QString::number(ValInteger(fields[2])));
}

void frmAddressBookEdit::FormatEntry() {
    const QString entry = DescriptionValue->text().trimmed() + QLatin1Char(',') + AddressValue->text().trimmed() +
                          QLatin1Char(',') + NetIdValue->text().trimmed();
    // A record in range is replaced in place; any other record number adds the entry at the end.
    if (RecordNumber >= 1 && RecordNumber <= AddressBookEntries.size())
        AddressBookEntries[RecordNumber - 1] = entry;
    else
        AddressBookEntries << entry;
}

void frmAddressBookEdit::cmdOk_Click() {
    trapped("cmdOk_Click", objectName(), [this] {
        FormatEntry();
        // When the save fails the dialog stays open, so the user can try again or cancel; the
        // in-memory change is kept.
        if (SaveAddressBook()) accept();
    });
}

// ---- frmAddToAddressBook -----------------------------------------------------------

frmAddToAddressBook::frmAddToAddressBook(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAddToAddressBook"));
    setWindowTitle(QStringLiteral("Ferro - Add Address Book Entry"));
    fraAddressBook = new QGroupBox(QStringLiteral("New Address Book Entry"), this);
    fraAddressBook->setObjectName(QStringLiteral("fraAddressBook"));
    lblAddressValue = new QLabel(fraAddressBook);
    lblAddressValue->setObjectName(QStringLiteral("lblAddressValue"));
    DescriptionValue = new QLineEdit(fraAddressBook);
    DescriptionValue->setObjectName(QStringLiteral("DescriptionValue"));
    DescriptionValue->setMaxLength(40);
    DescriptionValue->setValidator(entryValidator(DescriptionValue));
    auto* form = new QFormLayout(fraAddressBook);
    form->addRow(QStringLiteral("Address:"), lblAddressValue);
    form->addRow(QStringLiteral("Description:"), DescriptionValue);
    cmdOk = dialogButton(this, QStringLiteral("OK"), QStringLiteral("cmdOk"), true);
    cmdCancel = dialogButton(this, QStringLiteral("Cancel"), QStringLiteral("cmdCancel"));
    layOutDialog(this, fraAddressBook, {cmdOk, cmdCancel});
    showChars(DescriptionValue, DescriptionValue->maxLength());
    fitTitle(this);
    tabOrder({DescriptionValue, cmdOk, cmdCancel});
    DescriptionValue->setFocus();
    connect(cmdOk, &QPushButton::clicked, this, &frmAddToAddressBook::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAddToAddressBook::cmdCancel_Click);

    // CloseRequested stays true unless the current message is found; showEvent then rejects the
    // dialog as soon as it is shown.
    CloseRequested = true;
    trapped("Form_Load", objectName(), [this] {
        // A record number below 1 is not looked up, so the dialog closes itself.
        if (CurrentMessage.record < 1) return;
        const FoundMessage found = findMessage(CurrentMessage);
        if (!found.here()) return;
        Header = found.header;
        const QString address = otherParty(Header, CurrentFolder).address();
        lblAddressValue->setText(address);
        // The description starts out as the address itself.
        DescriptionValue->setText(address);
        CloseRequested = false;
    });
}

void AddSenderToAddressBook(const MessageHeader& header, QWidget* over) {
    const QString title = QStringLiteral("Ferro - Address Book");
    // An other party whose address is already in the book is not offered again.
    if (IsInAddressBook(header)) {
        ui::information(over, title, QStringLiteral("This user is already in the address book."));
        return;
    }
    DialogParameter.clear();
    {
        frmAddToAddressBook add(over);
        add.exec();
    }
    // An empty DialogParameter means Cancel or a dialog that closed itself, so nothing is added.
    if (!DialogParameter.isEmpty())
        ui::success(over, title, AddToAddressBook(DialogParameter), QStringLiteral("This user has been added."),
                    QStringLiteral("This user could not be added to the address book."));
    // Cleared again so the entry text does not reach the next dialog that reads DialogParameter.
    DialogParameter.clear();
}

void frmAddToAddressBook::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Rejecting from a zero-delay timer lets the show finish first; the dialog then closes as
    // rejected.
    if (CloseRequested) QTimer::singleShot(0, this, &QDialog::reject);
}

void frmAddToAddressBook::cmdOk_Click() {
    // Nothing is returned when no message header was loaded.
    if (CloseRequested) return;
    trapped("cmdOk_Click", objectName(), [this] {
        const Party p = otherParty(Header, CurrentFolder);
        // The address comes from the header, not from the label. For example, description "Bob"
        // with party bob@board on network 2 gives "Bob,bob@board,2".
        DialogParameter = DescriptionValue->text().trimmed() + QLatin1Char(',') + p.address() + QLatin1Char(',') +
                          QString::number(p.net);
        accept();
    });
}

void frmAddToAddressBook::cmdCancel_Click() {
    // Cancel clears DialogParameter so AddSenderToAddressBook adds nothing.
    DialogParameter.clear();
    reject();
}

}  // namespace ferro
