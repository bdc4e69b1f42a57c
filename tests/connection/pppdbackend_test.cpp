/*
 * Tests the pppd dial backend against a shell script that stands in for pppd, and checks which
 * backend makeDialBackend picks for a name. The fixture saves a phonebook entry "Provider" and
 * writes the executable script into a temporary folder. It then points the script at an output
 * folder through FAKE_PPPD_DIR. Environment variables set before dial() decide what the script
 * prints, whether it sleeps and its exit code. Each test then reads back the arguments and files
 * the script left, and the status signals the backend sent, whose first argument is a DialState
 * and whose second is a DialError.
 */
#include "connection/dialbackend.h"
#include "connection/dialerrors.h"
#include "connection/phonebook.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace hv::connection {
namespace {

// Stands in for pppd: records its arguments and the files it was given, then says and ends as
// the test tells it.
constexpr char FakePppd[] = R"sh(#!/bin/sh
out="$FAKE_PPPD_DIR"
printf '%s\n' "$@" > "$out/args"
prev=""
for a in "$@"; do
  if [ "$prev" = "file" ]; then
    cp "$a" "$out/secrets"
    stat -c '%a' "$a" > "$out/mode"
    stat -c '%a' "$(dirname "$a")" > "$out/foldermode"
    cat "$(dirname "$a")"/*.chat > "$out/chat"
  fi
  prev="$a"
done
printf '%b' "$FAKE_PPPD_OUTPUT"
[ -n "$FAKE_PPPD_SLEEP" ] && sleep "$FAKE_PPPD_SLEEP"
printf '%b' "$FAKE_PPPD_AFTER"
exit "${FAKE_PPPD_EXIT:-0}"
)sh";

// Each test gets its own temporary folder holding the peers folder, the output folder, the fake
// pppd script and, under the name "private", the folder the backend is given for secrets.
class PppdBackendTest : public ::testing::Test {
protected:
    // The peers folder must exist before the phonebook saves "Provider" into it. The script is
    // made owner read plus execute only, so it can be run. FAKE_PPPD_DIR is set in this process's
    // environment, so the started script sees it.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath(QStringLiteral("peers"));
        QDir(dir.path()).mkpath(QStringLiteral("out"));
        PppPhonebook book(peers(), dir.path());
        DialEntry e;
        e.name = QStringLiteral("Provider");
        e.deviceName = QStringLiteral("ttyS0");
        e.deviceType = QStringLiteral("modem");
        ASSERT_TRUE(book.saveEntry(e).ok());
        QFile script(fakePppd());
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(FakePppd);
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        qputenv("FAKE_PPPD_DIR", QFile::encodeName(out()));
    }
    // Clearing these four variables stops one test's output, sleep or exit code from reaching the
    // next. FAKE_PPPD_DIR is left in place because every SetUp sets it again.
    void TearDown() override {
        for (const char* name :
             {"FAKE_PPPD_OUTPUT", "FAKE_PPPD_SLEEP", "FAKE_PPPD_AFTER", "FAKE_PPPD_EXIT"})
            qunsetenv(name);
    }
    QString peers() const { return dir.filePath(QStringLiteral("peers")); }
    QString out() const { return dir.filePath(QStringLiteral("out")); }
    // SetUp never creates this folder. The first test still expects the script to find it with
    // mode 700, and every test expects it to hold no files once pppd has read them or has ended.
    QString privateFolder() const { return dir.filePath(QStringLiteral("private")); }
    QString fakePppd() const { return dir.filePath(QStringLiteral("pppd")); }
    // Returns an empty string when the file is missing or unreadable. The refused-entry test
    // relies on this to tell that the script never ran.
    QString outFile(const char* name) const {
        QFile f(QDir(out()).filePath(QLatin1String(name)));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    PppdSetup setup() const {
        return {fakePppd(), QStringLiteral("/usr/sbin/chat"), peers(), privateFolder()};
    }
    static DialRequest request() {
        return {QStringLiteral("Provider"), QStringLiteral("family"), QStringLiteral("pa ss\"word"),
                QStringLiteral("5551234")};
    }

    QTemporaryDir dir;
};

// The output imitates pppd log lines that lead through every dial state. The 30-second sleep keeps
// the script alive, so the backend stays connected until hangUp().
TEST_F(PppdBackendTest, SecretsGoThroughAnOwnerOnlyFileNeverTheCommandLine) {
    qputenv("FAKE_PPPD_OUTPUT", "send (ATZ^M)\nSerial connection established.\n"
                                "PAP authentication succeeded\nlocal  IP address 10.0.0.2\n"
                                "remote IP address 10.0.0.1\n");
    qputenv("FAKE_PPPD_SLEEP", "30");
    PppdBackend backend(setup());
    QSignalSpy spy(&backend, &DialBackend::status);
    backend.dial(request());
    // Polls the event loop for up to 10 seconds, so the backend can read the script's output and
    // emit its statuses.
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.isConnected(); }, 10000));
    QList<int> states;
    for (const auto& s : spy)
        states << s.at(0).toInt();
    // These six states, in this order, must be every status emitted up to Connected. A missing or
    // extra status fails the comparison.
    EXPECT_EQ(states, (QList<int>{DialState::OpenPort, DialState::ConnectDevice,
                                  DialState::AllDevicesConnected, DialState::Authenticated,
                                  DialState::LogonNetwork, DialState::Connected}));

    // The script wrote one argument per line. Exactly five are expected: call, the entry name,
    // file, the secrets file path and nodetach.
    const QStringList args = outFile("args").split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(args.size(), 5);
    EXPECT_EQ(args.mid(0, 3), (QStringList{QStringLiteral("call"), QStringLiteral("Provider"),
                                           QStringLiteral("file")}));
    // The secrets file must sit directly in the private folder handed over in setup().
    EXPECT_TRUE(args[3].startsWith(privateFolder() + QLatin1Char('/')));
    EXPECT_EQ(args[4], QStringLiteral("nodetach"));
    // None of the user name, any part of the password or the phone number may appear in any
    // argument.
    for (const QString& a : args) {
        EXPECT_FALSE(a.contains(QStringLiteral("family")));
        EXPECT_FALSE(a.contains(QStringLiteral("word")));
        EXPECT_FALSE(a.contains(QStringLiteral("5551234")));
    }
    // The script ran stat on the secrets file and on its folder while they existed: 600 for the
    // file and 700 for the folder.
    EXPECT_EQ(outFile("mode").trimmed(), QStringLiteral("600"));
    EXPECT_EQ(outFile("foldermode").trimmed(), QStringLiteral("700"));
    const QString secrets = outFile("secrets");
    EXPECT_TRUE(secrets.contains(QStringLiteral("user \"family\"\n")));
    EXPECT_TRUE(secrets.contains(QStringLiteral("password \"pa ss\\\"word\"\n")));
    EXPECT_TRUE(secrets.contains(QStringLiteral("connect \"'/usr/sbin/chat' -s -v -f '")));
    EXPECT_TRUE(outFile("chat").contains(QStringLiteral("ATDT5551234")));
    // Read by pppd by now: nothing secret stays on the disk while online.
    EXPECT_TRUE(QDir(privateFolder()).entryList(QDir::Files).isEmpty());

    // Ends the still-sleeping script. isConnected() must be false as soon as hangUp returns.
    backend.hangUp();
    EXPECT_FALSE(backend.isConnected());
}

// Each case gives the script's log output and exit code, the last state reached before
// Disconnected, and the error that must come with Disconnected. The first three cases share exit 8
// and differ only by output: BUSY, NO CARRIER, or an alarm with no answer. The cases with empty
// output map an exit code alone to an error.
TEST_F(PppdBackendTest, OutcomesAndExitStatuses) {
    struct Case {
        const char* output;
        const char* exit;
        int reached;
        int error;
    };
    const Case cases[] = {
        {"abort on (BUSY)\nabort on (NO CARRIER)\nsend (ATDT5551234^M)\nexpect (CONNECT)\nFailed (BUSY)\nConnect script failed\n", "8",
         DialState::ConnectDevice, DialError::Busy},
        {"abort on (BUSY)\nabort on (NO CARRIER)\nsend (ATDT5551234^M)\nFailed (NO CARRIER)\n", "8", DialState::ConnectDevice,
         DialError::NoCarrier},
        {"send (ATDT5551234^M)\nalarm\nConnect script failed\n", "8", DialState::ConnectDevice,
         DialError::NoAnswer},
        {"Serial connection established.\nPAP authentication failed\n", "19",
         DialState::AllDevicesConnected, DialError::AuthenticationFailed},
        {"Device ttyS0 is locked by pid 4242\n", "6", DialState::OpenPort, DialError::PortInUse},
        {"", "7", DialState::OpenPort, DialError::PortDoesNotExist},
        {"", "2", DialState::OpenPort, DialError::CorruptSetting},
        {"", "10", DialState::OpenPort, DialError::NotConverging},
        {"", "99", DialState::OpenPort, DialError::UnknownError},
    };
    // A fresh backend and spy per case. FAKE_PPPD_SLEEP is never set here, so the script exits
    // right after printing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        SCOPED_TRACE(c.exit);
        qputenv("FAKE_PPPD_OUTPUT", c.output);
        qputenv("FAKE_PPPD_EXIT", c.exit);
        PppdBackend backend(setup());
        QSignalSpy spy(&backend, &DialBackend::status);
        backend.dial(request());
        // Waits until the newest status is Disconnected, for up to 10 seconds.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !spy.isEmpty() && spy.last().at(0).toInt() == DialState::Disconnected; },
            10000));
        EXPECT_EQ(spy.last().at(1).toInt(), c.error);
        // The status just before Disconnected is the furthest state the dial reached.
        EXPECT_EQ(spy.at(spy.size() - 2).at(0).toInt(), c.reached);
        // The secrets must be gone even when the dial failed.
        EXPECT_TRUE(QDir(privateFolder()).entryList(QDir::Files).isEmpty());
    }
}

// The script reports the serial link and a remote address, so the backend goes online. After 0.2 s
// it prints a hangup and exits 16, which must end in RemoteDisconnected.
TEST_F(PppdBackendTest, LineLostWhileOnlineAndEntriesThatCannotBeDialled) {
    qputenv("FAKE_PPPD_OUTPUT", "Serial connection established.\nremote IP address 10.0.0.1\n");
    qputenv("FAKE_PPPD_SLEEP", "0.2");
    qputenv("FAKE_PPPD_AFTER", "Modem hangup\nConnection terminated.\n");
    qputenv("FAKE_PPPD_EXIT", "16");
    PppdBackend backend(setup());
    QSignalSpy spy(&backend, &DialBackend::status);
    backend.dial(request());
    ASSERT_TRUE(QTest::qWaitFor([&] { return backend.isConnected(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !backend.isConnected(); }, 10000));
    EXPECT_EQ(spy.last().at(0).toInt(), DialState::Disconnected);
    EXPECT_EQ(spy.last().at(1).toInt(), DialError::RemoteDisconnected);

    struct Refused {
        DialRequest request;
        int error;
    };
    // The dial must be refused without starting pppd in three cases: an entry the phonebook does
    // not have, a phone number containing a quote and a newline that would end the quoted chat
    // text early, and an entry name that climbs out of the peers folder.
    const Refused refused[] = {
        {{QStringLiteral("Nowhere"), QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("1")},
         DialError::CannotFindEntry},
        {{QStringLiteral("Provider"), QStringLiteral("u"), QStringLiteral("p"),
          QStringLiteral("1\"\nSAY x")},
         DialError::CorruptSetting},
        {{QStringLiteral("../Provider"), QStringLiteral("u"), QStringLiteral("p"),
          QStringLiteral("1")},
         DialError::CorruptSetting},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.request.entryName.toStdString());
        QFile::remove(QDir(out()).filePath(QStringLiteral("args")));
        PppdBackend other(setup());
        QSignalSpy s(&other, &DialBackend::status);
        other.dial(r.request);
        // Any status will do. The last one must be Disconnected with the expected error.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !s.isEmpty(); }, 5000));
        EXPECT_EQ(s.last().at(0).toInt(), DialState::Disconnected);
        EXPECT_EQ(s.last().at(1).toInt(), r.error);
        EXPECT_TRUE(outFile("args").isEmpty()); // pppd was never started
    }
}

// "simulated", and "simulated:" followed by a suffix, give a SimulatedModem. An empty name gives a
// PppdBackend.
TEST(DialBackendChoice, SimulatedOrPppd) {
    EXPECT_NE(dynamic_cast<SimulatedModem*>(makeDialBackend(QStringLiteral("simulated"), {}).get()),
              nullptr);
    EXPECT_NE(
        dynamic_cast<SimulatedModem*>(makeDialBackend(QStringLiteral("simulated:busy"), {}).get()),
        nullptr);
    EXPECT_NE(dynamic_cast<PppdBackend*>(makeDialBackend(QString(), {}).get()), nullptr);
}

} // namespace
} // namespace hv::connection
