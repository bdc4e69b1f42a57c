#pragma once

// Grid rows going from the worker that fetches a group's headers to the window that shows them.
// The worker adds each block as it is ready; the window is woken only once it has taken all it
// was handed before, so a window that falls behind takes fewer, longer blocks instead of waking
// (and redrawing) for each one.

#include "news/articles.h"

#include <QList>
#include <QMutex>

namespace hv::news {

class HeaderHandoff {
public:
    struct Batch {
        QList<ArticleRow> rows;
        qsizetype blocked = 0; // subjects left out
        qint64 headers = 0;    // headers the blocks held
        qint64 low = 0;        // the lowest article number covered, 0 when nothing was added
    };

    // Called by the worker; true when the window has to be woken to take this block.
    bool add(QList<ArticleRow> rows, qsizetype blocked, qint64 headers, qint64 low);
    // Called by the window: everything added since it last took.
    Batch take();

private:
    QMutex mutex_;
    Batch pending_;
    bool woken_ = false;
};

} // namespace hv::news
