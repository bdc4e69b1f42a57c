// The matching engine against the literal reference and against Hyperscan (a yardstick only:
// caseless literals, root words as " WORD "), on the same texts and tables in one run.

#include "benchtables.h"
#include "filter/engine.h"
#include "filter/ratingstore.h"
#include "filter/reference.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <benchmark/benchmark.h>
#include <hs/hs.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace hv::filter;

namespace {

// ---------------------------------------------------------------------------------- inputs

const char* const commonWords[] = {
    "the",      "of",      "and",     "to",      "in",       "is",       "was",      "that",
    "for",      "it",      "with",    "as",      "his",      "on",       "be",       "at",
    "by",       "had",     "are",     "but",     "from",     "or",       "have",     "an",
    "they",     "which",   "one",     "you",     "were",     "her",      "all",      "she",
    "there",    "would",   "their",   "we",      "him",      "been",     "has",      "when",
    "who",      "will",    "more",    "no",      "if",       "out",      "so",       "said",
    "what",     "up",      "its",     "about",   "into",     "than",     "them",     "can",
    "only",     "other",   "new",     "some",    "could",    "time",     "these",    "two",
    "may",      "then",    "do",      "first",   "any",      "my",       "now",      "such",
    "like",     "our",     "over",    "man",     "me",       "even",     "most",     "made",
    "after",    "also",    "did",     "many",    "before",   "must",     "through",  "back",
    "years",    "where",   "much",    "your",    "way",      "well",     "down",     "should",
    "because",  "each",    "just",    "those",   "people",   "how",      "too",      "little",
    "state",    "good",    "very",    "make",    "world",    "still",    "own",      "see",
    "work",     "long",    "get",     "here",    "between",  "both",     "life",     "being",
    "under",    "never",   "day",     "same",    "another",  "know",     "while",    "last",
    "might",    "us",      "great",   "old",     "year",     "off",      "come",     "since",
    "against",  "go",      "came",    "right",   "used",     "take",     "three",    "garden",
    "letter",   "morning", "weather", "river",   "school",   "family",   "window",   "evening",
    "question", "number",  "country", "picture", "mountain", "holiday",  "kitchen",  "library",
    "message",  "journey", "village", "teacher", "weekend",  "birthday", "children", "computer",
    "program",  "museum",  "music"};

// Prose of other languages: German-like with about two accented letters in a hundred, and
// Russian-like, mostly Cyrillic. The first words are the common ones.
const char* const germanWords[] = {
    "und",      "der",    "die",     "das",        "ist",        "nicht",   "ein",    "eine",
    "mit",      "auf",    "den",     "von",        "zu",         "sich",    "des",    "im",
    "dem",      "wir",    "sie",     "er",         "es",         "wie",     "noch",   "nach",
    "bei",      "aus",    "Haus",    "Garten",     "Kinder",     "Schule",  "Wetter", "heute",
    "morgen",   "Abend",  "Stadt",   "Buch",       "Fenster",    "Familie", "Zeit",   "Jahr",
    "gehen",    "kommen", "sehen",   "machen",     "Weg",        "Brief",   "Wald",   "Wasser",
    "Freund",   "Lehrer", "Reise",   "Dorf",       "Bild",       "Berg",    "Frage",  "Antwort",
    "gut",      "klein",  "alt",     "neu",        "lang",       "immer",   "wieder", "dann",
    "aber",     "oder",   "weil",    "wenn",       "schon",      "sehr",    "viel",   "alle",
    "zwei",     "drei",   "Sonntag", "Wochenende", "Abendessen", "für",     "über",   "schön",
    "früh",     "Straße", "Mädchen", "Tür",        "Bücher",     "hören",   "fährt",  "Größe",
    "Brüder",   "Käse",   "Wörter",  "Küche",      "Müll",       "Äpfel",   "Öfen",   "Übung",
    "natürlich"};

const char* const russianWords[] = {
    "и",           "в",        "не",      "на",         "я",      "что",     "он",        "с",
    "как",         "это",      "по",      "но",         "они",    "мы",      "из",        "у",
    "за",          "так",      "же",      "от",         "все",    "она",     "было",      "только",
    "еще",         "уже",      "когда",   "дом",        "город",  "школа",   "книга",     "время",
    "человек",     "день",     "жизнь",   "рука",       "работа", "слово",   "место",     "вопрос",
    "сторона",     "страна",   "мир",     "случай",     "голова", "ребенок", "сила",      "конец",
    "вид",         "часть",    "утро",    "вечер",      "окно",   "семья",   "письмо",    "погода",
    "река",        "сад",      "музыка",  "учитель",    "дорога", "лес",     "вода",      "друг",
    "поезд",       "деревня",  "картина", "гора",       "ответ",  "хороший", "маленький", "старый",
    "новый",       "всегда",   "снова",   "потом",      "очень",  "много",   "два",       "три",
    "воскресенье", "праздник", "кухня",   "библиотека", "письмо", "утром"};

QStringList fromList(const char* const* words, std::size_t count) {
    QStringList out;
    for (std::size_t i = 0; i < count; ++i)
        out.append(QString::fromUtf8(words[i]));
    return out;
}

// No word of a text may hold a blocked word.
QStringList withoutBlocked(QStringList words, const SessionFilter& tables) {
    const MatchEngine engine(tables);
    words.removeIf([&](const QString& w) {
        QString padded = QLatin1Char(' ') + w + QLatin1Char(' ');
        QString copy = padded;
        return engine.MaskBlockedWords(copy) != padded;
    });
    return words;
}

QStringList vocabulary(const SessionFilter& tables) {
    QStringList words;
    for (const char* w : commonWords)
        words.append(QLatin1String(w));
    QFile dict(QStringLiteral("/usr/share/dict/american-english"));
    if (dict.open(QIODevice::ReadOnly | QIODevice::Text)) {
        int k = 0;
        for (const QByteArray& line : dict.readAll().split('\n'))
            if (!line.isEmpty() && !line.contains('\'') && (k++ % 40) == 0)
                words.append(QString::fromUtf8(line));
    }
    return withoutBlocked(words, tables);
}

QString englishText(const QStringList& vocab, qsizetype size, std::mt19937& rng) {
    QString t;
    t.reserve(size + 64);
    int sentence = 0;
    while (t.size() < size) {
        QString w =
            vocab[int(rng() % (rng() % 3 ? std::min<qsizetype>(150, vocab.size()) : vocab.size()))];
        if (sentence == 0)
            w[0] = w[0].toUpper();
        t += w;
        ++sentence;
        if (sentence > 6 && rng() % 8 == 0) {
            t += QLatin1String(rng() % 5 ? ". " : ".\n");
            sentence = 0;
        } else {
            t += QLatin1String(rng() % 12 ? " " : ", ");
        }
    }
    t.truncate(size);
    return t;
}

// The same text with a blocked word, between blanks, about every 2 KiB.
QString withHits(QString text, const SessionFilter& tables) {
    int k = 0;
    for (qsizetype at = 1024; at + 64 < text.size(); at += 2048) {
        const qsizetype blank = text.indexOf(QLatin1Char(' '), at);
        if (blank < 0)
            break;
        const QString w = tables.BlockedWords[(k++ * 37) % tables.BlockedWords.size()].Text;
        text.replace(blank, 1, QLatin1Char(' ') + w + QLatin1Char(' '));
    }
    return text;
}

QString mailBody(const QStringList& vocab, const SessionFilter& tables) {
    std::mt19937 rng(5);
    QString body = QStringLiteral("Hi Sam,\n\nThanks for your letter of last week. ");
    body += englishText(vocab, 2500, rng);
    body += QLatin1String(" and the ") + tables.BlockedWords[3].Text + QLatin1String(" one.\n\n");
    body += englishText(vocab, 1200, rng);
    body += QStringLiteral("\n\nBest wishes,\nAlex\n-- \nSent from the family computer\n");
    return body;
}

QString groupList(const SessionFilter& tables, int count) {
    std::mt19937 rng(3);
    static const char* top[] = {"alt",  "comp", "rec", "sci", "soc", "misc",
                                "news", "talk", "de",  "fr",  "uk",  "biz"};
    static const char* parts[] = {
        "lang",    "os",      "games",   "music",    "binaries", "pictures", "discuss", "announce",
        "answers", "misc",    "jobs",    "sport",    "travel",   "food",     "cooking", "garden",
        "cars",    "history", "physics", "politics", "tv",       "books",    "linux",   "unix"};
    QString list;
    list.reserve(count * 40);
    for (int i = 0; i < count; ++i) {
        QString name;
        if (i % 997 == 0 && !tables.BlockedGroups.isEmpty())
            name = tables.BlockedGroups[i % tables.BlockedGroups.size()] + QLatin1String(".d");
        else if (i % 1511 == 0)
            name = QLatin1String("rec.") +
                   tables.BlockedWords[i % tables.BlockedWords.size()].Text.toLower().replace(
                       QLatin1Char(' '), QLatin1Char('-')) +
                   QLatin1String(".talk");
        else {
            name = QLatin1String(top[rng() % std::size(top)]);
            const int depth = 1 + int(rng() % 3);
            for (int d = 0; d < depth; ++d)
                name += QLatin1Char('.') + QLatin1String(parts[rng() % std::size(parts)]);
            name += QString::number(i % 1000);
        }
        list += name + QStringLiteral(" %1 %2 y\n").arg(rng() % 900000).arg(rng() % 1000);
    }
    return list;
}

// ------------------------------------------------------------------------------- yardstick

class Hyperscan {
public:
    explicit Hyperscan(const SessionFilter& tables) {
        std::vector<std::string> lits;
        for (const BlockedWord& w : tables.BlockedWords)
            lits.push_back(
                (w.RootWord ? QLatin1Char(' ') + w.Text + QLatin1Char(' ') : w.Text).toStdString());
        std::vector<const char*> ptrs;
        std::vector<size_t> lens;
        std::vector<unsigned> flags(lits.size(), HS_FLAG_CASELESS);
        std::vector<unsigned> ids(lits.size());
        for (size_t i = 0; i < lits.size(); ++i) {
            ptrs.push_back(lits[i].data());
            lens.push_back(lits[i].size());
            ids[i] = unsigned(i);
        }
        hs_compile_error_t* err = nullptr;
        if (hs_compile_lit_multi(ptrs.data(), flags.data(), ids.data(), lens.data(),
                                 unsigned(lits.size()), HS_MODE_BLOCK, nullptr, &db_,
                                 &err) != HS_SUCCESS) {
            std::fprintf(stderr, "hyperscan: %s\n", err ? err->message : "?");
            hs_free_compile_error(err);
            std::abort();
        }
        hs_alloc_scratch(db_, &scratch_);
    }
    ~Hyperscan() {
        hs_free_scratch(scratch_);
        hs_free_database(db_);
    }
    Hyperscan(const Hyperscan&) = delete;
    Hyperscan& operator=(const Hyperscan&) = delete;

