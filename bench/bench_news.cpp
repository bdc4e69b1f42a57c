// The news reader's two big transfers against a plain socket client reading the same replies
// from the same loopback server in the same run: the full list of 100,000 groups fetched,
// filtered with the 10,365-word table and stored; and the overview of 10,000 articles turned
// into grid rows. Goal: within 1.5 times the plain client (and the list under 1 s in all).
// Storing the list alone is measured too: it should be a small part of that second.
// The parts the plain client does not do are measured alone as well, to show where the rest of
// the time goes: the fetch without filter or store, the filter on a list already received, and
// the grid rows made from entries already received, decoded only and decoded and masked.
// The overview goal is measured as the program runs it (fetch, decoding and masking on a worker
// thread, the rows handed to the window's thread); the same work on one thread is printed too.
// A shared machine's speed changes from one second to the next, more than the goals' margin, so
// the goals' ratios come from runs in which the plain client and ours alternate, each pair under
// the same load; the ratios of the two timed apart are printed beside them.

#include "filter/engine.h"
#include "filter/ratingstore.h"
#include "news/articles.h"
#include "news/grouplist.h"
#include "news/headerhandoff.h"
#include "news/newsfetch.h"
#include "news/newsworker.h"
#include "store/storage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "benchgoals.h"
#include "benchtables.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <random>
#include <unistd.h>

using namespace hv::news;
using namespace hv::filter;
using hv::Result;
using hv::Status;

namespace {

constexpr int Groups = 100000;
constexpr int Articles = 10000;

// The replies, made once: LIST with 100,000 groups, OVER lines of 10,000 articles.
struct Replies {
    QByteArray list;
    QList<QByteArray> over; // index = number - 1
    Replies() {
        static const char* tops[] = {"comp", "rec", "sci", "alt", "misc", "soc", "news", "talk"};
        static const char* words[] = {"lang",    "games",   "music",   "pets",  "garden", "travel",
                                      "cooking", "history", "physics", "radio", "movies", "books",
                                      "cars",    "sports",  "photo",   "linux"};
        std::mt19937 rng(5);
        list = "215 list of newsgroups follows\r\n";
        for (int i = 0; i < Groups; ++i) {
            QByteArray name = tops[rng() % 8];
            const int parts = 1 + int(rng() % 3);
            for (int p = 0; p < parts; ++p)
                name += QByteArray(".") + words[rng() % 16];
            name += '.' + QByteArray::number(i);
            list += name + ' ' + QByteArray::number(rng() % 90000 + 10000) + " 0000001 y\r\n";
        }
        list += ".\r\n";
        for (int n = 1; n <= Articles; ++n)
            over << QByteArray::number(n) + "\tRe: a question about " + words[rng() % 16] +
                        " number " + QByteArray::number(n) +
                        "\tSome Body <some.body@example.org>\tMon, 7 Dec 2026 10:" +
                        QByteArray::number(10 + n % 50) + ":00 +0000\t<" + QByteArray::number(n) +
                        "@example.org>\t\t2345\t" + QByteArray::number(20 + n % 40);
    }
};

const Replies& replies() {
    static const Replies r;
    return r;
}

// A loopback server that answers the commands both clients send, one connection at a time.
class Server {
public:
    Server() {
        server_.listen(QHostAddress::LocalHost, 0);
        port_ = server_.serverPort();
        thread_.reset(QThread::create([this] { serve(); }));
        server_.moveToThread(thread_.get());
        thread_->start();
    }
    ~Server() {
        stop_ = true;
        thread_->wait();
    }
    quint16 port() const { return port_; }

private:
    void serve() {
        while (!stop_) {
            if (!server_.waitForNewConnection(50))
                continue;
            std::unique_ptr<QTcpSocket> s(server_.nextPendingConnection());
            s->setParent(nullptr);
            s->write("200 bench server ready\r\n");
            while (!stop_ && s->state() == QAbstractSocket::ConnectedState) {
                if (!s->canReadLine() && !s->waitForReadyRead(50))
                    continue;
                while (s->canReadLine()) {
                    const QByteArray cmd = s->readLine().trimmed();
                    s->write(answer(cmd));
                    while (s->bytesToWrite() > 0 && s->waitForBytesWritten(1000)) {
                    }
                    if (cmd == "QUIT")
                        s->disconnectFromHost();
                }
            }
        }
    }
    QByteArray answer(const QByteArray& cmd) {
        if (cmd == "CAPABILITIES")
            return "101 caps\r\nVERSION 2\r\nREADER\r\nLIST ACTIVE NEWSGROUPS\r\nOVER\r\n.\r\n";
        if (cmd == "LIST ACTIVE" || cmd == "LIST")
            return replies().list;
        if (cmd.startsWith("GROUP "))
            return "211 " + QByteArray::number(Articles) + " 1 " + QByteArray::number(Articles) +
                   " bench.group\r\n";
        if (cmd.startsWith("OVER ")) {
            const QList<QByteArray> r = cmd.mid(5).split('-');
            const int low = std::max(1, r.value(0).toInt());
            const int high = std::min(Articles, r.value(1).toInt());
            QByteArray out = "224 overview\r\n";
            for (int n = low; n <= high; ++n)
                out += replies().over[n - 1] + "\r\n";
            return out + ".\r\n";
        }
        if (cmd == "QUIT")
            return "205 bye\r\n";
        return "500 what?\r\n";
    }
    QTcpServer server_;
    quint16 port_ = 0;
    std::unique_ptr<QThread> thread_;
    std::atomic_bool stop_{false};
};

// The yardstick: a plain blocking socket that reads a multi-line reply to its end.
qint64 plainClient(quint16 port, const QByteArray& command) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    s.waitForConnected();
    while (!s.canReadLine())
        s.waitForReadyRead();
    s.readLine();
    s.write(command + "\r\n");
    qint64 lines = 0;
    for (;;) {
        while (!s.canReadLine())
            if (!s.waitForReadyRead(5000))
                return lines;
        const QByteArray l = s.readLine();
        if (l == ".\r\n")
            break;
        ++lines;
    }
    s.write("QUIT\r\n");
    s.waitForBytesWritten();
    return lines;
}

