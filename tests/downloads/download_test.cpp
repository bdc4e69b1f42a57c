// Downloads against real servers on loopback: the HTTP test server and an anonymous FTP server.
#include "scrapbook/storedfiles.h"
#include "servers/http/httpserver.h"
#include "servers/proxy/connectproxy.h"
#include "store/modes.h"
#include "store/storage.h"
#include "support/scriptedmessagebox.h"
#include "web/download.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/prctl.h>

#include <map>
#include <memory>

namespace {

using namespace hv;
using hv::testserver::HttpServer;
using web::AddressVerdict;
using web::Download;
using web::DownloadSpec;

// An anonymous FTP server that notes the password of each logon.
class FtpServer {
public:
    // Runs the Python FTP script on its own root folder with a password log. PR_SET_PDEATHSIG
    // makes the kernel send the child SIGTERM if this process dies, so no server is left running.
    // The server's first output line must be "PORT n"; anything else leaves port at 0 and start
    // returns false.
    bool start() {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process_.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(HALVORAN_DOWNLOAD_TESTS_DIR "/ftp_server.py"),
                        QStringLiteral("--root"), root.path(), QStringLiteral("--log"),
                        log.path() + QStringLiteral("/passwords")});
        if (!process_.waitForStarted(10000) || !process_.waitForReadyRead(10000))
            return false;
        const QByteArray line = process_.readLine().trimmed();
        port = line.startsWith("PORT ") ? quint16(line.mid(5).toUInt()) : 0;
        return port != 0;
    }
    // Asks the server to stop, and kills it only if it has not ended within 3 s.
    ~FtpServer() {
        process_.terminate();
        if (!process_.waitForFinished(3000))
            process_.kill();
        process_.waitForFinished(3000);
    }
    // A file in the server's folder, its folders made as needed.
    bool put(const QString& path, const QByteArray& bytes) {
        // Files can be put before start, because the server is handed this folder when it starts.
        QFile file(root.filePath(path));
        return QDir().mkpath(QFileInfo(file).path()) && file.open(QIODevice::WriteOnly) &&
               file.write(bytes) == bytes.size();
    }
    // path must begin with a slash, since it is appended straight after the port.
    QString url(const QString& path) const {
        return QStringLiteral("ftp://127.0.0.1:%1%2").arg(port).arg(path);
    }
    // One line per logon. If the log file does not exist yet, meaning no one has logged on, the
    // result is empty.
    QStringList passwords() const {
        QFile f(log.path() + QStringLiteral("/passwords"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The log lives in a separate temporary folder, so it is never among the served files.
    QTemporaryDir root;
    QTemporaryDir log;
    quint16 port = 0;

private:
    QProcess process_;
};

// The window's side, recorded.
struct RecordingPorts : web::DownloadPorts {
    // Records each call from the download so a test can check what the window would have shown.
    QStringList status, totals, received, rates, logged, opened, storedNames;
    std::map<QString, AddressVerdict> verdicts;
    bool openSucceeds = true;
    int problems = 0;
    int finished = 0;

    void showStatus(const QString& t) override { status << t; }
    void showTotal(const QString& t) override { totals << t; }
    void showReceived(const QString& t) override { received << t; }
    void showRate(const QString& t) override { rates << t; }
    // Any address without an entry in verdicts is Allowed. A test sets a verdict for one exact
    // address string.
    AddressVerdict check(const QString& address) override {
        auto it = verdicts.find(address);
        return it == verdicts.end() ? AddressVerdict::Allowed : it->second;
    }
    void logRefused(const QString& address) override { logged << address; }
    // openSucceeds lets a test make the viewer fail to start.
    bool openFile(const QString& path) override {
        opened << path;
        return openSucceeds;
    }
    void showProblem() override { ++problems; }
    void stored(const QString& name) override { storedNames << name; }
    // run waits until this count rises.
    void finish() override { ++finished; }
};

class DownloadTest : public ::testing::Test {
protected:
    // One HTTP server serves the whole suite. The name with a control character and a newline
    // tests how stored names are cleaned, and "x" at the top is the target of the path that climbs
    // upward.
    static void SetUpTestSuite() {
        http = new HttpServer;
        ASSERT_TRUE(http->start()) << http->errorText().toStdString();
        ASSERT_TRUE(http->addFile(QStringLiteral("files/report.zip"), zipBytes()));
        ASSERT_TRUE(http->addFile(QStringLiteral("files/empty.zip"), {}));
        ASSERT_TRUE(http->addFile(QStringLiteral("files/paper.pdf"), pdfBytes()));
        ASSERT_TRUE(http->addFile(QStringLiteral("files/tool.sh"), "#!/bin/sh\necho hi\n"));
        ASSERT_TRUE(http->addFile(QStringLiteral("x"), "climbed"));
        ASSERT_TRUE(http->addFile(QStringLiteral("files/\x01odd\nname.zip"), "odd"));
    }
    static void TearDownTestSuite() {
        delete http;
        http = nullptr;
    }

    // Creates the user's storage file before each test. Tests that loop create it again so that
    // each case starts with it empty.
    void SetUp() override {
        ASSERT_TRUE(store::StorageFile::create(filesPath(), store::Mode::CreateWrite));
    }

    // Four header bytes plus 5000 filler bytes, 5004 in all.
    static QByteArray zipBytes() { return QByteArray("PK\x03\x04", 4) + QByteArray(5000, 'z'); }
    static QByteArray pdfBytes() {
        return "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
    }

    // The scrapbook storage file that downloads are stored into. workFolder is where a download is
    // written before it is stored, and it is expected to be empty once each download ends.
    QString filesPath() const { return folder.filePath(QStringLiteral("3F.bdl")); }
    QString workFolder() const { return folder.filePath(QStringLiteral("tmp/3")); }

    // choice is {play, save}. caFile is the test certificate, so HTTPS to the test server can be
    // verified.
    DownloadSpec spec(const QString& address, bool play = false, bool save = true) const {
        DownloadSpec s;
        s.address = web::parseDownloadAddress(address);
        s.choice = {play, save};
        s.workFolder = workFolder();
        s.userNumber = QStringLiteral("3");
        s.userFilesPath = filesPath();
        s.ftpPassword = QStringLiteral("kim@family.example");
        s.caFile = HttpServer::testCertificateFile();
        return s;
    }

    // Runs a download to its end; false when it did not end in time.
    bool run(Download& d, RecordingPorts& ports, int timeoutMs = 20000) {
        d.start();
        return QTest::qWaitFor([&] { return ports.finished > 0; }, timeoutMs);
    }

    // Reads every stream in the storage file into a map from name to bytes. A stream that cannot
    // be opened reads as "?", so it matches no expected content.
    std::map<QString, QByteArray> storedItems() const {
        std::map<QString, QByteArray> items;
        auto list = scrapbook::listStoredItems(filesPath());
        EXPECT_TRUE(list);
        auto root = store::StorageFile::open(filesPath(), store::Mode::ReadExclusive);
        EXPECT_TRUE(root);
        if (!root || !list)
            return items;
        for (const auto& item : *list) {
            auto stream = root->openStream(item.name, store::Mode::ReadExclusive);
            items[item.name] = stream ? stream->get(0, item.size).valueOr({}) : QByteArray("?");
        }
        return items;
    }

    int workFilesLeft() const {
        return int(QDir(workFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
    }

    static HttpServer* http;
    QTemporaryDir folder;
    dialogs::ScriptedMessageBox box;
};

HttpServer* DownloadTest::http = nullptr;

// Each case shows exactly one box. A stored file gets a notice with no help context, and a failure
// gets a message with a help context. The redirect is stored under the first address's last
// segment, "redirect". The encoded "..%2f" path keeps only its last segment, "x", and control
// characters are dropped from "oddname.zip".
TEST_F(DownloadTest, KeepsWholeFilesAndTellsWhatWentWrongOtherwise) {
    const QString nothing;
    const struct {
        const char* path;
        const char* storedName; // empty: nothing stored
        QByteArray content;
        const char* line1; // the message or notice shown
        const char* help;  // empty for the notice
    } cases[] = {
        {"/files/report.zip", "report.zip", zipBytes(),
         "report.zip has been downloaded into the scrapbook.", ""},
        {"/files/empty.zip",
         "empty.zip",
         {},
         "empty.zip has been downloaded into the scrapbook.",
         ""},
        {"/redirect?to=/files/report.zip&code=302", "redirect", zipBytes(),
         "redirect has been downloaded into the scrapbook.", ""},
        {"/a/..%2f..%2fx", "x", "climbed", "x has been downloaded into the scrapbook.", ""},
        {"/files/%01odd%0Aname.zip", "oddname.zip", "odd",
         "oddname.zip has been downloaded into the scrapbook.", ""},
        {"/files/missing.zip",
         "",
         {},
         "The file you want no longer exists on this server.",
         "3088"},
        {"/status/500", "", {}, "The server did not send 500 (500).", "3087"},
        {"/cut?announce=100000&send=3000",
         "",
         {},
         "The download of cut was cut off before the whole file arrived.",
         "3087"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Recreated for each case, so each case's storedItems shows only that download.
        ASSERT_TRUE(store::StorageFile::create(filesPath(), store::Mode::CreateWrite));
        box.clear();
        RecordingPorts ports;
        Download d(spec(http->url(QString::fromUtf8(c.path))), ports, box);
        ASSERT_TRUE(run(d, ports));
        EXPECT_EQ(ports.finished, 1);
        const auto items = storedItems();
        // A non-empty storedName means the download should have been stored.
        if (*c.storedName) {
            ASSERT_EQ(items.size(), 1u);
            EXPECT_EQ(items.begin()->first, QString::fromUtf8(c.storedName));
            EXPECT_EQ(items.begin()->second, c.content);
            EXPECT_EQ(ports.storedNames, QStringList{QString::fromUtf8(c.storedName)});
        } else {
            EXPECT_TRUE(items.empty());
        }
        ASSERT_EQ(box.shown().size(), 1);
        EXPECT_EQ(box.last().line1, QString::fromUtf8(c.line1));
        // The expected help string is empty exactly when the box is a notice.
        EXPECT_EQ(box.last().notice, *c.help == 0);
        EXPECT_EQ(box.last().helpContext, QString::fromUtf8(c.help));
        EXPECT_TRUE(ports.opened.isEmpty());
        // The working copy is removed after failures as well as after stores.
        EXPECT_EQ(workFilesLeft(), 0) << "the working copy is removed";
    }
}

// 24576 bytes arrive as twelve 2048-byte chunks 150 ms apart. The total shows in kilobytes with
// one decimal: 24576 / 1024 = 24.0.
TEST_F(DownloadTest, ShowsProgressRateAndTotalOfASlowFile) {
    RecordingPorts ports;
    Download d(spec(http->url(QStringLiteral("/slow?bytes=24576&delay=150&chunk=2048"))), ports,
               box);
    ASSERT_TRUE(run(d, ports));
    EXPECT_TRUE(ports.status.contains(QStringLiteral("Found Server . . .")));
    ASSERT_FALSE(ports.totals.isEmpty());
    EXPECT_EQ(ports.totals.last(), QStringLiteral("24.0"));
    ASSERT_GE(ports.received.size(), 3) << "progress arrives while the file comes in";
    EXPECT_EQ(ports.received.last(), QStringLiteral("24.0"));
    ASSERT_FALSE(ports.rates.isEmpty());
    EXPECT_GT(ports.rates.last().toDouble(), 0.0);
    EXPECT_EQ(storedItems().at(QStringLiteral("slow")).size(), 24576);
}

// The verdict is asked for the redirect target, not for the address first given. Blocked is logged
// and shows help context 3080; NotPredefined is not logged and shows 3083.
TEST_F(DownloadTest, ARedirectToARefusedAddressStopsTheDownloadAndIsLogged) {
    const QString target = http->url(QStringLiteral("/files/report.zip"));
    for (const auto verdict : {AddressVerdict::Blocked, AddressVerdict::NotPredefined}) {
        box.clear();
        RecordingPorts ports;
        ports.verdicts[target] = verdict;
        Download d(spec(http->url(QStringLiteral("/redirect?code=301&to=/files/report.zip"))),
                   ports, box);
        ASSERT_TRUE(run(d, ports));
        EXPECT_TRUE(storedItems().empty());
        ASSERT_EQ(box.shown().size(), 1);
        if (verdict == AddressVerdict::Blocked) {
            EXPECT_EQ(ports.logged, QStringList{target});
            EXPECT_EQ(box.last().helpContext, QStringLiteral("3080"));
        } else {
            EXPECT_TRUE(ports.logged.isEmpty());
            EXPECT_EQ(box.last().helpContext, QStringLiteral("3083"));
        }
    }
}

// Each wrap percent-encodes the path before it, so the inner queries survive all six levels.
TEST_F(DownloadTest, MoreRedirectsThanAllowedEndWithoutStoring) {
    // Six hops to the file; five are followed.
    QString path = QStringLiteral("/files/report.zip");
    for (int hop = 0; hop < 6; ++hop)
        path = QStringLiteral("/redirect?to=") + QString::fromLatin1(QUrl::toPercentEncoding(path));
    RecordingPorts ports;
    Download d(spec(http->url(path)), ports, box);
    ASSERT_TRUE(run(d, ports));
    EXPECT_TRUE(storedItems().empty());
    EXPECT_EQ(box.last().line1,
              QStringLiteral("The download of redirect was sent on too many times."));
}

// The start timeout of 600 ms fires long before the server's 8000 ms wait ends. run allows 6000
// ms, so the download has to end because of the timeout.
TEST_F(DownloadTest, NoAnswerWithinTheStartTimeOutReportsTheServer) {
    DownloadSpec s = spec(http->url(QStringLiteral("/slow?bytes=10&wait=8000")));
    s.httpStartTimeoutMs = 600;
    RecordingPorts ports;
    Download d(s, ports, box);
    ASSERT_TRUE(run(d, ports, 6000));
    EXPECT_EQ(box.last().line1,
              QStringLiteral("Server cannot be reached or is too busy to download slow"));
    EXPECT_EQ(box.last().helpContext, QStringLiteral("3087"));
    EXPECT_TRUE(storedItems().empty());
}

// Before any data arrives, stop ends the download at once, calls finish before returning, and asks
// nothing. After data has arrived, stop asks first: No keeps the download running and returns
// false, and Yes ends it.
TEST_F(DownloadTest, StopBeforeDataAsksNothingAndAfterDataAsksFirst) {
    {
        RecordingPorts ports;
        Download d(spec(http->url(QStringLiteral("/slow?bytes=10&wait=3000"))), ports, box);
        d.start();
        EXPECT_TRUE(d.stop());
        EXPECT_EQ(ports.finished, 1);
        EXPECT_TRUE(box.shown().isEmpty());
    }
    RecordingPorts ports;
    Download d(spec(http->url(QStringLiteral("/slow?bytes=100000&delay=200&chunk=1000"))), ports,
               box);
    d.start();
    // dataArrived turning true is what makes the later stop ask its question.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.dataArrived(); }, 10000));
    box.scriptAnswer(dialogs::AnswerNo);
    EXPECT_FALSE(d.stop());
    EXPECT_EQ(ports.finished, 0);
    box.scriptAnswer(dialogs::AnswerYes);
    EXPECT_TRUE(d.stop());
    EXPECT_EQ(ports.finished, 1);
    ASSERT_EQ(box.shown().size(), 2);
    EXPECT_EQ(box.last().line1, QStringLiteral("Are you sure you want to stop this download."));
    EXPECT_EQ(box.unscriptedQuestions(), 0);
    // Gives a report from the ended transfer time to arrive; it must add no box and store nothing.
    QTest::qWait(300); // the transfer's last report must change nothing
    EXPECT_EQ(box.shown().size(), 2);
    EXPECT_TRUE(storedItems().empty());
}

// The two downloads share one box. Only the saved download shows a message; the played one shows
// nothing.
TEST_F(DownloadTest, TwoDownloadsAtOnceAreEachHandledAsChosen) {
    RecordingPorts savePorts, playPorts;
    Download save(spec(http->url(QStringLiteral("/slow?bytes=8192&delay=100&chunk=1024"))),
                  savePorts, box);
    Download play(spec(http->url(QStringLiteral("/files/paper.pdf")), true, false), playPorts, box);
    save.start();
    play.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return savePorts.finished && playPorts.finished; }, 20000));
    EXPECT_EQ(savePorts.storedNames, QStringList{QStringLiteral("slow")});
    EXPECT_TRUE(savePorts.opened.isEmpty());
    EXPECT_TRUE(playPorts.storedNames.isEmpty());
    ASSERT_EQ(playPorts.opened.size(), 1);
    QFile opened(playPorts.opened[0]);
    // The played file is opened from its working copy, which is kept with its own name, the same
    // bytes, and no execute bits.
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly)) << "the viewer's copy stays";
    EXPECT_EQ(opened.readAll(), pdfBytes());
    EXPECT_EQ(opened.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther), 0);
    EXPECT_EQ(QFileInfo(opened).fileName(), QStringLiteral("paper.pdf"));
    EXPECT_EQ(storedItems().size(), 1u);
    ASSERT_EQ(box.shown().size(), 1);
    EXPECT_EQ(box.last().line1, QStringLiteral("slow has been downloaded into the scrapbook."));
}

