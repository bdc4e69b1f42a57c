#pragma once

// The Internet settings: the connection and server lines of System/Network Settings and the
// proxy values of the user's Internet settings, as the settings window shows and saves them.

#include "core/error.h"
#include "store/networksettings.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace hv::platform {
class Registry;
}

namespace hv::connection {

inline constexpr int ProxyRowCount = 5;
// The protocols of the proxy rows, in the order they are shown and written.
QString proxyLabel(int row);

struct ProxyRow {
    QString server;
    QString port;
    friend bool operator==(const ProxyRow&, const ProxyRow&) = default;
};

struct ProxyFields {
    bool enabled = false;
    bool sameForAll = false;
    std::array<ProxyRow, ProxyRowCount> rows;
    QString exceptions; // without "<local>"
    bool local = false;
    friend bool operator==(const ProxyFields&, const ProxyFields&) = default;
};

// ProxyServer: one server for all ("host" or "host:port") or "label=host[:port]" entries.
void loadProxyServer(const QString& text, ProxyFields& fields);
QString proxyServerText(const ProxyFields& fields);
// ProxyOverride: the exceptions, with "<local>" as one of the entries when local addresses
// go direct.
void loadProxyOverride(const QString& text, ProxyFields& fields);
QString proxyOverrideText(const ProxyFields& fields);
// ProxyEnable holds a 4-byte number; written as its text, read as text or as the raw first byte.
bool proxyEnabledValue(const QString& stored);
QString proxyEnableText(bool enabled);

// Whether passwords may go to a server over a connection without TLS: one line after the proxy
// lines each for the mail servers (POP3 and SMTP) and the news server; a missing line is "no".
struct PlainLogon {
    bool mail = false;
    bool news = false;
    friend bool operator==(const PlainLogon&, const PlainLogon&) = default;
};
PlainLogon plainLogonFrom(const QStringList& linesAfterProxy);
void setPlainLogon(QStringList& linesAfterProxy, PlainLogon allowed);

// The message for a port box that does not hold a whole number from 1 to 65535; none when it
// does. An empty proxy port means "no port" and is accepted when emptyAllowed.
std::optional<QString> portProblem(const QString& what, const QString& text,
                                   bool emptyAllowed = false);

// Everything the window edits.
struct InternetSettings {
    store::NetworkSettings network;
    ProxyFields proxy;
    PlainLogon plainLogon;
};

// The stored settings; a system file without the stream fails, missing registry values are
// empty.
Result<InternetSettings> loadInternetSettings(const QString& systemFile,
                                              const platform::Registry& internet);

// Where a save is refused before anything is written: the message and the control to fix.
struct SaveProblem {
    QString text;
    QString control; // objectName
};
std::optional<SaveProblem> checkInternetSettings(const InternetSettings& settings,
                                                 const QString& password2);

// Writes the proxy values to the registry and the whole stream in one committed change.
Status saveInternetSettings(const QString& systemFile, platform::Registry& internet,
                            InternetSettings settings);

namespace InternetText {
QString passwordsDiffer();
QString noDialer();
QString noProxyServer();
QString updated1();
QString updated2();
QString notSelectedToChange();
QString nothingToRemove();
QString confirmRemove();
} // namespace InternetText

} // namespace hv::connection
