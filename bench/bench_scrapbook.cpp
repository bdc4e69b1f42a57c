// The scrapbook's goals: listing a 10,000-member archive under 100 ms; extracting a 100 MiB
// archive within 1.3 times the time `unzip -o` takes for it in the same run; storing a 100 MiB
// download and saving it back out with the resident memory growing by under 20 MiB.
#include "scrapbook/downloads.h"
#include "scrapbook/storedfiles.h"
#include "scrapbook/ziparchive.h"
#include "store/storage.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using namespace hv::scrapbook;

namespace {

// Shared by every benchmark in this file. The folder is static, so archives written by one run are
// found by name and reused by later runs. QTemporaryDir deletes the folder when the process exits.
QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// Text of words picked at random: deflates about as well as ordinary documents do.
QByteArray prose(qsizetype size, quint32 seed) {
    // Twenty entries, so gen.bounded(20) picks indices 0..19. The newline entry gives the text
    // line breaks.
    static const char* words[] = {"family", "internet", "suite",  "garden", "picture",
                                  "letter", "holiday",  "school", "the",    "and",
                                  "of",     "a",        "with",   "report", "zebra",
                                  "quartz", "7",        "42",     "2026",   "\n"};
    QRandomGenerator gen(seed);
    QByteArray out;
    // The loop can overshoot by at most one word plus its space. The longest word is 8 bytes, so
    // the overshoot is 9 bytes, and the extra 16 bytes of room cover it.
    out.reserve(size + 16);
    while (out.size() < size) {
        out += words[gen.bounded(int(std::size(words)))];
        out += ' ';
    }
    // Cuts off the overshoot so the result is exactly size bytes. For size 0 the loop never runs
    // and the result is empty.
    out.truncate(size);
    return out;
}

// Each member's data depends only on its index. With memberSize 0 a member stores just its decimal
// index, which keeps the 10,000-member listing archive tiny.
bool writeArchive(const QString& path, int members, qsizetype memberSize) {
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    for (int i = 0; i < members; ++i) {
        const QByteArray data =
            memberSize > 0 ? prose(memberSize, quint32(i)) : QByteArray::number(i);
        // The fourth argument of zip_source_buffer, 1, hands the malloc'd copy to libzip to free.
        // libzip reads the source only at zip_close, after data has gone out of scope, so data
        // cannot be passed directly.
        void* copy = std::malloc(size_t(data.size()));
        std::memcpy(copy, data.constData(), size_t(data.size()));
        zip_source_t* source = zip_source_buffer(z, copy, zip_uint64_t(data.size()), 1);
        // i % 20 spreads the members over 20 folders. For example, i = 45 becomes
        // "folder5/member45.txt".
        const QByteArray name = QStringLiteral("folder%1/member%2.txt").arg(i % 20).arg(i).toUtf8();
        if (!source || zip_file_add(z, name.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // Abandons the archive without writing it and reports failure.
            zip_discard(z);
            return false;
        }
    }
    // libzip compresses and writes every member here. A nonzero result means the archive was not
    // written.
    return zip_close(z) == 0;
}

// The name encodes both parameters, e.g. a100x1048576.zip, so each shape is built once per
// process. An empty string means the archive could not be written.
QString archiveOf(int members, qsizetype memberSize) {
    const QString path =
        folder().filePath(QStringLiteral("a%1x%2.zip").arg(members).arg(memberSize));
    if (!QFile::exists(path) && !writeArchive(path, members, memberSize))
        return {};
    return path;
}

void BM_ListTenThousandMembers(benchmark::State& state) {
    const QString path = archiveOf(10000, 0);
    if (path.isEmpty()) {
        state.SkipWithError("archive not written");
        return;
    }
    // Every iteration lists the whole archive. A result that is missing or has a member count
    // other than 10,000 marks the run as failed.
    for (auto _ : state) {
        auto members = listZip(path);
        if (!members || members->size() != 10000)
            state.SkipWithError("listing failed");
        benchmark::DoNotOptimize(members);
    }
}
BENCHMARK(BM_ListTenThousandMembers)->Unit(benchmark::kMillisecond);

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Each iteration extracts the archive with the scrapbook and with `unzip -o` into fresh folders;
// the iteration's time is the scrapbook's, and the ratio of the two totals is reported.
void BM_Extract100MiBAgainstUnzip(benchmark::State& state) {
    // 100 members of 1 << 20 bytes each make the 100 MiB archive.
    const QString path = archiveOf(100, 1 << 20);
    if (path.isEmpty()) {
        state.SkipWithError("archive not written");
        return;
    }
    double ours = 0;
    double theirs = 0;
    int round = 0;
    for (auto _ : state) {
        // round is incremented only after b's name is built, so both folders of one round share an
        // index, e.g. ours0 and unzip0.
        const QString a = folder().filePath(QStringLiteral("ours%1").arg(round));
        const QString b = folder().filePath(QStringLiteral("unzip%1").arg(round++));
        QDir().mkpath(a);
        QDir().mkpath(b);
        const auto t0 = std::chrono::steady_clock::now();
        auto report = extractZip(path, a, {}, {});
        const auto t1 = std::chrono::steady_clock::now();
        // QProcess::execute blocks until unzip exits and returns its exit code. The flags are -o
        // to overwrite, -q for quiet and -d for the destination folder.
        const int code =
            QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-o"), QStringLiteral("-q"),
                                                        path, QStringLiteral("-d"), b});
        const auto t2 = std::chrono::steady_clock::now();
        // break ends the loop. The counters below then use only rounds that completed, and if none
        // did, theirs stays 0 and no counters are set.
        if (!report || report->written.size() != 100 || code != 0) {
            state.SkipWithError("extraction failed (is unzip installed?)");
            break;
        }
        ours += seconds(t1 - t0);
        theirs += seconds(t2 - t1);
        // With UseManualTime this value alone is the iteration's time, so unzip's run does not
        // count toward the reported time.
        state.SetIterationTime(seconds(t1 - t0));
        QDir(a).removeRecursively();
        QDir(b).removeRecursively();
    }
    if (theirs > 0) {
        // unzip_ms is unzip's mean time per round. For example, ours = 3.9 s and theirs = 3.0 s
        // give ratio_to_unzip = 1.3, which is exactly the goal.
        state.counters["unzip_ms"] = 1000 * theirs / round;
        state.counters["ratio_to_unzip"] = ours / theirs;
    }
}
BENCHMARK(BM_Extract100MiBAgainstUnzip)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Finds the /proc/self/status line that starts with field and returns its number, which that file
// gives in kB. It returns 0 when the field or the file is missing.
long residentKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    }
    return 0;
}

