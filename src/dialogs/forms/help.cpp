/*
 * Keeps one help window for the process and routes every help request to it. A request first
 * points the window at the folder's help file and ties it to any open modal window. It then moves
 * to a context, the contents or the search, and brings the window forward. The Help menu entries
 * and the F1 key call these with the application's current help file and a context read when they
 * fire.
 */
#include "dialogs/forms/help.h"

#include "dialogs/forms/helpwindow.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QWindow>

namespace hv::dialogs {

namespace {

HelpWindow* prepare(const QString& programFolder, HelpFile file) {
    HelpWindow* w = helpWindow();
    // Help asked for from a modal window (the message box, the status screen) must be usable
    // beside it without blocking the suite in turn: it stays modeless and becomes a transient
    // of the modal window, which the modal window does not block.
    QWidget* modal = QApplication::activeModalWidget();
    QWindow* owner = modal && modal != w ? modal->windowHandle() : nullptr;
    w->winId(); // its platform window, to hang it on the owner
    QWindow* window = w->windowHandle();
    // The owner is only changed when it differs, since the window is hidden and shown again for
    // it; with no modal window the owner is null and the window stands alone.
    if (window && window->transientParent() != owner) {
        const bool shown = w->isVisible();
        w->hide(); // the blocking is worked out again when it shows
        window->setTransientParent(owner);
        if (shown)
            w->show();
    }
    // openFile keeps an already loaded file, with its history, when the same folder and file are
    // asked for again.
    w->openFile(programFolder, file);
    return w;
}

void present(HelpWindow* w) {
    w->show();
    w->raise();
    w->activateWindow();
}

} // namespace

HelpWindow* helpWindow() {
    // QPointer turns null if the window is destroyed, so the next call makes a new one.
    static QPointer<HelpWindow> window;
    if (!window)
        window = new HelpWindow;
    return window;
}

void showHelp(const QString& programFolder, HelpFile file, int context) {
    HelpWindow* w = prepare(programFolder, file);
    w->showContext(context);
    present(w);
}

void showHelpContents(const QString& programFolder, HelpFile file) {
    HelpWindow* w = prepare(programFolder, file);
    w->showContents();
    present(w);
}

void showHelpSearch(const QString& programFolder, HelpFile file) {
    HelpWindow* w = prepare(programFolder, file);
    // With no found location showing yet, the contents fill the topic pane first; the search box
    // gets focus only after the window is raised and activated.
    if (!w->current().found())
        w->showContents();
    present(w);
    w->showSearch();
}

void showHelp(const ApplicationHelp& help, int context) {
    showHelp(help.programFolder(), help.currentFile(), context);
}

HelpOpener helpOpener(const ApplicationHelp& help) {
    // Each call reads help's current file anew, so the opener follows a change of file.
    return [&help](int context) { showHelp(help, context); };
}

HelpMenuActions installHelpMenu(QMenu* menu, const ApplicationHelp& help, HelpMenuOptions options) {
    HelpMenuActions a;
    auto add = [menu](const QString& caption, const QString& name) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(name);
        return action;
    };
    a.thisScreen = add(options.thisScreenCaption, QStringLiteral("mThisScreen"));
    a.contents = add(QStringLiteral("&Contents"), QStringLiteral("mContents"));
    a.search = add(QStringLiteral("&Search"), QStringLiteral("mSearch"));
    a.glossary = add(QStringLiteral("&Glossary"), QStringLiteral("mGlossary"));
    // The context function is called when the entry is chosen, so the screen's current context is
    // used; without one the context is 0.
    const auto context = options.context;
    // menu is each connection's context object, so the connections go away when the menu is
    // destroyed.
    QObject::connect(a.thisScreen, &QAction::triggered, menu,
                     [&help, context] { showHelp(help, context ? context() : 0); });
    QObject::connect(a.contents, &QAction::triggered, menu,
                     [&help] { showHelpContents(help.programFolder(), help.currentFile()); });
    QObject::connect(a.search, &QAction::triggered, menu,
                     [&help] { showHelpSearch(help.programFolder(), help.currentFile()); });
    QObject::connect(a.glossary, &QAction::triggered, menu,
                     [&help] { showHelp(help, GlossaryContext); });
    if (options.showAbout) {
        menu->addSeparator();
        a.about = add(QStringLiteral("&About"), QStringLiteral("mAbout"));
        QObject::connect(a.about, &QAction::triggered, menu, options.showAbout);
    }
    return a;
}

HelpMenuActions installHelpMenu(QMenu* menu, const ApplicationHelp& help, int context,
                                std::function<void()> showAbout) {
    HelpMenuOptions options;
    // The fixed context is wrapped as a function returning it.
    options.context = [context] { return context; };
    options.showAbout = std::move(showAbout);
    return installHelpMenu(menu, help, std::move(options));
}

QShortcut* installHelpKey(QWidget* window, const ApplicationHelp& help,
                          std::function<int()> context) {
    // WindowShortcut makes F1 work anywhere inside window, child widgets included, but not in
    // other windows.
    auto* key = new QShortcut(QKeySequence(Qt::Key_F1), window);
    key->setObjectName(QStringLiteral("helpKey"));
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, window,
                     [&help, context] { showHelp(help, context ? context() : 0); });
    return key;
}

} // namespace hv::dialogs
