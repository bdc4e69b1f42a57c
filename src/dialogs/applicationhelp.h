#pragma once

#include "dialogs/helpindex.h"

#include <QString>

namespace hv::dialogs {

// The application's current help file: the one the message box's Help button, F1 and the Help
// menus open. The administration menu switches it to its own file while it is loaded.
class ApplicationHelp {
public:
    explicit ApplicationHelp(QString programFolder, HelpFile file = HelpFile::Halvoran)
        : programFolder_(std::move(programFolder)), file_(file) {}

    const QString& programFolder() const { return programFolder_; }
    HelpFile currentFile() const { return file_; }
    void setCurrentFile(HelpFile file) { file_ = file; }

private:
    QString programFolder_;
    HelpFile file_;
};

} // namespace hv::dialogs