// Play is asked for and saving is not, yet the script is never opened. The box asks whether to
// keep it: Yes stores it, and No stores nothing.
TEST_F(DownloadTest, AScriptIsNeverPlayedOnlyKeptWhenTheUserSaysSo) {
    for (const int answer : {dialogs::AnswerNo, dialogs::AnswerYes}) {
        ASSERT_TRUE(store::StorageFile::create(filesPath(), store::Mode::CreateWrite));
        box.clear();
        box.scriptAnswer(answer);
        RecordingPorts ports;
        Download d(spec(http->url(QStringLiteral("/files/tool.sh")), true, false), ports, box);
        ASSERT_TRUE(run(d, ports));
        EXPECT_TRUE(ports.opened.isEmpty());
        EXPECT_EQ(box.shown().first().line1, QStringLiteral("tool.sh cannot be played."));
        EXPECT_EQ(storedItems().size(), answer == dialogs::AnswerYes ? 1u : 0u);
    }
}

TEST_F(DownloadTest, AViewerThatCannotStartShowsTheProblem) {
    RecordingPorts ports;
    ports.openSucceeds = false;
    // Both play and save are chosen, so the file is still stored when the viewer fails.
    Download d(spec(http->url(QStringLiteral("/files/paper.pdf")), true, true), ports, box);
    ASSERT_TRUE(run(d, ports));
    EXPECT_EQ(ports.problems, 1);
    EXPECT_EQ(storedItems().size(), 1u) << "a kept file stays kept";
}

