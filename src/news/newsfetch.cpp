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
    QList<ArticleRange> blocks; // newest first
    for (qint64 high = range.high; high >= range.low; high -= blockSize)
        blocks.append({std::max(range.low, high - blockSize + 1), high});
    // The first block is asked for alone, so the window has rows at once; then each command
    // asks for several blocks, so the server answers fewer, longer commands.
    constexpr qsizetype BlocksPerCommand = 5;
    QList<ArticleRange> ranges;
    QList<qsizetype> firstBlock; // of each range
    for (qsizetype b = 0; b < blocks.size(); b += b == 0 ? 1 : BlocksPerCommand) {
        const qsizetype last = b == 0 ? 0 : std::min(b + BlocksPerCommand, blocks.size()) - 1;
        ranges.append({blocks[last].first, blocks[b].last});
        firstBlock.append(b);
    }
    firstBlock.append(blocks.size());
    QList<Overview> entries;
    entries.reserve(std::min<qint64>(BlocksPerCommand * blockSize, range.high - range.low + 1));
    return client.overview(
        group, ranges, [&entries](qsizetype, Overview&& o) { entries << std::move(o); },
        [&](qsizetype at) {
            // Servers answer in ascending order; anything else is sorted. The blocks are then
            // handed over from the end, newest first, where the entries lie.
            const auto older = [](const Overview& a, const Overview& b) {
                return a.number < b.number;
            };
            if (!std::is_sorted(entries.begin(), entries.end(), older))
                std::stable_sort(entries.begin(), entries.end(), older);
            qsizetype to = entries.size();
            for (qsizetype b = firstBlock[at]; b < firstBlock[at + 1]; ++b) {
                const qint64 low = blocks[b].first;
                const bool lastOfRange = b + 1 == firstBlock[at + 1];
                qsizetype from = to;
                while (from > 0 && (lastOfRange || entries.at(from - 1).number >= low))
                    --from;
                sink(std::span<const Overview>(entries).subspan(size_t(from), size_t(to - from)),
                     low);
                to = from;
            }
            entries.clear();
        });
}

Status fetchArticle(NntpClient& client, const QString& group, qint64 number, ArticleText& text) {
    Result<GroupInfo> info = client.group(group);
    if (!info)
        return info.error();
    return client.article(number, [&text](const QByteArray& line) { text.addLine(line); });
}

} // namespace hv::news
