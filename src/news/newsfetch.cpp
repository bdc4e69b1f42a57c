#include "news/newsfetch.h"

#include <algorithm>

namespace hv::news {

Status fetchGroupList(NntpClient& client, const std::optional<QDateTime>& since,
                      GroupListFilter& filter, const std::function<void(qint64)>& progress) {
    qint64 lines = 0;
    auto sink = [&](const QByteArray& line) {
        filter.addLine(line);
        if (progress && (++lines % 2048) == 0)
            progress(client.bytesReceived());
    };
    Status s = since ? client.newGroups(*since, sink) : client.listActive(sink);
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
    for (qint64 high = range.high; high >= range.low; high -= blockSize) {
        const qint64 low = std::max(range.low, high - blockSize + 1);
        QList<Overview> block;
        if (Status s = client.overview(low, high, [&](const Overview& o) { block << o; }); !s)
            return s;
        std::sort(block.begin(), block.end(),
                  [](const Overview& a, const Overview& b) { return a.number > b.number; });
        sink(block, low);
    }
    return {};
}

Status fetchArticle(NntpClient& client, const QString& group, qint64 number, ArticleText& text) {
    Result<GroupInfo> info = client.group(group);
    if (!info)
        return info.error();
    return client.article(number, [&text](const QByteArray& line) { text.addLine(line); });
}

} // namespace hv::news
