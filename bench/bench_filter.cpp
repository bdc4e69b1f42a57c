// The matching engine on fixed real texts of four languages (bench/data) against two
// yardsticks in one run: Hyperscan (caseless literals, root words as " WORD ") and a plain
// Aho-Corasick automaton over ASCII-folded UTF-8 written here; then the inputs that once made
// it quadratic, with their time and memory. The closing table judges every goal.

#include "benchtables.h"
#include "filter/engine.h"
#include "filter/ratingstore.h"
#include "filter/reference.h"

#include <QStringList>

#include <benchmark/benchmark.h>
#include <hs/hs.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace hv::filter;

namespace {

// ------------------------------------------------------------------------------- yardsticks

class Hyperscan {
public:
    // Each blocked word is compiled as a caseless literal whose id is its index. A root word is
    // wrapped in single blanks so it matches only between blanks. A failed compile aborts the
    // process. One scratch is allocated for the database and used by every scan, so scans must not
    // run on two threads at once.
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
    // Both handles are owned and freed by the destructor, so copying is forbidden.
    Hyperscan(const Hyperscan&) = delete;
    Hyperscan& operator=(const Hyperscan&) = delete;

    // The callback's nonzero return stops the scan at the first match, and hs_scan then returns
    // HS_SCAN_TERMINATED. No match, or an empty text, gives false.
    bool contains(const std::string& text) const {
        return hs_scan(
                   db_, text.data(), unsigned(text.size()), 0, scratch_,
                   [](unsigned, unsigned long long, unsigned long long, unsigned, void*) {
                       return 1;
                   },
                   nullptr) == HS_SCAN_TERMINATED;
    }
    // The callback returns 0 so the scan goes on, and it counts each reported match through the
    // context pointer, overlapping matches included.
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

// Aho-Corasick over UTF-8 bytes with ASCII letters folded, as a DFA on byte classes.
class AhoCorasick {
public:
    // The words are folded the same way as the scanned bytes. Each distinct byte gets a class, the
    // words form a trie, and a breadth-first pass then fills every missing move, so scanning needs
    // exactly one table lookup per byte.
    explicit AhoCorasick(const SessionFilter& tables) {
        std::vector<std::string> lits;
        for (const BlockedWord& w : tables.BlockedWords)
            lits.push_back(fold((w.RootWord ? QLatin1Char(' ') + w.Text + QLatin1Char(' ') : w.Text)
                                    .toStdString()));
        // Class 0 stands for every byte that appears in no word. Each byte met first in a word
        // gets the next number, so the words "ab" and "ba" give a → 1 and b → 2.
        classOf_.fill(0);
        for (const std::string& l : lits)
            for (unsigned char c : l)
                if (!classOf_[c])
                    classOf_[c] = std::uint8_t(++classes_);
        // The increment counts class 0 too, so that example gets 3 classes; this is the width of a
        // row of next_.
        ++classes_;
        // One row per state, holding -1 where no edge exists yet; at first only the root row
        // exists.
        next_.assign(size_t(classes_), -1);
        // out_[s] is 1 where a word ends at s; after the pass below, it is also 1 where a word
        // ends at any failure ancestor of s.
        out_.push_back(0);
        for (const std::string& l : lits) {
            int s = 0;
            for (unsigned char c : l) {
                int& t = next_[size_t(s) * size_t(classes_) + classOf_[c]];
                if (t < 0) {
                    t = int(out_.size());
                    out_.push_back(0);
                    next_.resize(next_.size() + size_t(classes_), -1);
                }
                // Read again from next_ rather than through t, since the resize above may have
                // moved the vector's storage.
                s = next_[size_t(s) * size_t(classes_) + classOf_[c]];
            }
            out_[size_t(s)] = 1;
        }
        // Breadth first: each state's missing moves are those of its failure state.
        std::vector<int> fail(out_.size(), 0);
        std::vector<int> queue;
        // At the root a missing move loops back to the root. Depth-one states keep failure 0 and
        // are queued first.
        for (int c = 0; c < classes_; ++c) {
            int& t = next_[size_t(c)];
            if (t < 0)
                t = 0;
            else
                queue.push_back(t);
        }
        // States leave the queue shallowest first, so a failure state's row is already complete
        // when it is copied. For example, with "he" and "she", the state for "she" fails to the
        // one for "he" and inherits its mark.
        for (size_t q = 0; q < queue.size(); ++q) {
            const int s = queue[q];
            out_[size_t(s)] |= out_[size_t(fail[size_t(s)])];
            for (int c = 0; c < classes_; ++c) {
                int& t = next_[size_t(s) * size_t(classes_) + size_t(c)];
                const int viaFail = next_[size_t(fail[size_t(s)]) * size_t(classes_) + size_t(c)];
                if (t < 0) {
                    t = viaFail;
                } else {
                    // An existing edge's target fails to wherever this state's failure state goes
                    // on the same class.
                    fail[size_t(t)] = viaFail;
                    queue.push_back(t);
                }
            }
        }
    }

