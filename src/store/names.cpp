/*
 * Checks an element name: 1 to ElementNameLimit characters, none below code 32, no DEL, and none
 * of backslash, slash, colon or exclamation mark.
 */
#include "store/names.h"

#include "store/storage.h"

namespace hv::store {

bool validElementName(const QString& name) {
    if (name.isEmpty() || name.size() > ElementNameLimit)
        return false;
    for (QChar c : name) {
        if (c.unicode() < 32 || c.unicode() == 127 || c == QLatin1Char('\\') ||
            c == QLatin1Char('/') || c == QLatin1Char(':') || c == QLatin1Char('!'))
            return false;
    }
    return true;
}

} // namespace hv::store
