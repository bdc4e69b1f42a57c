#pragma once

#include "platform/launcher.h"

#include <QString>

namespace hv::session {

// The start-up of the main program: one instance, the launch decision, then the splash.
// Returns the process exit code; runs the event loop when the suite starts.
int Main(const QString& programFolder, platform::Launcher& launcher);

} // namespace hv::session
