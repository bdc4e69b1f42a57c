/*
 * Tests the mail sending path end to end: the line wrapping and attachment typing rules on their
 * own, then runSend against local SMTP servers and a news server. Each send is checked through its
 * progress steps, its report and the message boxes built from it, what the servers received, and
 * the copy stored in the Sent folder. Received messages go to an external Python parser, whose
 * JSON output the tests compare field by field. SendTest gives each test a fresh mail home and
 * settings aimed at it, and use() must follow a server's start so the port and certificate match.
 * PostTest adds one news server shared by the whole suite.
 */
#include "mailhome.h"

#include "mail/sendjob.h"
#include "mail/sendmail.h"
#include "news/nntpclient.h"
#include "servers/inn/innserver.h"
#include "servers/smtp/smtpserver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using namespace hv::mail;
using hv::mailtest::MailHome;
using hv::testserver::InnServer;
using hv::testserver::SmtpServer;

namespace {

// Non-ASCII text used as a body and, below, as a subject, so both need a charset to come back
// equal after the trip through the servers and the parser.
const QString Letter = QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln, caf\u00e9 \u2713");
const QString Subject = QStringLiteral("Sch\u00f6ne Gr\u00fc\u00dfe \u2014 \u65e5\u672c");

// What Python's own mail parser reads in a raw message.
QJsonObject parsed(const QByteArray& raw) {
    // The directory and the file in it are removed when this function returns, which happens only
    // after the parser has finished or timed out.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.eml"));
    QFile f(path);
    // A failed or short write yields an empty object, so every field a test reads from it compares
    // as missing.
    if (!f.open(QIODevice::WriteOnly) || f.write(raw) != raw.size())
        return {};
    f.close();
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(PARSER_SCRIPT), path});
    // Waits at most 30 seconds; if the script fails or prints no JSON object, object() gives an
    // empty object and the field checks fail instead of crashing.
    p.waitForFinished(30000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// The hex digest lets an attachment's bytes be compared with the digest the parser reports for
// that part.
QString sha256(const QByteArray& b) {
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
}

// Returns the bytes it was given, so a caller can write a file and keep the expected content in
// one statement.
QByteArray writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return bytes;
}

// Runs one send and returns, in order, every progress text the send passed to its callback; the
// report replaces *out. The stop flag is shared with runSend, and every test here leaves it false.
QStringList stepsOf(const SendRequest& r, const SendSettings& s, SendReport* out,
                    bool stop = false) {
    QStringList steps;
    *out = runSend(
        r, s, [&steps](const QString& t) { steps << t; }, std::make_shared<std::atomic_bool>(stop));
    return steps;
}

TEST(WrapAt76, BreaksAsTheRuleSays) {
    const QString a66 = QString(65, QLatin1Char('a'));
    const QString x76 = QString(76, QLatin1Char('x'));
    // In the third case a66 holds 65 letters, so blanks sit in columns 66, 69 and 76; 76 is out of
    // range, the last blank in range is 69, and the first line is 69 characters long. In the
    // fourth case the only blank is in column 61, so the cut falls at 76: 60 letters, the blank
    // and 15 of the 20 b's.
    struct Case {
        const char* what;
        QString in, out;
    } cases[] = {
        {"76 characters stay", x76, x76},
        {"no blank: cut at 76", x76 + QStringLiteral("yz"), x76 + QStringLiteral("\r\nyz")},
        {"last blank among 66-75 ends the line", a66 + QStringLiteral(" bb cccccc dddddd"),
         a66 + QStringLiteral(" bb \r\ncccccc dddddd")},
        {"a blank before 66 does not count",
         QString(60, QLatin1Char('a')) + QLatin1Char(' ') + QString(20, QLatin1Char('b')),
         QString(60, QLatin1Char('a')) + QLatin1Char(' ') + QString(15, QLatin1Char('b')) +
             QStringLiteral("\r\n") + QString(5, QLatin1Char('b'))},
        {"CR LF ends the line at the CR", QStringLiteral("one\r\ntwo ") + x76,
         QStringLiteral("one\r\ntwo ") + x76.left(72) + QStringLiteral("\r\n") + x76.mid(72)},
        {"a lone LF ends the line", QStringLiteral("one\n") + x76, QStringLiteral("one\n") + x76},
    };
    // In the CR LF case counting restarts after the break: "two " fills columns 1 to 4 and 72 x's
    // reach column 76, where the cut falls because the only blank is in column 4.
    for (const Case& c : cases)
        EXPECT_EQ(WrapAt76(c.in), c.out) << c.what;

    // A 200-character line of words: every line at most 76, each broken after a blank that lies
    // in columns 66 to 75, nothing lost.
    QString words;
    // Each word carries the current length modulo 97, so words are six or seven characters wide
    // and the break points follow no fixed pattern.
    while (words.size() < 200)
        words += QStringLiteral("word%1 ").arg(words.size() % 97);
    words.truncate(200);
    const QString wrapped = WrapAt76(words);
    const QStringList lines = wrapped.split(QStringLiteral("\r\n"));
    // 200 characters in lines of at most 76 need at least three lines, since two hold only 152.
    ASSERT_GE(lines.size(), 3);
    // The last line is left out of the checks because it holds whatever remains and may be shorter
    // than 66.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 76);
        EXPECT_GE(lines[i].size(), 66);
        EXPECT_TRUE(lines[i].endsWith(QLatin1Char(' '))) << lines[i].toStdString();
    }
    // Joining the lines back without separators must give the input, so wrapping only inserts line
    // breaks and drops no blank.
    EXPECT_EQ(lines.join(QString()), words);
}