    // Each text byte is folded and mapped to its class, so any byte outside the words takes class
    // 0. The scan returns at the first marked state, and an empty text gives false. Only ASCII
    // letters are folded, so any other difference in case makes a mismatch.
    bool contains(const std::string& text) const {
        const int* next = next_.data();
        const std::uint8_t* out = out_.data();
        const std::size_t classes = std::size_t(classes_);
        int s = 0;
        for (unsigned char c : text) {
            s = next[std::size_t(s) * classes + classOf_[foldByte(c)]];
            if (out[s])
                return true;
        }
        return false;
    }

private:
    // Only A to Z are lowered, 'Q' (81) becoming 'q' (113); UTF-8 bytes of 128 and above pass
    // unchanged.
    static unsigned char foldByte(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
    static std::string fold(std::string s) {
        for (char& c : s)
            c = char(foldByte((unsigned char)c));
        return s;
    }

    std::array<std::uint8_t, 256> classOf_{};
    int classes_ = 0;
    std::vector<int> next_;
    std::vector<std::uint8_t> out_;
};

// ---------------------------------------------------------------------------------- fixture

const char* const Languages[] = {"en", "de", "ru", "pl"};
// Must equal the number of entries in Languages; the enums below are laid out by it.
constexpr int LanguageCount = 4;
// 1,048,576 UTF-16 units; every language text is cut to this length.
constexpr qsizetype TextSize = 1 << 20;

// Own300 + l and Own10000 + l are the tables of language l, so with four languages Own300 is 3 to
// 6, Own10000 is 7 to 10 and TableCount is 11.
enum Table {
    Ratings,      // the eight system ratings
    Ratings10000, // and ten thousand English words
    RatingsShort, // and words of one and two letters
    Own300,       // + language: 300 words of the text's language
    Own10000 = Own300 + LanguageCount,
    TableCount = Own10000 + LanguageCount
};
// Indices 0 to 3 are the language texts themselves, in Languages order, so HitEvery2KiB is 4, Mail
// is 5 and TextCount is 6.
enum Text { HitEvery2KiB = LanguageCount, Mail, TextCount };

// For every table, its filter and the four matchers built from it; each text is held as a QString
// for the engine and as UTF-8 for the two yardsticks.
struct Inputs {
    SessionFilter tables[TableCount];
    std::unique_ptr<MatchEngine> engine[TableCount];
    std::unique_ptr<Hyperscan> hyperscan[TableCount];
    std::unique_ptr<AhoCorasick> automaton[TableCount];
    std::unique_ptr<ReferenceMatcher> reference[TableCount];
    QString texts[TextCount];
    std::string utf8[TextCount];
    QString groups;

