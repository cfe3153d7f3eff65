#include "server/board/BoardLines.h"

#include <cmath>

#include "shared/CommonFunctions.h"
#include "shared/ui/Ui.h"

namespace board {

QString numberText(const QString& text) {
    const double v = ValNumber(text);
    if (std::abs(v) < 1e15 && v == std::floor(v)) return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

void refuseLine(QWidget* owner, const QString& task, const QString& why) {
    ui::message(owner, QStringLiteral("ZELK - ") + task, why, ui::Icon::Warning);
}

}  // namespace board
