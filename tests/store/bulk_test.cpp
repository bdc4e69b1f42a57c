// Many lines in one write and the streams of a storage in one read give what line-by-line
// writes and stream-by-stream reads give.
#include "store/storage.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace hv::store;

namespace {

// Reads from the start to the stream's size. A failed size reads nothing, and a failed read yields
// marker bytes instead of content.
QByteArray whole(const Stream& s) {
    return s.get(0, s.getSize().valueOr(0)).valueOr(QByteArrayLiteral("<error>"));
}

// Every record of bytes, or nothing when they do not end on a record's end.
std::optional<QStringList> records(const QByteArray& bytes) {
    QStringList out;
    qsizetype at = 0;
    // Each record is a 4-byte little-endian length followed by that many UTF-8 bytes. For "ab"
    // that is 02 00 00 00 and then the two bytes.
    while (at + 4 <= bytes.size()) {
        const quint32 n = qFromLittleEndian<quint32>(bytes.constData() + at);
        // Compared in 64 bits so a huge length cannot wrap. A length that runs past the end fails
        // the parse.
        if (quint64(bytes.size() - at - 4) < n)
            return std::nullopt;
        out << QString::fromUtf8(bytes.constData() + at + 4, qsizetype(n));
        at += 4 + qsizetype(n);
    }
    // One to three trailing bytes stop the loop short of the end, so they fail too.
    return at == bytes.size() ? std::optional(out) : std::nullopt;
}

// Line i is "group.i." plus i % width x's. For example, i = 45 with width 40 gives
// "group.45.xxxxx", so line lengths vary.
QStringList numbered(int count, int width) {
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("group.%1.").arg(i) + QString(i % width, QLatin1Char('x'));
    return out;
}

// Where each chunk of the stream begins in the file.
QList<qint64> chunkStarts(const QString& path, const char* stream) {
    QList<qint64> out;
    sqlite3* db = nullptr;
    // Reads the file directly through SQLite, read-only, and lists the named stream's chunk start
    // offsets in order. A failed open gives an empty list, and sqlite3_close still releases
    // whatever handle the open left.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT c.start FROM chunk c JOIN element e ON e.id=c.stream "
                           "WHERE e.name=?1 ORDER BY c.start",
                           -1, &q, nullptr);
        sqlite3_bind_text(q, 1, stream, -1, SQLITE_STATIC);
        while (sqlite3_step(q) == SQLITE_ROW)
            out << sqlite3_column_int64(q, 0);
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return out;
}

TEST(BatchedLines, WriteTheBytesOfOneLineAtATime) {
    const struct {
        const char* name;
        QStringList lines;
    } cases[] = {
        {"none", {}},
        {"one empty line", {QString()}},
        {"any characters",
         {QStringLiteral("caf\u00e9 \u65e5\u672c"), QStringLiteral("tab\there\r\nCR LF"),
          QString(QChar(0))}},
        {"many short lines over several chunks", numbered(3000, 40)},
        {"a line longer than a chunk between short ones",
         {QStringLiteral("before"), QString(100000, QLatin1Char('y')), QStringLiteral("after")}},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs on a direct exclusive root and on a transacted root, each in its own file
        // named from case and mode.
        for (std::uint32_t mode : {Mode::ReadWriteExclusive, Mode::TransactedReadWrite}) {
            SCOPED_TRACE(mode);
            const QString path =
                dir.filePath(QStringLiteral("%1-%2.bdl").arg(QLatin1String(c.name)).arg(mode));
            ASSERT_TRUE(StorageFile::create(path, Mode::CreateReadWrite).ok());
            auto root = StorageFile::open(path, mode);
            ASSERT_TRUE(root.ok());
            auto single = root->createStream(QStringLiteral("Single"), Mode::CreateReadWrite);
            auto batch = root->createStream(QStringLiteral("Batch"), Mode::CreateReadWrite);
            auto encoded = root->createStream(QStringLiteral("Encoded"), Mode::CreateReadWrite);
            // Each after a line already there, so that the batch lands at the position.
            ASSERT_TRUE(single->putString(QStringLiteral("first")).ok());
            ASSERT_TRUE(batch->putString(QStringLiteral("first")).ok());
            ASSERT_TRUE(encoded->putString(QStringLiteral("first")).ok());
            for (const QString& line : c.lines)
                ASSERT_TRUE(single->putString(line).ok());
            ASSERT_TRUE(batch->putStrings(c.lines).ok());
            QByteArray recs;
            for (const QString& line : c.lines)
                appendRecord(recs, line.toUtf8());
            ASSERT_TRUE(encoded->putRecords(recs).ok());
            // The three routes are a putString per line, putStrings with the list, and putRecords
            // with pre-encoded bytes. All must end at the same position with the same bytes.
            EXPECT_EQ(batch->position(), single->position());
            EXPECT_EQ(encoded->position(), single->position());
            EXPECT_EQ(whole(*batch), whole(*single));
            EXPECT_EQ(whole(*encoded), whole(*single));
            ASSERT_TRUE(root->commit().ok());
            root->release();
            single->release();
            batch->release();
            encoded->release();
            // After commit, the pre-encoded and batched streams must also be cut into chunks at
            // the same offsets.
            EXPECT_EQ(chunkStarts(path, "Encoded"), chunkStarts(path, "Batch"));

            // Reopened transacted read-only to read back what the commit stored.
            auto again = StorageFile::open(path, Mode::TransactedRead);
            ASSERT_TRUE(again.ok());
            auto read = again->openStream(QStringLiteral("Batch"), Mode::ReadExclusive);
            // This read takes the seeded line, so getStrings returns exactly the case's lines and
            // leaves the stream at its end.
            ASSERT_TRUE(read->getString().ok());
            auto rest = read->getStrings();
            ASSERT_TRUE(rest.ok()) << rest.error().display().toStdString();
            EXPECT_EQ(*rest, c.lines);
            EXPECT_TRUE(read->eof());
        }
    }
}

