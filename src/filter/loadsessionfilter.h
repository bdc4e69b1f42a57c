#pragma once

#include "core/error.h"
#include "filter/sessionfilter.h"
#include "store/storage.h"

namespace hv::filter {

// Builds the session tables from the ratings a user is assigned (the user record's lists, such
// as " 1 3 7 "): the system ratings in list order, then the custom ones, each rating's lines in
// stored order, duplicates kept. Words that are empty or only "~" or "@" are left out.
//
// A system rating that cannot be read refuses the logon: the error says so and is meant to be
// shown by the login. A custom rating that was removed (or breaks off) is skipped from there on.
// More than TableLimit entries in one table is an error too.
Result<SessionFilter> LoadSessionFilter(const hv::store::Storage& systemRoot,
                                        const QString& systemRatings, const QString& customRatings);
// Opens the system file for reading, loads and releases it.
Result<SessionFilter> LoadSessionFilter(const QString& systemFilePath, const QString& systemRatings,
                                        const QString& customRatings);

} // namespace hv::filter
