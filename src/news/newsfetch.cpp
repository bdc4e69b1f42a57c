#include "news/newsfetch.h"

#include <algorithm>

namespace hv::news {

Status fetchGroupList(NntpClient& client, const std::optional<QDateTime>& since,
                      GroupListFilter& filter, const std::function<void(qint64)>& progress) {
    qint64 lines = 0;
    auto sink = [&](QByteArrayView line) {
        filter.addLine(line);
        if (progress && (++lines % 2048) == 0)
            progress(client.bytesReceived());
    };
    Status s = since ? client.newGroupsViews(*since, sink) : client.listActiveViews(sink);
    if (s && progress)
        progress(client.bytesReceived());
    return s;
}

Status fetchHeaders(NntpClient& client, const QString& group, FetchRange range,
                    const HeaderBlockSink& sink, int blockSize) {
    if (range.high < range.low)
        return {};
    Result<GroupInfo> info = client.group(group);
    if (!info)
        return info.error();
    QList<ArticleRange> ranges;
    for (qint64 high = range.high; high >= range.low; high -= blockSize)
        ranges.append({std::max(range.low, high - blockSize + 1), high});
    QList<Overview> block;
    return client.overview(
        ranges, [&block](qsizetype, const Overview& o) { block << o; },
        [&](qsizetype at) {
            std::sort(block.begin(), block.end(),
                      [](const Overview& a, const Overview& b) { return a.number > b.number; });
            sink(block, ranges[at].first);
            block.clear();
        });
}

Status fetchArticle(NntpClient& client, const QString& group, qint64 number, ArticleText& text) {
    Result<GroupInfo> info = client.group(group);
    if (!info)
        return info.error();
    return client.article(number, [&text](const QByteArray& line) { text.addLine(line); });
}

} // namespace hv::news
