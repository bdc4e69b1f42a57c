#pragma once

// Each subsystem logs under a category of its own, "halvoran.<subsystem>", so that one part of
// the suite can be made talkative (QT_LOGGING_RULES="halvoran.session.debug=true") without the
// rest. A category is a function returning a function-local static, which a header-only core
// can hold without a source file of its own.

#include <QLoggingCategory>

#define HV_LOGGING_CATEGORY(function, categoryName)                                                \
    inline const QLoggingCategory& function() {                                                    \
        static const QLoggingCategory category(categoryName);                                      \
        return category;                                                                           \
    }

#include "core/error.h"

namespace hv {

using LogCategory = const QLoggingCategory& (*)();

// Logs a failure that the caller goes on past, once, with its error. Errors carry numbers, texts
// and file names, never the values that were written, so no secret reaches the log.
template <class T>
void logDropped(LogCategory category, const Result<T>& result, const char* what) {
    if (!result)
        qCWarning(category, "%s: %s", what, qUtf8Printable(result.error().display()));
}

} // namespace hv
