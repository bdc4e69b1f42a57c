/*
 * Rejects words that are empty or made only of '~' or only of '@', and group names that are empty
 * or made only of '@'.
 */
#include "filter/sessionfilter.h"

namespace hv::filter {
namespace {

bool madeOnlyOf(const QString& text, QChar c) {
    for (QChar x : text)
        if (x != c)
            return false;
    return true;
}

} // namespace

bool isUsableWord(const QString& text) {
    return !text.isEmpty() && !madeOnlyOf(text, QLatin1Char('~')) &&
           !madeOnlyOf(text, QLatin1Char('@'));
}

bool isUsableGroup(const QString& name) {
    return !name.isEmpty() && !madeOnlyOf(name, QLatin1Char('@'));
}

} // namespace hv::filter
