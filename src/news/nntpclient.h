#pragma once

// A blocking NNTP client (RFC 3977, and the RFC 977 servers still around) for a worker thread.
//
// Use: make one NntpClient on the thread that will use it, call connectToServer(), then any of
// the commands, then quit(). Every call returns when the server has answered, an error came, or
// the time-out passed; cancel() may be called from any thread and ends a waiting call promptly
// with CancelledError. Multi-line replies are handed to a sink line by line, dot-unstuffed and
// without their end line, so no reply is ever held whole by the client.
//
// Errors are values: a refusal of the server carries its reply code as number and the server's
// own words as text; failures of the connection carry the numbers below.
//
// Security: TLS from the first byte (Tls::Implicit, or Tls::Auto on port 563), else STARTTLS
// whenever the server offers it; certificates and host names are always checked. A failed
// STARTTLS never falls back to plain text. A password is sent only over TLS, unless
// allowPlainLogon is set for the server.

#include "core/error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QSslCertificate>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QSslSocket;

namespace hv::news {

// Numbers of failures that are not a reply of the server.
inline constexpr int ServerNotFoundError = 1001; // the name does not resolve
inline constexpr int ConnectionError = 1002;     // refused, reset or closed
inline constexpr int TimeoutError = 1003;
inline constexpr int TlsError = 1004; // handshake or certificate
inline constexpr int CancelledError = 1005;
inline constexpr int ProtocolError = 1006;     // a reply that is not NNTP, a line too long
inline constexpr int LogonRefusedError = 1007; // a password would have gone out in clear

enum class Tls {
    Auto,     // TLS from the first byte on port 563, else STARTTLS when offered
    Implicit, // TLS from the first byte on any port
};

struct NntpSettings {
    QString host;
    quint16 port = 119;
    Tls tls = Tls::Auto;
    // Certificates trusted besides the system's (a private server's own certificate).
    QList<QSslCertificate> extraCaCertificates;
    QString user; // empty: no logon unless the server asks, and then the server's words
    QString password;
    bool allowPlainLogon = false;
    int timeoutMs = 60000;
    // The longest line accepted from the server; a longer one ends the connection.
    qsizetype maxLineLength = 512 * 1024;
};

struct GroupInfo {
    QString name;
    qint64 count = 0;
    qint64 first = 0;
    qint64 last = 0;
};

// One article's overview line (OVER/XOVER), or the same fields taken from its header. The
// fields are kept in one buffer: their own (one allocation, not six), or, for the entries the
// client reads, the received text they were cut from (no allocation at all).
class NntpClient;
class Overview {
public:
    Overview() = default;
    Overview(qint64 number, QByteArrayView subject, QByteArrayView from, QByteArrayView date,
             QByteArrayView messageId, QByteArrayView references, QByteArrayView lines);
    // An overview line: number, subject, from, date, message-id, references, bytes, lines,
    // then any extra fields. None when it has fewer fields or the number is not a number.
    static std::optional<Overview> fromLine(QByteArrayView line);

    qint64 number = 0;
    QByteArrayView subject() const { return field(0); }
    QByteArrayView from() const { return field(1); }
    QByteArrayView date() const { return field(2); }
    QByteArrayView messageId() const { return field(3); }
    QByteArrayView references() const { return field(4); }
    QByteArrayView lines() const { return field(5); }

private:
    friend class NntpClient;
    // line: within received, which the entry then shares; or, with received null, copied.
    static std::optional<Overview> parse(QByteArrayView line, const QByteArray* received);

    static constexpr int Fields = 6;
    QByteArrayView field(int i) const {
        return QByteArrayView(data_.constData() + starts_[i], ends_[i] - starts_[i]);
    }
    QByteArray data_;
    quint32 starts_[Fields] = {};
    quint32 ends_[Fields] = {};
};

// A line of a multi-line reply, without its CRLF and with the leading dot of a stuffed line
// removed.
using LineSink = std::function<void(const QByteArray& line)>;
// The same without a copy of each line: the view is valid only during the call.
using LineViewSink = std::function<void(QByteArrayView line)>;

// Article numbers first..last.
struct ArticleRange {
    qint64 first = 0;
    qint64 last = 0;
};

class NntpClient {
public:
    explicit NntpClient(NntpSettings settings);
    ~NntpClient();
    NntpClient(const NntpClient&) = delete;
    NntpClient& operator=(const NntpClient&) = delete;

    // Greeting, capabilities, TLS, reader mode and logon as the settings say.
    Status connectToServer();
    // Thread-safe: ends the current or next wait with CancelledError and closes the connection.
    void cancel();
    bool isCancelled() const { return cancelled_->load(); }
    // A flag shared with others who may cancel (the worker that runs this client).
    void shareCancelFlag(std::shared_ptr<std::atomic_bool> flag) { cancelled_ = std::move(flag); }

