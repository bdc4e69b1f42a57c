/*
 * Tests the wizard's input checks apart from any screen: the address and port rules, the refusal
 * to start, and the check run by each screen's Next or Finished button. Each table starts from
 * valid input. Its rows then break that input one field at a time, and the breaks pile up, so each
 * row's message shows which check runs before all the ones broken earlier. checkServers talks
 * through a WizardPrompts object, so a scripted one logs every prompt and hands out queued
 * answers.
 */
#include "wizard/addresscheck.h"

#include "platform/launcher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace hv::wizard;

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Builds QStrings from UTF-8 literals, so the non-ASCII digit case below arrives as one character
// and not as separate bytes.
QString q(const char* text) {
    return QString::fromUtf8(text);
}

TEST(IsValidAddress, FourNumbersFrom0To255AndNothingElse) {
    // The rejected rows show the match is exact: no padding, sign, empty part, fifth part or extra
    // leading zeros, and only ASCII digits.
    const std::pair<const char*, bool> cases[] = {
        {"198.164.226.10", true},  {"0.0.0.0", true},
        {"255.255.255.255", true}, {"256.1.1.1", false},
        {"1.2.3.256", false},      {"1.2.3.anything", false},
        {"1.2.3", false},          {"", false},
        {" 1.2.3.4", false},       {"1.2.3.4 ", false},
        {"1.2.3.4.5", false},      {"1.2.3.", false},
        {"1..3.4", false},         {"+1.2.3.4", false},
        {"1.2.3.-4", false},       {"1.2.3.0004", false},
        {"\u0661.2.3.4", false}, // a digit of another script
    };
    // Streaming the text names the failing row in the message.
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(IsValidAddress(q(text)), valid) << text;
}

