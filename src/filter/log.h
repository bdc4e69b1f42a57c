/*
 * Declares the filter code's logging category, lcFilter, named "halvoran.filter".
 */
#pragma once

#include "core/log.h"

namespace hv::filter {
HV_LOGGING_CATEGORY(lcFilter, "halvoran.filter")
}
