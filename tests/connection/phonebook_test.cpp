/*
 * Tests PppPhonebook, which stores dial entries as peer files and chat scripts and lists serial
 * devices from a device directory. The tests cover saving and reading entries, the owner-only
 * permissions of the written files, quoting of the connect command as pppd and the shell process
 * it, refusal of names and settings that could alter the peer file, device ordering, and reading a
 * peer file written by hand. The fixture's peers directory name contains a space and an
 * apostrophe, so every path the book writes must survive quoting.
 */
#include "connection/phonebook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hv::connection;

namespace {

class PppPhonebookTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The space and apostrophe exercise quoting of every path written into the peer file.
    QString peers = dir.filePath(QStringLiteral("peers dir's"));
    QString dev = dir.filePath(QStringLiteral("dev"));
    PppPhonebook book{peers, dev};

    static DialEntry wizardEntry() {
        DialEntry e;
        e.name = QStringLiteral("Halvoran Dialer");
        e.deviceName = QStringLiteral("ttyUSB0");
        e.deviceType = QStringLiteral("modem");
        e.phoneNumber = QStringLiteral("0");
        e.userName = QStringLiteral("0");
        e.password = QStringLiteral("*");
        return e;
    }

    // An unreadable file yields "<missing>" rather than empty bytes, so content checks fail
    // visibly.
    QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

TEST_F(PppPhonebookTest, SavedEntriesReadBackWithEverySetting) {
    DialEntry specific = wizardEntry();
    // Quotes, backslashes, commas and spaces in these values must survive the round trip
    // unchanged.
    specific.name = QStringLiteral("Jo's \"fast\" line");
    specific.phoneNumber = QStringLiteral("9,555-0100");
    specific.userName = QStringLiteral("jo smith");
    specific.password = QStringLiteral("p\"w\\d 'x'");
    specific.terminalBeforeDialing = true;
    specific.useDefaultGateway = false;
    specific.requireEncryptedPassword = true;
    specific.specificIpAddress = true;
    specific.ipAddress = QStringLiteral("198.164.226.10");
    specific.specificNameServers = true;
    specific.primaryDns = QStringLiteral("10.0.0.1");
    specific.secondaryDns = QStringLiteral("10.0.0.2");
    specific.ipHeaderCompression = false;
    specific.softwareCompression = false;
    for (const DialEntry& e : {wizardEntry(), specific}) {
        SCOPED_TRACE(e.name.toStdString());
        ASSERT_TRUE(book.saveEntry(e).ok());
        auto back = book.readEntry(e.name);
        ASSERT_TRUE(back.ok()) << back.error().display().toStdString();
        EXPECT_EQ(*back, e);
        // Both files must carry only read and write for the owner, since they hold the
        // credentials.
        for (const QString& file : {book.peerFile(e.name), book.chatScript(e.name)}) {
            EXPECT_EQ(QFileInfo(file).permissions(),
                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                          QFileDevice::WriteUser);
        }
    }
    EXPECT_EQ(book.entryNames().valueOr({}),
              (QStringList{QStringLiteral("Halvoran Dialer"), specific.name}));
}

TEST_F(PppPhonebookTest, NoSettingReachesTheCommandLine) {
    // The connect command is run by a shell; echo stands in for the chat program.
    PppPhonebook book{peers, dev, QStringLiteral("/bin/echo")};
    DialEntry e = wizardEntry();
    // The name contains a shell quote and a command. The peer file must keep it as data.
    e.name = QStringLiteral("a'; touch pwned; '");
    e.userName = QStringLiteral("secret-user");
    e.password = QStringLiteral("secret-pass");
    e.phoneNumber = QStringLiteral("5550100");
    ASSERT_TRUE(book.saveEntry(e).ok());
    const QString peer = QString::fromUtf8(read(book.peerFile(e.name)));
    QString connect;
    for (const QString& line : peer.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("connect ")))
            connect = line;
    }
    // Credentials and the number stay out of the connect line. The number is in the chat script
    // instead.
    EXPECT_FALSE(connect.contains(QStringLiteral("secret")));
    EXPECT_FALSE(connect.contains(QStringLiteral("5550100")));
    // The option's word as pppd reads it, then run by the shell as pppd runs it.
    ASSERT_TRUE(connect.startsWith(QStringLiteral("connect \"")) &&
                connect.endsWith(QLatin1Char('"')));
    QString command;
    // Drops the 9 characters of `connect "` and the closing quote.
    const QString quoted = connect.mid(9, connect.size() - 10);
    // A backslash escapes the following character, as pppd reads quoted words.
    for (qsizetype i = 0; i < quoted.size(); ++i)
        command += quoted[i] == QLatin1Char('\\') ? quoted[++i] : quoted[i];
    QProcess shell;
    shell.setWorkingDirectory(dir.path());
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    ASSERT_TRUE(shell.waitForFinished());
    // echo prints exactly "-v -f" and the script path, so the command ran as one program with
    // those arguments despite the apostrophe in the path.
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()),
              QStringLiteral("-v -f ") + book.chatScript(e.name) + QLatin1Char('\n'));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("pwned"))));
    EXPECT_TRUE(read(book.chatScript(e.name)).contains("ATDT5550100"));
}

