#pragma once

// The dial-up phone book: entries the suite dials, and the devices that can dial them.

#include "core/error.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace hv::connection {

struct DialDevice {
    QString name; // e.g. "ttyUSB0"
    QString type; // e.g. "modem"
    friend bool operator==(const DialDevice&, const DialDevice&) = default;
};

inline constexpr char16_t NoAddress[] = u"0.0.0.0";

// One phone book entry with the settings the dialer configuration shows.
struct DialEntry {
    QString name;
    QString deviceName;
    QString deviceType;
    QString phoneNumber;
    QString userName;
    QString password;
    bool terminalBeforeDialing = false;
    bool terminalAfterDialing = false;
    bool useDefaultGateway = true;
    bool requireEncryptedPassword = false;
    bool specificIpAddress = false;
    QString ipAddress = QString::fromUtf16(NoAddress);
    bool specificNameServers = false;
    QString primaryDns = QString::fromUtf16(NoAddress);
    QString secondaryDns = QString::fromUtf16(NoAddress);
    QString primaryWins = QString::fromUtf16(NoAddress);
    QString secondaryWins = QString::fromUtf16(NoAddress);
    bool ipHeaderCompression = true;
    bool softwareCompression = true;
    friend bool operator==(const DialEntry&, const DialEntry&) = default;
};

// Error numbers of phone book operations.
namespace PhonebookError {
inline constexpr int InvalidName = 123;
inline constexpr int CannotWrite = 605;
inline constexpr int EntryNotFound = 623;
inline constexpr int InvalidSetting = 87;
inline constexpr int MalformedAddress = 1002; // one of the IP addresses is not an address
} // namespace PhonebookError

// A dotted IPv4 address of four numbers 0..255.
bool isDottedAddress(const QString& text);
// Digits and the dialling marks a modem understands, nothing a chat script would read as more.
bool isDialablePhoneNumber(const QString& number);
// The chat script that dials a number with a Hayes modem.
QString chatScriptText(const QString& phoneNumber);

class Phonebook {
public:
    virtual ~Phonebook() = default;
    virtual Result<QStringList> entryNames() const = 0;
    virtual Result<QList<DialDevice>> devices() const = 0;
    virtual Result<DialEntry> readEntry(const QString& name) const = 0;
    // Creates the entry or replaces the one of that name.
    virtual Status saveEntry(const DialEntry& entry) = 0;
    virtual Status removeEntry(const QString& name) = 0;
};

// Entries as pppd peer files (and their chat scripts) in peersFolder, devices as the serial
// devices in deviceFolder. Files are written owner-only and replaced whole. No value reaches
// a command line: user name and password stay in the peer file, the phone number in the
// chat script.
class PppPhonebook final : public Phonebook {
public:
    explicit PppPhonebook(QString peersFolder, QString deviceFolder = QStringLiteral("/dev"),
                          QString chatProgram = QStringLiteral("/usr/sbin/chat"));

    Result<QStringList> entryNames() const override;
    Result<QList<DialDevice>> devices() const override;
    Result<DialEntry> readEntry(const QString& name) const override;
    Status saveEntry(const DialEntry& entry) override;
    Status removeEntry(const QString& name) override;

    QString peerFile(const QString& name) const;
    QString chatScript(const QString& name) const;

private:
    QString peers_;
    QString devices_;
    QString chat_;
};

// A word of a pppd options file, quoted as pppd reads it.
QString pppQuote(const QString& text);
// One argument of a command that pppd hands to the shell.
QString shellQuote(const QString& text);

} // namespace hv::connection
