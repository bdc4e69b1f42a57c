// Sending: a message with a 10 MiB attachment to aiosmtpd (STARTTLS and AUTH), against Python's
// smtplib sending the same bytes to the same server in the same run (goal: within 1.5 times its
// time), and the memory the suite takes while it sends (goal: growth under 4 times the
// attachment's size).
#include "mail/sendjob.h"
#include "mail/sendmail.h"
#include "servers/smtp/smtpserver.h"
#include "store/layout.h"
#include "store/storage.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <limits>

using namespace hv::mail;

namespace {

// 10 MiB. This is also the divisor that turns memory growth into a multiple of the attachment
// size.
constexpr qint64 AttachmentBytes = 10 * 1024 * 1024;

// Holds the state both send benchmarks share: one running test server, one mail file and one
// attachment.
struct Fixture {
    QTemporaryDir dir;
    hv::store::Layout layout{dir.path()};
    hv::testserver::SmtpServer server;
    QString attachment;
    QString error;
    SendSettings settings;
    SendRequest request;

    // error collects setup failures, and the benchmarks skip whenever it is not empty.
    // server.start's result counts as success only if it is empty.
    Fixture() {
        error = server.start(hv::testserver::SmtpServer::Mode::StartTls);
        if (!hv::store::createUserMailFile(layout.userMailFile(QStringLiteral("1"))))
            error += QStringLiteral(" no mail file");
        attachment = dir.filePath(QStringLiteral("big.bin"));
        QFile f(attachment);
        f.open(QIODevice::WriteOnly);
        QByteArray chunk(1024 * 1024, '\0');
        quint32 x = 12345;
        // Ten iterations of 1 MiB write the 10 MiB attachment.
        for (int m = 0; m < AttachmentBytes / chunk.size(); ++m) {
            for (char& c : chunk) {
                // A fixed linear congruential step seeded with 12345. Taking its top byte gives
                // the same bytes every run, and those bytes are hard to compress.
                x = x * 1103515245u + 12345u;
                c = char(x >> 24);
            }
            f.write(chunk);
        }
        settings.emailAddress = QStringLiteral("kid@example.org");
        settings.emailPassword = QStringLiteral("secret");
        settings.emailServer = server.host();
        settings.smtpPort = server.port();
        settings.trustedCertificates = server.certificatePath();
        settings.mailFile = layout.userMailFile(QStringLiteral("1"));
        settings.workFolder = layout.userTmpFolder(QStringLiteral("1"));
        request.to = QStringLiteral("amy@example.org");
        request.subject = QStringLiteral("The big file");
        request.letter = QStringLiteral("Here it is.");
        // The attachment path is wrapped in double quotes in the attachedFiles string.
        request.attachedFiles = QLatin1Char('"') + attachment + QLatin1Char('"');
    }
};

// Built on the first call, so the server starts once during the first benchmark and keeps running
// until the process exits.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// ru_maxrss is the process's peak resident size, in KiB on Linux. A peak never falls, so a
// difference between two readings shows only how far the peak was raised in between.
long maxRssKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Results handed from the benchmarks to main's summary. Infinity means that benchmark recorded no
// time, and growthTimes = -1 means no measurement, which line() reports as NOT MET.
double bestOurs = std::numeric_limits<double>::infinity();
double bestReference = std::numeric_limits<double>::infinity();
double growthTimes = -1;

double seconds(const benchmark::State&, std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Registered first, so the process's peak is this send's.
void BM_Send10MiB(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toStdString().c_str());
        return;
    }
    // Taken after fixture() has built the attachment, so generating the attachment is not counted
    // in the growth.
    const long before = maxRssKiB();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The progress callback discards its text, and the cancel flag stays false, so the send
        // always runs to the end.
        const SendReport r = runSend(
            f.request, f.settings, [](const QString&) {},
            std::make_shared<std::atomic_bool>(false));
        bestOurs = std::min(bestOurs, seconds(state, start));
        if (!r.allAccepted())
            state.SkipWithError("not accepted");
    }
    // Peak growth in bytes over the attachment size. For example, 25 MiB of growth for the 10 MiB
    // attachment gives 2.5, which is under the goal of 4.
    growthTimes = double(maxRssKiB() - before) * 1024.0 / double(AttachmentBytes);
    state.counters["rss_growth_x_attachment"] = growthTimes;
}
BENCHMARK(BM_Send10MiB)->Iterations(3)->Unit(benchmark::kMillisecond);

// The reference: smtplib with STARTTLS and AUTH sending the very bytes the suite made.
void BM_SmtplibSend10MiB(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toStdString().c_str());
        return;
    }
    OutgoingMail mail;
    mail.from = f.settings.emailAddress;
    mail.to = f.request.to;
    mail.subject = f.request.subject;
    // Builds the message through the suite's own outgoingText and writeOutgoingMail, so smtplib
    // sends the same bytes the suite would.
    mail.text = outgoingText(f.request, {});
    mail.files = {f.attachment};
    mail.date = QDateTime::currentDateTime();
    const QString raw = f.dir.filePath(QStringLiteral("reference.eml"));
    if (!writeOutgoingMail(mail, raw)) {
        state.SkipWithError("message not made");
        return;
    }
    // In the script, sys.argv[0] is "-c". Arguments 1 to 4 are host, port, certificate path and
    // message file. The sender and recipient match the fixture's settings.
    const QString script = QStringLiteral(
        "import smtplib,ssl,sys\n"
        "c=ssl.create_default_context(cafile=sys.argv[3])\n"
        "d=open(sys.argv[4],'rb').read()\n"
        "s=smtplib.SMTP(sys.argv[1],int(sys.argv[2]))\ns.starttls(context=c)\n"
        "s.login('kid','secret')\ns.sendmail('kid@example.org',['amy@example.org'],d)\n"
        "s.quit()\nprint('ok')\n");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), script, f.server.host(), QString::number(f.server.port()),
                  f.server.certificatePath(), raw});
        // -1 waits with no time limit, so a stalled server blocks the benchmark.
        py.waitForFinished(-1);
        bestReference = std::min(bestReference, seconds(state, start));
        // The script prints ok only after quit returns, so any exception in Python leaves the
        // output empty.
        if (py.readAllStandardOutput().trimmed() != "ok")
            state.SkipWithError("reference did not send");
    }
}
BENCHMARK(BM_SmtplibSend10MiB)->Iterations(3)->Unit(benchmark::kMillisecond);

void line(const char* goal, double value, const char* unit, double limit) {
    // A negative value, meaning not measured, never counts as met, whatever the limit.
    const bool met = value >= 0 && value < limit;
    std::printf("  %-52s %8.2f %-2s (goal < %g) %s\n", goal, value, unit, limit,
                met ? "MET" : "NOT MET");
}

} // namespace

int main(int argc, char** argv) {
    // The application object is created before any benchmark runs Qt code. The summary prints only
    // if both send benchmarks recorded at least one time.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (bestOurs < std::numeric_limits<double>::infinity() &&
        bestReference < std::numeric_limits<double>::infinity()) {
        std::printf("\nGoals (best of 3 runs each):\n");
        std::printf("  suite %.0f ms, smtplib %.0f ms\n", bestOurs * 1e3, bestReference * 1e3);
        line("Send 10 MiB attachment / smtplib", bestOurs / bestReference, "x", 1.5);
        line("Resident memory growth / attachment size", growthTimes, "x", 4.0);
    }
    return 0;
}
