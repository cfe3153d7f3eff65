/*
 * Builds the "all users" expression the sending rules take apart: five radio options (greater
 * than, less than or equal to a security level, a user flag, an access flag) and one value box.
 * Picking an option clears a value of the wrong kind and sets the box's length, three characters
 * for a level and one for a flag. The event filter drops keys that don't fit the chosen option and
 * turns letters into upper case. OK checks the value, stores "all users <operator> <VALUE>" in
 * DialogParameter and accepts; otherwise DialogParameter stays empty.
 */
#include "mailreader/SendToAllDialog.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "mailreader/FerroHelpers.h"
#include "mailreader/FerroState.h"
#include "shared/CommonFunctions.h"
#include "shared/ui/Ui.h"

namespace ferro {

using namespace ferro;

namespace {

const QString kTitle = QStringLiteral("Ferro - Send to All Users");

bool isNumber(const QString& s) {
    // Trimmed first; accepts "12", "12." and ".5" but rejects ".", "-1" and an empty string.
    static const QRegularExpression number(QStringLiteral("^([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    return number.match(s.trimmed()).hasMatch();
}

// Options 0 to 2 compare a security level; options 3 and 4 take one letter.
bool comparesLevel(int option) { return option >= 0 && option <= 2; }

}  // namespace

frmSendToAll::frmSendToAll(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSendToAll"));
    setWindowTitle(kTitle);
    fraSendToAll = new QGroupBox(QStringLiteral("Options"), this);
    fraSendToAll->setObjectName(QStringLiteral("fraSendToAll"));
    lblSend = new QLabel(QStringLiteral("Send to all users with a..."), fraSendToAll);
    lblSend->setObjectName(QStringLiteral("lblSend"));
    const char* captions[] = {"Security Level greater than...", "Security Level less than...",
                              "Security Level equal to...", "User Flag of...", "Access Flag of..."};
    auto* group = new QButtonGroup(this);
    auto* inner = new QVBoxLayout(fraSendToAll);
    inner->addWidget(lblSend);
    for (int i = 0; i < 5; ++i) {
        Option1[size_t(i)] = new QRadioButton(QString::fromLatin1(captions[i]), fraSendToAll);
        Option1[size_t(i)]->setObjectName(QStringLiteral("Option1_%1").arg(i));
        group->addButton(Option1[size_t(i)], i);
        inner->addWidget(Option1[size_t(i)]);
    }
    lblValue = new QLabel(QStringLiteral("Value:"), fraSendToAll);
    lblValue->setObjectName(QStringLiteral("lblValue"));
    ValueValue = new QLineEdit(fraSendToAll);
    ValueValue->setObjectName(QStringLiteral("ValueValue"));
    ValueValue->setToolTip(QStringLiteral("Enter the value to complete the equation."));
    // Three characters suits option 0, which is checked when the dialog opens.
    ValueValue->setMaxLength(3);
    ValueValue->installEventFilter(this);
    auto* valueRow = new QHBoxLayout;
    valueRow->addWidget(lblValue);
    valueRow->addWidget(ValueValue, 1);
    inner->addLayout(valueRow);
    cmdOk = ferro::dialogButton(this, QStringLiteral("OK"), QStringLiteral("cmdOk"), true);
    cmdCancel = ferro::dialogButton(this, QStringLiteral("Cancel"), QStringLiteral("cmdCancel"));
    ferro::layOutDialog(this, fraSendToAll, {cmdOk, cmdCancel});
    ferro::fitTitle(this);
    lblValue->setBuddy(ValueValue);
    // The level option is already chosen: the dialog opens on the value, so
    // what is typed at once lands there. Tab then goes OK, Cancel, options.
    ferro::tabOrder({ValueValue, cmdOk, cmdCancel, Option1[0], Option1[1], Option1[2], Option1[3], Option1[4]});
    ValueValue->setFocus();

    Option1[0]->setChecked(true);
    connect(group, &QButtonGroup::idClicked, this, &frmSendToAll::Option1_Click);
    connect(cmdOk, &QPushButton::clicked, this, &frmSendToAll::cmdOk_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Cleared so that a caller finds it empty after Cancel, which sets nothing.
    DialogParameter.clear();
}

QString frmSendToAll::optionOperator(int index) {
    // Option 3 with value "a" gives "all users ! A"; an index outside 0..4 gives an empty
    // operator.
    static const char* ops[] = {">", "<", "=", "!", "$"};
    return index >= 0 && index < 5 ? QString::fromLatin1(ops[index]) : QString();
}

int frmSendToAll::selectedOption() const {
    for (int i = 0; i < 5; ++i)
        if (Option1[size_t(i)]->isChecked()) return i;
    // With no option checked, the first level comparison is assumed.
    return 0;
}

void frmSendToAll::Option1_Click(int index) {
    trapped("Option1_Click", objectName(), [&] {
        // Checks the button itself, so a direct call with an index keeps the radio buttons in
        // step.
        if (index >= 0 && index < 5) Option1[size_t(index)]->setChecked(true);
        const QString value = ValueValue->text();
        if (comparesLevel(index)) {
            // Switching kind clears a value that no longer fits: "100" is cleared on moving to
            // User Flag, a letter on moving back to a level.
            if (!isNumber(value)) ValueValue->clear();
            ValueValue->setMaxLength(3);
        } else {
            if (isNumber(value)) ValueValue->clear();
            ValueValue->setMaxLength(1);
        }
    });
}

bool frmSendToAll::ValueValue_KeyPress(QChar key, QChar& upper) const {
    upper = key;
    // upper is set before any return, so the caller can tell whether the key was changed.
    if (comparesLevel(selectedOption())) return ValidNumberKey(key.unicode());
    if (!ValidLetterKey(key.unicode())) return false;
    upper = key.toUpper();
    return true;
}

bool frmSendToAll::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses in the value box are filtered; everything else goes on as usual.
    if (watched != ValueValue || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Keys without a printable character (Backspace, arrows, Delete) edit
    // the box as usual.
    if (text.size() != 1 || !text[0].isPrint()) return false;
    QChar upper;
    // Returning true consumes a refused key, so it never reaches the box.
    if (!ValueValue_KeyPress(text[0], upper)) return true;
    // A lower case letter is replaced: "a" inserts "A" and the original key is consumed.
    if (upper != text[0]) {
        ValueValue->insert(QString(upper));
        return true;
    }
    return false;
}

void frmSendToAll::cmdOk_Click() {
    trapped("cmdOk_Click", objectName(), [this] {
        const QString value = ValueValue->text().trimmed();
        // Blanks alone count as empty.
        if (value.isEmpty()) {
            ui::information(this, kTitle, QStringLiteral("Please enter a value."));
            return;
        }
        const int option = selectedOption();
        // Flag options need no check here, since the key filter and the one-character limit
        // already keep them to a letter.
        if (comparesLevel(option) && !isNumber(value)) {
            ui::information(this, kTitle, QStringLiteral("The security level must be a number."));
            return;
        }
        // Option 1 with value "50" gives "all users < 50"; the value is upper cased for flags.
        DialogParameter = QStringLiteral("all users ") + optionOperator(option) + QLatin1Char(' ') + value.toUpper();
        accept();
    });
}

}  // namespace ferro
