#include "news/newsworker.h"

#include <QCoreApplication>
#include <QThread>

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

NewsWorker::NewsWorker(QObject* parent)
    : QObject(parent), stop_(std::make_shared<std::atomic_bool>(false)) {}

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
    QThread* thread = QThread::create(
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
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void NewsWorker::stop() {
    stop_->store(true);
}

} // namespace hv::news
