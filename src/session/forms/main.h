#pragma once

#include "platform/launcher.h"
#include "session/forms/suitecontext.h"

#include <QString>
#include <QStringList>

namespace hv::session {

// The start-up of the main program: one instance, the launch decision, the splash, the login
// and the main screen. arguments is the command line after the program's name: an address the
// browser opens once after the logon. installers register the windows of the other subsystems.
// Returns the exit code; runs the event loop.
int Main(const QString& programFolder, platform::Launcher& launcher, const QStringList& arguments,
         const std::vector<WindowInstaller>& installers = {});

} // namespace hv::session
