#include "store/database.h"

#include "core/storelog.h"
#include "store/layout.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hv::store {

namespace {

constexpr int ApplicationId = 0x48564231; // marks a compound file of ours

constexpr const char* Schema = R"(
CREATE TABLE element(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL,
                     key TEXT NOT NULL, kind INTEGER NOT NULL, size INTEGER NOT NULL DEFAULT 0,
                     UNIQUE(parent, key));
CREATE TABLE chunk(id INTEGER PRIMARY KEY, stream INTEGER NOT NULL, start INTEGER NOT NULL,
                   data BLOB NOT NULL);
CREATE UNIQUE INDEX chunk_position ON chunk(stream, start);
PRAGMA application_id = 1213612593;
)";

QString keyOf(const QString& name) { return name.toCaseFolded(); }

bool validName(const QString& name) {
    if (name.isEmpty() || name.size() > ElementNameLimit)
        return false;
    for (QChar c : name) {
        if (c.unicode() < 32 || c == QLatin1Char('\\') || c == QLatin1Char('/') ||
            c == QLatin1Char(':') || c == QLatin1Char('!'))
            return false;
    }
    return true;
}

} // namespace

// ---- Query ---------------------------------------------------------------

Query::~Query() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

Query& Query::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Query& Query::bind(int index, const QString& value) {
    const QByteArray utf8 = value.toUtf8();
    sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    return *this;
}

Query& Query::bind(int index, const QByteArray& value) {
    sqlite3_bind_blob64(stmt_, index, value.constData(), sqlite3_uint64(value.size()),
                        SQLITE_TRANSIENT);
    return *this;
}

bool Query::next() {
    rc_ = sqlite3_step(stmt_);
    return rc_ == SQLITE_ROW;
}

Status Query::run() {
    while (next()) {
    }
    sqlite3_reset(stmt_); // so the same query can be bound and run again
    if (rc_ == SQLITE_DONE)
        return {};
    const int primary = rc_ & 0xff;
    if (primary == SQLITE_CONSTRAINT)
        return makeError(Errc::FileAlreadyExists);
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return makeError(Errc::LockViolation);
    if (primary == SQLITE_FULL)
        return makeError(Errc::MediumFull);
    if (primary == SQLITE_READONLY)
        return makeError(Errc::AccessDenied);
    return makeError(Errc::WriteFault, QString::fromUtf8(sqlite3_errmsg(db_)));
}

std::int64_t Query::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

QString Query::text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return QString::fromUtf8(p, sqlite3_column_bytes(stmt_, column));
}

QByteArray Query::blob(int column) const {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    return QByteArray(p, sqlite3_column_bytes(stmt_, column));
}

// ---- Database ------------------------------------------------------------

