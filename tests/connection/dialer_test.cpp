/*
 * Tests the Dialer against SimulatedModem scripts, and checks the dial error table, without any
 * window. RecordingPorts implements the window calls and records each one. Each test can then
 * check which steps were ticked, what alert or drop was reported, and whether the dialer hid,
 * closed or beeped. Every dial starts from the stored details of one Provider entry and waits in
 * the event loop for the outcome.
 */
#include "connection/dialbackend.h"
#include "connection/dialer.h"
#include "connection/dialerrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace hv::connection {
namespace {

using Steps = std::array<bool, DialStepCount>;

// Each text starts with "Unable to connect " followed by the table text for the code. 0 and 600 to
// 751 have text after it, while 1 and 599 leave only the prefix.
TEST(DialErrorTable, TextsByCode) {
    struct Case {
        int code;
        const char* shown;
    };
    const Case cases[] = {
        {678, "Unable to connect No answer."},
        {1, "Unable to connect "},
        {0, "Unable to connect SUCCESS"},
        {604, "Unable to connect There is an undetermined configuration  problem."},
        {691, "Unable to connect You User Name and Password was NOT accepted by the dial in "
              "server."},
        {750, "Unable to connect ERROR_WRONG_MODULE"},
        {751, "Unable to connect Unknown error."},
        {599, "Unable to connect "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(unableToConnect(c.code), QString::fromUtf8(c.shown));
    }
    for (int code = 600; code <= 750; ++code)
        EXPECT_FALSE(DialErrorTable(code).isEmpty()) << code;
}

// Records what the dialer asks of its window.
class RecordingPorts final : public DialerPorts {
public:
    // Joins the two lines with a slash, or keeps one line when the second is empty; only the last
    // error flag is kept.
    void alert(const QString& line1, const QString& line2, bool error) override {
        alerts << line1 + (line2.isEmpty() ? QString() : QLatin1Char('/') + line2);
        errorIcon = error;
    }
    // Records the details shown; when answer is set they are replaced by it, otherwise they go
    // back unchanged.
    void askDetails(DialDetails& details) override {
        ++asked;
        askedWith = details;
        if (answer)
            details = *answer;
    }
    void beep() override { ++beeps; }
    void connected() override { ++connections; }
    void hideAfterConnect() override { ++hidden; }
    void lineDropped(int error) override { dropped << error; }
    void unload() override { ++closed; }

    QStringList alerts;
    bool errorIcon = false;
    int asked = 0;
    DialDetails askedWith;
    std::optional<DialDetails> answer;
    int beeps = 0, connections = 0, hidden = 0, closed = 0;
    QList<int> dropped;
};

DialDetails stored() {
    return {QStringLiteral("Provider"), QStringLiteral("family"), QStringLiteral("s3cret"),
            QStringLiteral("5551234"), false};
}

TEST(Dialer, SimulatedModemOutcomes) {
    struct Case {
        const char* script;
        Steps steps;
        const char* alert; // empty when it connects
    };
    // A failure ticks the steps up to where it stopped. No dial tone stops after one, busy, no
    // answer and no carrier after two, a bad login after three and no server after four.
    const Case cases[] = {
        {"connect", {true, true, true, true, true, true}, ""},
        {"busy",
         {true, true, false, false, false, false},
         "Unable to connect The number you are trying to call is busy, try again later."},
        {"noanswer", {true, true, false, false, false, false}, "Unable to connect No answer."},
        {"nocarrier", {true, true, false, false, false, false}, "Unable to connect No carrier."},
        {"nodialtone",
         {true, false, false, false, false, false},
         "Unable to connect No dial tone."},
        {"badlogin",
         {true, true, true, false, false, false},
         "Unable to connect You User Name and Password was NOT accepted by the dial in server."},
        {"noserver",
         {true, true, true, true, false, false},
         "Unable to connect Server is not responding."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        SimulatedScript script;
        ASSERT_TRUE(simulatedScript(QLatin1String(c.script), script));
        SimulatedModem modem(script, 5);
        RecordingPorts ports;
        Dialer dialer(modem, stored(), ports);
        dialer.start(0);
        const bool connects = *c.alert == 0;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return connects ? ports.hidden > 0 : !ports.alerts.isEmpty(); }, 5000));
        EXPECT_EQ(dialer.steps(), c.steps);
        EXPECT_EQ(dialer.isConnected(), connects);
        EXPECT_EQ(modem.isConnected(), connects);
        EXPECT_EQ(ports.connections, connects ? 1 : 0);
        // busy stays true while connected, which is why a redial then only beeps.
        EXPECT_EQ(dialer.busy(), connects);
        if (!connects) {
            EXPECT_EQ(ports.alerts, QStringList{QString::fromUtf8(c.alert)});
            EXPECT_TRUE(ports.errorIcon);
        }
        // The stored password reaches the modem whether or not the dial succeeds.
        EXPECT_EQ(modem.lastRequest().password, QStringLiteral("s3cret"));
        EXPECT_EQ(ports.closed, 0);
    }
    SimulatedScript unknown;
    EXPECT_FALSE(simulatedScript(QStringLiteral("explode"), unknown));
}

