/*
 * Checks how LoadSessionFilter turns numbered rating streams into the word, site and group tables
 * of a SessionFilter. It also checks how criteria, rating lists, descriptions and predefined sites
 * are stored and read back. The LoadingTest fixture builds a storage file holding a Ratings
 * storage with system and custom sub-storages. Tests write rating streams into those, then either
 * call load, which releases every open handle and reopens the file by path, or pass the still-open
 * root storage directly. The blank-separated assignment strings decide which ratings are read and
 * in what order.
 */
#include "filter/engine.h"
#include "filter/loadsessionfilter.h"
#include "filter/ratingstore.h"
#include "store/layout.h"
#include "store/linecodec.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hv::filter;
using namespace hv::store;
using hv::Result;

namespace {

// Converts a UTF-8 literal so that non-ASCII test text such as "Grüße" reaches QString intact.
QString S(const char* utf8) { return QString::fromUtf8(utf8); }

class LoadingTest : public ::testing::Test {
protected:
    // Builds the file, then Ratings, then both sub-storages inside it. A failed step ends SetUp
    // early through ASSERT, and gtest then skips the test body.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        auto root = StorageFile::create(path(), Mode::CreateReadWrite);
        ASSERT_TRUE(root.ok());
        auto ratings = root->createStorage(str(Name::Ratings), Mode::CreateReadWrite);
        ASSERT_TRUE(ratings.ok());
        // Both results are dereferenced before their validity is checked, so the isValid check
        // that follows is what guards the two sub-storages.
        system = *ratings->createStorage(str(Name::SystemRatings), Mode::CreateReadWrite);
        custom = *ratings->createStorage(str(Name::CustomRating), Mode::CreateReadWrite);
        ASSERT_TRUE(system.isValid() && custom.isValid());
        // The root handle is kept so that load can release it and so that tests can pass it
        // straight to LoadSessionFilter.
        this->root = *root;
    }

    // SetUp and load both use this path, so load reopens exactly the file the test wrote.
    QString path() const { return dir.filePath(QStringLiteral("brindell.bdl")); }

    // Stores criteria as rating stream n through writeCriteria. An ASSERT failing here returns
    // only from this helper, so the test body goes on running.
    static void write(const Storage& storage, int n, const QList<Criterion>& lines) {
        auto s = storage.createStream(ratingStreamName(n), Mode::CreateReadWrite);
        ASSERT_TRUE(s.ok());
        ASSERT_TRUE(writeCriteria(*s, lines).ok());
    }

    // Puts each string into rating stream n exactly as given. This lets a test plant lines that
    // writeCriteria would never produce, such as unencoded text or entries the loader must skip.
    static void writeRaw(const Storage& storage, int n, const QStringList& encodedLines) {
        auto s = storage.createStream(ratingStreamName(n), Mode::CreateReadWrite);
        ASSERT_TRUE(s.ok());
        for (const QString& line : encodedLines)
            ASSERT_TRUE(s->putString(line).ok());
    }

    // Every handle is released before the file is opened again by path. Tests that call load
    // therefore finish all their writing first and do not touch the fixture storages afterwards.
    Result<SessionFilter> load(const char* systemList, const char* customList) {
        root.release();
        system.release();
        custom.release();
        return LoadSessionFilter(path(), S(systemList), S(customList));
    }

    // Members are destroyed in reverse order, so custom, system and root close before the
    // temporary directory is removed.
    QTemporaryDir dir;
    Storage root;
    Storage system;
    Storage custom;
};

TEST_F(LoadingTest, TablesFollowListOrderAndKeepDuplicates) {
    write(system, 1,
          {Criterion::word(S("example phrase"), true), Criterion::site(S("www.example.org")),
           Criterion::group(S("alt.example")), Criterion::word(S("cat"), false)});
    write(system, 2,
          {Criterion::site(S("http://www.example.org")),
           Criterion::site(S("ftp://files.example.org")), Criterion::word(S("cat"), false)});
    write(custom, 4, {Criterion::word(S("example phrase"), false), Criterion::word(S("Dog"), true)});
    write(custom, 5, {Criterion::group(S("alt.other"))});
    // Custom rating 2 was removed after it was assigned.
    auto loaded = load(" 2 1 ", " 2 5 4  ");
    // The streamed error text makes a failed load readable in the test output.
    ASSERT_TRUE(loaded.ok()) << loaded.error().text.toStdString();
    const SessionFilter expected{
        {{S("cat"), false},
         {S("example phrase"), true},
         {S("cat"), false},
         {S("example phrase"), false},
         {S("Dog"), true}},
        {S("http://www.example.org"), S("ftp://files.example.org"), S("http://www.example.org")},
        {S("alt.example"), S("alt.other")}};
    EXPECT_EQ(*loaded, expected);
}

