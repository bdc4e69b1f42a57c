// Mail: retrieval against a real Dovecot beside a plain POP3 client reading the same mailbox
// (goal: within 1.5 times its time for 1,000 messages of about 10 KiB), the memory a 20 MiB
// message takes while it is retrieved (goal: under 3 times its size), and opening a folder of
// 10,000 messages with its list (goal: under 200 ms).
#include "mail/mailfile.h"
#include "mail/mailtext.h"
#include "mail/retrieval.h"
#include "store/layout.h"

#ifdef HALVORAN_BENCH_WITH_SERVER
#include "servers/dovecot/dovecotserver.h"
#endif

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include "benchgoals.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace hv::mail;

namespace {

class Quiet final : public RetrievalObserver {
public:
    void step(const QString&) override {}
    void waiting(int, qint64) override {}
    void current(int, qint64) override {}
    void progress(qint64, qint64, qint64, qint64) override {}
    void stored(int, int) override {}
};

struct Home {
    QTemporaryDir dir;
    hv::store::Layout layout{dir.path()};
    bool make() {
        const QString n = QStringLiteral("1");
        if (!hv::store::createUserMailFile(layout.userMailFile(n)))
            return false;
        if (!hv::store::StorageFile::create(layout.userFilesFile(n), hv::store::Mode::CreateWrite))
            return false;
        return hv::store::StorageFile::create(layout.userFile(n), hv::store::Mode::CreateWrite)
            .ok();
    }
    RetrievalTarget target() const {
        const QString n = QStringLiteral("1");
        RetrievalTarget t;
        t.mailFile = layout.userMailFile(n);
        t.filesFile = layout.userFilesFile(n);
        t.userFile = layout.userFile(n);
        t.workFolder = layout.userTmpFolder(n);
        t.now = [] { return QDateTime::currentDateTime(); };
        return t;
    }
};

QByteArray message(int k, int bodyBytes) {
    QByteArray body;
    const QByteArray line = "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do.\r\n";
    while (body.size() < bodyBytes)
        body += line;
    return "From: Sender " + QByteArray::number(k) + " <s" + QByteArray::number(k) +
           "@example.org>\r\nTo: kid@example.org\r\nSubject: Message " + QByteArray::number(k) +
           "\r\nDate: Tue, 01 Dec 2026 10:00:00 +0000\r\nContent-Type: text/plain; "
           "charset=us-ascii\r\n\r\n" +
           body;
}

// CPU seconds (user and system) of this process, or of its finished children.
double cpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long maxRssKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

#ifdef HALVORAN_BENCH_WITH_SERVER

hv::testserver::DovecotServer& server() {
    static hv::testserver::DovecotServer s;
    static const QString why = [] {
        const QString w = s.start({});
        s.addUser(QStringLiteral("big"), QStringLiteral("secret"));
        // Dovecot notices a changed users file by its time stamp: every user at once.
        for (int i = 0; i < 8; ++i) {
            s.addUser(QStringLiteral("ref%1").arg(i), QStringLiteral("secret"));
            s.addUser(QStringLiteral("our%1").arg(i), QStringLiteral("secret"));
        }
        return w;
    }();
    (void)why;
    return s;
}

Pop3Account account(const QString& user) {
    Pop3Account a;
    a.server = server().host();
    a.port = server().port();
    a.userName = user;
    a.password = QStringLiteral("secret");
    a.plainLogonAllowed = true;
    return a;
}

// Registered first, so that the peak of the process is this message's.
void BM_Retrieve20MiBMemory(benchmark::State& state) {
    QByteArray data(20 * 1024 * 1024, 'a');
    for (qsizetype i = 0; i < data.size(); i += 97)
        data[i] = char('a' + i % 26);
    const QByteArray b64 = data.toBase64();
    QByteArray wrapped;
    for (qsizetype i = 0; i < b64.size(); i += 76)
        wrapped += b64.mid(i, 76) + "\r\n";
    const QByteArray raw = "From: big@example.org\r\nSubject: big\r\nMIME-Version: 1.0\r\n"
                           "Content-Type: application/octet-stream; name=\"big.bin\"\r\n"
                           "Content-Transfer-Encoding: base64\r\n\r\n" +
                           wrapped;
    data = {};
    long growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Home home;
        home.make();
        server().deliver(QStringLiteral("big"), raw);
        const long before = maxRssKiB();
        state.ResumeTiming();
        std::atomic<bool> stop{false};
        Quiet quiet;
        const RetrievalReport r =
            retrieveMail(account(QStringLiteral("big")), home.target(), quiet, stop);
        if (r.stored != 1)
            state.SkipWithError("not stored");
        growth = std::max(growth, maxRssKiB() - before);
    }
    state.counters["peak_growth_MiB"] = double(growth) / 1024.0;
    state.counters["times_message_size"] = double(growth) / (20.0 * 1024.0);
}
BENCHMARK(BM_Retrieve20MiBMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr int Many = 1000;

// Each run reads a freshly delivered mailbox, as a retrieval meets new mail.
void deliverMany(const QString& user) {
    for (int k = 1; k <= Many; ++k)
        server().deliver(user, message(k, 10 * 1024));
}

// The reference: a plain POP3 client reading every message once (RETR), deleting nothing.
void BM_PlainPop3Client1000(benchmark::State& state) {
    const QString script =
        QStringLiteral("import poplib,sys\n"
                       "p=poplib.POP3('%1',%2)\np.user('%3')\np.pass_('secret')\n"
                       "n=len(p.list()[1])\n"
                       "for i in range(1,n+1): p.retr(i)\n"
                       "p.quit()\nprint(n)\n");
    static int run = 0; // a fresh mailbox for every repetition
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString user = QStringLiteral("ref%1").arg(run++);
        deliverMany(user);
        const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
        state.ResumeTiming();
        QProcess py;
        py.start(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), script.arg(server().host()).arg(server().port()).arg(user)});
        py.waitForFinished(-1);
        if (py.readAllStandardOutput().trimmed().toInt() != Many)
            state.SkipWithError("reference client did not read every message");
        cpu += cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    }
    // The client's own CPU time: on a loaded machine the wall time says little about the work.
    state.counters["cpu_ms"] = cpu * 1e3 / double(state.iterations());
}
BENCHMARK(BM_PlainPop3Client1000)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RetrieveAndStore1000(benchmark::State& state) {
    static int run = 0; // a fresh mailbox for every repetition
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString user = QStringLiteral("our%1").arg(run++);
        deliverMany(user);
        Home home;
        home.make();
        const double cpuBefore = cpuSeconds(RUSAGE_SELF);
        state.ResumeTiming();
        std::atomic<bool> stop{false};
        Quiet quiet;
        const RetrievalReport r = retrieveMail(account(user), home.target(), quiet, stop);
        if (r.stored != Many)
            state.SkipWithError("not every message stored");
        state.PauseTiming();
        cpu += cpuSeconds(RUSAGE_SELF) - cpuBefore;
        state.ResumeTiming();
    }
    state.counters["cpu_ms"] = cpu * 1e3 / double(state.iterations());
}
BENCHMARK(BM_RetrieveAndStore1000)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#endif