NntpSettings local(quint16 port) {
    NntpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    return s;
}

struct Fixture {
    Fixture() : tables(hv::bench::tables10365()), engine(tables) {}
    Server server;
    SessionFilter tables;
    MatchEngine engine;
    QTemporaryDir dir;
    NewsThreads newsThreads; // as the news windows keep theirs
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_GroupList_PlainSocket(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(plainClient(f.server.port(), "LIST ACTIVE"));
    state.SetItemsProcessed(state.iterations() * Groups);
}

// Where one fetch of the list spent its time, in nanoseconds.
struct ListTimes {
    qint64 total = 0;
    qint64 store = 0;  // staging the names, while the list arrives
    qint64 commit = 0; // NewsInfo and the commit
    qint64 close = 0;  // closing the file, with its checkpoint
    qint64 kept = 0;
};

// As the list window does it: each block filtered while the next arrives and its names staged,
// then one commit, then the file closed.
std::optional<ListTimes> fetchFilterStore(Fixture& f, const QString& userFile) {
    ListTimes out;
    QElapsedTimer t;
    t.start();
    qint64 committed = 0;
    {
        NntpClient client(local(f.server.port()));
        (void)client.connectToServer();
        Result<FilteredListWriter> writer = FilteredListWriter::open(userFile, false);
        if (!writer)
            return std::nullopt;
        GroupListFilter names(NewsFilter::of(&f.engine, f.tables));
        names.sendRecordsTo([&](const NameRecords& block) {
            out.kept += block.count;
            const qint64 from = t.nsecsElapsed();
            const Status s = writer->add(block);
            out.store += t.nsecsElapsed() - from;
            return s;
        });
        (void)fetchGroupList(client, std::nullopt, names, {});
        client.quit();
        (void)names.takeNames();
        const qint64 received = t.nsecsElapsed();
        if (!names.status() || !writer->finish(QDateTime::currentDateTime(), 0))
            return std::nullopt;
        committed = t.nsecsElapsed();
        out.commit = committed - received;
    } // the writer's handles go: the file is closed
    out.total = t.nsecsElapsed();
    out.close = out.total - committed;
    return out;
}

QString listFile(Fixture& f) {
    const QString userFile = f.dir.filePath(QStringLiteral("1.bdl"));
    if (!QFile::exists(userFile))
        (void)hv::store::StorageFile::create(userFile, hv::store::Mode::CreateReadWrite,
                                             hv::store::Pages::Large);
    return userFile;
}

void BM_GroupList_FetchFilterStore(benchmark::State& state) {
    Fixture& f = fixture();
    const QString userFile = listFile(f);
    ListTimes sum;
    for (auto _ : state) {
        const std::optional<ListTimes> one = fetchFilterStore(f, userFile);
        if (!one) {
            state.SkipWithError("not stored");
            break;
        }
        sum.store += one->store;
        sum.commit += one->commit;
        sum.close += one->close;
        sum.kept = one->kept;
    }
    const double n = double(state.iterations()) * 1e6;
    state.counters["kept"] = double(sum.kept);
    state.counters["store_ms"] = double(sum.store) / n;
    state.counters["commit_ms"] = double(sum.commit) / n;
    state.counters["close_ms"] = double(sum.close) / n;
    state.SetItemsProcessed(state.iterations() * Groups);
}

// A goal's comparison on a shared machine, whose speed changes from one second to the next:
// the plain client and ours alternate, each pair run under the same load, the plain client
// first in every other pair. The ratio is that of their summed times. ours gives its time in
// nanoseconds, or none when it failed.
void runPaired(benchmark::State& state, const QByteArray& plainCommand,
               const std::function<std::optional<qint64>()>& ours) {
    Fixture& f = fixture();
    qint64 plainNs = 0, oursNs = 0;
    bool plainFirst = true;
    for (auto _ : state) {
        const auto plain = [&] {
            QElapsedTimer t;
            t.start();
            benchmark::DoNotOptimize(plainClient(f.server.port(), plainCommand));
            plainNs += t.nsecsElapsed();
        };
        if (plainFirst)
            plain();
        const std::optional<qint64> ns = ours();
        if (!ns) {
            state.SkipWithError("failed");
            break;
        }
        oursNs += *ns;
        if (!plainFirst)
            plain();
        plainFirst = !plainFirst;
    }
    const double n = double(state.iterations()) * 1e6;
    state.counters["plain_ms"] = double(plainNs) / n;
    state.counters["ours_ms"] = double(oursNs) / n;
    state.counters["ratio"] = plainNs > 0 ? double(oursNs) / double(plainNs) : 0;
}

void BM_GroupList_Paired(benchmark::State& state) {
    Fixture& f = fixture();
    const QString userFile = listFile(f);
    runPaired(state, "LIST ACTIVE", [&]() -> std::optional<qint64> {
        const std::optional<ListTimes> one = fetchFilterStore(f, userFile);
        return one ? std::optional<qint64>(one->total) : std::nullopt;
    });
}

// The 100,000 names of the list, unfiltered.
const QStringList& allNames() {
    static const QStringList names = [] {
        QStringList out;
        for (const QByteArray& line : replies().list.split('\n'))
            if (const qsizetype space = line.indexOf(' '); space > 0 && !line.startsWith("215 "))
                out << QString::fromLatin1(line.left(space));
        return out;
    }();
    return names;
}

// Storing the 100,000 names of the list, as the list window does after the filter.
void BM_GroupList_Store(benchmark::State& state) {
    Fixture& f = fixture();
    const QString userFile = f.dir.filePath(QStringLiteral("2.bdl"));
    (void)hv::store::StorageFile::create(userFile, hv::store::Mode::CreateReadWrite,
                                         hv::store::Pages::Large);
    const QStringList& names = allNames();
    for (auto _ : state) {
        if (!storeFilteredList(userFile, names, false, QDateTime::currentDateTime(), 0))
            state.SkipWithError("not stored");
    }
    state.counters["names"] = double(names.size());
    state.SetItemsProcessed(state.iterations() * names.size());
}

// What the disk itself asks for durable bytes, which no storing can go below: a file written
// and synced once. Arg 0: as many bytes as FilteredList holds for the 100,000 names; otherwise
// that many bytes (one sync of a single page).
void BM_GroupList_DiskFloor(benchmark::State& state) {
    Fixture& f = fixture();
    qint64 size = state.range(0);
    if (size == 0) {
        const QString userFile = f.dir.filePath(QStringLiteral("3.bdl"));
        (void)hv::store::StorageFile::create(userFile, hv::store::Mode::CreateReadWrite);
        (void)storeFilteredList(userFile, allNames(), false, QDateTime::currentDateTime(), 0);
        auto root = hv::store::StorageFile::open(userFile, hv::store::Mode::TransactedRead);
        auto list = root ? root->openStream(QStringLiteral("News\\FilteredList"),
                                            hv::store::Mode::ReadExclusive)
                         : Result<hv::store::Stream>(root.error());
        size = list ? list->getSize().valueOr(0) : 0;
    }
    const QByteArray bytes(qsizetype(size), 'x');
    const QByteArray path = f.dir.filePath(QStringLiteral("floor.bin")).toLocal8Bit();
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() ||
            ::fdatasync(fd) != 0)
            state.SkipWithError("not written");
        if (fd >= 0)
            ::close(fd);
    }
    state.counters["bytes"] = double(size);
}