    bool contains(const std::string& text) const {
        return hs_scan(
                   db_, text.data(), unsigned(text.size()), 0, scratch_,
                   [](unsigned, unsigned long long, unsigned long long, unsigned, void*) {
                       return 1;
                   },
                   nullptr) == HS_SCAN_TERMINATED;
    }
    size_t countAll(const std::string& text) const {
        size_t n = 0;
        hs_scan(
            db_, text.data(), unsigned(text.size()), 0, scratch_,
            [](unsigned, unsigned long long, unsigned long long, unsigned, void* ctx) {
                ++*static_cast<size_t*>(ctx);
                return 0;
            },
            &n);
        return n;
    }

private:
    hs_database_t* db_ = nullptr;
    hs_scratch_t* scratch_ = nullptr;
};

// ---------------------------------------------------------------------------------- fixture

// The ratings with one word of two letters added, as an administrator may type.
const QString ShortWord = QStringLiteral("xq");

struct Inputs {
    static constexpr int Tables = 3;
    static constexpr int Texts = 5;
    SessionFilter tables[Tables];
    std::unique_ptr<ReferenceMatcher> reference[Tables];
    std::unique_ptr<MatchEngine> engine[Tables];
    std::unique_ptr<Hyperscan> hyperscan[Tables];
    QString texts[Texts];
    std::string utf8[Texts];
    QString groups;

