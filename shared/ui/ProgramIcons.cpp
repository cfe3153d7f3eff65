/*
 * Paints the programs' icons with QPainter at run time. draw fills a transparent square pixmap,
 * scales the painter so a 32-unit square covers it, then draws the server's or the mail reader's
 * picture. programIcon gathers several sizes into one QIcon, and serverEmblem returns the server's
 * picture at a single size.
 */
#include "shared/ui/ProgramIcons.h"

#include <QPainter>
#include <QPixmap>

namespace {

// The 20-pixel size is in units of the 32-unit square, so it scales with the icon.
void letter(QPainter& p, const QRectF& box, const QString& text, const QColor& colour) {
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(20);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, text);
}

void drawServer(QPainter& p) {
    p.setPen(QPen(QColor(0, 90, 90), 2));
    p.setBrush(QColor(0, 150, 150));
    // A 28-unit disc with a 2-unit outline, inset 2 units on each side.
    p.drawEllipse(QRectF(2, 2, 28, 28));
    letter(p, QRectF(0, 0, 32, 32), QStringLiteral("Z"), Qt::white);
}

void drawMailReader(QPainter& p) {
    p.setPen(QPen(QColor(120, 80, 0), 1.5));
    p.setBrush(QColor(255, 220, 110));
    p.drawRoundedRect(QRectF(2, 7, 28, 20), 2, 2);
    p.setPen(QPen(QColor(150, 100, 0), 1.5));
    // The two flap lines run from the top corners and meet at (16, 18).
    p.drawLine(QPointF(2.5, 8), QPointF(16, 18));
    p.drawLine(QPointF(29.5, 8), QPointF(16, 18));
    // The letter on a round stamp in the lower right corner.
    p.setPen(QPen(QColor(110, 20, 20), 1.5));
    p.setBrush(QColor(190, 40, 40));
    p.drawEllipse(QRectF(15, 14, 16, 16));
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(15, 14, 16, 16), Qt::AlignCenter, QStringLiteral("F"));
}

// Drawn on a 32-unit square and scaled, so every size is the same picture.
QPixmap draw(ProgramIcon which, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // For size 16 the scale is 0.5, so the 28-unit disc becomes 14 pixels across.
    p.scale(size / 32.0, size / 32.0);
    // Any value other than Server draws the mail reader.
    if (which == ProgramIcon::Server)
        drawServer(p);
    else
        drawMailReader(p);
    p.end();
    return pm;
}

}  // namespace

QPixmap serverEmblem(int size) { return draw(ProgramIcon::Server, size); }

QIcon programIcon(ProgramIcon which) {
    QIcon icon;
    // Five sizes from 16 to 64 pixels; QIcon picks among them for other requested sizes.
    for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(draw(which, size));
    return icon;
}