// This TLS server is scoped to the block, so it stops before the proxy half begins.
TEST_F(DownloadTest, HttpsAndAProxyAreUsed) {
    {
        HttpServer::Options options;
        options.certificateFile = HttpServer::testCertificateFile();
        options.keyFile = HttpServer::testKeyFile();
        HttpServer tls(options);
        ASSERT_TRUE(tls.start());
        ASSERT_TRUE(tls.addFile(QStringLiteral("secure.zip"), "sealed"));
        RecordingPorts ports;
        Download d(spec(tls.url(QStringLiteral("/secure.zip"))), ports, box);
        ASSERT_TRUE(run(d, ports));
        EXPECT_EQ(storedItems().at(QStringLiteral("secure.zip")), "sealed");
    }
    // The test server answers a proxy's absolute request from its own files, so a host that
    // does not exist is reached only through the proxy.
    DownloadSpec s = spec(QStringLiteral("http://nowhere.invalid/files/report.zip"));
    // The suite's own HTTP server serves as the proxy here.
    s.proxyHost = http->host();
    s.proxyPort = http->port();
    RecordingPorts ports;
    Download d(s, ports, box);
    ASSERT_TRUE(run(d, ports));
    EXPECT_EQ(storedItems().at(QStringLiteral("report.zip")), zipBytes());
}

