#include "news/newsworker.h"

#include <QCoreApplication>

namespace hv::news {

void NewsWorker::Report::toOwner(std::function<void()> fn) const {
    // Posted to the application, which outlives every window, and checked there: the owner
    // may go while this is on its way.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [owner = owner_, fn = std::move(fn)] {
            if (owner)
                fn();
        },
        Qt::QueuedConnection);
}

NewsThreads::NewsThreads() {
    pool_.setMaxThreadCount(8);
    pool_.setExpiryTimeout(-1);
}

NewsThreads::~NewsThreads() {
    {
        QMutexLocker lock(&mutex_);
        for (const auto& weak : stops_)
            if (auto stop = weak.lock())
                stop->store(true);
    }
    pool_.waitForDone();
}

void NewsThreads::run(std::shared_ptr<std::atomic_bool> stop, std::function<void()> work) {
    {
        QMutexLocker lock(&mutex_);
        std::erase_if(stops_, [](const auto& weak) { return weak.expired(); });
        stops_.push_back(stop);
    }
    pool_.start(std::move(work));
}

NewsWorker::NewsWorker(NewsThreads& threads, QObject* parent)
    : QObject(parent), threads_(threads), stop_(std::make_shared<std::atomic_bool>(false)) {}

NewsWorker::~NewsWorker() {
    // The thread ends by itself once stopped; what it still reports is dropped with us.
    stop();
}

void NewsWorker::start(NntpSettings settings, Work work) {
    if (running_)
        return;
    running_ = true;
    Report report;
    report.owner_ = this;
    report.stop_ = stop_;
    auto flag = stop_;
    threads_.run(flag,
                 [settings = std::move(settings), work = std::move(work), report, flag]() mutable {
                     NntpClient client(std::move(settings));
                     client.shareCancelFlag(flag);
                     Status status = client.connectToServer();
                     if (status)
                         status = work(client, report);
                     client.quit();
                     const Error error = status ? Error{} : status.error();
                     const bool ok = status.ok();
                     report.toOwner([owner = report.owner_, error, ok] {
                         if (!owner)
                             return;
                         owner->running_ = false;
                         Q_EMIT owner->finished(error, ok);
                     });
                 });
}

void NewsWorker::stop() {
    stop_->store(true);
}

} // namespace hv::news
