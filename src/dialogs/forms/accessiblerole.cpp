/*
 * Maps window class names to accessibility roles. The first registration installs a factory that
 * Qt asks for each object's interface. A widget whose exact class name is mapped gets a
 * QAccessibleWidget with that role; anything else returns null and falls back to Qt.
 */
#include "dialogs/forms/accessiblerole.h"

#include <QAccessibleWidget>
#include <QMetaObject>
#include <QWidget>

#include <map>

namespace hv::dialogs {

namespace {

std::map<QString, QAccessible::Role>& roles() {
    static std::map<QString, QAccessible::Role> byClass;
    return byClass;
}

QAccessibleInterface* roleFactory(const QString& className, QObject* object) {
    const auto it = roles().find(className);
    if (it == roles().end() || !object || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), it->second);
}

} // namespace

void setAccessibleRole(const QMetaObject& windowClass, QAccessible::Role role) {
    // The static initialiser installs the factory once per process, however many classes register.
    static const bool installed = [] {
        QAccessible::installFactory(&roleFactory);
        return true;
    }();
    (void)installed;
    roles()[QString::fromLatin1(windowClass.className())] = role;
}

} // namespace hv::dialogs
