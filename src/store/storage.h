#pragma once

#include "core/error.h"
#include "store/errors.h"
#include "store/modes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace hv::store {

class Database;
class Stream;

// The longest element name a compound file accepts.
inline constexpr int ElementNameLimit = 31;

struct Entry {
    QString name;
    ElementType type = ElementType::None;
};

// The leading bytes of one stream, read with its storage's other streams in one pass. A stream
// the file holds damaged carries its error and no bytes, so that the others can still be used.
struct StreamBytes {
    QString name;
    QByteArray bytes;
    bool ok = true;
    Error error;
};

// A storage: a root (a whole compound file) or a storage inside one. Handles share their root;
// a transacted root discards uncommitted changes when its last handle goes.
class Storage {
public:
    Storage() = default;

    bool isValid() const { return db_ != nullptr; }

    // Name may be a path of nested storages joined by a backslash.
    Result<Storage> openStorage(const QString& name, std::uint32_t mode) const;
    Result<Storage> createStorage(const QString& name, std::uint32_t mode) const;
    Result<Stream> openStream(const QString& name, std::uint32_t mode) const;
    Result<Stream> createStream(const QString& name, std::uint32_t mode) const;
    Status destroyElement(const QString& name) const;
    Status renameElement(const QString& oldName, const QString& newName) const;
    // flags: MoveElement or CopyElement. Fails when dest already holds newName.
    Status moveElementTo(const QString& name, const QString& newName, const Storage& dest,
                         std::uint32_t flags = MoveElement) const;
    // The element at position index (from 0), type None past the end.
    Result<Entry> directory(int index) const;
    Result<QList<Entry>> entries() const;
    // The streams directly inside this storage, in entries() order, each with its bytes from
    // the start: whole chunks until at least minBytes are covered (the whole stream when
    // minBytes < 0), so with minBytes 0 just the first chunk: lines written together, up to
    // a few KiB. Cheaper than opening and reading each stream for a storage of many.
    Result<QList<StreamBytes>> readStreams(std::int64_t minBytes) const;
    bool exists(const QString& name) const;
    // On a transacted root makes every change made through it permanent; a no-op when direct.
    Status commit(std::uint32_t flags = CommitDefault) const;
    // Drops this handle; a transacted root's uncommitted changes are discarded with its last
    // handle.
    void release();

private:
    friend class StorageFile;
    friend class Stream;
    Storage(std::shared_ptr<Database> db, std::int64_t id, bool writable)
        : db_(std::move(db)), id_(id), writable_(writable) {}
    Result<std::int64_t> createElement(const QString& path, std::uint32_t mode,
                                       ElementType type) const;

    std::shared_ptr<Database> db_;
    std::int64_t id_ = 0;
    bool writable_ = false;
};

// A stream of bytes that most callers read and write as lines (length-prefixed records).
class Stream {
public:
    Stream() = default;

    bool isValid() const { return db_ != nullptr; }

    Result<QString> getString();
    Status putString(const QString& text);
    // The lines one after the other from the current position in one change: the same bytes as
    // putString for each, at the cost of one write.
    Status putStrings(const QStringList& lines);
    // Records already encoded (see appendRecord) from the current position in one change: the
    // same bytes and chunks as putStrings of their lines. Refused unless they are whole records.
    Status putRecords(const QByteArray& records);
    // Every line from the current position to the end, in one read.
    Result<QStringList> getStrings();
    bool eof() const;
    Result<std::int64_t> getSize() const;
    // Reads up to count bytes from offset; fewer at the end of the stream.
    Result<QByteArray> get(std::int64_t offset, std::int64_t count) const;
    // Writes a record of value.size() + 4 bytes at offset (pass getSize() to append).
    Status variantPut(std::int64_t offset, const QByteArray& value);
    // The records one after the other from offset in one change, as variantPut would each.
    Status variantPutAll(std::int64_t offset, const QList<QByteArray>& values);
    // Reads the record at the current position, as written by variantPut.
    Result<QByteArray> variantGet();

    // Raw access for the converting open's CONTENTS and for appenders.
    Status write(std::int64_t offset, const QByteArray& bytes);
    std::int64_t position() const { return pos_; }
    void seek(std::int64_t pos) { pos_ = pos; }
    Status seekToEnd();
    void release();

private:
    friend class Storage;
    Stream(std::shared_ptr<Database> db, std::int64_t id, bool writable)
        : db_(std::move(db)), id_(id), writable_(writable) {}
    Result<QByteArray> readRecord();

    std::shared_ptr<Database> db_;
    std::int64_t id_ = 0;
    bool writable_ = false;
    std::int64_t pos_ = 0;
};

// Adds value to records as one record: its length (4 bytes, little-endian), then its bytes; a
// line is stored as the record of its UTF-8.
void appendRecord(QByteArray& records, QByteArrayView value);

// The pages a new file is made of. Large ones suit a file whose streams are long runs of short
// lines replaced whole (the user file's group list): its commit and checkpoint write a few dozen
// pages instead of a thousand. They cost space where a file is small (a few pages at least) or
// holds streams of some tens of KiB, which take whole large pages; so files have small ones
// unless asked.
enum class Pages { Small, Large };

class StorageFile {
public:
    // Fails when the file is missing, damaged or held in a conflicting mode. With the convert
    // flag a plain file is first turned into a compound file holding its bytes as "CONTENTS".
    static Result<Storage> open(const QString& path, std::uint32_t mode);
    // With a create mode an existing file is replaced by an empty one.
    static Result<Storage> create(const QString& path, std::uint32_t mode,
                                  Pages pages = Pages::Small);
    // Rewrites a closed file so that the space of destroyed elements is given back.
    static Status compact(const QString& path);
    // A transacted, deny-none root that lives only as long as its handles.
    static Result<Storage> temporary();
    // True when the file at path is a compound file of ours.
    static bool isStorageFile(const QString& path);

private:
    static Result<Storage> openConverted(const QString& path, std::uint32_t mode);
};

} // namespace hv::store
