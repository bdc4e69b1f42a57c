#pragma once

#include "session/forms/suitecontext.h"

namespace hv::news {

// Registers the news window (window 3) and the news article window (window 5).
//
// Replies, forwards and posts open the compose window (window 4) once one is registered, with
// the request and the shown article for its Quote.
void installWindows(session::SuiteContext& context);

} // namespace hv::news
