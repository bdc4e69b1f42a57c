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
    return !std::exchange(woken_, true);
}

HeaderHandoff::Batch HeaderHandoff::take() {
    const QMutexLocker lock(&mutex_);
    woken_ = false;
    return std::exchange(pending_, {});
}

} // namespace hv::news