TEST(SendRules, AttachmentListAndPartTypes) {
    // Quoted paths may hold blanks and are split on the quotes; an empty list string gives no
    // paths.
    EXPECT_EQ(splitAttachmentList(QStringLiteral("\"/home/a b/x.txt\"")),
              QStringList{QStringLiteral("/home/a b/x.txt")});
    EXPECT_EQ(splitAttachmentList(QStringLiteral("\"/a/x.zip\" \"/b/y z.gif\" \"/c\"")),
              (QStringList{QStringLiteral("/a/x.zip"), QStringLiteral("/b/y z.gif"),
                           QStringLiteral("/c")}));
    EXPECT_TRUE(splitAttachmentList({}).isEmpty());

    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("v1.2"));
    // A real PNG behind a folder name holding a ".": the rule sees ".2/...", the desktop's
    // database sees a PNG file.
    const QString png = dir.filePath(QStringLiteral("v1.2/picture.png"));
    writeFile(png, QByteArray::fromHex("89504e470d0a1a0a0000000d49484452"));
    // Each path that is not a real file is typed from its extension, case-insensitively, as the
    // upper-case ZIP row shows. Text and the jpg and gif images are expected inline, while zip and
    // pdf go as attachments. The png under v1.2 is expected as image/png but not inline.
    struct Case {
        QString path;
        QByteArray type, subtype;
        bool inl;
    } cases[] = {
        {QStringLiteral("/a/pack.ZIP"), "application", "x-zip-compressed", false},
        {QStringLiteral("/a/notes.txt"), "text", "plain", true},
        {QStringLiteral("/a/photo.jpg"), "image", "jpg", true},
        {QStringLiteral("/a/photo.gif"), "image", "gif", true},
        {QStringLiteral("/a/report.pdf"), "application", "pdf", false},
        {png, "image", "png", false},
    };
    for (const Case& c : cases) {
        const PartKind k = partKind(c.path);
        EXPECT_EQ(k.type, c.type) << c.path.toStdString();
        EXPECT_EQ(k.subtype, c.subtype) << c.path.toStdString();
        EXPECT_EQ(k.inlineDisposition, c.inl) << c.path.toStdString();
    }
}

class SendTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh mail home for each test; the assertion stops the test before any setting is used
        // if the home cannot be made.
        ASSERT_TRUE(home.make());
        settings.emailAddress = QStringLiteral("kid@example.org");
        settings.emailPassword = QStringLiteral("secret");
        settings.emailServer = QStringLiteral("127.0.0.1");
        settings.signature = QStringLiteral("-- \r\nKid");
        settings.mailFile = home.layout.userMailFile(home.n);
        settings.workFolder = home.layout.userTmpFolder(home.n);
        // A fixed clock makes the Date header predictable, and the StartTLS test checks its start.
        settings.now = [] { return QDateTime(QDate(2026, 12, 13), QTime(20, 30)); };
    }
    // Must follow server.start(), since the port and certificate path come from the running
    // server; trusting that certificate is what lets the TLS handshake succeed.
    void use(SmtpServer& server) {
        settings.smtpPort = server.port();
        settings.trustedCertificates = server.certificatePath();
    }
    // A mail file that cannot be opened and a failed listing both give an empty list, so an
    // emptiness check cannot tell them apart.
    QList<MessageRow> sent() const {
        auto f = MailFile::open(settings.mailFile);
        return f ? f->list(SentFolder).valueOr({}) : QList<MessageRow>{};
    }
    // -1 marks a mail file that cannot be opened, which keeps it apart from a real counter of 0.
    int sentCounter() const {
        auto f = MailFile::open(settings.mailFile);
        return f ? f->counter(LastMessageSent) : -1;
    }
    MailHome home;
    SendSettings settings;
};

