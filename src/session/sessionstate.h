#pragma once

#include <QString>

#include <array>

namespace hv::session {

// The process-wide values of a running session (the clock keeps its own counters and Online).
struct SessionState {
    int ConnectionType = 2;
    QString DialEntryName;
    QString DialUserName;
    QString DialPassword;
    QString DialPhoneNumber;
    int AskDialDetails = 0;
    QString NewsServer;
    int Pop3Port = 110;
    int SmtpPort = 25;
    int NntpPort = 119;
    bool ProxyOn = false;
    std::array<QString, 2> ProxyHost; // 0 HTTP, 1 FTP
    std::array<int, 2> ProxyPort{0, 0};
    QString ProxyOverride; // the hosts that go direct (see ProxyExceptions)
    bool BalloonsOn = true;
    QString Signature;
    QString CommandLineAddress;
    bool ScrapbookChanged = false;
    // An address another window (the scrapbook's Go) asks the browser to go to when it shows it
    // next; the browser navigates to it through its filter and clears it.
    QString BrowserGoAddress;
    bool ComposeCloseRequested = false;
    // Window switching: the numbers of the main windows.
    int CurrentWindow = 0;
    int PreviousWindow = 0;
    int NextWindow = 0;
};

// Proxy host and port for HTTP (0) and FTP (1) from the Internet settings' ProxyServer text.
struct ProxyServers {
    std::array<QString, 2> host;
    std::array<int, 2> port{0, 0};
    std::array<bool, 2> set{false, false};
};
ProxyServers ParseProxyServer(const QString& text);

} // namespace hv::session
