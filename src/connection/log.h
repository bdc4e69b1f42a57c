/*
 * Declares the "halvoran.connection" logging category for the connection code.
 */
#pragma once

#include "core/log.h"

namespace hv::connection {
HV_LOGGING_CATEGORY(lcConnection, "halvoran.connection")
}