    Inputs() {
        tables[Ratings] = hv::bench::systemRatings();
        tables[Ratings10000] = hv::bench::withExtraWords(tables[Ratings]);
        tables[RatingsShort] = tables[Ratings];
        for (const QString& w : hv::bench::dataLines(QStringLiteral("short-words.txt")))
            tables[RatingsShort].BlockedWords.append({w, false});
        for (int l = 0; l < LanguageCount; ++l) {
            const QString words = QStringLiteral("words-%1.txt").arg(QLatin1String(Languages[l]));
            tables[Own300 + l] = hv::bench::withExtraWords({}, words, 300);
            tables[Own10000 + l] = hv::bench::withExtraWords({}, words, 10000);
            // The lines are cleaned against the RatingsShort table, which holds both the ratings
            // words and the short words.
            texts[l] =
                withoutHits(hv::bench::dataLines(
                                QStringLiteral("text-%1.txt").arg(QLatin1String(Languages[l]))),
                            tables[RatingsShort]);
        }
        texts[HitEvery2KiB] = withHits(texts[0], tables[Ratings]);
        // About 3000 characters from the middle, a sentence holding the fourth blocked word, then
        // 1200 characters from a third of the way in; this needs at least four ratings words.
        texts[Mail] = texts[0].mid(TextSize / 2, 3000) + QLatin1String(" and the ") +
                      tables[Ratings].BlockedWords[3].Text + QLatin1String(" one.\n\n") +
                      texts[0].mid(TextSize / 3, 1200);
        // All matchers are built here, so construction falls inside no timed loop except
        // Engine_Build's own.
        for (int t = 0; t < TableCount; ++t) {
            engine[t] = std::make_unique<MatchEngine>(tables[t]);
            hyperscan[t] = std::make_unique<Hyperscan>(tables[t]);
            automaton[t] = std::make_unique<AhoCorasick>(tables[t]);
            reference[t] = std::make_unique<ReferenceMatcher>(tables[t]);
        }
        for (int x = 0; x < TextCount; ++x)
            utf8[x] = texts[x].toStdString();
        groups = groupList(tables[Ratings], 100000);
        // These checks only print to stderr: a hit in a text meant to hold none is reported, not
        // stopped, and the share of characters outside ASCII is shown for each language.
        for (int x = 0; x < LanguageCount; ++x) {
            for (int t :
                 {int(Ratings), int(Ratings10000), int(RatingsShort), Own300 + x, Own10000 + x})
                if (engine[t]->ContainsBlockedWord(texts[x]))
                    std::fprintf(stderr, "bench_filter: text %s has a hit of table %d\n",
                                 Languages[x], t);
            const auto outside = std::count_if(texts[x].begin(), texts[x].end(),
                                               [](QChar c) { return c.unicode() >= 128; });
            std::fprintf(stderr, "bench_filter: text %s: %lld characters, %.1f %% outside ASCII\n",
                         Languages[x], qlonglong(texts[x].size()),
                         100.0 * double(outside) / double(texts[x].size()));
        }
        std::fprintf(stderr,
                     "bench_filter: %lld + %lld words, %zu hits by hyperscan in the text "
                     "with hits, mail %lld chars, group list %lld chars\n",
                     qlonglong(tables[Ratings].BlockedWords.size()),
                     qlonglong(tables[Ratings10000].BlockedWords.size() -
                               tables[Ratings].BlockedWords.size()),
                     hyperscan[Ratings]->countAll(utf8[HitEvery2KiB]),
                     qlonglong(texts[Mail].size()), qlonglong(groups.size()));
    }