TEST_F(PppPhonebookTest, RefusesSettingsThatCouldChangeThePeerFile) {
    struct Case {
        DialEntry entry;
        int number;
    };
    // Each case starts from the valid wizard entry and changes one field.
    auto with = [](auto change) {
        DialEntry e = wizardEntry();
        change(e);
        return e;
    };
    const Case cases[] = {
        {with([](DialEntry& e) { e.name = QStringLiteral("../escape"); }),
         PhonebookError::InvalidName},
        {with([](DialEntry& e) { e.name = QStringLiteral(".hidden"); }),
         PhonebookError::InvalidName},
        {with([](DialEntry& e) { e.name.clear(); }), PhonebookError::InvalidName},
        {with([](DialEntry& e) { e.userName = QStringLiteral("x\nconnect /bin/sh"); }),
         PhonebookError::InvalidSetting},
        {with([](DialEntry& e) { e.password = QStringLiteral("x\rplugin evil.so"); }),
         PhonebookError::InvalidSetting},
        {with([](DialEntry& e) { e.phoneNumber = QStringLiteral("1\"\nSAY \"x"); }),
         PhonebookError::InvalidSetting},
        {with([](DialEntry& e) { e.deviceName = QStringLiteral("../sda"); }),
         PhonebookError::InvalidSetting},
        {with([](DialEntry& e) {
             e.specificIpAddress = true;
             e.ipAddress = QStringLiteral("256.1.1.1");
         }),
         PhonebookError::MalformedAddress},
        {with([](DialEntry& e) {
             e.specificNameServers = true;
             e.primaryDns = QString();
         }),
         PhonebookError::MalformedAddress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.name.toStdString());
        const auto s = book.saveEntry(c.entry);
        ASSERT_FALSE(s.ok());
        // number is the PhonebookError code the refusal carries, and every refusal also has text.
        EXPECT_EQ(s.error().number, c.number);
        EXPECT_FALSE(s.error().text.isEmpty());
    }
    // The fallback is non-empty, so a failing entryNames cannot pass as an empty list.
    EXPECT_TRUE(book.entryNames().valueOr({QStringLiteral("x")}).isEmpty());
    // The "../escape" name must not have created a file beside the peers directory.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("escape"))));
}

// Only the ttyACM, ttyS and ttyUSB files with a numeric suffix are listed. tty0, a bare ttyS, null
// and sda are left out. Numbers sort numerically, so ttyS2 comes before ttyS10, and every device
// is a modem.
TEST_F(PppPhonebookTest, ListsSerialDevicesInNumericOrder) {
    QDir().mkpath(dev);
    for (const char* name :
         {"ttyS10", "ttyS2", "ttyS0", "ttyUSB0", "ttyACM1", "tty0", "null", "sda", "ttyS"})
        QFile(QDir(dev).filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
    QStringList names;
    for (const DialDevice& d : book.devices().valueOr({})) {
        names << d.name;
        EXPECT_EQ(d.type, QStringLiteral("modem"));
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("ttyACM1"), QStringLiteral("ttyS0"),
                                  QStringLiteral("ttyS2"), QStringLiteral("ttyS10"),
                                  QStringLiteral("ttyUSB0")}));
}

// The phone number comes from chat's -T argument, which the script uses as \T. The device comes
// from the /dev line, and defaultroute sets useDefaultGateway.
TEST_F(PppPhonebookTest, ReadsCredentialsOfAnEntryMadeElsewhere) {
    const QString scripts = dir.filePath(QStringLiteral("chatscripts"));
    QDir().mkpath(peers);
    QDir().mkpath(scripts);
    QFile chat(QDir(scripts).filePath(QStringLiteral("provider")));
    ASSERT_TRUE(chat.open(QIODevice::WriteOnly));
    chat.write("ABORT BUSY\n'' ATZ\nOK-AT-OK \"ATDT\\T\"\nCONNECT \\d\\c\n");
    chat.close();
    QFile peer(QDir(peers).filePath(QStringLiteral("provider")));
    ASSERT_TRUE(peer.open(QIODevice::WriteOnly));
    peer.write(
        ("# example\nuser \"myname@isp\"\npassword \"s3cret\"\nconnect \"/usr/sbin/chat -v -f " +
         chat.fileName().toUtf8() +
         " -T 5551234\"\n/dev/ttyS1\n115200\nnoipdefault\ndefaultroute\n"));
    peer.close();
    auto e = book.readEntry(QStringLiteral("provider"));
    ASSERT_TRUE(e.ok());
    EXPECT_EQ(e->userName, QStringLiteral("myname@isp"));
    EXPECT_EQ(e->password, QStringLiteral("s3cret"));
    EXPECT_EQ(e->phoneNumber, QStringLiteral("5551234"));
    EXPECT_EQ(e->deviceName, QStringLiteral("ttyS1"));
    EXPECT_TRUE(e->useDefaultGateway);
    EXPECT_FALSE(book.readEntry(QStringLiteral("missing")).ok());
}

} // namespace
