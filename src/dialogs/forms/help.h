#pragma once

#include "dialogs/applicationhelp.h"
#include "dialogs/helpindex.h"
#include "dialogs/messagebox.h"

#include <QString>

#include <functional>

class QAction;
class QMenu;
class QShortcut;
class QWidget;

namespace hv::dialogs {

class HelpWindow;

// The process's help window, made on first use.
HelpWindow* helpWindow();

// Opens a help file of the program folder at a context number, at its contents, or at its
// keyword search.
void showHelp(const QString& programFolder, HelpFile file, int context);
void showHelpContents(const QString& programFolder, HelpFile file);
void showHelpSearch(const QString& programFolder, HelpFile file);

// The same on the application's current help file.
void showHelp(const ApplicationHelp& help, int context);

// What the message box's Help button calls: the application's current help file at the
// message's context. help must outlive the opener.
HelpOpener helpOpener(const ApplicationHelp& help);

struct HelpMenuOptions {
    QString thisScreenCaption = QStringLiteral("&This Screen");
    std::function<int()> context;    // the screen's context number when chosen
    std::function<void()> showAbout; // no About entry when empty
};

struct HelpMenuActions {
    QAction* thisScreen = nullptr;
    QAction* contents = nullptr;
    QAction* search = nullptr;
    QAction* glossary = nullptr;
    QAction* about = nullptr;
};

// Adds the standard Help menu entries: This Screen, Contents, Search, Glossary (64000), About.
// help must outlive the menu.
HelpMenuActions installHelpMenu(QMenu* menu, const ApplicationHelp& help, HelpMenuOptions options);
HelpMenuActions installHelpMenu(QMenu* menu, const ApplicationHelp& help, int context,
                                std::function<void()> showAbout = {});

// F1 on a window opens its current context. help must outlive the window.
QShortcut* installHelpKey(QWidget* window, const ApplicationHelp& help,
                          std::function<int()> context);

} // namespace hv::dialogs