    // The lines that hold no word of the ratings (the other tables were drawn from words no
    // text holds), repeated up to the size.
    static QString withoutHits(const QStringList& lines, const SessionFilter& ratings) {
        // Each line is tested with a blank on either side, so root words at its edges count; it is
        // kept only when masking leaves it unchanged.
        const MatchEngine engine(ratings);
        QStringList kept;
        for (const QString& line : lines) {
            QString padded = QLatin1Char(' ') + line + QLatin1Char(' ');
            const QString before = padded;
            if (engine.MaskBlockedWords(padded) == before)
                kept.append(line);
        }
        QString text = kept.join(QLatin1Char('\n'));
        // The text doubles with a newline between copies until it is long enough: 300,000
        // characters become 600,001, then 1,200,003, and the result is cut to 1,048,576.
        while (text.size() < TextSize)
            text += QLatin1Char('\n') + text;
        return text.left(TextSize);
    }

    // The same text with a blocked word, between blanks, about every 2 KiB.
    static QString withHits(QString text, const SessionFilter& tables) {
        // From position 1024, every 2048 characters, the first blank at or after the point is
        // replaced by a blocked word between blanks. The insertions make the text longer, hence
        // the cut at the end. The loop stops when a point falls within 64 characters of the end or
        // no blank follows it.
        int k = 0;
        for (qsizetype at = 1024; at + 64 < text.size(); at += 2048) {
            const qsizetype blank = text.indexOf(QLatin1Char(' '), at);
            if (blank < 0)
                break;
            // Word k * 37 mod count: the first insertion takes word 0, the second word 37 when
            // there are at least 38 words.
            const QString w = tables.BlockedWords[(k++ * 37) % tables.BlockedWords.size()].Text;
            text.replace(blank, 1, QLatin1Char(' ') + w + QLatin1Char(' '));
        }
        return text.left(TextSize);
    }

    static QString groupList(const SessionFilter& tables, int count) {
        // A fixed seed, so every run builds the same list.
        std::mt19937 rng(3);
        static const char* top[] = {"alt",  "comp", "rec", "sci", "soc", "misc",
                                    "news", "talk", "de",  "fr",  "uk",  "biz"};
        static const char* parts[] = {"lang",     "os",      "games",    "music",   "binaries",
                                      "pictures", "discuss", "announce", "answers", "misc",
                                      "jobs",     "sport",   "travel",   "food",    "cooking",
                                      "garden",   "cars",    "history",  "physics", "politics",
                                      "tv",       "books",   "linux",    "unix"};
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
};

const Inputs& inputs() {
    // Built once; main calls this before any benchmark runs, so the building is timed in none of
    // them.
    static const Inputs in;
    return in;
}

// The rate counts characters, not UTF-8 bytes, so the engine and the yardsticks are compared on
// the same amount of text.
void setRate(benchmark::State& state, qsizetype chars) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * chars);
}

void Reference_Mask(benchmark::State& state, int t, int x) {
    const auto& in = inputs();
    for (auto _ : state) {
        // Masking changes its argument, so each iteration works on a fresh copy; the copy lies
        // inside the timed loop.
        QString copy = in.texts[x];
        benchmark::DoNotOptimize(in.reference[t]->MaskBlockedWords(copy));
    }
    setRate(state, in.texts[x].size());
}

void Engine_Contains(benchmark::State& state, int t, int x) {
    const auto& in = inputs();
    for (auto _ : state)
        benchmark::DoNotOptimize(in.engine[t]->ContainsBlockedWord(in.texts[x]));
    setRate(state, in.texts[x].size());
}

void Engine_Mask(benchmark::State& state, int t, int x) {
    const auto& in = inputs();
    for (auto _ : state) {
        QString copy = in.texts[x];
        benchmark::DoNotOptimize(in.engine[t]->MaskBlockedWords(copy));
    }
    setRate(state, in.texts[x].size());
}

void Hyperscan_Contains(benchmark::State& state, int t, int x) {
    const auto& in = inputs();
    for (auto _ : state)
        benchmark::DoNotOptimize(in.hyperscan[t]->contains(in.utf8[x]));
    setRate(state, in.texts[x].size());
}

void AhoCorasick_Contains(benchmark::State& state, int t, int x) {
    const auto& in = inputs();
    for (auto _ : state)
        benchmark::DoNotOptimize(in.automaton[t]->contains(in.utf8[x]));
    setRate(state, in.texts[x].size());
}

void Engine_FilterGroupList(benchmark::State& state, int t) {
    const auto& in = inputs();
    for (auto _ : state) {
        QString copy = in.groups;
        in.engine[t]->FilterGroupList(copy);
        benchmark::DoNotOptimize(copy);
    }
}

void Engine_Build(benchmark::State& state, int t) {
    const auto& in = inputs();
    for (auto _ : state) {
        // Only building and destroying the engine are timed; the tables were prepared beforehand.
        MatchEngine engine(in.tables[t]);
        benchmark::DoNotOptimize(&engine);
    }
}

// ------------------------------------------------------------------------------ adversarial

// The inputs that once took seconds or gigabytes: one letter repeated against 300 words of that
// letter (plain and root), a word that feeds itself through the mask, and "@" in a group and in
// words on a list of lines that hold it again and again. 1 Mi characters each.
struct Hostile {
    QString letters = QString(TextSize, QLatin1Char('a'));
    QString feeding = QStringLiteral("~a").repeated(TextSize / 2);
    QString list = QStringLiteral("alt.s@s@s@ 1 2 y\n").repeated(TextSize / 16);
    MatchEngine plain{letterWords(false)};
    MatchEngine root{letterWords(true)};
    // Two spellings of one word that differ only in case, the first plain and the second root.
    MatchEngine feeder{words({{QStringLiteral("~a"), false}, {QStringLiteral("~A"), true}})};
    // Built by a lambda so that the blocked groups are set before the engine is constructed from
    // the filter.
    MatchEngine at{[] {
        SessionFilter f = words({{QStringLiteral("s@"), true}, {QStringLiteral("@s"), false}});
        f.BlockedGroups = {QStringLiteral("s@s"), QStringLiteral("@")};
        return f;
    }()};

