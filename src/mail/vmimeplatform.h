#pragma once

#include <QString>

#include <vmime/security/cert/defaultCertificateVerifier.hpp>

namespace hv::mail {

// VMime needs its platform handler before any other call; safe to call from any thread.
void ensureVmimePlatform();

// The standard certificate checks against a PEM file of trusted certificates; remembers that it
// refused, so a failed connection can be told apart from an untrusted server.
class TrustingVerifier final : public vmime::security::cert::certificateVerifier {
public:
    explicit TrustingVerifier(const QString& pemFile);
    void verify(vmime::shared_ptr<vmime::security::cert::certificateChain> chain,
                const vmime::string& hostname) override;
    bool refused = false;

private:
    vmime::security::cert::defaultCertificateVerifier inner_;
};

// The system's bundle of trusted certificates, or empty.
QString systemCertificates();

} // namespace hv::mail
