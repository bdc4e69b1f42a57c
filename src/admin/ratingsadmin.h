#pragma once

// What the ratings screens store: custom ratings and their criteria, predefined sites and the
// counters that number them. A change reaches a user's filter at that user's next logon.

#include "core/error.h"
#include "filter/ratingstore.h"
#include "store/layout.h"

#include <QList>
#include <QString>

#include <optional>

namespace hv::admin {

struct RatingsLists {
    QList<filter::RatingListEntry> system;
    QList<filter::RatingListEntry> custom;
    QList<filter::PredefinedSite> sites;
    int lastCustomNumber = 0;
    int lastSiteNumber = 0;
};

Result<RatingsLists> loadRatingsLists(const store::Layout& layout);

// The description of system rating n; an error when it has none.
Result<QString> systemRatingDescription(const store::Layout& layout, int number);

// A new, empty custom rating numbered after the counter, which is counted up and stored with
// it. The name is cut to its first 32 characters. lastCustomNumber is the screen's counter.
Result<filter::RatingListEntry> addCustomRating(const store::Layout& layout, const QString& name,
                                                int& lastCustomNumber);
// Destroys the criteria of custom rating n; users who had it skip it from their next logon.
Status removeCustomRating(const store::Layout& layout, int number);

Result<QList<filter::Criterion>> readCustomCriteria(const store::Layout& layout, int number);
// Recreates the rating's criteria: sites first, then groups, then words.
Status saveCustomCriteria(const store::Layout& layout, int number,
                          const QList<filter::Criterion>& criteria);

// A new predefined site numbered after the counter, which is counted up and stored.
Result<filter::PredefinedSite> addPredefinedSite(const store::Layout& layout,
                                                 const QString& address, const QString& description,
                                                 int& lastSiteNumber);

// The two lists as the screen holds them when it closes, written in one commit.
Status saveRatingsLists(const store::Layout& layout, const QList<filter::RatingListEntry>& custom,
                        const QList<filter::PredefinedSite>& sites);

// Why a word, phrase or newsgroup cannot be blocked, if it cannot: one that is empty or made
// only of "~" or "@" would match everywhere and never end masking.
std::optional<QString> criterionRefusal(filter::Criterion::Kind kind, const QString& text);

} // namespace hv::admin