    Inputs() {
        tables[0] = hv::bench::systemRatings();
        tables[1] = hv::bench::withExtraWords(tables[0]);
        tables[2] = tables[0];
        tables[2].BlockedWords.append({ShortWord, false});
        for (int t = 0; t < Tables; ++t) {
            reference[t] = std::make_unique<ReferenceMatcher>(tables[t]);
            engine[t] = std::make_unique<MatchEngine>(tables[t]);
            hyperscan[t] = std::make_unique<Hyperscan>(tables[t]);
        }
        SessionFilter all = tables[1];
        all.BlockedWords.append({ShortWord, false});
        const QStringList vocab = vocabulary(all);
        std::mt19937 rng(1);
        texts[0] = englishText(vocab, 1 << 20, rng);
        texts[1] = withHits(texts[0], tables[0]);
        texts[1].truncate(1 << 20);
        texts[2] = mailBody(vocab, tables[0]);
        texts[3] = englishText(withoutBlocked(fromList(germanWords, std::size(germanWords)), all),
                               1 << 20, rng);
        texts[4] = englishText(withoutBlocked(fromList(russianWords, std::size(russianWords)), all),
                               1 << 20, rng);
        for (int i = 0; i < Texts; ++i)
            utf8[i] = texts[i].toStdString();
        groups = groupList(tables[0], 100000);
        for (int t = 0; t < Tables; ++t)
            for (int x : {0, 3, 4})
                if (engine[t]->ContainsBlockedWord(texts[x]) || hyperscan[t]->contains(utf8[x]))
                    std::fprintf(stderr, "bench_filter: text %d, meant without hits, has a hit\n",
                                 x);
        for (int x : {3, 4}) {
            const auto outside = std::count_if(texts[x].begin(), texts[x].end(),
                                               [](QChar c) { return c.unicode() >= 128; });
            std::fprintf(stderr, "bench_filter: text %d: %.1f %% of its characters outside ASCII\n",
                         x, 100.0 * double(outside) / double(texts[x].size()));
        }
        std::fprintf(stderr,
                     "bench_filter: %lld + %lld words, text %lld chars, %zu hits by hyperscan "
                     "in the text with hits, mail %lld chars, group list %lld chars\n",
                     qlonglong(tables[0].BlockedWords.size()),
                     qlonglong(tables[1].BlockedWords.size() - tables[0].BlockedWords.size()),
                     qlonglong(texts[0].size()), hyperscan[0]->countAll(utf8[1]),
                     qlonglong(texts[2].size()), qlonglong(groups.size()));
    }
};

const Inputs& inputs() {
    static const Inputs in;
    return in;
}

enum Table { Words360, Words10360, Words360Short };
enum Text { NoHits, HitEvery2KiB, Mail, Accented, Cyrillic };

void setRate(benchmark::State& state, qsizetype chars) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * chars);
    state.counters["MiB/s"] = benchmark::Counter(double(chars) / (1 << 20),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void Reference_Contains(benchmark::State& state, Table t, Text x) {
    const auto& in = inputs();
    for (auto _ : state)
        benchmark::DoNotOptimize(in.reference[t]->ContainsBlockedWord(in.texts[x]));
    setRate(state, in.texts[x].size());
}

void Reference_Mask(benchmark::State& state, Table t, Text x) {
    const auto& in = inputs();
    for (auto _ : state) {
        QString copy = in.texts[x];
        benchmark::DoNotOptimize(in.reference[t]->MaskBlockedWords(copy));
    }
    setRate(state, in.texts[x].size());
}

void Engine_Contains(benchmark::State& state, Table t, Text x) {
    const auto& in = inputs();
    for (auto _ : state)
        benchmark::DoNotOptimize(in.engine[t]->ContainsBlockedWord(in.texts[x]));
    setRate(state, in.texts[x].size());
}

void Engine_Mask(benchmark::State& state, Table t, Text x) {
    const auto& in = inputs();
    for (auto _ : state) {
        QString copy = in.texts[x];
        benchmark::DoNotOptimize(in.engine[t]->MaskBlockedWords(copy));
    }
    setRate(state, in.texts[x].size());
}

void Hyperscan_Contains(benchmark::State& state, Table t, Text x) {
    const auto& in = inputs();
    for (auto _ : state)
        benchmark::DoNotOptimize(in.hyperscan[t]->contains(in.utf8[x]));
    setRate(state, in.texts[x].size());
}

void Hyperscan_AllMatches(benchmark::State& state, Table t, Text x) {
    const auto& in = inputs();
    for (auto _ : state)
        benchmark::DoNotOptimize(in.hyperscan[t]->countAll(in.utf8[x]));
    setRate(state, in.texts[x].size());
}

void Reference_FilterGroupList(benchmark::State& state, Table t) {
    const auto& in = inputs();
    for (auto _ : state) {
        QString copy = in.groups;
        in.reference[t]->FilterGroupList(copy);
        benchmark::DoNotOptimize(copy.data());
    }
    setRate(state, in.groups.size());
}

void Engine_FilterGroupList(benchmark::State& state, Table t) {
    const auto& in = inputs();
    for (auto _ : state) {
        QString copy = in.groups;
        in.engine[t]->FilterGroupList(copy);
        benchmark::DoNotOptimize(copy.data());
    }
    setRate(state, in.groups.size());
}

void Engine_Build(benchmark::State& state, Table t) {
    const auto& in = inputs();
    for (auto _ : state) {
        MatchEngine engine(in.tables[t]);
        benchmark::DoNotOptimize(&engine);
    }
}

// On a shared machine a run can be slowed for a while: each of these is measured several
// times, interleaved with the others, and the goals are judged on the fastest of each.
constexpr int Repetitions = 5;

double fastest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

benchmark::internal::Benchmark* repeated(benchmark::internal::Benchmark* b) {
    return b->Repetitions(Repetitions)->ComputeStatistics("min", fastest);
}

// The console report, then the goals: ratios to Hyperscan in this run and the limits.
class GoalReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // Each repetition, or only the fastest when just aggregates are reported.
            const bool fastest = r.run_type == Run::RT_Aggregate && r.aggregate_name == "min";
            if ((r.run_type != Run::RT_Iteration && !fastest) || r.error_occurred ||
                r.iterations == 0)
                continue;
            std::string name = r.run_name.str();
            name = name.substr(0, name.find("/repeats:"));
            name = name.substr(0, name.find("/iterations:"));
            const double seconds = r.cpu_accumulated_time / double(r.iterations);
            auto [it, fresh] = best_.try_emplace(name, seconds);
            if (!fresh)
                it->second = std::min(it->second, seconds);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printGoals() const {
        std::printf("\nGoals (fastest of each, CPU time):\n");
        for (const char* table : {"360words", "10360words"}) {
            const double want = std::string(table) == "360words" ? 1.0 : 2.0;
            const auto hs = find(std::string("Hyperscan_Contains/") + table + "/1MiB_nohits");
            for (const char* kind : {"Engine_Contains", "Engine_Mask"}) {
                const auto e = find(std::string(kind) + "/" + table + "/1MiB_nohits");
                if (hs && e)
                    line(std::string(kind) + "/" + table + " vs Hyperscan_Contains", *hs / *e, "x",
                         want, true);
            }
            const auto c = find(std::string("Engine_Contains/") + table + "/1MiB_nohits");
            const auto m = find(std::string("Engine_Mask/") + table + "/1MiB_nohits");
            if (c && m)
                std::printf("  %-58s %8.2f x  (no hits to mask)\n",
                            (std::string("Engine_Mask/Engine_Contains/") + table).c_str(), *m / *c);
            if (const auto g =
                    find(std::string("Engine_FilterGroupList/") + table + "/100000groups"))
                line(std::string("Engine_FilterGroupList/") + table + "/100000groups", *g * 1e3,
                     "ms", 50, false);
            if (const auto b = find(std::string("Engine_Build/") + table))
                line(std::string("Engine_Build/") + table, *b * 1e3, "ms", 20, false);
        }
        // Texts of other kinds: as fast as on English, and one short word costs little.
        for (const char* text : {"1MiB_nohits", "1MiB_accented", "1MiB_cyrillic"}) {
            for (const char* table : {"360words", "10360words", "360words+2letters"}) {
                const auto hs = find(std::string("Hyperscan_Contains/") + table + "/" + text);
                const auto e = find(std::string("Engine_Contains/") + table + "/" + text);
                if (hs && e && std::string(text) != "1MiB_nohits")
                    line(std::string("Engine_Contains/") + table + "/" + text + " vs Hyperscan",
                         *hs / *e, "x", 1.0, true);
            }
            const auto plain = find(std::string("Engine_Contains/360words/") + text);
            const auto withShort = find(std::string("Engine_Contains/360words+2letters/") + text);
            if (plain && withShort)
                line(std::string("Engine_Contains/") + text + " +2letters / without",
                     *withShort / *plain, "x", 1.5, false);
        }
    }

private:
    std::optional<double> find(const std::string& name) const {
        const auto it = best_.find(name);
        return it == best_.end() ? std::nullopt : std::optional<double>(it->second);
    }
    static void line(const std::string& what, double value, const char* unit, double goal,
                     bool atLeast) {
        const bool met = atLeast ? value >= goal : value < goal;
        std::printf("  %-58s %8.2f %-2s (goal %s %g) %s\n", what.c_str(), value, unit,
                    atLeast ? ">=" : "<", goal, met ? "met" : "NOT MET");
    }

    std::map<std::string, double> best_;
};

