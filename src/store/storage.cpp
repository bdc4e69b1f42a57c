#include "store/storage.h"

#include "store/database.h"

#include "core/storelog.h"
#include "store/layout.h"

#include <QFile>
#include <QtEndian>

namespace hv::store {

namespace {

Error noHandle() { return makeError(Errc::Reverted); }

QByteArray record(const QByteArray& value) {
    QByteArray out(4, '\0');
    qToLittleEndian<quint32>(quint32(value.size()), out.data());
    return out + value;
}

// Runs one change on db as a unit: committed (or kept private when transacted) on success,
// undone on failure.
template <class F>
auto change(Database& db, F&& body) -> decltype(body()) {
    if (Status s = db.beginChange(); !s)
        return s.error();
    auto result = body();
    Status end = db.endChange(result.ok());
    if (result.ok() && !end)
        return end.error();
    return result;
}

std::pair<QString, QString> splitParent(const QString& path) {
    const int cut = path.lastIndexOf(QLatin1Char('\\'));
    if (cut < 0)
        return {QString(), path};
    return {path.left(cut), path.mid(cut + 1)};
}

// Copies the element (id, type) of src under dstParent as name, with everything inside it.
Status copyElement(Database& src, std::int64_t id, ElementType type, Database& dst,
                   std::int64_t dstParent, const QString& name) {
    auto made = dst.insertElement(dstParent, name, type);
    if (!made)
        return made.error();
    if (type == ElementType::Stream) {
        auto size = src.streamSize(id);
        if (!size)
            return size.error();
        for (std::int64_t at = 0; at < *size; at += ChunkLimit) {
            auto bytes = src.read(id, at, ChunkLimit);
            if (!bytes)
                return bytes.error();
            if (Status s = dst.write(*made, at, *bytes); !s)
                return s;
        }
        return {};
    }
    QList<std::pair<std::int64_t, Entry>> children;
    {
        Query q = src.query("SELECT id, name, kind FROM element WHERE parent=?1");
        q.bind(1, id);
        while (q.next())
            children.append({q.integer(0), Entry{q.text(1), ElementType(q.integer(2))}});
    }
    for (const auto& [childId, entry] : children) {
        if (Status s = copyElement(src, childId, entry.type, dst, *made, entry.name); !s)
            return s;
    }
    return {};
}

bool isWithin(Database& db, std::int64_t id, std::int64_t ancestor) {
    while (id != RootId) {
        if (id == ancestor)
            return true;
        Query q = db.query("SELECT parent FROM element WHERE id=?1");
        q.bind(1, id);
        if (!q.next())
            return false;
        id = q.integer(0);
    }
    return ancestor == RootId;
}

} // namespace

// ---- Storage -------------------------------------------------------------

Result<Storage> Storage::openStorage(const QString& name, std::uint32_t mode) const {
    if (!db_)
        return noHandle();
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
    const auto [parentPath, name] = splitParent(path);
    std::int64_t parent = id_;
    if (!parentPath.isEmpty()) {
        auto p = db_->resolve(id_, parentPath, ElementType::Storage);
        if (!p)
            return p.error();
        parent = p->id;
    }
    Database& db = *db_;
    return change(db, [&]() -> Result<std::int64_t> {
        auto existing = db.child(parent, name);
        if (!existing)
            return existing.error();
        if (existing->has_value()) {
            const auto found = **existing;
            if (!Mode::creates(mode))
                return makeError(Errc::FileAlreadyExists, name);
            if (type == ElementType::Stream && found.type == ElementType::Stream) {
                // Emptied in place, so handles already open on it stay valid.
                if (Status s = db.query("DELETE FROM chunk WHERE stream=?1").bind(1, found.id).run(); !s)
                    return s.error();
                if (Status s = db.query("UPDATE element SET size=0 WHERE id=?1").bind(1, found.id).run(); !s)
                    return s.error();
                return found.id;
            }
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
    auto found = db_->resolve(id_, oldName, ElementType::None);
    if (!found)
        return found.error();
    if (newName.isEmpty() || newName.size() > ElementNameLimit || newName.contains(QLatin1Char('\\')))
        return makeError(Errc::InvalidName, newName);
    return change(*db_, [&]() -> Status {
        Query q = db_->query("UPDATE element SET name=?2, key=?3 WHERE id=?1");
        Status s = q.bind(1, found->id).bind(2, newName).bind(3, newName.toCaseFolded()).run();
        if (!s && is(s.error(), Errc::FileAlreadyExists))
            return makeError(Errc::FileAlreadyExists, newName);
        return s;
    });
}

Status Storage::moveElementTo(const QString& name, const QString& newName, const Storage& dest,
                              std::uint32_t flags) const {
    if (!db_ || !dest.db_)
        return noHandle();
    const bool move = flags == MoveElement;
    if (!dest.writable_ || (move && !writable_))
        return makeError(Errc::AccessDenied, name);
    auto found = db_->resolve(id_, name, ElementType::None);
    if (!found)
        return found.error();
    Database& src = *db_;
    Database& dst = *dest.db_;
    if (&src == &dst && isWithin(src, dest.id_, found->id))
        return makeError(Errc::InvalidFunction, name);
    auto clash = dst.child(dest.id_, newName);
    if (!clash)
        return clash.error();
    if (clash->has_value())
        return makeError(Errc::FileAlreadyExists, newName);

    if (&src == &dst && move) {
        return change(src, [&]() -> Status {
            if (newName.isEmpty() || newName.size() > ElementNameLimit)
                return makeError(Errc::InvalidName, newName);
            Query q = src.query("UPDATE element SET parent=?2, name=?3, key=?4 WHERE id=?1");
            return q.bind(1, found->id).bind(2, dest.id_).bind(3, newName)
                .bind(4, newName.toCaseFolded()).run();
        });
    }
    Status copied = change(dst, [&] {
        return copyElement(src, found->id, found->type, dst, dest.id_, newName);
    });
    if (!copied || !move)
        return copied;
    return change(src, [&] { return src.removeElement(found->id); });
}

Result<Entry> Storage::directory(int index) const {
    if (!db_)
        return noHandle();
    Query q = db_->query("SELECT name, kind FROM element WHERE parent=?1 ORDER BY key "
                         "LIMIT 1 OFFSET ?2");
    q.bind(1, id_).bind(2, std::int64_t(index));
    if (q.next())
        return Entry{q.text(0), ElementType(q.integer(1))};
    if (q.failed())
        return db_->lastError(Errc::ReadFault);
    return Entry{};
}

Result<QList<Entry>> Storage::entries() const {
    if (!db_)
        return noHandle();
    QList<Entry> out;
    Query q = db_->query("SELECT name, kind FROM element WHERE parent=?1 ORDER BY key");
    q.bind(1, id_);
    while (q.next())
        out.append(Entry{q.text(0), ElementType(q.integer(1))});
    if (q.failed())
        return db_->lastError(Errc::ReadFault);
    return out;
}

bool Storage::exists(const QString& name) const {
    return db_ && db_->resolve(id_, name, ElementType::None).ok();
}

Status Storage::commit(std::uint32_t) const {
    if (!db_)
        return noHandle();
    if (id_ != RootId)
        return {};
    return db_->commit();
}

void Storage::release() { db_.reset(); }

// ---- Stream --------------------------------------------------------------

Result<QByteArray> Stream::readRecord() {
    if (!db_)
        return noHandle();
    auto chunk = db_->wholeChunk(id_, pos_);
    if (!chunk)
        return chunk.error();
    if (chunk->has_value()) {
        const QByteArray& c = **chunk;
        if (c.size() >= 4 && qFromLittleEndian<quint32>(c.constData()) + 4 == quint64(c.size())) {
            pos_ += c.size();
            return c.mid(4);
        }
    }
    auto size = db_->streamSize(id_);
    if (!size)
        return size.error();
    auto head = db_->read(id_, pos_, 4);
    if (!head)
        return head.error();
    if (head->size() < 4)
        return makeError(Errc::ReadFault, QStringLiteral("past the end of the stream"));
    const quint32 length = qFromLittleEndian<quint32>(head->constData());
    if (std::int64_t(length) > *size - pos_ - 4)
        return makeError(Errc::ReadFault, QStringLiteral("damaged line"));
    auto body = db_->read(id_, pos_ + 4, length);
    if (!body)
        return body.error();
    pos_ += 4 + length;
    return *body;
}

Result<QString> Stream::getString() {
    auto bytes = readRecord();
    if (!bytes)
        return bytes.error();
    return QString::fromUtf8(*bytes);
}

Status Stream::putString(const QString& text) {
    const QByteArray rec = record(text.toUtf8());
    if (Status s = write(pos_, rec); !s)
        return s;
    pos_ += rec.size();
    return {};
}

bool Stream::eof() const {
    if (!db_)
        return true;
    auto size = db_->streamSize(id_);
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
    pos_ = offset + rec.size();
    return {};
}

Result<QByteArray> Stream::variantGet() { return readRecord(); }

Status Stream::write(std::int64_t offset, const QByteArray& bytes) {
    if (!db_)
        return noHandle();
    if (!writable_)
        return makeError(Errc::AccessDenied);
    return change(*db_, [&] { return db_->write(id_, offset, bytes); });
}

Status Stream::seekToEnd() {
    auto size = getSize();
    if (!size)
        return size.error();
    pos_ = *size;
    return {};
}

void Stream::release() { db_.reset(); }

// ---- StorageFile ---------------------------------------------------------

namespace {

// Turns a plain file into a compound file that holds its bytes as the stream "CONTENTS".
Status convertPlainFile(const QString& path) {
    QFile plain(path);
    if (!plain.open(QIODevice::ReadOnly))
        return makeError(Errc::FileNotFound, path);
    const QString staging = path + QStringLiteral(".converting");
    {
        auto db = Database::open(staging, Mode::CreateReadWrite, true);
        if (!db)
            return db.error();
        Database& d = **db;
        Status s = d.beginChange();
        auto id = s ? d.insertElement(RootId, QStringLiteral("CONTENTS"), ElementType::Stream)
                    : Result<std::int64_t>(s.error());
        if (!id) {
            logDropped(lcStore, d.endChange(false), "Rolling back a converted file failed");
            return id.error();
        }
        while (!plain.atEnd()) {
            const auto at = plain.pos();
            if (Status w = d.write(*id, at, plain.read(ChunkLimit)); !w) {
                logDropped(lcStore, d.endChange(false), "Rolling back a converted file failed");
                return w;
            }
        }
        if (Status e = d.endChange(true); !e)
            return e;
    }
    QFile::remove(lockCompanion(staging));
    if (::rename(QFile::encodeName(staging).constData(), QFile::encodeName(path).constData()) != 0)
        return makeError(Errc::WriteFault, path);
    return {};
}

} // namespace

Result<Storage> StorageFile::open(const QString& path, std::uint32_t mode) {
    if (Mode::converts(mode) && QFile::exists(path) && !isStorageFile(path)) {
        if (Status s = convertPlainFile(path); !s)
            return s.error();
    }
    auto db = Database::open(path, mode, false);
    if (!db)
        return db.error();
    const bool writable = (*db)->writable();
    return Storage(std::move(*db), RootId, writable);
}

Result<Storage> StorageFile::create(const QString& path, std::uint32_t mode) {
    if (!Mode::creates(mode) && QFile::exists(path))
        return makeError(Errc::FileAlreadyExists, path);
    auto db = Database::open(path, mode | Mode::ReadWrite, true);
    if (!db)
        return db.error();
    return Storage(std::move(*db), RootId, true);
}

Status StorageFile::compact(const QString& path) {
    auto db = Database::open(path, Mode::ReadWriteExclusive, false);
    if (!db)
        return db.error();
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
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(16) == QByteArray("SQLite format 3\0", 16);
}

} // namespace hv::store
