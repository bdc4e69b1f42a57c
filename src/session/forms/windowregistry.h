#pragma once

#include "session/windows.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>

namespace hv::session {

// The suite's windows by their place in it, so the main screen's buttons and ShowWindow open
// whichever windows the program has. A window that is not registered is not there: its button
// on the main screen stays disabled.
class WindowRegistry : public QObject {
    Q_OBJECT
public:
    struct Entry {
        // Loads the window. A window should delete itself when it closes (WA_DeleteOnClose),
        // so that the next opening loads it anew.
        std::function<QWidget*()> create;
        // Shows the window when the main screen's button opens it; show() when empty. The
        // browser starts its timer here.
        std::function<void(QWidget*)> open;
        // Shows the window for ShowWindow; show() when empty. The mail client enables its
        // timer here.
        std::function<void(QWidget*)> showAgain;
    };

    explicit WindowRegistry(QObject* parent = nullptr);

    // Registers (or replaces) a window. The main screen cannot be registered this way.
    void registerWindow(SuiteWindow window, Entry entry);
    void registerWindow(SuiteWindow window, std::function<QWidget*()> create);
    bool isRegistered(SuiteWindow window) const;

    // The main screen, window 0; it registers itself.
    void setMainScreen(QWidget* mainScreen);
    QWidget* mainScreen() const { return main_; }

    // The loaded window, or none.
    QWidget* loaded(SuiteWindow window) const;
    // The loaded window, loading it first when needed; none when it is not registered.
    QWidget* load(SuiteWindow window);
    // Closes a loaded window.
    void unload(SuiteWindow window);

    // Loads and shows a window as the main screen's button does. False when it is not there.
    bool open(SuiteWindow window);
    // Loads and shows a window modally and returns when it has closed. False when it is not
    // there.
    bool openModal(SuiteWindow window);

    // Shows the main window of a number: 0 the main screen (normal, default pointer), 1 to 5
    // the registered window. Any other number, or a window that is not there, does nothing.
    void ShowWindow(int number);

    // Saves the scrapbook at the exit when it has changed; given by the scrapbook.
    std::function<void()> saveScrapbook;

Q_SIGNALS:
    void windowRegistered(hv::session::SuiteWindow window);

private:
    struct Slot {
        Entry entry;
        QPointer<QWidget> window;
    };
    std::map<SuiteWindow, Slot> windows_;
    QPointer<QWidget> main_;
};

} // namespace hv::session
