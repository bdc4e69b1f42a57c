/*
 * Unit tests for NavigationFilter and BrowserHistory, with no browser running. Filter joins a
 * MatchEngine built from fixed tables to a NavigationFilter and a LogPorts. The tables hold two
 * plain blocked words, one word that must stand between blanks, and two blocked sites. LogPorts
 * fixes the clock and keeps travel-log lines in memory, so tests can count them. Filter::go turns
 * an address, kind, main-frame flag and back flag into a request and returns the filter's
 * Decision. Most tests run a table of cases with a fresh Filter for each, so log lines and refused
 * pages do not carry over. The history tests use a store file in a temporary directory.
 */
#include "web/history.h"
#include "web/navigationfilter.h"

#include "filter/engine.h"
#include "store/layout.h"
#include "store/storage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace hv;
using namespace hv::web;

namespace {

QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

struct LogPorts : NavigationPorts {
    QStringList lines;
    // A fixed time makes the expected log line exact; tests format it with the default locale's
    // short format and compare.
    QDateTime now() const override { return QDateTime(QDate(2026, 12, 14), QTime(10, 30)); }
    void appendTravelLog(const QString& line) override { lines << line; }
};

filter::SessionFilter tables() {
    filter::SessionFilter f;
    f.BlockedWords = {{S("warez"), false}, {S("poker"), false}, {S("cat"), true}};
    f.BlockedSites = {S("http://www.blocked.example"), S("http://127.0.0.2")};
    return f;
}

struct Filter {
    filter::MatchEngine engine{tables()};
    LogPorts ports;
    NavigationFilter filter;
    // The tests show the meaning of each flag: the first confines the user to predefined sites,
    // the second allows downloads, the third allows mail. The last field lists the site keys.
    explicit Filter(NavigationUser user = {false, true, true, {}})
        : filter(engine, std::move(user), ports) {}

