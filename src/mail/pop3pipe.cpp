/*
 * Sends POP3 RETR and DELE commands and reads their answers in order. Commands are queued in out_
 * and queue_ and go out only when receiveMore needs bytes, so requests made back to back travel in
 * one send. readAnswer consumes the answer at the front of the queue: a status line, then for RETR
 * the body up to the closing dot line. in_ with pos_ is the receive buffer shared by all answers.
 * statusRead_ and atLineStart_ let a read cut off by a deadline resume mid-answer. readMessage
 * discards earlier answers until it reaches its own, and drain reads whatever is left.
 */
#include "mail/pop3pipe.h"

#include <vmime/exception.hpp>

#include <chrono>

namespace hv::mail {

namespace {

using Clock = std::chrono::steady_clock;

// Longest status line taken: a server that never ends one is not followed further.
constexpr size_t MaxStatusLine = 64 * 1024;
// Each socket wait lasts at most this long, so the stop, deadline and idle checks in receiveMore
// run at least every 100 ms.
constexpr int WaitSliceMs = 100;

std::string commandText(bool retrieve, int n) {
    return (retrieve ? "RETR " : "DELE ") + std::to_string(n);
}

} // namespace

// A negative limit means no deadline: passed() is then never true.
class Pop3Pipe::Deadline {
public:
    explicit Deadline(int ms)
        : limited_(ms >= 0), end_(Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms)) {}
    bool passed() const { return limited_ && Clock::now() >= end_; }

private:
    bool limited_;
    Clock::time_point end_;
};

Pop3Pipe::Pop3Pipe(vmime::shared_ptr<vmime::net::socket> socket,
                   vmime::shared_ptr<vmime::net::timeoutHandler> timeout, bool pipelining,
                   int idleSeconds)
    : socket_(std::move(socket)), timeout_(std::move(timeout)), pipelining_(pipelining),
      idleSeconds_(idleSeconds) {}

void Pop3Pipe::requestMessage(int n) {
    send(Kind::Retrieve, n);
}

void Pop3Pipe::deleteMessage(int n) {
    send(Kind::Delete, n);
}

// Without pipelining, every earlier answer is read, with no time limit, before the next command is
// queued, so at most one is outstanding.
void Pop3Pipe::send(Kind kind, int n) {
    // A server that did not offer to take commands in a row gets each after the last answer.
    if (!pipelining_)
        drain(-1);
    // Sent with the next wait for an answer: commands given together go out together.
    out_ += commandText(kind == Kind::Retrieve, n) + "\r\n";
    queue_.push_back({kind, n});
}

void Pop3Pipe::flush() {
    if (out_.empty())
        return;
    socket_->send(out_);
    out_.clear();
}

// Answers ahead of message n, whether DELE or other RETR, are read with no sink and so discarded.
// If n was never requested the queue is emptied and illegal_state is thrown. With no deadline,
// only stop, the idle limit or a closed connection ends a wait, so the results of readAnswer are
// not needed.
void Pop3Pipe::readMessage(int n, MessageSink& sink, const std::function<void(qint64)>& progress,
                           const std::atomic<bool>& stop) {
    const Deadline none(-1);
    while (!queue_.empty() && !(queue_.front().kind == Kind::Retrieve && queue_.front().n == n))
        readAnswer(none, &stop, nullptr, {});
    if (queue_.empty())
        throw vmime::exceptions::illegal_state("message " + std::to_string(n) + " not requested");
    readAnswer(none, &stop, &sink, progress);
}

// False leaves the rest of the queue, and any partly read answer, for a later call.
bool Pop3Pipe::drain(int ms) {
    const Deadline d(ms);
    while (!queue_.empty()) {
        if (!readAnswer(d, nullptr, nullptr, {}))
            return false;
    }
    return true;
}

bool Pop3Pipe::readAnswer(const Deadline& d, const std::atomic<bool>* stop, MessageSink* sink,
                          const std::function<void(qint64)>& progress) {
    // The status line is read once per answer. A deadline passing inside the body leaves
    // statusRead_ true, so the next call goes straight back to the body.
    if (!statusRead_) {
        if (!readStatus(d, stop))
            return false;
        statusRead_ = true;
        atLineStart_ = true;
    }
    // DELE has a one-line answer, so only RETR has a body to read.
    if (queue_.front().kind == Kind::Retrieve && !readBody(d, stop, sink, progress))
        return false;
    queue_.pop_front();
    statusRead_ = false;
    return true;
}

