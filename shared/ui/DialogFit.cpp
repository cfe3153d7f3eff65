#include "shared/ui/DialogFit.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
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

void centreOver(QWidget* dialog, QWidget* owner) {
    if (!dialog) return;
    QWidget* over = nullptr;
    for (QWidget* w = owner ? owner->window() : nullptr; w && w != dialog;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        if (w->isVisible()) {
            over = w;
            break;
        }
    }
    QScreen* screen = over ? over->screen() : owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    QRect place(QPoint(0, 0), dialog->frameGeometry().size());
    place.moveCenter(over ? over->frameGeometry().center() : free.center());
    // Inside the free area; a box larger than it keeps its top left corner
    // on the screen.
    if (place.right() > free.right()) place.moveRight(free.right());
    if (place.bottom() > free.bottom()) place.moveBottom(free.bottom());
    if (place.left() < free.left()) place.moveLeft(free.left());
    if (place.top() < free.top()) place.moveTop(free.top());
    dialog->move(place.topLeft());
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
