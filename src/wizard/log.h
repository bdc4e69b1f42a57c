/*
 * Declares the logging category "halvoran.wizard" for the wizard's messages.
 */
#pragma once

#include "core/log.h"

namespace hv::wizard {
HV_LOGGING_CATEGORY(lcWizard, "halvoran.wizard")
}