TEST_F(SendTest, StartTlsMailWithAttachmentsArrivesWholeAndIsKeptInSent) {
    SmtpServer server;
    ASSERT_EQ(server.start(SmtpServer::Mode::StartTls), QString());
    use(server);
    {
        auto f = MailFile::open(settings.mailFile);
        // Starting the counter at 4 makes the stored copy expected as number 5 below, which shows
        // that a send takes the next number and advances the counter.
        ASSERT_TRUE(f && f->setCounter(LastMessageSent, 4));
    }
    QTemporaryDir files;
    // A large binary attachment whose hash is checked at the far end to show that every byte
    // arrived unchanged.
    const QByteArray binary = QByteArray(70000, '\0') + QByteArray("\x01\xff\x80.\r\n.\r\n", 8);
    writeFile(files.filePath(QStringLiteral("data.bin")), binary);
    const QString photo = files.filePath(QStringLiteral("F\u00f6to.gif"));
    const QByteArray gif = writeFile(photo, QByteArray("GIF89a") + QByteArray(300, 'g'));
    // A text file goes whole, with the charset its bytes have.
    const QString notes = files.filePath(QStringLiteral("notes.txt"));
    writeFile(notes, Letter.toUtf8() + "\n");

    SendRequest r;
    r.composeMode = 1;
    r.to = QStringLiteral("J\u00fcrgen <juergen@example.org>, amy@example.org");
    r.cc = QStringLiteral("cc@example.org");
    r.subject = Subject;
    // The letter carries a 150-character line, which must be wrapped, and a line holding only a
    // dot, which must reach the parser as ordinary text.
    r.letter =
        Letter + QStringLiteral("\n") + QString(150, QLatin1Char('w')) + QStringLiteral("\n.\nend");
    // Three quoted paths in the form splitAttachmentList reads; the parts below must come in this
    // same order.
    r.attachedFiles = QLatin1Char('"') + files.filePath(QStringLiteral("data.bin")) +
                      QStringLiteral("\" \"") + photo + QStringLiteral("\" \"") + notes +
                      QLatin1Char('"');
    SendReport report;
    const QStringList steps = stepsOf(r, settings, &report);
    ASSERT_EQ(report.delivery.outcome, Delivery::Accepted) << report.delivery.words.toStdString();
    EXPECT_TRUE(report.allAccepted());
    // The steps come in exactly this order, and nothing else is reported.
    EXPECT_EQ(steps, (QStringList{QStringLiteral("Preparing file(s) to send ..."),
                                  QStringLiteral("Looking for server . . ."),
                                  QStringLiteral("Server found ..."),
                                  QStringLiteral("Sending message ...")}));
    EXPECT_EQ(server.authAttempts().size(), 1);
    // The single logon happened after the switch to TLS.
    EXPECT_TRUE(server.authAttempts().value(0).endsWith(QLatin1String("tls=True")));

    const auto messages = server.messages();
    ASSERT_EQ(messages.size(), 1);
    // The envelope recipients gather To and Cc with display names removed; they are sorted because
    // their order is not checked.
    QStringList rcpt = server.recipients(0);
    rcpt.sort();
    EXPECT_EQ(rcpt,
              (QStringList{QStringLiteral("amy@example.org"), QStringLiteral("cc@example.org"),
                           QStringLiteral("juergen@example.org")}));
    const QJsonObject m = parsed(messages[0]);
    EXPECT_EQ(m[u"defects"].toInt(), 0);
    EXPECT_EQ(m[u"type"].toString(), QStringLiteral("multipart/mixed"));
    EXPECT_EQ(m[u"subject"].toString(), Subject);
    EXPECT_TRUE(m[u"to"].toString().contains(QStringLiteral("J\u00fcrgen")));
    EXPECT_EQ(m[u"cc"].toString(), QStringLiteral("cc@example.org"));
    EXPECT_EQ(m[u"from"].toString(), QStringLiteral("kid@example.org"));
    EXPECT_EQ(m[u"mailer"].toString(), QStringLiteral("Halvoran 3.0"));
    EXPECT_FALSE(m[u"messageId"].toString().isEmpty());
    EXPECT_TRUE(m[u"date"].toString().startsWith(QLatin1String("Sun, 13 Dec 2026 20:30:00")));
    const QJsonArray parts = m[u"parts"].toArray();
    ASSERT_EQ(parts.size(), 4);
    const QString text = parts[0][u"text"].toString();
    // The expected body is the wrapped letter, a blank line, then the signature, with CR LF turned
    // into LF because the parser reports text that way.
    EXPECT_EQ(text, QString(WrapAt76(r.letter) + QStringLiteral("\r\n\r\n") + settings.signature)
                        .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // Parts 1 to 3 follow the attachment order: data.bin goes as an attachment, while the gif and
    // the text file go inline, as partKind decides.
    EXPECT_EQ(parts[1][u"filename"].toString(), QStringLiteral("data.bin"));
    EXPECT_EQ(parts[1][u"disposition"].toString(), QStringLiteral("attachment"));
    EXPECT_EQ(parts[1][u"sha256"].toString(), sha256(binary));
    EXPECT_EQ(parts[2][u"filename"].toString(), QStringLiteral("F\u00f6to.gif"));
    EXPECT_EQ(parts[2][u"type"].toString(), QStringLiteral("image/gif"));
    EXPECT_EQ(parts[2][u"disposition"].toString(), QStringLiteral("inline"));
    EXPECT_EQ(parts[2][u"sha256"].toString(), sha256(gif));
    EXPECT_EQ(parts[3][u"type"].toString(), QStringLiteral("text/plain"));
    EXPECT_EQ(parts[3][u"disposition"].toString(), QStringLiteral("inline"));
    // The text file comes back as the same text, including its final line break.
    EXPECT_EQ(parts[3][u"text"].toString(), Letter + QLatin1Char('\n'));

    // The copy: number 5, the To line, the letter with the list of files, no signature.
    const auto rows = sent();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].id, QStringLiteral("5"));
    EXPECT_EQ(sentCounter(), 5);
    auto f = MailFile::open(settings.mailFile);
    // valueOr({}) gives an empty message if reading fails, so the checks below fail instead of
    // crashing.
    const StoredMessage copy = f->message(SentFolder, QStringLiteral("5")).valueOr({});
    // The copy keeps the To line as typed, display name included.
    EXPECT_EQ(copy.correspondent, r.to);
    EXPECT_EQ(copy.subject, Subject);
    EXPECT_EQ(copy.direction, DirectionSent);
    // The stored text comes back padded with blanks.
    EXPECT_EQ(copy.body.trimmed(), r.letter +
                                       QStringLiteral("\r\nThe following file was attached to the "
                                                      "E-Mail ") +
                                       r.attachedFiles);
    // The first box holds the success line.
    EXPECT_EQ(reportBoxes(report, settings).value(0).line1,
              QStringLiteral("Message sent successfully."));
}

