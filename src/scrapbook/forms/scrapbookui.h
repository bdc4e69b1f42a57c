#pragma once

// Pieces the scrapbook's windows share: picture buttons, balloon texts and View.

#include "scrapbook/forms/scrapbookports.h"

#include <QStyle>

class QPushButton;
class QWidget;

namespace hv::scrapbook {

// A button with a picture above its caption. The caption is its accessible name; Enter
// presses it when it has the focus.
QPushButton* pictureButton(QWidget* parent, const QString& objectName, const QString& caption,
                           QStyle::StandardPixmap picture);

// Sets the balloon text (the tool tip) when balloons are on and clears it otherwise.
void setBalloon(QWidget* control, const QString& text, bool on);

// "No item(s) selected." (help 3021), shared by every list of the scrapbook.
void showNoItemsSelected(dialogs::MessageBox& messages);

// Shows a working copy as its content allows: the suite's read-only viewer for text, pictures
// and PDF, the desktop's viewer for other documents and media, and for anything that could run
// only a message saying it can be saved. Returns whether something was shown.
bool viewFile(ScrapbookPorts& ports, const QString& path, QWidget* owner);

// The message for a file that View will not open.
QString saveOnlyText();

} // namespace hv::scrapbook
