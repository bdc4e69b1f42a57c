#pragma once

#include "session/forms/suitecontext.h"

namespace hv::connection {

// Registers the dialer. The line is dialled by pppd, or by the simulated modem when
// HALVORAN_DIAL_BACKEND is "simulated" (or "simulated:<outcome>").
void installWindows(session::SuiteContext& context);

} // namespace hv::connection
