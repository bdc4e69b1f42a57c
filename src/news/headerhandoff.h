#pragma once

// Grid rows going from the worker that fetches a group's headers to the window that shows them.
// The worker adds each block as it is ready. The window is woken at once for the first block;
// after that only once it has taken all it was handed and a screen refresh has passed since its
// last wake, so it takes a few long blocks instead of waking (and taking a core from the fetch)
// for each one. The worker ends with end(), which says whether blocks are still waiting; a
// window may also take what waits at any time, for when the server pauses between blocks.

#include "news/articles.h"

#include <QElapsedTimer>
#include <QList>
#include <QMutex>

#include <chrono>
#include <optional>

namespace hv::news {

class HeaderHandoff {
public:
    struct Batch {
        QList<ArticleRow> rows;
        qsizetype blocked = 0; // subjects left out
        qint64 headers = 0;    // headers the blocks held
        qint64 low = 0;        // the lowest article number covered
    };

    static constexpr std::chrono::milliseconds DefaultWakeEvery{16};
    // wakeEvery: the shortest time between two wakes after the first.
    explicit HeaderHandoff(std::chrono::milliseconds wakeEvery = DefaultWakeEvery)
        : wakeEvery_(wakeEvery) {}

    // Called by the worker; true when the window has to be woken to take this block.
    bool add(QList<ArticleRow> rows, qsizetype blocked, qint64 headers, qint64 low);
    // Called by the worker after its last block; true when blocks are waiting that no wake was
    // asked for, so the window has to be woken once more.
    bool end();
    // Called by the window: everything added since it last took; none when nothing was.
    std::optional<Batch> take();

private:
    QMutex mutex_;
    Batch pending_;
    bool waiting_ = false; // added since the last take
    bool woken_ = false;   // a wake asked for and not yet answered by a take
    const std::chrono::milliseconds wakeEvery_;
    QElapsedTimer sinceWake_; // invalid until the first wake
};

} // namespace hv::news
