#pragma once

namespace hv {

// Logon passwords are kept only as hashes, so their length costs nothing: every box that takes
// one (the wizard, the login, the user editor) takes this many characters, and none cuts a
// password without a word, which would lock its owner out.
inline constexpr int LogonPasswordMaxLength = 128;

// A user name is at most this long; the box that takes one says so beside it.
inline constexpr int UserNameMaxLength = 12;

} // namespace hv
