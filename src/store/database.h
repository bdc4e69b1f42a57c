#pragma once

// The inside of a compound file: one SQLite database per root, not part of the public interface.
//
// A direct root writes every change through at once, each in its own short transaction. A
// transacted root reads one snapshot from its first read until its commit or release and keeps
// its changes in a private database attached to its connection (schema "p"): a copy of the
// element table, the chunks it wrote and the committed chunks those replace. Commit applies them
// to the file in one short write transaction (commit.cpp).

#include "store/errors.h"
#include "store/storage.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace hv::store {

class Database;

// A prepared statement borrowed from the connection's cache, reset when it goes. A statement
// that could not be prepared runs as a failure carrying the preparation's error.
class Query {
public:
    Query(sqlite3* db, sqlite3_stmt* stmt, int prepareCode);
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    ~Query();

    Query& bind(int index, std::int64_t value);
    Query& bind(int index, const QString& value);
    Query& bind(int index, const QByteArray& value);
    // True while a row is available; false at the end or on an error (see failed()).
    bool next();
    bool failed() const;
    Status run(); // executes to the end
    std::int64_t integer(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    int resultCode() const { return rc_; }
    Error error() const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_;
    int rc_ = 0;
};

// What a transacted root did to an element, kept with its private copy of the element row.
namespace Touch {
inline constexpr int Moved = 1;     // renamed or moved to another storage
inline constexpr int Patched = 2;   // bytes below the committed end rewritten
inline constexpr int Reset = 4;     // emptied: every committed chunk dropped
inline constexpr int Appended = 8;  // bytes added at or past the committed end
inline constexpr int Straddle = 16; // one write ran across the committed end
} // namespace Touch

// Lines written together are kept together up to this many bytes, so small lines do not cost a
// row each, yet reading one line never reads much more than the line.
inline constexpr std::int64_t ChunkGroup = 4 * 1024;
// The same in a file of large pages: four such chunks with their row overhead fill a 64 KiB
// page (four of exactly 16 KiB would not fit, leaving a quarter of each page empty).
inline constexpr std::int64_t LargeChunkGroup = 16 * 1024 - 64;
// No chunk is larger; a longer line spans several.
inline constexpr std::int64_t ChunkLimit = 64 * 1024;

struct ChunkPick;

struct Chunk {
    std::int64_t start = 0;
    QByteArray data;
    bool own = false; // held in the private changes rather than the file
    std::int64_t end() const { return start + data.size(); }
};

class Database {
public:
    enum class Kind { Direct, Transacted, Private };

