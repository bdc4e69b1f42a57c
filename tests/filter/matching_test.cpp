/*
 * Runs one set of matching tests against both ReferenceMatcher and MatchEngine through the Matcher
 * interface, so the two must agree on finding and masking words and on blocking groups and sites.
 * Each Impl carries a factory that takes a SessionFilter by value. The parameterised fixture calls
 * that factory to build a fresh matcher for every case, so no state carries over between cases.
 * Predefined-site matching and the usability checks for table entries are plain functions tested
 * on their own.
 */
#include "filter/engine.h"
#include "filter/reference.h"
#include "filter/sitematch.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace hv::filter;

namespace {

using Factory = std::function<std::unique_ptr<Matcher>(SessionFilter)>;

// Pairs a display name with a factory. The name appears in failure messages and as the suffix of
// each generated test name.
struct Impl {
    const char* name;
    Factory make;
};

// gtest calls this overload to print the parameter, so failures show "Reference" or "Engine"
// instead of raw bytes.
void PrintTo(const Impl& impl, std::ostream* os) { *os << impl.name; }

QString S(const char* utf8) { return QString::fromUtf8(utf8); }

// Builds a filter whose only table is BlockedWords, in the given order. The bool is the root flag
// of each word.
SessionFilter words(std::initializer_list<std::pair<const char*, bool>> list) {
    SessionFilter f;
    for (const auto& [text, root] : list)
        f.BlockedWords.append({S(text), root});
    return f;
}

class MatchingTest : public ::testing::TestWithParam<Impl> {
protected:
    std::unique_ptr<Matcher> make(SessionFilter f) const { return GetParam().make(std::move(f)); }
};

// Non-root words match anywhere in the text, ignoring case. Root words match only with a blank
// directly before and after them.
TEST_P(MatchingTest, ContainsBlockedWord) {
    struct Case {
        const char* word;
        bool root;
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {"cat", false, "Concatenate", true},
        {"cat", true, "the cat sat", true},
        {"cat", true, "cat sat", false},   // not padded: no blank before
        {"cat", true, "the cat", false},   // nor after
        {"cat", true, "the cat.", false},  // punctuation is no blank
        {"cat", true, "THE CAT SAT", true},
        {"cat", true, "the cats sat", false},
        {"example phrase", true, "an Example Phrase here", true},
        {"cat", false, "dog", false},
        {"straße", false, "STRAßE", true}, // folded per character, lengths agree
        {"ärger", false, "kein ÄRGER", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " / " + c.text);
        EXPECT_EQ(make(words({{c.word, c.root}}))->ContainsBlockedWord(S(c.text)), c.expected);
    }
    // With an empty filter, nothing is ever reported.
    EXPECT_FALSE(make(SessionFilter{})->ContainsBlockedWord(S("anything at all")));
}

// Each hit becomes nine tildes, whatever its length. Trace for " catsat x" with "sat" before
// "cat": "sat" masks to " cat~~~~~~~~~ x". Root "cat" now has a blank before it and a tilde after
// it, so it is masked too, giving eighteen tildes. With "cat" first, its following "s" stops the
// match and only "sat" is masked.
TEST_P(MatchingTest, MaskBlockedWords) {
    struct Case {
        SessionFilter tables;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {words({{"cat", true}}), "the cat sat", "the ~~~~~~~~~ sat"},
        {words({{"cat", true}}), "cat sat", "~~~~~~~~~ sat"},
        {words({{"cat", true}}), "the cat, and", "the ~~~~~~~~~, and"},
        {words({{"cat", true}}), "the cat", "the cat"},
        {words({{"cat", false}}), "Concatenate", "Con~~~~~~~~~enate"},
        {words({{"cat", false}}), "CAT cat", "~~~~~~~~~ ~~~~~~~~~"},
        {words({{"a", false}}), "a b", "~~~~~~~~~ b"},
        {words({{"cat", true}}), "Cat cat Cat. x", "Cat ~~~~~~~~~ ~~~~~~~~~. x"},
        // Once a blank-bounded word is found, the word at the very start is no longer tried.
        {words({{"cat", true}}), "cat sat the cat sat", "cat sat the ~~~~~~~~~ sat"},
        // The character after the word is tried by code, the lowest first, from the last hit on.
        {words({{"cat", true}}), "x cat. cat, y", "x cat. ~~~~~~~~~, y"},
        {words({{"cat", true}}), "x cat\tcat. y", "x ~~~~~~~~~\tcat. y"},
        {words({{"cat", true}}), "x caté y", "x caté y"},
        // Entries apply in table order, each to the text the previous ones left.
        {words({{"sat", false}, {"cat", true}}), " catsat x", " ~~~~~~~~~~~~~~~~~~ x"},
        {words({{"cat", true}, {"sat", false}}), " catsat x", " cat~~~~~~~~~ x"},
        {words({{"cat", false}, {"cat", false}}), "cat", "~~~~~~~~~"},
        {SessionFilter{}, "unchanged Text", "unchanged Text"},
    };
    // text is compared after the call because MaskBlockedWords changes its argument in place as
    // well as returning it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString text = S(c.text);
        const auto matcher = make(c.tables);
        const QString result = matcher->MaskBlockedWords(text);
        EXPECT_EQ(result, S(c.expected));
        EXPECT_EQ(text, result);
        // Also where a root word is found and left as it is ("the cat").
        EXPECT_EQ(matcher->wouldMask(S(c.text)), S(c.expected) != S(c.text));
    }
}

