#include "store/database.h"

#include "core/storelog.h"

#include "store/filelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace hv::store {

namespace {

constexpr int ApplicationId = 0x48564231; // marks a compound file of ours
constexpr int SchemaVersion = 1;
constexpr int BusyLimitMs = 5000;
// Set only before a file's first table; a file keeps its pages for good.
constexpr int SmallPageBytes = 4 * 1024;
constexpr int LargePageBytes = 64 * 1024;
// The log is copied back into the file once it holds about this much, whatever the page size
// (the library's own limit of 1000 pages gives as much with small pages).
constexpr int CheckpointBytes = 4 * 1024 * 1024;

// Ids are never given out twice (AUTOINCREMENT), and every change that is not an append moves
// an element's stamp, so a transacted root can tell at commit whether another root changed
// what it is about to change.
constexpr const char* Schema = R"(
CREATE TABLE element(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,
                     name TEXT NOT NULL, key TEXT NOT NULL, kind INTEGER NOT NULL,
                     size INTEGER NOT NULL DEFAULT 0, stamp INTEGER NOT NULL DEFAULT 0,
                     UNIQUE(parent, key));
CREATE TABLE chunk(id INTEGER PRIMARY KEY, stream INTEGER NOT NULL, start INTEGER NOT NULL,
                   data BLOB NOT NULL);
CREATE UNIQUE INDEX chunk_position ON chunk(stream, start);
)";

// The first layout, still opened; a writable open brings it up to the current one.
constexpr const char* SchemaV0 = R"(
CREATE TABLE element(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, name TEXT NOT NULL,
                     key TEXT NOT NULL, kind INTEGER NOT NULL, size INTEGER NOT NULL DEFAULT 0,
                     UNIQUE(parent, key));
CREATE TABLE chunk(id INTEGER PRIMARY KEY, stream INTEGER NOT NULL, start INTEGER NOT NULL,
                   data BLOB NOT NULL);
CREATE UNIQUE INDEX chunk_position ON chunk(stream, start);
)";

constexpr const char* PrivateSchema = R"(
CREATE TABLE IF NOT EXISTS p.element(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,
    name TEXT NOT NULL, key TEXT NOT NULL, kind INTEGER NOT NULL, size INTEGER NOT NULL,
    stamp INTEGER NOT NULL, base INTEGER NOT NULL, touched INTEGER NOT NULL DEFAULT 0,
    UNIQUE(parent, key));
CREATE TABLE IF NOT EXISTS p.chunk(stream INTEGER NOT NULL, start INTEGER NOT NULL,
    data BLOB NOT NULL, PRIMARY KEY(stream, start)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS p.hide(stream INTEGER NOT NULL, start INTEGER NOT NULL,
    PRIMARY KEY(stream, start)) WITHOUT ROWID;
)";

constexpr const char* ClearPrivate =
    "DELETE FROM p.element; DELETE FROM p.chunk; DELETE FROM p.hide;";

constexpr const char* SchemaQuery =
    "SELECT type, name, coalesce(sql, '') FROM sqlite_schema ORDER BY type, name";

// The schema text SQLite keeps for a layout, taken from a database made with it, so a file is
// compared with exactly what this code would have written.
QStringList schemaRows(const char* ddl) {
    sqlite3* mem = nullptr;
    QStringList rows;
    if (sqlite3_open_v2(":memory:", &mem, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(mem, ddl, nullptr, nullptr, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(mem, SchemaQuery, -1, &st, nullptr) == SQLITE_OK) {
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int c = 0; c < 3; ++c)
                    rows << QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(mem);
    return rows;
}

const QStringList& expectedSchema(int version) {
    static const QStringList current = schemaRows(Schema);
    static const QStringList first = schemaRows(SchemaV0);
    return version == 0 ? first : current;
}

Errc errcOf(int rc) {
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Errc::LockViolation;
    case SQLITE_FULL:
        return Errc::MediumFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return Errc::AccessDenied;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
        return Errc::Damaged;
    case SQLITE_NOMEM:
        return Errc::InsufficientMemory;
    case SQLITE_CONSTRAINT:
        return Errc::FileAlreadyExists;
    case SQLITE_CANTOPEN:
        return Errc::AccessDenied;
    case SQLITE_IOERR:
        return Errc::WriteFault;
    default:
        return Errc::ReadFault;
    }
}

Errc errcOfErrno(int e) {
    switch (e) {
    case ENOENT:
        return Errc::FileNotFound;
    case ENOSPC:
    case EDQUOT:
        return Errc::MediumFull;
    case EMFILE:
    case ENFILE:
        return Errc::TooManyOpenFiles;
    default:
        return Errc::AccessDenied;
    }
}

void removeFiles(const QByteArray& native) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        ::unlink((native + suffix).constData());
}

} // namespace