Home& bigFolder() {
    static Home home;
    static const bool made = [] {
        home.make();
        auto f = MailFile::open(home.layout.userMailFile(QStringLiteral("1")),
                                hv::store::Mode::TransactedExclusive);
        auto received = f->mail().openStorage(ReceivedFolder, hv::store::Mode::ReadWriteExclusive);
        StoredMessage m;
        m.headers = QStringLiteral("To: kid@example.org\r\n");
        m.date = QStringLiteral("Tue, 01 Dec 2026 10:00:00 +0000");
        for (int k = 1; k <= 10000; ++k) {
            m.correspondent = QStringLiteral("Sender %1 <s%1@example.org>").arg(k);
            m.subject = QStringLiteral("Message number %1").arg(k);
            m.body = QString::fromLatin1(message(k, 2048));
            (void)writeMessage(*received, QString::number(k), m);
        }
        (void)f->commit();
        return true;
    }();
    (void)made;
    return home;
}

void BM_OpenFolder10000(benchmark::State& state) {
    const QString path = bigFolder().layout.userMailFile(QStringLiteral("1"));
    for (auto _ : state) {
        auto f = MailFile::open(path);
        auto rows = f->list(ReceivedFolder);
        if (!rows || rows->size() != 10000)
            state.SkipWithError("folder not listed whole");
        sortRows(*rows, 0);
        benchmark::DoNotOptimize(rows->data());
    }
}
BENCHMARK(BM_OpenFolder10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return hv::bench::runWithGoals(argc, argv, [](const hv::bench::GoalReporter& r) {
        using R = hv::bench::GoalReporter;
        R::line("1,000 x 10 KiB retrieved and stored / plain POP3 client",
                hv::bench::ratio(r.ms("BM_RetrieveAndStore1000"), r.ms("BM_PlainPop3Client1000")),
                "x", 1.5);
        // The same in CPU time, which the machine's load moves less.
        R::line("  the same in CPU time",
                hv::bench::ratio(r.counter("BM_RetrieveAndStore1000", "cpu_ms"),
                                 r.counter("BM_PlainPop3Client1000", "cpu_ms")),
                "x", 1.5);
        R::line("memory while retrieving 20 MiB / its size",
                r.counter("BM_Retrieve20MiBMemory", "times_message_size"), "x", 3);
        R::line("folder of 10,000 messages opened and listed", r.ms("BM_OpenFolder10000"), "ms",
                200);
    });
}