// The same fetch without a filter or storing: what the client and the name picking cost.
void BM_GroupList_FetchOnly(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        NntpClient client(local(f.server.port()));
        (void)client.connectToServer();
        GroupListFilter names(NewsFilter{});
        qint64 kept = 0;
        names.sendRecordsTo([&](const NameRecords& block) {
            kept += block.count;
            return Status{};
        });
        (void)fetchGroupList(client, std::nullopt, names, {});
        client.quit();
        (void)names.takeNames();
        benchmark::DoNotOptimize(kept);
    }
    state.SetItemsProcessed(state.iterations() * Groups);
}

// The filter and the name picking alone, on the list already received: what the plain client
// does not do at all.
void BM_GroupList_FilterOnly(benchmark::State& state) {
    Fixture& f = fixture();
    const QList<QByteArray> lines = replies().list.split('\n');
    qint64 kept = 0;
    for (auto _ : state) {
        GroupListFilter names(NewsFilter::of(&f.engine, f.tables));
        kept = 0;
        names.sendRecordsTo([&](const NameRecords& block) {
            kept += block.count;
            return Status{};
        });
        for (const QByteArray& l : lines)
            names.addLine(l.endsWith('\r') ? QByteArrayView(l).chopped(1) : QByteArrayView(l));
        (void)names.takeNames();
    }
    state.counters["kept"] = double(kept);
    state.SetItemsProcessed(state.iterations() * Groups);
}

