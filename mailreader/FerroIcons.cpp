/*
 * Draws each of the mail reader's 16×16 pictures on request with QPainter, from a few shared
 * shapes: envelope, cross, arrows, book, person and plus sign. draw() chooses the shapes by key
 * and layers them, and ferroIcon keeps each resulting icon in a function-local hash, so a key is
 * drawn at most once per run. An unknown key gives a null pixmap and so a null icon, which is
 * cached like any other. ferroAction builds a QAction owned by the given object and takes its
 * picture from the same cache.
 */
#include "mailreader/FerroIcons.h"

#include <QAction>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ferro {

namespace {

// Coordinates on .5 centre a 1-pixel pen on whole pixels, so antialiased outlines stay sharp. The
// open envelope is a pale body with a peaked flap; the closed one is a yellow rectangle whose flap
// lines meet at (8, 8.5).
void envelope(QPainter& p, bool open) {
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(open ? QColor(250, 250, 235) : QColor(255, 236, 150));
    if (open) {
        p.drawPolygon(QPolygonF({QPointF(1.5, 7.5), QPointF(8, 2.5), QPointF(14.5, 7.5), QPointF(14.5, 13.5),
                                 QPointF(1.5, 13.5)}));
        p.drawLine(QPointF(1.5, 7.5), QPointF(8, 11));
        p.drawLine(QPointF(14.5, 7.5), QPointF(8, 11));
    } else {
        p.drawRect(QRectF(1.5, 3.5, 13, 9));
        p.drawLine(QPointF(1.5, 3.5), QPointF(8, 8.5));
        p.drawLine(QPointF(14.5, 3.5), QPointF(8, 8.5));
    }
}

// Two round-capped red diagonals corner to corner of r, so the caller's rectangle sets both the
// cross's size and its place.
void cross(QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(200, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

// A filled triangle with no outline, pointing up or down within the square.
void arrow(QPainter& p, bool up) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 60, 60));
    if (up)
        p.drawPolygon(QPolygonF({QPointF(8, 4), QPointF(13, 11), QPointF(3, 11)}));
    else
        p.drawPolygon(QPolygonF({QPointF(3, 5), QPointF(13, 5), QPointF(8, 12)}));
}

// A green block arrow with its tip at x 2 (left) or x 14 (right); the right-pointing one is the
// left one mirrored about x 8.
void sideArrow(QPainter& p, bool left) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 110, 40));
    if (left)
        p.drawPolygon(QPolygonF({QPointF(2, 8), QPointF(9, 2), QPointF(9, 5.5), QPointF(14, 5.5), QPointF(14, 10.5),
                                 QPointF(9, 10.5), QPointF(9, 14)}));
    else
        p.drawPolygon(QPolygonF({QPointF(14, 8), QPointF(7, 2), QPointF(7, 5.5), QPointF(2, 5.5), QPointF(2, 10.5),
                                 QPointF(7, 10.5), QPointF(7, 14)}));
}

void book(QPainter& p) {
    p.setPen(QPen(QColor(60, 40, 20), 1));
    p.setBrush(QColor(170, 100, 50));
    p.drawRect(QRectF(3.5, 1.5, 10, 13));
    p.setBrush(QColor(240, 240, 240));
    p.drawRect(QRectF(5.5, 3.5, 6, 3));
}

// The head is a 5-wide circle centred on at.x. The shoulders are drawPie's upper half-disc below
// it, its angles given in sixteenths of a degree, so 0 to 180*16 is the top half.
void person(QPainter& p, const QPointF& at, const QColor& colour) {
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour);
    p.drawEllipse(QRectF(at.x() - 2.5, at.y(), 5, 5));
    p.drawPie(QRectF(at.x() - 4.5, at.y() + 5.5, 9, 9), 0, 180 * 16);
}

// The plus sits in the lower right corner, centred on (12, 12), so it does not hide the book drawn
// beneath it for "book_add".
void plus(QPainter& p) {
    p.setPen(QPen(QColor(30, 140, 30), 2));
    p.drawLine(QPointF(12, 9), QPointF(12, 15));
    p.drawLine(QPointF(9, 12), QPointF(15, 12));
}

