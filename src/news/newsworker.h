#pragma once

// Runs one piece of NNTP work on a thread of the pool given, so windows never wait on the
// network. The pool keeps its threads, so a fetch after the first starts no thread (nor sets up
// a thread's first connection) again.
//
// The work gets a connected client and a Report for sending values back; everything sent
// through the Report runs on the owner's thread, in order, and only while the owner lives.
// stop() ends the work promptly (the client's waits end with CancelledError); finished() comes
// once, with the work's status, unless the owner has gone.

#include "news/nntpclient.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace hv::news {

// The pool the news windows share: room for the few that fetch at once, and its threads kept
// while the program runs. Going, it stops the work still running and waits for it to end,
// which takes a moment, not a network time-out.
class NewsThreads {
public:
    NewsThreads();
    ~NewsThreads();
    NewsThreads(const NewsThreads&) = delete;
    NewsThreads& operator=(const NewsThreads&) = delete;
    // Runs work on one of the threads; setting stop ends it.
    void run(std::shared_ptr<std::atomic_bool> stop, std::function<void()> work);

private:
    QThreadPool pool_;
    QMutex mutex_;
    std::vector<std::weak_ptr<std::atomic_bool>> stops_;
};

class NewsWorker : public QObject {
    Q_OBJECT
public:
    class Report {
    public:
        // Runs fn on the owner's thread.
        void toOwner(std::function<void()> fn) const;
        bool stopped() const { return stop_->load(); }

    private:
        friend class NewsWorker;
        QPointer<NewsWorker> owner_;
        std::shared_ptr<std::atomic_bool> stop_;
    };
    using Work = std::function<Status(NntpClient&, const Report&)>;

    explicit NewsWorker(NewsThreads& threads, QObject* parent = nullptr);
    ~NewsWorker() override;

    // Connects with the settings, runs the work, says QUIT. One run per worker.
    void start(NntpSettings settings, Work work);
    void stop();
    bool running() const { return running_; }

Q_SIGNALS:
    void finished(const hv::Error& error, bool ok);

private:
    NewsThreads& threads_;
    std::shared_ptr<std::atomic_bool> stop_;
    bool running_ = false;
};

} // namespace hv::news
