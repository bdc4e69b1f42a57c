#include "web/forms/webartwork.h"

#include <QImageReader>
#include <QPainter>
#include <QtMath>

// The pictures are compiled into this static library; nothing else would pull them in.
static void initWebPictures() {
    Q_INIT_RESOURCE(webpictures);
}

namespace hv::web {

namespace {

QImage picture(const QString& name, int side) {
    static const bool loaded = (initWebPictures(), true);
    (void)loaded;
    QImageReader reader(QStringLiteral(":/web/") + name);
    reader.setScaledSize(QSize(side, side));
    QImage image = reader.read();
    if (image.isNull()) { // without the desktop's picture reader: an empty square, never a crash
        image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    return image;
}

} // namespace

QIcon toolbarPicture(int index) {
    const QString name = QStringLiteral("button%1.svg").arg(index);
    QIcon icon;
    for (int side : {32, 64})
        icon.addPixmap(QPixmap::fromImage(picture(name, side)));
    return icon;
}

QPixmap animationFrame(int frame) {
    // The main screen's globe with a meridian that goes round it in ten steps.
    constexpr int Side = 40;
    QPixmap pixmap = QPixmap::fromImage(picture(QStringLiteral("globe.svg"), Side));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    const double scale = Side / 64.0;
    const double phase = frame / 10.0 * M_PI;
    const double w = 54 * scale * std::abs(std::cos(phase));
    p.setPen(QPen(QColor(0xff, 0xd1, 0x66), 2));
    p.drawEllipse(QRectF(32 * scale - w / 2, 5 * scale, w, 54 * scale));
    return pixmap;
}

} // namespace hv::web
