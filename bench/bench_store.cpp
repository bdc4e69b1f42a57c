// Travel-log appends must cost the same on an empty log and on a long one; the login's first
// reads (open the system file, read a user record) must stay cheap.
#include "store/linecodec.h"
#include "store/storage.h"
#include "store/travellog.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace hv::store;

namespace {

// Shared folder, so log and stream files built for one argument are reused when a benchmark runs
// again in this process.
QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// Builds a user file whose TravelLog storage holds a TravelLog stream with the given number of
// lines. Creation happens in its own block so the creating root is released before the file is
// reopened transacted.
QString userFileWithLog(int lines) {
    const QString path = folder().filePath(QStringLiteral("log%1.bdl").arg(lines));
    if (StorageFile::isStorageFile(path))
        return path;
    {
        auto root = StorageFile::create(path, Mode::CreateReadWrite);
        auto log = root->createStorage(QStringLiteral("TravelLog"), Mode::CreateReadWrite);
        (void)log->createStream(QStringLiteral("TravelLog"), Mode::CreateReadWrite);
    }
    auto tx = StorageFile::open(path, Mode::TransactedReadWrite);
    // The backslash-separated path reaches the stream nested inside the storage.
    auto s = tx->openStream(QStringLiteral("TravelLog\\TravelLog"), Mode::ReadWriteExclusive);
    for (int i = 0; i < lines; ++i)
        (void)s->putString(QStringLiteral("Web: http://www.example.com/page%1 was blocked on "
                                          "12/13/26 10:15 AM")
                               .arg(i));
    (void)tx->commit();
    return path;
}

void BM_AppendTravelLog(benchmark::State& state) {
    // Argument 0 appends to an empty log and argument 100000 to a long one. The goal is equal cost
    // for both.
    const QString path = userFileWithLog(int(state.range(0)));
    const QString line =
        QStringLiteral("Web: http://blocked.example/ was blocked on 12/13/26 10:16 AM");
    for (auto _ : state) {
        if (!AppendTravelLog(path, line))
            state.SkipWithError("append failed");
    }
}
BENCHMARK(BM_AppendTravelLog)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_OpenSystemFileAndReadRecord(benchmark::State& state) {
    const QString path = folder().filePath(QStringLiteral("brindell.bdl"));
    {
        auto root = StorageFile::create(path, Mode::CreateReadWrite);
        auto users = root->createStorage(QStringLiteral("Users"), Mode::CreateReadWrite);
        auto record = users->createStream(QStringLiteral("1"), Mode::CreateReadWrite);
        for (int i = 0; i < 28; ++i)
            (void)record->putString(
                LineEncode(i == 20 ? QStringLiteral("YYYYYYYYYYYYYYYYYYYYYYYY")
                                   : QStringLiteral("line %1 of the record").arg(i)));
    }
    for (auto _ : state) {
        // Each iteration reopens the whole chain (file, Users storage, record) as a login's first
        // reads would.
        auto root = StorageFile::open(path, Mode::TransactedRead);
        auto users = root->openStorage(QStringLiteral("Users"), Mode::ReadExclusive);
        auto record = users->openStream(QStringLiteral("1"), Mode::ReadExclusive);
        int lines = 0;
        while (!record->eof()) {
            benchmark::DoNotOptimize(LineDecode(*record->getString()));
            ++lines;
        }
        if (lines != 28)
            state.SkipWithError("record not read whole");
    }
}
BENCHMARK(BM_OpenSystemFileAndReadRecord)->Unit(benchmark::kMicrosecond);

// A stream written by one large write of 60-byte lines: reading a line and rewriting one in place
// should cost the same in 64 KiB as in 64 MiB (goal: within 2x).
constexpr int LineBytes = 60;

// Each line is a 4-byte native-order length followed by 56 bytes. 64 KiB holds 65536 / 60 = 1092
// lines, and the last 16 bytes stay unused.
QString streamOfSize(std::int64_t bytes) {
    const QString path = folder().filePath(QStringLiteral("large%1.bdl").arg(bytes));
    if (StorageFile::isStorageFile(path))
        return path;
    QByteArray all;
    all.reserve(bytes);
    for (int i = 0; all.size() + LineBytes <= bytes; ++i) {
        // The number is padded on the left with '-' up to 56 bytes, e.g. "----…---7".
        QByteArray line = QByteArray::number(i).rightJustified(LineBytes - 4, '-');
        const quint32 n = quint32(line.size());
        all += QByteArray(reinterpret_cast<const char*>(&n), 4) + line;
    }
    auto root = StorageFile::create(path, Mode::CreateReadWrite);
    auto s = root->createStream(QStringLiteral("Large"), Mode::CreateReadWrite);
    (void)s->write(0, all);
    return path;
}

void BM_ReadLineAfterLargeWrite(benchmark::State& state) {
    auto root = StorageFile::open(streamOfSize(state.range(0)), Mode::ReadWriteExclusive);
    auto s = root->openStream(QStringLiteral("Large"), Mode::ReadWriteExclusive);
    // The line count comes from the stream's size, so it matches the lines streamOfSize wrote.
    const std::int64_t lines = *s->getSize() / LineBytes;
    std::int64_t k = 0;
    for (auto _ : state) {
        // Steps k through scattered line indices, always in [0, lines). With 1092 lines, k goes 0,
        // then 13, then 13 * 7919 + 13 = 102960, and 102960 mod 1092 = 312.
        k = (k * 7919 + 13) % lines;
        s->seek(k * LineBytes);
        auto line = s->getString();
        // Every line holds 56 characters, so any other size or a failed read counts as a failure.
        if (!line || line->size() != LineBytes - 4)
            state.SkipWithError("line not read");
    }
}
BENCHMARK(BM_ReadLineAfterLargeWrite)->Arg(64 << 10)->Arg(64 << 20)->Unit(benchmark::kMicrosecond);

void BM_RewriteLineAfterLargeWrite(benchmark::State& state) {
    auto root = StorageFile::open(streamOfSize(state.range(0)), Mode::ReadWriteExclusive);
    auto s = root->openStream(QStringLiteral("Large"), Mode::ReadWriteExclusive);
    const std::int64_t lines = *s->getSize() / LineBytes;
    // 56 characters, the same length as the line being replaced.
    const QString text(LineBytes - 4, QLatin1Char('r'));
    std::int64_t k = 0;
    for (auto _ : state) {
        k = (k * 7919 + 13) % lines;
        s->seek(k * LineBytes);
        if (!s->putString(text))
            state.SkipWithError("rewrite failed");
    }
}
BENCHMARK(BM_RewriteLineAfterLargeWrite)
    ->Arg(64 << 10)
    ->Arg(64 << 20)
    ->Unit(benchmark::kMicrosecond);

// Roots that each appended a line, committed one after the other: the second commit should cost
// no more than its own write (goal: two within 5 ms of one, on a disk that syncs in a few ms).
void BM_CommitRootsThatAppended(benchmark::State& state) {
    // Every iteration appends to the same 100-line log, so the log grows by one line per root per
    // iteration.
    const QString path = userFileWithLog(100);
    const QString line =
        QStringLiteral("Web: http://blocked.example/ was blocked on 12/13/26 10:16 AM");
    for (auto _ : state) {
        // All roots stay open until every append is done, so the commits run one after the other
        // over roots that have all written.
        std::vector<Storage> roots;
        for (int r = 0; r < state.range(0); ++r) {
            auto root = StorageFile::open(path, Mode::TransactedReadWrite);
            auto log =
                root->openStream(QStringLiteral("TravelLog\\TravelLog"), Mode::ReadWriteExclusive);
            if (!log || !log->seekToEnd() || !log->putString(line))
                state.SkipWithError("append failed");
            roots.push_back(*root);
        }
        for (Storage& root : roots) {
            if (!root.commit())
                state.SkipWithError("commit failed");
        }
    }
}
// Argument 1 gives one commit and argument 2 gives two. The goal compares their times.
BENCHMARK(BM_CommitRootsThatAppended)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // The Qt application object is created before the benchmarks run.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
