#include "shared/ui/DialogFit.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QWidget>

namespace fit {

void showChars(QLineEdit* box, int chars) {
    const QFontMetrics fm(box->font());
    // A box's own size is 17 "x" wide plus its frame and margins.
    const int frame = box->sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
    const int text = qMax(chars * fm.averageCharWidth(), fm.horizontalAdvance(QString(chars, QLatin1Char('x'))));
    box->setMinimumWidth(qMax(box->minimumWidth(), frame + text));
}

void tabOrder(std::initializer_list<QWidget*> widgets) {
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

int titleWidth(const QWidget* window) {
    QFont bold = window->font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(window->windowTitle()) + kTitleBarChrome;
}

void fitTitle(QWidget* dialog) {
    const int needed = titleWidth(dialog);
    // The layout's own size, widened for the title; the layout still sets
    // how small the sysop may make it.
    const QSize hint = dialog->sizeHint();
    dialog->resize(qMax(hint.width(), needed), hint.height());
}

}  // namespace fit
