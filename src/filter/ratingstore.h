#pragma once

// The stored forms of ratings and predefined sites in the system file. Every line is
// LineCodec-encoded and written with one putString; numbers are plain decimal digits.
//
//   Ratings\SystemRatings\SystemRatingList   number TAB name, one line per system rating
//   Ratings\SystemRatings\<n>                criteria lines of system rating n
//   Ratings\SystemRatings\<n>D               one line: the description of system rating n
//   Ratings\SystemRatings\LastSRNumber       counter ("1")
//   Ratings\CustomRating\CustomRatingList    number TAB name (name up to 32 characters)
//   Ratings\CustomRating\<n>                 criteria lines of custom rating n
//   Ratings\CustomRating\LastCRNumber        counter
//   PredefinedSites\PredefinedSiteList       number TAB address TAB description
//   PredefinedSites\LastPDNumber             counter
//
// Counters are read and written with hv::store::readCounter / writeCounter.

#include "core/error.h"
#include "store/storage.h"

#include <QList>
#include <QString>

#include <optional>

namespace hv::filter {

struct Criterion {
    enum class Kind { Word, Site, Group };
    Kind kind = Kind::Word;
    QString text;
    bool rootWord = false; // words only

    static Criterion word(QString text, bool rootWord) {
        return {Kind::Word, std::move(text), rootWord};
    }
    static Criterion site(QString address) { return {Kind::Site, std::move(address), false}; }
    static Criterion group(QString name) { return {Kind::Group, std::move(name), false}; }
    friend bool operator==(const Criterion&, const Criterion&) = default;
};

struct RatingListEntry {
    int number = 0;
    QString name;
    friend bool operator==(const RatingListEntry&, const RatingListEntry&) = default;
};

struct PredefinedSite {
    int number = 0;
    QString address; // as the administrator typed it
    QString description;
    friend bool operator==(const PredefinedSite&, const PredefinedSite&) = default;
};

inline constexpr int CustomRatingNameLimit = 32;

// Element names and paths from the system file's root.
QString systemRatingsPath();               // Ratings\SystemRatings
QString customRatingsPath();               // Ratings\CustomRating
QString predefinedSitesPath();             // PredefinedSites
QString ratingStreamName(int number);      // "3"
QString descriptionStreamName(int number); // "3D"

// One criteria line, without encoding: "W" word TAB "1"|"0", "S" address, "N" group.
QString criterionLine(const Criterion& c);
// By the line's first character: "W" a word (its text up to the first TAB, root when the line
// ends in "1"), "S" a site, anything else a group. Nothing for an empty line.
std::optional<Criterion> parseCriterionLine(const QString& line);

// Stream writers append to the stream as it stands; readers read from its position to the end.
Status writeCriteria(hv::store::Stream& stream, const QList<Criterion>& criteria);
Result<QList<Criterion>> readCriteria(hv::store::Stream& stream);
Status writeRatingList(hv::store::Stream& stream, const QList<RatingListEntry>& ratings);
Result<QList<RatingListEntry>> readRatingList(hv::store::Stream& stream);
Status writePredefinedSites(hv::store::Stream& stream, const QList<PredefinedSite>& sites);
Result<QList<PredefinedSite>> readPredefinedSites(hv::store::Stream& stream);
Status writeDescription(hv::store::Stream& stream, const QString& description);
Result<QString> readDescription(hv::store::Stream& stream);

// Readers from the system file's root, for the user editor, the browser and the ratings screens.
Result<QList<RatingListEntry>> readSystemRatingList(const hv::store::Storage& systemRoot);
Result<QList<RatingListEntry>> readCustomRatingList(const hv::store::Storage& systemRoot);
Result<QList<PredefinedSite>> readPredefinedSiteList(const hv::store::Storage& systemRoot);

// A user's assignment list: every number between blanks (" 1 3 7 "), the custom list with one
// blank more at its end; the empty text when nothing is assigned.
enum class AssignmentList { SystemRatings, CustomRatings, PredefinedSites };
QString formatAssignment(const QList<int>& numbers, AssignmentList kind);
// The blank-separated items of a list, in order; items that are no number are kept as text.
QStringList assignmentItems(const QString& list);
// Whether n is one of the list's numbers: 1 is not in " 11 12 ".
bool assignmentHas(const QString& list, int n);

} // namespace hv::filter
