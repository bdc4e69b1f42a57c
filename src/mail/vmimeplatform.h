#pragma once

namespace hv::mail {

// VMime needs its platform handler before any other call; safe to call from any thread.
void ensureVmimePlatform();

} // namespace hv::mail