void BM_Overview_PlainSocket(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            plainClient(f.server.port(), "OVER 1-" + QByteArray::number(Articles)));
    state.SetItemsProcessed(state.iterations() * Articles);
}

struct NoLog final : NewsPorts {
    QDateTime now() const override { return {}; }
    void appendTravelLog(const QString&) override {}
};

// As the group window does it: a NewsWorker fetches the headers, decodes them into rows and
// leaves out the blocked subjects on its own thread, and hands the blocks to this (the window's)
// thread, which writes the travel-log lines. Timed from the start until the last rows have
// arrived here; nanoseconds, or none when the fetch failed.
std::optional<qint64> overviewRows(Fixture& f, NewsPorts& ports, qint64& rows) {
    const NewsFilter filter = NewsFilter::of(&f.engine, f.tables);
    const QString group = QStringLiteral("bench.group");
    QElapsedTimer t;
    t.start();
    rows = 0;
    qint64 lastShown = 0;
    bool ok = false;
    // The rows stay, as the grid keeps them while the group is shown.
    QList<QList<ArticleRow>> shown;
    QEventLoop loop;
    NewsWorker worker(f.newsThreads);
    QObject::connect(&worker, &NewsWorker::finished, &loop, [&](const hv::Error&, bool done) {
        ok = done;
        loop.quit();
    });
    auto handoff = std::make_shared<HeaderHandoff>();
    const auto takeWaiting = [&, handoff] {
        if (std::optional<HeaderHandoff::Batch> batch = handoff->take()) {
            logBlockedRows(batch->blocked, group, ports);
            rows += batch->rows.size();
            shown.append(std::move(batch->rows));
            lastShown = t.nsecsElapsed();
        }
    };
    QTimer showWaiting;
    showWaiting.setInterval(250);
    QObject::connect(&showWaiting, &QTimer::timeout, &loop, takeWaiting);
    worker.start(local(f.server.port()), [&](NntpClient& c, const NewsWorker::Report& report) {
        const Status s =
            fetchHeaders(c, group, {Articles, 1}, [&](std::span<const Overview> block, qint64 low) {
                qsizetype blocked = 0;
                QList<ArticleRow> made = blockRows(block, filter, &blocked);
                if (handoff->add(std::move(made), blocked, block.size(), low))
                    report.toOwner(takeWaiting);
            });
        if (handoff->end())
            report.toOwner(takeWaiting);
        return s;
    });
    showWaiting.start();
    loop.exec();
    return ok ? std::optional<qint64>(lastShown) : std::nullopt;
}

