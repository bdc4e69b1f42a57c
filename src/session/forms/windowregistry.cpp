/*
 * Keeps the suite's windows by their SuiteWindow and makes each one on demand from its registered
 * create function. Each slot holds the entry and a QPointer to the live window. A window that
 * deletes itself on close is therefore seen as gone and is made again on the next load. The main
 * screen is kept apart: it is set, not registered. open, openModal and ShowWindow all go through
 * load, then use the entry's open or showAgain hook when one is given.
 */
#include "session/forms/windowregistry.h"

#include "session/forms/centerform.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>

namespace hv::session {

namespace {

// Ends a local event loop when the watched window is hidden or goes away.
class CloseWatcher : public QObject {
public:
    CloseWatcher(QWidget* window, QEventLoop& loop) : loop_(loop) {
        window->installEventFilter(this);
        // The destroyed connection ends the loop even when the window is deleted without first
        // being hidden.
        connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The event is passed on rather than consumed, so the window still handles its own hide.
        if (event->type() == QEvent::Hide)
            loop_.quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QEventLoop& loop_;
};

} // namespace

WindowRegistry::WindowRegistry(QObject* parent) : QObject(parent) {}

void WindowRegistry::registerWindow(SuiteWindow window, Entry entry) {
    // An entry without create is ignored, so any registered slot can always load its window.
    if (window == SuiteWindow::Main || !entry.create)
        return;
    // Only the entry is replaced, so a window already loaded stays in the slot.
    windows_[window].entry = std::move(entry);
    Q_EMIT windowRegistered(window);
}

void WindowRegistry::registerWindow(SuiteWindow window, std::function<QWidget*()> create) {
    registerWindow(window, Entry{std::move(create), {}, {}});
}

bool WindowRegistry::isRegistered(SuiteWindow window) const {
    if (window == SuiteWindow::Main)
        return !main_.isNull();
    return windows_.count(window) != 0;
}

void WindowRegistry::setMainScreen(QWidget* mainScreen) {
    main_ = mainScreen;
}

QWidget* WindowRegistry::loaded(SuiteWindow window) const {
    if (window == SuiteWindow::Main)
        return main_;
    auto it = windows_.find(window);
    return it == windows_.end() ? nullptr : it->second.window.data();
}

QWidget* WindowRegistry::load(SuiteWindow window) {
    if (window == SuiteWindow::Main)
        return main_;
    auto it = windows_.find(window);
    if (it == windows_.end())
        return nullptr;
    if (!it->second.window)
        it->second.window = it->second.entry.create();
    return it->second.window;
}

void WindowRegistry::unload(SuiteWindow window) {
    // The main screen is never closed here.
    if (QWidget* w = loaded(window); w && window != SuiteWindow::Main)
        w->close();
}

bool WindowRegistry::open(SuiteWindow window) {
    QWidget* w = load(window);
    if (!w)
        return false;
    // at cannot throw here, because load has just found the slot.
    const Entry& entry = windows_.at(window).entry;
    if (entry.open)
        entry.open(w);
    else
        w->show();
    return true;
}

bool WindowRegistry::openModal(SuiteWindow window) {
    QWidget* w = load(window);
    if (!w)
        return false;
    // A QDialog runs its own modal loop. Any other widget gets a local loop that ends when
    // CloseWatcher sees it hidden or destroyed.
    if (auto* dialog = qobject_cast<QDialog*>(w)) {
        dialog->exec();
        return true;
    }
    QEventLoop loop;
    CloseWatcher watcher(w, loop);
    w->setWindowModality(Qt::ApplicationModal);
    w->show();
    loop.exec();
    return true;
}

void WindowRegistry::ShowWindow(int number) {
    const std::optional<SuiteWindow> window = mainWindowOfNumber(number);
    if (!window)
        return;
    if (*window == SuiteWindow::Main) {
        if (!main_)
            return;
        // Clearing the minimized and maximized flags returns the main screen to its normal size.
        main_->setWindowState(main_->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        main_->show();
        main_->raise();
        main_->activateWindow();
        showDefaultPointer();
        return;
    }
    QWidget* w = load(*window);
    if (!w)
        return;
    const Entry& entry = windows_.at(*window).entry;
    if (entry.showAgain)
        entry.showAgain(w);
    else
        w->show();
}

} // namespace hv::session
