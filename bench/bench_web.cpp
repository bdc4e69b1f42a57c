// The navigation filter's cost: one navigation's decision, one request of a page, and the text
// check of a 1 MiB page, with the system ratings plus ten thousand words (10,365 in all).

#include "filter/engine.h"
#include "filter/ratingstore.h"
#include "web/navigationfilter.h"
#include "web/pagetext.h"

#include <QFile>
#include <QSet>
#include <QStringList>

#include "benchtables.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace hv;

namespace {

struct NoLog : web::NavigationPorts {
    QDateTime now() const override { return {}; }
    void appendTravelLog(const QString&) override {}
};

struct Fixture {
    filter::MatchEngine engine{hv::bench::tables10365()};
    NoLog ports;
    web::NavigationFilter filter{engine, {false, true, true, {}}, ports};
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// A page of ordinary words with markup every few words, about 1 MiB of characters, holding
// no blocked word (a hit would end the check at once).
QString page() {
    static const char* all[] = {"the",     "garden", "letter", "morning", "weather",  "river",
                                "school",  "family", "window", "evening", "question", "picture",
                                "holiday", "museum", "music",  "children"};
    QStringList words;
    for (const char* w : all)
        if (!fixture().engine.ContainsBlockedWord(QLatin1Char(' ') + QLatin1String(w) +
                                                  QLatin1Char(' ')))
            words.append(QLatin1String(w));
    std::mt19937 rng(5);
    QString html = QStringLiteral("<html><head><title>A page</title></head><body><p>");
    while (html.size() < (1 << 20)) {
        html += words[int(rng() % std::size_t(words.size()))];
        html += (rng() % 12 == 0) ? QStringLiteral("</p>\n<p class=\"x\">") : QStringLiteral(" ");
    }
    return html + QStringLiteral("</p></body></html>");
}

void Navigation(benchmark::State& state) {
    Fixture& f = fixture();
    const QString address = QStringLiteral(
        "https://www.example.org/search/results.html?q=garden+holiday+pictures&lang=en&page=2");
    for (auto _ : state) {
        const web::Decision d = f.filter.decide({address, web::NavigationKind::Link, true, false});
        benchmark::DoNotOptimize(d.verdict);
    }
    state.counters["blocked_sites"] = double(f.engine.IsSiteBlocked(address));
}
BENCHMARK(Navigation)->Unit(benchmark::kMicrosecond);

void Request(benchmark::State& state) {
    Fixture& f = fixture();
    const QString address = QStringLiteral("https://cdn.example.net/img/holiday/photo-0042.jpg");
    for (auto _ : state)
        benchmark::DoNotOptimize(f.filter.permitsRequest(address, web::RequestKind::Other));
}
BENCHMARK(Request)->Unit(benchmark::kMicrosecond);

// What the window checks: the title, the page's text and its markup.
void PageCheck1MiB(benchmark::State& state) {
    Fixture& f = fixture();
    const QString html = page();
    QString text = html;
    text.remove(QLatin1String("<p class=\"x\">")).remove(QLatin1String("</p>"));
    const QString address = QStringLiteral("http://www.example.org/page.html");
    for (auto _ : state)
        benchmark::DoNotOptimize(
            f.filter.refusesShownPage(address, QStringLiteral("A page"), text, html));
    state.SetBytesProcessed(state.iterations() * html.size() * 2);
    // 0 when the whole page was read: a refusal stops at the first hit.
    state.counters["refused"] =
        double(f.filter.refusesShownPage(address, QStringLiteral("A page"), text, html));
    state.counters["markup_left"] = double(web::markupBesideText(html, text).size());
}
BENCHMARK(PageCheck1MiB)->Unit(benchmark::kMillisecond);

// Finding what of the markup the text does not repeat, without reading either for words.
void PageMarkupBesideText(benchmark::State& state) {
    const QString html = page();
    QString text = html;
    text.remove(QLatin1String("<p class=\"x\">")).remove(QLatin1String("</p>"));
    for (auto _ : state)
        benchmark::DoNotOptimize(web::markupBesideText(html, text));
}
BENCHMARK(PageMarkupBesideText)->Unit(benchmark::kMillisecond);

// The markup alone, one pass over 1 MiB.
void PageCheck1MiBMarkupOnly(benchmark::State& state) {
    Fixture& f = fixture();
    const QString html = page();
    const QString address = QStringLiteral("http://www.example.org/page.html");
    for (auto _ : state)
        benchmark::DoNotOptimize(f.filter.refusesPage(address, {html}));
}
BENCHMARK(PageCheck1MiBMarkupOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
