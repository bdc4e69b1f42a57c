/*
 * Checks how a session's online flag and goOnline follow network reports. followReachability ties
 * a local-network session (connection type other than 1) to a SwitchedNetwork, while a dial-up
 * session (type 1) ignores the network. Each case builds a Session whose SessionClock runs over
 * quiet ports and a scripted message box, then flips the network. It then checks the flag, the
 * goOnline answer, the change-callback count and the refusal boxes.
 */
#include "session/reachability.h"
#include "session/session.h"
#include "support/scriptedmessagebox.h"
#include "support/switchednetwork.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace hv::session {
namespace {

// Ports that report one fixed moment and accept every write without effect, so a clock can be
// built with no files or dialogs.
class QuietClockPorts final : public ClockPorts {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 12, 14), QTime(10, 30)); }
    Status writeUsedMinutes(const QString&) override { return {}; }
    Status appendTravelLog(const QString&) override { return {}; }
    Status appendUsageRecord(int, const QDate&, std::uint32_t) override { return {}; }
    void alert(const QString&, AlertIcon) override {}
    void hangUp() override {}
    void endSession() override {}
};

TEST(Reachability, LocalNetworkSessionFollowsTheSystemDialUpDoesNot) {
    struct Case {
        int connectionType;
        bool startsOnline;
        bool onlineAfterLoss;
    };
    // Local offline at start, local online at start, and dial-up offline. No case stays online
    // once the network drops.
    const Case cases[] = {{0, false, false}, {0, true, false}, {1, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connectionType);
        SCOPED_TRACE(c.startsOnline);
        QTemporaryDir dir;
        Session session(dir.path());
        session.state.ConnectionType = c.connectionType;
        store::UserRecord user;
        QuietClockPorts ports;
        dialogs::ScriptedMessageBox box;
        session.clock = std::make_unique<SessionClock>(user, c.connectionType, ports, box);
        // The flag starts true for local and false for dial-up, so the first check below shows
        // that following the network overwrites it at once.
        session.clock->Online = c.connectionType != 1;
        SwitchedNetwork network;
        network.set(c.startsOnline);
        QObject context;
        int changes = 0;
        followReachability(session, network, &context, [&] { ++changes; });

        const bool local = c.connectionType != 1;
        EXPECT_EQ(session.clock->Online, local && c.startsOnline);
        EXPECT_EQ(goOnline(session, box), local && c.startsOnline);
        network.set(true);
        EXPECT_EQ(session.clock->Online, local);
        EXPECT_EQ(goOnline(session, box), local);
        network.set(false);
        EXPECT_EQ(session.clock->Online, c.onlineAfterLoss);
        EXPECT_EQ(goOnline(session, box), local ? c.onlineAfterLoss : false);
        // A local session counts three calls whether it started online or not, so a report that
        // repeats the current state still counts. Dial-up counts none.
        EXPECT_EQ(changes, local ? 3 : 0);
        // A local network tells each refusal; a dial-up session without a dialer says nothing.
        const int refusals = local ? (c.startsOnline ? 1 : 2) : 0;
        // Worked: starting offline, the first and third goOnline calls meet an offline network, so
        // two refusals. Starting online, only the third does.
        ASSERT_EQ(box.shown().size(), refusals);
        for (const dialogs::ShownMessage& m : box.shown()) {
            EXPECT_EQ(m.line1, QStringLiteral("This computer is not connected to a network."));
            EXPECT_EQ(m.style, dialogs::StyleOk);
        }
    }
}

// With no reachability source, a local session counts as online and shows nothing. Once an offline
// source is attached directly, without followReachability, goOnline consults it and refuses once.
TEST(Reachability, WithoutAnyReportTheLocalNetworkCountsAsOnline) {
    QTemporaryDir dir;
    Session session(dir.path());
    session.state.ConnectionType = 0;
    dialogs::ScriptedMessageBox box;
    EXPECT_TRUE(goOnline(session, box));
    EXPECT_TRUE(box.shown().isEmpty());
    SwitchedNetwork network;
    network.set(false);
    session.reachability = &network;
    EXPECT_FALSE(goOnline(session, box));
    EXPECT_EQ(box.shown().size(), 1);
}

} // namespace
} // namespace hv::session
