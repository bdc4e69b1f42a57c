#include "news/nntpclient.h"

#include "news/decode.h"
#include "news/newslog.h"

#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QtAlgorithms>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace hv::news {

namespace {

constexpr int Slice = 50; // ms between looks at the cancel flag

bool isDigits(QByteArrayView s) {
    if (s.isEmpty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

NntpClient::NntpClient(NntpSettings settings)
    : settings_(std::move(settings)), cancelled_(std::make_shared<std::atomic_bool>(false)) {}

NntpClient::~NntpClient() = default;

void NntpClient::cancel() {
    cancelled_->store(true);
}

bool NntpClient::isEncrypted() const {
    return socket_ && socket_->isEncrypted();
}

Error NntpClient::socketError() const {
    if (isCancelled())
        return {CancelledError, QStringLiteral("Stopped.")};
    if (!socket_)
        return {ConnectionError, QStringLiteral("Not connected to the news server.")};
    switch (socket_->error()) {
    case QAbstractSocket::HostNotFoundError:
        return {ServerNotFoundError,
                QStringLiteral("The news server %1 cannot be found.").arg(settings_.host)};
    case QAbstractSocket::SslHandshakeFailedError: {
        QStringList why;
        for (const QSslError& e : socket_->sslHandshakeErrors())
            why << e.errorString();
        return {TlsError,
                QStringLiteral("A secure connection to the news server could not be made: %1")
                    .arg(why.isEmpty() ? socket_->errorString() : why.join(QStringLiteral("; ")))};
    }
    case QAbstractSocket::RemoteHostClosedError:
        return {ConnectionError, QStringLiteral("The news server closed the connection.")};
    case QAbstractSocket::SocketTimeoutError:
        return {TimeoutError, QStringLiteral("The news server did not answer in time.")};
    default:
        return {ConnectionError, QStringLiteral("The connection to the news server failed: %1")
                                     .arg(socket_->errorString())};
    }
}

Error NntpClient::replyError(const Reply& reply) const {
    return {reply.code, reply.text.mid(4).trimmed()};
}

Status NntpClient::waitFor(const std::function<bool()>& done) {
    QElapsedTimer idle;
    idle.start();
    qint64 seen = socket_->bytesAvailable();
    while (!done()) {
        if (isCancelled()) {
            socket_->abort();
            return Error{CancelledError, QStringLiteral("Stopped.")};
        }
        if (socket_->state() == QAbstractSocket::UnconnectedState)
            return socketError();
        if (idle.elapsed() > settings_.timeoutMs) {
            socket_->abort();
            return Error{TimeoutError, QStringLiteral("The news server did not answer in time.")};
        }
        switch (socket_->state()) {
        case QAbstractSocket::HostLookupState:
        case QAbstractSocket::ConnectingState:
            socket_->waitForConnected(Slice);
            break;
        default:
            if (socket_->mode() == QSslSocket::SslClientMode && !socket_->isEncrypted())
                socket_->waitForEncrypted(Slice);
            else if (socket_->bytesToWrite() > 0)
                socket_->waitForBytesWritten(Slice);
            else
                socket_->waitForReadyRead(Slice);
        }
        if (socket_->bytesAvailable() != seen) {
            seen = socket_->bytesAvailable();
            idle.restart();
        }
        if (socket_->error() == QAbstractSocket::SslHandshakeFailedError ||
            socket_->error() == QAbstractSocket::HostNotFoundError ||
            socket_->error() == QAbstractSocket::ConnectionRefusedError)
            return socketError();
    }
    return {};
}

Result<QByteArrayView> NntpClient::readLineView() {
    constexpr qint64 Take = 256 * 1024;
    const auto tooLong = [this] {
        socket_->abort();
        return Error{ProtocolError, QStringLiteral("The news server sent a line longer than %1 "
                                                   "bytes; the connection was closed.")
                                        .arg(settings_.maxLineLength)};
    };
    for (;;) {
        if (const qsizetype end = in_.indexOf('\n', inPos_); end >= 0) {
            QByteArrayView line(in_.constData() + inPos_, end + 1 - inPos_);
            inPos_ = end + 1;
            received_ += line.size();
            if (line.size() > settings_.maxLineLength + 2)
                return tooLong();
            line.chop(line.endsWith("\r\n") ? 2 : 1);
            return line;
        }
        // Only part of a line is left: keep it, and take more from the socket.
        // (Moved to the front by hand: the buffer keeps its size, so reading a long reply
        // allocates nothing; unless overview entries still share it, which then keep it.)
        const qsizetype rest = in_.size() - inPos_;
        if (!in_.isDetached()) {
            QByteArray fresh;
            fresh.reserve(rest + Take);
            fresh.append(in_.constData() + inPos_, rest);
            in_ = std::move(fresh);
        } else {
            if (inPos_ > 0 && rest > 0)
                std::memmove(in_.data(), in_.constData() + inPos_, size_t(rest));
            in_.resize(rest);
        }
        inPos_ = 0;
        if (in_.size() > settings_.maxLineLength + 1)
            return tooLong();
        // Most of a long reply is already buffered: no wait, no timer.
        if (socket_->bytesAvailable() == 0 || isCancelled()) {
            Status s = waitFor([this] { return socket_->bytesAvailable() > 0; });
            if (!s)
                return s.error();
        }
        // In slices, so the reply is never held whole here as well as in the socket.
        const qsizetype had = in_.size();
        const qint64 n = std::min(socket_->bytesAvailable(), Take);
        in_.resize(had + n);
        const qint64 got = socket_->read(in_.data() + had, n);
        in_.resize(had + std::max<qint64>(0, got));
    }
}

Result<QByteArray> NntpClient::readLine() {
    Result<QByteArrayView> line = readLineView();
    if (!line)
        return line.error();
    return line->toByteArray();
}

Result<NntpClient::Reply> NntpClient::readReply() {
    Result<QByteArray> line = readLine();
    if (!line)
        return line.error();
    const QByteArray& l = *line;
    if (l.size() < 3 || !isDigits(l.left(3)) || (l.size() > 3 && l[3] != ' ')) {
        socket_->abort();
        return Error{ProtocolError, QStringLiteral("The server's answer is not NNTP: %1")
                                        .arg(QString::fromUtf8(l.left(80)))};
    }
    return Reply{l.left(3).toInt(), QString::fromUtf8(l)};
}

namespace {
// A name or password holding a line break would end the command early and send the rest as
// commands of its own.
bool oneLine(QByteArrayView command) {
    return !command.contains('\r') && !command.contains('\n') && !command.contains('\0');
}

Error notOneLine() {
    return {ProtocolError, QStringLiteral("A name or password for the news server holds a line "
                                          "break, so it was not sent.")};
}
} // namespace

Result<NntpClient::Reply> NntpClient::send(const QByteArray& line) {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState)
        return Error{ConnectionError, QStringLiteral("Not connected to the news server.")};
    if (!oneLine(line))
        return notOneLine();
    const bool secret = line.startsWith("AUTHINFO PASS");
    qCDebug(lcNews) << "send" << (secret ? QByteArray("AUTHINFO PASS ****") : line);
    socket_->write(line + "\r\n");
    socket_->flush();
    return readReply();
}

Status NntpClient::readMultiLine(const LineViewSink& sink) {
    for (;;) {
        Result<QByteArrayView> line = readLineView();
        if (!line)
            return line.error();
        QByteArrayView l = *line;
        if (l.startsWith('.')) {
            if (l.size() == 1)
                return {};
            l = l.sliced(1);
        }
        sink(l);
    }
}

Status NntpClient::readMultiLine(const LineSink& sink) {
    return readMultiLine(LineViewSink([&sink](QByteArrayView l) { sink(l.toByteArray()); }));
}

Status NntpClient::open() {
    in_.clear();
    inPos_ = 0;
    socket_ = std::make_unique<QSslSocket>();
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    if (!settings_.extraCaCertificates.isEmpty())
        conf.addCaCertificates(settings_.extraCaCertificates);
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket_->setSslConfiguration(conf);
    socket_->setPeerVerifyName(settings_.host);
    // Commands are short and pipelined: each goes out at once instead of waiting for the
    // acknowledgement of the one before.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const bool implicit =
        settings_.tls == Tls::Implicit || (settings_.tls == Tls::Auto && settings_.port == 563);
    qCDebug(lcNews) << "connecting to" << settings_.host << settings_.port
                    << (implicit ? "with TLS" : "");
    if (implicit) {
        socket_->connectToHostEncrypted(settings_.host, settings_.port);
        return waitFor([this] { return socket_->isEncrypted(); });
    }
    socket_->connectToHost(settings_.host, settings_.port);
    return waitFor([this] { return socket_->state() == QAbstractSocket::ConnectedState; });
}

Status NntpClient::loadCapabilities() {
    caps_.clear();
    Result<Reply> r = send("CAPABILITIES");
    if (!r)
        return r.error();
    if (r->code != 101) {
        version2_ = false; // an RFC 977 server
        return {};
    }
    Status s = readMultiLine([this](const QByteArray& line) {
        const QByteArray upper = line.trimmed().toUpper();
        caps_.insert(upper);
        const QList<QByteArray> parts = upper.split(' ');
        caps_.insert(parts.value(0));
        if (parts.value(0) == "VERSION" && parts.contains("2"))
            version2_ = true;
        if (parts.value(0) == "LIST" || parts.value(0) == "AUTHINFO")
            for (int i = 1; i < parts.size(); ++i)
                caps_.insert(parts[0] + ' ' + parts[i]);
    });
    return s;
}

Status NntpClient::startTls() {
    Result<Reply> r = send("STARTTLS");
    if (!r)
        return r.error();
    if (r->code != 382) {
        // A refusal leaves the connection as it was, as if TLS had not been offered; a
        // password still never goes out over it.
        qCWarning(lcNews) << "the server refused STARTTLS:" << r->text;
        return {};
    }
    // Nothing sent in clear before the handshake may pass as if it came over TLS.
    in_.clear();
    inPos_ = 0;
    socket_->startClientEncryption();
    return waitFor([this] { return socket_->isEncrypted(); });
}

Status NntpClient::logOn() {
    if (!socket_->isEncrypted() && !settings_.allowPlainLogon) {
        qCWarning(lcNews) << "no password sent: the connection is not encrypted";
        return Error{LogonRefusedError,
                     QStringLiteral("The news server asks for a password, but the connection "
                                    "is not encrypted, so no password was sent.")};
    }
    Result<Reply> r = send("AUTHINFO USER " + settings_.user.toUtf8());
    if (!r)
        return r.error();
    if (r->code == 381)
        r = send("AUTHINFO PASS " + settings_.password.toUtf8());
    if (!r)
        return r.error();
    if (r->code != 281)
        return replyError(*r);
    loggedOn_ = true;
    return {};
}

Status NntpClient::connectToServer() {
    received_ = 0;
    loggedOn_ = false;
    if (Status s = open(); !s)
        return s;
    Result<Reply> greeting = readReply();
    if (!greeting)
        return greeting.error();
    if (greeting->code != 200 && greeting->code != 201)
        return replyError(*greeting);
    if (Status s = loadCapabilities(); !s)
        return s;
    if (!socket_->isEncrypted() && settings_.tls == Tls::Auto && caps_.contains("STARTTLS")) {
        if (Status s = startTls(); !s)
            return s;
        if (socket_->isEncrypted())
            if (Status s = loadCapabilities(); !s)
                return s;
    }
    if (!caps_.contains("READER") || caps_.contains("MODE-READER")) {
        Result<Reply> r = send("MODE READER");
        if (!r)
            return r.error();
        if (r->code == 502)
            return replyError(*r);
        if (caps_.contains("MODE-READER"))
            if (Status s = loadCapabilities(); !s)
                return s;
    }
    if (!settings_.user.isEmpty() && (socket_->isEncrypted() || settings_.allowPlainLogon))
        return logOn();
    return {};
}

Result<NntpClient::Reply> NntpClient::sendReading(const QByteArray& line) {
    Result<Reply> r = send(line);
    if (!r || r->code != 480 || loggedOn_)
        return r;
    if (settings_.user.isEmpty())
        return r;
    if (Status s = logOn(); !s)
        return s.error();
    return send(line);
}

Result<NntpClient::Reply> NntpClient::command(const QByteArray& line) {
    return sendReading(line);
}

namespace {
Status expect(const Result<NntpClient::Reply>& r, int code,
              const std::function<Error(const NntpClient::Reply&)>& refusal) {
    if (!r)
        return r.error();
    if (r->code != code)
        return refusal(*r);
    return {};
}
} // namespace

Status NntpClient::listActive(const LineSink& sink) {
    const bool active = caps_.contains("LIST ACTIVE");
    Status s = expect(sendReading(active ? "LIST ACTIVE" : "LIST"), 215,
                      [this](const Reply& r) { return replyError(r); });
    return s ? readMultiLine(sink) : s;
}

Status NntpClient::listActiveViews(const LineViewSink& sink) {
    const bool active = caps_.contains("LIST ACTIVE");
    Status s = expect(sendReading(active ? "LIST ACTIVE" : "LIST"), 215,
                      [this](const Reply& r) { return replyError(r); });
    return s ? readMultiLine(sink) : s;
}

Status NntpClient::listNewsgroups(const LineSink& sink) {
    Status s = expect(sendReading("LIST NEWSGROUPS"), 215,
                      [this](const Reply& r) { return replyError(r); });
    return s ? readMultiLine(sink) : s;
}

namespace {
QByteArray newGroupsCommand(const QDateTime& since, bool version2) {
    const QString format =
        version2 ? QStringLiteral("yyyyMMdd HHmmss") : QStringLiteral("yyMMdd HHmmss");
    return "NEWGROUPS " + since.toUTC().toString(format).toLatin1() + " GMT";
}
} // namespace

Status NntpClient::newGroups(const QDateTime& since, const LineSink& sink) {
    Status s = expect(sendReading(newGroupsCommand(since, version2_)), 231,
                      [this](const Reply& r) { return replyError(r); });
    return s ? readMultiLine(sink) : s;
}

Status NntpClient::newGroupsViews(const QDateTime& since, const LineViewSink& sink) {
    Status s = expect(sendReading(newGroupsCommand(since, version2_)), 231,
                      [this](const Reply& r) { return replyError(r); });
    return s ? readMultiLine(sink) : s;
}

Result<GroupInfo> NntpClient::group(const QString& name) {
    Result<Reply> r = sendReading("GROUP " + name.toUtf8());
    if (!r)
        return r.error();
    if (r->code != 211)
        return replyError(*r);
    const QStringList parts = r->text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    GroupInfo info;
    info.count = parts.value(1).toLongLong();
    info.first = parts.value(2).toLongLong();
    info.last = parts.value(3).toLongLong();
    info.name = parts.value(4, name);
    return info;
}

Overview::Overview(qint64 n, QByteArrayView subject, QByteArrayView from, QByteArrayView date,
                   QByteArrayView messageId, QByteArrayView references, QByteArrayView lines)
    : number(n) {
    const QByteArrayView fields[Fields] = {subject, from, date, messageId, references, lines};
    qsizetype size = 0;
    for (const QByteArrayView f : fields)
        size += f.size();
    data_ = QByteArray(size, Qt::Uninitialized);
    char* out = data_.data();
    for (int i = 0; i < Fields; ++i) {
        starts_[i] = quint32(out - data_.constData());
        if (!fields[i].isEmpty())
            out = std::copy(fields[i].begin(), fields[i].end(), out);
        ends_[i] = quint32(out - data_.constData());
    }
}

namespace {

// The offsets of the first `max` tabs of a line, 8 bytes a step (most fields are short, so a
// search per field would cost more in calls than in bytes); how many there were.
int findTabs(QByteArrayView line, qsizetype* out, int max) {
    const char* const d = line.data();
    const qsizetype n = line.size();
    int found = 0;
    qsizetype i = 0;
    for (; i + 8 <= n && found < max; i += 8) {
        quint64 hits = bytesEqualTo(qFromLittleEndian<quint64>(d + i), '\t');
        while (hits && found < max) {
            out[found++] = i + qCountTrailingZeroBits(hits) / 8;
            hits &= hits - 1;
        }
    }
    for (; i < n && found < max; ++i)
        if (d[i] == '\t')
            out[found++] = i;
    return found;
}

} // namespace

std::optional<Overview> Overview::fromLine(QByteArrayView line) {
    return parse(line, nullptr);
}

std::optional<Overview> Overview::parse(QByteArrayView line, const QByteArray* received) {
    // number, subject, from, date, message-id, references, bytes, lines, [extra...]
    qsizetype tabs[8];
    const int found = findTabs(line, tabs, 8);
    if (found < 7 || line.size() > qsizetype(UINT32_MAX))
        return std::nullopt;
    const QByteArrayView number = line.first(tabs[0]);
    if (!isDigits(number))
        return std::nullopt;
    const qsizetype linesEnd = found == 8 ? tabs[7] : line.size();
    Overview o;
    o.number = number.toLongLong();
    qsizetype base; // of the line in data_
    if (received) {
        o.data_ = *received;
        base = line.data() - received->constData();
    } else {
        // Subject to Lines as they stand, in one copy.
        o.data_ = line.sliced(tabs[0] + 1, linesEnd - tabs[0] - 1).toByteArray();
        base = -(tabs[0] + 1);
    }
    for (int i = 0; i < Fields - 1; ++i) {
        o.starts_[i] = quint32(base + tabs[i] + 1);
        o.ends_[i] = quint32(base + tabs[i + 1]);
    }
    o.starts_[Fields - 1] = quint32(base + tabs[6] + 1);
    o.ends_[Fields - 1] = quint32(base + linesEnd);
    return o;
}

Status NntpClient::readOverview(const OverviewSink& sink) {
    // Each entry is cut from the received text itself, which the line still lies in.
    return readMultiLine(LineViewSink([this, &sink](QByteArrayView line) {
        if (std::optional<Overview> o = Overview::parse(line, &in_))
            sink(std::move(*o));
    }));
}

Status NntpClient::overview(qint64 first, qint64 last,
                            const std::function<void(const Overview&)>& sink) {
    return overviewOf(first, last, [&sink](Overview&& o) { sink(o); });
}

Status NntpClient::overviewOf(qint64 first, qint64 last, const OverviewSink& sink) {
    if (last < first)
        return {};
    const QByteArray range = QByteArray::number(first) + '-' + QByteArray::number(last);
    for (const QByteArray& verb : {QByteArray("OVER"), QByteArray("XOVER")}) {
        if (noOver_ || (verb == "OVER" && !caps_.contains("OVER")))
            continue;
        if (!overVerb_.isEmpty() && verb != overVerb_)
            continue;
        Result<Reply> r = sendReading(verb + ' ' + range);
        if (!r)
            return r.error();
        if (r->code == 224) {
            overVerb_ = verb;
            return readOverview(sink);
        }
        if (r->code == 423 || r->code == 420) {
            overVerb_ = verb;
            return {}; // no article in the range
        }
        if (r->code != 500 && r->code != 501)
            return replyError(*r);
    }
    noOver_ = true;
    return overviewByHead(first, last, sink);
}

Status NntpClient::overview(const QList<ArticleRange>& ranges,
                            const std::function<void(qsizetype, Overview&&)>& entry,
                            const std::function<void(qsizetype)>& rangeDone) {
    return overviewRanges(nullptr, ranges, entry, rangeDone);
}

Status NntpClient::overview(const QString& group, const QList<ArticleRange>& ranges,
                            const std::function<void(qsizetype, Overview&&)>& entry,
                            const std::function<void(qsizetype)>& rangeDone) {
    return overviewRanges(&group, ranges, entry, rangeDone);
}

Status NntpClient::overviewRanges(const QString* group, const QList<ArticleRange>& ranges,
                                  const std::function<void(qsizetype, Overview&&)>& entry,
                                  const std::function<void(qsizetype)>& rangeDone) {
    qsizetype done = 0;
    // A server that lists OVER is taken at its word, so the group and every range go out at
    // once; unless a logon may still be asked for, which only a command alone would show.
    const bool atOnce =
        (overVerb_ == "OVER" || (overVerb_.isEmpty() && !noOver_ && caps_.contains("OVER"))) &&
        (loggedOn_ || settings_.user.isEmpty());
    bool listed = atOnce && overVerb_.isEmpty();
    if (atOnce)
        overVerb_ = "OVER";
    QByteArray selecting; // GROUP, sent ahead of the ranges
    if (group && (!atOnce || ranges.isEmpty())) {
        if (Result<GroupInfo> g = this->group(*group); !g)
            return g.error();
    } else if (group) {
        selecting = "GROUP " + group->toUtf8();
        if (!oneLine(selecting))
            return notOneLine();
    }
    for (;;) {
        // One range alone until the server has shown which command it answers (and asked for
        // a logon, if it does).
        while (done < ranges.size() && overVerb_.isEmpty()) {
            const ArticleRange r = ranges[done];
            if (Status s =
                    overviewOf(r.first, r.last, [&](Overview&& o) { entry(done, std::move(o)); });
                !s)
                return s;
            rangeDone(done++);
            if (isCancelled())
                return Error{CancelledError, QStringLiteral("Stopped.")};
        }
        constexpr qsizetype InFlight = 8;
        qsizetype sent = done;
        Status outcome;
        // Where to start again when a server that listed OVER refuses it as unknown.
        std::optional<qsizetype> again;
        const auto sending = [&] { return outcome && !again; };
        if (!selecting.isEmpty())
            socket_->write(selecting + "\r\n");
        while (done < ranges.size() && (sending() || done < sent)) {
            while (sending() && sent < ranges.size() && sent - done < InFlight) {
                const ArticleRange r = ranges[sent++];
                if (r.last >= r.first)
                    socket_->write(overVerb_ + ' ' + QByteArray::number(r.first) + '-' +
                                   QByteArray::number(r.last) + "\r\n");
            }
            socket_->flush();
            if (!selecting.isEmpty()) {
                selecting.clear();
                Result<Reply> selected = readReply();
                if (!selected)
                    return selected.error();
                if (selected->code != 211)
                    outcome = replyError(*selected); // the replies in flight are still read
            }
            const ArticleRange r = ranges[done];
            if (r.last >= r.first) {
                Result<Reply> reply = readReply();
                if (!reply)
                    return reply.error();
                if (listed && (reply->code == 500 || reply->code == 501) && sending()) {
                    again = done; // the replies in flight are still read
                } else if (reply->code == 224) {
                    listed = false;
                    Status s = readOverview([&](Overview&& o) {
                        if (sending())
                            entry(done, std::move(o));
                    });
                    if (!s)
                        return s;
                } else if (reply->code == 423 || reply->code == 420) {
                    listed = false;
                } else if (sending()) {
                    outcome = replyError(*reply); // the replies in flight are still read
                }
            }
            if (sending())
                rangeDone(done);
            ++done;
            if (isCancelled()) {
                socket_->abort();
                return Error{CancelledError, QStringLiteral("Stopped.")};
            }
        }
        if (!again)
            return outcome;
        caps_.remove("OVER");
        overVerb_.clear();
        listed = false;
        done = *again;
    }
}

QByteArray headerField(const QList<QByteArray>& headerLines, const QByteArray& name) {
    const QByteArray key = name.toLower() + ':';
    QByteArray value;
    bool in = false;
    for (const QByteArray& line : headerLines) {
        if (in && (line.startsWith(' ') || line.startsWith('\t'))) {
            value += ' ' + line.trimmed();
            continue;
        }
        if (in)
            break;
        if (line.size() >= key.size() && line.left(key.size()).toLower() == key) {
            value = line.mid(key.size()).trimmed();
            in = true;
        }
    }
    return value;
}

Status NntpClient::overviewByHead(qint64 first, qint64 last, const OverviewSink& sink) {
    for (qint64 n = first; n <= last; ++n) {
        QList<QByteArray> lines;
        Result<Reply> r = sendReading("HEAD " + QByteArray::number(n));
        if (!r)
            return r.error();
        if (r->code == 423 || r->code == 430)
            continue;
        if (r->code != 221)
            return replyError(*r);
        if (Status s = readMultiLine([&lines](const QByteArray& l) { lines << l; }); !s)
            return s;
        sink(Overview(n, headerField(lines, "Subject"), headerField(lines, "From"),
                      headerField(lines, "Date"), headerField(lines, "Message-ID"),
                      headerField(lines, "References"), headerField(lines, "Lines")));
    }
    return {};
}

Status NntpClient::head(qint64 number, const LineSink& sink) {
    Status s = expect(sendReading("HEAD " + QByteArray::number(number)), 221,
                      [this](const Reply& r) { return replyError(r); });
    return s ? readMultiLine(sink) : s;
}

Status NntpClient::article(qint64 number, const LineSink& sink) {
    Status s = expect(sendReading("ARTICLE " + QByteArray::number(number)), 220,
                      [this](const Reply& r) { return replyError(r); });
    return s ? readMultiLine(sink) : s;
}

Status NntpClient::body(qint64 number, const LineSink& sink) {
    Status s = expect(sendReading("BODY " + QByteArray::number(number)), 222,
                      [this](const Reply& r) { return replyError(r); });
    return s ? readMultiLine(sink) : s;
}

Status NntpClient::post(const QByteArray& article) {
    Status s = expect(sendReading("POST"), 340, [this](const Reply& r) { return replyError(r); });
    if (!s)
        return s;
    QByteArray wire;
    wire.reserve(article.size() + article.size() / 32 + 8);
    qsizetype start = 0;
    while (start < article.size()) {
        qsizetype end = article.indexOf('\n', start);
        if (end < 0)
            end = article.size();
        QByteArray line = article.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith('.'))
            wire += '.';
        wire += line;
        wire += "\r\n";
        start = end + 1;
    }
    wire += ".\r\n";
    socket_->write(wire);
    if (Status w = waitFor([this] { return socket_->bytesToWrite() == 0; }); !w)
        return w;
    Result<Reply> r = readReply();
    if (!r)
        return r.error();
    if (r->code != 240)
        return replyError(*r);
    return {};
}

void NntpClient::quit() {
    if (socket_ && socket_->state() == QAbstractSocket::ConnectedState && !isCancelled()) {
        socket_->write("QUIT\r\n");
        socket_->waitForBytesWritten(1000);
        socket_->waitForReadyRead(1000);
        socket_->disconnectFromHost();
    }
    if (socket_)
        socket_->abort();
}

} // namespace hv::news