    static SessionFilter words(std::initializer_list<std::pair<QString, bool>> list) {
        SessionFilter f;
        for (const auto& [w, r] : list)
            f.BlockedWords.append({w, r});
        return f;
    }
    // Words of 'a' with lengths 1 to 300, shuffled with a fixed seed so the order is unsorted but
    // the same on every run.
    static SessionFilter letterWords(bool root) {
        std::vector<int> lengths(300);
        std::iota(lengths.begin(), lengths.end(), 1);
        std::shuffle(lengths.begin(), lengths.end(), std::mt19937(17));
        SessionFilter f;
        for (int len : lengths)
            f.BlockedWords.append({QString(len, QLatin1Char('a')), root});
        return f;
    }
};

const Hostile& hostile() {
    static const Hostile h;
    return h;
}

enum HostileCase {
    PlainContains,
    PlainMask,
    RootContains,
    RootMask,
    FeedingMask,
    AtGroups,
    HostileCount
};
const char* const HostileNames[] = {"1Mi_a/300plain/Contains", "1Mi_a/300plain/Mask",
                                    "1Mi_a/300root/Contains",  "1Mi_a/300root/Mask",
                                    "1Mi_~a/feeding/Mask",     "1Mi_list/@groups/FilterGroupList"};

// One run of case c; the mask and group-list cases work on a copy, so the shared inputs stay
// unchanged.
void runHostile(int c) {
    const Hostile& h = hostile();
    QString copy;
    switch (HostileCase(c)) {
    case PlainContains:
        benchmark::DoNotOptimize(h.plain.ContainsBlockedWord(h.letters));
        break;
    case PlainMask:
        copy = h.letters;
        benchmark::DoNotOptimize(h.plain.MaskBlockedWords(copy));
        break;
    case RootContains:
        benchmark::DoNotOptimize(h.root.ContainsBlockedWord(h.letters));
        break;
    case RootMask:
        copy = h.letters;
        benchmark::DoNotOptimize(h.root.MaskBlockedWords(copy));
        break;
    case FeedingMask:
        copy = h.feeding;
        benchmark::DoNotOptimize(h.feeder.MaskBlockedWords(copy));
        break;
    // Reached by AtGroups, the last case.
    default:
        copy = h.list;
        h.at.FilterGroupList(copy);
        benchmark::DoNotOptimize(copy);
    }
}

void Hostile_Run(benchmark::State& state, int c) {
    for (auto _ : state)
        runHostile(c);
}

// The peak resident memory of this process in KiB, as the kernel counts it.
long peakKiB() {
    // Reads the VmHWM line of /proc/self/status; the result is -1 when the file or the line is
    // missing.
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    std::fclose(f);
    return kib;
}

// The most memory one run takes beyond what the process held, in MiB: measured in a child
// whose peak is reset first, so that what this process touched before cannot hide it.
double peakMiB(int c) {
    // The inputs are built in the parent first, so the child inherits them ready and their
    // building does not count.
    hostile();
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        // The free heap goes back to the system before the peak is reset, so the baseline is as
        // low as it can be.
        malloc_trim(0);
        if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f); // the peak starts again from what is resident now
            std::fclose(f);
        }
        const long before = peakKiB();
        runHostile(c);
        const double mib = double(peakKiB() - before) / 1024.0;
        // The result goes to the parent as a raw double. _exit leaves without running the static
        // destructors and exit handlers inherited from the parent.
        if (write(fds[1], &mib, sizeof mib) != sizeof mib)
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    double mib = -1;
    // A child that failed or wrote nothing gives -1.
    if (read(fds[0], &mib, sizeof mib) != sizeof mib)
        mib = -1;
    close(fds[0]);
    // Reaps the child so it does not linger after reporting.
    waitpid(child, nullptr, 0);
    return mib;
}

