#pragma once

#include "core/error.h"
#include "store/storage.h"

#include <QString>
#include <QStringList>

namespace hv::store {

// System/Network Settings. Lines 1 to 10 are LineCodec-encoded, 11 to 14 plain; the wizard
// writes 10 lines, the Internet settings screen 14, and later lines may follow. Readers accept
// any count from 10 up.
struct NetworkSettings {
    QString ConnectionType;  // 1: "1" phone line (the suite dials), "2" local network
    QString DialEntryName;   // 2: the entry's name; "NONE" or "~none~" for a local network
    QString DialUserName;    // 3
    QString DialPassword;    // 4
    QString DialPhoneNumber; // 5
    QString AskDialDetails;  // 6: "1" or "0"
    QString NewsServer;      // 7: empty = none
    QString Pop3Port = QStringLiteral("110");
    QString SmtpPort = QStringLiteral("25");
    QString NntpPort = QStringLiteral("119");
    // Lines 11 to 14, present when the settings screen wrote the stream.
    bool hasProxyLines = false;
    QString DefaultForAllComputers; // 11: "0" or "-1"
    QString ProxyEnabled;           // 12: "0" or "-1"
    QString ProxyServer;            // 13
    QString ProxyBypass;            // 14
    // Lines after 14, kept as stored.
    QStringList laterLines;

    bool dialsItself() const { return ConnectionType == QLatin1String("1"); }
};

inline constexpr int WizardNetworkLines = 10;
inline constexpr int FullNetworkLines = 14;
inline constexpr char16_t PhoneLine[] = u"1";
inline constexpr char16_t LocalNetwork[] = u"2";
inline constexpr char16_t NoEntryByWizard[] = u"NONE";
inline constexpr char16_t NoEntryBySettings[] = u"~none~";

// From the stored lines (encoded 1 to 10, plain after); fails below 10 lines.
Result<NetworkSettings> parseNetworkSettings(const QStringList& storedLines);
// The stored lines: 10 encoded lines, then lines 11 to 14 and laterLines when hasProxyLines.
QStringList networkSettingsLines(const NetworkSettings& settings);

// Reads System/Network Settings from an open system file root.
Result<NetworkSettings> readNetworkSettings(const Storage& systemRoot);
// Recreates System/Network Settings in an open system file root (the caller commits).
Status writeNetworkSettings(const Storage& systemRoot, const NetworkSettings& settings);
// Opens the system file for reading and reads the stream.
Result<NetworkSettings> loadNetworkSettings(const QString& systemFilePath);

} // namespace hv::store
