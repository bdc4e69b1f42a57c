#pragma once

#include <QDialog>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class QThread;
class QToolButton;

namespace hv::mail {

// Fills a strip with captioned buttons named "<name>(i)", each also named for screen readers by
// its caption, and each calling clicked(i).
std::vector<QToolButton*> fillButtonStrip(QWidget* strip, const QString& name,
                                          std::span<const char* const> captions,
                                          const std::function<void(int)>& clicked);

// A progress window with no close box: only the end of its work closes it, and Escape means Stop.
// Its work starts on a worker thread just after the window is made; closing the window stops the
// work and waits for it.
class WorkDialog : public QDialog {
public:
    explicit WorkDialog(QWidget* parent = nullptr);
    ~WorkDialog() override;

    QTimer Timer1;

protected:
    // Names the work: run() goes to the worker thread, ended(result) then runs on the window's
    // thread, and only while the window is there. run must not touch the window, which may be
    // closing meanwhile: it holds copies of what it needs, and stop_ to learn of Stop.
    template <class Run, class Ended> void setWork(Run run, Ended ended) {
        work_ = [run = std::move(run), ended = std::move(ended)]() -> std::function<void()> {
            return [ended, result = run()] { ended(result); };
        };
    }

    virtual void stopClicked() = 0;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    bool finished_ = false;
    const std::shared_ptr<std::atomic_bool> stop_ = std::make_shared<std::atomic_bool>(false);

private:
    void start();

    std::function<std::function<void()>()> work_;
    QThread* worker_ = nullptr;
};

} // namespace hv::mail