    bool isEncrypted() const;
    bool loggedOn() const { return loggedOn_; }
    const QSet<QByteArray>& capabilities() const { return caps_; }
    // Bytes received so far, reply lines included.
    qint64 bytesReceived() const { return received_; }

    // LIST ACTIVE: "name high low status" lines.
    Status listActive(const LineSink& sink);
    Status listActiveViews(const LineViewSink& sink);
    // LIST NEWSGROUPS: "name<TAB>description" lines.
    Status listNewsgroups(const LineSink& sink);
    // NEWGROUPS since a moment (sent in UTC): lines as LIST ACTIVE's.
    Status newGroups(const QDateTime& since, const LineSink& sink);
    Status newGroupsViews(const QDateTime& since, const LineViewSink& sink);
    Result<GroupInfo> group(const QString& name);
    // The overview of the articles first..last of the selected group, in the server's order:
    // OVER, else XOVER, else one HEAD per article (numbers the server lacks are skipped).
    Status overview(qint64 first, qint64 last, const std::function<void(const Overview&)>& sink);
    // The overview of several ranges in their order. The commands go out ahead of the replies
    // (a few at a time), so the server never waits for the next one; entry gets each article
    // (its own to keep) with the index of its range, rangeDone each range once its reply has
    // ended. A refusal ends the work after the replies already asked for have been read.
    Status overview(const QList<ArticleRange>& ranges,
                    const std::function<void(qsizetype range, Overview&&)>& entry,
                    const std::function<void(qsizetype range)>& rangeDone);
    // The same in a group, selected first (with the ranges, where the server allows it).
    Status overview(const QString& group, const QList<ArticleRange>& ranges,
                    const std::function<void(qsizetype range, Overview&&)>& entry,
                    const std::function<void(qsizetype range)>& rangeDone);
    // HEAD n: header lines, unfolded as sent.
    Status head(qint64 number, const LineSink& sink);
    // ARTICLE n: header lines, an empty line, body lines.
    Status article(qint64 number, const LineSink& sink);
    Status body(qint64 number, const LineSink& sink);
    // POST: the article's header and body, lines ending in LF or CRLF. Success only for 240.
    Status post(const QByteArray& article);
    // QUIT, then the connection is closed; never fails.
    void quit();

    // A single command and its status line (no multi-line reply); for what the above lack.
    struct Reply {
        int code = 0;
        QString text; // the whole status line
    };
    Result<Reply> command(const QByteArray& line);

private:
    Status open();
    Status startTls();
    Status logOn();
    Result<Reply> readReply();
    Result<Reply> send(const QByteArray& line);
    // send() that logs on and retries once when the server answers 480.
    Result<Reply> sendReading(const QByteArray& line);
    Status readMultiLine(const LineSink& sink);
    Status readMultiLine(const LineViewSink& sink);
    // The next line without its line end; valid until the next read.
    Result<QByteArrayView> readLineView();
    Result<QByteArray> readLine();
    // A reply to OVER or XOVER already sent: its entries to sink; false when it has none.
    using OverviewSink = std::function<void(Overview&&)>;
    Status readOverview(const OverviewSink& sink);
    Status overviewOf(qint64 first, qint64 last, const OverviewSink& sink);
    Status overviewRanges(const QString* group, const QList<ArticleRange>& ranges,
                          const std::function<void(qsizetype range, Overview&&)>& entry,
                          const std::function<void(qsizetype range)>& rangeDone);
    Status waitFor(const std::function<bool()>& done);
    Status loadCapabilities();
    Error socketError() const;
    Error replyError(const Reply& reply) const;
    Status overviewByHead(qint64 first, qint64 last, const OverviewSink& sink);

    NntpSettings settings_;
    std::unique_ptr<QSslSocket> socket_;
    std::shared_ptr<std::atomic_bool> cancelled_;
    QSet<QByteArray> caps_;
    bool version2_ = false;
    bool loggedOn_ = false;
    bool noOver_ = false;
    QByteArray overVerb_; // OVER or XOVER, once the server has answered one
    qint64 received_ = 0;
    // Received and not yet read; lines are cut from it without a copy.
    QByteArray in_;
    qsizetype inPos_ = 0;
};

// The value of a header field from header lines ("Subject"), unfolded, or empty.
QByteArray headerField(const QList<QByteArray>& headerLines, const QByteArray& name);

} // namespace hv::news

// Its members move by their bytes alone, so lists of them grow and join without a move each.
Q_DECLARE_TYPEINFO(hv::news::Overview, Q_RELOCATABLE_TYPE);
