// Damaged and foreign files: every failure comes back as an error, never a crash, a hang or an
// allocation sized by what the file claims.
#include "store/linecodec.h"
#include "store/packedtext.h"
#include "store/storage.h"
#include "store/usage.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

using namespace hv::store;

namespace {

// Runs SQL directly on the file through SQLite, past the storage layer, to plant foreign schemas
// or damage; a failed open stops the helper, a failed statement is reported with SQLite's message.
void rawSql(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// A small file with a storage, a log of lines written one by one and a stream written at once.
void makeSampleContents(const QString& path) {
    auto root = StorageFile::create(path, Mode::CreateReadWrite);
    ASSERT_TRUE(root.ok());
    auto box = root->createStorage(QStringLiteral("Box"), Mode::CreateReadWrite);
    auto log = box->createStream(QStringLiteral("Log"), Mode::CreateReadWrite);
    // The log gets 40 lines; later tests count on that number.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(log->putString(QStringLiteral("line %1 of the log").arg(i)).ok());
    auto blob = root->createStream(QStringLiteral("Blob"), Mode::CreateReadWrite);
    QByteArray bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += char(i * 7);
    // 3000 bytes written in one call at offset 0.
    ASSERT_TRUE(blob->write(0, bytes).ok());
}

void makeSample(const QString& path) {
    makeSampleContents(path);
    ASSERT_TRUE(StorageFile::compact(path).ok()); // everything in the file, no journal beside it
}

// Reads everything a root holds; returns the first error met, or nothing.
std::optional<hv::Error> walk(const Storage& storage, int depth = 0) {
    // Entries are listed before the depth check, so even the deepest storage visited has its
    // entries read; returning at depth 9 keeps a cycle in the element tree from recursing without
    // end.
    auto entries = storage.entries();
    if (!entries)
        return entries.error();
    if (depth > 8)
        return std::nullopt;
    for (const Entry& e : *entries) {
        if (e.type == ElementType::Storage) {
            auto inner = storage.openStorage(e.name, Mode::ReadExclusive);
            if (!inner)
                return inner.error();
            if (auto err = walk(*inner, depth + 1))
                return err;
            continue;
        }
        auto s = storage.openStream(e.name, Mode::ReadExclusive);
        if (!s)
            return s.error();
        // Each stream is read whole by its recorded size, then line by line up to 100000 lines, so
        // a damaged length cannot loop forever.
        auto size = s->getSize();
        if (!size)
            return size.error();
        if (auto all = s->get(0, *size); !all)
            return all.error();
        for (int n = 0; !s->eof() && n < 100000; ++n) {
            if (auto line = s->getString(); !line)
                return line.error();
        }
    }
    // readStreams(-1) reads every stream of the storage at once; a stream that fails there reports
    // it in its own ok and error fields.
    auto all = storage.readStreams(-1);
    if (!all)
        return all.error();
    for (const StreamBytes& s : *all) {
        if (!s.ok)
            return s.error;
    }
    return std::nullopt;
}

TEST(DamagedFiles, ForeignFilesAreRefusedAtOpen) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    };
    const Case cases[] = {
        {"another schema under our application id",
         [](const QString& p) {
             // The application id is set, but the tables lack the expected columns, so the open
             // must look beyond the id.
             rawSql(p, "PRAGMA application_id=1213612593; CREATE TABLE element(x); CREATE TABLE "
                       "chunk(y);");
         }},
        {"our schema with one column renamed",
         [](const QString& p) {
             // The same layout as the sample files the other tests write, except that the size
             // column is spelled sizf.
             rawSql(p, R"(PRAGMA application_id=1213612593; PRAGMA user_version=1;
CREATE TABLE element(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,
                     name TEXT NOT NULL, key TEXT NOT NULL, kind INTEGER NOT NULL,
                     sizf INTEGER NOT NULL DEFAULT 0, stamp INTEGER NOT NULL DEFAULT 0,
                     UNIQUE(parent, key));
CREATE TABLE chunk(id INTEGER PRIMARY KEY, stream INTEGER NOT NULL, start INTEGER NOT NULL,
                   data BLOB NOT NULL);
CREATE UNIQUE INDEX chunk_position ON chunk(stream, start);)");
         }},
        {"a database of somebody else", [](const QString& p) { rawSql(p, "CREATE TABLE t(x);"); }},
        {"a text file",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("hello, not a storage file");
         }},
        {"an empty file",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f.bdl"));
        c.make(path);
        // Both a transacted read and a direct read-write open must refuse each file with
        // InvalidHeader.
        for (std::uint32_t mode : {Mode::TransactedRead, Mode::ReadWriteExclusive}) {
            auto root = StorageFile::open(path, mode);
            ASSERT_FALSE(root.ok());
            EXPECT_TRUE(is(root.error(), Errc::InvalidHeader))
                << root.error().display().toStdString();
        }
    }
}

