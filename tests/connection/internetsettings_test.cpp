/*
 * Tests the conversions between stored proxy, port and plain-logon text and the ProxyFields and
 * PlainLogon structures, then the whole load, check and save cycle against a temporary system file
 * and an INI-backed registry. The parse and format functions are checked as round trips: each case
 * loads a stored string, compares the parsed fields, then formats them back and compares the
 * written text. The SavedSettings fixture writes a minimal network-settings record in SetUp, so
 * loadInternetSettings has something to read. Its tests then change the returned settings and
 * either save them and read both stores back, or pass them to checkInternetSettings.
 */
#include "connection/internetsettings.h"

#include "platform/registry.h"
#include "store/layout.h"
#include "store/modes.h"
#include "store/storage.h"

#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace hv::connection {
namespace {

// Turns UTF-8 literals into QString, so case tables can hold plain char pointers.
QString q(const char* s) {
    return QString::fromUtf8(s);
}

// Each row's "server|port", empty rows as "|".
QStringList rowsOf(const ProxyFields& f) {
    QStringList out;
    for (const ProxyRow& r : f.rows)
        out << r.server + QLatin1Char('|') + r.port;
    return out;
}

TEST(ProxyServerText, LoadsAndWritesBack) {
    struct Case {
        const char* stored;
        bool sameForAll;
        const char* rows; // rows joined by ","
        const char* written;
    };
    // Rows are ordered http, https, ftp, a fourth row, socks. A host with no port reads as port
    // 80. With one server for all, rows 0 to 3 are filled and the socks row stays empty, as the
    // first two cases show.
    const Case cases[] = {
        {"proxy.example:8080", true,
         "proxy.example|8080,proxy.example|8080,proxy.example|8080,proxy.example|8080,|",
         "proxy.example:8080"},
        {"proxy.example", true,
         "proxy.example|80,proxy.example|80,proxy.example|80,proxy.example|80,|",
         "proxy.example:80"},
        {"http=p1.example:81;ftp=p2.example", false, "p1.example|81,|,p2.example|80,|,|",
         "http=p1.example:81;ftp=p2.example:80"},
        // "http=" inside "https=" is not the http entry.
        {"https=s.example:443;socks=k.example:1080", false, "|,s.example|443,|,|,k.example|1080",
         "https=s.example:443;socks=k.example:1080"},
        {"", true, "|,|,|,|,|", ""},
        // What saving one protocol's server writes must read back as that protocol's entry.
        {"ftp=f.example:2121", false, "|,|,f.example|2121,|,|", "ftp=f.example:2121"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ProxyFields f;
        loadProxyServer(q(c.stored), f);
        EXPECT_EQ(f.sameForAll, c.sameForAll);
        EXPECT_EQ(rowsOf(f).join(QLatin1Char(',')), q(c.rows));
        // A port that was filled in on load is written back explicitly, so "proxy.example" returns
        // as "proxy.example:80".
        EXPECT_EQ(proxyServerText(f), q(c.written));
    }
}

TEST(ProxyServerText, EmptyRowsWithoutSameForAllWriteNothing) {
    ProxyFields f;
    // A row with a port but no server contributes nothing to the text.
    f.rows[3] = {QString(), q("8080")};
    EXPECT_EQ(proxyServerText(f), QString());
    // A server with no port is written without ":", unlike loading, which fills in 80.
    f.rows[2] = {q("f.example"), QString()};
    EXPECT_EQ(proxyServerText(f), q("ftp=f.example"));
}

// "<local>" is taken out of the shown exceptions into the local flag and appended last on write.
// With no other entries, the written text keeps an empty first entry: ";<local>".
TEST(ProxyOverrideText, LocalIsAnEntryOfItsOwn) {
    struct Case {
        const char* stored;
        const char* shown;
        bool local;
        const char* written;
    };
    const Case cases[] = {
        {"a.example;<local>;b.example", "a.example;b.example", true, "a.example;b.example;<local>"},
        {"<local>", "", true, ";<local>"},
        {"a.example;b.example", "a.example;b.example", false, "a.example;b.example"},
        {"", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ProxyFields f;
        loadProxyOverride(q(c.stored), f);
        EXPECT_EQ(f.exceptions, q(c.shown));
        EXPECT_EQ(f.local, c.local);
        EXPECT_EQ(proxyOverrideText(f), q(c.written));
    }
}

// Both the digit "1" and the raw character 1 count as enabled, while "0" and empty do not.
// proxyEnableText output must read back as the same flag.
TEST(ProxyEnable, TextAndRawByte) {
    EXPECT_TRUE(proxyEnabledValue(q("1")));
    EXPECT_TRUE(proxyEnabledValue(QString(QChar(1))));
    EXPECT_FALSE(proxyEnabledValue(q("0")));
    EXPECT_FALSE(proxyEnabledValue(QString()));
    EXPECT_TRUE(proxyEnabledValue(proxyEnableText(true)));
    EXPECT_FALSE(proxyEnabledValue(proxyEnableText(false)));
}

// Surrounding spaces are accepted (" 25 "), while a sign, trailing letters, 0, 65536 and a number
// too large for int are rejected. The message names the field that was passed in.
TEST(Ports, WholeNumbersFromOneTo65535) {
    const std::pair<const char*, bool> cases[] = {
        {"1", true},      {"110", true},          {"65535", true}, {"0", false},
        {"65536", false}, {"-5", false},          {"+5", false},   {"12a", false},
        {"", false},      {"99999999999", false}, {" 25 ", true}};
    for (const auto& [text, good] : cases) {
        SCOPED_TRACE(text);
        const auto problem = portProblem(q("POP3 Port"), q(text));
        EXPECT_EQ(!problem, good);
        if (problem) {
            EXPECT_EQ(*problem, q("The POP3 Port must be a whole number from 1 to 65535."));
        }
    }
    // With the third argument true, an empty value raises no problem.
    EXPECT_FALSE(portProblem(q("x"), QString(), true));
}

// Plain logon is read from a list of lines, and missing lines count as false. setPlainLogon writes
// "-1" for true and "0" for false, one line per flag.
TEST(PlainLogon, AbsentMeansNotAllowed) {
    EXPECT_EQ(plainLogonFrom({}), (PlainLogon{false, false}));
    EXPECT_EQ(plainLogonFrom({q("-1")}), (PlainLogon{true, false}));
    QStringList lines;
    setPlainLogon(lines, {false, true});
    EXPECT_EQ(lines, (QStringList{q("0"), q("-1")}));
    EXPECT_EQ(plainLogonFrom(lines), (PlainLogon{false, true}));
}

// Members initialise in declaration order, so dir exists before systemFile and internet take paths
// inside it.
class SavedSettings : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString systemFile = dir.filePath(q("system.bdl"));
    platform::Registry internet{dir.filePath(q("internet.ini"))};

    void SetUp() override {
        auto root = store::StorageFile::create(systemFile, store::Mode::CreateWrite);
        ASSERT_TRUE(root.ok());
        ASSERT_TRUE(root->createStorage(q("System"), store::Mode::CreateWrite).ok());
        store::NetworkSettings wizard;
        wizard.ConnectionType = q("2");
        wizard.DialEntryName = q("NONE");
        wizard.AskDialDetails = q("0");
        ASSERT_TRUE(store::writeNetworkSettings(*root, wizard).ok());
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void.
    InternetSettings valid() {
        auto s = loadInternetSettings(systemFile, internet);
        EXPECT_TRUE(s.ok());
        return *s;
    }
};

TEST_F(SavedSettings, TenLinesLoadAndFourteenPlusTwoAreSaved) {
    InternetSettings s = valid();
    EXPECT_FALSE(s.proxy.enabled);
    EXPECT_EQ(s.plainLogon, (PlainLogon{false, false}));
    s.proxy.enabled = true;
    s.proxy.sameForAll = true;
    s.proxy.rows[0] = {q("p.example"), q("3128")};
    s.proxy.local = true;
    s.plainLogon = {true, false};
    // ConnectionType stays "2" from SetUp, so this name is replaced by "~none~" on save instead of
    // being stored.
    s.network.DialEntryName = q("stale");
    ASSERT_TRUE(saveInternetSettings(systemFile, internet, s).ok());

    auto stored = store::loadNetworkSettings(systemFile);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->DialEntryName, q("~none~"));
    EXPECT_EQ(stored->ProxyEnabled, q("-1"));
    EXPECT_EQ(stored->ProxyServer, q("p.example:3128"));
    EXPECT_EQ(stored->ProxyBypass, q(";<local>"));
    // The two plain-logon flags {true, false} are stored as the later lines "-1", "0".
    EXPECT_EQ(stored->laterLines, (QStringList{q("-1"), q("0")}));
    const QString key = QString::fromUtf16(platform::InternetSettingsKey);
    EXPECT_EQ(internet.valueAt(key, q("ProxyServer")), q("p.example:3128"));
    EXPECT_EQ(internet.valueAt(key, q("ProxyOverride")), q(";<local>"));

    const InternetSettings again = valid();
    EXPECT_TRUE(again.proxy.enabled);
    // Row 0 saved with sameForAll reloads into every shared row, including row 3.
    EXPECT_EQ(again.proxy.rows[3], (ProxyRow{q("p.example"), q("3128")}));
    EXPECT_EQ(again.plainLogon, (PlainLogon{true, false}));
}

TEST_F(SavedSettings, ChecksRefuseBeforeAnythingIsWritten) {
    struct Case {
        const char* what;
        std::function<void(InternetSettings&, QString&)> change;
        const char* control;
    };
    const Case cases[] = {
        {"passwords", [](InternetSettings& s, QString&) { s.network.DialPassword = q("a"); },
         "txtDialinPassword"},
        {"pop3", [](InternetSettings& s, QString&) { s.network.Pop3Port = q("0"); }, "txtPOP3"},
        {"nntp", [](InternetSettings& s, QString&) { s.network.NntpPort = q("70000"); }, "txtNNTP"},
        {"proxy port",
         [](InternetSettings& s, QString&) {
             s.proxy.sameForAll = false;
             s.proxy.rows[2] = {q("f.example"), q("x")};
         },
         "txtPPort(2)"},
        {"no dialer", [](InternetSettings& s, QString&) { s.network.ConnectionType = q("1"); },
         "lstDialers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InternetSettings s = valid();
        // Clearing the entry name only matters in the case that switches ConnectionType to "1".
        // The other cases keep "2", so each fails only on its own change.
        s.network.DialEntryName.clear();
        // password2 stands for the confirmation box. Leaving it empty makes the "passwords" case a
        // mismatch with "a".
        QString password2;
        c.change(s, password2);
        const auto problem = checkInternetSettings(s, password2);
        ASSERT_TRUE(problem.has_value());
        // The control name tells the form which widget to focus. For example, "txtPPort(2)" is the
        // ftp row's port.
        EXPECT_EQ(problem->control, q(c.control));
    }
    InternetSettings fine = valid();
    // Passing the stored password as its own confirmation yields no problem for unchanged
    // settings.
    EXPECT_FALSE(checkInternetSettings(fine, fine.network.DialPassword));
}

} // namespace
} // namespace hv::connection
