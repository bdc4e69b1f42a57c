#pragma once

#include <QIcon>
#include <QPixmap>

namespace hv::web {

// The browser's pictures, in the main screen's style: the ten toolbar buttons and the ten frames
// of the globe that turns while a page loads.
QIcon toolbarPicture(int index);
QPixmap animationFrame(int frame);

} // namespace hv::web
