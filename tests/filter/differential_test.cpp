#include "filter/engine.h"
#include "filter/reference.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <numeric>
#include <random>

using namespace hv::filter;

namespace {

void expectSameAnswers(const ReferenceMatcher& reference, const MatchEngine& engine,
                       const QString& text) {
    ASSERT_EQ(engine.ContainsBlockedWord(text), reference.ContainsBlockedWord(text));
    QString a = text;
    QString b = text;
    ASSERT_EQ(engine.MaskBlockedWords(a), reference.MaskBlockedWords(b));
    ASSERT_EQ(a, b);
    ASSERT_EQ(engine.wouldMask(text), a != text);
    QString la = text;
    QString lb = text;
    engine.FilterGroupList(la);
    reference.FilterGroupList(lb);
    ASSERT_EQ(la, lb);
    ASSERT_EQ(engine.IsGroupBlocked(text), reference.IsGroupBlocked(text));
}

// Random tables and texts drawn from a small alphabet, so that words overlap, repeat, stand
// next to each other and meet tildes, "@", blanks, punctuation, letters outside ASCII and
// letters that fold into or out of it; the engine must answer exactly as the reference.
class Generator {
public:
    explicit Generator(std::uint64_t seed) : rng_(seed) {}

    QString word() {
        static const char16_t alphabet[] = u"aabbcAB  .,~@-!\tééÉßıI1жЖſ";
        const int len = pick(1, 5);
        QString w;
        for (int i = 0; i < len; ++i)
            w += QChar(alphabet[pick(0, int(std::size(alphabet)) - 2)]);
        return w;
    }

    SessionFilter tables() {
        SessionFilter f;
        const int words = pick(1, 8);
        for (int i = 0; i < words; ++i)
            f.BlockedWords.append({word(), pick(0, 1) == 1});
        const int groups = pick(0, 3);
        for (int i = 0; i < groups; ++i)
            f.BlockedGroups.append(word());
        return f;
    }

