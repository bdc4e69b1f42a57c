#pragma once

// What the scrapbook's windows need from the suite, passed in: the session, the message boxes,
// the window registry, help, the launcher of the desktop's viewer, and the dialogs a test
// answers in place of the user.

#include "dialogs/applicationhelp.h"
#include "dialogs/filedialogrequest.h"
#include "dialogs/messagebox.h"
#include "platform/launcher.h"
#include "session/session.h"

#include <QString>

#include <functional>
#include <optional>

class QPrinter;
class QWidget;

namespace hv::session {
class WindowRegistry;
}

namespace hv::scrapbook {

struct ScrapbookPorts {
    session::Session& session;
    dialogs::MessageBox& messages;
    session::PlainMessages& plain;
    session::WindowRegistry& windows;
    platform::Launcher& launcher;
    // Opens the help file at a context number.
    std::function<void(int context)> showHelp;
    // The Save dialog.
    dialogs::FileChooser files;
    // A folder picked from start; empty when cancelled.
    std::function<QString(QWidget* owner, const QString& start)> chooseFolder;
    // A line of text asked with a title and a prompt; nothing when cancelled.
    std::function<std::optional<QString>(QWidget* owner, const QString& title,
                                         const QString& prompt)>
        askText;
    // Sets the printer up; false when the user cancels.
    std::function<bool(QPrinter& printer, QWidget* owner)> choosePrinter;

    // The user's own folder for working copies, created on first use.
    QString workFolder() const;
};

// The desktop's dialogs for the seams above (the file chooser, the folder picker, the input
// box and the print dialog).
void useDesktopDialogs(ScrapbookPorts& ports);

} // namespace hv::scrapbook
