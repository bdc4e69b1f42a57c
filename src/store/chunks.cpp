// The bytes of a stream: chunks that tile [0, size). Whatever wrote them, chunks hold whole
// records where the bytes are records and are never longer than ChunkLimit, so reading or
// rewriting one line touches about as many bytes as the line.
//
// A transacted root with changes sees the file's chunks minus those it has hidden (p.hide), plus
// its own (p.chunk); a stream it emptied or made shows only its own.
#include "store/database.h"

#include <QtEndian>

namespace hv::store {

namespace {

// The 4-byte little-endian prefix counts the bytes after it, so a record's whole length is that
// count plus 4: a prefix of 6 gives 10. The caller must have at least 4 bytes at `at`.
std::int64_t recordLength(QByteArrayView bytes, qsizetype at) {
    return 4 + std::int64_t(qFromLittleEndian<quint32>(bytes.data() + at));
}

} // namespace

// Walks the bytes record by record and is true only when the last record ends exactly at the end.
// Empty bytes are true and one 10-byte record is true, but that record followed by 2 stray bytes
// is false.
bool wholeRecords(QByteArrayView bytes) {
    qsizetype at = 0;
    while (at + 4 <= bytes.size()) {
        const std::int64_t length = recordLength(bytes, at);
        if (at + length > bytes.size())
            return false;
        at += qsizetype(length);
    }
    return at == bytes.size();
}

namespace {

// Where to cut bytes into chunks: runs of whole records up to `group` bytes, a longer record
// alone (in ChunkLimit pieces), and bytes that are not records in ChunkLimit pieces.
QList<std::pair<qsizetype, qsizetype>> cuts(const QByteArray& bytes, qsizetype group) {
    QList<std::pair<qsizetype, qsizetype>> out;
    const qsizetype n = bytes.size();
    auto pieces = [&](qsizetype from, qsizetype to) {
        for (qsizetype at = from; at < to; at += ChunkLimit)
            out.append({at, std::min<qsizetype>(ChunkLimit, to - at)});
    };
    qsizetype at = 0;
    while (at < n) {
        qsizetype end = at;
        while (end + 4 <= n) {
            const std::int64_t length = recordLength(bytes, end);
            // Stops at a record that runs past the bytes, or at one that would take the run beyond
            // `group`. The first record of a run is always taken, so a long one stands alone. With
            // group 100 and three 40-byte records, the cuts are [0, 80) and [80, 120).
            if (end + length > n || (end > at && end + length - at > group))
                break;
            end += qsizetype(length);
            if (end - at >= group)
                break;
        }
        if (end == at) { // not a record here: the rest as plain bytes
            pieces(at, n);
            break;
        }
        // pieces splits each run at ChunkLimit, so only a record longer than ChunkLimit spreads
        // over several chunks.
        pieces(at, end);
        at = end;
    }
    return out;
}

} // namespace

// Tells whether the file's chunks of this stream are invisible to this root. A root without
// private changes always sees them. A negative id is a stream this root made, which the file
// cannot hold. Otherwise the Reset flag that truncate sets hides them all.
Result<bool> Database::mainHidden(std::int64_t stream) {
    if (!own_)
        return false;
    if (stream < 0)
        return true;
    Query q = query("SELECT touched FROM p.element WHERE id=?1");
    q.bind(1, stream);
    if (q.next())
        return (q.integer(0) & Touch::Reset) != 0;
    if (q.failed())
        return q.error();
    return makeError(Errc::Reverted);
}

// A stream's chunks picked one way: from the file as it is, from the file less what this root
// hid, and from this root's own changes; ?1 is the stream, ?2 and ?3 bound the starts picked.
struct ChunkPick {
    const char* file;
    const char* fileShown;
    const char* own;
};

namespace {

// The last chunk starting in [?2, ?3].
constexpr ChunkPick LastIn{
    "SELECT start, data FROM main.chunk WHERE stream=?1 AND start>=?2 AND start<=?3 ORDER BY "
    "start DESC LIMIT 1",
    "SELECT start, data FROM main.chunk c WHERE stream=?1 AND start>=?2 AND start<=?3 AND NOT "
    "EXISTS(SELECT 1 FROM p.hide h WHERE h.stream=?1 AND h.start=c.start) ORDER BY start DESC "
    "LIMIT 1",
    "SELECT start, data FROM p.chunk WHERE stream=?1 AND start>=?2 AND start<=?3 ORDER BY start "
    "DESC LIMIT 1"};

// Every chunk starting in [?2, ?3), in order.
constexpr ChunkPick StartingIn{
    "SELECT start, data FROM main.chunk WHERE stream=?1 AND start>=?2 AND start<?3 ORDER BY start",
    "SELECT start, data FROM main.chunk c WHERE stream=?1 AND start>=?2 AND start<?3 AND NOT "
    "EXISTS(SELECT 1 FROM p.hide h WHERE h.stream=?1 AND h.start=c.start) ORDER BY start",
    "SELECT start, data FROM p.chunk WHERE stream=?1 AND start>=?2 AND start<?3 ORDER BY start"};

QString lostBytes() {
    return QStringLiteral("a stream has lost bytes");
}

} // namespace

// Runs the file's query first, unless mainHidden says those chunks are hidden. Then, for a root
// with changes, it runs the root's own query. The callback gets file chunks before own chunks,
// each marked by its own flag.
Status Database::eachChunk(const ChunkPick& pick, std::int64_t stream, std::int64_t a,
                           std::int64_t b, const std::function<void(Chunk&&)>& found) {
    auto hidden = mainHidden(stream);
    if (!hidden)
        return hidden.error();
    const auto read = [&](const char* sql, bool own) -> Status {
        Query q = query(sql);
        q.bind(1, stream).bind(2, a).bind(3, b);
        while (q.next())
            found(Chunk{q.integer(0), q.blob(1), own});
        if (q.failed())
            return q.error();
        return {};
    };
    if (!*hidden) {
        if (Status s = read(own_ ? pick.fileShown : pick.file, false); !s)
            return s;
    }
    if (own_)
        return read(pick.own, true);
    return {};
}

Result<std::optional<Chunk>> Database::chunkAt(std::int64_t stream, std::int64_t pos) {
    // The file's chunk comes first; this root's own one wins where it starts later.
    std::optional<Chunk> best;
    // LastIn gives each side at most one chunk, the last one starting at or before pos. On an
    // equal start the file's chunk is kept, because only a strictly later start replaces it.
    const Status s = eachChunk(LastIn, stream, 0, pos, [&](Chunk&& c) {
        if (!best || c.start > best->start)
            best = std::move(c);
    });
    if (!s)
        return s.error();
    return best;
}

Result<QList<Chunk>> Database::chunks(std::int64_t stream, std::int64_t from, std::int64_t to) {
    ReadScope scope(*this);
    if (!scope.status())
        return scope.status().error();
    stream = canonical(stream);
    QList<Chunk> committed, mine;
    const Status s = eachChunk(StartingIn, stream, from, to,
                               [&](Chunk&& c) { (c.own ? mine : committed).append(std::move(c)); });
    if (!s)
        return s.error();
    if (mine.isEmpty())
        return committed;
    QList<Chunk> out;
    out.reserve(committed.size() + mine.size());
    qsizetype i = 0, j = 0;
    // Merges two start-ordered lists; on an equal start the own chunk goes first.
    while (i < committed.size() || j < mine.size()) {
        if (j == mine.size() || (i < committed.size() && committed[i].start < mine[j].start))
            out.append(std::move(committed[i++]));
        else
            out.append(std::move(mine[j++]));
    }
    return out;
}

// Each chunk must start exactly where the one before it ended, and the first at `from`; a gap or
// an empty chunk is reported as damage. The last chunk is kept whole, so the result can run past
// `to` and callers cut it with mid.
Result<QByteArray> Database::joinedChunks(std::int64_t stream, std::int64_t from, std::int64_t to) {
    auto list = chunks(stream, from, to);
    if (!list)
        return list.error();
    QByteArray out;
    std::int64_t expected = from;
    for (const Chunk& piece : *list) {
        if (piece.start != expected || piece.data.isEmpty())
            return damaged(lostBytes());
        out.append(piece.data);
        expected = piece.end();
    }
    return out;
}

// Both sides pick chunks by their start, so a chunk that starts before `from` is kept even where
// it reaches into the range.
Status Database::dropChunks(std::int64_t stream, std::int64_t from, std::int64_t to) {
    if (!own_) {
        Query q = query("DELETE FROM main.chunk WHERE stream=?1 AND start>=?2 AND start<?3");
        return q.bind(1, stream).bind(2, from).bind(3, to).run();
    }
    auto hidden = mainHidden(stream);
    if (!hidden)
        return hidden.error();
    // The file's chunks in the range are hidden, not deleted, because this root's changes reach
    // the file only at commit. INSERT OR IGNORE makes a second hide of the same chunk harmless,
    // and once the whole file is hidden no hide is needed.
    if (!*hidden) {
        Query hide = query("INSERT OR IGNORE INTO p.hide(stream, start) SELECT stream, start "
                           "FROM main.chunk WHERE stream=?1 AND start>=?2 AND start<?3");
        if (Status s = hide.bind(1, stream).bind(2, from).bind(3, to).run(); !s)
            return s;
    }
    Query q = query("DELETE FROM p.chunk WHERE stream=?1 AND start>=?2 AND start<?3");
    return q.bind(1, stream).bind(2, from).bind(3, to).run();
}

// base is the stream's committed size, and the recursive calls pass -1 so their halves are not
// split again. With base 100, 30 bytes at 90 become a 10-byte part at 90 and a 20-byte part at
// 100.
Status Database::addChunks(std::int64_t stream, std::int64_t start, const QByteArray& bytes,
                           std::int64_t base) {
    // A transacted root never lets one chunk run across the committed end: what lies below it
    // is applied in place at commit, what lies past it lands at the end as it is then.
    if (own_ && base > start && base < start + bytes.size()) {
        const qsizetype cut = qsizetype(base - start);
        if (Status s = addChunks(stream, start, bytes.left(cut), -1); !s)
            return s;
        return addChunks(stream, base, bytes.mid(cut), -1);
    }
    Query ins = query(own_ ? "INSERT INTO p.chunk(stream, start, data) VALUES(?1, ?2, ?3)"
                           : "INSERT INTO main.chunk(stream, start, data) VALUES(?1, ?2, ?3)");
    for (const auto& [at, length] : cuts(bytes, chunkGroup_)) {
        if (Status s = ins.bind(1, stream).bind(2, start + at).bind(3, bytes.mid(at, length)).run();
            !s)
            return s;
    }
    return {};
}

Result<QByteArray> Database::read(std::int64_t stream, std::int64_t offset, std::int64_t count) {
    ReadScope scope(*this);
    if (!scope.status())
        return scope.status().error();
    stream = canonical(stream);
    auto size = streamSize(stream);
    if (!size)
        return size.error();
    if (offset < 0)
        return makeError(Errc::InvalidParameter);
    // The count is clamped to what the stream holds, so an offset at or past the size reads
    // nothing.
    count = std::min(count, *size - offset);
    if (count <= 0)
        return QByteArray();
    auto first = chunkAt(stream, offset);
    if (!first)
        return first.error();
    // If no chunk starts at or before offset, or the one found ends before it, the chunks leave a
    // gap that the size claims to cover.
    if (!first->has_value() || (*first)->end() <= offset)
        return damaged(lostBytes());
    const Chunk& c = **first;
    if (c.end() >= offset + count)
        return c.data.mid(qsizetype(offset - c.start), qsizetype(count));
    // Only bytes the file really holds are gathered, whatever size it records.
    auto joined = joinedChunks(stream, c.start, offset + count);
    if (!joined)
        return joined.error();
    QByteArray out = joined->mid(qsizetype(offset - c.start), qsizetype(count));
    if (out.size() != count)
        return damaged(lostBytes());
    return out;
}

Result<QByteArray> Database::readRecord(std::int64_t stream, std::int64_t offset) {
    ReadScope scope(*this);
    if (!scope.status())
        return scope.status().error();
    stream = canonical(stream);
    auto size = streamSize(stream);
    if (!size)
        return size.error();
    if (offset < 0 || offset + 4 > *size)
        return makeError(Errc::ReadFault, QStringLiteral("past the end of the stream"));
    auto found = chunkAt(stream, offset);
    if (!found)
        return found.error();
    if (found->has_value()) {
        const Chunk& c = **found;
        const std::int64_t at = offset - c.start;
        // When the prefix and the whole record lie in the chunk found, the payload is cut straight
        // from it. Otherwise the prefix and the payload are fetched through read, which joins
        // chunks.
        if (at + 4 <= c.data.size()) {
            const std::int64_t length = recordLength(c.data, qsizetype(at));
            // A length that reaches beyond the stream's size is damage, not a short read.
            if (length > *size - offset)
                return damaged(QStringLiteral("a line runs past the end of its stream"));
            if (at + length <= c.data.size())
                return c.data.mid(qsizetype(at + 4), qsizetype(length - 4));
        }
    }
    auto head = read(stream, offset, 4);
    if (!head)
        return head.error();
    const std::int64_t length = recordLength(*head, 0);
    if (length > *size - offset)
        return damaged(QStringLiteral("a line runs past the end of its stream"));
    return read(stream, offset + 4, length - 4);
}

Status Database::write(std::int64_t stream, std::int64_t offset, const QByteArray& input) {
    stream = canonical(stream);
    auto size = streamSize(stream);
    if (!size)
        return size.error();
    // An offset may lie at most 2^31 bytes past the end, because the gap is filled with real zero
    // bytes.
    if (offset < 0 || offset - *size > (std::int64_t(1) << 31))
        return makeError(Errc::InvalidParameter);
    auto base = baseSize(stream);
    if (!base)
        return base.error();
    QByteArray bytes = input;
    // With size 10, writing 3 bytes at 14 becomes 7 bytes written at 10: four zeros, then the
    // input.
    if (offset > *size) { // writing past the end fills the gap with zeros
        bytes.prepend(QByteArray(qsizetype(offset - *size), '\0'));
        offset = *size;
    }
    // An empty write leaves the stream, its size and its flags as they were.
    if (bytes.isEmpty())
        return {};
    const std::int64_t end = offset + bytes.size();

    if (offset == *size) {
        // Appending. A last chunk that ends inside a record (bytes written in pieces) is cut again
        // with the new bytes, so lines stay whole in their chunks.
        std::int64_t start = offset;
        if (*size > 0) {
            auto last = chunkAt(stream, *size - 1);
            if (!last)
                return last.error();
            // The last chunk is joined with the new bytes only if this root may rewrite it. With
            // no changes that is any chunk; otherwise it must be the root's own chunk starting at
            // or after base.
            const bool mine =
                last->has_value() && (!own_ || ((*last)->own && (*last)->start >= *base));
            if (mine && (*last)->end() == *size && !wholeRecords((*last)->data) &&
                (*last)->data.size() < ChunkLimit) {
                start = (*last)->start;
                bytes.prepend((*last)->data);
                // The range [start, start + 1) selects exactly the chunk that starts at start.
                if (Status s = dropChunks(stream, start, start + 1); !s)
                    return s;
            }
        }
        if (Status s = addChunks(stream, start, bytes, *base); !s)
            return s;
    } else {
        auto found = chunkAt(stream, offset);
        if (!found)
            return found.error();
        if (!found->has_value() || (*found)->end() <= offset)
            return damaged(lostBytes());
        const Chunk first = **found;
        // The one-chunk path needs the whole write inside the first chunk and that chunk not to
        // run past the recorded size.
        if (first.end() >= end && first.end() <= *size) {
            // The common rewrite of one line in place: one chunk changes.
            QByteArray data = first.data;
            data.replace(qsizetype(offset - first.start), bytes.size(), bytes);
            // A file chunk seen by a root with changes is not updated. Instead it is hidden, and
            // the patched copy is added as this root's chunk at the same start.
            if (!own_ || first.own) {
                Query up =
                    query(own_ ? "UPDATE p.chunk SET data=?3 WHERE stream=?1 AND start=?2"
                               : "UPDATE main.chunk SET data=?3 WHERE stream=?1 AND start=?2");
                if (Status s = up.bind(1, stream).bind(2, first.start).bind(3, data).run(); !s)
                    return s;
            } else {
                if (Status s = dropChunks(stream, first.start, first.start + 1); !s)
                    return s;
                if (Status s = addChunks(stream, first.start, data, *base); !s)
                    return s;
            }
        } else {
            // The joined bytes keep the whole of the last chunk, so its tail past `end` survives.
            // Dropping every chunk that starts in [first.start, end) and adding the merged bytes
            // therefore loses nothing.
            auto joined = joinedChunks(stream, first.start, end);
            if (!joined)
                return joined.error();
            QByteArray& merged = *joined;
            const qsizetype at = qsizetype(offset - first.start);
            if (merged.size() < at + bytes.size())
                merged.resize(at + bytes.size());
            merged.replace(at, bytes.size(), bytes);
            if (Status s = dropChunks(stream, first.start, end); !s)
                return s;
            if (Status s = addChunks(stream, first.start, merged, *base); !s)
                return s;
        }
        if (own_) {
            int flags = 0;
            // With base 100, a write of [90, 110) whose first chunk starts at 80 sets Patched,
            // Appended and Straddle.
            if (first.start < *base)
                flags |= Touch::Patched;
            if (end > *base)
                flags |= Touch::Appended;
            if (offset < *base && end > *base)
                flags |= Touch::Straddle;
            if (Status s = touch(stream, flags); !s)
                return s;
        } else if (Status s = bumpStamp(stream); !s) {
            return s;
        }
    }
    // Only the append path gets here with offset equal to size. An append that starts below base
    // is marked Patched instead of Appended.
    if (own_ && end > *base && offset == *size) {
        if (Status s = touch(stream, *size >= *base ? Touch::Appended : Touch::Patched); !s)
            return s;
    }
    if (end > *size)
        return setSize(stream, end);
    return {};
}

Status Database::truncate(std::int64_t stream) {
    stream = canonical(stream);
    // For a root with changes, its own chunks and hides are removed and the size becomes 0. The
    // Reset flag then hides every file chunk, so no per-chunk hide is needed.
    if (own_) {
        for (const char* sql :
             {"DELETE FROM p.chunk WHERE stream=?1", "DELETE FROM p.hide WHERE stream=?1"}) {
            if (Status s = query(sql).bind(1, stream).run(); !s)
                return s;
        }
        if (Status s = setSize(stream, 0); !s)
            return s;
        return touch(stream, Touch::Reset);
    }
    if (Status s = query("DELETE FROM main.chunk WHERE stream=?1").bind(1, stream).run(); !s)
        return s;
    if (Status s = setSize(stream, 0); !s)
        return s;
    return bumpStamp(stream);
}

} // namespace hv::store