void BM_Overview_Rows(benchmark::State& state) {
    Fixture& f = fixture();
    NoLog ports;
    qint64 rows = 0;
    for (auto _ : state) {
        const std::optional<qint64> ns = overviewRows(f, ports, rows);
        if (!ns) {
            state.SkipWithError("not fetched");
            break;
        }
        state.SetIterationTime(double(*ns) / 1e9);
    }
    state.counters["rows"] = double(rows);
    state.SetItemsProcessed(state.iterations() * Articles);
}

// The overview goal's comparison, paired as the list's.
void BM_Overview_Paired(benchmark::State& state) {
    Fixture& f = fixture();
    NoLog ports;
    qint64 rows = 0;
    runPaired(state, "OVER 1-" + QByteArray::number(Articles),
              [&] { return overviewRows(f, ports, rows); });
}

// The same work on this thread alone, without a worker: for comparison.
void BM_Overview_RowsOneThread(benchmark::State& state) {
    Fixture& f = fixture();
    NoLog ports;
    const NewsFilter filter = NewsFilter::of(&f.engine, f.tables);
    qint64 rows = 0;
    for (auto _ : state) {
        NntpClient client(local(f.server.port()));
        (void)client.connectToServer();
        rows = 0;
        (void)fetchHeaders(client, QStringLiteral("bench.group"), {Articles, 1},
                           [&](std::span<const Overview> block, qint64) {
                               qsizetype blocked = 0;
                               const QList<ArticleRow> made = blockRows(block, filter, &blocked);
                               logBlockedRows(blocked, QStringLiteral("bench.group"), ports);
                               rows += made.size();
                           });
        client.quit();
    }
    state.counters["rows"] = double(rows);
    state.SetItemsProcessed(state.iterations() * Articles);
}

// The same fetch with no rows made: what the client itself costs.
void BM_Overview_FetchOnly(benchmark::State& state) {
    Fixture& f = fixture();
    qint64 entries = 0;
    for (auto _ : state) {
        NntpClient client(local(f.server.port()));
        (void)client.connectToServer();
        entries = 0;
        (void)fetchHeaders(
            client, QStringLiteral("bench.group"), {Articles, 1},
            [&](std::span<const Overview> block, qint64) { entries += qint64(block.size()); });
        client.quit();
    }
    state.counters["entries"] = double(entries);
    state.SetItemsProcessed(state.iterations() * Articles);
}