// The proxy forwards every request to the test server whatever host it names, so a name only
// the proxy knows is reached only through it; an excepted host goes direct and the proxy sees
// nothing. Each hop of a redirect is judged on its own host.
TEST_F(DownloadTest, TheProxyCarriesDownloadsExceptToExceptedHosts) {
    testserver::ConnectProxy proxy;
    ASSERT_NE(proxy.port(), 0);
    const QString port = QString::number(http->port());
    const QString onlyProxy = QStringLiteral("http://files.halvoran.invalid:") + port;
    const QString direct = QStringLiteral("http://127.0.0.1:") + port;
    const QString local = QStringLiteral("http://localhost:") + port;
    const QString file = QStringLiteral("/files/report.zip");
    const QString redirect = QStringLiteral("/redirect?code=302&to=");
    struct Case {
        QString address;
        const char* exceptions;
        QStringList forwarded;
    };
    const Case cases[] = {
        {onlyProxy + file, "", {onlyProxy + file}},
        {direct + file, "", {direct + file}},
        {direct + file, "intra;127.0.0.1", {}},
        {direct + file, "127.0.*;other", {}},
        {local + file, "intra;<local>", {}},
        {direct + file, "<local>", {direct + file}}, // an address with dots is not local
        {local + file, "localhost.example", {local + file}},
        // Through the proxy first, then straight to the excepted host it sends us to.
        {onlyProxy + redirect + direct + file, "127.0.0.1", {onlyProxy + redirect + direct + file}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString() + " except " + c.exceptions);
        // The proxy keeps its forwards across cases, so only the ones after this mark are
        // compared.
        const qsizetype before = proxy.forwards().size();
        DownloadSpec s = spec(c.address);
        s.proxyHost = QStringLiteral("127.0.0.1");
        s.proxyPort = proxy.port();
        s.proxyExceptions = session::ProxyExceptions(QString::fromUtf8(c.exceptions));
        RecordingPorts ports;
        Download d(s, ports, box);
        ASSERT_TRUE(run(d, ports));
        ASSERT_EQ(ports.storedNames.size(), 1);
        EXPECT_EQ(storedItems().at(ports.storedNames[0]), zipBytes());
        EXPECT_EQ(proxy.forwards().mid(before).join(QLatin1Char(' ')).toStdString(),
                  c.forwarded.join(QLatin1Char(' ')).toStdString());
    }
    // Plain HTTP is sent as absolute requests, so no CONNECT tunnel is ever opened.
    EXPECT_TRUE(proxy.tunnels().isEmpty());
}

