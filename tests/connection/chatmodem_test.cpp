/*
 * Dials a modem on a pseudo-terminal through the pppd backend and checks that each answer the
 * modem gives ends as the matching dialer outcome. A temporary directory holds the peers
 * directory, a saved Provider entry on ttyS0 and a shell script written as pppd. The backend runs
 * that script, which runs the entry's connect line against the terminal named by FAKE_MODEM_TTY.
 * The Dialer then reports through ModemPorts. Each case builds its own modem, backend, ports and
 * dialer, and hangs up before the next.
 */
#include "connection/dialbackend.h"
#include "connection/dialer.h"
#include "connection/dialerrors.h"
#include "connection/phonebook.h"
#include "servers/modem/ptymodem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace hv::connection {
namespace {

// Stands in for pppd up to the link: runs the connect command of the options file it is given
// with the modem's terminal as standard input and output, as pppd does, and reports as pppd
// would. pppd itself needs /dev/ppp.
constexpr char PppdRunningChat[] = R"sh(#!/bin/sh
prev=""
for a in "$@"; do
  [ "$prev" = "file" ] && options="$a"
  prev="$a"
done
connect=$(sed -n 's/^connect "\(.*\)"$/\1/p' "$options")
if sh -c "$connect" <"$FAKE_MODEM_TTY" >"$FAKE_MODEM_TTY"; then
  echo "Serial connection established."
  echo "PAP authentication succeeded"
  echo "local  IP address 10.0.0.2"
  echo "remote IP address 10.0.0.1"
  exec sleep 30
fi
echo "Connect script failed"
exit 8
)sh";

// Counts connections and keeps the first line of each alert; the other window calls do nothing, so
// the test sees only those two outcomes.
class ModemPorts final : public DialerPorts {
public:
    void alert(const QString& line1, const QString&, bool) override { alerts << line1; }
    void askDetails(DialDetails&) override {}
    void beep() override {}
    void connected() override { ++connections; }
    void hideAfterConnect() override {}
    void lineDropped(int) override {}
    void unload() override {}

    QStringList alerts;
    int connections = 0;
};

TEST(ChatAgainstModem, EachAnswerReachesTheDialer) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString peers = dir.filePath(QStringLiteral("peers"));
    QDir().mkpath(peers);
    PppPhonebook book(peers, dir.path());
    DialEntry entry;
    entry.name = QStringLiteral("Provider");
    entry.deviceName = QStringLiteral("ttyS0");
    entry.deviceType = QStringLiteral("modem");
    ASSERT_TRUE(book.saveEntry(entry).ok());
    QFile pppd(dir.filePath(QStringLiteral("pppd")));
    ASSERT_TRUE(pppd.open(QIODevice::WriteOnly));
    pppd.write(PppdRunningChat);
    pppd.close();
    // Owner read and execute only, so the backend can run the script just written.
    pppd.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const PppdSetup setup{pppd.fileName(), QStringLiteral("/usr/sbin/chat"), peers,
                          dir.filePath(QStringLiteral("private"))};

    struct Case {
        const char* answer;
        int steps; // boxes ticked
        const char* alert;
    };
    // A connect ticks every step; busy, no carrier and no answer each stop after two ticked boxes
    // and give their own alert text.
    const Case cases[] = {
        {"connect", DialStepCount, nullptr},
        {"busy", 2,
         "Unable to connect The number you are trying to call is busy, try again later."},
        {"nocarrier", 2, "Unable to connect No carrier."},
        {"noanswer", 2, "Unable to connect No answer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        testserver::PtyModem modem;
        ASSERT_TRUE(modem.start(QLatin1String(c.answer))) << modem.errorString().toStdString();
        // The script redirects chat to the terminal named here, so this must be set before the
        // dialer starts the script; it is replaced for each case and removed after the loop.
        qputenv("FAKE_MODEM_TTY", QFile::encodeName(modem.device()));
        PppdBackend backend(setup);
        ModemPorts ports;
        Dialer dialer(backend,
                      {QStringLiteral("Provider"), QStringLiteral("family"),
                       QStringLiteral("s3cret"), QStringLiteral("5551234"), false},
                      ports);
        dialer.start(0);
        // Waits up to 20 seconds for either outcome; after a connect the script sleeps, which
        // keeps the link up while it is checked.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return ports.connections > 0 || !ports.alerts.isEmpty(); }, 20000));
        const auto ticked = std::count(dialer.steps().begin(), dialer.steps().end(), true);
        EXPECT_EQ(ticked, c.steps);
        if (c.alert) {
            EXPECT_EQ(ports.alerts, QStringList{QString::fromUtf8(c.alert)});
            EXPECT_EQ(ports.connections, 0);
        } else {
            EXPECT_TRUE(ports.alerts.isEmpty());
            EXPECT_TRUE(dialer.isConnected());
        }
        // Ends each case's dial before its modem, backend and dialer go out of scope.
        dialer.hangUp();
    }
    qunsetenv("FAKE_MODEM_TTY");
}

} // namespace
} // namespace hv::connection
