/*
 * Registers the scrapbook window with the suite's window registry and gives the other windows
 * entry points into it. Each entry point gets the scrapbook through the registry's load, which may
 * create it, and returns false when no frmScapbook comes back.
 */
#include "scrapbook/forms/scrapbookwindows.h"

#include "scrapbook/forms/frmscapbook.h"

#include "dialogs/forms/help.h"
#include "session/forms/windowregistry.h"

namespace hv::scrapbook {

namespace {

// qobject_cast yields null when the registry returns nothing or another kind of window.
frmScapbook* scrapbook(session::WindowRegistry& windows) {
    return qobject_cast<frmScapbook*>(windows.load(session::SuiteWindow::Scrapbook));
}

} // namespace

void installWindows(session::SuiteContext& context) {
    // The factory builds the ports from the suite context and fills the four empty dialog seams
    // with desktop dialogs. It captures the context by reference, so the context must outlive the
    // registry's use of this factory.
    context.windows.registerWindow(session::SuiteWindow::Scrapbook, [&context]() -> QWidget* {
        ScrapbookPorts ports{context.session,
                             context.messages,
                             context.plain,
                             context.windows,
                             context.launcher,
                             [&help = context.help](int c) { dialogs::showHelp(help, c); },
                             {},
                             {},
                             {},
                             {}};
        useDesktopDialogs(ports);
        return new frmScapbook(std::move(ports));
    });
    // Uses loaded rather than load, so the exit saves a scrapbook that is already loaded but never
    // creates one just to save it.
    context.windows.saveScrapbook = [&windows = context.windows] {
        if (auto* book =
                qobject_cast<frmScapbook*>(windows.loaded(session::SuiteWindow::Scrapbook)))
            (void)book->SaveScrapbook();
    };
}

bool openFromBrowser(session::WindowRegistry& windows) {
    frmScapbook* book = scrapbook(windows);
    if (!book)
        return false;
    book->showForBrowser();
    return true;
}

bool openFromCompose(session::WindowRegistry& windows, QLineEdit* toLine, QLineEdit* ccLine) {
    frmScapbook* book = scrapbook(windows);
    if (!book)
        return false;
    book->showForCompose(toLine, ccLine);
    return true;
}

bool addFavourite(session::WindowRegistry& windows, const QString& address,
                  const QString& description) {
    frmScapbook* book = scrapbook(windows);
    if (!book)
        return false;
    book->addFavourite(address, description);
    return true;
}

bool addEmailAddress(session::WindowRegistry& windows, const QString& name,
                     const QString& address) {
    frmScapbook* book = scrapbook(windows);
    if (!book)
        return false;
    book->addAddress(name, address);
    return true;
}

} // namespace hv::scrapbook
