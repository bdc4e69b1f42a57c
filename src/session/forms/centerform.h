#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

class QWidget;

namespace hv::session {

// Places a form in the centre of the screen and gives it the suite's icon; for small dialogs.
void CenterForm(QWidget* form);

// The suite's icon, the main screen's and every window's that takes it.
QIcon suiteIcon();

// A picture of the suite's artwork by its name ("main", "button0-over", "connection").
QPixmap suitePicture(const QString& name);

// The mouse pointer of the whole program: the hourglass while a window works, the default
// when it is done. Setting the default clears every hourglass left on.
void showHourglass();
void showDefaultPointer();

} // namespace hv::session