// A group entry matches the start of a name ignoring case, with no dot boundary needed
// ("alt.examples"). It never matches in the middle ("misc.alt.example").
TEST_P(MatchingTest, IsGroupBlocked) {
    SessionFilter f;
    f.BlockedGroups = {S("alt.example")};
    const auto m = make(f);
    EXPECT_TRUE(m->IsGroupBlocked(S("alt.example")));
    EXPECT_TRUE(m->IsGroupBlocked(S("ALT.Example.pictures")));
    EXPECT_TRUE(m->IsGroupBlocked(S("alt.examples")));
    EXPECT_FALSE(m->IsGroupBlocked(S("alt.exampl")));
    EXPECT_FALSE(m->IsGroupBlocked(S("misc.alt.example")));
}

// Filters the whole newsgroup list text in place. The expected text records exactly which names
// each table alters, including lines left as they were, such as "sex.talk" and "alt.WAREZ.new".
TEST_P(MatchingTest, FilterGroupList) {
    SessionFilter f = words({{"sex", true}, {"warez", false}});
    f.BlockedGroups = {S("alt.example")};
    QString list = S("alt.example 1 2\n"
                     "alt.example.pictures 3 4\n"
                     "misc.alt.example.talk 5 6\n"
                     "alt.sex.stories 7 8\n"
                     "alt.sex 9 10\n"
                     "sex.talk 11 12\n"
                     "alt.WAREZ.new 13 14\n"
                     "alt.cracked.warez 15 16\n");
    make(f)->FilterGroupList(list);
    EXPECT_EQ(list, S("@@@@@@@@@@@ 1 2\n"
                      "@@@@@@@@@@@.pictures 3 4\n"
                      "misc.@@@@@@@@@@@.talk 5 6\n"
                      "alt@@@x.stories 7 8\n"
                      "alt@@@x 9 10\n"
                      "sex.talk 11 12\n"
                      "alt.WAREZ.new 13 14\n"
                      "alt.cracked.@@@@@ 15 16\n"));
}

// Sites compare as parsed addresses. http and https are alike, host case and a trailing host dot
// are ignored, and a user part is ignored. The host must match whole, the path must start with the
// entry's path, and a port named in the entry must be present.
TEST_P(MatchingTest, IsSiteBlockedComparesAddresses) {
    SessionFilter f;
    f.BlockedSites = {S("http://www.example.org"), S("http://files.example.net:8080/private")};
    const auto m = make(f);
    struct Case {
        const char* address;
        bool blocked;
    };
    const Case cases[] = {
        {"HTTP://WWW.EXAMPLE.ORG/page", true},
        {"http://www.example.org", true},
        {"https://www.example.org", true},           // http and https alike
        {"http://www.example.org./x", true},         // trailing dot of the host
        {"http://user@www.example.org/", true},
        {"http://www.example.org.example.net", false},
        {"http://www.example.organic.example", false},
        {"http://example.org", false},
        {"ftp://www.example.org", false},
        {"http://files.example.net:8080/private/a", true},
        {"http://files.example.net:8080/public", false},
        {"http://files.example.net/private", false}, // the entry names a port
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(m->IsSiteBlocked(S(c.address)), c.blocked);
    }
    EXPECT_FALSE(make(SessionFilter{})->IsSiteBlocked(S("http://www.example.org")));
}

// The last argument names each instance after Impl::name, giving names such as
// Both/MatchingTest.ContainsBlockedWord/Engine.
INSTANTIATE_TEST_SUITE_P(
    Both, MatchingTest,
    ::testing::Values(Impl{"Reference",
                           [](SessionFilter f) -> std::unique_ptr<Matcher> {
                               return std::make_unique<ReferenceMatcher>(std::move(f));
                           }},
                      Impl{"Engine",
                           [](SessionFilter f) -> std::unique_ptr<Matcher> {
                               return std::make_unique<MatchEngine>(std::move(f));
                           }}),
    [](const ::testing::TestParamInfo<Impl>& info) { return std::string(info.param.name); });

// An address with a user part never matches a predefined site, unlike the blocked-site check
// above. An entry without a scheme still matches an http address. A path entry such as "/fun" must
// prefix the address path, while "/../other" passes under a site whose path is "/".
TEST(PredefinedSites, MatchByAddress) {
    const QStringList sites = {S("http://www.kids.example/"), S("www.crayons.example/fun")};
    struct Case {
        const char* address;
        bool allowed;
    };
    const Case cases[] = {
        {"http://www.kids.example/games/a.html", true},
        {"https://WWW.KIDS.EXAMPLE", true},
        {"http://www.crayons.example/fun/page", true},
        {"http://www.crayons.example/other", false},
        {"http://www.kids.example.evil.example/", false},
        {"http://www.kids.example@evil.example/", false},
        {"http://me@www.kids.example/", false}, // a user-name part matches no predefined site
        {"http://www.kids.example/../other", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(IsPredefinedSite(sites, S(c.address)), c.allowed);
    }
}

// An entry made only of tildes, or a lone "@", is unusable, but mixes such as "~a~" and "@~" are
// usable. These are the entries the loader skips when it reads word lines.
TEST(TableEntries, UnusableWordsAndGroups) {
    EXPECT_FALSE(isUsableWord(QString()));
    EXPECT_FALSE(isUsableWord(S("~~~")));
    EXPECT_FALSE(isUsableWord(S("@")));
    EXPECT_TRUE(isUsableWord(S("~a~")));
    EXPECT_TRUE(isUsableWord(S("@~")));
    EXPECT_FALSE(isUsableGroup(QString()));
    EXPECT_TRUE(isUsableGroup(S("alt.x")));
}

} // namespace