// The open root storage is passed directly. Lists that are empty or only blanks give an empty
// filter even though custom stream 4 exists.
TEST_F(LoadingTest, EmptyListsGiveEmptyTables) {
    write(custom, 4, {Criterion::word(S("dog"), false)});
    for (const auto& [sys, cus] : {std::pair{"", ""}, std::pair{"", "   "}, std::pair{"  ", " "}}) {
        auto loaded = LoadSessionFilter(root, S(sys), S(cus));
        ASSERT_TRUE(loaded.ok());
        EXPECT_EQ(*loaded, SessionFilter{});
    }
}

// " 4  " must select rating 4 only, not 40, whose number starts with the same digit. The loaded
// root word then works in MatchEngine, matching only where blanks bound it.
TEST_F(LoadingTest, OneCustomWordIsConsulted) {
    write(custom, 4, {Criterion::word(S("example phrase"), true)});
    write(custom, 40, {Criterion::word(S("other"), false)});
    auto loaded = load("", " 4  ");
    ASSERT_TRUE(loaded.ok());
    ASSERT_EQ(loaded->BlockedWords.size(), 1);
    EXPECT_EQ(loaded->BlockedWords[0], (BlockedWord{S("example phrase"), true}));
    const MatchEngine engine(*loaded);
    EXPECT_TRUE(engine.ContainsBlockedWord(S("an example phrase here")));
    EXPECT_FALSE(engine.ContainsBlockedWord(S("other")));
}

// A word line with empty text, only tildes or a lone "@" is dropped, and so is a group line with
// no name. "~a~" and "alt.x" are kept.
TEST_F(LoadingTest, WordsThatCannotBeMaskedAreSkipped) {
    writeRaw(system, 3,
             {LineEncode(S("W\t0")), LineEncode(S("W~~~\t1")), LineEncode(S("W@\t0")),
              LineEncode(S("W~a~\t0")), LineEncode(S("N")), LineEncode(S("Nalt.x"))});
    auto loaded = load(" 3 ", "");
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->BlockedWords, (QList<BlockedWord>{{S("~a~"), false}}));
    EXPECT_EQ(loaded->BlockedGroups, QStringList{S("alt.x")});
}

// Each list must refuse the logon: the first names a system rating with no stream, the second
// names a stream holding a raw line not made by LineEncode, and the third has a non-numeric entry.
TEST_F(LoadingTest, SystemRatingThatCannotBeLoadedRefusesTheLogon) {
    write(system, 1, {Criterion::word(S("cat"), false)});
    writeRaw(system, 2, {LineEncode(S("Wcat\t0")), S("12x")});
    for (const char* list : {" 1 9 ", " 2 ", " 1 x "}) {
        SCOPED_TRACE(list);
        // Passing a null QString as the custom list shows that an absent custom list needs no
        // special handling.
        auto loaded = LoadSessionFilter(root, S(list), QString());
        ASSERT_FALSE(loaded.ok());
        EXPECT_TRUE(loaded.error().text.contains(QLatin1String("system rating")));
        EXPECT_TRUE(loaded.error().text.contains(QLatin1String("logon is refused")));
    }
}

// Custom ratings are lenient where system ratings are not. Reading rating 6 stops at the bad line,
// keeping "first" and dropping "lost", and rating 7 still loads after it.
TEST_F(LoadingTest, CustomRatingThatBreaksOffKeepsItsFirstLines) {
    writeRaw(custom, 6, {LineEncode(S("Wfirst\t0")), S("12x"), LineEncode(S("Wlost\t0"))});
    write(custom, 7, {Criterion::word(S("next"), true)});
    auto loaded = load("", " 6 7  ");
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->BlockedWords,
              (QList<BlockedWord>{{S("first"), false}, {S("next"), true}}));
}

// Exactly TableLimit words load from stream 1. Adding the one word of stream 2 makes the load fail
// with error number 6.
TEST(Loading, MoreEntriesThanTheTablesHoldIsAnError) {
    // A temporary storage file is used here, with no fixture, because only the system sub-storage
    // is needed.
    auto root = StorageFile::temporary();
    ASSERT_TRUE(root.ok());
    auto parent = root->createStorage(str(Name::Ratings), Mode::CreateReadWrite);
    ASSERT_TRUE(parent.ok());
    auto ratings = parent->createStorage(str(Name::SystemRatings), Mode::CreateReadWrite);
    ASSERT_TRUE(ratings.ok());
    QList<Criterion> words;
    for (int i = 0; i < TableLimit; ++i)
        words.append(Criterion::word(QString::number(i), false));
    auto s = ratings->createStream(ratingStreamName(1), Mode::CreateReadWrite);
    ASSERT_TRUE(writeCriteria(*s, words).ok());
    auto t = ratings->createStream(ratingStreamName(2), Mode::CreateReadWrite);
    ASSERT_TRUE(writeCriteria(*t, {Criterion::word(S("one more"), false)}).ok());
    auto full = LoadSessionFilter(*root, S(" 1 "), QString());
    ASSERT_TRUE(full.ok());
    EXPECT_EQ(full->BlockedWords.size(), TableLimit);
    auto over = LoadSessionFilter(*root, S(" 1 2 "), QString());
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().number, 6);
}

