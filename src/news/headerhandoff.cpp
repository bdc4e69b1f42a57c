/*
 * Guards one pending batch with a mutex: add() merges blocks and decides wakes, end() asks a last
 * wake, and take() empties the batch and answers the wake.
 */
#include "news/headerhandoff.h"

#include <QMutexLocker>

namespace hv::news {

bool HeaderHandoff::add(QList<ArticleRow> rows, qsizetype blocked, qint64 headers, qint64 low) {
    const QMutexLocker lock(&mutex_);
    if (pending_.rows.isEmpty())
        pending_.rows = std::move(rows);
    else
        pending_.rows.append(std::move(rows));
    pending_.blocked += blocked;
    pending_.headers += headers;
    pending_.low = low;
    waiting_ = true;
    // No wake while one is unanswered or within wakeEvery_ of the last; the first add always
    // wakes, since the timer is still invalid.
    if (woken_ || (sinceWake_.isValid() &&
                   sinceWake_.nsecsElapsed() < std::chrono::nanoseconds(wakeEvery_).count()))
        return false;
    woken_ = true;
    sinceWake_.start();
    return true;
}

bool HeaderHandoff::end() {
    const QMutexLocker lock(&mutex_);
    if (woken_ || !waiting_)
        return false;
    woken_ = true;
    return true;
}

std::optional<HeaderHandoff::Batch> HeaderHandoff::take() {
    const QMutexLocker lock(&mutex_);
    woken_ = false;
    if (!std::exchange(waiting_, false))
        return std::nullopt;
    return std::exchange(pending_, {});
}

} // namespace hv::news