QPixmap draw(const QString& key) {
    QPixmap pm(16, 16);
    // A transparent fill leaves only the drawn shapes visible, whatever background the icon is
    // shown on.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (key == QLatin1String("new")) {
        envelope(p, false);
    } else if (key == QLatin1String("open")) {
        envelope(p, true);
    } else if (key == QLatin1String("email_attach")) {
        envelope(p, false);
        p.setPen(QPen(QColor(40, 40, 160), 1.4));
        p.setBrush(Qt::NoBrush);
        // The clip is drawn over the closed envelope's upper right corner.
        p.drawRoundedRect(QRectF(10, 1, 4, 10), 2, 2);
    } else if (key == QLatin1String("send")) {
        envelope(p, false);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 110, 40));
        // The arrow is painted after the envelope, so it covers its lower right part and reaches
        // the pixmap's right edge at x 16.
        p.drawPolygon(QPolygonF({QPointF(8, 9), QPointF(12, 9), QPointF(12, 6.5), QPointF(16, 11), QPointF(12, 15.5),
                                 QPointF(12, 13), QPointF(8, 13)}));
    } else if (key == QLatin1String("attach")) {
        // A paper clip.
        p.setPen(QPen(QColor(70, 70, 150), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(4, 1.5, 7, 13), 3.5, 3.5);
        p.drawRoundedRect(QRectF(6, 4, 3, 8), 1.5, 1.5);
    } else if (key == QLatin1String("user")) {
        person(p, QPointF(8, 1), QColor(60, 120, 200));
    } else if (key == QLatin1String("group")) {
        person(p, QPointF(5, 2), QColor(120, 160, 220));
        person(p, QPointF(11, 2), QColor(120, 160, 220));
        person(p, QPointF(8, 1), QColor(60, 120, 200));
    } else if (key == QLatin1String("delete")) {
        cross(p, QRectF(3, 3, 10, 10));
    } else if (key == QLatin1String("email_delete")) {
        envelope(p, false);
        // A smaller cross in the lower right corner over the envelope, unlike "delete", whose
        // cross fills most of the square.
        cross(p, QRectF(8, 8, 6, 6));
    } else if (key == QLatin1String("reply")) {
        envelope(p, false);
        sideArrow(p, true);
    } else if (key == QLatin1String("book")) {
        book(p);
    } else if (key == QLatin1String("book_add")) {
        book(p);
        plus(p);
    } else if (key == QLatin1String("refresh")) {
        p.setPen(QPen(QColor(30, 100, 180), 2));
        p.setBrush(Qt::NoBrush);
        // The arc starts at 30° and sweeps 300°, leaving a 60° gap at the upper right, where the
        // arrowhead is drawn.
        p.drawArc(QRectF(3, 3, 10, 10), 30 * 16, 300 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 100, 180));
        p.drawPolygon(QPolygonF({QPointF(11, 1), QPointF(15, 5), QPointF(10, 6)}));
    } else if (key == QLatin1String("print")) {
        p.setPen(QPen(QColor(60, 60, 60), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(160, 160, 160));
        p.drawRect(QRectF(1.5, 6.5, 13, 6));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
    } else if (key == QLatin1String("up")) {
        arrow(p, true);
    } else if (key == QLatin1String("down")) {
        arrow(p, false);
    } else if (key == QLatin1String("info")) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 90, 200));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        // The white dot and stem are drawn over the blue disc.
        p.setPen(QPen(Qt::white, 2));
        p.drawPoint(QPointF(8, 4.5));
        p.drawLine(QPointF(8, 7), QPointF(8, 12));
    } else if (key == QLatin1String("previous")) {
        sideArrow(p, true);
    } else if (key == QLatin1String("next")) {
        sideArrow(p, false);
    } else {
        // No blank square for a picture we do not have.
        return QPixmap();
    }
    return pm;
}

}  // namespace

QIcon ferroIcon(const QString& key) {
    // Entries are never removed, and an unknown key's null icon is stored too, so its drawing is
    // not tried again.
    static QHash<QString, QIcon> cache;
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.insert(key, QIcon(draw(key)));
    return *it;
}

QAction* ferroAction(QObject* owner, const char* text, const char* tip, const char* icon) {
    auto* a = new QAction(QString::fromLatin1(text), owner);
    // A null tip or icon leaves that property unset. Text, tip and key are read as Latin-1.
    if (tip) a->setToolTip(QString::fromLatin1(tip));
    if (icon) a->setIcon(ferroIcon(QString::fromLatin1(icon)));
    return a;
}

}  // namespace ferro
