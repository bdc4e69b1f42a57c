#pragma once

#include <QString>

class QWidget;

namespace hv::test {

// Chooses the menu item with this caption (mnemonics included) in a window and tells which modal
// window it opened, by object name or, without one, by class; that window is closed again at
// once. Empty when nothing modal opened, "(no item)" when the window has no such item.
QString modalOpenedBy(QWidget* window, const QString& caption);

} // namespace hv::test