Result<std::shared_ptr<Database>> Database::open(const QString& path, std::uint32_t mode,
                                                 bool create) {
    std::shared_ptr<Database> d(new Database);
    d->path_ = path;
    d->transacted_ = Mode::isTransacted(mode);
    d->writable_ = Mode::canWrite(mode);

    const QFileInfo info(path);
    if (!create && !info.exists())
        return makeError(Errc::FileNotFound, path);
    if (!info.dir().exists())
        return makeError(Errc::PathNotFound, path);

    // The sharing lock lives in a companion file: an open file description lock there cannot be
    // dropped by SQLite closing its own descriptors, and it holds across processes.
    d->lockFd_ = ::open(QFile::encodeName(lockCompanion(path)).constData(),
                        O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (d->lockFd_ < 0)
        return makeError(Errc::AccessDenied, path);
    struct flock fl {};
    fl.l_type = (Mode::isExclusive(mode) || create) ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    if (::fcntl(d->lockFd_, F_OFD_SETLK, &fl) != 0)
        return makeError(Errc::ShareViolation, path);

    const QByteArray native = QFile::encodeName(path);
    if (create) {
        for (const char* suffix : {"", "-wal", "-shm"})
            ::unlink((native + suffix).constData());
        const int fd = ::open(native.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0)
            return makeError(errno == ENOSPC ? Errc::MediumFull : Errc::AccessDenied, path);
        ::close(fd);
    } else if (!StorageFile::isStorageFile(path)) {
        return makeError(Errc::InvalidHeader, path);
    }

    if (sqlite3_open_v2(native.constData(), &d->db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return makeError(Errc::InvalidHeader, path);
    if (Status s = d->setUp(create); !s)
        return s.error();
    if (create && !Mode::isExclusive(mode)) {
        fl.l_type = F_RDLCK;
        ::fcntl(d->lockFd_, F_OFD_SETLK, &fl);
    }
    return d;
}

Result<std::shared_ptr<Database>> Database::temporary() {
    std::shared_ptr<Database> d(new Database);
    d->transacted_ = true;
    d->writable_ = true;
    if (sqlite3_open_v2("", &d->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
        return makeError(Errc::MediumFull);
    if (Status s = d->setUp(true); !s)
        return s.error();
    return d;
}

Status Database::setUp(bool fresh) {
    sqlite3_busy_timeout(db_, 1000);
    if (!path_.isEmpty()) {
        // The journal mode is kept in the file; setting it again on every open costs a read.
        if (fresh) {
            if (Status s = exec("PRAGMA journal_mode=WAL"); !s)
                return makeError(Errc::InvalidHeader, path_);
        }
        // A direct root commits every single change; waiting for the disk on each would make
        // creating a file of a few hundred lines take seconds. With the write-ahead log those
        // commits still survive a killed process; only a transacted root's explicit commit
        // also waits until the data is on the disk.
        if (Status s = exec(transacted_ ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL"); !s)
            return s;
    }
    if (fresh) {
        if (Status s = exec("BEGIN IMMEDIATE"); !s)
            return s;
        if (sqlite3_exec(db_, Schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
            const Status failed = lastError(Errc::WriteFault);
            logDropped(lcStore, exec("ROLLBACK"), "Rolling back a new file's schema failed");
            return failed;
        }
        return exec("COMMIT");
    }
    Query q = query("PRAGMA application_id");
    if (!q.next() || q.integer(0) != ApplicationId)
        return makeError(Errc::InvalidHeader, path_);
    return {};
}

Database::~Database() {
    for (auto& [sql, stmt] : cache_)
        sqlite3_finalize(stmt);
    if (db_) {
        if (inTransaction_)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
    }
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

Query Database::query(const char* sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        it = cache_.emplace(sql, stmt).first;
    }
    return Query(db_, it->second);
}

Status Database::exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return {};
    return lastError(Errc::WriteFault);
}

Error Database::lastError(Errc fallback) const {
    const int rc = sqlite3_errcode(db_) & 0xff;
    const QString detail = QString::fromUtf8(sqlite3_errmsg(db_));
    switch (rc) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return makeError(Errc::LockViolation, path_);
    case SQLITE_FULL:
        return makeError(Errc::MediumFull, path_);
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return makeError(Errc::AccessDenied, path_);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return makeError(Errc::InvalidHeader, path_);
    default:
        return makeError(fallback, detail);
    }
}

Status Database::beginChange() {
    if (!writable_)
        return makeError(Errc::AccessDenied, path_);
    if (depth_++ > 0)
        return {};
    Status s;
    if (transacted_) {
        if (!inTransaction_) {
            s = exec("BEGIN IMMEDIATE");
            inTransaction_ = s.ok();
        }
        if (s)
            s = exec("SAVEPOINT change");
    } else {
        s = exec("BEGIN IMMEDIATE");
    }
    if (!s)
        depth_ = 0;
    return s;
}

Status Database::endChange(bool success) {
    if (--depth_ > 0)
        return {};
    if (transacted_) {
        if (success)
            return exec("RELEASE change");
        logDropped(lcStore, exec("ROLLBACK TO change"), "Rolling back a change failed");
        return exec("RELEASE change");
    }
    if (success) {
        if (Status s = exec("COMMIT"); !s) {
            logDropped(lcStore, exec("ROLLBACK"), "Rolling back a failed commit failed");
            return s;
        }
        return {};
    }
    return exec("ROLLBACK");
}

Status Database::commit() {
    if (!transacted_ || !inTransaction_)
        return {};
    if (Status s = exec("COMMIT"); !s)
        return s;
    inTransaction_ = false;
    return {};
}

Result<std::optional<Database::Found>> Database::child(std::int64_t parent, const QString& name) {
    Query q = query("SELECT id, kind FROM element WHERE parent=?1 AND key=?2");
    q.bind(1, parent).bind(2, keyOf(name));
    if (q.next())
        return std::optional<Found>(Found{q.integer(0), ElementType(q.integer(1))});
    if (q.failed())
        return lastError(Errc::ReadFault);
    return std::optional<Found>();
}

Result<Database::Found> Database::resolve(std::int64_t from, const QString& path,
                                          ElementType wanted) {
    const QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return makeError(Errc::InvalidName, path);
    Found at{from, ElementType::Storage};
    for (int i = 0; i < parts.size(); ++i) {
        if (at.type != ElementType::Storage)
            return makeError(Errc::FileNotFound, path);
        auto next = child(at.id, parts[i]);
        if (!next)
            return next.error();
        if (!next->has_value())
            return makeError(Errc::FileNotFound, path);
        at = **next;
    }
    if (wanted != ElementType::None && at.type != wanted)
        return makeError(Errc::FileNotFound, path);
    return at;
}

Result<std::int64_t> Database::insertElement(std::int64_t parent, const QString& name,
                                             ElementType type) {
    if (!validName(name))
        return makeError(Errc::InvalidName, name);
    Query q = query("INSERT INTO element(parent, name, key, kind) VALUES(?1, ?2, ?3, ?4)");
    q.bind(1, parent).bind(2, name).bind(3, keyOf(name)).bind(4, std::int64_t(type));
    if (Status s = q.run(); !s)
        return is(s.error(), Errc::FileAlreadyExists) ? makeError(Errc::FileAlreadyExists, name)
                                                      : s.error();
    return std::int64_t(sqlite3_last_insert_rowid(db_));
}

Status Database::removeElement(std::int64_t id) {
    Query chunks = query("WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT e.id FROM element e"
                         " JOIN sub ON e.parent = sub.id) DELETE FROM chunk WHERE stream IN sub");
    if (Status s = chunks.bind(1, id).run(); !s)
        return s;
    Query elements = query("WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT e.id FROM element"
                           " e JOIN sub ON e.parent = sub.id) DELETE FROM element WHERE id IN sub");
    return elements.bind(1, id).run();
}

Result<std::int64_t> Database::streamSize(std::int64_t id) {
    Query q = query("SELECT size FROM element WHERE id=?1");
    q.bind(1, id);
    if (q.next())
        return q.integer(0);
    return makeError(Errc::Reverted);
}

bool Database::elementExists(std::int64_t id) {
    Query q = query("SELECT 1 FROM element WHERE id=?1");
    q.bind(1, id);
    return q.next();
}

std::int64_t Database::chunkStartAt(std::int64_t stream, std::int64_t offset) {
    Query q = query("SELECT start FROM chunk WHERE stream=?1 AND start<=?2 ORDER BY start DESC LIMIT 1");
    q.bind(1, stream).bind(2, offset);
    return q.next() ? q.integer(0) : offset;
}

Result<QByteArray> Database::read(std::int64_t stream, std::int64_t offset, std::int64_t count) {
    auto size = streamSize(stream);
    if (!size)
        return size.error();
    count = std::min(count, *size - offset);
    if (offset < 0 || count <= 0)
        return QByteArray();
    const std::int64_t first = chunkStartAt(stream, offset);
    QByteArray out;
    out.reserve(count);
    Query q = query("SELECT start, data FROM chunk WHERE stream=?1 AND start>=?2 AND start<?3 "
                    "ORDER BY start");
    q.bind(1, stream).bind(2, first).bind(3, offset + count);
    while (q.next()) {
        const std::int64_t start = q.integer(0);
        const QByteArray data = q.blob(1);
        const std::int64_t from = std::max<std::int64_t>(offset - start, 0);
        out.append(data.mid(from, offset + count - (start + from)));
    }
    if (q.failed())
        return lastError(Errc::ReadFault);
    return out;
}

Result<std::optional<QByteArray>> Database::wholeChunk(std::int64_t stream, std::int64_t offset) {
    Query q = query("SELECT data FROM chunk WHERE stream=?1 AND start=?2");
    q.bind(1, stream).bind(2, offset);
    if (q.next())
        return std::optional<QByteArray>(q.blob(0));
    if (q.failed())
        return lastError(Errc::ReadFault);
    return std::optional<QByteArray>();
}

Status Database::write(std::int64_t stream, std::int64_t offset, const QByteArray& input) {
    auto size = streamSize(stream);
    if (!size)
        return size.error();
    if (offset < 0)
        return makeError(Errc::InvalidParameter);
    QByteArray bytes = input;
    if (offset > *size) { // writing past the end fills the gap with zeros
        bytes.prepend(QByteArray(offset - *size, '\0'));
        offset = *size;
    }
    const std::int64_t end = offset + bytes.size();
    if (offset == *size) { // appending: new chunks only, whatever the stream holds
        Query ins = query("INSERT INTO chunk(stream, start, data) VALUES(?1, ?2, ?3)");
        for (std::int64_t at = 0; at < bytes.size(); at += ChunkLimit) {
            if (Status s = ins.bind(1, stream).bind(2, offset + at)
                               .bind(3, bytes.mid(at, ChunkLimit)).run();
                !s)
                return s;
        }
    } else {
        const std::int64_t first = chunkStartAt(stream, offset);
        QByteArray merged;
        int pieces = 0;
        {
            Query q = query("SELECT data FROM chunk WHERE stream=?1 AND start>=?2 AND start<?3 "
                            "ORDER BY start");
            q.bind(1, stream).bind(2, first).bind(3, end);
            while (q.next()) {
                merged.append(q.blob(0));
                ++pieces;
            }
        }
        if (pieces == 1 && first == offset && merged.size() == bytes.size()) {
            // The common in-place rewrite of one line by a line of the same length.
            Query up = query("UPDATE chunk SET data=?3 WHERE stream=?1 AND start=?2");
            if (Status s = up.bind(1, stream).bind(2, offset).bind(3, bytes).run(); !s)
                return s;
        } else {
            const std::int64_t at = offset - first;
            if (merged.size() < at + bytes.size())
                merged.resize(at + bytes.size());
            merged.replace(at, bytes.size(), bytes);
            Query del = query("DELETE FROM chunk WHERE stream=?1 AND start>=?2 AND start<?3");
            if (Status s = del.bind(1, stream).bind(2, first).bind(3, end).run(); !s)
                return s;
            Query ins = query("INSERT INTO chunk(stream, start, data) VALUES(?1, ?2, ?3)");
            if (Status s = ins.bind(1, stream).bind(2, first).bind(3, merged).run(); !s)
                return s;
        }
    }
    if (end > *size) {
        Query up = query("UPDATE element SET size=?2 WHERE id=?1");
        return up.bind(1, stream).bind(2, end).run();
    }
    return {};
}

Error makeError(Errc code, const QString& detail) {
    QString text;
    switch (code) {
    case Errc::InvalidFunction: text = QStringLiteral("The operation is not allowed."); break;
    case Errc::FileNotFound: text = QStringLiteral("The file or element could not be found."); break;
    case Errc::PathNotFound: text = QStringLiteral("The path could not be found."); break;
    case Errc::AccessDenied: text = QStringLiteral("Access denied."); break;
    case Errc::WriteFault: text = QStringLiteral("The data could not be written."); break;
    case Errc::ReadFault: text = QStringLiteral("The data could not be read."); break;
    case Errc::ShareViolation: text = QStringLiteral("The file is in use."); break;
    case Errc::LockViolation: text = QStringLiteral("The file is locked by another change."); break;
    case Errc::FileAlreadyExists: text = QStringLiteral("An element of that name already exists."); break;
    case Errc::InvalidParameter: text = QStringLiteral("An argument is not valid."); break;
    case Errc::MediumFull: text = QStringLiteral("There is not enough space on the disk."); break;
    case Errc::InvalidHeader: text = QStringLiteral("The file is not a valid storage file."); break;
    case Errc::InvalidName: text = QStringLiteral("The name is not valid."); break;
    case Errc::Reverted: text = QStringLiteral("The element no longer exists."); break;
    }
    if (!detail.isEmpty())
        text += QStringLiteral(" (") + detail + QLatin1Char(')');
    return Error{int(code), text};
}

} // namespace hv::store