TEST(BatchedLines, EncodedRecordsMustBeWhole) {
    QTemporaryDir dir;
    auto root = StorageFile::create(dir.filePath(QStringLiteral("r.bdl")), Mode::CreateReadWrite);
    ASSERT_TRUE(root.ok());
    auto s = root->createStream(QStringLiteral("Lines"), Mode::CreateReadWrite);
    ASSERT_TRUE(s->putString(QStringLiteral("kept")).ok());
    const QByteArray before = whole(*s);
    QByteArray two;
    appendRecord(two, "alpha");
    appendRecord(two, "beta");
    for (const QByteArray& bad :
         {two.chopped(1), two + QByteArray(3, '\0'), two + QByteArray("\x09\0\0\0short", 9)}) {
        // Each is refused as a whole, leaving the stream's bytes and position exactly as before.
        EXPECT_TRUE(is(s->putRecords(bad).error(), Errc::InvalidParameter));
        EXPECT_EQ(whole(*s), before);
        EXPECT_EQ(s->position(), before.size());
    }
    // The well-formed pair appends after "kept", since the position stayed at the end.
    ASSERT_TRUE(s->putRecords(two).ok());
    s->seek(0);
    EXPECT_EQ(
        s->getStrings().valueOr({}),
        QStringList({QStringLiteral("kept"), QStringLiteral("alpha"), QStringLiteral("beta")}));
}

TEST(BatchedLines, AnAppendOfManyKeepsAnotherRootsAppend) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.bdl"));
    {
        auto root = StorageFile::create(path, Mode::CreateReadWrite);
        ASSERT_TRUE(root->createStream(QStringLiteral("Log"), Mode::CreateReadWrite)
                        ->putString(QStringLiteral("old"))
                        .ok());
    }
    // Two transacted roots open the same file, and each seeks to the end after "old".
    auto mine = StorageFile::open(path, Mode::TransactedReadWrite);
    auto theirs = StorageFile::open(path, Mode::TransactedReadWrite);
    ASSERT_TRUE(mine.ok() && theirs.ok());
    auto a = mine->openStream(QStringLiteral("Log"), Mode::ReadWriteExclusive);
    auto b = theirs->openStream(QStringLiteral("Log"), Mode::ReadWriteExclusive);
    ASSERT_TRUE(a->seekToEnd().ok() && b->seekToEnd().ok());
    const QStringList many = numbered(500, 30);
    ASSERT_TRUE(a->putStrings(many).ok());
    ASSERT_TRUE(b->putString(QStringLiteral("theirs")).ok());
    // Theirs commits first. Mine's later commit places its 500 lines after theirs rather than over
    // it, giving old, theirs, then the batch.
    ASSERT_TRUE(theirs->commit().ok());
    ASSERT_TRUE(mine->commit().ok());
    mine->release();
    theirs->release();

    auto root = StorageFile::open(path, Mode::TransactedRead);
    auto log = root->openStream(QStringLiteral("Log"), Mode::ReadExclusive);
    EXPECT_EQ(log->getStrings().valueOr({}),
              QStringList({QStringLiteral("old"), QStringLiteral("theirs")}) + many);
}

