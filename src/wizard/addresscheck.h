#pragma once

// The wizard's checks: addresses, ports, whether it may start, and the order in which each
// screen checks its boxes before it lets the administrator go on.

#include "wizard/wizardprompts.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace hv::wizard {

// Four dot-separated numbers from 0 to 255 and nothing else.
bool IsValidAddress(const QString& text);

// A whole number from 1 to 65535, digits only.
bool IsValidPort(const QString& text);

namespace WizardText {
QString caption();
QString wrongCommandLine();
QString alreadySetUp();
QString cancelQuestion();
QString existingDialerQuestion();
QString selectDialer();
QString passwordsDiffer();
QString typeUserName();
QString typePassword();
QString typePhoneNumber();
QString dialPasswordsDiffer();
QString selectModem();
QString fillIpAddress();
QString invalidIpAddress();
QString fillPrimaryDns();
QString invalidPrimaryDns();
QString invalidSecondaryDns();
QString newsServerQuestion();
// port is "POP3", "SMTP" or "NNTP".
QString invalidPort(const QString& port);
QString adminPasswordsDiffer();
QString emailPasswordsDiffer();
QString fillAdminName();
QString fillEmailAddressAndServer();
// The note beside the administrator's user name: "(up to 12 characters)".
QString userNameLimit(int characters);
} // namespace WizardText

// Why the wizard must not start, or nothing: a command line other than exactly the launch
// token, or a program folder that already holds the system file.
std::optional<QString> StartRefusal(const QStringList& arguments, const QString& programFolder);
bool SystemFileExists(const QString& programFolder);

// The box a failed check sends the focus to.
enum class Field {
    None,
    UserName,
    Password,
    PhoneNumber,
    IpAddress,
    PrimaryDns,
    SecondaryDns,
    Pop3,
    Smtp,
    Nntp,
    EmailPassword,
};

// The first failing check of a screen: its message, the box it points at, and whether the two
// password boxes of that box are emptied.
struct CheckFailure {
    QString message;
    PromptIcon icon = PromptIcon::Information;
    Field focus = Field::None;
    bool clearPasswords = false;
    friend bool operator==(const CheckFailure&, const CheckFailure&) = default;
};
using CheckResult = std::optional<CheckFailure>;

// Pick a dialer.
struct DialerInput {
    bool entrySelected = false;
    QString userName, password, password2, phoneNumber;
};
CheckResult checkDialer(const DialerInput& in);

// A new dial-up entry.
struct NewDialerInput {
    QString userName, password, password2, phoneNumber;
    bool modemChosen = false;
    bool specificIp = false;
    QString ipAddress;
    bool specificDns = false;
    QString primaryDns, secondaryDns;
};
CheckResult checkNewDialer(const NewDialerInput& in);

// Start page and servers: an empty news server is asked about (Yes stays to fill it in); a port
// that is not a whole number from 1 to 65535 is refused.
struct ServersInput {
    QString newsServer, pop3, smtp, nntp;
};
struct ServersOutcome {
    bool goOn = false;
    Field focus = Field::None;
};
ServersOutcome checkServers(const ServersInput& in, WizardPrompts& prompts);

// The administrator's account.
struct AdminInput {
    QString userName, password, password2;
    bool email = false;
    QString emailPassword, emailPassword2, server, address;
};
CheckResult checkAdmin(const AdminInput& in);

} // namespace hv::wizard
