/*
 * Shows the start-up splash: a frameless dialog holding a picture drawn in code, centred on the
 * primary screen with the hourglass on. The public single-shot Timer1 is connected here but not
 * started; when it fires the splash hides, calls next and schedules its own deletion.
 */
#include "session/forms/frmsc.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace hv::session {

QPixmap splashPicture() {
    // The picture is drawn at a fixed 480 × 300 pixels, and the dialog later takes exactly that
    // size.
    QPixmap pix(480, 300);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 300);
    sky.setColorAt(0, QColor(0x2b, 0x6c, 0xb0));
    sky.setColorAt(1, QColor(0x8f, 0xd3, 0xf4));
    // The gradient covers every pixel, since a new QPixmap starts with undefined contents.
    p.fillRect(pix.rect(), sky);
    // A house under a rising sun: the family at home on the Internet.
    p.setBrush(QColor(0xff, 0xd1, 0x66));
    p.setPen(Qt::NoPen);
    // The sun is centred at (380, 210) with radius 70, so the ground drawn next from y 230 hides
    // its lower part and it appears to rise.
    p.drawEllipse(QPointF(380, 210), 70, 70);
    p.setBrush(QColor(0x3d, 0x9a, 0x50));
    p.drawRect(0, 230, 480, 70);
    p.setBrush(QColor(0xf4, 0xf1, 0xe8));
    p.drawRect(60, 170, 110, 80);
    QPainterPath roof;
    // The roof's base at y 172 overlaps the wall's top at y 170, so no gap shows between them.
    roof.moveTo(50, 172);
    roof.lineTo(115, 120);
    roof.lineTo(180, 172);
    roof.closeSubpath();
    p.setBrush(QColor(0xc0, 0x39, 0x2b));
    p.drawPath(roof);
    p.setBrush(QColor(0x6b, 0x4a, 0x2b));
    p.drawRect(102, 205, 26, 45);
    p.setPen(Qt::white);
    QFont title(QStringLiteral("Sans"), 34, QFont::Bold);
    p.setFont(title);
    p.drawText(QRect(0, 28, 480, 60), Qt::AlignHCenter, QStringLiteral("Halvoran 3.0"));
    QFont small(QStringLiteral("Sans"), 12);
    p.setFont(small);
    p.drawText(QRect(0, 82, 480, 30), Qt::AlignHCenter,
               QStringLiteral("The family Internet suite from Brindell Software"));
    return pix;
}

frmSC::frmSC(std::function<void()> next, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::Tool), next_(std::move(next)) {
    setObjectName(QStringLiteral("frmSC"));
    setWindowTitle(QStringLiteral("Halvoran"));
    MP = new QLabel(this);
    MP->setObjectName(QStringLiteral("MP"));
    MP->setPixmap(splashPicture());
    MP->setAccessibleName(QStringLiteral("Halvoran 3.0"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(MP);
    setFixedSize(MP->pixmap().size());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The splash never removes this hourglass; a later showDefaultPointer, which pops every level,
    // does.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setSingleShot(true);
    connect(&Timer1, &QTimer::timeout, this, &frmSC::onTimer);
}

void frmSC::onTimer() {
    Timer1.stop();
    hide();
    if (next_)
        next_();
    // Deleting later lets next finish and this slot return before the splash is freed.
    deleteLater();
}

} // namespace hv::session
