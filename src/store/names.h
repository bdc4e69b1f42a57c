#pragma once

#include <QString>

namespace hv::store {

// The one rule for element names, applied by every operation that names an element: at most 31
// characters, none of \ / : ! and no control character (a line break included).
bool validElementName(const QString& name);

} // namespace hv::store
