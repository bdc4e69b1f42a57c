#include "mail/vmimeplatform.h"

#include <QFile>

#include <vmime/platforms/posix/posixHandler.hpp>
#include <vmime/vmime.hpp>

#include <mutex>

namespace hv::mail {

namespace cert = vmime::security::cert;

void ensureVmimePlatform() {
    static std::once_flag once;
    std::call_once(once,
                   [] { vmime::platform::setHandler<vmime::platforms::posix::posixHandler>(); });
}

TrustingVerifier::TrustingVerifier(const QString& pemFile) {
    QFile f(pemFile);
    std::vector<vmime::shared_ptr<cert::X509Certificate>> certs;
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray all = f.readAll();
        static const QByteArray end("-----END CERTIFICATE-----");
        qsizetype from = 0;
        while (true) {
            const qsizetype begin = all.indexOf("-----BEGIN CERTIFICATE-----", from);
            const qsizetype stop = begin < 0 ? -1 : all.indexOf(end, begin);
            if (stop < 0)
                break;
            const QByteArray pem = all.mid(begin, stop + end.size() - begin);
            try {
                if (auto c = cert::X509Certificate::import(
                        reinterpret_cast<const vmime::byte_t*>(pem.constData()),
                        size_t(pem.size())))
                    certs.push_back(c);
            } catch (const vmime::exception&) {
            }
            from = stop + end.size();
        }
    }
    inner_.setX509RootCAs(certs);
    inner_.setX509TrustedCerts(certs);
}

void TrustingVerifier::verify(vmime::shared_ptr<cert::certificateChain> chain,
                              const vmime::string& hostname) {
    try {
        inner_.verify(chain, hostname);
    } catch (...) {
        refused = true;
        throw;
    }
}

QString systemCertificates() {
    for (const char* p :
         {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt"}) {
        if (QFile::exists(QLatin1String(p)))
            return QLatin1String(p);
    }
    return {};
}

} // namespace hv::mail