void BM_StoreAndSave100MiB(benchmark::State& state) {
    // 100 chunks of 1 MiB, each seeded differently, make the 100 MiB download.
    const QString incoming = folder().filePath(QStringLiteral("download.bin"));
    {
        QFile f(incoming);
        if (!f.open(QIODevice::WriteOnly)) {
            state.SkipWithError("no download file");
            return;
        }
        for (int i = 0; i < 100; ++i)
            f.write(prose(1 << 20, quint32(1000 + i)));
    }
    const QString files = folder().filePath(QStringLiteral("1F.bdl"));
    const QString out = folder().filePath(QStringLiteral("saved.bin"));
    long growth = 0;
    for (auto _ : state) {
        // The stored-files file is created anew each iteration, so each store starts from the same
        // empty state.
        if (!hv::store::StorageFile::create(files, hv::store::Mode::CreateWrite)) {
            state.SkipWithError("no stored-files file");
            break;
        }
        // The peak resident size starts again from what is resident now.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = residentKiB("VmRSS:");
        auto stored = StoreFileItem(files, incoming, QStringLiteral("download.bin"));
        const CopyResult saved = copyItemToFile(files, QStringLiteral("download.bin"), out, 65536);
        // VmHWM is the peak since the reset above. For example, a VmRSS of 50,000 before and a
        // peak of 62,000 grow by 12,000 KiB, about 11.7 MiB. The largest growth over all
        // iterations is kept.
        growth = std::max(growth, residentKiB("VmHWM:") - before);
        if (!stored || !saved.ok() || QFile(out).size() != QFile(incoming).size()) {
            state.SkipWithError("store or save failed");
            break;
        }
    }
    // Converts KiB to MiB. If the loop fails before any measurement, the counter stays 0.
    state.counters["rss_growth_MiB"] = double(growth) / 1024.0;
}
BENCHMARK(BM_StoreAndSave100MiB)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies main for this file's benchmarks.
BENCHMARK_MAIN();
