#pragma once

#include <QStringList>

class QWidget;

namespace hv::test {

// What a screen reader would stumble on in a shown window, one line per fault: the window
// announced as a mere filler or pane, or without a name; a shown control, label or picture
// without a name; two of them with the same name. A label that names its input (its buddy)
// may repeat the input's name; the items of lists are not looked at. Empty when all is well.
QStringList accessibilityProblems(QWidget* window);

} // namespace hv::test