// ---------------------------------------------------------------------------------- goals

constexpr int Repetitions = 3;

// Used as the "min" statistic over the repetitions; the vector is never empty there.
double fastest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

benchmark::internal::Benchmark* repeated(benchmark::internal::Benchmark* b) {
    // Each benchmark runs three repetitions of at least 0.2 s each and reports their minimum as
    // well.
    return b->Repetitions(Repetitions)->ComputeStatistics("min", fastest)->MinTime(0.2);
}

// For example, t = 5 (Own300 + 2) gives "300ru" and t = 9 gives "10000ru".
std::string tableName(int t) {
    if (t == Ratings)
        return "ratings360";
    if (t == Ratings10000)
        return "ratings+10000en";
    if (t == RatingsShort)
        return "ratings+short";
    if (t < Own10000)
        return std::string("300") + Languages[t - Own300];
    return std::string("10000") + Languages[t - Own10000];
}
std::string textName(int x) {
    if (x < LanguageCount)
        return std::string(Languages[x]) + "_1Mi";
    return x == HitEvery2KiB ? "en_1Mi_hit_every_2KiB" : "mail";
}
// For example, id("Engine_Contains", 5, 2) gives "Engine_Contains/300ru/ru_1Mi"; registration and
// printGoals both build names this way, so their lookups match.
std::string id(const char* kind, int t, int x) {
    return std::string(kind) + "/" + tableName(t) + "/" + textName(x);
}

