/*
 * Delivers a prepared message file over SMTP through vmime and posts an article through
 * NntpClient, turning each failure into one Delivery or Posting outcome that carries the server's
 * words. In sendMessageFile one stop flag acts in two ways. The time-out handler reports a
 * time-out as soon as the flag is set, and the progress listener throws while the message streams
 * out. After the try block the outcome is rewritten to Stopped, and endSession closes the
 * transport on every path.
 */
#include "mail/smtpsender.h"

#include "mail/vmimeplatform.h"
#include "news/nntpclient.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSslCertificate>

#include <vmime/net/smtp/SMTPExceptions.hpp>
#include <vmime/net/smtp/SMTPTransport.hpp>
#include <vmime/vmime.hpp>

#include <ctime>
#include <fstream>

Q_DECLARE_LOGGING_CATEGORY(lcMail)

namespace hv::mail {

namespace {

// Seconds since the handler's last reset after which a wait counts as timed out.
constexpr int IdleSeconds = 60;

class StopTimeout final : public vmime::net::timeoutHandler {
public:
    explicit StopTimeout(const std::atomic_bool& stop) : stop_(stop) { resetTimeOut(); }
    // A set stop flag ends any wait at once; otherwise the time-out comes 60 seconds after the
    // last reset.
    bool isTimeOut() override { return stop_ || std::time(nullptr) - last_ >= IdleSeconds; }
    void resetTimeOut() override { last_ = std::time(nullptr); }
    // Returning false lets the operation end instead of waiting again.
    bool handleTimeOut() override { return false; }

private:
    // Only a reference is kept, so the flag given to sendMessageFile must outlive the transport
    // and its handlers.
    const std::atomic_bool& stop_;
    std::time_t last_ = 0;
};

class StopTimeoutFactory final : public vmime::net::timeoutHandlerFactory {
public:
    explicit StopTimeoutFactory(const std::atomic_bool& stop) : stop_(stop) {}
    // Each handler vmime asks for gets its own idle clock but shares the same stop flag.
    vmime::shared_ptr<vmime::net::timeoutHandler> create() override {
        return vmime::make_shared<StopTimeout>(stop_);
    }

private:
    const std::atomic_bool& stop_;
};

// Stop while the message streams out: the library checks its time-out only while waiting.
class StopWhileSending final : public vmime::utility::progressListener {
public:
    explicit StopWhileSending(const std::atomic_bool& stop) : stop_(stop) {}
    void start(const size_t) override {}
    void progress(const size_t, const size_t) override {
        // The cancel exception ends send and is caught as a vmime exception; because stop is set,
        // the outcome becomes Stopped.
        if (stop_)
            throw vmime::exceptions::operation_cancelled();
    }
    void stop(const size_t) override {}

private:
    const std::atomic_bool& stop_;
};

// A transport still connected when it is destroyed tries to end the session itself; after a
// broken exchange the socket is cut first.
void endSession(const vmime::shared_ptr<vmime::net::transport>& transport) {
    // A null transport means the session or transport was never made.
    if (!transport)
        return;
    // A normal disconnect is tried first, with its errors ignored. The socket is cut directly only
    // if the transport still reports a connection afterwards; other transport kinds fail the cast
    // and are left alone.
    try {
        if (transport->isConnected())
            transport->disconnect();
    } catch (const vmime::exception&) {
    }
    if (!transport->isConnected())
        return;
    const auto smtp = vmime::dynamicCast<vmime::net::smtp::SMTPTransport>(transport);
    try {
        if (smtp)
            if (const auto connection = smtp->getConnection())
                if (const auto socket = connection->getSocket())
                    socket->disconnect();
    } catch (const vmime::exception&) {
    }
}

QString words(const std::string& s) {
    return QString::fromStdString(s).trimmed();
}

} // namespace

SmtpAccount makeSmtpAccount(const QString& server, int port, const QString& emailAddress,
                            const QString& password, bool plainLogonAllowed) {
    SmtpAccount a;
    a.server = server;
    a.port = port;
    const qsizetype at = emailAddress.indexOf(QLatin1Char('@'));
    // The logon name is the address up to its '@', so ann@host logs on as ann; an address without
    // '@' is used whole.
    a.userName = at < 0 ? emailAddress : emailAddress.left(at);
    a.password = password;
    // Implicit TLS is chosen by the port alone, and only for 465.
    a.implicitTls = port == 465;
    a.plainLogonAllowed = plainLogonAllowed;
    return a;
}

DeliveryResult sendMessageFile(const SmtpAccount& account, const QString& from,
                               const QStringList& recipients, const QString& messageFile,
                               const std::atomic_bool& stop, const StepReporter& step) {
    ensureVmimePlatform();
    DeliveryResult result;
    std::ifstream in(QFile::encodeName(messageFile).constData(), std::ios::binary);
    const qint64 size = QFileInfo(messageFile).size();
    // A missing or empty file fails before any connection, with the path as the words.
    if (!in || size <= 0)
        return {Delivery::Unreadable, messageFile};

    auto verifier = vmime::make_shared<TrustingVerifier>(
        account.trustedCertificates.isEmpty() ? systemCertificates() : account.trustedCertificates);
    vmime::shared_ptr<vmime::net::session> session;
    vmime::shared_ptr<vmime::net::transport> transport;
    bool connected = false;
    bool sending = false;
    try {
        session = vmime::net::session::create();
        // With implicit TLS the smtps scheme encrypts from the first byte and STARTTLS is off.
        // Otherwise STARTTLS is requested, and it is required unless plain logons are allowed.
        vmime::utility::url url(account.implicitTls ? "smtps" : "smtp",
                                account.server.toStdString(), account.port);
        transport = session->getTransport(url);
        transport->setProperty("connection.tls", !account.implicitTls);
        transport->setProperty("connection.tls.required", !account.plainLogonAllowed);
        transport->setProperty("options.need-authentication", true);
        transport->setProperty("auth.username", account.userName.toStdString());
        transport->setProperty("auth.password", account.password.toStdString());
        transport->setCertificateVerifier(verifier);
        transport->setTimeoutHandlerFactory(vmime::make_shared<StopTimeoutFactory>(stop));
        transport->connect();
        // connected and sending record how far the exchange got; the catch blocks use them to
        // choose between ConnectFailed and ConnectionLost.
        connected = true;
        step(QStringLiteral("Server found ..."));
        step(QStringLiteral("Sending message ..."));

        vmime::mailboxList to;
        for (const QString& r : recipients) {
            vmime::mailbox box;
            box.parse(r.toStdString());
            to.appendMailbox(vmime::make_shared<vmime::mailbox>(box));
        }
        vmime::utility::inputStreamAdapter stream(in);
        StopWhileSending progress(stop);
        sending = true;
        transport->send(vmime::mailbox(from.toStdString()), to, stream, size_t(size), &progress);
        sending = false;
        result = {Delivery::Accepted, {}};
    } catch (const vmime::net::smtp::SMTPCommandError& e) {
        result.words = words(e.response());
        const std::string cmd = e.command();
        // The failed command decides the outcome. STARTTLS gives NoTls, any command beginning with
        // AUTH gives LogonRefused, and anything else gives Refused.
        if (cmd == "STARTTLS")
            result.outcome = Delivery::NoTls;
        else if (cmd.rfind("AUTH", 0) == 0)
            result.outcome = Delivery::LogonRefused;
        else
            result.outcome = Delivery::Refused;
        qCInfo(lcMail) << "smtp refused:" << QString::fromStdString(cmd) << result.words;
    } catch (const vmime::exceptions::command_error& e) {
        result.words = words(e.response());
        result.outcome = e.command() == "STARTTLS" ? Delivery::NoTls : Delivery::Refused;
    } catch (const vmime::exceptions::authentication_error& e) {
        result = {Delivery::LogonRefused, words(e.response())};
    } catch (const vmime::exception& e) {
        result.words = words(e.what());
        // Checked in this order: refused certificate, stop flag, a TLS failure before the
        // connection was up, then the sending flag. A failure after connect but before send, such
        // as while parsing recipients, still counts as ConnectFailed.
        if (verifier->refused)
            result.outcome = Delivery::CertificateRefused;
        else if (stop)
            result.outcome = Delivery::Stopped;
        else if (!connected && result.words.contains(QLatin1String("TLS"), Qt::CaseInsensitive))
            result.outcome = Delivery::NoTls;
        else
            result.outcome = sending ? Delivery::ConnectionLost : Delivery::ConnectFailed;
        qCInfo(lcMail) << "smtp failed:" << QString::fromStdString(e.name()) << result.words;
    } catch (const std::exception& e) {
        result = {connected ? Delivery::ConnectionLost : Delivery::ConnectFailed, words(e.what())};
    }
    // This overrides the catch blocks: a refused certificate always wins, and a set stop flag
    // turns any outcome except Accepted into Stopped.
    if (verifier->refused)
        result.outcome = Delivery::CertificateRefused;
    else if (stop && result.outcome != Delivery::Accepted)
        result.outcome = Delivery::Stopped;
    // Runs after success and after every caught failure.
    endSession(transport);
    return result;
}

PostingResult postToGroup(const NewsAccount& account, const QString& group,
                          const std::function<QByteArray(const QString& groupName)>& makeArticle,
                          std::shared_ptr<std::atomic_bool> stop) {
    news::NntpSettings settings;
    settings.host = account.server;
    settings.port = quint16(account.port);
    settings.allowPlainLogon = account.plainLogonAllowed;
    settings.timeoutMs = account.timeoutMs;
    if (!account.trustedCertificates.isEmpty())
        settings.extraCaCertificates = QSslCertificate::fromPath(account.trustedCertificates);
    news::NntpClient client(settings);
    // The client shares the caller's flag, so setting it cancels the NNTP work as well.
    client.shareCancelFlag(stop);
    // stop must not be null. Every failure quits first. A set flag or the client's cancel error
    // gives Stopped, and error numbers of 1000 and above give ConnectFailed. Lower numbers keep
    // their number in the words, so error 441 with text T reads "441 T" under the given refusal.
    auto failed = [&](const Error& e, Posting refusal) -> PostingResult {
        client.quit();
        if (*stop || e.number == news::CancelledError)
            return {Posting::Stopped, e.text};
        if (e.number >= 1000)
            return {Posting::ConnectFailed, e.text};
        return {refusal, QString::number(e.number) + QLatin1Char(' ') + e.text};
    };
    if (Status s = client.connectToServer(); !s)
        return failed(s.error(), Posting::ConnectFailed);
    Result<news::GroupInfo> info = client.group(group);
    if (!info)
        return failed(info.error(),
                      info.error().number == 411 ? Posting::NoSuchGroup : Posting::Refused);
    // makeArticle receives the group name as the server returned it, so the article is built for
    // that name.
    if (Status s = client.post(makeArticle(info->name)); !s)
        return failed(s.error(), Posting::Refused);
    client.quit();
    return {Posting::Posted, {}};
}

} // namespace hv::mail