    // Tokens: table words in random case, random words, separators.
    QString text(const SessionFilter& f) {
        static const char16_t separators[] = u"  .,~\t@\n";
        QString t;
        const int tokens = pick(0, 16);
        for (int i = 0; i < tokens; ++i) {
            switch (pick(0, 3)) {
            case 0:
                if (!f.BlockedWords.isEmpty()) {
                    QString w = f.BlockedWords[pick(0, int(f.BlockedWords.size()) - 1)].Text;
                    for (QChar& c : w)
                        if (pick(0, 1))
                            c = c.isUpper() ? c.toLower() : c.toUpper();
                    t += w;
                    break;
                }
                [[fallthrough]];
            case 1:
                t += word();
                break;
            default:
                t += QChar(separators[pick(0, int(std::size(separators)) - 2)]);
            }
        }
        return t;
    }

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

private:
    std::mt19937_64 rng_;
};

std::uint64_t chooseSeed() {
    if (const char* s = std::getenv("HALVORAN_FILTER_SEED"))
        return std::strtoull(s, nullptr, 10);
    return std::random_device{}();
}

QString show(const SessionFilter& f) {
    QString out;
    for (const BlockedWord& w : f.BlockedWords)
        out +=
            QStringLiteral("[%1|%2] ").arg(w.Text, w.RootWord ? QStringLiteral("root") : QString());
    for (const QString& g : f.BlockedGroups)
        out += QStringLiteral("group[%1] ").arg(g);
    return out;
}

TEST(Differential, EngineAnswersAsTheReference) {
    const std::uint64_t seed = chooseSeed();
    std::cout << "filter differential seed: " << seed
              << " (replay with HALVORAN_FILTER_SEED=" << seed << ")\n";
    RecordProperty("seed", std::to_string(seed));
    Generator gen(seed);
    constexpr int Tables = 600;
    constexpr int TextsPerTable = 8;
    for (int t = 0; t < Tables; ++t) {
        const SessionFilter tables = gen.tables();
        const ReferenceMatcher reference(tables);
        const MatchEngine engine(tables);
        for (int i = 0; i < TextsPerTable; ++i) {
            const QString text = gen.text(tables);
            SCOPED_TRACE("seed " + std::to_string(seed) + " tables " + show(tables).toStdString() +
                         " text [" + text.toStdString() + "]");
            expectSameAnswers(reference, engine, text);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

} // namespace

namespace {

// Texts long enough to cross the engine's blocks, and words long enough for its long windows.
QString longWord(Generator& gen, int fewestParts = 2) {
    QString w;
    const int parts = gen.pick(fewestParts, 4);
    for (int i = 0; i < parts; ++i)
        w += gen.word();
    return w;
}

SessionFilter longTables(Generator& gen, int words) {
    SessionFilter f;
    for (int i = 0; i < words; ++i)
        f.BlockedWords.append({gen.pick(0, 2) ? longWord(gen) : gen.word(), gen.pick(0, 1) == 1});
    // Now and then more words of one or two units than the engine compares in registers.
    if (gen.pick(0, 3) == 0)
        for (int i = 0; i < 20; ++i)
            f.BlockedWords.append({gen.word().left(gen.pick(1, 2)), gen.pick(0, 1) == 1});
    return f;
}

QString longText(Generator& gen, const SessionFilter& tables, qsizetype atLeast) {
    QString t;
    while (t.size() < atLeast)
        t += gen.text(tables);
    return t;
}

TEST(Differential, LongTextsAndWordsAnswerAsTheReference) {
    const std::uint64_t seed = chooseSeed();
    std::cout << "filter differential seed: " << seed
              << " (replay with HALVORAN_FILTER_SEED=" << seed << ")\n";
    Generator gen(seed);
    for (int t = 0; t < 60; ++t) {
        const SessionFilter tables = longTables(gen, gen.pick(1, 8));
        const ReferenceMatcher reference(tables);
        const MatchEngine engine(tables);
        for (int i = 0; i < 3; ++i) {
            const QString text = longText(gen, tables, gen.pick(1, 6000));
            SCOPED_TRACE("seed " + std::to_string(seed) + " tables " + show(tables).toStdString() +
                         " text [" + text.toStdString() + "]");
            expectSameAnswers(reference, engine, text);
        }
    }
}

// Short texts (a subject, a name) against a large table: few hits among thousands of words.
TEST(Differential, ShortTextsAgainstALargeTableAnswerAsTheReference) {
    const std::uint64_t seed = chooseSeed();
    std::cout << "filter differential seed: " << seed
              << " (replay with HALVORAN_FILTER_SEED=" << seed << ")\n";
    Generator gen(seed);
    for (int t = 0; t < 2; ++t) {
        const SessionFilter tables = longTables(gen, 1000);
        const ReferenceMatcher reference(tables);
        const MatchEngine engine(tables);
        for (int i = 0; i < 120; ++i) {
            const QString text = gen.text(tables);
            SCOPED_TRACE("seed " + std::to_string(seed) + " text [" + text.toStdString() + "]");
            expectSameAnswers(reference, engine, text);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

// Many short texts answered together, each as it would be alone; also where words hold the
// units the engine would join the texts with.
TEST(Differential, TextsAnsweredTogetherAsEachAlone) {
    const std::uint64_t seed = chooseSeed();
    std::cout << "filter differential seed: " << seed
              << " (replay with HALVORAN_FILTER_SEED=" << seed << ")\n";
    Generator gen(seed);
    for (int t = 0; t < 300; ++t) {
        SessionFilter tables = t % 2 ? gen.tables() : longTables(gen, gen.pick(1, 40));
        if (t % 3 == 0)
            tables.BlockedWords.append({QStringLiteral("a\nb"), false});
        if (t % 6 == 0)
            for (const char16_t unit : {u'\x1f', u'\xffff'})
                tables.BlockedWords.append({QString(QChar(unit)), gen.pick(0, 1) == 1});
        const ReferenceMatcher reference(tables);
        const MatchEngine engine(tables);
        QList<QString> texts;
        for (int i = gen.pick(0, 40); i > 0; --i)
            texts << gen.text(tables);
        const std::vector<QStringView> views(texts.begin(), texts.end());
        std::vector<bool> together;
        engine.wouldMaskEach(views, together);
        ASSERT_EQ(together.size(), views.size());
        for (qsizetype i = 0; i < texts.size(); ++i) {
            QString masked = texts[i];
            reference.MaskBlockedWords(masked);
            ASSERT_EQ(together[size_t(i)], masked != texts[i])
                << "seed " << seed << " tables " << show(tables).toStdString() << " text ["
                << texts[i].toStdString() << "]";
        }
    }
}

// Thousands of long words: the engine looks for their windows at every position.
TEST(Differential, ThousandsOfLongWordsAnswerAsTheReference) {
    const std::uint64_t seed = chooseSeed();
    std::cout << "filter differential seed: " << seed
              << " (replay with HALVORAN_FILTER_SEED=" << seed << ")\n";
    Generator gen(seed);
    SessionFilter tables;
    // Few root words: the reference tries some sixty characters after each one it misses.
    for (int i = 0; i < 2600; ++i)
        tables.BlockedWords.append({longWord(gen, 3), gen.pick(0, 19) == 0});
    const ReferenceMatcher reference(tables);
    const MatchEngine engine(tables);
    for (int i = 0; i < 2; ++i) {
        const QString text = longText(gen, tables, 2500);
        SCOPED_TRACE("seed " + std::to_string(seed) + " text [" + text.toStdString() + "]");
        expectSameAnswers(reference, engine, text);
    }
}

// Thousands of long words, each looked for at every position with the words of five and six
// letters: one of those is put at every position around the start and end of the text and of
// the engine's blocks, odd and even, with a near miss before it.
TEST(Differential, LongWordsAtEveryPositionAnswerAsTheReference) {
    SessionFilter tables;
    const auto spelled = [](int n, int length) {
        QString w;
        for (int k = 0; k < length; ++k, n /= 7)
            w += QChar(u'b' + n % 7);
        return w;
    };
    for (int n = 0; n < 2800; ++n)
        tables.BlockedWords.append({spelled(n, n % 8 == 0   ? 6
                                               : n % 8 == 1 ? 5
                                                            : 7 + n % 4),
                                    n % 11 == 0});
    const ReferenceMatcher reference(tables);
    const MatchEngine engine(tables);
    // Nine letters and five.
    for (int id : {1234, 1233}) {
        const QString word = tables.BlockedWords[id].Text.toUpper();
        QString miss = word;
        miss[3] = QChar(u'x');
        for (qsizetype at : {0, 1, 2, 3, 2045, 2046, 2047, 2048, 2049, 4095, 4096, 4097}) {
            const QString before(at, QChar(u'a'));
            for (const QString& text :
                 {before + word, before + miss + QStringLiteral(" ") + word}) {
                SCOPED_TRACE("at " + std::to_string(at) + " [" + text.right(30).toStdString() +
                             "]");
                expectSameAnswers(reference, engine, text);
            }
        }
    }
}

} // namespace

namespace {

QString repeated(const QString& piece, int times) {
    QString out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

SessionFilter table(std::initializer_list<std::pair<QString, bool>> list,
                    std::initializer_list<QString> groups = {}) {
    SessionFilter f;
    for (const auto& [text, root] : list)
        f.BlockedWords.append({text, root});
    for (const QString& g : groups)
        f.BlockedGroups.append(g);
    return f;
}

// The inputs that once made the engine quadratic or made it store every hit of every word:
// words that feed themselves through the mask, "@" in groups and words of the group list, and
// one letter repeated against many words of that letter (more hits than the engine keeps).
TEST(Differential, SelfFeedingAndDenseInputsAnswerAsTheReference) {
    const QString a = QStringLiteral("a");
    SessionFilter letters;
    SessionFilter rootLetters;
    std::mt19937 rng(7);
    std::vector<int> lengths(24);
    std::iota(lengths.begin(), lengths.end(), 1);
    std::shuffle(lengths.begin(), lengths.end(), rng);
    for (int len : lengths) {
        letters.BlockedWords.append({repeated(a, len), len % 3 == 0});
        rootLetters.BlockedWords.append({repeated(a, len), true});
    }
    const QString words = [] {
        QString t;
        for (int len = 1; t.size() < 3000; len = len % 30 + 1)
            t += repeated(QStringLiteral("A"), len) +
                 (len % 4 ? QStringLiteral(" ") : QStringLiteral(", "));
        return t;
    }();
    struct Case {
        SessionFilter tables;
        QString text;
    };
    const Case cases[] = {
        {table({{QStringLiteral("~a"), false}}), repeated(QStringLiteral("~a"), 1500)},
        {table({{QStringLiteral("~~a"), false}, {QStringLiteral("b"), false}}),
         repeated(QStringLiteral("~ab~a~~a b"), 300)},
        {table({{QStringLiteral("a~"), false}, {QStringLiteral("a"), false}}),
         repeated(QStringLiteral("aa~ "), 500)},
        {table({{QStringLiteral("b"), false}, {QStringLiteral("~ ~a"), true}}),
         repeated(QStringLiteral(" b ~a b~ "), 300)},
        {table({{QStringLiteral("s@"), false}, {QStringLiteral("s"), true}},
               {QStringLiteral("s@"), QStringLiteral("@s@")}),
         repeated(QStringLiteral("alt.s@s@s@ 1 2 y\n"), 200)},
        {table({{QStringLiteral("@t"), true}, {QStringLiteral("t@"), false}},
               {QStringLiteral("t.@")}),
         repeated(QStringLiteral("a.t.@t.@t t@ 3 4 y\nb.t.t 1 1 n\n"), 150)},
        {letters, repeated(a, 2000)},
        {letters, words},
        {rootLetters, words},
        {rootLetters, repeated(a, 5000)},
        // A long root word whose blank lies in the stretch before the one it is found in.
        {table({{repeated(QStringLiteral("b"), 100) + QStringLiteral("c"), true}}),
         repeated(QStringLiteral("z"), 2000) + QStringLiteral(" ") +
             repeated(QStringLiteral("b"), 100) + QStringLiteral("c,") +
             repeated(QStringLiteral("z"), 3000)},
        // Short words whose folded bytes letters of another script share (units 64 apart),
        // among those letters in both cases.
        {table({{QString::fromUtf8("\u0127"), false},
                {QString::fromUtf8("\u0446x"), true},
                {QString::fromUtf8("\u03C3"), false}}),
         repeated(QString::fromUtf8("\u0426 \u0446X \u0127\u0166\u0166 \u03A3,\u00E7 "), 200)},
        // Words of three and four letters in the text's own script, among near misses and
        // letters that share their bytes; one ends the text, the other text holds none.
        {table({{QString::fromUtf8("\u0436\u0443\u043A"), false},
                {QString::fromUtf8("\u0451\u043B\u043A\u0430"), true},
                {QString::fromUtf8("\u0142\u0105ka"), false}}),
         repeated(QString::fromUtf8("\u0416\u0423x \u03D6\u0443\u043A \u0451\u043B\u043A "
                                    "\u0401\u043B\u043A\u0430, \u0141\u0104KI "),
                  150) +
             QString::fromUtf8("\u0416\u0423\u041A")},
        {table({{QString::fromUtf8("\u0436\u0443\u043A"), false},
                {QString::fromUtf8("\u0451\u043B\u043A\u0430"), true}}),
         repeated(QString::fromUtf8("\u0416\u0423x \u03D6\u0443\u043A \u0451\u043B\u043A\u0430, "
                                    "\u0436\u0443\u03FA "),
                  150)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("tables " + show(c.tables).toStdString() + " text [" +
                     c.text.left(60).toStdString() + "...]");
        expectSameAnswers(ReferenceMatcher(c.tables), MatchEngine(c.tables), c.text);
    }
}

} // namespace