TEST(DamagedFiles, DamagedTreesAndSizesGiveDamagedFileErrors) {
    struct Case {
        const char* name;
        const char* sql;
    };
    // Each case changes the compacted sample with one SQL statement; the file still opens, and
    // walking it must meet the change as Damaged.
    const Case cases[] = {
        {"an element that is its own parent",
         "INSERT INTO element(id, parent, name, key, kind) VALUES(0, 0, 'Loop', 'loop', 1)"},
        {"a size of a terabyte", "UPDATE element SET size=1099511627776 WHERE name='Log'"},
        {"a size larger than the bytes", "UPDATE element SET size=size+40000000 WHERE name='Blob'"},
        {"a negative size", "UPDATE element SET size=-5 WHERE name='Log'"},
        {"a line whose length runs past its stream",
         "UPDATE chunk SET data=x'ffffff7f' || substr(data, 5) WHERE start=0 AND "
         "stream=(SELECT id FROM element WHERE name='Log')"},
        {"bytes missing in the middle",
         "DELETE FROM chunk WHERE stream=(SELECT id FROM element WHERE name='Log') AND start>0 AND "
         "start<200"},
        {"an element of no known kind", "UPDATE element SET kind=7 WHERE name='Box'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f.bdl"));
        makeSample(path);
        rawSql(path, c.sql);
        auto root = StorageFile::open(path, Mode::TransactedReadWrite);
        // The open must succeed, because these changes are in rows and not in the header.
        ASSERT_TRUE(root.ok()) << root.error().display().toStdString();
        auto err = walk(*root);
        ASSERT_TRUE(err.has_value()) << "the damage goes unnoticed";
        EXPECT_TRUE(is(*err, Errc::Damaged)) << err->display().toStdString();
        // Copying the whole file elsewhere meets the same damage instead of inventing bytes.
        auto other =
            StorageFile::create(dir.filePath(QStringLiteral("copy.bdl")), Mode::CreateReadWrite);
        // Each top-level element, including Loop when present, is copied into a fresh file; a copy
        // that fails must fail with Damaged.
        for (const QString& name :
             {QStringLiteral("Box"), QStringLiteral("Blob"), QStringLiteral("Loop")}) {
            if (!root->exists(name))
                continue;
            hv::Status copied = root->moveElementTo(name, name, *other, CopyElement);
            if (!copied) {
                EXPECT_TRUE(is(copied.error(), Errc::Damaged))
                    << copied.error().display().toStdString();
            }
        }
        if (root->exists(QStringLiteral("Loop"))) {
            EXPECT_TRUE(is(root->destroyElement(QStringLiteral("Loop")).error(), Errc::Damaged));
        }
    }
}

TEST(DamagedFiles, ACommitMeetingAStrayChunkIsRefusedWhole) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.bdl"));
    makeSample(path);
    // Bytes the file holds past the end its size records: an append lands on them.
    rawSql(path, "INSERT INTO chunk(stream, start, data) SELECT id, size, x'00' FROM element "
                 "WHERE name='Log'");
    // The committed Blob bytes, kept to compare with after the commit is refused.
    QByteArray blobBefore;
    {
        auto root = StorageFile::open(path, Mode::TransactedReadWrite);
        ASSERT_TRUE(root.ok());
        auto blob = root->openStream(QStringLiteral("Blob"), Mode::ReadWriteExclusive);
        blobBefore = *blob->get(0, 3000);
        ASSERT_TRUE(blob->write(10, QByteArray(100, 'z')).ok()); // applied before the append
        auto log = root->openStream(QStringLiteral("Box\\Log"), Mode::ReadWriteExclusive);
        ASSERT_TRUE(log->seekToEnd().ok());
        // 300 lines grow the log past its recorded end, across the planted byte.
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(log->putString(QStringLiteral("appended line %1").arg(i)).ok());
        // The whole commit is refused: the reopened file below shows the earlier blob write gone
        // as well.
        EXPECT_FALSE(root->commit().ok());
    }
    auto root = StorageFile::open(path, Mode::TransactedReadWrite);
    ASSERT_TRUE(root.ok());
    auto blob = root->openStream(QStringLiteral("Blob"), Mode::ReadWriteExclusive);
    EXPECT_EQ(*blob->get(0, 3000), blobBefore);
    auto log = root->openStream(QStringLiteral("Box\\Log"), Mode::ReadExclusive);
    auto lines = log->getStrings();
    ASSERT_TRUE(lines.ok());
    // Still the sample's 40 lines.
    EXPECT_EQ(lines->size(), 40);
    // The file takes the next commit.
    ASSERT_TRUE(blob->write(0, QByteArray(5, 'y')).ok());
    ASSERT_TRUE(root->commit().ok());
    EXPECT_EQ(*blob->get(0, 5), QByteArray(5, 'y'));
}

