/*
 * Declares the logging category that the session code writes under.
 */
#pragma once

#include "core/log.h"

namespace hv::session {
HV_LOGGING_CATEGORY(lcSession, "halvoran.session")
}
