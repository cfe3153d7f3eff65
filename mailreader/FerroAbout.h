#pragma once
// frmAbout: the mail reader's about box (modal). A double-click on the web
// address opens it in the browser; "OK" closes the box.
#include <QDialog>

class QLabel;
class QPushButton;

namespace ferro {

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* parent = nullptr);

    static const char* const kWebAddress;
    static const char* const kSupportAddress;

    QLabel *imgIcon = nullptr, *lblProductName = nullptr, *lblSubtitle = nullptr, *lblVersion = nullptr, *lblWebAddress = nullptr,
           *lblComments = nullptr;
    QPushButton* cmdOk = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace ferro