// ---- Query ---------------------------------------------------------------

Query::Query(sqlite3* db, sqlite3_stmt* stmt, int prepareCode)
    : db_(db), stmt_(stmt), rc_(stmt ? 0 : (prepareCode ? prepareCode : SQLITE_ERROR)) {}

Query::~Query() {
    if (stmt_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

Query& Query::bind(int index, std::int64_t value) {
    if (stmt_)
        sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Query& Query::bind(int index, const QString& value) {
    if (stmt_) {
        const QByteArray utf8 = value.toUtf8();
        sqlite3_bind_text(stmt_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    return *this;
}

Query& Query::bind(int index, const QByteArray& value) {
    if (stmt_)
        sqlite3_bind_blob64(stmt_, index, value.constData(), sqlite3_uint64(value.size()),
                            SQLITE_TRANSIENT);
    return *this;
}

bool Query::next() {
    if (!stmt_)
        return false;
    rc_ = sqlite3_step(stmt_);
    return rc_ == SQLITE_ROW;
}

bool Query::failed() const {
    return rc_ != 0 && rc_ != SQLITE_ROW && rc_ != SQLITE_DONE;
}

Error Query::error() const {
    const Errc code = errcOf(rc_);
    if (code == Errc::FileAlreadyExists)
        return makeError(code);
    return makeError(code, db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString());
}

Status Query::run() {
    while (next()) {
    }
    if (stmt_)
        sqlite3_reset(stmt_); // so the same query can be bound and run again
    if (rc_ == SQLITE_DONE)
        return {};
    return error();
}

std::int64_t Query::integer(int column) const {
    return stmt_ ? sqlite3_column_int64(stmt_, column) : 0;
}

QString Query::text(int column) const {
    if (!stmt_)
        return {};
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return QString::fromUtf8(p, sqlite3_column_bytes(stmt_, column));
}

QByteArray Query::blob(int column) const {
    if (!stmt_)
        return {};
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    return QByteArray(p, sqlite3_column_bytes(stmt_, column));
}

// ---- Opening -------------------------------------------------------------

Result<std::shared_ptr<Database>> Database::open(const QString& path, std::uint32_t mode,
                                                 bool create, Pages pages) {
    std::shared_ptr<Database> d(new Database);
    d->path_ = path;
    d->kind_ = Mode::isTransacted(mode) ? Kind::Transacted : Kind::Direct;
    d->writable_ = Mode::canWrite(mode) || create;

    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir())
        return makeError(Errc::PathNotFound, folder);
    const QByteArray native = QFile::encodeName(path);
    const bool existed = ::access(native.constData(), F_OK) == 0;
    int pageBytes = pages == Pages::Large ? LargePageBytes : SmallPageBytes;
    if (!create && !existed)
        return makeError(Errc::FileNotFound, path);
    // Writing needs the journal beside the file: refused here, not at the first change.
    if (d->writable_ && ::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        return makeError(Errc::AccessDenied, folder);

    const filelock::Opened opened = filelock::openRegular(path, d->writable_, create);
    if (opened.notRegular)
        return makeError(Errc::AccessDenied, path + QStringLiteral(" is not a file"));
    if (opened.fd < 0)
        return makeError(errcOfErrno(opened.error), path);
    d->lockFd_ = opened.fd;
    const bool exclusive = Mode::isExclusive(mode) || create;
    if (!filelock::lock(d->lockFd_, exclusive ? filelock::Lock::Exclusive : filelock::Lock::Shared))
        return makeError(Errc::ShareViolation, path);

    if (create) {
        // The lock is ours alone: nothing else reads the old contents or its journal.
        if (::ftruncate(d->lockFd_, 0) != 0)
            return makeError(errcOfErrno(errno), path);
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            ::unlink((native + suffix).constData());
    } else {
        char header[100] = {};
        const ssize_t got = ::pread(d->lockFd_, header, sizeof header, 0);
        const auto id =
            got == 100 ? (quint32(quint8(header[68])) << 24 | quint32(quint8(header[69])) << 16 |
                          quint32(quint8(header[70])) << 8 | quint32(quint8(header[71])))
                       : 0u;
        if (got != 100 || std::memcmp(header, "SQLite format 3\0", 16) != 0 ||
            id != quint32(ApplicationId))
            return makeError(Errc::InvalidHeader, path);
        // The header holds the page size (1 standing for 65536), so no query asks it again.
        const int stored = quint8(header[16]) << 8 | quint8(header[17]);
        pageBytes = stored == 1 ? 65536 : stored;
    }

    filelock::retain(d->lockFd_);
    d->retained_ = true;
    const int flags = d->writable_ ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
    int rc = sqlite3_open_v2(native.constData(), &d->db_, flags, nullptr);
    Status ready =
        rc == SQLITE_OK ? d->setUp(create, pageBytes) : Status(d->lastError(Errc::InvalidHeader));
    if (!ready && !d->writable_ && ::access(QFile::encodeName(folder).constData(), W_OK) != 0 &&
        ::access((native + "-wal").constData(), F_OK) != 0) {
        // A read-only folder cannot take the shared-memory index; with no journal beside the
        // file nobody can be writing it either, so it is read as it stands.
        sqlite3_close_v2(d->db_);
        d->db_ = nullptr;
        const QByteArray uri =
            QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded() + "?immutable=1";
        rc = sqlite3_open_v2(uri.constData(), &d->db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                             nullptr);
        ready = rc == SQLITE_OK ? d->setUp(false, pageBytes)
                                : Status(d->lastError(Errc::InvalidHeader));
    }
    if (!ready) {
        if (create) {
            d.reset();
            removeFiles(native);
        }
        return ready.error();
    }
    if (create && !Mode::isExclusive(mode))
        (void)filelock::lock(d->lockFd_, filelock::Lock::Shared);
    return d;
}

Result<std::shared_ptr<Database>> Database::temporary(const QString& exportTo) {
    std::shared_ptr<Database> d(new Database);
    d->kind_ = Kind::Private;
    d->writable_ = true;
    d->exportPath_ = exportTo;
    // An unnamed database: kept in memory while small, in a file of its own that goes with it
    // once large.
    if (sqlite3_open_v2("", &d->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
        return makeError(Errc::InsufficientMemory);
    if (Status s = d->setUp(true); !s)
        return s.error();
    return d;
}

Status Database::setUp(bool fresh, int pageBytes) {
    chunkGroup_ = pageBytes > SmallPageBytes ? LargeChunkGroup : ChunkGroup;
    sqlite3_extended_result_codes(db_, 1);
    // Writers hold the file only for one short transaction, so a waiting change polls often
    // (the library's own timeout backs off to 100 ms sleeps and can lose the race again and
    // again under several writers) and gives up only after BusyLimitMs.
    sqlite3_busy_handler(
        db_,
        [](void*, int count) -> int {
            const int slept = count < 20 ? count / 2 : 10 + (count - 20) * 2;
            if (slept >= BusyLimitMs)
                return 0;
            ::usleep(count < 20 ? 500 : 2000);
            return 1;
        },
        nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    if (kind_ != Kind::Private) {
        if (fresh) {
            const QByteArray size = "PRAGMA page_size=" + QByteArray::number(pageBytes);
            if (Status s = exec(size.constData()); !s)
                return s;
            if (Status s = exec("PRAGMA journal_mode=WAL"); !s)
                return s;
        }
        // A direct root commits every single change; waiting for the disk on each would make
        // creating a file of a few hundred lines take seconds. With the write-ahead log those
        // commits still survive a killed process; only a transacted root's explicit commit
        // also waits until the data is on the disk.
        if (Status s = exec(kind_ == Kind::Transacted ? "PRAGMA synchronous=FULL"
                                                      : "PRAGMA synchronous=NORMAL");
            !s)
            return s;
    }
    if (fresh) {
        if (Status s = exec("BEGIN IMMEDIATE"); !s)
            return s;
        Status made = exec(Schema);
        if (made)
            made = exec("PRAGMA application_id = 1213612593");
        if (made)
            made = exec("PRAGMA user_version = 1");
        if (!made) {
            logDropped(lcStore, exec("ROLLBACK"), "Rolling back failed");
            return made;
        }
        if (Status s = exec("COMMIT"); !s) {
            logDropped(lcStore, exec("ROLLBACK"), "Rolling back failed");
            return s;
        }
    } else if (Status s = checkSchema(); !s) {
        return s;
    }
    if (kind_ != Kind::Private && writable_ && pageBytes > SmallPageBytes) {
        const QByteArray limit =
            "PRAGMA wal_autocheckpoint=" + QByteArray::number(CheckpointBytes / pageBytes);
        if (Status s = exec(limit.constData()); !s)
            return s;
    }
    if (kind_ == Kind::Transacted && writable_) {
        if (Status s = exec("ATTACH '' AS p"); !s)
            return s;
        // The private changes die with the root anyway: their undo log stays in memory, and a
        // few MiB of them (a 100,000-line list) stay in memory rather than spill to a
        // temporary file.
        if (Status s = exec("PRAGMA p.journal_mode=MEMORY; PRAGMA p.cache_size=-16384"); !s)
            return s;
        // A commit of a few MiB (a long group list) must not outgrow the cache: pages spilled
        // to the log mid-commit and changed again make the library re-read every log frame
        // after them to redo its checksum. The cache takes memory only as pages are used.
        if (Status s = exec("PRAGMA main.cache_size=-16384"); !s)
            return s;
        if (Status s = exec(PrivateSchema); !s)
            return s;
    }
    return {};
}

Status Database::checkSchema() {
    int version = -1;
    {
        Query v = query("PRAGMA user_version");
        if (!v.next())
            return v.failed() ? v.error() : makeError(Errc::InvalidHeader, path_);
        version = int(v.integer(0));
    }
    if (version != 0 && version != SchemaVersion)
        return makeError(Errc::InvalidHeader, path_);
    QStringList rows;
    {
        Query q = query(SchemaQuery);
        while (q.next()) {
            for (int c = 0; c < 3; ++c)
                rows << q.text(c);
        }
        if (q.failed())
            return q.error();
    }
    if (rows != expectedSchema(version))
        return makeError(Errc::InvalidHeader, path_);
    if (version == 0 && writable_)
        return migrate();
    return {};
}

Status Database::migrate() {
    if (Status s = exec("BEGIN IMMEDIATE"); !s)
        return s;
    Status s = exec("ALTER TABLE element RENAME TO element_first");
    if (s)
        s = exec(R"(
CREATE TABLE element(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,
                     name TEXT NOT NULL, key TEXT NOT NULL, kind INTEGER NOT NULL,
                     size INTEGER NOT NULL DEFAULT 0, stamp INTEGER NOT NULL DEFAULT 0,
                     UNIQUE(parent, key));
INSERT INTO element(id, parent, name, key, kind, size)
    SELECT id, parent, name, key, kind, size FROM element_first;
DROP TABLE element_first;
PRAGMA user_version = 1;
)");
    if (s)
        s = exec("COMMIT");
    if (!s) {
        logDropped(lcStore, exec("ROLLBACK"), "Rolling back failed");
        return s;
    }
    return checkSchema();
}

Database::~Database() {
    for (auto& [sql, stmt] : cache_)
        sqlite3_finalize(stmt);
    if (db_) {
        if (sqlite3_get_autocommit(db_) == 0)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db_);
    }
    filelock::release(lockFd_, retained_);
}

// ---- Statements and errors ---------------------------------------------

Query Database::query(const char* sql) {
    auto it = cache_.find(sql);
    if (it == cache_.end()) {
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK || !stmt) {
            sqlite3_finalize(stmt);
            return Query(db_, nullptr, rc);
        }
        it = cache_.emplace(sql, stmt).first;
    }
    return Query(db_, it->second, 0);
}

Status Database::exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
        return {};
    return lastError(Errc::WriteFault);
}

Error Database::lastError(Errc fallback) const {
    const int rc = db_ ? sqlite3_errcode(db_) : SQLITE_CANTOPEN;
    Errc code = errcOf(rc);
    if (code == Errc::ReadFault || code == Errc::WriteFault)
        code = fallback;
    if (code == Errc::InvalidHeader || code == Errc::Damaged || code == Errc::AccessDenied ||
        code == Errc::MediumFull || code == Errc::LockViolation)
        return makeError(code, path_);
    return makeError(code, db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : path_);
}

Error Database::damaged(const QString& what) const {
    return makeError(Errc::Damaged, path_.isEmpty() ? what : path_ + QStringLiteral(": ") + what);
}

std::int64_t Database::sqlite3LastInsert() const {
    return sqlite3_last_insert_rowid(db_);
}
bool Database::autocommit() const {
    return sqlite3_get_autocommit(db_) != 0;
}

// ---- Transactions --------------------------------------------------------

Status Database::beginSnapshot() {
    if (kind_ != Kind::Transacted || inTransaction_)
        return {};
    if (Status s = exec("BEGIN"); !s)
        return s;
    inTransaction_ = true;
    return {};
}

Database::ReadScope::ReadScope(Database& db) : db_(db) {
    if (db_.kind_ == Kind::Transacted) {
        status_ = db_.beginSnapshot();
        return;
    }
    if (db_.readDepth_++ == 0 && db_.depth_ == 0 && sqlite3_get_autocommit(db_.db_)) {
        status_ = db_.exec("BEGIN");
        ended_ = status_.ok();
    }
}

Database::ReadScope::~ReadScope() {
    if (db_.kind_ == Kind::Transacted)
        return;
    --db_.readDepth_;
    if (ended_)
        logDropped(lcStore, db_.exec("COMMIT"), "Ending a read snapshot failed");
}

Status Database::ensureOwn() {
    if (own_)
        return {};
    if (stale_) {
        if (Status s = exec(ClearPrivate); !s)
            return s;
        stale_ = false;
    }
    if (Status s = beginSnapshot(); !s)
        return s;
    Query copy = query("INSERT INTO p.element(id, parent, name, key, kind, size, stamp, base) "
                       "SELECT id, parent, name, key, kind, size, stamp, size FROM main.element");
    if (Status s = copy.run(); !s)
        return s;
    own_ = true;
    return {};
}

Status Database::beginChange() {
    if (!writable_)
        return makeError(Errc::AccessDenied, path_);
    if (depth_++ > 0)
        return {};
    Status s;
    if (kind_ == Kind::Transacted) {
        s = ensureOwn();
        if (s)
            s = exec("SAVEPOINT change");
    } else {
        s = exec(kind_ == Kind::Private ? "SAVEPOINT change" : "BEGIN IMMEDIATE");
    }
    if (!s)
        depth_ = 0;
    return s;
}

Status Database::endChange(bool success) {
    if (--depth_ > 0)
        return {};
    if (kind_ != Kind::Direct) {
        if (success)
            return exec("RELEASE change");
        logDropped(lcStore, exec("ROLLBACK TO change"), "Rolling back failed");
        return exec("RELEASE change");
    }
    if (success) {
        if (Status s = exec("COMMIT"); !s) {
            logDropped(lcStore, exec("ROLLBACK"), "Rolling back failed");
            return s;
        }
        return {};
    }
    return exec("ROLLBACK");
}

Status Database::commit() {
    if (kind_ == Kind::Private)
        return exportPath_.isEmpty() ? Status() : exportTo();
    if (kind_ != Kind::Transacted || !inTransaction_)
        return {};
    if (!own_) {
        inTransaction_ = false;
        return exec("COMMIT");
    }
    return commitOwn();
}

// Writes a private database out as a compound file at exportPath_, replacing what is there only
// once the whole file is written.
Status Database::exportTo() {
    const QByteArray target = QFile::encodeName(exportPath_);
    const QByteArray staging = target + ".committing";
    removeFiles(staging);
    Query into = query("VACUUM INTO ?1");
    into.bind(1, QString::fromLocal8Bit(staging));
    Status s = into.run();
    if (s) {
        sqlite3* out = nullptr;
        if (sqlite3_open_v2(staging.constData(), &out, SQLITE_OPEN_READWRITE, nullptr) !=
                SQLITE_OK ||
            sqlite3_exec(out, "PRAGMA journal_mode=WAL; PRAGMA wal_checkpoint(TRUNCATE);", nullptr,
                         nullptr, nullptr) != SQLITE_OK)
            s = makeError(errcOf(out ? sqlite3_errcode(out) : SQLITE_CANTOPEN), exportPath_);
        sqlite3_close_v2(out);
    }
    if (s && ::rename(staging.constData(), target.constData()) != 0)
        s = makeError(errcOfErrno(errno), exportPath_);
    if (!s)
        removeFiles(staging);
    else {
        ::unlink((staging + "-wal").constData());
        ::unlink((staging + "-shm").constData());
    }
    return s;
}

} // namespace hv::store
