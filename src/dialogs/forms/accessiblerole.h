#pragma once

#include <QAccessible>

struct QMetaObject;

namespace hv::dialogs {

// Makes screen readers announce the windows of a class with a role of their own. Qt reports a
// window built on a plain QWidget as a filler, and a QDialog as a dialog even when it is an
// alert. Calling it again for the same class changes nothing.
void setAccessibleRole(const QMetaObject& windowClass, QAccessible::Role role);

} // namespace hv::dialogs
