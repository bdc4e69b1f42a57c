/*
 * Maps compound-file storages and streams onto a Database of elements addressed by id. Storage and
 * Stream are handles that hold a shared Database, an element id and a writable flag. Every change
 * runs through change(), so it is committed, or kept private in a transacted root, as one unit.
 * Streams hold length-prefixed records: a 4-byte little-endian length, then the bytes. Stream
 * keeps a position that each record operation advances. StorageFile makes the roots: an existing
 * or new file, a temporary database, or a plain file converted so its bytes become the CONTENTS
 * stream.
 */
#include "store/storage.h"

#include "store/database.h"
#include "store/filelock.h"
#include "store/names.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>
#include <unistd.h>

namespace hv::store {

namespace {

// The error every method returns on a default-constructed or released handle.
Error noHandle() {
    return makeError(Errc::Reverted);
}

// Same layout as appendRecord: a value of 5 bytes becomes 9 bytes, the length 5 in little-endian
// order, then the value.
QByteArray record(const QByteArray& value) {
    QByteArray out(4, '\0');
    qToLittleEndian<quint32>(quint32(value.size()), out.data());
    return out + value;
}

// The records of values one after the other, as one block of bytes.
QByteArray records(const QList<QByteArray>& values) {
    // The exact total is reserved first, so the appends below grow the buffer only once.
    qsizetype total = 0;
    for (const QByteArray& v : values)
        total += 4 + v.size();
    QByteArray out;
    out.reserve(total);
    for (const QByteArray& v : values)
        appendRecord(out, v);
    return out;
}

// Runs one change on db as a unit: committed (or kept private when transacted) on success,
// undone on failure.
template <class F> auto change(Database& db, F&& body) -> decltype(body()) {
    // If the body fails, its own error is returned and the change is undone; an error from
    // endChange is reported only when the body succeeded.
    if (Status s = db.beginChange(); !s)
        return s.error();
    auto result = body();
    Status end = db.endChange(result.ok());
    if (result.ok() && !end)
        return end.error();
    return result;
}

// Splits at the last backslash: "a\\b\\c" gives ("a\\b", "c"), and "c" gives an empty parent and
// "c".
std::pair<QString, QString> splitParent(const QString& path) {
    const int cut = path.lastIndexOf(QLatin1Char('\\'));
    if (cut < 0)
        return {QString(), path};
    return {path.left(cut), path.mid(cut + 1)};
}

// Copies the element (id, type) of src under dstParent as name, with everything inside it, chunk
// by chunk so that lines stay whole in their chunks. depth guards against a damaged tree that
// loops.
Status copyElement(Database& src, std::int64_t id, ElementType type, Database& dst,
                   std::int64_t dstParent, const QString& name, int depth = 0) {
    // Depth counts nested storages, so a tree more than 256 storages deep is reported as damaged
    // too.
    if (depth > 256)
        return src.damaged(QStringLiteral("a storage lies inside itself"));
    auto made = dst.insertElement(dstParent, name, type);
    if (!made)
        return made.error();
    if (type == ElementType::Stream) {
        auto size = src.streamSize(id);
        if (!size)
            return size.error();
        std::int64_t at = 0;
        while (at < *size) {
            // Reads at most 16 chunk limits at a time. Each chunk is written at its own offset, so
            // the copy keeps the source's chunk boundaries. A stream of size 0 skips the loop and
            // stays empty.
            auto pieces = src.chunks(id, at, std::min(*size, at + 16 * ChunkLimit));
            if (!pieces)
                return pieces.error();
            // Chunks must follow one another with no gap or overlap, be non-empty and end within
            // the stream size; anything else stops the copy as damage.
            if (pieces->isEmpty() || pieces->first().start != at)
                return src.damaged(QStringLiteral("a stream has lost bytes"));
            for (const Chunk& c : *pieces) {
                if (c.start != at || c.data.isEmpty() || c.end() > *size)
                    return src.damaged(QStringLiteral("a stream has lost bytes"));
                if (Status s = dst.write(*made, at, c.data); !s)
                    return s;
                at = c.end();
            }
        }
        return {};
    }
    auto children = src.children(id);
    if (!children)
        return children.error();
    for (const auto& [childId, entry] : *children) {
        if (Status s = copyElement(src, childId, entry.type, dst, *made, entry.name, depth + 1); !s)
            return s;
    }
    return {};
}

} // namespace

// ---- Storage -------------------------------------------------------------

Result<Storage> Storage::openStorage(const QString& name, std::uint32_t mode) const {
    if (!db_)
        return noHandle();
    // A handle opened for writing needs a writable parent; a read-only handle hands out only
    // read-only children.
    if (Mode::canWrite(mode) && !writable_)
        return makeError(Errc::AccessDenied, name);
    auto found = db_->resolve(id_, name, ElementType::Storage);
    if (!found)
        return found.error();
    return Storage(db_, found->id, Mode::canWrite(mode));
}

Result<Stream> Storage::openStream(const QString& name, std::uint32_t mode) const {
    if (!db_)
        return noHandle();
    if (Mode::canWrite(mode) && !writable_)
        return makeError(Errc::AccessDenied, name);
    auto found = db_->resolve(id_, name, ElementType::Stream);
    if (!found)
        return found.error();
    return Stream(db_, found->id, Mode::canWrite(mode));
}

Result<std::int64_t> Storage::createElement(const QString& path, std::uint32_t mode,
                                            ElementType type) const {
    if (!db_)
        return noHandle();
    if (!writable_)
        return makeError(Errc::AccessDenied, path);
    // The path's last part is the new element's name; any storages before it are resolved from
    // this storage and must already exist.
    const auto [parentPath, name] = splitParent(path);
    std::int64_t parent = id_;
    if (!parentPath.isEmpty()) {
        auto p = db_->resolve(id_, parentPath, ElementType::Storage);
        if (!p)
            return p.error();
        parent = p->id;
    }
    Database& db = *db_;
    // Finding, removing and inserting run in one change, so a failed insert also undoes the
    // removal of the old element.
    return change(db, [&]() -> Result<std::int64_t> {
        auto existing = db.child(parent, name);
        if (!existing)
            return existing.error();
        if (existing->has_value()) {
            const auto found = **existing;
            // Without the create flag an existing name is refused, whatever its type.
            if (!Mode::creates(mode))
                return makeError(Errc::FileAlreadyExists, name);
            if (type == ElementType::Stream && found.type == ElementType::Stream) {
                // Emptied in place, so handles already open on it stay valid.
                if (Status s = db.truncate(found.id); !s)
                    return s.error();
                return found.id;
            }
            // A stream replacing a storage, or anything replacing a storage, is removed with its
            // contents and inserted anew under a fresh id.
            if (Status s = db.removeElement(found.id); !s)
                return s.error();
        }
        return db.insertElement(parent, name, type);
    });
}

Result<Storage> Storage::createStorage(const QString& path, std::uint32_t mode) const {
    auto id = createElement(path, mode, ElementType::Storage);
    if (!id)
        return id.error();
    // Create always gives a writable handle, whatever access bits the mode holds.
    return Storage(db_, *id, true);
}

Result<Stream> Storage::createStream(const QString& path, std::uint32_t mode) const {
    auto id = createElement(path, mode, ElementType::Stream);
    if (!id)
        return id.error();
    return Stream(db_, *id, true);
}

Status Storage::destroyElement(const QString& name) const {
    if (!db_)
        return noHandle();
    if (!writable_)
        return makeError(Errc::AccessDenied, name);
    // Type None matches a storage or a stream, so either kind can be destroyed.
    auto found = db_->resolve(id_, name, ElementType::None);
    if (!found)
        return found.error();
    return change(*db_, [&] { return db_->removeElement(found->id); });
}

Status Storage::renameElement(const QString& oldName, const QString& newName) const {
    if (!db_)
        return noHandle();
    if (!writable_)
        return makeError(Errc::AccessDenied, oldName);
    if (!validElementName(newName))
        return makeError(Errc::InvalidName, newName);
    auto found = db_->resolve(id_, oldName, ElementType::None);
    if (!found)
        return found.error();
    return change(*db_, [&]() -> Status {
        // The element keeps its parent; only its name changes.
        auto parent = db_->parentOf(found->id);
        if (!parent)
            return parent.error();
        return db_->renameElement(found->id, *parent, newName);
    });
}

Status Storage::moveElementTo(const QString& name, const QString& newName, const Storage& dest,
                              std::uint32_t flags) const {
    if (!db_ || !dest.db_)
        return noHandle();
    const bool move = flags == MoveElement;
    // A copy needs only the destination writable; a move also takes the element out of this
    // storage, so this one must be writable too.
    if (!dest.writable_ || (move && !writable_))
        return makeError(Errc::AccessDenied, name);
    if (!validElementName(newName))
        return makeError(Errc::InvalidName, newName);
    auto found = db_->resolve(id_, name, ElementType::None);
    if (!found)
        return found.error();
    Database& src = *db_;
    Database& dst = *dest.db_;
    if (&src == &dst) {
        // Within one file, moving or copying a storage into itself or into one of its descendants
        // is refused before anything changes.
        auto inside = src.isWithin(dest.id_, found->id);
        if (!inside)
            return inside.error();
        if (*inside)
            return makeError(Errc::InvalidFunction, name);
    }
    // Checked before any change, so an existing newName leaves both storages untouched.
    auto clash = dst.child(dest.id_, newName);
    if (!clash)
        return clash.error();
    if (clash->has_value())
        return makeError(Errc::FileAlreadyExists, newName);

    // Within one file a move is a single re-parenting rename, and no bytes are copied.
    if (&src == &dst && move)
        return change(src, [&] { return src.renameElement(found->id, dest.id_, newName); });
    // Between files, or for a copy, the tree is copied in one change on the destination; a move
    // then removes the original in a separate change on the source, so if that removal fails the
    // copy remains in dest and the original stays in place.
    Status copied = change(
        dst, [&] { return copyElement(src, found->id, found->type, dst, dest.id_, newName); });
    if (!copied || !move)
        return copied;
    return change(src, [&] { return src.removeElement(found->id); });
}

Result<Entry> Storage::directory(int index) const {
    if (!db_)
        return noHandle();
    // Each call reads every child, so walking all indexes reads the children list once per index.
    auto all = db_->children(id_);
    if (!all)
        return all.error();
    // Out of range, negative included, is not an error: an Entry of type None marks the end.
    if (index < 0 || index >= all->size())
        return Entry{};
    return all->at(index).second;
}

Result<QList<Entry>> Storage::entries() const {
    if (!db_)
        return noHandle();
    auto all = db_->children(id_);
    if (!all)
        return all.error();
    QList<Entry> out;
    out.reserve(all->size());
    for (const auto& [id, entry] : *all)
        out.append(entry);
    return out;
}

Result<QList<StreamBytes>> Storage::readStreams(std::int64_t minBytes) const {
    if (!db_)
        return noHandle();
    return db_->readStreams(id_, minBytes);
}

bool Storage::exists(const QString& name) const {
    // Any failure to resolve, damage included, counts as not existing.
    return db_ && db_->resolve(id_, name, ElementType::None).ok();
}

Status Storage::commit(std::uint32_t) const {
    if (!db_)
        return noHandle();
    // Only a root commits; on a storage inside a file this succeeds without doing anything, and
    // the flags are ignored in every case.
    if (id_ != RootId)
        return {};
    return db_->commit();
}

void Storage::release() {
    // Other handles on the same file keep the Database alive; the file is closed only when the
    // last one goes.
    db_.reset();
}

// ---- Stream --------------------------------------------------------------

Result<QByteArray> Stream::readRecord() {
    if (!db_)
        return noHandle();
    auto bytes = db_->readRecord(id_, pos_);
    if (!bytes)
        return bytes.error();
    // The position moves past the 4-byte length and the bytes only when the read succeeded.
    pos_ += 4 + bytes->size();
    return bytes;
}

Result<QString> Stream::getString() {
    auto bytes = readRecord();
    if (!bytes)
        return bytes.error();
    return QString::fromUtf8(*bytes);
}

Status Stream::putString(const QString& text) {
    const QByteArray rec = record(text.toUtf8());
    // The position advances only after the write succeeded, so a failed put leaves it where it
    // was.
    if (Status s = write(pos_, rec); !s)
        return s;
    pos_ += rec.size();
    return {};
}

Status Stream::putStrings(const QStringList& lines) {
    QList<QByteArray> values;
    values.reserve(lines.size());
    for (const QString& line : lines)
        values.append(line.toUtf8());
    const QByteArray bytes = records(values);
    if (Status s = write(pos_, bytes); !s)
        return s;
    pos_ += bytes.size();
    return {};
}

Status Stream::putRecords(const QByteArray& records) {
    // Refused before writing, so a partial record can never reach the stream.
    if (!wholeRecords(records))
        return makeError(Errc::InvalidParameter);
    if (Status s = write(pos_, records); !s)
        return s;
    pos_ += records.size();
    return {};
}

Result<QStringList> Stream::getStrings() {
    auto size = getSize();
    if (!size)
        return size.error();
    auto bytes = get(pos_, *size - pos_);
    if (!bytes)
        return bytes.error();
    QStringList lines;
    qsizetype at = 0;
    while (at < bytes->size()) {
        // Example: with 10 bytes left, a record of length 3 takes 7, and the 3 bytes after it
        // cannot hold a length, so the read fails.
        if (bytes->size() - at < 4)
            return makeError(Errc::ReadFault, QStringLiteral("past the end of the stream"));
        const quint32 length = qFromLittleEndian<quint32>(bytes->constData() + at);
        if (quint64(bytes->size() - at - 4) < length)
            return db_->damaged(QStringLiteral("a line runs past the end of its stream"));
        lines.append(QString::fromUtf8(bytes->constData() + at + 4, qsizetype(length)));
        at += 4 + qsizetype(length);
    }
    // The position moves only when every record parsed, so on any error it stays at its start.
    pos_ += at;
    return lines;
}

bool Stream::eof() const {
    if (!db_)
        return true;
    auto size = db_->streamSize(id_);
    // A size that cannot be read counts as end of stream.
    return !size || pos_ >= *size;
}

Result<std::int64_t> Stream::getSize() const {
    if (!db_)
        return noHandle();
    return db_->streamSize(id_);
}

Result<QByteArray> Stream::get(std::int64_t offset, std::int64_t count) const {
    if (!db_)
        return noHandle();
    return db_->read(id_, offset, count);
}

Status Stream::variantPut(std::int64_t offset, const QByteArray& value) {
    const QByteArray rec = record(value);
    if (Status s = write(offset, rec); !s)
        return s;
    // The position is set after the record written, wherever it stood before.
    pos_ = offset + rec.size();
    return {};
}

Status Stream::variantPutAll(std::int64_t offset, const QList<QByteArray>& values) {
    const QByteArray bytes = records(values);
    if (Status s = write(offset, bytes); !s)
        return s;
    pos_ = offset + bytes.size();
    return {};
}

Result<QByteArray> Stream::variantGet() {
    return readRecord();
}

Status Stream::write(std::int64_t offset, const QByteArray& bytes) {
    if (!db_)
        return noHandle();
    if (!writable_)
        return makeError(Errc::AccessDenied);
    // Every write is a change of its own, committed, or kept private in a transacted root, when it
    // succeeds.
    return change(*db_, [&] { return db_->write(id_, offset, bytes); });
}

Status Stream::seekToEnd() {
    auto size = getSize();
    if (!size)
        return size.error();
    pos_ = *size;
    return {};
}

void Stream::release() {
    db_.reset();
}

void appendRecord(QByteArray& records, QByteArrayView value) {
    char length[4];
    // The length is stored as 32 bits in little-endian order, the same layout that getStrings and
    // readRecord read back.
    qToLittleEndian<quint32>(quint32(value.size()), length);
    records.append(length, 4);
    records.append(value);
}

// ---- StorageFile ---------------------------------------------------------

// A plain file seen as a compound file whose root holds its bytes as the stream "CONTENTS". The
// compound file lives apart until a commit writes it over the plain file; released without a
// commit, the plain file stays as it was.
Result<Storage> StorageFile::openConverted(const QString& path, std::uint32_t mode) {
    // The plain file is only read; it changes only when a commit writes the compound file over it.
    QFile plain(path);
    if (!plain.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return makeError(Errc::AccessDenied, path);
    auto db = Database::temporary(path);
    if (!db)
        return db.error();
    Database& d = **db;
    Status filled = change(d, [&]() -> Status {
        auto id = d.insertElement(RootId, QStringLiteral("CONTENTS"), ElementType::Stream);
        if (!id)
            return id.error();
        // Each read is written at the offset it came from. An empty read before the end of the
        // file counts as a read fault, so the loop cannot spin on a file it cannot read.
        while (!plain.atEnd()) {
            const auto at = plain.pos();
            const QByteArray bytes = plain.read(ChunkLimit * 16);
            if (bytes.isEmpty())
                return makeError(Errc::ReadFault, path);
            if (Status w = d.write(*id, at, bytes); !w)
                return w;
        }
        return {};
    });
    if (!filled)
        return filled.error();
    // The handle is writable only when the mode asks for writing.
    return Storage(std::move(*db), RootId, Mode::canWrite(mode));
}

Result<Storage> StorageFile::open(const QString& path, std::uint32_t mode) {
    if (Mode::converts(mode)) {
        // The probe only tells a plain file from a compound one and is released at once. A path
        // that cannot be opened falls through to Database::open, which fails by its own rules.
        const filelock::Opened probe = filelock::openRegular(path, false, false);
        if (probe.notRegular)
            return makeError(Errc::AccessDenied, path + QStringLiteral(" is not a file"));
        filelock::release(probe.fd, false);
        if (probe.fd >= 0 && !isStorageFile(path))
            return openConverted(path, mode);
    }
    auto db = Database::open(path, mode, false);
    if (!db)
        return db.error();
    const bool writable = (*db)->writable();
    return Storage(std::move(*db), RootId, writable);
}

Result<Storage> StorageFile::create(const QString& path, std::uint32_t mode, Pages pages) {
    // Without the create flag, an existing file is refused; with it, the file is replaced by an
    // empty one.
    if (!Mode::creates(mode) && QFileInfo::exists(path))
        return makeError(Errc::FileAlreadyExists, path);
    // The read-write bit is added to every mode, because a new file must be written to.
    auto db = Database::open(path, mode | Mode::ReadWrite, true, pages);
    if (!db)
        return db.error();
    return Storage(std::move(*db), RootId, true);
}

Status StorageFile::compact(const QString& path) {
    auto db = Database::open(path, Mode::ReadWriteExclusive, false);
    if (!db)
        return db.error();
    // VACUUM rewrites the database without the pages of destroyed elements, and the truncating
    // checkpoint then empties the write-ahead log, so the freed space leaves the disk.
    if (Status s = (*db)->exec("VACUUM"); !s)
        return s;
    return (*db)->exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

Result<Storage> StorageFile::temporary() {
    auto db = Database::temporary();
    if (!db)
        return db.error();
    return Storage(std::move(*db), RootId, true);
}

bool StorageFile::isStorageFile(const QString& path) {
    const filelock::Opened f = filelock::openRegular(path, false, false);
    if (f.fd < 0)
        return false;
    char header[16] = {};
    // Only a file of at least 16 bytes starting with the SQLite header counts; shorter or
    // unreadable files give false.
    const bool ours = ::pread(f.fd, header, sizeof header, 0) == ssize_t(sizeof header) &&
                      std::memcmp(header, "SQLite format 3\0", 16) == 0;
    filelock::release(f.fd, false);
    return ours;
}

} // namespace hv::store