void registerAll() {
    const std::pair<Table, const char*> tables[] = {
        {Words360, "360words"}, {Words10360, "10360words"}, {Words360Short, "360words+2letters"}};
    const std::pair<Text, const char*> texts[] = {{NoHits, "1MiB_nohits"},
                                                  {HitEvery2KiB, "1MiB_hit_every_2KiB"},
                                                  {Mail, "mail"},
                                                  {Accented, "1MiB_accented"},
                                                  {Cyrillic, "1MiB_cyrillic"}};
    using Fn = void (*)(benchmark::State&, Table, Text);
    const std::pair<Fn, const char*> kinds[] = {
        {Hyperscan_Contains, "Hyperscan_Contains"}, {Hyperscan_AllMatches, "Hyperscan_AllMatches"},
        {Engine_Contains, "Engine_Contains"},       {Engine_Mask, "Engine_Mask"},
        {Reference_Contains, "Reference_Contains"}, {Reference_Mask, "Reference_Mask"}};
    for (const auto& [t, tn] : tables)
        for (const auto& [x, xn] : texts)
            for (const auto& [fn, kn] : kinds) {
                // The other texts and the table with a short word are measured without hits,
                // and not with the slow reference.
                const bool otherText = x == Accented || x == Cyrillic;
                const bool reference = std::string(kn).rfind("Reference", 0) == 0;
                if ((t == Words360Short && x != NoHits && !otherText) ||
                    ((otherText || t == Words360Short) && reference))
                    continue;
                auto* b = benchmark::RegisterBenchmark(
                    (std::string(kn) + "/" + tn + "/" + xn).c_str(),
                    [fn = fn, t = t, x = x](benchmark::State& s) { fn(s, t, x); });
                b->Unit(benchmark::kMicrosecond);
                // The reference is measured, not averaged: one pass over a big text is long.
                if (std::string(kn).rfind("Reference", 0) == 0 && x != Mail)
                    b->Iterations(1);
                else
                    repeated(b);
            }
    for (const auto& [t, tn] : tables) {
        if (t == Words360Short)
            continue;
        repeated(benchmark::RegisterBenchmark(
                     (std::string("Engine_FilterGroupList/") + tn + "/100000groups").c_str(),
                     [t = t](benchmark::State& s) { Engine_FilterGroupList(s, t); })
                     ->Unit(benchmark::kMillisecond));
        benchmark::RegisterBenchmark(
            (std::string("Reference_FilterGroupList/") + tn + "/100000groups").c_str(),
            [t = t](benchmark::State& s) { Reference_FilterGroupList(s, t); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
        repeated(benchmark::RegisterBenchmark((std::string("Engine_Build/") + tn).c_str(),
                                              [t = t](benchmark::State& s) { Engine_Build(s, t); })
                     ->Unit(benchmark::kMillisecond));
    }
}

} // namespace

int main(int argc, char** argv) {
    registerAll();
    // Repetitions interleaved unless asked otherwise, so that a slow spell of the machine
    // does not fall on one side of a comparison only.
    std::vector<char*> args(argv, argv + argc);
    bool ownFormat = false;
    bool interleaving = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        ownFormat |= a.rfind("--benchmark_format=", 0) == 0 && a != "--benchmark_format=console";
        interleaving |= a.rfind("--benchmark_enable_random_interleaving", 0) == 0;
    }
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (!interleaving)
        args.push_back(interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    inputs();
    if (ownFormat) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        GoalReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.printGoals();
    }
    benchmark::Shutdown();
    return 0;
}