// The other modes, over implicit TLS and over a plain connection the administrator allowed.
TEST_F(SendTest, EveryModeSendsTheLetterOverEachKindOfConnection) {
    // With no signature, the body start can be checked as the letter followed by the two line
    // breaks that would come before a signature.
    settings.signature.clear();
    const QString longLine = QString(100, QLatin1Char('h'));
    struct Case {
        SmtpServer::Mode server;
        int composeMode;
        bool wrap;
    } cases[] = {
        {SmtpServer::Mode::Implicit, 0, true},
        {SmtpServer::Mode::Plain, 2, false},
        // A post without a group: only the e-mail goes.
        {SmtpServer::Mode::StartTls, 3, true},
    };
    // settings carry over between cases, so both connection flags are set afresh each time, from
    // the mode of that case's server.
    for (const Case& c : cases) {
        SmtpServer server;
        ASSERT_EQ(server.start(c.server), QString());
        use(server);
        // Implicit TLS is turned on only for the implicit server, and plain logon is allowed only
        // for the plain one.
        settings.smtpImplicitTls = c.server == SmtpServer::Mode::Implicit;
        settings.plainLogonAllowed = c.server == SmtpServer::Mode::Plain;
        SendRequest r;
        r.composeMode = c.composeMode;
        r.wrapLetter = c.wrap;
        r.to = QStringLiteral("amy@example.org");
        r.letter = longLine;
        SendReport report;
        stepsOf(r, settings, &report);
        ASSERT_EQ(report.delivery.outcome, Delivery::Accepted)
            << c.composeMode << report.delivery.words.toStdString() << server.log().toStdString();
        // No post is asked for, even in mode 3, because no group is named in Cc.
        EXPECT_FALSE(report.postAsked);
        EXPECT_TRUE(report.allAccepted());
        const auto boxes = reportBoxes(report, settings);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].line1, QStringLiteral("Message sent successfully."));
        ASSERT_EQ(server.messages().size(), 1);
        const QJsonObject m = parsed(server.messages()[0]);
        // An empty subject goes out as "(no subject)".
        EXPECT_EQ(m[u"subject"].toString(), QStringLiteral("(no subject)"));
        // Wrapped or not as asked; an empty signature still leaves the two line breaks.
        const QString letter =
            c.wrap ? WrapAt76(longLine).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                   : longLine;
        EXPECT_TRUE(m[u"parts"][0][u"text"].toString().startsWith(letter + QStringLiteral("\n\n")))
            << c.composeMode;
    }
    // Each of the three sends kept one copy in the same mail file.
    EXPECT_EQ(sent().size(), 3);
}

