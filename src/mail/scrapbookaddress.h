#pragma once

#include "core/error.h"

#include <QString>

namespace hv::mail {

// Adds "name TAB address" to the scrapbook's e-mail list in the user file (Scapbook/Email).
Status addScrapbookAddress(const QString& userFilePath, const QString& name,
                           const QString& address);

} // namespace hv::mail
