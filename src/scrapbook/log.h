/*
 * Names the scrapbook's logging category, halvoran.scrapbook, through the core HV_LOGGING_CATEGORY
 * macro.
 */
#pragma once

#include "core/log.h"

namespace hv::scrapbook {
HV_LOGGING_CATEGORY(lcScrapbook, "halvoran.scrapbook")
}
