#pragma once

// The hosts that go direct although a proxy is on, read from the Internet settings'
// exceptions text. One rule for every way out of the program: Qt connections, the browser
// engine and downloads all ask this.

#include <QString>
#include <QStringList>

namespace hv::session {

class ProxyExceptions {
public:
    ProxyExceptions() = default;
    // The exceptions text as stored: entries separated by ";" (or "," or blanks), "<local>"
    // for local addresses.
    explicit ProxyExceptions(const QString& overrideText);

    // An entry is "addresses beginning with" (with * for any characters); "<local>" excepts a
    // name without a dot.
    bool excepted(const QString& host) const;

    // The entries without "<local>", as written.
    const QStringList& entries() const { return entries_; }
    bool local() const { return local_; }

private:
    QStringList entries_;
    QStringList patterns_; // lower case, ending in * unless they say where they end
    bool local_ = false;
};

} // namespace hv::session
