#pragma once

// The inside of a compound file: one SQLite database per root, not part of the public interface.

#include "store/errors.h"
#include "store/storage.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace hv::store {

// A prepared statement borrowed from the connection's cache, reset when it goes.
class Query {
public:
    Query(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    ~Query();

    Query& bind(int index, std::int64_t value);
    Query& bind(int index, const QString& value);
    Query& bind(int index, const QByteArray& value);
    // True while a row is available; false at the end or on an error (see failed()).
    bool next();
    bool failed() const { return rc_ != 0 && rc_ != 100 && rc_ != 101; }
    Status run(); // executes to the end
    std::int64_t integer(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    int resultCode() const { return rc_; }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_;
    int rc_ = 0;
};

class Database {
public:
    static Result<std::shared_ptr<Database>> open(const QString& path, std::uint32_t mode,
                                                  bool create);
    static Result<std::shared_ptr<Database>> temporary();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool transacted() const { return transacted_; }
    bool writable() const { return writable_; }
    const QString& path() const { return path_; }

    Query query(const char* sql);
    Status exec(const char* sql);
    Error lastError(Errc fallback) const;

    // Every change runs inside one of these: private until commit on a transacted root,
    // written at once on a direct one, undone as a whole when the change fails part-way.
    Status beginChange();
    Status endChange(bool success);
    Status commit();

    // Element tree.
    struct Found {
        std::int64_t id;
        ElementType type;
    };
    Result<std::optional<Found>> child(std::int64_t parent, const QString& name);
    Result<Found> resolve(std::int64_t from, const QString& path, ElementType wanted);
    Result<std::int64_t> insertElement(std::int64_t parent, const QString& name, ElementType type);
    Status removeElement(std::int64_t id);
    Result<std::int64_t> streamSize(std::int64_t id);
    bool elementExists(std::int64_t id);

    // Stream bytes: chunks tile [0, size).
    Result<QByteArray> read(std::int64_t stream, std::int64_t offset, std::int64_t count);
    Status write(std::int64_t stream, std::int64_t offset, const QByteArray& bytes);
    // A record whose chunk starts at offset and holds exactly the record, or nothing.
    Result<std::optional<QByteArray>> wholeChunk(std::int64_t stream, std::int64_t offset);

private:
    Database() = default;
    // Where the chunk holding offset begins (offset itself past the end).
    std::int64_t chunkStartAt(std::int64_t stream, std::int64_t offset);
    Status setUp(bool fresh);

    sqlite3* db_ = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> cache_;
    QString path_;
    int lockFd_ = -1;
    bool transacted_ = false;
    bool writable_ = false;
    bool inTransaction_ = false;
    int depth_ = 0;
};

inline constexpr std::int64_t RootId = 0;
inline constexpr std::int64_t ChunkLimit = 1 << 20;

} // namespace hv::store
