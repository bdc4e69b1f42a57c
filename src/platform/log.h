#pragma once

#include "core/log.h"

namespace hv::platform {
HV_LOGGING_CATEGORY(lcPlatform, "halvoran.platform")
}
