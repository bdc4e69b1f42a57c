// Addresses read as the browser reads them: each row is a spelling a child might try to get
// past the site lists, with where the browser really goes.

#include "filter/sitematch.h"

#include <gtest/gtest.h>

using namespace hv::filter;

namespace {

// Turns a UTF-8 literal into a QString, so rows with non-ASCII hosts such as "bücher.example"
// compare as Unicode text rather than as raw bytes.
QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

TEST(WebAddress, ReadsHostPortAndPathAsTheBrowserDoes) {
    struct Case {
        const char* text;
        const char* host;
        int port;
        const char* path;
        // The raw path keeps encoded separators as they are, while decodedPath resolves them.
        // "/a%2f..%2fb" stays as typed in path but becomes "/b" here, so site checks must use this
        // field to see a climb out of a folder.
        const char* decodedPath;
        bool userInfo;
    };
    const Case cases[] = {
        {"http://www.example.org", "www.example.org", 80, "/", "/", false},
        {"HTTPS://WWW.Example.ORG:8443/A/b?q=1#f", "www.example.org", 8443, "/a/b", "/a/b", false},
        {"www.example.org/x", "www.example.org", 80, "/x", "/x", false},
        {"www.example.org:8080/x", "www.example.org", 8080, "/x", "/x", false},
        {"//www.example.org/", "www.example.org", 80, "/", "/", false},
        {"http:www.example.org", "www.example.org", 80, "/", "/", false},
        {"http:/www.example.org", "www.example.org", 80, "/", "/", false},
        {"http:///www.example.org", "www.example.org", 80, "/", "/", false},
        {"http:\\\\www.example.org", "www.example.org", 80, "/", "/", false},
        {"http://www.example.org\\x", "www.example.org", 80, "/x", "/x", false},
        {"http://www.example.org../", "www.example.org", 80, "/", "/", false},
        {"  http://www.exa\tmple.org\n/ ", "www.example.org", 80, "/", "/", false},
        {"http://www.example.org\\@evil.net/", "www.example.org", 80, "/@evil.net/", "/@evil.net/",
         false},
        {"http://evil.net\\@www.example.org/", "evil.net", 80, "/@www.example.org/",
         "/@www.example.org/", false},
        {"http://a:b@www.example.org/", "www.example.org", 80, "/", "/", true},
        {"http://www%2Eexample.org/", "www.example.org", 80, "/", "/", false},
        {"http://0x7f.1/", "127.0.0.1", 80, "/", "/", false},
        {"http://2130706433/", "127.0.0.1", 80, "/", "/", false},
        {"http://0177.0.0.2./", "127.0.0.2", 80, "/", "/", false},
        {"http://bücher.example/", "xn--bcher-kva.example", 80, "/", "/", false},
        {"http://h/a/%2e%2e/b", "h", 80, "/b", "/b", false},
        {"http://h/a/..\\b", "h", 80, "/b", "/b", false},
        {"http://h/a%2f..%2fb", "h", 80, "/a%2f..%2fb", "/b", false},
        {"http://h/a/..%5cb", "h", 80, "/a/..%5cb", "/b", false},
        {"http://h/a/..", "h", 80, "/", "/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const WebAddress a = parseWebAddress(S(c.text));
        // ASSERT rather than EXPECT, so a row that fails to parse stops before its fields are
        // compared.
        ASSERT_TRUE(a.valid);
        EXPECT_EQ(a.host, S(c.host));
        EXPECT_EQ(a.port, c.port);
        EXPECT_EQ(a.path, S(c.path));
        EXPECT_EQ(a.decodedPath, S(c.decodedPath));
        EXPECT_EQ(a.hasUserInfo, c.userInfo);
    }
}

// Non-web schemes keep everything after the colon in opaque. Hosts that cannot be read make the
// address invalid: an empty host, a space, a port above 65535 or with letters, an octet of 256, or
// five dotted parts.
TEST(WebAddress, OtherSchemesAndBrokenHosts) {
    const WebAddress mail = parseWebAddress(S("MailTo:tom@example.org?subject=Hi"));
    EXPECT_TRUE(mail.valid);
    EXPECT_FALSE(mail.special);
    EXPECT_EQ(mail.scheme, S("mailto"));
    EXPECT_EQ(mail.opaque, S("tom@example.org?subject=Hi"));
    // The scheme is taken up to the first colon, even when the rest is another whole address.
    EXPECT_EQ(parseWebAddress(S("view-source:http://x/")).scheme, S("view-source"));
    for (const char* broken : {"http://", "http://a b/", "http://h:99999/", "http://h:8x/",
                               "http://256.1.1.1/", "http://1.2.3.4.5/"}) {
        SCOPED_TRACE(broken);
        EXPECT_FALSE(parseWebAddress(S(broken)).valid);
    }
}

TEST(SiteLists, EverySpellingOfABlockedSiteIsBlocked) {
    const QStringList blocked = {S("http://www.example.org"), S("http://files.example.net/private"),
                                 S("http://127.0.0.2"), S("http://bücher.example")};
    struct Case {
        const char* address;
        bool blocked;
    };
    const Case cases[] = {
        {"http://www.example.org../", true},
        {"http://www.example.org\\x", true},
        {"http:\\\\www.example.org", true},
        {"http://www.example.org\\@evil.net/", true},
        {"http://evil.net\\@www.example.org/", false},
        {"http:www.example.org", true},
        {"http:///www.example.org/", true},
        {"//www.example.org/", true},
        {"http://www.exa\tmple.org/", true},
        {"http://www.example\n.org/", true},
        {"wss://www.example.org/socket", true},
        {"http://WWW.EXAMPLE.ORG./", true},
        {"http://files.example.net/public/%2e%2e/private/x", true},
        {"http://files.example.net/public%2f..%2fprivate/x", true},
        {"http://files.example.net/public/..\\private", true},
        {"http://files.example.net/PRIVATE", true},
        {"http://files.example.net/public/x", false},
        {"http://2130706434/", true},
        {"http://0x7f.0.0.2/", true},
        {"http://127.0.0.1/", false},
        {"http://xn--bcher-kva.example/", true},
        {"http://www.example.org.evil.net/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(IsSiteBlocked(blocked, S(c.address)), c.blocked);
    }
}

TEST(SiteLists, APredefinedPathCannotBeLeft) {
    const QStringList sites = {S("http://www.kids.example/games/")};
    struct Case {
        const char* address;
        bool allowed;
    };
    const Case cases[] = {
        {"http://www.kids.example/games/a.html", true},
        {"//www.kids.example/games/x", true},
        {"http:www.kids.example\\games\\x", true},
        {"http://www.kids.example/games/..%2fadult", false},
        {"http://www.kids.example/games%2f..%2fadult", false},
        {"http://www.kids.example/games/..\\adult", false},
        {"http://www.kids.example/games/%2e%2e/adult", false},
        {"http://www.kids.example\\@evil.net/games/", false},
        {"http://evil.net\\@www.kids.example/games/", false},
        {"http://www.kids.example@evil.net/games/", false},
        {"http://www.kids.example/adult", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(IsPredefinedSite(sites, S(c.address)), c.allowed);
    }
}

} // namespace
