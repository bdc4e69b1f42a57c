#pragma once

#include "session/forms/suitecontext.h"

namespace hv::news {

// Registers the news window (window 3) and the news article window (window 5).
//
// Replies, forwards and posts open the compose window (window 4) once one is registered: the
// window is loaded, receives the request as the dynamic properties "ComposeMode", "To", "CC",
// "Subject", "Letter" and "WrapLetter" (int/QString as in ComposeRequest), and is opened.
void installWindows(session::SuiteContext& context);

} // namespace hv::news
