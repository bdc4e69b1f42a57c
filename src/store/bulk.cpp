// Reading the streams of one storage together: a folder of ten thousand messages is listed from
// one query over the element and chunk tables instead of an open and a read per message.
#include "store/database.h"

#include <limits>

namespace hv::store {

namespace {

// The leading chunks of one stream as the file holds them, put together and checked as a
// read checks them: they start at 0 and leave no gap.
class Gather {
public:
    Gather(Database& db, QString name, std::int64_t size, std::int64_t want)
        : db_(db), name_(std::move(name)), size_(size), want_(std::min(want, size)) {}

    void add(std::int64_t start, const QByteArray& data) {
        if (!fault_.isEmpty())
            return;
        if (size_ < 0 || start != std::int64_t(bytes_.size()) || data.isEmpty()) {
            fault_ = QStringLiteral("a stream has lost bytes");
            return;
        }
        // Only what the stream's size covers, as a read gives it.
        bytes_.append(data.constData(),
                      qsizetype(std::min<std::int64_t>(data.size(), size_ - start)));
    }

    StreamBytes take() {
        if (size_ < 0)
            fault_ = QStringLiteral("a stream of negative size");
        else if (fault_.isEmpty() && bytes_.size() < want_)
            fault_ = QStringLiteral("a stream has lost bytes");
        if (!fault_.isEmpty())
            return StreamBytes{name_, {}, false, db_.damaged(fault_)};
        return StreamBytes{name_, std::move(bytes_), true, {}};
    }

private:
    Database& db_;
    QString name_;
    std::int64_t size_;
    std::int64_t want_;
    QByteArray bytes_;
    QString fault_;
};

bool validKind(std::int64_t kind) {
    return kind == std::int64_t(ElementType::Storage) || kind == std::int64_t(ElementType::Stream);
}

} // namespace

Result<QList<StreamBytes>> Database::readStreams(std::int64_t parent, std::int64_t minBytes) {
    ReadScope scope(*this);
    if (!scope.status())
        return scope.status().error();
    parent = canonical(parent);
    // At least one byte: the first chunk, which holds whole lines where lines were written.
    const std::int64_t want = minBytes < 0 ? std::numeric_limits<std::int64_t>::max()
                                           : std::max<std::int64_t>(1, minBytes);
    QList<StreamBytes> out;

    if (own_) {
        // A root with private changes sees them merged with the file's: stream by stream.
        auto kids = children(parent);
        if (!kids)
            return kids.error();
        for (const auto& [id, entry] : *kids) {
            if (entry.type != ElementType::Stream)
                continue;
            auto size = streamSize(id);
            if (!size && !is(size.error(), Errc::Damaged))
                return size.error();
            Gather g(*this, entry.name, size ? *size : -1, want);
            if (size) {
                auto list = chunks(id, 0, std::min(want, *size));
                if (!list)
                    return list.error();
                for (const Chunk& c : *list)
                    g.add(c.start, c.data);
            }
            out.append(g.take());
        }
        return out;
    }

    // One pass in name order; each stream's rows follow each other, its chunks by position.
    Query q = query("SELECT e.id, e.name, e.kind, e.size, c.start IS NOT NULL, c.start, c.data "
                    "FROM main.element e LEFT JOIN main.chunk c ON c.stream = e.id AND "
                    "c.start < min(?2, e.size) WHERE e.parent = ?1 ORDER BY e.key, c.start");
    q.bind(1, parent).bind(2, want);
    std::optional<Gather> current;
    std::int64_t currentId = 0;
    while (q.next()) {
        const std::int64_t id = q.integer(0), kind = q.integer(2);
        if (id == parent || id == RootId || !validKind(kind))
            return damaged(QStringLiteral("element \"%1\"").arg(q.text(1)));
        if (kind != std::int64_t(ElementType::Stream))
            continue;
        if (!current || id != currentId) {
            if (current)
                out.append(current->take());
            current.emplace(*this, q.text(1), q.integer(3), want);
            currentId = id;
        }
        if (q.integer(4) != 0)
            current->add(q.integer(5), q.blob(6));
    }
    if (q.failed())
        return q.error();
    if (current)
        out.append(current->take());
    return out;
}

} // namespace hv::store
