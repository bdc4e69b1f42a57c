/*
 * Triggers a menu item by caption and reports which modal window it opened, relying on a
 * zero-delay timer that only runs while trigger is still executing if the item starts a nested
 * event loop, as a modal window's exec does.
 */
#include "support/menus.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace hv::test {

QString modalOpenedBy(QWidget* window, const QString& caption) {
    QAction* item = nullptr;
    // The last action whose text matches exactly wins.
    for (QAction* a : window->findChildren<QAction*>())
        if (a->text() == caption)
            item = a;
    if (!item)
        return QStringLiteral("(no item)");
    QString opened;
    QTimer::singleShot(0, window, [&opened] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = modal->objectName().isEmpty()
                         ? QString::fromLatin1(modal->metaObject()->className())
                         : modal->objectName();
            modal->close();
        }
    });
    item->trigger();
    return opened;
}

} // namespace hv::test