TEST(Dialer, RedialAfterFailureClearsTheStepsAndDialsAgain) {
    SimulatedScript busy;
    ASSERT_TRUE(simulatedScript(QStringLiteral("busy"), busy));
    SimulatedModem modem(busy, 5);
    RecordingPorts ports;
    Dialer dialer(modem, stored(), ports);
    dialer.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ports.alerts.isEmpty(); }, 5000));

    // An empty script connects, so the redial succeeds.
    modem.setScript({});
    QSignalSpy changes(&dialer, &Dialer::stepsChanged);
    // After a failure the dialer is not busy, so Redial clears all steps with one stepsChanged
    // signal and no beep.
    dialer.Redial();
    EXPECT_EQ(dialer.steps(), Steps{});
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(ports.beeps, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ports.connections == 1; }, 5000));
    EXPECT_EQ(dialer.steps(), (Steps{true, true, true, true, true, true}));
    // Redial while connected (busy) only beeps.
    dialer.Redial();
    EXPECT_EQ(ports.beeps, 1);
    EXPECT_TRUE(modem.isConnected());
}

TEST(Dialer, CancelWhileDialingHangsUp) {
    SimulatedModem modem({}, 50);
    RecordingPorts ports;
    Dialer dialer(modem, stored(), ports);
    dialer.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialer.steps()[1]; }, 5000));
    // Cancel hangs up and unloads at once, while the slower modem is still at the second step.
    dialer.Cancel();
    EXPECT_EQ(ports.closed, 1);
    EXPECT_FALSE(dialer.busy());
    QTest::qWait(400); // the modem would have connected by now
    EXPECT_EQ(ports.connections, 0);
    EXPECT_FALSE(modem.isConnected());
    EXPECT_TRUE(ports.alerts.isEmpty());
}

TEST(Dialer, MissingEntryOrDetails) {
    SimulatedModem modem({}, 5);
    {
        RecordingPorts ports;
        DialDetails d = stored();
        d.entryName.clear();
        Dialer dialer(modem, d, ports);
        dialer.start(0);
        // A missing entry name closes the dialer after a plain, non-error alert, without asking
        // for details.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ports.closed == 1; }, 5000));
        EXPECT_EQ(ports.alerts, QStringList{QStringLiteral(
                                    "A Dialup entry has not been selected./Has the administrator "
                                    "select one.")});
        EXPECT_FALSE(ports.errorIcon);
        EXPECT_EQ(ports.asked, 0);
    }
    {
        // Details still missing after asking: the dialer closes without a word.
        RecordingPorts ports;
        DialDetails d = stored();
        d.password.clear();
        Dialer dialer(modem, d, ports);
        dialer.start(0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ports.closed == 1; }, 5000));
        // A missing password makes the dialer ask once; the unchanged answer still lacks it, so it
        // closes.
        EXPECT_EQ(ports.asked, 1);
        EXPECT_TRUE(ports.alerts.isEmpty());
        EXPECT_EQ(ports.connections, 0);
    }
}

TEST(Dialer, AskEveryTimeShowsTheStoredDetailsAndUsesTheAnswer) {
    SimulatedModem modem({}, 5);
    RecordingPorts ports;
    DialDetails d = stored();
    d.askEveryTime = true;
    // Cancelled: the stored details are dialled.
    Dialer dialer(modem, d, ports);
    dialer.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ports.connections == 1; }, 5000));
    EXPECT_EQ(ports.asked, 1);
    EXPECT_EQ(ports.askedWith.phoneNumber, QStringLiteral("5551234"));
    EXPECT_EQ(modem.lastRequest().phoneNumber, QStringLiteral("5551234"));

    RecordingPorts typed;
    DialDetails other = d;
    other.phoneNumber = QStringLiteral("5559876");
    typed.answer = other;
    // A second dialer whose ports answer with another number dials that number and keeps it in its
    // details.
    Dialer again(modem, d, typed);
    again.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return typed.connections == 1; }, 5000));
    EXPECT_EQ(modem.lastRequest().phoneNumber, QStringLiteral("5559876"));
    EXPECT_EQ(again.details().phoneNumber, QStringLiteral("5559876"));
}

TEST(Dialer, LineLostWhileOnline) {
    SimulatedModem modem({}, 5);
    RecordingPorts ports;
    Dialer dialer(modem, stored(), ports);
    dialer.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ports.hidden == 1; }, 5000));
    // A drop while online goes to lineDropped with RemoteDisconnected, not to alert, and leaves
    // the dialer idle.
    modem.dropLine();
    EXPECT_EQ(ports.dropped, QList<int>{DialError::RemoteDisconnected});
    EXPECT_FALSE(dialer.isConnected());
    EXPECT_FALSE(dialer.busy());
    EXPECT_TRUE(ports.alerts.isEmpty()); // the session tells the user, not a dial failure

    // The scripted drop arrives by itself.
    SimulatedScript drop;
    ASSERT_TRUE(simulatedScript(QStringLiteral("drop"), drop));
    SimulatedModem dropping(drop, 5);
    RecordingPorts later;
    Dialer second(dropping, stored(), later);
    second.start(0);
    // This script connects first and then drops, so one connection is counted before the drop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !later.dropped.isEmpty(); }, 5000));
    EXPECT_EQ(later.connections, 1);
}

} // namespace
} // namespace hv::connection