// The console report, then the goals, each judged on the fastest of its runs.
class GoalReporter : public benchmark::ConsoleReporter {
public:
    // For each name, keeps the lowest CPU seconds per iteration among single runs and "min"
    // aggregates, skipping errors and runs with no iterations. The library's suffixes are cut off
    // so the keys match id(); "Hostile/1Mi_a/300plain/Contains/iterations:2/repeats:3" becomes
    // "Hostile/1Mi_a/300plain/Contains".
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const bool fastest = r.run_type == Run::RT_Aggregate && r.aggregate_name == "min";
            if ((r.run_type != Run::RT_Iteration && !fastest) || r.error_occurred ||
                r.iterations == 0)
                continue;
            std::string name = r.run_name.str();
            name = name.substr(0, name.find("/repeats:"));
            name = name.substr(0, name.find("/iterations:"));
            name = name.substr(0, name.find("/min_time:"));
            const double seconds = r.cpu_accumulated_time / double(r.iterations);
            auto [it, fresh] = best_.try_emplace(name, seconds);
            if (!fresh)
                it->second = std::min(it->second, seconds);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Each language's engine is judged against the faster yardstick, the cost of its own words
    // against English, and the cost of short words. Then come the 10,000-word case against
    // Hyperscan, build time, the group list, and each hostile input's time and memory.
    void printGoals() const {
        std::printf("\nGoals (fastest of each, CPU time; speeds are yardstick time / engine "
                    "time):\n");
        for (int x = 0; x < LanguageCount; ++x) {
            for (int t : {int(Ratings), int(Ratings10000), Own300 + x, Own10000 + x}) {
                const auto hs = find(id("Hyperscan_Contains", t, x));
                const auto ac = find(id("AhoCorasick_Contains", t, x));
                if (!hs || !ac)
                    continue;
                // Speed is yardstick time over engine time: a yardstick at 0.8 ms against an
                // engine at 0.4 ms prints 2.00 x.
                const double best = std::min(*hs, *ac);
                for (const char* kind : {"Engine_Contains", "Engine_Mask"})
                    if (const auto e = find(id(kind, t, x)))
                        line(id(kind, t, x) + " vs faster yardstick", best / *e, "x", 1.0, true);
                std::printf("  %-66s %8.2f x  (Hyperscan %.3f ms, Aho-Corasick %.3f ms)\n",
                            ("  Engine_Contains vs Hyperscan " + tableName(t)).c_str(),
                            *hs / *find(id("Engine_Contains", t, x)), *hs * 1e3, *ac * 1e3);
            }
            for (int size : {Own300, Own10000}) {
                const auto own = find(id("Engine_Contains", size + x, x));
                const auto en = find(id("Engine_Contains", size, 0));
                // English is skipped, since it would be compared with itself.
                if (own && en && x != 0)
                    line(id("Engine_Contains", size + x, x) + " / English", *own / *en, "x", 2.0,
                         false);
            }
            const auto plain = find(id("Engine_Contains", Ratings, x));
            const auto withShort = find(id("Engine_Contains", RatingsShort, x));
            if (plain && withShort)
                line(id("Engine_Contains", RatingsShort, x) + " / without", *withShort / *plain,
                     "x", 1.5, false);
        }
        const auto hs = find(id("Hyperscan_Contains", Ratings10000, 0));
        const auto e = find(id("Engine_Contains", Ratings10000, 0));
        if (hs && e)
            line(id("Engine_Contains", Ratings10000, 0) + " vs Hyperscan", *hs / *e, "x", 2.0,
                 true);
        if (const auto b = find("Engine_Build/ratings+10000en"))
            line("Engine_Build/ratings+10000en", *b * 1e3, "ms", 20, false);
        if (const auto g = find("Engine_FilterGroupList/ratings360/100000groups"))
            line("Engine_FilterGroupList/ratings360/100000groups", *g * 1e3, "ms", 50, false);
        for (int c = 0; c < HostileCount; ++c) {
            const std::string name = std::string("Hostile/") + HostileNames[c];
            if (const auto h = find(name)) {
                line(name, *h * 1e3, "ms", 50, false);
                // peakMiB runs the case once more in a child, here at report time and outside any
                // timing.
                line(name + " memory", peakMiB(c), "MiB", 64, false);
            }
        }
    }

private:
    std::optional<double> find(const std::string& name) const {
        const auto it = best_.find(name);
        return it == best_.end() ? std::nullopt : std::optional<double>(it->second);
    }
    static void line(const std::string& what, double value, const char* unit, double goal,
                     bool atLeast) {
        // The speed goals are met at or above the goal; the time and memory goals only strictly
        // below it.
        const bool met = atLeast ? value >= goal : value < goal;
        std::printf("  %-66s %8.2f %-3s (goal %s %g) %s\n", what.c_str(), value, unit,
                    atLeast ? ">=" : "<", goal, met ? "met" : "NOT MET");
    }

