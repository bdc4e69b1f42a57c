#pragma once

#include "dialogs/filedialogrequest.h"

class QFileDialog;
class QWidget;

namespace hv::dialogs {

// Sets a file dialog up for a request.
void configureFileDialog(QFileDialog& dialog, const FileDialogRequest& request);

// The answer of a dialog that has been run.
FileDialogAnswer answerOf(const QFileDialog& dialog, bool accepted);

// A chooser that runs the desktop's file dialog, owned by the given window (or the active one).
FileChooser desktopFileChooser(QWidget* owner = nullptr);

} // namespace hv::dialogs
