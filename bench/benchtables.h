#pragma once

// The filter tables the benchmarks share: the eight system ratings from the seed data (or a
// stand-in of the same size) and the 10,365-word table made by adding ten thousand words.

#include "filter/ratingstore.h"
#include "filter/sessionfilter.h"

#include <QFile>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cstdio>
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

// Ten thousand more words: long words of the system's dictionary when it has one (a custom
// rating of real words), otherwise words made of syllables.
inline filter::SessionFilter withExtraWords(filter::SessionFilter f) {
    std::mt19937 rng(11);
    QStringList pool;
    QFile dict(QStringLiteral("/usr/share/dict/american-english"));
    if (dict.open(QIODevice::ReadOnly | QIODevice::Text)) {
        int k = 0;
        for (const QByteArray& line : dict.readAll().split('\n'))
            if (line.size() >= 7 && !line.contains('\'') && (k++ % 40) != 0)
                pool.append(QString::fromUtf8(line));
        std::shuffle(pool.begin(), pool.end(), rng);
    }
    static const char* syllables[] = {"bel", "dor", "fax", "gim", "hul", "jor", "kev", "lum",
                                      "mip", "nox", "pra", "quo", "riv", "sud", "tav", "vek",
                                      "wix", "yop", "zan", "cra", "ble", "sno", "tru", "gly"};
    QSet<QString> seen;
    while (seen.size() < 10000) {
        QString w;
        if (seen.size() < pool.size()) {
            w = pool[seen.size()];
        } else {
            const int n = 2 + int(rng() % 3);
            for (int s = 0; s < n; ++s)
                w += QLatin1String(syllables[rng() % std::size(syllables)]);
        }
        if (seen.contains(w))
            continue;
        seen.insert(w);
        f.BlockedWords.append({w, rng() % 10 == 0});
    }
    return f;
}

// The system ratings plus ten thousand words.
inline filter::SessionFilter tables10365() {
    return withExtraWords(systemRatings());
}

} // namespace hv::bench
