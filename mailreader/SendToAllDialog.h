#pragma once
// frmSendToAll: builds an "all users" expression - "all users ", an operator
// and a value - and hands it back in DialogParameter (empty when
// cancelled). Options 0 to 2 compare the security level with a number;
// options 3 and 4 look for a user flag or an access flag letter.
#include <QDialog>
#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ferro {

class frmSendToAll : public QDialog {
    Q_OBJECT
public:
    explicit frmSendToAll(QWidget* parent = nullptr);

    // The operator of each option: ">", "<", "=", "!", "$".
    static QString optionOperator(int index);

    QGroupBox* fraSendToAll = nullptr;
    QLabel *lblSend = nullptr, *lblValue = nullptr;
    std::array<QRadioButton*, 5> Option1{};
    QLineEdit* ValueValue = nullptr;
    QPushButton *cmdOk = nullptr, *cmdCancel = nullptr;

    int selectedOption() const;

public slots:
    void Option1_Click(int index);
    void cmdOk_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The filter of the value box: true when the key may go in; `upper` is
    // set to the character that goes in instead (a letter made upper case).
    bool ValueValue_KeyPress(QChar key, QChar& upper) const;
};

}  // namespace ferro