TEST(BulkRead, GivesEachStreamsLeadingBytesAsItsOwnReadDoes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.bdl"));
    // Each byte is i * 13 cut to a char, so a prefix read from a wrong offset does not match.
    QByteArray plain(200000, '\0');
    for (qsizetype i = 0; i < plain.size(); ++i)
        plain[i] = char(i * 13);
    {
        auto root = StorageFile::create(path, Mode::CreateReadWrite);
        auto folder = root->createStorage(QStringLiteral("Folder"), Mode::CreateReadWrite);
        (void)folder->createStream(QStringLiteral("Empty"), Mode::CreateReadWrite);
        ASSERT_TRUE(folder->createStream(QStringLiteral("Lines"), Mode::CreateReadWrite)
                        ->putStrings(numbered(400, 25))
                        .ok());
        ASSERT_TRUE(folder->createStream(QStringLiteral("Big"), Mode::CreateReadWrite)
                        ->write(0, plain)
                        .ok());
        ASSERT_TRUE(folder->createStorage(QStringLiteral("Inner"), Mode::CreateReadWrite).ok());
        ASSERT_TRUE(folder->createStream(QStringLiteral("One"), Mode::CreateReadWrite)
                        ->putString(QStringLiteral("one line"))
                        .ok());
    }
    // A root with changes of its own reads them merged with the file's.
    const auto changeSome = [](const Storage& folder) {
        ASSERT_TRUE(folder.createStream(QStringLiteral("New"), Mode::CreateReadWrite)
                        ->putStrings({QStringLiteral("a"), QStringLiteral("b")})
                        .ok());
        auto lines = folder.openStream(QStringLiteral("Lines"), Mode::ReadWriteExclusive);
        // Lines' first record is "group.0." with no x's, so this equal-length line overwrites it
        // in place.
        ASSERT_TRUE(lines->putString(QStringLiteral("GROUP.0.")).ok()); // same length, in place
        ASSERT_TRUE(lines->seekToEnd().ok());
        ASSERT_TRUE(lines->putString(QStringLiteral("appended")).ok());
    };
    const struct {
        const char* name;
        std::uint32_t mode;
        bool change;
    } roots[] = {{"direct", Mode::ReadWriteExclusive, false},
                 {"transacted", Mode::TransactedRead, false},
                 {"transacted with its own changes", Mode::TransactedReadWrite, true}};
    // The same checks run on a direct root, a transacted read-only root, and a transacted root
    // holding uncommitted changes of its own.
    for (const auto& r : roots) {
        SCOPED_TRACE(r.name);
        auto root = StorageFile::open(path, r.mode);
        ASSERT_TRUE(root.ok());
        auto folder = root->openStorage(QStringLiteral("Folder"), Mode::canWrite(r.mode)
                                                                      ? Mode::ReadWriteExclusive
                                                                      : Mode::ReadExclusive);
        ASSERT_TRUE(folder.ok());
        if (r.change)
            changeSome(*folder);
        QStringList streams;
        for (const Entry& e : folder->entries().valueOr({}))
            if (e.type == ElementType::Stream)
                streams << e.name;
        // Inner is a storage and is left out. That leaves Empty, Lines, Big and One, plus New when
        // the root was changed.
        ASSERT_EQ(streams.size(), r.change ? 5 : 4);
        // -1 asks for whole streams. 0 and 5000 ask for at least that many bytes, with 0 treated
        // as at least one.
        for (std::int64_t minBytes : {std::int64_t(-1), std::int64_t(0), std::int64_t(5000)}) {
            SCOPED_TRACE(minBytes);
            auto heads = folder->readStreams(minBytes);
            ASSERT_TRUE(heads.ok()) << heads.error().display().toStdString();
            ASSERT_EQ(heads->size(), streams.size());
            for (qsizetype i = 0; i < streams.size(); ++i) {
                const StreamBytes& h = heads->at(i);
                SCOPED_TRACE(h.name.toStdString());
                EXPECT_EQ(h.name, streams[i]);
                ASSERT_TRUE(h.ok);
                const QByteArray all = whole(*folder->openStream(h.name, Mode::ReadExclusive));
                const qsizetype want = minBytes < 0 ? all.size() : std::max<qsizetype>(1, minBytes);
                EXPECT_GE(h.bytes.size(), std::min(want, all.size()));
                // The returned bytes must be a leading part of the stream's own read. They must
                // also cover the requested amount, or the whole stream if it is shorter.
                EXPECT_EQ(h.bytes, all.left(h.bytes.size()));
                // Lines written together come back whole, and the first chunk stays small.
                if (h.name != QStringLiteral("Big")) {
                    EXPECT_TRUE(records(h.bytes).has_value());
                }
                // With 0 requested, no stream returns more than 64 KiB. Lines, about 400 records,
                // returns only part of itself.
                if (minBytes == 0) {
                    EXPECT_LE(h.bytes.size(), 64 * 1024);
                }
                if (minBytes == 0 && h.name == QStringLiteral("Lines")) {
                    EXPECT_LT(h.bytes.size(), all.size());
                }
            }
        }
    }
}

} // namespace
