/*
 * Places small windows on their screen and hands out the compiled-in pictures and the program-wide
 * pointer. suitePicture registers the picture resources once, through a function-local static,
 * before any lookup, so suiteIcon and every window get their artwork whichever is called first.
 */
#include "session/forms/centerform.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

// The pictures are compiled into this static library; nothing else would pull them in.
static void initSessionPictures() {
    Q_INIT_RESOURCE(sessionpictures);
}

namespace hv::session {

void CenterForm(QWidget* form) {
    if (!form)
        return;
    form->setWindowIcon(suiteIcon());
    // A form not yet on a screen falls back to the primary screen; with no screen at all the form
    // keeps its place but still gets the icon.
    QScreen* screen = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize size = form->frameGeometry().size();
    // Centres the whole frame, not only the client area: a 400-pixel-wide frame on a 1920-wide
    // screen starting at x 0 lands at x 760.
    form->move(area.left() + (area.width() - size.width()) / 2,
               area.top() + (area.height() - size.height()) / 2);
}

QPixmap suitePicture(const QString& name) {
    static const bool loaded = (initSessionPictures(), true);
    (void)loaded;
    return QPixmap(QStringLiteral(":/pictures/") + name + QStringLiteral(".png"));
}

QIcon suiteIcon() {
    return QIcon(suitePicture(QStringLiteral("halvoran")));
}

void showHourglass() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void showDefaultPointer() {
    // restoreOverrideCursor removes one level of the override stack, so the loop clears
    // hourglasses set any number of times.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

} // namespace hv::session