    // By default, a link clicked in the main frame that is not a history step back.
    Decision go(const char* address, NavigationKind kind = NavigationKind::Link, bool main = true,
                bool back = false) {
        return filter.decide({S(address), kind, main, back});
    }
};

TEST(NavigationFilter, RefusesWhatTheTablesBlockAndLogsIt) {
    struct Case {
        const char* address;
        Decision::Verdict verdict;
        const char* message; // the start of the message; "" for none
        bool logged;
    };
    // Covers words hidden by percent-encoding, double encoding or a newline, site names in other
    // letter case, special schemes and about:blank. Only refusals by the tables write a log line;
    // schemes the window will not open are refused silently.
    const Case cases[] = {
        {"http://www.allowed.example/", Decision::Allow, "", false},
        {"http://www.allowed.example/search?q=free+warez", Decision::Refuse, "The site or", true},
        {"http://www.allowed.example/search?q=%77arez", Decision::Refuse, "The site or", true},
        {"http://www.allowed.example/search?q=%2577arez", Decision::Refuse, "The site or", true},
        {"http://www.allowed.example/search?q=wa\nrez", Decision::Refuse, "The site or", true},
        {"http://www.allowed.example/search?q=big+cat+sat", Decision::Refuse, "The site or", true},
        {"http://www.allowed.example/cat", Decision::Allow, "", false}, // a root word needs blanks
        {"https://WWW.BLOCKED.EXAMPLE/x", Decision::Refuse, "The site you have requested", true},
        {"http://2130706434/", Decision::Refuse, "The site you have requested", true},
        {"http://www.blocked.example/file.zip", Decision::Refuse, "The site you have", true},
        {"data:text/html,<b>poker</b>", Decision::Refuse, "The site or", true},
        {"blob:http://www.blocked.example/1234", Decision::Refuse, "The site you have", true},
        {"view-source:http://www.allowed.example/", Decision::Refuse, "This address cannot", false},
        {"chrome://gpu", Decision::Refuse, "This address cannot", false},
        {"devtools://devtools/bundled/inspector.html", Decision::Refuse, "This address", false},
        {"file:///etc/passwd", Decision::Refuse, "This address cannot", false},
        {"javascript:alert(1)", Decision::Refuse, "This address cannot", false},
        {"about:config", Decision::Refuse, "This address cannot", false},
        {"about:blank", Decision::Allow, "", false},
        {"news:alt.test", Decision::Refuse, "The News: protocol", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        Filter f;
        const Decision d = f.go(c.address);
        EXPECT_EQ(d.verdict, c.verdict);
        if (*c.message) {
            EXPECT_TRUE(d.message.startsWith(S(c.message))) << d.message.toStdString();
        } else {
            EXPECT_TRUE(d.message.isEmpty()) << d.message.toStdString();
        }
        // Only refusals by the tables are checked for help context "3080"; the scheme and news
        // refusals are not checked for a context here.
        if (c.verdict == Decision::Refuse && QByteArray(c.message).startsWith("The site")) {
            EXPECT_EQ(d.helpContext, S("3080"));
        }
        // A logged refusal writes exactly one line: 'Web: ', the address as given, ' was blocked
        // on ', then the time from ports.now().
        EXPECT_EQ(f.ports.lines.size(), c.logged ? 1 : 0);
        if (c.logged) {
            EXPECT_EQ(f.ports.lines.value(0),
                      S("Web: ") + S(c.address) + S(" was blocked on ") +
                          QLocale().toString(f.ports.now(), QLocale::ShortFormat));
        }
    }
}

TEST(NavigationFilter, FramesRedirectsAndFormsPassTheSameTests) {
    // Every kind other than a plain link, in the main frame or a sub-frame, meets the same tables.
    // Two refusals per Filter give two log lines, and the allowed address writes none.
    for (NavigationKind kind : {NavigationKind::Redirect, NavigationKind::FormSubmitted,
                                NavigationKind::Other, NavigationKind::Typed}) {
        for (bool main : {true, false}) {
            Filter f;
            EXPECT_FALSE(f.go("http://www.blocked.example/", kind, main).allowed());
            EXPECT_FALSE(f.go("http://ok.example/?q=warez", kind, main).allowed());
            EXPECT_TRUE(f.go("http://ok.example/", kind, main).allowed());
            EXPECT_EQ(f.ports.lines.size(), 2);
        }
    }
}

TEST(NavigationFilter, OnlyAHistoryStepOfBackGoesBack) {
    Filter f;
    // goingBack is set only when the kind is BackForward and the back flag is true; either one
    // alone leaves it false.
    EXPECT_TRUE(f.go("http://ok.example/", NavigationKind::BackForward, true, true).goingBack);
    // Forward, or a Back that failed and left the flag set before a link, is filtered anew.
    EXPECT_FALSE(f.go("http://ok.example/", NavigationKind::BackForward, true, false).goingBack);
    EXPECT_FALSE(f.go("http://ok.example/", NavigationKind::Link, true, true).goingBack);
    // Going back never opens a way past the tables.
    EXPECT_FALSE(
        f.go("http://www.blocked.example/", NavigationKind::BackForward, true, true).allowed());
}

TEST(NavigationFilter, PredefinedOnlyIsConfinedToItsSites) {
    // Site keys act as prefixes with host and optional port. A different port is refused, and so
    // is a path outside the prefix, even when reached through an encoded '..' and slash. Schemes
    // that name no site are refused with help context "3083". about:blank stays open.
    Filter f({true, true, true, {S("http://www.kids.example/games/"), S("http://127.0.0.1:8080")}});
    struct Case {
        const char* address;
        bool allowed;
    };
    const Case cases[] = {
        {"http://www.kids.example/games/x.html", true},
        {"http://127.0.0.1:8080/a", true},
        {"http://127.0.0.1:8081/a", false},
        {"http://www.kids.example/other/", false},
        {"http://www.kids.example/games/..%2fother", false},
        {"http://www.kids.example/games/file.pdf", true}, // a file still has to be on a site
        {"http://other.example/file.pdf", false},
        {"mailto:tom@example.org", false},
        {"data:text/html,hello", false},
        {"about:blank", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const Decision d = f.go(c.address);
        // Compared as "not Refuse" because an allowed file such as file.pdf comes back as
        // Download, not Allow.
        EXPECT_EQ(d.verdict != Decision::Refuse, c.allowed);
        if (!c.allowed) {
            EXPECT_EQ(d.helpContext, S("3083"));
        }
        // A sub-frame request inside a page gets the same answer as a navigation to that address.
        EXPECT_EQ(f.filter.permitsRequest(S(c.address), RequestKind::SubFrame), c.allowed);
    }
}

TEST(NavigationFilter, MailAddressesGoToTheComposeWindow) {
    Filter f;
    // The subject parameter is found in either letter case and percent-decoded, so "Hello%20there"
    // becomes "Hello there". The scheme is matched in any case too. An address with no subject
    // leaves mailSubject empty.
    Decision d = f.go("mailto:tom@example.org?Subject=Hello%20there");
    EXPECT_EQ(d.verdict, Decision::Mail);
    EXPECT_EQ(d.mailTo, S("tom@example.org"));
    EXPECT_EQ(d.mailSubject, S("Hello there"));
    d = f.go("MAILTO:ann@example.org");
    EXPECT_EQ(d.verdict, Decision::Mail);
    EXPECT_EQ(d.mailTo, S("ann@example.org"));
    EXPECT_TRUE(d.mailSubject.isEmpty());
    // A mail link clicked inside a frame goes the same way.
    d = f.go("mailto:cy@example.org?subject=Hi", NavigationKind::Link, false);
    EXPECT_EQ(d.verdict, Decision::Mail);
    EXPECT_EQ(d.mailTo, S("cy@example.org"));
    EXPECT_EQ(d.mailSubject, S("Hi"));

    // With mail not allowed, a mail link is refused with help context "3000", in the main frame
    // and in a frame alike.
    Filter noMail({false, true, false, {}});
    for (bool main : {true, false}) {
        d = noMail.go("mailto:tom@example.org", NavigationKind::Link, main);
        EXPECT_EQ(d.verdict, Decision::Refuse);
        EXPECT_EQ(d.helpContext, S("3000"));
    }
}

TEST(NavigationFilter, ClassesDownloads) {
    struct Case {
        const char* address;
        bool download;
    };
    // Directories, pages, scripts with queries, text files, and bare hosts with or without a port
    // stay pages. Extensions such as .pdf, .zip, .exe in capitals or .wav mark a download.
    const Case cases[] = {
        {"http://h/dir/", false},          {"http://h/a.cgi?x=1&y=2", false},
        {"http://h/page.html", false},     {"http://h/page.htm", false},
        {"http://www.example.com", false}, {"http://h/readme.txt", false},
        {"http://10.0.0.100", false},      {"http://h:8080", false},
        {"http://h/report.pdf", true},     {"http://h/a/b.zip", true},
        {"http://h/SETUP.EXE", true},      {"http://h/song.wav", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(isDownloadAddress(S(c.address)), c.download);
        Filter f;
        EXPECT_EQ(f.go(c.address).verdict, c.download ? Decision::Download : Decision::Allow);
        // A file inside a frame, or reached by going back, is not taken for a new download.
        EXPECT_NE(f.go(c.address, NavigationKind::Link, false).verdict, Decision::Download);
    }
    // An ftp address is a download only when it names a file. A directory is refused, and a file
    // whose path holds a blocked word is refused by the tables.
    Filter ftp;
    EXPECT_EQ(ftp.go("ftp://files.example/pub/a.zip").verdict, Decision::Download);
    EXPECT_EQ(ftp.go("ftp://files.example/pub/").verdict, Decision::Refuse);
    EXPECT_EQ(ftp.go("ftp://files.example/warez.zip").verdict, Decision::Refuse);
    // With downloads off, a download address is refused with a fixed message and help context
    // "3086".
    Filter noDownloads({false, false, true, {}});
    const Decision d = noDownloads.go("http://h/a/b.zip");
    EXPECT_EQ(d.verdict, Decision::Refuse);
    EXPECT_EQ(d.message, S("Downloads are not permitted by the Administrator."));
    EXPECT_EQ(d.helpContext, S("3086"));
}

TEST(NavigationFilter, APageWithABlockedWordIsRefusedFromThenOn) {
    Filter f;
    // refusesPage reads a page's text parts. A match writes one log line and adds the address to
    // RefusedPages; a clean page changes neither.
    EXPECT_FALSE(f.filter.refusesPage(S("http://ok.example/a"), {S("Title"), S("clean text")}));
    EXPECT_TRUE(f.filter.refusesPage(S("http://ok.example/b"), {S("Texas POKER night"), S("")}));
    EXPECT_EQ(f.ports.lines.size(), 1);
    EXPECT_TRUE(f.ports.lines[0].startsWith(S("Web: http://ok.example/b was blocked on ")));
    EXPECT_EQ(f.filter.RefusedPages(), QStringList{S("http://ok.example/b")});

    // A refused address is recognised after normalising. Scheme and host case, the default port 80
    // and a '..' segment all lead back to the same page, which is refused with the site message.
    for (const char* again :
         {"http://ok.example/b", "HTTP://OK.EXAMPLE:80/b", "http://ok.example/a/../b"}) {
        SCOPED_TRACE(again);
        const Decision d = f.go(again);
        EXPECT_EQ(d.verdict, Decision::Refuse);
        EXPECT_EQ(d.message, S("The site you have requested has unsuitable material."));
    }
    // Another page on the same host stays open, so a refusal covers one address, not the whole
    // site.
    EXPECT_TRUE(f.go("http://ok.example/a").allowed());
    EXPECT_EQ(f.ports.lines.size(), 1); // refusing a refused page again writes nothing more
}

// The markup is read only where the text does not repeat it: the answer must not change.
TEST(NavigationFilter, AShownPageIsRefusedWhereverItHoldsAWord) {
    struct Case {
        const char* text;
        const char* markup;
        bool refused;
    };
    const Case cases[] = {
        {"a nice day", "<p>a nice day</p>", false},
        {"texas poker", "<p>texas po<b>ker</b></p>", true}, // whole only in the text
        {"hello", "<p title=\"poker\">hello</p>", true},    // only in an attribute
        {"hello", "<p>hello</p><div hidden>warez</div>", true},
        {"hi", "<script>var warez = 1</script><p>hi</p>", true},
        {"big poker", "<p>big\n   poker</p>", true},
        {"a warez b", "<p>a war&#101;z b</p>", true},
        {"the cat sat", "<p>the <b>cat</b> sat</p>", true},  // a root word between blanks
        {"con\ncat sat", "<p>con</p><p>cat sat</p>", false}, // a tag is not a blank
        {"xx cat zz", "<p>xx</p><i> cat </i><p>zz</p>", true},
    };
    // Each case also after a long quiet paragraph: a large page's markup is split elsewhere.
    const QString quiet = S("quiet words ").repeated(8000);
    for (const Case& c : cases) {
        for (const QString& before : {QString(), quiet}) {
            SCOPED_TRACE(std::string(c.markup) + (before.isEmpty() ? "" : " after a long page"));
            const QString text = before + S(c.text);
            const QString markup =
                (before.isEmpty() ? QString() : S("<p>") + before + S("</p>")) + S(c.markup);
            Filter f;
            // refusesShownPage and refusesPage must agree, and a refusal adds exactly one entry to
            // RefusedPages.
            EXPECT_EQ(f.filter.refusesShownPage(S("http://ok.example/"), S("T"), text, markup),
                      c.refused);
            EXPECT_EQ(f.filter.RefusedPages().size(), c.refused ? 1 : 0);
            EXPECT_EQ(f.filter.refusesPage(S("http://ok.example/"), {S("T"), text, markup}),
                      c.refused);
        }
    }

    // A word holding '<' may lie across a tag: the whole markup is read.
    filter::SessionFilter angled;
    // The text here is only "a", so the word "a<b" can be found only by reading the markup
    // "<i>a<b>" as a whole.
    angled.BlockedWords = {{S("a<b"), false}};
    const filter::MatchEngine engine(angled);
    LogPorts ports;
    NavigationFilter filter(engine, {false, true, true, {}}, ports);
    EXPECT_TRUE(filter.refusesShownPage(S("http://ok.example/"), S("T"), S("a"), S("<i>a<b>")));

    // Pages cut from pieces at random, the text their markup without tags and with some
    // pieces dropped (hidden), answer as the whole markup and text do.
    // Short pieces, and long ones that the markup is compared to the text in many units at a
    // time, with a tag at every place in a run.
    const std::vector<const char*> pieceSets[] = {
        {"po", "ker", "<b>", "</b>", " ", "cat", "&amp;", "war", "ez", "\n", "<p>", "x", "<i t=\"",
         "\">", "ca", "t "},
        {"the garden party ", "po", "ker game tonight", "<p class=\"x\">", "</p>", "warez", " cat ",
         "a long line of words ", "<b>", "cat", "ker", "&amp;", "morning", "\">"},
    };
    // A fixed seed gives the same 4000 random pages, two sets of 2000, on every run, so a failure
    // can be repeated.
    std::mt19937 rng(19);
    for (const auto& pieces : pieceSets) {
        for (int round = 0; round < 2000; ++round) {
            QString markup, text;
            // Each page has between 1 and 24 pieces.
            const int n = 1 + int(rng() % 24);
            for (int i = 0; i < n; ++i) {
                const QString p = S(pieces[rng() % pieces.size()]);
                markup += p;
                // A piece that starts or ends a tag goes only into the markup. Any other piece
                // joins the text four times in five; the fifth time it stands for hidden content.
                if (!p.startsWith(u'<') && !p.endsWith(u'>') && rng() % 5 != 0)
                    text += p;
            }
            SCOPED_TRACE(markup.toStdString() + " | " + text.toStdString());
            Filter f;
            EXPECT_EQ(f.filter.refusesShownPage(S("http://ok.example/"), S("T"), text, markup),
                      f.filter.refusesPage(S("http://ok.example/"), {S("T"), text, markup}));
        }
    }
}

TEST(NavigationFilter, RequestsOfAPage) {
    Filter f;
    struct Case {
        const char* url;
        RequestKind kind;
        bool permitted;
    };
    // Requests a page makes are checked against blocked sites on any port, blocked words in the
    // query, and the scheme, WebSocket addresses included.
    const Case cases[] = {
        {"http://ok.example/pic.png", RequestKind::Other, true},
        {"http://www.blocked.example/pic.png", RequestKind::Other, false},
        {"http://127.0.0.2:4000/script.js", RequestKind::Other, false},
        {"http://ok.example/api?q=warez", RequestKind::Other, false},
        {"ws://www.blocked.example/live", RequestKind::Other, false},
        {"http://www.blocked.example/", RequestKind::SubFrame, false},
        {"http://ok.example/", RequestKind::MainFrame, true},
        {"view-source:http://ok.example/", RequestKind::MainFrame, false},
        {"file:///etc/passwd", RequestKind::SubFrame, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(f.filter.permitsRequest(S(c.url), c.kind), c.permitted);
    }
    // None of these checks writes a log line, whether it permits or refuses.
    EXPECT_TRUE(f.ports.lines.isEmpty());
}

TEST(NavigationFilter, TypedText) {
    Filter f;
    EXPECT_TRUE(f.filter.decideTyped(S("www.ok.example")).allowed());
    EXPECT_EQ(f.filter.decideTyped(S("javascript:alert(1)")).message,
              S("This address cannot be opened in the browser window."));
    EXPECT_EQ(f.filter.decideTyped(S("warez.example")).message,
              S("The site or search you have requested has unsuitable material."));
    EXPECT_EQ(f.filter.decideTyped(S("www.blocked.example/x")).message,
              S("The site you have requested has unsuitable material."));
    EXPECT_EQ(f.ports.lines.size(), 2);
}

TEST(BrowserHistory, KeepsTwentySixNewestInFrontWhenFull) {
    BrowserHistory h;
    // An empty string and the non-address "Web page" are not kept, and a repeat of a held address
    // adds nothing, so one entry remains.
    h.AddToHistory(S("http://a.example/0"));
    h.AddToHistory(S(""));
    h.AddToHistory(S("Web page"));
    h.AddToHistory(S("http://a.example/0"));
    EXPECT_EQ(h.entries(), QStringList{S("http://a.example/0")});
    // While fewer than 26 are held, entries 1 to 25 go at the end, giving 26 in order.
    for (int i = 1; i < 26; ++i)
        h.AddToHistory(S("http://a.example/%1").arg(i));
    ASSERT_EQ(h.entries().size(), 26);
    EXPECT_EQ(h.entries().last(), S("http://a.example/25"));
    // Once the history is full, a new address goes to the front and the last entry, 25, is
    // dropped.
    h.AddToHistory(S("http://a.example/26"));
    ASSERT_EQ(h.entries().size(), 26);
    EXPECT_EQ(h.entries().first(), S("http://a.example/26"));
    EXPECT_FALSE(h.entries().contains(S("http://a.example/25")));
    h.AddToHistory(S("http://a.example/3")); // held already: no second copy
    EXPECT_EQ(h.entries().count(S("http://a.example/3")), 1);
}

TEST(BrowserHistory, KeptAcrossSessions) {
    QTemporaryDir dir;
    const QString file = dir.filePath(S("3.bdl"));
    {
        auto root = store::StorageFile::create(file, store::Mode::CreateWrite);
        ASSERT_TRUE(root.ok());
        // A user file with only an empty TravelLog storage loads as an empty history.
        ASSERT_TRUE(root->createStorage(S("TravelLog"), store::Mode::CreateReadWrite).ok());
    }
    BrowserHistory empty;
    ASSERT_TRUE(empty.LoadHistory(file).ok());
    EXPECT_TRUE(empty.entries().isEmpty());

    BrowserHistory h;
    h.AddToHistory(S("http://a.example/"));
    // The non-ASCII character checks that entries survive saving and loading unchanged.
    h.AddToHistory(S("http://b.example/ü"));
    ASSERT_TRUE(h.SaveHistory(file).ok());
    BrowserHistory again;
    ASSERT_TRUE(again.LoadHistory(file).ok());
    EXPECT_EQ(again.entries(), h.entries());
    // Loading from a file that does not exist fails.
    EXPECT_FALSE(again.LoadHistory(dir.filePath(S("missing.bdl"))).ok());
}

} // namespace