TEST_F(DownloadTest, FtpLogsOnAnonymouslyWithTheUsersAddress) {
    FtpServer ftp;
    // The file is put before start, because the server serves this folder from its launch.
    ASSERT_TRUE(ftp.put(QStringLiteral("pub/notes.zip"), zipBytes()));
    ASSERT_TRUE(ftp.start());

    RecordingPorts ports;
    Download d(spec(ftp.url(QStringLiteral("/pub/notes.zip"))), ports, box);
    ASSERT_TRUE(run(d, ports));
    EXPECT_EQ(storedItems().at(QStringLiteral("notes.zip")), zipBytes());
    // The user's address from spec is the anonymous password, and exactly one logon happens.
    EXPECT_EQ(ftp.passwords(), QStringList{QStringLiteral("kim@family.example")});
    // These texts are expected among the status lines shown while the FTP download proceeds.
    for (const char* status : {"Anonymous login OK.", "Guest OK", "Logged In",
                               "Passive connection OK", "Receiving file"})
        EXPECT_TRUE(ports.status.contains(QString::fromUtf8(status))) << status;

    box.clear();
    RecordingPorts missing;
    // The store still holds the one file from the first download, so the expected count stays 1.
    Download gone(spec(ftp.url(QStringLiteral("/pub/gone.zip"))), missing, box);
    ASSERT_TRUE(run(gone, missing));
    EXPECT_EQ(box.last().line1,
              QStringLiteral("The file you want no longer exists on this server."));
    EXPECT_EQ(box.last().helpContext, QStringLiteral("3088"));
    EXPECT_EQ(storedItems().size(), 1u);
}

