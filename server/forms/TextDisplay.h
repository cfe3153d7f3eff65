#pragma once
// frmTextDisplay, the server's one plain text window: a read-only text box
// and a "Close" button. The log views, the reports, today's callers and the
// start-up's PATH advice all show their text in it. There is one window: a
// second use while it is open takes it over with the new caption and text.
#include <QDialog>
#include <QPointer>

class QPlainTextEdit;
class QPushButton;

namespace forms {

class frmTextDisplay : public QDialog {
    Q_OBJECT
public:
    // Shows the window without making it modal, owned by `owner`, then sets
    // its caption, then its text (CR LF or LF line ends); the window takes
    // the focus, into its text, also where no window manager would give it.
    static frmTextDisplay* display(QWidget* owner, const QString& caption, const QString& text);
    // The open window, or null.
    static frmTextDisplay* current();

    QPlainTextEdit* txtDisplay = nullptr;
    QPushButton* Close = nullptr;

    void Close_Click();

    // The size a new window opens at: the text window's client area of
    // 8895 x 6375 twips in this screen's pixels (593 x 425 at 96 dots an inch).
    QSize clientSize;

private:
    explicit frmTextDisplay(QWidget* owner);
    static QPointer<frmTextDisplay>& instance();
};

}  // namespace forms