// Grid rows made from overview entries already received: decoding alone (0), and decoding
// with the subjects masked (1).
void BM_Overview_RowsOnly(benchmark::State& state) {
    Fixture& f = fixture();
    NoLog ports;
    const NewsFilter filter = state.range(0) ? NewsFilter::of(&f.engine, f.tables) : NewsFilter{};
    QList<Overview> entries;
    for (const QByteArray& line : replies().over) {
        const QList<QByteArray> p = line.split('\t');
        entries << Overview{p[0].toLongLong(), p[1], p[2], p[3], p[4], p[5], p[7]};
    }
    qint64 rows = 0;
    for (auto _ : state) {
        rows = 0;
        // In blocks, as the window gets them.
        for (qsizetype at = 0; at < entries.size(); at += 200) {
            QList<ArticleRow> block = decodedRows(std::span<const Overview>(
                entries.constData() + at, size_t(std::min<qsizetype>(200, entries.size() - at))));
            filterRows(block, QStringLiteral("bench.group"), filter, ports);
            rows += block.size();
        }
    }
    state.counters["rows"] = double(rows);
    state.SetItemsProcessed(state.iterations() * Articles);
}

// Each a few times; the goals take the fastest repetition of each.
constexpr int Repetitions = 3;
BENCHMARK(BM_GroupList_PlainSocket)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(Repetitions);
BENCHMARK(BM_GroupList_FetchFilterStore)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(Repetitions);
BENCHMARK(BM_GroupList_Paired)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(Repetitions);
BENCHMARK(BM_GroupList_Store)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(Repetitions);
BENCHMARK(BM_GroupList_DiskFloor)
    ->Arg(0)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(Repetitions);
BENCHMARK(BM_GroupList_FetchOnly)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(Repetitions);
BENCHMARK(BM_GroupList_FilterOnly)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(Repetitions);
BENCHMARK(BM_Overview_PlainSocket)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(Repetitions);
BENCHMARK(BM_Overview_Rows)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Repetitions(Repetitions);
BENCHMARK(BM_Overview_RowsOneThread)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(Repetitions);
BENCHMARK(BM_Overview_Paired)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(Repetitions);
BENCHMARK(BM_Overview_FetchOnly)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(Repetitions);
BENCHMARK(BM_Overview_RowsOnly)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(Repetitions);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return hv::bench::runWithGoals(argc, argv, [](const hv::bench::GoalReporter& r) {
        using R = hv::bench::GoalReporter;
        const auto list = r.ms("BM_GroupList_FetchFilterStore");
        // The ratios from the paired runs (the fastest repetition's), then as the two were timed
        // apart.
        R::line("group list fetched, filtered, stored / plain client",
                r.counter("BM_GroupList_Paired", "ratio"), "x", 1.5);
        R::line("  the same, timed apart", hv::bench::ratio(list, r.ms("BM_GroupList_PlainSocket")),
                "x", 1.5);
        R::line("group list fetched, filtered, stored", list, "ms", 1000);
        R::line("  of which stored (100,000 names)", r.ms("BM_GroupList_Store"), "ms", 100);
        // Where the list's time goes (its fastest repetition), and what the disk alone asks.
        const auto part = [&](const char* what, std::optional<double> value) {
            if (value)
                std::printf("    %-50s %10.2f ms\n", what, *value);
        };
        const char* fetch = "BM_GroupList_FetchFilterStore";
        part("list: staging the names", r.counter(fetch, "store_ms"));
        part("list: NewsInfo and the commit", r.counter(fetch, "commit_ms"));
        part("list: closing the file (its checkpoint)", r.counter(fetch, "close_ms"));
        part("list: fetch alone, no filter or store", r.ms("BM_GroupList_FetchOnly"));
        part("list: filter alone, on a list received", r.ms("BM_GroupList_FilterOnly"));
        part("disk: the stored list's bytes written, one sync", r.ms("BM_GroupList_DiskFloor/0"));
        part("disk: one page written, one sync", r.ms("BM_GroupList_DiskFloor/4096"));
        R::line("overview of 10,000 articles / plain client",
                r.counter("BM_Overview_Paired", "ratio"), "x", 1.5);
        R::line("  the same, timed apart",
                hv::bench::ratio(r.ms("BM_Overview_Rows"), r.ms("BM_Overview_PlainSocket")), "x",
                1.5);
        R::line(
            "  the same on one thread / plain client",
            hv::bench::ratio(r.ms("BM_Overview_RowsOneThread"), r.ms("BM_Overview_PlainSocket")),
            "x", 1.5);
    });
}
