#pragma once

// POP3 commands on a logged-on connection with their answers read in order by our own reader.
// Where the server takes commands in a row, several go out before their answers are read, so a
// message can be on its way while the one before it is parsed and stored; otherwise each command
// waits for the answer of the one before. The library's reader keeps only the first answer of
// what arrives together, which is why the answers are read here.
//
// Failures are the library's exceptions: a refused command is a command_error, a broken
// connection a socket_exception, Stop or a silent server an operation_timed_out.

#include <QtGlobal>

#include <vmime/net/socket.hpp>
#include <vmime/net/timeoutHandler.hpp>

#include <atomic>
#include <deque>
#include <functional>
#include <string>

namespace hv::mail {

// Receives a message's bytes as they arrive: dot-stuffing undone, line ends as the server sent
// them, the closing "." line left out.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void write(const char* data, size_t size) = 0;
};

class Pop3Pipe {
public:
    Pop3Pipe(vmime::shared_ptr<vmime::net::socket> socket,
             vmime::shared_ptr<vmime::net::timeoutHandler> timeout, bool pipelining,
             int idleSeconds);

    bool pipelining() const { return pipelining_; }
    // Commands sent whose answers are not read yet.
    int outstanding() const { return int(queue_.size()); }

    // Asks for message n; its answer is read by readMessage(n).
    void requestMessage(int n);
    // Marks message n deleted; its answer is checked when it comes up.
    void deleteMessage(int n);
    // Reads the answers up to that of message n's request and streams the message into sink.
    // progress gets the bytes of the message read so far. A stop set while it waits aborts it.
    void readMessage(int n, MessageSink& sink, const std::function<void(qint64)>& progress,
                     const std::atomic<bool>& stop);
    // Reads every outstanding answer, messages thrown away. False when they were not all in
    // within ms (negative: no limit); the connection is then in the middle of an answer.
    bool drain(int ms);

private:
    enum class Kind { Retrieve, Delete };
    struct Command {
        Kind kind;
        int n;
    };
    class Deadline;

    void send(Kind kind, int n);
    void flush();
    // The status line of the answer at the front of the queue; throws on "-ERR".
    bool readStatus(const Deadline& d, const std::atomic<bool>* stop);
    // The body of a multi-line answer; sink may be null.
    bool readBody(const Deadline& d, const std::atomic<bool>* stop, MessageSink* sink,
                  const std::function<void(qint64)>& progress);
    // More bytes from the server; false when the deadline passed first.
    bool receiveMore(const Deadline& d, const std::atomic<bool>* stop);
    bool readAnswer(const Deadline& d, const std::atomic<bool>* stop, MessageSink* sink,
                    const std::function<void(qint64)>& progress);
    void compact();

    vmime::shared_ptr<vmime::net::socket> socket_;
    vmime::shared_ptr<vmime::net::timeoutHandler> timeout_;
    bool pipelining_;
    int idleSeconds_;
    std::deque<Command> queue_;
    std::string out_;
    std::string in_;
    size_t pos_ = 0;
    // Where the answer at the front stands: its status line read, and inside its body whether
    // the next byte starts a line.
    bool statusRead_ = false;
    bool atLineStart_ = true;
};

} // namespace hv::mail
