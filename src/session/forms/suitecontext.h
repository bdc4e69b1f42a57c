#pragma once

#include "dialogs/applicationhelp.h"
#include "dialogs/messagebox.h"
#include "platform/launcher.h"
#include "platform/registry.h"
#include "session/session.h"

#include <functional>
#include <vector>

namespace hv::session {

class WindowRegistry;

// What the suite's windows share for the life of the program. Each subsystem's forms library
// receives it once, before the logon, and registers its windows; the create functions run only
// after the logon, when the session is filled.
struct SuiteContext {
    Session& session;
    dialogs::MessageBox& messages;
    PlainMessages& plain;
    WindowRegistry& windows;
    dialogs::ApplicationHelp& help;
    platform::Launcher& launcher;
    platform::Registry& internet; // the user's Internet settings (proxy)
};

// Registers a subsystem's windows.
using WindowInstaller = std::function<void(SuiteContext&)>;

} // namespace hv::session
