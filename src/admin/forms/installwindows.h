#pragma once

#include "session/forms/suitecontext.h"

namespace hv::admin {

// Registers the administration menu with the suite's windows.
void installWindows(session::SuiteContext& context);

} // namespace hv::admin
