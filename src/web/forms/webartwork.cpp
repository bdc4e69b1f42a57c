#include "web/forms/webartwork.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace hv::web {

namespace {

const QColor Ink(0x1f, 0x3d, 0x7a);
const QColor Fill(0xf2, 0xb1, 0x34);

void arrow(QPainter& p, bool left) {
    QPainterPath path;
    if (left) {
        path.moveTo(4, 16);
        path.lineTo(16, 5);
        path.lineTo(16, 11);
        path.lineTo(28, 11);
        path.lineTo(28, 21);
        path.lineTo(16, 21);
        path.lineTo(16, 27);
    } else {
        path.moveTo(28, 16);
        path.lineTo(16, 5);
        path.lineTo(16, 11);
        path.lineTo(4, 11);
        path.lineTo(4, 21);
        path.lineTo(16, 21);
        path.lineTo(16, 27);
    }
    path.closeSubpath();
    p.drawPath(path);
}

} // namespace

QIcon toolbarPicture(int index) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Ink, 2));
    p.setBrush(Fill);
    switch (index) {
    case 0:
    case 1:
        arrow(p, index == 0);
        break;
    case 2: { // a house
        QPolygonF roof({QPointF(4, 15), QPointF(16, 4), QPointF(28, 15)});
        p.drawPolygon(roof);
        p.drawRect(8, 15, 16, 13);
        break;
    }
    case 3: // a turning arrow
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Ink, 4));
        p.drawArc(QRectF(6, 6, 20, 20), 30 * 16, 300 * 16);
        p.setBrush(Fill);
        p.setPen(QPen(Ink, 2));
        p.drawPolygon(QPolygonF({QPointF(22, 2), QPointF(30, 10), QPointF(20, 12)}));
        break;
    case 4: // a magnifying glass
        p.drawEllipse(QRectF(4, 4, 16, 16));
        p.setPen(QPen(Ink, 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(18, 18), QPointF(28, 28));
        break;
    case 5: // a printer
        p.setBrush(Qt::white);
        p.drawRect(9, 3, 14, 10);
        p.setBrush(Fill);
        p.drawRect(3, 12, 26, 11);
        p.setBrush(Qt::white);
        p.drawRect(9, 20, 14, 9);
        break;
    case 6: // a plus
        p.drawEllipse(QRectF(3, 3, 26, 26));
        p.setPen(QPen(Ink, 4));
        p.drawLine(16, 9, 16, 23);
        p.drawLine(9, 16, 23, 16);
        break;
    case 7: // a book
        p.drawRect(6, 4, 20, 24);
        p.drawLine(10, 4, 10, 28);
        break;
    case 8: // a stop sign
        p.setBrush(QColor(0xc8, 0x32, 0x32));
        p.drawEllipse(QRectF(3, 3, 26, 26));
        p.setPen(QPen(Qt::white, 4));
        p.drawLine(10, 16, 22, 16);
        break;
    default: // a door
        p.drawRect(8, 3, 16, 26);
        p.setBrush(Ink);
        p.drawEllipse(QRectF(19, 15, 3, 3));
        break;
    }
    return QIcon(pixmap);
}

QPixmap animationFrame(int frame) {
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Ink, 2));
    p.setBrush(QColor(0x9c, 0xc8, 0xf0));
    p.drawEllipse(QRectF(4, 4, 32, 32));
    p.setBrush(Qt::NoBrush);
    // Meridians that move one tenth of a turn per frame.
    for (int k = 0; k < 3; ++k) {
        const double phase = (frame / 10.0 + k / 3.0) * M_PI;
        const double w = 32 * std::abs(std::cos(phase));
        p.drawEllipse(QRectF(20 - w / 2, 4, w, 32));
    }
    p.drawLine(4, 20, 36, 20);
    return pixmap;
}

} // namespace hv::web
