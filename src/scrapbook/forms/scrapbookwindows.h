#pragma once

// How the suite reaches the scrapbook: its registration in the window registry, and what the
// browser, mail and compose windows do with it.

#include "session/forms/suitecontext.h"

class QLineEdit;

namespace hv::session {
class WindowRegistry;
}

namespace hv::scrapbook {

// Registers frmScapbook as SuiteWindow::Scrapbook and gives the registry the exit's save.
void installWindows(session::SuiteContext& context);

// The browser's Scrapbook button: the favourites tab with Go.
bool openFromBrowser(session::WindowRegistry& windows);
// The compose window's To, CC and address-book buttons: the addresses tab with To and CC,
// which append to the given lines.
bool openFromCompose(session::WindowRegistry& windows, QLineEdit* toLine, QLineEdit* ccLine);
// The browser's Add: a favourite row, kept with the lists at the exit. Loads the scrapbook
// (hidden) when it is not loaded yet.
bool addFavourite(session::WindowRegistry& windows, const QString& address,
                  const QString& description);
// An address row (the mail window's addresses to the scrapbook).
bool addEmailAddress(session::WindowRegistry& windows, const QString& name, const QString& address);

} // namespace hv::scrapbook