// An ftp address goes to the HTTP proxy as a request for the whole address, and the proxy logs on
// to the FTP server with the user's address; an excepted host is reached by FTP itself. What the
// proxy answers for a missing file is its own page, never the file.
TEST_F(DownloadTest, FtpGoesThroughTheProxyExceptToExceptedHosts) {
    FtpServer ftp;
    ASSERT_TRUE(ftp.put(QStringLiteral("pub/notes.zip"), zipBytes()));
    ASSERT_TRUE(ftp.start());
    testserver::ConnectProxy proxy;
    ASSERT_NE(proxy.port(), 0);
    // This host name does not exist, so only the proxy, which forwards to the FTP server, can
    // reach it.
    const QString onlyProxy = QStringLiteral("ftp://files.halvoran.invalid:%1/pub/").arg(ftp.port);
    const QString direct = QStringLiteral("ftp://127.0.0.1:%1/pub/").arg(ftp.port);
    struct Case {
        QString address;
        const char* exceptions;
        bool throughProxy;
        bool stored;
    };
    const Case cases[] = {
        {onlyProxy + QStringLiteral("notes.zip"), "", true, true},
        {direct + QStringLiteral("notes.zip"), "", true, true},
        {direct + QStringLiteral("notes.zip"), "intra;127.0.0.1", false, true},
        {onlyProxy + QStringLiteral("gone.zip"), "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString() + " except " + c.exceptions);
        // Proxy forwards, FTP logons and stored items all build up across cases, so each is
        // compared from this mark.
        const qsizetype forwardsBefore = proxy.forwards().size();
        const qsizetype logonsBefore = ftp.passwords().size();
        const size_t storedBefore = storedItems().size();
        box.clear();
        DownloadSpec s = spec(c.address);
        s.proxyHost = QStringLiteral("127.0.0.1");
        s.proxyPort = proxy.port();
        s.proxyExceptions = session::ProxyExceptions(QString::fromUtf8(c.exceptions));
        RecordingPorts ports;
        Download d(s, ports, box);
        ASSERT_TRUE(run(d, ports));
        EXPECT_EQ(proxy.forwards().mid(forwardsBefore),
                  c.throughProxy ? QStringList{c.address} : QStringList{});
        // Each case makes exactly one logon with the user's address, whether the proxy makes it or
        // the download does directly.
        EXPECT_EQ(ftp.passwords().mid(logonsBefore),
                  QStringList{QStringLiteral("kim@family.example")});
        if (c.stored) {
            ASSERT_EQ(ports.storedNames.size(), 1);
            EXPECT_EQ(storedItems().at(ports.storedNames[0]), zipBytes());
            ASSERT_EQ(box.shown().size(), 1);
            EXPECT_EQ(box.last().line1,
                      ports.storedNames[0] +
                          QStringLiteral(" has been downloaded into the scrapbook."));
        } else {
            // For the missing file the proxy's answer is its own page, and that page is never
            // stored as the file.
            EXPECT_TRUE(ports.storedNames.isEmpty());
            EXPECT_EQ(storedItems().size(), storedBefore);
            ASSERT_FALSE(box.shown().isEmpty());
            EXPECT_EQ(box.last().line1,
                      QStringLiteral("The file you want no longer exists on this server."));
        }
    }
    // FTP through the proxy goes as a plain request for the whole ftp address, never through a
    // CONNECT tunnel.
    EXPECT_TRUE(proxy.tunnels().isEmpty());
}

} // namespace
