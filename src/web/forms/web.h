#pragma once

#include "session/forms/suitecontext.h"
#include "web/forms/frmweb.h"

namespace hv::web {

// Registers the browser as the suite's window 2. hooks carry what other subsystems offer the
// browser (downloads, compose, favourites); the program wires them.
void installWindows(session::SuiteContext& context, BrowserHooks hooks = {});

// The user's own browser profile under the program folder: cookies, cache and site data of
// one user, never shared with another, kept between sessions.
QString profileFolder(const QString& programFolder, const QString& userNumber);

} // namespace hv::web