TEST(DamagedFiles, BulkReadMarksOnlyTheDamagedStream) {
    const struct {
        const char* name;
        const char* sql;
        bool inFirstChunk; // also met by a read of the first chunk only
    } cases[] = {
        {"a size larger than the bytes", "UPDATE element SET size=size+40000000 WHERE name='Log'",
         false},
        {"a negative size", "UPDATE element SET size=-5 WHERE name='Log'", true},
        {"bytes missing in the middle",
         "DELETE FROM chunk WHERE stream=(SELECT id FROM element WHERE name='Log') AND start>0 AND "
         "start<200",
         false},
        {"no first chunk",
         "DELETE FROM chunk WHERE stream=(SELECT id FROM element WHERE name='Log') AND start=0",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f.bdl"));
        // Left uncompacted; a direct root then adds the stream Sound with two lines beside Log.
        makeSampleContents(path);
        {
            auto root = StorageFile::open(path, Mode::ReadWriteExclusive);
            ASSERT_TRUE(root->openStorage(QStringLiteral("Box"), Mode::ReadWriteExclusive)
                            ->createStream(QStringLiteral("Sound"), Mode::CreateReadWrite)
                            ->putStrings({QStringLiteral("kept"), QStringLiteral("whole")})
                            .ok());
        }
        rawSql(path, c.sql);
        // -1 reads every stream whole, 0 only the first chunk of each; cases not met in the first
        // chunk skip the 0 pass.
        for (std::int64_t minBytes : {std::int64_t(-1), std::int64_t(0)}) {
            if (minBytes == 0 && !c.inFirstChunk)
                continue;
            auto root = StorageFile::open(path, Mode::TransactedRead);
            ASSERT_TRUE(root.ok());
            auto heads = root->openStorage(QStringLiteral("Box"), Mode::ReadExclusive)
                             ->readStreams(minBytes);
            ASSERT_TRUE(heads.ok()) << heads.error().display().toStdString();
            // Box holds Log and Sound, in that order: only Log is marked, and Sound comes back
            // whole.
            ASSERT_EQ(heads->size(), 2);
            EXPECT_EQ(heads->at(0).name, QStringLiteral("Log"));
            EXPECT_FALSE(heads->at(0).ok);
            EXPECT_TRUE(is(heads->at(0).error, Errc::Damaged));
            EXPECT_TRUE(heads->at(0).bytes.isEmpty());
            EXPECT_TRUE(heads->at(1).ok);
            EXPECT_EQ(heads->at(1).bytes.size(), 4 + 4 + 4 + 5);
        }
    }
}

// Reads an integer environment variable, falling back when it is unset or not a number.
int envOr(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

// Random damage to a valid file, then everything a caller might do with it. Run longer by hand:
// HALVORAN_FUZZ_ROUNDS=5000 HALVORAN_FUZZ_SEED=n store_tests --gtest_filter='*Fuzz*'
TEST(DamagedFiles, FuzzRandomDamageGivesErrorsOnly) {
    // The seed is masked to 31 bits so it fits the int envOr returns and stays non-negative.
    const quint32 seed = quint32(
        envOr("HALVORAN_FUZZ_SEED", int(QRandomGenerator::global()->generate() & 0x7fffffff)));
    SCOPED_TRACE(seed);
    QRandomGenerator random(seed);
    QTemporaryDir dir;
    const QString sample = dir.filePath(QStringLiteral("sample.bdl"));
    makeSample(sample);
    QFile in(sample);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray original = in.readAll();
    const QString path = dir.filePath(QStringLiteral("f.bdl"));
    const int rounds = envOr("HALVORAN_FUZZ_ROUNDS", 60);
    for (int round = 0; round < rounds; ++round) {
        QByteArray bytes = original;
        // One of four kinds of damage per round.
        switch (random.bounded(4)) {
        case 0: // a few bytes anywhere
            for (int n = 1 + random.bounded(8); n > 0; --n)
                bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
            break;
        case 1: // cut short
            bytes.truncate(random.bounded(int(bytes.size())));
            break;
        case 2: { // a whole page of noise, the header kept
            // The page size as the header gives it (1 stands for 65536).
            const int given = quint8(bytes[16]) << 8 | quint8(bytes[17]);
            const int pageBytes = given == 1 ? 65536 : given;
            // A page from 1 up to the page count minus 1, so page 0, which holds the header, is
            // left alone; 20480 bytes in 4096-byte pages give pages 1 to 4.
            const int page = 1 + random.bounded(int(bytes.size() / pageBytes - 1));
            for (int i = 0; i < pageBytes; ++i)
                bytes[page * pageBytes + i] = char(random.bounded(256));
            break;
        }
        default: // one byte of the records only
            // Only offsets past the 100-byte SQLite header, with a single bit flipped.
            bytes[100 + random.bounded(int(bytes.size()) - 100)] ^= char(1 << random.bounded(8));
        }
        // The -wal and -shm files left by the previous round are removed, so this round's bytes
        // are all the database holds.
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(path + QLatin1String(suffix));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        // Every mode that opens the file is walked; writable roots also try an append, a create, a
        // destroy and a commit, with their results ignored, so only a crash or a hang would fail.
        for (std::uint32_t mode :
             {Mode::TransactedRead, Mode::TransactedReadWrite, Mode::ReadWriteExclusive}) {
            auto root = StorageFile::open(path, mode);
            if (!root)
                continue;
            (void)walk(*root);
            if (Mode::canWrite(mode)) {
                if (auto log =
                        root->openStream(QStringLiteral("Box\\Log"), Mode::ReadWriteExclusive)) {
                    if (log->seekToEnd())
                        (void)log->putString(QStringLiteral("appended"));
                }
                (void)root->createStream(QStringLiteral("New"), Mode::CreateReadWrite);
                (void)root->destroyElement(QStringLiteral("Blob"));
                (void)root->commit(CommitDefault);
            }
        }
        (void)StorageFile::compact(path);
    }
}

TEST(DamagedFiles, FuzzDecodersTakeAnyBytes) {
    const quint32 seed = quint32(
        envOr("HALVORAN_FUZZ_SEED", int(QRandomGenerator::global()->generate() & 0x7fffffff)));
    SCOPED_TRACE(seed);
    QRandomGenerator random(seed);
    // A packed text in which one random byte is replaced each round.
    const QByteArray packed = PackText(QStringLiteral("Dear Tom, see you on Sunday at the lake."));
    auto root = StorageFile::temporary();
    ASSERT_TRUE(root.ok());
    auto stream = root->createStream(QStringLiteral("S"), Mode::CreateReadWrite);
    const int rounds = envOr("HALVORAN_FUZZ_ROUNDS", 60) * 20;
    for (int round = 0; round < rounds; ++round) {
        // Up to 63 random bytes per round.
        QByteArray noise(random.bounded(64), Qt::Uninitialized);
        for (char& c : noise)
            c = char(random.bounded(256));
        QByteArray damaged = packed;
        damaged[random.bounded(int(damaged.size()))] = char(random.bounded(256));
        (void)UnpackText(noise);
        (void)UnpackText(damaged);
        (void)UnpackText(noise +
                         QByteArray::number(random.bounded(99999999)).rightJustified(8, '0'));
        QString digits;
        // Each noise byte becomes a digit from 0 to 9 as input for LineDecode.
        for (char c : noise)
            digits += QChar(u'0' + quint8(c) % 10);
        (void)LineDecode(digits);
        (void)decodeUsageText(noise.leftJustified(35, ' ', true));
        // Stream bytes that claim to be lines.
        ASSERT_TRUE(root->createStream(QStringLiteral("S"), Mode::CreateReadWrite).ok());
        ASSERT_TRUE(stream->write(0, noise).ok());
        stream->seek(0);
        // At most 100 lines, stopping at the first error.
        for (int n = 0; !stream->eof() && n < 100; ++n) {
            if (!stream->getString())
                break;
        }
    }
}

TEST(DamagedFiles, UnpackRefusesLengthsItsBytesCannotHold) {
    // Deflate gives back at most about 1,032 bytes for one: a short body cannot hold a long text.
    QByteArray packed = PackText(QStringLiteral("abc"));
    // The last 8 bytes are replaced with a claimed length of 99999999.
    packed.replace(packed.size() - 8, 8, "99999999");
    EXPECT_EQ(UnpackText(packed).error().number, 13);
    // A text that really compresses that well still comes back.
    const QString zeros(200000, QLatin1Char('0'));
    // 200000 zeros compress very well and still come back, with 10 spaces added after them.
    EXPECT_EQ(UnpackText(PackText(zeros)).valueOr({}), zeros + QString(10, QLatin1Char(' ')));
}

} // namespace
