/*
 * Validates what the setup wizard's screens accept and holds the text of every message they show.
 * One digit-counting helper backs both the dotted-address check and the port check. Each screen's
 * check runs its tests in a fixed order and returns only the first failure as a CheckFailure,
 * leaving the screen to show it and move the focus. checkServers differs: it asks and informs
 * through the WizardPrompts it is given, and returns only whether to go on and which box gets the
 * focus. StartRefusal decides, before any screen, whether the wizard may run at all.
 */
#include "wizard/addresscheck.h"

#include "platform/launcher.h"
#include "store/layout.h"

#include <QFileInfo>

namespace hv::wizard {

namespace {

// Only digits pass, with no sign or spaces, and leading zeros are kept: "007" passes as 7 and "0"
// as 0. Bounding the digit count first keeps the value small enough for an int, at most 99999 for
// five digits.
bool isNumberUpTo(QStringView part, int maxDigits, int maxValue) {
    if (part.isEmpty() || part.size() > maxDigits)
        return false;
    int value = 0;
    for (QChar c : part) {
        if (c < u'0' || c > u'9')
            return false;
        // Each digit shifts the value one decimal place: "255" gives 2, then 25, then 255.
        value = value * 10 + (c.unicode() - u'0');
    }
    return value <= maxValue;
}

// Starts with a newline so the example sits on its own line under each invalid-address message.
const QString Example = QStringLiteral("\nExample: 198.164.226.10");

} // namespace

bool IsValidAddress(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& p : parts) {
        if (!isNumberUpTo(p, 3, 255))
            return false;
    }
    return true;
}

bool IsValidPort(const QString& text) {
    // The digit check runs first, so toInt only ever sees at most five digits. The lower bound
    // then refuses "0" and "00000": "65536" fails the range, while "443" passes.
    return isNumberUpTo(text, 5, 65535) && text.toInt() >= 1;
}

namespace WizardText {
QString caption() {
    return QStringLiteral("Brindell's Halvoran 3.0 - [Internet Setup Wizard]");
}
QString wrongCommandLine() {
    return QStringLiteral("This EXE can be only run from Brindell's Halvoran.");
}
QString alreadySetUp() {
    return QStringLiteral("Halvoran is already set up on this computer. The Internet Setup Wizard "
                          "will not change its settings or data files.");
}
QString cancelQuestion() {
    return QStringLiteral("Are you sure you want to cancel this setup wizard ?");
}
QString existingDialerQuestion() {
    return QStringLiteral(
        "Halvoran handles dialing to the Internet within Halvoran.\n\n"
        "If you want Halvoran to use an existing dialer that is already configured, "
        "Halvoran will remove the login name, password and phone number and place them "
        "within Halvoran to keep them secret.\n\n"
        "Click \u2018Yes\u2019 if you want Halvoran to use an existing dialer.\n\n"
        "If you want to configure a fresh dialer for Halvoran click \u2018No\u2019.\n\n");
}
QString selectDialer() {
    return QStringLiteral("You must select a dialer before proceeding.");
}
QString passwordsDiffer() {
    return QStringLiteral("The passwords entered are not the same.");
}
QString typeUserName() {
    return QStringLiteral("You must type in a User Name.");
}
QString typePassword() {
    return QStringLiteral("You must type in a Password.");
}
QString typePhoneNumber() {
    return QStringLiteral("You must type in a Phone number.");
}
QString dialPasswordsDiffer() {
    return QStringLiteral("The Dial In Password enter are not the same in both boxes.");
}
QString selectModem() {
    return QStringLiteral("A Modem must be selected.");
}
QString fillIpAddress() {
    return QStringLiteral("An IP Address must be filled in.");
}
QString invalidIpAddress() {
    return QStringLiteral("The IP Address is not valid.") + Example;
}
QString fillPrimaryDns() {
    return QStringLiteral("A Primary DNS must be filled in.");
}
QString invalidPrimaryDns() {
    return QStringLiteral("The Primary DNS Address is not valid.") + Example;
}
QString invalidSecondaryDns() {
    return QStringLiteral("The Secondary DNS Address is not valid.") + Example;
}
QString newsServerQuestion() {
    return QStringLiteral("If a news server is not selected, news services will not be available "
                          "through Halvoran.\n\n"
                          "Click Yes to define a News Server or Click No to leave it blank.");
}
// invalidPort("SMTP") reads "The SMTP Port must be a whole number from 1 to 65535."
QString invalidPort(const QString& port) {
    return QStringLiteral("The %1 Port must be a whole number from 1 to 65535.").arg(port);
}
QString adminPasswordsDiffer() {
    return QStringLiteral("The Administrator password in both boxes must be the same.");
}
QString emailPasswordsDiffer() {
    return QStringLiteral("The E-Mail password must be the same in both boxes.");
}
QString fillAdminName() {
    return QStringLiteral("An user name must be filled in before finishing.");
}
QString fillEmailAddressAndServer() {
    return QStringLiteral("The E-Mail Address and Server must be filled in.");
}
QString userNameLimit(int characters) {
    return QStringLiteral("(up to %1 characters)").arg(characters);
}
} // namespace WizardText

bool SystemFileExists(const QString& programFolder) {
    const QFileInfo system(store::Layout(programFolder).systemFile());
    // exists() follows a link, so a link whose target is gone reports false; isSymLink still
    // counts such a link as the system file being there.
    return system.exists() || system.isSymLink();
}