// The status line is searched for from pos_. If more than MaxStatusLine bytes are waiting without
// a newline, invalid_response is thrown with the first 200 of them. Any line not starting "+OK"
// throws command_error naming the command at the front.
bool Pop3Pipe::readStatus(const Deadline& d, const std::atomic<bool>* stop) {
    size_t end;
    while ((end = in_.find('\n', pos_)) == std::string::npos) {
        if (in_.size() - pos_ > MaxStatusLine)
            throw vmime::exceptions::invalid_response("", in_.substr(pos_, 200));
        if (!receiveMore(d, stop))
            return false;
    }
    std::string line = in_.substr(pos_, end - pos_);
    pos_ = end + 1;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.rfind("+OK", 0) != 0) {
        const Command c = queue_.front();
        throw vmime::exceptions::command_error(commandText(c.kind == Kind::Retrieve, c.n), line);
    }
    return true;
}

bool Pop3Pipe::readBody(const Deadline& d, const std::atomic<bool>* stop, MessageSink* sink,
                        const std::function<void(qint64)>& progress) {
    qint64 done = 0;
    if (progress)
        progress(0);
    while (true) {
        if (pos_ < in_.size()) {
            if (atLineStart_ && in_[pos_] == '.') {
                // ".", ".\r\n" or ".\n" ends the message; any other dot was doubled by the server.
                if (in_.size() - pos_ < 2 || (in_[pos_ + 1] == '\r' && in_.size() - pos_ < 3)) {
                    if (!receiveMore(d, stop))
                        return false;
                    continue;
                }
                if (in_[pos_ + 1] == '\n' || in_.compare(pos_ + 1, 2, "\r\n") == 0) {
                    pos_ += in_[pos_ + 1] == '\n' ? 2 : 3;
                    compact();
                    return true;
                }
                // A dot starting any other line is the server's added dot and is dropped, so "..c"
                // is passed on as ".c".
                ++pos_;
            }
            // Everything up to the next line that starts with a dot goes out in one piece.
            const size_t dot = in_.find("\n.", pos_);
            const size_t end = dot == std::string::npos ? in_.size() : dot + 1;
            if (sink)
                sink->write(in_.data() + pos_, end - pos_);
            const qint64 before = done;
            done += qint64(end - pos_);
            atLineStart_ = in_[end - 1] == '\n';
            pos_ = end;
            // Progress is reported only when done crosses a 64 KiB boundary. For example, 65000 to
            // 66000 reports, and 1000 to 2000 does not.
            if (progress && (done >> 16) != (before >> 16))
                progress(done);
            if (pos_ < in_.size())
                continue;
        }
        compact();
        if (!receiveMore(d, stop))
            return false;
    }
}

// Queued commands are flushed first, since an answer cannot come before its command has gone. The
// idle limit is counted from the start of this call.
bool Pop3Pipe::receiveMore(const Deadline& d, const std::atomic<bool>* stop) {
    flush();
    const Clock::time_point idleSince = Clock::now();
    std::string more;
    while (true) {
        if (stop && *stop)
            throw vmime::exceptions::operation_timed_out();
        socket_->receive(more);
        if (!more.empty()) {
            // When every buffered byte has been used, the new bytes replace the buffer rather than
            // being appended to it.
            if (pos_ == in_.size()) {
                in_.swap(more);
                pos_ = 0;
            } else {
                in_ += more;
            }
            if (timeout_)
                timeout_->resetTimeOut();
            return true;
        }
        if (!socket_->isConnected())
            throw vmime::exceptions::socket_exception("connection closed by the server");
        if (d.passed())
            return false;
        if (Clock::now() - idleSince >= std::chrono::seconds(idleSeconds_))
            throw vmime::exceptions::operation_timed_out();
        // The wait matches what the socket reports it needs, writing or reading, before the next
        // receive.
        if (socket_->getStatus() & vmime::net::socket::STATUS_WANT_WRITE)
            socket_->waitForWrite(WaitSliceMs);
        else
            socket_->waitForRead(WaitSliceMs);
    }
}

// Unread bytes are kept. A consumed prefix is erased only once it passes 64 KiB, so bytes are not
// moved on every call.
void Pop3Pipe::compact() {
    if (pos_ == in_.size()) {
        in_.clear();
        pos_ = 0;
    } else if (pos_ > 64 * 1024) {
        in_.erase(0, pos_);
        pos_ = 0;
    }
}

} // namespace hv::mail
