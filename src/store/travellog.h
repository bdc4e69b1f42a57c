#pragma once

#include "core/error.h"

#include <QString>

namespace hv::store {

// Appends one plain line to the travel log of the user file at userFilePath, without reading
// the lines already there.
Status AppendTravelLog(const QString& userFilePath, const QString& text);

} // namespace hv::store