// Each failure is reported with the server's words, and nothing is kept in Sent.
TEST_F(SendTest, FailuresAreReportedAndKeepNoCopy) {
    // Both servers run for the whole table, and each case picks one through use().
    SmtpServer starttls, plain;
    ASSERT_EQ(starttls.start(SmtpServer::Mode::StartTls), QString());
    ASSERT_EQ(plain.start(SmtpServer::Mode::Plain), QString());
    struct Case {
        const char* what;
        SmtpServer* server;
        QString to;
        bool trust;
        Delivery outcome;
        // Cases with empty words check only the first line, since every string contains an empty
        // one.
        QString words; // part of the second line of the report
        QString password = QStringLiteral("secret");
    } cases[] = {
        {"refused recipient", &starttls, QStringLiteral("amy@example.org, refuse@example.org"),
         true, Delivery::Refused, QStringLiteral("Recipient address rejected")},
        {"dropped during DATA",
         &starttls,
         QStringLiteral("drop@example.org"),
         true,
         Delivery::ConnectionLost,
         {}},
        {"no TLS, plain logon not allowed", &plain, QStringLiteral("amy@example.org"), true,
         Delivery::NoTls, QStringLiteral("Your message was not sent.")},
        {"untrusted certificate",
         &starttls,
         QStringLiteral("amy@example.org"),
         false,
         Delivery::CertificateRefused,
         {}},
        {"wrong password", &starttls, QStringLiteral("amy@example.org"), true,
         Delivery::LogonRefused, QStringLiteral("Details: Could not authenticate"),
         QStringLiteral("wrong")},
    };
    // use() restores the trusted certificate every round, so clearing it for the untrusted case
    // does not carry into later cases; the password is reset from the case the same way, and only
    // the wrong-password case changes its default.
    for (const Case& c : cases) {
        use(*c.server);
        if (!c.trust)
            settings.trustedCertificates.clear();
        settings.emailPassword = c.password;
        SendRequest r;
        r.to = c.to;
        r.subject = QStringLiteral("s");
        r.letter = QStringLiteral("text");
        SendReport report;
        stepsOf(r, settings, &report);
        EXPECT_EQ(report.delivery.outcome, c.outcome)
            << c.what << ": " << report.delivery.words.toStdString();
        EXPECT_FALSE(report.allAccepted()) << c.what;
        const auto boxes = reportBoxes(report, settings);
        ASSERT_EQ(boxes.size(), 1) << c.what;
        EXPECT_TRUE(boxes[0].line1.contains(QLatin1String("not sent"))) << c.what;
        EXPECT_TRUE(boxes[0].line2.contains(c.words)) << c.what << boxes[0].line2.toStdString();
    }
    // No message reached either server, not even in the refused-recipient case where one of the
    // two recipients was accepted.
    EXPECT_TRUE(starttls.messages().isEmpty());
    EXPECT_TRUE(plain.messages().isEmpty());
    // Against the plain server, NoTls ends the send before any logon is tried.
    EXPECT_TRUE(plain.authAttempts().isEmpty()) << "a password went over a plain connection";
    EXPECT_TRUE(sent().isEmpty());
    // The counter stays at 0, so failed sends take no number.
    EXPECT_EQ(sentCounter(), 0);
}

