/*
 * Walks the accessibility tree of a shown window and collects one line per fault a screen reader
 * would meet. accessibilityProblems checks the window's own role and name, then walk descends
 * through visible children, using needsName to choose the roles that must carry a name and
 * lookInside to stop at containers whose parts name themselves. One seen map spans the whole walk,
 * so a repeated name is reported against the first element that used it.
 */
#include "support/accessibility.h"

#include <QAccessible>
#include <QHash>
#include <QLabel>
#include <QWidget>

namespace hv::test {

namespace {

// These roles must have a non-empty name after trimming; all other roles are not checked.
bool needsName(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ProgressBar:
    case QAccessible::StaticText:
    case QAccessible::Graphic:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Document:
        return true;
    default:
        return false;
    }
}

// Their parts are theirs to name: list items, a combo box's popup, a scroll bar's arrows.
bool lookInside(QAccessible::Role role) {
    switch (role) {
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::ComboBox:
    case QAccessible::ScrollBar:
    case QAccessible::SpinBox:
        return false;
    default:
        return true;
    }
}

// Names an element by object name, or class name when it has none, followed by its role as a
// number.
QString who(QAccessibleInterface* iface) {
    QObject* object = iface->object();
    const QString name = object ? object->objectName() : QString();
    const QString cls = object ? QString::fromLatin1(object->metaObject()->className()) : QString();
    return (name.isEmpty() ? cls : name) + QStringLiteral(" (role %1)").arg(int(iface->role()));
}

// A label with a buddy still needs a name but may share it with the input it labels.
bool namesItsBuddy(QAccessibleInterface* iface) {
    const auto* label = qobject_cast<const QLabel*>(iface->object());
    return label && label->buddy();
}

void walk(QAccessibleInterface* parent, QHash<QString, QString>& seen, QStringList& problems) {
    for (int i = 0; i < parent->childCount(); ++i) {
        QAccessibleInterface* child = parent->child(i);
        // An invisible child is skipped together with everything below it.
        if (!child || !child->isValid() || child->state().invisible)
            continue;
        const QAccessible::Role role = child->role();
        if (needsName(role)) {
            const QString name = child->text(QAccessible::Name).trimmed();
            if (name.isEmpty()) {
                problems << who(child) + QStringLiteral(": no name");
            } else if (!namesItsBuddy(child)) {
                // Only the first owner of a name is stored, so each later duplicate is reported
                // against it.
                if (seen.contains(name))
                    problems << QStringLiteral("%1 and %2 are both named \"%3\"")
                                    .arg(seen.value(name), who(child), name);
                else
                    seen.insert(name, who(child));
            }
        }
        if (lookInside(role))
            walk(child, seen, problems);
    }
}

} // namespace

QStringList accessibilityProblems(QWidget* window) {
    QStringList problems;
    if (!window || !window->isVisible())
        return {QStringLiteral("the window is not shown")};
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
    if (!root)
        return {QStringLiteral("the window has no accessible interface")};
    const QAccessible::Role role = root->role();
    // Client and Pane are the roles treated as filler.
    if (role == QAccessible::Client || role == QAccessible::Pane)
        problems << QStringLiteral("the window is announced as a filler (role %1)").arg(int(role));
    if (root->text(QAccessible::Name).trimmed().isEmpty())
        problems << QStringLiteral("the window has no name");
    QHash<QString, QString> seen;
    walk(root, seen, problems);
    return problems;
}

} // namespace hv::test
