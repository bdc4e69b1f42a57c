/*
 * Defines the dialogs' logging category through the core logging macro.
 */
#pragma once

#include "core/log.h"

namespace hv::dialogs {
HV_LOGGING_CATEGORY(lcDialogs, "halvoran.dialogs")
}