TEST_F(SendTest, AnAddressWithoutAtSendsNothing) {
    SmtpServer server;
    ASSERT_EQ(server.start(SmtpServer::Mode::StartTls), QString());
    use(server);
    // The sender address has no '@', which must stop the send before anything reaches a server.
    settings.emailAddress = QStringLiteral("kid.example.org");
    SendRequest r;
    r.composeMode = 4;
    r.to = QStringLiteral("amy@example.org");
    r.cc = QStringLiteral("test.post");
    r.letter = QStringLiteral("x");
    SendReport report;
    stepsOf(r, settings, &report);
    // The mail part stops at the missing '@'.
    EXPECT_EQ(report.mail, MailPart::NoAt);
    // The post to the group named in Cc is not asked for either.
    EXPECT_FALSE(report.postAsked);
    EXPECT_FALSE(report.allAccepted());
    const auto boxes = reportBoxes(report, settings);
    ASSERT_EQ(boxes.size(), 1);
    // The fault is shown in a system box that names the bad address.
    EXPECT_TRUE(boxes[0].systemBox);
    EXPECT_TRUE(boxes[0].line1.contains(QLatin1String("kid.example.org is not a valid")));
    EXPECT_TRUE(server.messages().isEmpty());
    EXPECT_TRUE(sent().isEmpty());
}

class PostTest : public SendTest {
protected:
    // One news server serves the whole suite, with test.post open; test.closed is added afterwards
    // and is the group the refused-post test expects to be turned away.
    static void SetUpTestSuite() {
        hv::testserver::InnOptions o;
        o.groups << hv::testserver::InnGroup{QStringLiteral("test.post"), {}};
        QString error;
        // release() hands ownership to the static pointer, which TearDownTestSuite deletes.
        inn = InnServer::start(o, &error).release();
        // failure keeps the start error, or the addGroup error if that later step fails.
        failure = error;
        if (inn && !inn->addGroup(QStringLiteral("test.closed"), &error, QStringLiteral("n")))
            failure = error;
    }
    static void TearDownTestSuite() {
        delete inn;
        inn = nullptr;
    }
    void SetUp() override {
        // Fails every test in the suite with the stored error, or with "no server" when the server
        // never started, before inn is touched.
        ASSERT_EQ(inn != nullptr ? failure : QStringLiteral("no server"), QString());
        SendTest::SetUp();
        settings.newsServer = QStringLiteral("127.0.0.1");
        settings.nntpPort = inn->port();
    }
    // The body of the group's newest article, and its header lines.
    QStringList lastArticle(const QString& group, QStringList* header) const {
        // Reads the newest article through a fresh NNTP connection and returns an empty body if
        // the connection or the group lookup fails. Lines before the first empty line are appended
        // to *header and later ones to the body; header must not be null and is not cleared.
        hv::news::NntpSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = inn->port();
        hv::news::NntpClient client(s);
        QStringList body;
        if (!client.connectToServer())
            return body;
        auto info = client.group(group);
        bool inBody = false;
        if (info)
            (void)client.article(info->last, [&](const QByteArray& line) {
                if (inBody)
                    body << QString::fromUtf8(line);
                else if (line.isEmpty())
                    inBody = true;
                else
                    *header << QString::fromUtf8(line);
            });
        client.quit();
        return body;
    }
    static InnServer* inn;
    static QString failure;
};
InnServer* PostTest::inn = nullptr;
QString PostTest::failure;

