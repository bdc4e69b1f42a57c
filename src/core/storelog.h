#pragma once

// The storage engine's category lives here, beside the other shared types, so the engine's
// sources need nothing but an include to report a failure they cannot pass on.

#include "core/log.h"

namespace hv::store {
HV_LOGGING_CATEGORY(lcStore, "halvoran.store")
}
