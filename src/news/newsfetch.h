#pragma once

// The NNTP work of the news windows, each a function of a connected client so it runs on a
// NewsWorker's thread and in tests alike.

#include "news/articles.h"
#include "news/grouplist.h"
#include "news/nntpclient.h"

#include <functional>

namespace hv::news {

// The full list (LIST ACTIVE) or the groups created since a moment (NEWGROUPS) through the
// filter; progress gets the bytes received so far, now and then.
Status fetchGroupList(NntpClient& client, const std::optional<QDateTime>& since,
                      GroupListFilter& filter, const std::function<void(qint64)>& progress);

// The overview of high..low in blocks, the newest block first: each block's entries in
// ascending order, with the lowest number the block covered, so a stopped fetch leaves a whole
// top part.
using HeaderBlockSink = std::function<void(std::span<const Overview> ascending, qint64 blockLow)>;
Status fetchHeaders(NntpClient& client, const QString& group, FetchRange range,
                    const HeaderBlockSink& sink, int blockSize = 200);

Status fetchArticle(NntpClient& client, const QString& group, qint64 number, ArticleText& text);

} // namespace hv::news