std::optional<QString> StartRefusal(const QStringList& arguments, const QString& programFolder) {
    // The arguments must be exactly the one launch token: none, extra ones or any other token are
    // refused. The command line is checked before the folder, so a wrong one is reported even
    // where setup has already run.
    if (arguments != QStringList{QString::fromUtf16(platform::LaunchToken)})
        return WizardText::wrongCommandLine();
    if (SystemFileExists(programFolder))
        return WizardText::alreadySetUp();
    return std::nullopt;
}

CheckResult checkDialer(const DialerInput& in) {
    using namespace WizardText;
    // The mismatch test comes before the empty tests, so two empty password boxes pass it and fail
    // later as a missing password, after the user name. Failures here carry only a message: the
    // default icon, no focus, and no boxes cleared.
    if (!in.entrySelected)
        return CheckFailure{selectDialer()};
    if (in.password != in.password2)
        return CheckFailure{passwordsDiffer()};
    if (in.userName.isEmpty())
        return CheckFailure{typeUserName()};
    if (in.password.isEmpty())
        return CheckFailure{typePassword()};
    if (in.phoneNumber.isEmpty())
        return CheckFailure{typePhoneNumber()};
    return std::nullopt;
}

CheckResult checkNewDialer(const NewDialerInput& in) {
    using namespace WizardText;
    using enum PromptIcon;
    if (in.userName.isEmpty())
        return CheckFailure{typeUserName(), Information, Field::UserName};
    // One test covers both a mismatch and an empty pair, and both boxes are emptied so the user
    // types the password twice again.
    if (in.password != in.password2 || in.password.isEmpty())
        return CheckFailure{dialPasswordsDiffer(), Information, Field::Password, true};
    if (in.phoneNumber.isEmpty())
        return CheckFailure{typePhoneNumber(), Information, Field::PhoneNumber};
    // The modem failure and the empty-address failures are shown with PromptIcon::None; the
    // invalid-address failures use Information.
    if (!in.modemChosen)
        return CheckFailure{selectModem(), None};
    // Addresses are checked only when their option is on; otherwise the boxes are ignored whatever
    // they hold.
    if (in.specificIp) {
        if (in.ipAddress.isEmpty())
            return CheckFailure{fillIpAddress(), None, Field::IpAddress};
        if (!IsValidAddress(in.ipAddress))
            return CheckFailure{invalidIpAddress(), Information, Field::IpAddress};
    }
    if (in.specificDns) {
        if (in.primaryDns.isEmpty())
            return CheckFailure{fillPrimaryDns(), None, Field::PrimaryDns};
        if (!IsValidAddress(in.primaryDns))
            return CheckFailure{invalidPrimaryDns(), Information, Field::PrimaryDns};
        // The secondary DNS has no empty test of its own: an empty box splits into one part, not
        // four, so it fails here as invalid.
        if (!IsValidAddress(in.secondaryDns))
            return CheckFailure{invalidSecondaryDns(), Information, Field::SecondaryDns};
    }
    return std::nullopt;
}

ServersOutcome checkServers(const ServersInput& in, WizardPrompts& prompts) {
    // Only an empty news server is asked about. Yes returns without going on and with no focus, so
    // the user can fill it in; No falls through to the port checks.
    if (in.newsServer.isEmpty() &&
        prompts.ask(WizardText::newsServerQuestion()) == PromptAnswer::Yes)
        return {false, Field::None};
    // The pairs refer into in, which outlives the loop. names runs parallel to ports, so index i
    // gives both the box and its caption.
    const std::pair<const QString&, Field> ports[] = {
        {in.pop3, Field::Pop3}, {in.smtp, Field::Smtp}, {in.nntp, Field::Nntp}};
    const char* const names[] = {"POP3", "SMTP", "NNTP"};
    for (int i = 0; i < 3; ++i) {
        // Ports are checked in the order POP3, SMTP, NNTP, and only the first bad one is reported
        // and given the focus.
        if (!IsValidPort(ports[i].first)) {
            prompts.inform(WizardText::invalidPort(QLatin1String(names[i])),
                           PromptIcon::Information);
            return {false, ports[i].second};
        }
    }
    return {true, Field::None};
}

CheckResult checkAdmin(const AdminInput& in) {
    using namespace WizardText;
    using enum PromptIcon;
    // An empty password2 that matches the password means both boxes are empty, so this refuses an
    // empty or mismatched pair and empties both boxes.
    if (in.password != in.password2 || in.password2.isEmpty())
        return CheckFailure{adminPasswordsDiffer(), Information, Field::Password, true};
    // The e-mail boxes count only when an e-mail is assigned; otherwise whatever they hold is
    // ignored.
    if (in.email && (in.emailPassword != in.emailPassword2 || in.emailPassword.isEmpty()))
        return CheckFailure{emailPasswordsDiffer(), Information, Field::EmailPassword, true};
    if (in.userName.isEmpty())
        return CheckFailure{fillAdminName(), Information, Field::UserName};
    // This last failure names no box, so the screen leaves the focus where it is.
    if (in.email && (in.server.isEmpty() || in.address.isEmpty()))
        return CheckFailure{fillEmailAddressAndServer()};
    return std::nullopt;
}

} // namespace hv::wizard
