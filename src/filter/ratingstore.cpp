/*
 * Moves ratings, criteria, predefined sites and descriptions between lists in memory and lines in
 * a stream. Each writer builds its plain lines and passes them to writeEncoded, which encodes each
 * one and puts it as one string. Each reader gathers every decoded line with readDecoded, then
 * parses them. A damaged rating-list or predefined-site line fails the whole read with error 13,
 * while an empty criteria line is only skipped. readFrom opens a storage and then a stream from
 * the root for the three list readers.
 */
#include "filter/ratingstore.h"

#include "store/layout.h"
#include "store/linecodec.h"

namespace hv::filter {

using hv::store::LineDecode;
using hv::store::LineEncode;
namespace Mode = hv::store::Mode;
using hv::store::Storage;
using hv::store::Stream;

namespace {

const QChar Tab = QLatin1Char('\t');

// Stops at the first putString that fails and returns its status, leaving the lines before it
// written. An empty list writes nothing and returns a default Status.
Status writeEncoded(Stream& stream, const QStringList& lines) {
    for (const QString& line : lines)
        if (Status s = stream.putString(LineEncode(line)); !s)
            return s;
    return {};
}

// Any read or decode failure discards the lines gathered so far and returns that error.
Result<QStringList> readDecoded(Stream& stream) {
    QStringList lines;
    while (!stream.eof()) {
        Result<QString> raw = stream.getString();
        if (!raw)
            return raw.error();
        Result<QString> line = LineDecode(*raw);
        if (!line)
            return line.error();
        lines.append(*line);
    }
    return lines;
}

// Allows at most nine digits and nothing else, so toInt cannot overflow an int (999999999 fits).
// There is no sign or blank, but leading zeros are accepted: "-1" and "" give nothing, "007" gives
// 7.
std::optional<int> parseNumber(const QString& text) {
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return text.toInt();
}

Result<QList<RatingListEntry>> parseRatingList(const QStringList& lines) {
    QList<RatingListEntry> out;
    for (const QString& line : lines) {
        const qsizetype tab = line.indexOf(Tab);
        const auto number = parseNumber(line.left(tab));
        // Without a tab, left(-1) yields the whole line, so a line of digits alone still fails
        // through tab < 0. The name is everything after the first tab: "3\tKids" gives {3,
        // "Kids"}.
        if (tab < 0 || !number)
            return Error{13, QStringLiteral("Type mismatch: a rating list line is damaged")};
        out.append({*number, line.mid(tab + 1)});
    }
    return out;
}

// Both elements are opened for exclusive reading and stay open only while read runs; failing to
// open either returns that error before anything is read.
template <class T>
Result<QList<T>> readFrom(const Storage& root, const QString& storage, const QString& stream,
                          Result<QList<T>> (*read)(Stream&)) {
    Result<Storage> s = root.openStorage(storage, Mode::ReadExclusive);
    if (!s)
        return s.error();
    Result<Stream> st = s->openStream(stream, Mode::ReadExclusive);
    if (!st)
        return st.error();
    return read(*st);
}

} // namespace

QString systemRatingsPath() {
    return hv::store::str(hv::store::Path::SystemRatings);
}
QString customRatingsPath() {
    return hv::store::str(hv::store::Path::CustomRating);
}
QString predefinedSitesPath() {
    return hv::store::str(hv::store::Name::PredefinedSites);
}
QString ratingStreamName(int number) {
    return QString::number(number);
}
QString descriptionStreamName(int number) {
    return QString::number(number) + QLatin1Char('D');
}

// Group criteria fall out of the switch to the "N" line; a root word "cat" gives "Wcat\t1", a
// plain one "Wcat\t0".
QString criterionLine(const Criterion& c) {
    switch (c.kind) {
    case Criterion::Kind::Word:
        return QLatin1Char('W') + c.text + Tab + (c.rootWord ? QLatin1Char('1') : QLatin1Char('0'));
    case Criterion::Kind::Site:
        return QLatin1Char('S') + c.text;
    case Criterion::Kind::Group:
        break;
    }
    return QLatin1Char('N') + c.text;
}

std::optional<Criterion> parseCriterionLine(const QString& line) {
    if (line.isEmpty())
        return std::nullopt;
    const QChar type = line[0];
    if (type == QLatin1Char('W')) {
        const qsizetype tab = line.indexOf(Tab);
        // Without a tab the text runs to the end of the line, so "Wcat1" reads back as the word
        // "cat1", marked root because it ends in "1".
        const QString text = tab < 0 ? line.mid(1) : line.mid(1, tab - 1);
        return Criterion::word(text, line.endsWith(QLatin1Char('1')));
    }
    if (type == QLatin1Char('S'))
        return Criterion::site(line.mid(1));
    return Criterion::group(line.mid(1));
}

Status writeCriteria(Stream& stream, const QList<Criterion>& criteria) {
    QStringList lines;
    for (const Criterion& c : criteria)
        lines.append(criterionLine(c));
    return writeEncoded(stream, lines);
}

Result<QList<Criterion>> readCriteria(Stream& stream) {
    Result<QStringList> lines = readDecoded(stream);
    if (!lines)
        return lines.error();
    QList<Criterion> out;
    // parseCriterionLine gives nothing only for an empty line, so only empty lines are dropped.
    for (const QString& line : *lines)
        if (auto c = parseCriterionLine(line))
            out.append(*c);
    return out;
}

Status writeRatingList(Stream& stream, const QList<RatingListEntry>& ratings) {
    QStringList lines;
    for (const RatingListEntry& r : ratings)
        lines.append(QString::number(r.number) + Tab + r.name);
    return writeEncoded(stream, lines);
}

Result<QList<RatingListEntry>> readRatingList(Stream& stream) {
    Result<QStringList> lines = readDecoded(stream);
    if (!lines)
        return lines.error();
    return parseRatingList(*lines);
}

Status writePredefinedSites(Stream& stream, const QList<PredefinedSite>& sites) {
    QStringList lines;
    for (const PredefinedSite& s : sites)
        lines.append(QString::number(s.number) + Tab + s.address + Tab + s.description);
    return writeEncoded(stream, lines);
}

Result<QList<PredefinedSite>> readPredefinedSites(Stream& stream) {
    Result<QStringList> lines = readDecoded(stream);
    if (!lines)
        return lines.error();
    QList<PredefinedSite> out;
    for (const QString& line : *lines) {
        const QStringList parts = line.split(Tab);
        const auto number = parseNumber(parts.value(0));
        if (parts.size() < 2 || !number)
            return Error{13, QStringLiteral("Type mismatch: a predefined site line is damaged")};
        // The description is the rest of the line, tabs and all.
        out.append({*number, parts[1], parts.mid(2).join(Tab)});
    }
    return out;
}

Status writeDescription(Stream& stream, const QString& description) {
    return writeEncoded(stream, {description});
}

Result<QString> readDescription(Stream& stream) {
    Result<QStringList> lines = readDecoded(stream);
    if (!lines)
        return lines.error();
    // An empty stream gives an empty description; lines after the first are ignored.
    return lines->value(0);
}

Result<QList<RatingListEntry>> readSystemRatingList(const Storage& systemRoot) {
    return readFrom<RatingListEntry>(systemRoot, systemRatingsPath(),
                                     hv::store::str(hv::store::Name::SystemRatingList),
                                     &readRatingList);
}

Result<QList<RatingListEntry>> readCustomRatingList(const Storage& systemRoot) {
    return readFrom<RatingListEntry>(systemRoot, customRatingsPath(),
                                     hv::store::str(hv::store::Name::CustomRatingList),
                                     &readRatingList);
}

Result<QList<PredefinedSite>> readPredefinedSiteList(const Storage& systemRoot) {
    return readFrom<PredefinedSite>(systemRoot, predefinedSitesPath(),
                                    hv::store::str(hv::store::Name::PredefinedSiteList),
                                    &readPredefinedSites);
}

QString formatAssignment(const QList<int>& numbers, AssignmentList kind) {
    if (numbers.isEmpty())
        return QString();
    // Built as a leading blank and then each number with a blank after it, so every number sits
    // between two blanks; the custom kind adds its extra blank after the loop.
    QString out(QLatin1Char(' '));
    for (int n : numbers)
        out += QString::number(n) + QLatin1Char(' ');
    if (kind == AssignmentList::CustomRatings)
        out += QLatin1Char(' ');
    return out;
}

QStringList assignmentItems(const QString& list) {
    // SkipEmptyParts drops the empty pieces left by the leading blank and by runs of blanks, such
    // as the custom list's double blank at its end.
    return list.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool assignmentHas(const QString& list, int n) {
    // Items are compared as whole texts with the decimal form of n, so an item "07" does not match
    // 7.
    return assignmentItems(list).contains(QString::number(n));
}

} // namespace hv::filter
