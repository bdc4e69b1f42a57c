/*
 * Tests the send-status dialog and the `sendWithStatus` helper against a local SMTP test server
 * that requires STARTTLS. Each test builds a fresh mail home and a settings block that points at
 * that server, its certificate and the user's mail file. It then sends one letter and checks the
 * dialog text, the scripted message boxes, what the server received and how many letters reached
 * the sent folder. The last test points the settings at a listener that never greets, to check
 * that Stop ends a hung send quickly and leaves nothing behind.
 */
#include "mailhome.h"

#include "mail/forms/frmsendstatus.h"
#include "servers/smtp/smtpserver.h"
#include "support/accessibility.h"
#include "support/scriptedmessagebox.h"
#include "support/suiteports.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace hv::mail;
using hv::dialogs::ScriptedMessageBox;
using hv::mailtest::MailHome;
using hv::testserver::SmtpServer;

namespace {

using hv::testsupport::PlainLog;

class SendStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.make());
        // `start` must return an empty string for the test to go on; any other text fails the
        // setup before a settings block is built.
        ASSERT_EQ(server.start(SmtpServer::Mode::StartTls), QString());
        settings.emailAddress = QStringLiteral("kid@example.org");
        settings.emailPassword = QStringLiteral("secret");
        settings.emailServer = QStringLiteral("127.0.0.1");
        settings.smtpPort = server.port();
        // Trusting the test server's own certificate lets the STARTTLS handshake succeed against
        // it.
        settings.trustedCertificates = server.certificatePath();
        settings.mailFile = home.layout.userMailFile(home.n);
        settings.workFolder = home.layout.userTmpFolder(home.n);
        request.to = QStringLiteral("amy@example.org");
        request.subject = QStringLiteral("Hi");
        request.letter = QStringLiteral("Hello Amy");
    }
    // Opens the mail file fresh on each call. A file that cannot be opened gives -1, so it is not
    // mistaken for an empty sent folder, while a failed listing counts as 0 through `valueOr`.
    int sentCount() const {
        auto f = MailFile::open(settings.mailFile);
        return f ? int(f->list(SentFolder).valueOr({}).size()) : -1;
    }
    MailHome home;
    SmtpServer server;
    SendSettings settings;
    SendRequest request;
    ScriptedMessageBox messages;
    PlainLog plain;
};

TEST_F(SendStatusTest, ShowsItsStepsAndReportsWhatTheServerAccepted) {
    frmSendStatus window(request, settings, messages, plain);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Sending Message . . ."));
    EXPECT_EQ(window.lbDoing->text(), QStringLiteral(" Preparing to send E-Mail . . ."));
    EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("cmdStop")), window.cmdStop);
    EXPECT_EQ(hv::test::accessibilityProblems(&window), QStringList());
    // The spy is made before waiting because the send finishes later while the event loop runs;
    // the 20 s limit leaves room for the TLS handshake.
    QSignalSpy finished(&window, &frmSendStatus::sendingFinished);
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(window.allAccepted());
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(window.lbDoing->text(), QStringLiteral("Sending message ..."));
    // Exactly one box is expected, the success notice; its help context is checked as well.
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.last().line1, QStringLiteral("Message sent successfully."));
    EXPECT_EQ(messages.last().helpContext, QStringLiteral("3046"));
    EXPECT_EQ(server.messages().size(), 1);
    EXPECT_EQ(sentCount(), 1);
}

TEST_F(SendStatusTest, ARefusalIsShownWithTheServersWordsAndTheLetterIsKept) {
    // The test expects the server to refuse this recipient, so the refusal path is taken with the
    // server's reply text.
    request.to = QStringLiteral("refuse@example.org");
    // `nullptr` is passed as the parent; `sendWithStatus` returns false when the server refuses.
    EXPECT_FALSE(sendWithStatus(nullptr, request, settings, messages, plain));
    ASSERT_EQ(messages.shown().size(), 1);
    EXPECT_EQ(messages.last().line1,
              QStringLiteral("The E-Mail Server 127.0.0.1 refused the message. Your message was "
                             "not sent."));
    EXPECT_TRUE(messages.last().line2.contains(QLatin1String("Recipient address rejected")));
    EXPECT_EQ(messages.last().helpContext, QStringLiteral("2999"));
    EXPECT_EQ(sentCount(), 0);
}

TEST_F(SendStatusTest, StopEndsASendingThatHangsPromptly) {
    // A server that takes the connection and never greets.
    QTcpServer silent;
    // Port 0 lets the system pick a free local port, which the settings then use.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    settings.smtpPort = silent.serverPort();
    auto window = std::make_unique<frmSendStatus>(request, settings, messages, plain);
    window->show();
    QSignalSpy finished(window.get(), &frmSendStatus::sendingFinished);
    QElapsedTimer clock;
    // The click comes 300 ms after the event loop starts, while the send waits for a greeting. The
    // clock starts at the click, so the elapsed check below covers stopping and tearing the window
    // down.
    QTimer::singleShot(300, window.get(), [&] {
        clock.start();
        window->cmdStop->click();
    });
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->allAccepted());
    EXPECT_EQ(window->result(), QDialog::Rejected);
    // The worker has ended too once the window is gone.
    window.reset();
    EXPECT_LT(clock.elapsed(), 2000);
    // A stopped send shows no box, writes no plain log line and files nothing in Sent.
    EXPECT_TRUE(messages.shown().isEmpty());
    EXPECT_TRUE(plain.shown.isEmpty());
    EXPECT_EQ(sentCount(), 0);
}

} // namespace