    // Fastest CPU seconds per iteration, keyed by the name without suffixes.
    std::map<std::string, double> best_;
};

void registerAll() {
    using Fn = void (*)(benchmark::State&, int, int);
    const std::pair<Fn, const char*> kinds[] = {{Hyperscan_Contains, "Hyperscan_Contains"},
                                                {AhoCorasick_Contains, "AhoCorasick_Contains"},
                                                {Engine_Contains, "Engine_Contains"},
                                                {Engine_Mask, "Engine_Mask"}};
    // Each language text is paired with the three ratings tables and its own two tables; the hit
    // text and the mail are paired with the first two tables only.
    std::vector<std::pair<int, int>> pairs;
    for (int x = 0; x < LanguageCount; ++x)
        for (int t : {int(Ratings), int(Ratings10000), int(RatingsShort), Own300 + x, Own10000 + x})
            pairs.push_back({t, x});
    for (int t : {int(Ratings), int(Ratings10000)})
        for (int x : {int(HitEvery2KiB), int(Mail)})
            pairs.push_back({t, x});
    for (const auto& [t, x] : pairs)
        for (const auto& [fn, kind] : kinds) {
            // The RatingsShort table is measured with the three Contains kinds only.
            if (t == RatingsShort && fn == Engine_Mask)
                continue;
            // The pair's members are copied by init-capture, since a lambda before C++20 cannot
            // capture a structured binding directly.
            repeated(benchmark::RegisterBenchmark(id(kind, t, x).c_str(), [fn = fn, t = t, x = x](
                                                                              benchmark::State& s) {
                fn(s, t, x);
            }))->Unit(benchmark::kMicrosecond);
        }
    // The reference on the mail only: on a whole text it takes far too long to repeat.
    benchmark::RegisterBenchmark(id("Reference_Mask", Ratings, Mail).c_str(),
                                 [](benchmark::State& s) { Reference_Mask(s, Ratings, Mail); })
        ->Unit(benchmark::kMicrosecond);
    repeated(benchmark::RegisterBenchmark(
                 "Engine_FilterGroupList/ratings360/100000groups",
                 [](benchmark::State& s) { Engine_FilterGroupList(s, Ratings); }))
        ->Unit(benchmark::kMillisecond);
    repeated(benchmark::RegisterBenchmark("Engine_Build/ratings+10000en", [](benchmark::State& s) {
        Engine_Build(s, Ratings10000);
    }))->Unit(benchmark::kMillisecond);
    // Two iterations per repetition, fixed, since one run of a hostile case can be long.
    for (int c = 0; c < HostileCount; ++c)
        benchmark::RegisterBenchmark((std::string("Hostile/") + HostileNames[c]).c_str(),
                                     [c](benchmark::State& s) { Hostile_Run(s, c); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(2)
            ->Repetitions(Repetitions)
            ->ComputeStatistics("min", fastest);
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
        // Any output format other than console runs without GoalReporter, so no goals table is
        // printed.
        ownFormat |= a.rfind("--benchmark_format=", 0) == 0 && a != "--benchmark_format=console";
        interleaving |= a.rfind("--benchmark_enable_random_interleaving", 0) == 0;
    }
    // Static and mutable, so the pointer handed over in args stays valid while the library reads
    // it.
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (!interleaving)
        args.push_back(interleave);
    int count = int(args.size());
    // Initialize removes the arguments it recognises and lowers count; anything left over is
    // unknown, and the program exits with 1.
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