    // pages: of a file made here (create).
    static Result<std::shared_ptr<Database>> open(const QString& path, std::uint32_t mode,
                                                  bool create, Pages pages = Pages::Small);
    // A private database that lives as long as its handles; with exportTo set, commit writes it
    // out as a compound file at that path.
    static Result<std::shared_ptr<Database>> temporary(const QString& exportTo = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool writable() const { return writable_; }
    const QString& path() const { return path_; }

    Query query(const char* sql);
    Status exec(const char* sql);
    Error lastError(Errc fallback) const;
    Error damaged(const QString& what) const;

    // Reads see one state: a transacted root's snapshot, or for other roots one read
    // transaction while the scope lives.
    class ReadScope {
    public:
        explicit ReadScope(Database& db);
        ~ReadScope();
        const Status& status() const { return status_; }

    private:
        Database& db_;
        bool ended_ = false;
        Status status_;
    };

    // Every change runs inside one of these: private until commit on a transacted root,
    // written at once on a direct one, undone as a whole when the change fails part-way.
    Status beginChange();
    Status endChange(bool success);
    Status commit();

    // Element tree (tree.cpp). Ids below zero name elements a transacted root made and has not
    // committed yet; canonical() follows them to their committed ids.
    struct Found {
        std::int64_t id;
        ElementType type;
    };
    std::int64_t canonical(std::int64_t id) const;
    Result<std::optional<Found>> child(std::int64_t parent, const QString& name);
    Result<Found> resolve(std::int64_t from, const QString& path, ElementType wanted);
    Result<std::int64_t> insertElement(std::int64_t parent, const QString& name, ElementType type);
    Status removeElement(std::int64_t id);
    Status renameElement(std::int64_t id, std::int64_t parent, const QString& name);
    Result<std::int64_t> parentOf(std::int64_t id);
    Result<bool> isWithin(std::int64_t id, std::int64_t ancestor);
    Result<QList<std::pair<std::int64_t, Entry>>> children(std::int64_t parent);
    Result<std::int64_t> streamSize(std::int64_t id);

    // Stream bytes (chunks.cpp): chunks tile [0, size), each whole lines where lines were
    // written and never over ChunkLimit bytes.
    Result<QByteArray> read(std::int64_t stream, std::int64_t offset, std::int64_t count);
    // The record (4-byte length, then the bytes) at offset.
    Result<QByteArray> readRecord(std::int64_t stream, std::int64_t offset);
    Status write(std::int64_t stream, std::int64_t offset, const QByteArray& bytes);
    Status truncate(std::int64_t stream);
    // Every chunk of the stream in order, for copying it whole.
    Result<QList<Chunk>> chunks(std::int64_t stream, std::int64_t from, std::int64_t to);
    // The streams directly in parent with their leading chunks (bulk.cpp).
    Result<QList<StreamBytes>> readStreams(std::int64_t parent, std::int64_t minBytes);

private:
    friend class Committer;
    Database() = default;
    // pageBytes: what a fresh file is made of, or what an existing one's header says.
    Status setUp(bool fresh, int pageBytes = 4096);
    Status checkSchema();
    Status migrate();
    Status beginSnapshot();
    Status ensureOwn();
    Status commitOwn();
    Status exportTo();
    bool own() const { return own_; }
    // The element table as this root sees it.
    const char* elementTable() const { return own_ ? "p.element" : "main.element"; }
    Query elementQuery(const char* sql);
    Status touch(std::int64_t id, int flags);
    Status bumpStamp(std::int64_t id);
    std::int64_t sqlite3LastInsert() const;
    bool autocommit() const;
    Result<bool> mainHidden(std::int64_t stream);

    Status eachChunk(const ChunkPick& pick, std::int64_t stream, std::int64_t a, std::int64_t b,
                     const std::function<void(Chunk&&)>& found);
    Result<std::optional<Chunk>> chunkAt(std::int64_t stream, std::int64_t pos);
    // The bytes of the chunks from `from` up to the one holding to - 1, refused where one is
    // missing.
    Result<QByteArray> joinedChunks(std::int64_t stream, std::int64_t from, std::int64_t to);
    Status dropChunks(std::int64_t stream, std::int64_t from, std::int64_t to);
    Status addChunks(std::int64_t stream, std::int64_t start, const QByteArray& bytes,
                     std::int64_t base);
    Status setSize(std::int64_t stream, std::int64_t size);
    Result<std::int64_t> baseSize(std::int64_t stream);

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
    QString path_;
    QString exportPath_;
    int lockFd_ = -1;
    bool retained_ = false;
    Kind kind_ = Kind::Direct;
    bool writable_ = false;
    bool inTransaction_ = false; // a transacted root's snapshot is open
    bool own_ = false;           // a transacted root holds private changes
    bool stale_ = false;         // p holds changes already committed or dropped
    std::int64_t nextPrivateId_ = -1;
    std::map<std::int64_t, std::int64_t> committedIds_;
    int depth_ = 0;
    int readDepth_ = 0;
    qsizetype chunkGroup_ = ChunkGroup;
};

inline constexpr std::int64_t RootId = 0;

// True when bytes are whole records, the last ending exactly at the end.
bool wholeRecords(QByteArrayView bytes);

} // namespace hv::store
