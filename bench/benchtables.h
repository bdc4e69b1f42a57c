#pragma once

// The filter tables the benchmarks share: the eight system ratings from the seed data (or a
// stand-in of the same size) and the 10,365-word table made by adding ten thousand words.

#include "filter/ratingstore.h"
#include "filter/sessionfilter.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>

namespace hv::bench {

// The eight system ratings from the seed data, or a stand-in of the same size.
inline filter::SessionFilter systemRatings() {
    filter::SessionFilter f;
    for (int n = 1; n <= 8; ++n) {
        QFile file(QStringLiteral(HALVORAN_SOURCE_DIR "/data/ratings/%1.txt").arg(n));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            const auto c = filter::parseCriterionLine(line);
            if (!c)
                continue;
            if (c->kind == filter::Criterion::Kind::Word)
                f.BlockedWords.append({c->text, c->rootWord});
            else if (c->kind == filter::Criterion::Kind::Group)
                f.BlockedGroups.append(c->text);
            else
                f.BlockedSites.append(c->text);
        }
    }
    if (f.BlockedWords.isEmpty()) {
        std::fprintf(stderr, "bench: no seed ratings, using a generated stand-in\n");
        std::mt19937 rng(7);
        static const char* parts[] = {"ra", "ve", "lo", "xu", "qua", "zi",  "mor", "th", "ick",
                                      "ba", "sk", "ul", "ph", "ny",  "gro", "ex",  "vy", "dr"};
        for (int i = 0; i < 365; ++i) {
            QString w;
            const int syllables = 2 + int(rng() % 3);
            for (int s = 0; s < syllables; ++s)
                w += QLatin1String(parts[rng() % std::size(parts)]);
            if (i % 12 == 0)
                w += QLatin1String(" ") + QLatin1String(parts[rng() % std::size(parts)]) +
                     QLatin1String("ing");
            f.BlockedWords.append({w, i % 9 == 0});
        }
        f.BlockedGroups = {QStringLiteral("alt.sex"), QStringLiteral("alt.tasteless")};
    }
    return f;
}

// Lines of one of the fixed inputs in bench/data (unpacked into the build), empty ones left out.
inline QStringList dataLines(const QString& name) {
    QFile file(QStringLiteral(HALVORAN_BENCH_DATA "/") + name);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "bench: missing input %s\n", qPrintable(file.fileName()));
        std::abort();
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
}

// Ten thousand more real words (a custom rating of them), every tenth a root word; the same on
// every machine.
inline filter::SessionFilter withExtraWords(filter::SessionFilter f,
                                            const QString& list = QStringLiteral("words-en.txt"),
                                            int count = 10000) {
    const QStringList words = dataLines(list);
    for (int i = 0; i < std::min<int>(count, int(words.size())); ++i)
        f.BlockedWords.append({words[i], i % 10 == 0});
    return f;
}

// The system ratings plus ten thousand words.
inline filter::SessionFilter tables10365() {
    return withExtraWords(systemRatings());
}

} // namespace hv::bench
