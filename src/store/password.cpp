/*
 * Hashes and checks logon passwords with libsodium's Argon2id string functions. Both paths call
 * ready() first, which runs sodium_init once. Both wipe their UTF-8 copy of the password after
 * use. A stored hash is passed to verification only when isPasswordHash accepts its form.
 */
#include "store/password.h"

#include <sodium.h>

namespace hv::store {

namespace {

bool ready() {
    // A function-local static, so sodium_init runs once on first use, and a failed start stays
    // failed for the life of the process.
    static const bool initialised = sodium_init() >= 0;
    return initialised;
}

} // namespace

Result<QString> hashPassword(const QString& password) {
    if (!ready())
        return Error{7, QStringLiteral("Out of memory")};
    QByteArray secret = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int rc =
        crypto_pwhash_str(out, secret.constData(), quint64(secret.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    // Wiped before the result is checked, so the copy is cleared on success and on failure alike.
    sodium_memzero(secret.data(), size_t(secret.size()));
    if (rc != 0)
        return Error{7, QStringLiteral("Out of memory")};
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString& hash, const QString& password) {
    if (!ready() || !isPasswordHash(hash))
        return false;
    const QByteArray stored = hash.toLatin1();
    QByteArray secret = password.toUtf8();
    const bool match = crypto_pwhash_str_verify(stored.constData(), secret.constData(),
                                                quint64(secret.size())) == 0;
    sodium_memzero(secret.data(), size_t(secret.size()));
    return match;
}

bool isPasswordHash(const QString& text) {
    // A hash string from crypto_pwhash_str fits in crypto_pwhash_STRBYTES together with its
    // terminating zero, so a longer text cannot be one.
    return text.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX)) &&
           text.size() < int(crypto_pwhash_STRBYTES);
}

} // namespace hv::store