TEST(IsValidPort, WholeNumbersFrom1To65535) {
    // The rows "0" and "65536" mark both ends of the range; "1e3" and "119.0" show the text is not
    // read as a floating-point number.
    const std::pair<const char*, bool> cases[] = {
        {"110", true},  {"1", true},    {"65535", true},  {"0", false},      {"65536", false},
        {"abc", false}, {"", false},    {" 110", false},  {"11 0", false},   {"-25", false},
        {"+25", false}, {"1e3", false}, {"119.0", false}, {"999999", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(IsValidPort(q(text)), valid) << text;
}

// Only a single argument equal to the launch token, with no change of case and no padding, is
// accepted; the empty folder has no system file yet.
TEST(StartRefusal, OnlyTheLaunchTokenOnAFolderNotSetUp) {
    QTemporaryDir dir;
    // The launch token is a UTF-16 constant, so it is turned into a QString before it is compared.
    const QString token = QString::fromUtf16(hv::platform::LaunchToken);
    EXPECT_EQ(StartRefusal({token}, dir.path()), std::nullopt);
    for (const QStringList& args :
         {QStringList{}, QStringList{token, token}, QStringList{token.toLower()},
          QStringList{token + QLatin1Char(' ')}, QStringList{q("/setup")}})
        EXPECT_EQ(StartRefusal(args, dir.path()),
                  q("This EXE can be only run from Brindell's Halvoran."))
            << args.join(u'|').toStdString();

    // An empty file is enough, so the check looks only at whether the file is there, not at what
    // it holds.
    QFile system(QDir(dir.path()).filePath(q("brindell.bdl")));
    ASSERT_TRUE(system.open(QIODevice::WriteOnly));
    system.close();
    EXPECT_EQ(StartRefusal({token}, dir.path()), WizardText::alreadySetUp());
    // A link to nowhere in the system file's place counts as a system file too.
    ASSERT_TRUE(system.remove());
    // The link points at a file that never exists, so SystemFileExists must count the link itself
    // rather than what it points to.
    ASSERT_TRUE(QFile::link(dir.filePath(q("missing")), system.fileName()));
    EXPECT_TRUE(SystemFileExists(dir.path()));
}

// Each case breaks the valid input further, so every row shows the next check in the order.
TEST(ScreenChecks, PickADialerInOrder) {
    // Each change is applied to the same input and left in place.
    struct Case {
        std::function<void(DialerInput&)> change;
        const char* message;
    };
    DialerInput in{true, q("jo"), q("pw"), q("pw"), q("5551234")};
    // The untouched input must pass, or no row could show a single check.
    EXPECT_EQ(checkDialer(in), std::nullopt);
    // The breaks pile up, so the table lists the checks in reverse: selection first, then
    // mismatched passwords ("x" against an empty box), user name, empty password, and phone number
    // last.
    const Case cases[] = {
        {[](DialerInput& i) { i.phoneNumber.clear(); }, "You must type in a Phone number."},
        {[](DialerInput& i) { i.password.clear(), i.password2.clear(); },
         "You must type in a Password."},
        {[](DialerInput& i) { i.userName.clear(); }, "You must type in a User Name."},
        {[](DialerInput& i) { i.password = q("x"); }, "The passwords entered are not the same."},
        {[](DialerInput& i) { i.entrySelected = false; },
         "You must select a dialer before proceeding."},
    };
    for (const Case& c : cases) {
        c.change(in);
        const CheckResult r = checkDialer(in);
        ASSERT_TRUE(r) << c.message;
        EXPECT_EQ(r->message, q(c.message));
        // Every failure on this screen uses the Information icon.
        EXPECT_EQ(r->icon, PromptIcon::Information);
    }
}

TEST(ScreenChecks, NewDialerInOrder) {
    struct Case {
        std::function<void(NewDialerInput&)> change;
        const char* message;
        PromptIcon icon;
        Field focus;
        bool clear;
    };
    NewDialerInput in{q("jo"), q("pw"),       q("pw"), q("5551234"),  true,
                      true,    q("10.0.0.2"), true,    q("10.0.0.1"), q("10.0.0.3")};
    EXPECT_EQ(checkNewDialer(in), std::nullopt);
    // The example line is added to each "not valid." message at the comparison below.
    const char* ex = "\nExample: 198.164.226.10";
    using enum PromptIcon;
    // Read bottom-up, the checks go: user name, passwords, phone, modem, IP, primary DNS,
    // secondary DNS. Empty passwords get the "not the same" message, and only that row asks for
    // the boxes to be cleared. The "must be filled in" rows use no icon.
    const Case cases[] = {
        {[](NewDialerInput& i) { i.secondaryDns.clear(); },
         "The Secondary DNS Address is not valid.", Information, Field::SecondaryDns, false},
        {[](NewDialerInput& i) { i.primaryDns = q("1.2.3.x"); },
         "The Primary DNS Address is not valid.", Information, Field::PrimaryDns, false},
        {[](NewDialerInput& i) { i.primaryDns.clear(); }, "A Primary DNS must be filled in.", None,
         Field::PrimaryDns, false},
        {[](NewDialerInput& i) { i.ipAddress = q("1.2.3.anything"); },
         "The IP Address is not valid.", Information, Field::IpAddress, false},
        {[](NewDialerInput& i) { i.ipAddress.clear(); }, "An IP Address must be filled in.", None,
         Field::IpAddress, false},
        {[](NewDialerInput& i) { i.modemChosen = false; }, "A Modem must be selected.", None,
         Field::None, false},
        {[](NewDialerInput& i) { i.phoneNumber.clear(); }, "You must type in a Phone number.",
         Information, Field::PhoneNumber, false},
        {[](NewDialerInput& i) { i.password.clear(), i.password2.clear(); },
         "The Dial In Password enter are not the same in both boxes.", Information, Field::Password,
         true},
        {[](NewDialerInput& i) { i.userName.clear(); }, "You must type in a User Name.",
         Information, Field::UserName, false},
    };
    for (const Case& c : cases) {
        c.change(in);
        const CheckResult r = checkNewDialer(in);
        ASSERT_TRUE(r) << c.message;
        QString expected = q(c.message);
        if (expected.endsWith(q("not valid.")))
            expected += q(ex);
        // The whole CheckFailure must match: message, icon, the field to focus and the clear flag.
        EXPECT_EQ(*r, (CheckFailure{expected, c.icon, c.focus, c.clear}));
    }

    // Server-assigned addresses are not checked; differing passwords are refused like empty ones.
    NewDialerInput assigned{q("jo"), q("pw"),   q("pw"), q("1"),    true,
                            false,   q("junk"), false,   q("junk"), {}};
    EXPECT_EQ(checkNewDialer(assigned), std::nullopt);
    assigned.password2 = q("pW");
    EXPECT_EQ(checkNewDialer(assigned)->message,
              q("The Dial In Password enter are not the same in both boxes."));
}

TEST(ScreenChecks, AdministratorInOrder) {
    struct Case {
        std::function<void(AdminInput&)> change;
        const char* message;
        Field focus;
        bool clear;
    };
    // Read bottom-up: administrator passwords, then e-mail passwords, user name, and e-mail
    // address and server last. Only the last failure has no field to focus.
    AdminInput in{q("Mother"),           q("pw"),           q("pw"), true, q("mp"), q("mp"),
                  q("mail.example.net"), q("m@example.net")};
    EXPECT_EQ(checkAdmin(in), std::nullopt);
    const Case cases[] = {
        {[](AdminInput& i) { i.address.clear(); },
         "The E-Mail Address and Server must be filled in.", Field::None, false},
        {[](AdminInput& i) { i.userName.clear(); },
         "An user name must be filled in before finishing.", Field::UserName, false},
        {[](AdminInput& i) { i.emailPassword.clear(); },
         "The E-Mail password must be the same in both boxes.", Field::EmailPassword, true},
        {[](AdminInput& i) { i.password2.clear(); },
         "The Administrator password in both boxes must be the same.", Field::Password, true},
    };
    for (const Case& c : cases) {
        c.change(in);
        EXPECT_EQ(checkAdmin(in),
                  (CheckFailure{q(c.message), PromptIcon::Information, c.focus, c.clear}));
    }

    // Without an e-mail account its boxes are not checked.
    AdminInput plain{q("Mother"), q("pw"), q("pw"), false, q("a"), q("b"), {}, {}};
    // With the fourth value false, the mismatched e-mail passwords "a" and "b" are ignored.
    // Turning it on reports them before the empty address and server.
    EXPECT_EQ(checkAdmin(plain), std::nullopt);
    plain.email = true;
    EXPECT_EQ(checkAdmin(plain)->message, q("The E-Mail password must be the same in both boxes."));
}

// Records every prompt in order and replays queued answers. An empty queue answers No.
// askYesNoCancel goes through ask, so both kinds of question share one queue and one log prefix.
struct ScriptedPrompts : WizardPrompts {
    QStringList log; // "inform:<icon>:text" or "ask:text"
    QList<PromptAnswer> answers;
    void inform(const QString& text, PromptIcon icon) override {
        // The icon is logged as a number so the rows can check it.
        log << q("inform:%1:").arg(int(icon)) + text;
    }
    PromptAnswer ask(const QString& text) override {
        log << q("ask:") + text;
        return answers.isEmpty() ? PromptAnswer::No : answers.takeFirst();
    }
    PromptAnswer askYesNoCancel(const QString& text) override { return ask(text); }
};

TEST(ScreenChecks, ServersAskAboutTheNewsServerAndRefuseBadPorts) {
    const QString news = q("ask:") + WizardText::newsServerQuestion();
    // Builds the expected log line for a refused port.
    const auto refused = [](const char* port) {
        return q("inform:%1:").arg(int(PromptIcon::Information)) + WizardText::invalidPort(q(port));
    };
    struct Case {
        ServersInput in;
        QList<PromptAnswer> answers;
        QStringList log;
        ServersOutcome outcome;
    };
    // An empty news server is asked about first: Yes stays on the screen, No goes on. Ports are
    // then checked in the order POP3, SMTP, NNTP, and the first bad one stops the check. In the
    // SMTP row the bad NNTP value is never reported.
    const Case cases[] = {
        {{q("news.example.net"), q("110"), q("25"), q("119")}, {}, {}, {true, Field::None}},
        {{q(""), q("110"), q("25"), q("119")}, {PromptAnswer::Yes}, {news}, {false, Field::None}},
        {{q(""), q("110"), q("25"), q("119")}, {PromptAnswer::No}, {news}, {true, Field::None}},
        {{q(""), q("abc"), q("25"), q("119")},
         {PromptAnswer::No},
         {news, refused("POP3")},
         {false, Field::Pop3}},
        {{q("n"), q("110"), q("0"), q("abc")}, {}, {refused("SMTP")}, {false, Field::Smtp}},
        {{q("n"), q("110"), q("25"), q("70000")}, {}, {refused("NNTP")}, {false, Field::Nntp}},
    };
    for (const Case& c : cases) {
        ScriptedPrompts prompts;
        prompts.answers = c.answers;
        const ServersOutcome out = checkServers(c.in, prompts);
        EXPECT_EQ(prompts.log, c.log);
        EXPECT_EQ(out.goOn, c.outcome.goOn);
        EXPECT_EQ(out.focus, c.outcome.focus);
    }
    // Pins the exact wording that the refused() lines are built from.
    EXPECT_EQ(WizardText::invalidPort(q("POP3")),
              q("The POP3 Port must be a whole number from 1 to 65535."));
}

} // namespace