// Each stored form is written through its own writer and read back through its reader. The data
// covers a non-ASCII word, a tab inside a site description and a custom rating list.
TEST_F(LoadingTest, StoredFormsReadBackAndAreEncoded) {
    const QList<RatingListEntry> list = {{1, S("Highly Offensive/Sexual")}, {8, S("Illegal Drugs")}};
    const QList<PredefinedSite> sites = {
        {1, S("http://www.brindell.example/"), S("The Home of Brindell Software Ltd.")},
        {12, S("www.kids.example"), S("Tabs\tin a description")}};
    const QList<Criterion> criteria = {Criterion::site(S("www.example.org")),
                                       Criterion::group(S("alt.example")),
                                       Criterion::word(S("Grüße"), true)};
    auto ls = system.createStream(str(Name::SystemRatingList), Mode::CreateReadWrite);
    ASSERT_TRUE(writeRatingList(*ls, list).ok());
    auto cs = system.createStream(ratingStreamName(3), Mode::CreateReadWrite);
    ASSERT_TRUE(writeCriteria(*cs, criteria).ok());
    auto ds = system.createStream(descriptionStreamName(3), Mode::CreateReadWrite);
    ASSERT_TRUE(writeDescription(*ds, S("Blocks groups and language describing sexual clothing.")).ok());
    // Predefined sites live in their own storage under the root, found through predefinedSitesPath
    // rather than under Ratings.
    auto pd = root.createStorage(predefinedSitesPath(), Mode::CreateReadWrite);
    auto ps = pd->createStream(str(Name::PredefinedSiteList), Mode::CreateReadWrite);
    ASSERT_TRUE(writePredefinedSites(*ps, sites).ok());
    auto cl = custom.createStream(str(Name::CustomRatingList), Mode::CreateReadWrite);
    ASSERT_TRUE(writeRatingList(*cl, {{4, S("Ours")}}).ok());

    EXPECT_EQ(readSystemRatingList(root).valueOr({}), list);
    EXPECT_EQ(readCustomRatingList(root).valueOr({}), (QList<RatingListEntry>{{4, S("Ours")}}));
    EXPECT_EQ(readPredefinedSiteList(root).valueOr({}), sites);
    // The stream is reopened for reading so that its first raw line can be checked before all
    // criteria are parsed.
    auto back = system.openStream(ratingStreamName(3), Mode::ReadExclusive);
    auto first = back->getString();
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(LineDecode(*first).valueOr({}), S("Swww.example.org")); // encoded, one line each
    // Rewinds past the line getString consumed, so readCriteria sees every criterion.
    back->seek(0);
    EXPECT_EQ(readCriteria(*back).valueOr({}), criteria);
    auto desc = system.openStream(descriptionStreamName(3), Mode::ReadExclusive);
    EXPECT_EQ(readDescription(*desc).valueOr({}),
              S("Blocks groups and language describing sexual clothing."));
}

// A word line is "W", the text, a tab and 1 or 0 for the root flag. Sites use "S" and groups "N".
// The parser also takes an "X" prefix as a group and yields no criterion for an empty line.
TEST(CriteriaLines, Formats) {
    EXPECT_EQ(criterionLine(Criterion::word(S("example phrase"), true)), S("Wexample phrase\t1"));
    EXPECT_EQ(criterionLine(Criterion::word(S("cat"), false)), S("Wcat\t0"));
    EXPECT_EQ(criterionLine(Criterion::site(S("www.example.org"))), S("Swww.example.org"));
    EXPECT_EQ(criterionLine(Criterion::group(S("alt.example"))), S("Nalt.example"));
    EXPECT_EQ(parseCriterionLine(S("Wa\tb\t1")), Criterion::word(S("a"), true)); // first TAB
    EXPECT_EQ(parseCriterionLine(S("Xalt.y")), Criterion::group(S("alt.y")));
    EXPECT_FALSE(parseCriterionLine(QString()).has_value());
}

// Every number is padded with blanks on both sides, and the custom form adds one more trailing
// blank. An empty list gives an empty string. assignmentHas matches whole numbers only, so 1 is
// not found in " 11 12 ".
TEST(Assignment, ListsOfNumbers) {
    EXPECT_EQ(formatAssignment({1, 3, 7}, AssignmentList::SystemRatings), S(" 1 3 7 "));
    EXPECT_EQ(formatAssignment({4}, AssignmentList::CustomRatings), S(" 4  "));
    EXPECT_EQ(formatAssignment({}, AssignmentList::CustomRatings), QString());
    EXPECT_TRUE(assignmentHas(S(" 1 3 7 "), 3));
    EXPECT_FALSE(assignmentHas(S(" 11 12 "), 1));
    EXPECT_TRUE(assignmentHas(S(" 4  "), 4));
    EXPECT_FALSE(assignmentHas(QString(), 4));
}

} // namespace
