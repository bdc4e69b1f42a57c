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

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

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
    auto s = tx->openStream(QStringLiteral("TravelLog\\TravelLog"), Mode::ReadWriteExclusive);
    for (int i = 0; i < lines; ++i)
        (void)s->putString(QStringLiteral("Web: http://www.example.com/page%1 was blocked on "
                                          "12/13/26 10:15 AM").arg(i));
    (void)tx->commit();
    return path;
}

void BM_AppendTravelLog(benchmark::State& state) {
    const QString path = userFileWithLog(int(state.range(0)));
    const QString line = QStringLiteral("Web: http://blocked.example/ was blocked on 12/13/26 10:16 AM");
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
            (void)record->putString(LineEncode(i == 20 ? QStringLiteral("YYYYYYYYYYYYYYYYYYYYYYYY")
                                                       : QStringLiteral("line %1 of the record").arg(i)));
    }
    for (auto _ : state) {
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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