TEST_F(PostTest, ReplyToAnArticleMailsTheAuthorAndPostsTheLetterAsTyped) {
    SmtpServer server;
    ASSERT_EQ(server.start(SmtpServer::Mode::StartTls), QString());
    use(server);
    settings.trustedCertificates = server.certificatePath();
    SendRequest r;
    // Mode 4, with an address in To and a group in Cc, mails the author and posts to the group in
    // one send.
    r.composeMode = 4;
    r.to = QStringLiteral("author@example.org");
    r.cc = QStringLiteral("test.post");
    r.subject = Subject;
    const QString longLine = QString(100, QLatin1Char('l'));
    // The 100-character line would be wrapped in mail, and the final line starts with a dot; both
    // must reach the group as typed.
    r.letter = Letter + QStringLiteral("\n") + longLine + QStringLiteral("\n.dot");
    SendReport report;
    stepsOf(r, settings, &report);
    EXPECT_EQ(report.delivery.outcome, Delivery::Accepted) << report.delivery.words.toStdString();
    EXPECT_EQ(report.posting.outcome, Posting::Posted) << report.posting.words.toStdString();
    EXPECT_TRUE(report.allAccepted());
    EXPECT_EQ(server.messages().size(), 1);
    EXPECT_EQ(sent().size(), 1);
    QStringList header;
    // Neither wrapped nor signed.
    EXPECT_EQ(lastArticle(QStringLiteral("test.post"), &header),
              (QStringList{Letter, longLine, QStringLiteral(".dot")}));
    // The article's header names the group and uses the account address as its author.
    EXPECT_TRUE(header.contains(QStringLiteral("Newsgroups: test.post")));
    EXPECT_TRUE(header.contains(QStringLiteral("From: kid@example.org")));
    const auto boxes = reportBoxes(report, settings);
    // The mail box comes first and the posting box second.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1].line1, QStringLiteral("Posting sent successfully."));
    EXPECT_EQ(boxes[1].help, QStringLiteral("3075"));
}

TEST_F(PostTest, RefusedPostsAreReportedWithTheServersWords) {
    struct Case {
        QString group;
        Posting outcome;
        QString line1;
    } cases[] = {
        {QStringLiteral("test.nowhere"), Posting::NoSuchGroup,
         QStringLiteral("No newsgroup by that name.")},
        {QStringLiteral("test.closed"), Posting::Refused,
         QStringLiteral("The News Server refused your article. It was not posted.")},
    };
    for (const Case& c : cases) {
        SendRequest r;
        // Mode 3 with the group in Cc and no To address, so only the posting is tried.
        r.composeMode = 3;
        r.cc = c.group;
        r.letter = QStringLiteral("hello");
        SendReport report;
        stepsOf(r, settings, &report);
        EXPECT_EQ(report.posting.outcome, c.outcome) << report.posting.words.toStdString();
        EXPECT_FALSE(report.allAccepted());
        const auto boxes = reportBoxes(report, settings);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0].line1, c.line1);
        // The second line quotes the server's reply, whose code starts with 4.
        EXPECT_TRUE(boxes[0].line2.startsWith(QLatin1String("The server said: 4")))
            << boxes[0].line2.toStdString();
    }
}

// Neither a group the ratings block nor a server that cannot be reached is ever reported as
// posted.
TEST_F(PostTest, BlockedGroupsAndUnreachableServersPostNothing) {
    SendRequest r;
    r.composeMode = 3;
    r.cc = QStringLiteral("test.post");
    r.letter = QStringLiteral("blocked");
    // The block predicate matches test.post, so the post must stop before anything reaches the
    // news server.
    settings.groupBlocked = [](const QString& g) { return g == QLatin1String("test.post"); };
    SendReport report;
    QStringList ignored;
    // The newest article is read before and after the send; they must match.
    const QStringList before = lastArticle(QStringLiteral("test.post"), &ignored);
    stepsOf(r, settings, &report);
    EXPECT_TRUE(report.postBlocked);
    EXPECT_FALSE(report.allAccepted());
    EXPECT_TRUE(reportBoxes(report, settings)
                    .value(0)
                    .line1.startsWith(QLatin1String("You cannot post to this newsgroup.")));
    EXPECT_EQ(lastArticle(QStringLiteral("test.post"), &ignored), before);

    // Second send, with no block but with a port other than the news server's, so connecting
    // fails.
    settings.groupBlocked = nullptr;
    settings.nntpPort = hv::testserver::freeLoopbackPort();
    // This send overwrites report.
    stepsOf(r, settings, &report);
    EXPECT_EQ(report.posting.outcome, Posting::ConnectFailed);
    EXPECT_FALSE(report.allAccepted());
    EXPECT_TRUE(
        reportBoxes(report, settings)
            .value(0)
            .line1.endsWith(QLatin1String("cannot be reached. Your article was not posted.")));
}

} // namespace
