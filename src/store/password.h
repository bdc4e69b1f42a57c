#pragma once

#include "core/error.h"

#include <QString>

namespace hv::store {

// Logon passwords are kept only as Argon2id hash strings (libsodium's crypto_pwhash_str with
// the interactive limits): the user list's password field and line 3 of a user record.
Result<QString> hashPassword(const QString& password);
// True only when hash is a hash string made from exactly this password.
bool verifyPassword(const QString& hash, const QString& password);
// True when text has the form of a stored hash string (not a password kept in clear).
bool isPasswordHash(const QString& text);

} // namespace hv::store
