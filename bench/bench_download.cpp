// A 200 MiB download from the loopback HTTP server, against `curl -o` of the same address in the
// same run, and the resident memory the download adds while it runs.
// Goals: within 1.2x of curl's time; resident memory growing by under 20 MiB.
#include "servers/http/httpserver.h"
#include "web/downloadtransfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// 209,715,200 bytes; requested from the server as the size and required of both downloads.
constexpr qint64 Size = 200LL * 1024 * 1024;

// A line of /proc/self/status in KiB.
long statusKiB(const char* key) {
    // Works on Linux only. The number is parsed after the key: std::stol skips the blanks and
    // stops at " kB", so "VmRSS:   51234 kB" gives 51234. The result is -1 when no line starts
    // with the key.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size()));
    }
    return -1;
}

hv::testserver::HttpServer& server() {
    static hv::testserver::HttpServer s;
    // A static, so the server starts once; when it fails to start, every call prints its error
    // text and still returns it.
    static const bool started = s.start();
    if (!started)
        std::fprintf(stderr, "the HTTP test server did not start: %s\n", qPrintable(s.errorText()));
    return s;
}

// Wall time of one curl run, waited for without a timeout; -1 unless curl exited with 0 and wrote
// exactly Size bytes.
double curlSeconds(const QString& url, const QString& file) {
    QElapsedTimer clock;
    clock.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), file, url});
    curl.waitForFinished(-1);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    return curl.exitCode() == 0 && QFileInfo(file).size() == Size ? seconds : -1;
}

// The suite's own way: the transfer on its worker thread, progress reported to this thread's
// event loop as the download window receives it.
double transferSeconds(const QString& url, const QString& file, hv::web::TransferResult& result) {
    hv::web::Transfer transfer;
    QEventLoop loop;
    // Connected before start so the finished signal cannot be missed; the lambda stores the result
    // and ends the nested loop.
    QObject::connect(&transfer, &hv::web::Transfer::finished, &loop,
                     [&](const hv::web::TransferResult& r) {
                         result = r;
                         loop.quit();
                     });
    QElapsedTimer clock;
    clock.start();
    hv::web::TransferRequest request;
    request.url = url;
    request.localFile = file;
    request.createExclusively = true;
    transfer.start(request);
    // Runs this thread's events until finished arrives, so progress and the sampler's timeouts are
    // delivered during the transfer.
    loop.exec();
    return double(clock.nsecsElapsed()) / 1e9;
}

void BM_Download200MiB(benchmark::State& state) {
    const QString url = server().url(QStringLiteral("/big?size=%1").arg(Size));
    QTemporaryDir dir;
    // bestRatio starts high so the first iteration's ratio replaces it.
    double curlTotal = 0, oursTotal = 0, bestRatio = 1e9;
    long growthKiB = 0;
    for (auto _ : state) {
        const QString curlFile = dir.filePath(QStringLiteral("curl.bin"));
        const QString ourFile = dir.filePath(QStringLiteral("ours.bin"));
        QFile::remove(curlFile);
        QFile::remove(ourFile);
        const double curl = curlSeconds(url, curlFile);
        // Removed before our transfer starts, so only one 200 MiB file is on disk at a time.
        QFile::remove(curlFile);

        const long before = statusKiB("VmRSS:");
        long peak = before;
        hv::web::TransferResult result;
        // Sample the resident size while the transfer runs.
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, &sampler,
                         [&] { peak = std::max(peak, statusKiB("VmRSS:")); });
        // Fires every 20 ms, but only while transferSeconds runs its event loop on this thread.
        sampler.start(20);
        const double ours = transferSeconds(url, ourFile, result);
        sampler.stop();
        // One last sample taken after the transfer, so the peak also covers its end.
        peak = std::max(peak, statusKiB("VmRSS:"));
        QFile::remove(ourFile);

        // Any failed download ends the whole benchmark rather than only this iteration.
        if (curl <= 0 || result.end != hv::web::TransferEnd::Complete || result.bytes != Size) {
            state.SkipWithError("a download did not complete");
            return;
        }
        // With manual time, the reported time is our transfer's alone; curl's run and the memory
        // sampling are left out.
        state.SetIterationTime(ours);
        curlTotal += curl;
        oursTotal += ours;
        // For example, 2.4 s against curl's 2.0 s gives 1.2.
        bestRatio = std::min(bestRatio, ours / curl);
        // The growth reported is the largest over all iterations of the peak minus the size
        // measured just before the transfer.
        growthKiB = std::max(growthKiB, peak - before);
    }
    const double n = double(state.iterations());
    state.counters["curl_s"] = curlTotal / n;
    state.counters["ours_s"] = oursTotal / n;
    // Taken from the totals, so longer iterations weigh more than in an average of ratios.
    state.counters["ratio_to_curl"] = oursTotal / curlTotal;
    state.counters["best_ratio"] = bestRatio;
    state.counters["rss_growth_MiB"] = double(growthKiB) / 1024.0;
    state.SetBytesProcessed(int64_t(state.iterations()) * Size);
}
BENCHMARK(BM_Download200MiB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Only printed for the reader to compare with the counters; nothing here checks them.
    std::printf("\nGoals: ratio_to_curl < 1.2, rss_growth_MiB < 20\n");
    return 0;
}
