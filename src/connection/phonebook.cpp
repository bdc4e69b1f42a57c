/*
 * Keeps dial-up entries as pppd peer files plus chat scripts in one peers folder. saveEntry
 * validates an entry, then writes its chat script and its peer file, each replaced in one step
 * with owner-only permissions. readEntry parses a peer file back: it takes pppd options from the
 * quoted words, takes the fields pppd has no option for from "# halvoran-" comment lines, and
 * recovers the phone number from the connect command or its chat script. entryNames lists the
 * peers folder, devices lists the serial devices, and removeEntry deletes both files. Names
 * failing validEntryName are never written, read, listed or removed.
 */
#include "connection/phonebook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace hv::connection {

namespace {

constexpr char MetaPrefix[] = "# halvoran-";
// Reads stop at 64 KiB; anything past that is cut off.
constexpr qint64 LargestReadFile = 64 * 1024;

Error invalid(int number, const QString& text) {
    return Error{number, text};
}

// Control characters are codes below 32 plus DEL (127), including newline and tab. A newline in a
// value would split a line of the peer file.
bool hasControl(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 32 || c.unicode() == 127)
            return true;
    }
    return false;
}

// Names become file names in the peers folder: nonempty, at most 64 characters, no control
// characters, no slash and no leading dot. A name may not end in ".chat", the ending of this
// class's chat scripts, or in "~".
bool validEntryName(const QString& name) {
    return !name.isEmpty() && name.size() <= 64 && !hasControl(name) &&
           !name.contains(QLatin1Char('/')) && !name.startsWith(QLatin1Char('.')) &&
           !name.endsWith(QLatin1String(".chat")) && !name.endsWith(QLatin1Char('~'));
}

bool validDeviceName(const QString& name) {
    // The first character cannot be a dot, so "." and ".." fail. "ttyUSB0" matches; "../x" does
    // not.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9_.-]*$"));
    return re.match(name).hasMatch();
}

bool validPhoneNumber(const QString& number) {
    // Accepts digits and the listed dial characters, and also the empty string. "9,555-1234"
    // passes; "555;x" fails.
    static const QRegularExpression re(QStringLiteral("^[0-9*#,+()PTWptw !@-]*$"));
    return re.match(number).hasMatch();
}

// A blank or whitespace-only value becomes NoAddress; anything else is trimmed.
QString orNoAddress(const QString& text) {
    return text.trimmed().isEmpty() ? QString::fromUtf16(NoAddress) : text.trimmed();
}

// Words as they are read, a character at a time.
class WordList {
public:
    // inWord_ records that a word has started even if it has no characters yet, so end() still
    // emits a quoted empty word "".
    void add(QChar c) {
        word_ += c;
        inWord_ = true;
    }
    // An empty quoted word counts too.
    void open() { inWord_ = true; }
    void end() {
        if (inWord_)
            words_ << word_;
        word_.clear();
        inWord_ = false;
    }
    bool inWord() const { return inWord_; }
    QStringList take() {
        end();
        return std::move(words_);
    }

private:
    QStringList words_;
    QString word_;
    bool inWord_ = false;
};

// Words of one options line: blanks separate, "..." quotes with backslash escapes, # comments.
QStringList pppWords(const QString& line) {
    WordList words;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < line.size())
                words.add(line[++i]);
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                words.add(c);
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            words.open();
        } else if (c == QLatin1Char('#') && !words.inWord()) {
            break;
        } else if (c.isSpace()) {
            words.end();
        } else {
            words.add(c);
        }
    }
    return words.take();
}

// Arguments of a shell command as simple scripts write them: '...' and "..." quoting.
QStringList shellWords(const QString& command) {
    WordList words;
    QChar quote;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else if (quote == QLatin1Char('"') && c == QLatin1Char('\\') && i + 1 < command.size())
                words.add(command[++i]);
            else
                words.add(c);
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            words.open();
        } else if (c == QLatin1Char('\\') && i + 1 < command.size()) {
            words.add(command[++i]);
        } else if (c.isSpace()) {
            words.end();
        } else {
            words.add(c);
        }
    }
    return words.take();
}

// A missing path, a directory and a file that cannot be opened all report EntryNotFound.
Result<QByteArray> readSmallFile(const QString& path) {
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return invalid(PhonebookError::EntryNotFound,
                       QStringLiteral("The phone book entry was not found."));
    return f.read(LargestReadFile);
}

// Replaces path with bytes as one step; the file is readable and writable by its owner only.
Status writePrivateFile(const QString& path, const QByteArray& bytes) {
    const Error failed{PhonebookError::CannotWrite,
                       QStringLiteral("The phone book could not be written.")};
    // The temporary file sits beside the target, so rename replaces the target within one folder.
    QByteArray templ = QFile::encodeName(path) + ".tmp-XXXXXX";
    const int fd = ::mkostemp(templ.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        return failed;
    qint64 done = 0;
    // Writes until every byte is out and retries after EINTR. A zero-length or failed write ends
    // the loop, and the size check below then fails the save.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    const bool ok = done == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    // On any failure the temporary file is removed, so the target keeps either its old contents or
    // the complete new ones.
    if (!ok || ::rename(templ.constData(), QFile::encodeName(path).constData()) != 0) {
        ::unlink(templ.constData());
        return failed;
    }
    return {};
}

// Checks the name, device, phone number, credentials and then the addresses, returning the first
// error. WINS addresses are always checked. A blank secondary DNS or WINS value is checked as
// NoAddress, and the IP and DNS addresses only when their flags are set.
Status checkEntry(const DialEntry& e) {
    if (!validEntryName(e.name))
        return invalid(PhonebookError::InvalidName,
                       QStringLiteral("The name of the entry is not valid."));
    if (!validDeviceName(e.deviceName) || hasControl(e.deviceType))
        return invalid(PhonebookError::InvalidSetting, QStringLiteral("The device is not valid."));
    if (!validPhoneNumber(e.phoneNumber))
        return invalid(PhonebookError::InvalidSetting,
                       QStringLiteral("The phone number is not valid."));
    if (hasControl(e.userName) || hasControl(e.password))
        return invalid(PhonebookError::InvalidSetting,
                       QStringLiteral("The user name or password is not valid."));
    QStringList addresses{orNoAddress(e.primaryWins), orNoAddress(e.secondaryWins)};
    if (e.specificIpAddress)
        addresses << e.ipAddress;
    if (e.specificNameServers)
        addresses << e.primaryDns << orNoAddress(e.secondaryDns);
    for (const QString& a : addresses) {
        if (!isDottedAddress(a))
            return invalid(PhonebookError::MalformedAddress,
                           QStringLiteral("An IP address is not valid."));
    }
    return {};
}

QString peerText(const DialEntry& e, const QString& devicePath, const QString& connect) {
    QStringList lines;
    lines << QStringLiteral(
        "# Dial-up entry made by Halvoran; its dial-in details are supplied when it dials.");
    lines << devicePath << QStringLiteral("115200") << QStringLiteral("modem")
          << QStringLiteral("crtscts") << QStringLiteral("lock");
    lines << QStringLiteral("connect ") + pppQuote(connect);
    lines << QStringLiteral("user ") + pppQuote(e.userName);
    if (!e.password.isEmpty())
        lines << QStringLiteral("password ") + pppQuote(e.password);
    lines << (e.specificIpAddress ? e.ipAddress.trimmed() + QLatin1Char(':')
                                  : QStringLiteral("noipdefault"));
    if (!e.specificNameServers)
        lines << QStringLiteral("usepeerdns");
    if (e.useDefaultGateway)
        lines << QStringLiteral("defaultroute");
    if (!e.ipHeaderCompression)
        lines << QStringLiteral("novj");
    if (!e.softwareCompression)
        lines << QStringLiteral("nobsdcomp") << QStringLiteral("nodeflate");
    if (e.requireEncryptedPassword)
        lines << QStringLiteral("refuse-pap");
    // Metadata flags are "1" or "0", and readEntry compares each with "1".
    const auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    const QString meta = QLatin1String(MetaPrefix);
    lines << meta + QStringLiteral("device-type ") + e.deviceType;
    lines << meta + QStringLiteral("terminal ") + flag(e.terminalBeforeDialing) + QLatin1Char(' ') +
                 flag(e.terminalAfterDialing);
    // With name servers off, both address slots hold NoAddress, so the line still has the four
    // words readEntry requires.
    lines << meta + QStringLiteral("name-servers ") + flag(e.specificNameServers) +
                 QLatin1Char(' ') +
                 (e.specificNameServers ? e.primaryDns.trimmed() : QString::fromUtf16(NoAddress)) +
                 QLatin1Char(' ') +
                 (e.specificNameServers ? orNoAddress(e.secondaryDns)
                                        : QString::fromUtf16(NoAddress));
    lines << meta + QStringLiteral("wins ") + orNoAddress(e.primaryWins) + QLatin1Char(' ') +
                 orNoAddress(e.secondaryWins);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The number goes in unquoted after ATDT, and validPhoneNumber allows no quote characters. For
// "5551234" the dial line is OK "ATDT5551234".
QString chatText(const QString& phoneNumber) {
    return QStringLiteral("ABORT \"BUSY\"\nABORT \"NO CARRIER\"\nABORT \"NO DIALTONE\"\n"
                          "ABORT \"NO ANSWER\"\nABORT \"ERROR\"\nTIMEOUT 60\n"
                          "\"\" \"ATZ\"\nOK \"ATDT") +
           phoneNumber + QStringLiteral("\"\nCONNECT \"\"\n");
}

// The number dialled by a chat script, or by chat's -T argument when the script says \T.
QString dialledNumber(const QString& connect) {
    const QStringList args = shellWords(connect);
    QString script, t;
    // Takes "-f" and "-T" from any position; when one appears more than once, the last value wins.
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("-f"))
            script = args[i + 1];
        else if (args[i] == QLatin1String("-T"))
            t = args[i + 1];
    }
    QString text;
    if (!script.isEmpty()) {
        if (auto bytes = readSmallFile(script))
            text = QString::fromUtf8(*bytes);
    } else {
        text = connect;
    }
    // Captures what follows ATD, ATDT or ATDP, in any case, up to a quote, apostrophe or blank. On
    // chatText's script for "5551234" it captures 5551234.
    static const QRegularExpression dial(QStringLiteral("ATD[TP]?([^\"'\\s]*)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = dial.match(text);
    // With no dial command found, the -T value is returned, or an empty string when there is none.
    if (!m.hasMatch())
        return t;
    const QString number = m.captured(1);
    // "\T" in a script stands for chat's -T argument, so that argument becomes the number.
    return number == QLatin1String("\\T") ? t : number;
}

} // namespace

bool isDialablePhoneNumber(const QString& number) {
    return validPhoneNumber(number);
}

QString chatScriptText(const QString& phoneNumber) {
    return chatText(phoneNumber);
}

bool isDottedAddress(const QString& text) {
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || p.isEmpty() || p.size() > 3 || v < 0 || v > 255 || !p.front().isDigit())
            return false;
    }
    return true;
}

PppPhonebook::PppPhonebook(QString peersFolder, QString deviceFolder, QString chatProgram)
    : peers_(std::move(peersFolder)), devices_(std::move(deviceFolder)),
      chat_(std::move(chatProgram)) {}

QString PppPhonebook::peerFile(const QString& name) const {
    return QDir(peers_).filePath(name);
}

// For example, "My ISP" gives "My%20ISP.chat" in the peers folder.
QString PppPhonebook::chatScript(const QString& name) const {
    // Percent-encoded so the script's path needs no more than plain shell quoting.
    return QDir(peers_).filePath(QString::fromLatin1(QUrl::toPercentEncoding(name)) +
                                 QStringLiteral(".chat"));
}

// A missing folder gives an empty list rather than an error. validEntryName drops the ".chat"
// scripts, and the ".tmp-" check drops leftover temporary files from writePrivateFile.
Result<QStringList> PppPhonebook::entryNames() const {
    QDir dir(peers_);
    if (!dir.exists())
        return QStringList();
    QStringList names;
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString name = info.fileName();
        if (validEntryName(name) && !name.contains(QLatin1String(".tmp-")))
            names << name;
    }
    return names;
}

// QDir::System is included because device nodes are not regular files. Only ttyS, ttyUSB and
// ttyACM names ending in digits are listed, each typed "modem".
Result<QList<DialDevice>> PppPhonebook::devices() const {
    static const QRegularExpression serial(QStringLiteral("^tty(S|USB|ACM)[0-9]+$"));
    QStringList names;
    for (const QString& name :
         QDir(devices_).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        if (serial.match(name).hasMatch())
            names << name;
    }
    // ttyS2 before ttyS10.
    const auto key = [](const QString& name) {
        // Splits "ttyUSB10" into ("ttyUSB", 10), so the numbers compare as integers rather than as
        // text.
        const qsizetype digits = name.indexOf(QRegularExpression(QStringLiteral("[0-9]+$")));
        return std::pair(name.left(digits), name.mid(digits).toInt());
    };
    std::sort(names.begin(), names.end(),
              [&](const QString& a, const QString& b) { return key(a) < key(b); });
    QList<DialDevice> out;
    for (const QString& name : names)
        out << DialDevice{name, QStringLiteral("modem")};
    return out;
}

// Fields keep DialEntry's defaults, except deviceType, which starts as "modem", and
// useDefaultGateway, which starts false; options found below override these.
Result<DialEntry> PppPhonebook::readEntry(const QString& name) const {
    if (!validEntryName(name))
        return invalid(PhonebookError::InvalidName,
                       QStringLiteral("The name of the entry is not valid."));
    auto bytes = readSmallFile(peerFile(name));
    if (!bytes)
        return bytes.error();
    DialEntry e;
    e.name = name;
    e.deviceType = QStringLiteral("modem");
    e.useDefaultGateway = false;
    QString connect;
    for (const QString& line : QString::fromUtf8(*bytes).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String(MetaPrefix))) {
            // Metadata lines split on single spaces. A line whose word count does not match its
            // key is ignored, which also leaves that key's fields at their defaults.
            const QStringList w = line.mid(qsizetype(sizeof(MetaPrefix) - 1))
                                      .split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (w.size() == 2 && w[0] == QLatin1String("device-type")) {
                e.deviceType = w[1];
            } else if (w.size() == 3 && w[0] == QLatin1String("terminal")) {
                e.terminalBeforeDialing = w[1] == QLatin1String("1");
                e.terminalAfterDialing = w[2] == QLatin1String("1");
            } else if (w.size() == 4 && w[0] == QLatin1String("name-servers")) {
                e.specificNameServers = w[1] == QLatin1String("1");
                e.primaryDns = w[2];
                e.secondaryDns = w[3];
            } else if (w.size() == 3 && w[0] == QLatin1String("wins")) {
                e.primaryWins = w[1];
                e.secondaryWins = w[2];
            }
            continue;
        }
        const QStringList w = pppWords(line);
        if (w.isEmpty())
            continue;
        const QString& option = w[0];
        // A lone word starting with "/" or "tty" is the device, and only its file name is kept:
        // "/dev/ttyS0" gives "ttyS0".
        if (w.size() == 1 &&
            (option.startsWith(QLatin1Char('/')) || option.startsWith(QLatin1String("tty")))) {
            e.deviceName = QFileInfo(option).fileName();
        } else if (option == QLatin1String("user") && w.size() > 1) {
            e.userName = w[1];
        } else if (option == QLatin1String("password") && w.size() > 1) {
            e.password = w[1];
        } else if (option == QLatin1String("connect") && w.size() > 1) {
            connect = w[1];
        } else if (option == QLatin1String("defaultroute")) {
            e.useDefaultGateway = true;
        } else if (option == QLatin1String("novj")) {
            e.ipHeaderCompression = false;
        } else if (option == QLatin1String("nobsdcomp") || option == QLatin1String("nodeflate") ||
                   option == QLatin1String("noccp")) {
            e.softwareCompression = false;
        } else if (option == QLatin1String("refuse-pap")) {
            e.requireEncryptedPassword = true;
        } else if (w.size() == 1 && option.endsWith(QLatin1Char(':')) &&
                   isDottedAddress(option.chopped(1))) {
            e.specificIpAddress = true;
            e.ipAddress = option.chopped(1);
        }
    }
    // The number is worked out after all lines are read, so the last connect line counts.
    e.phoneNumber = dialledNumber(connect);
    return e;
}

Status PppPhonebook::saveEntry(const DialEntry& entry) {
    if (Status s = checkEntry(entry); !s)
        return s;
    if (!QDir().mkpath(peers_))
        return invalid(PhonebookError::CannotWrite,
                       QStringLiteral("The phone book could not be written."));
    const QString script = chatScript(entry.name);
    // The chat program and script path are shell-quoted for the connect command, and the device
    // path is quoted for pppd.
    const QString connect = shellQuote(chat_) + QStringLiteral(" -v -f ") + shellQuote(script);
    const QString devicePath = pppQuote(QDir(devices_).filePath(entry.deviceName));
    // The script first: a peer file never names a script that is not there.
    if (Status s = writePrivateFile(script, chatText(entry.phoneNumber).toUtf8()); !s)
        return s;
    // If this write fails, the new chat script stays, and any existing peer file keeps its old
    // contents.
    return writePrivateFile(peerFile(entry.name), peerText(entry, devicePath, connect).toUtf8());
}

// The peer file is removed first, and a failure there stops the removal. The chat script's removal
// result is ignored, so a missing script is not an error.
Status PppPhonebook::removeEntry(const QString& name) {
    if (!validEntryName(name) || !QFileInfo(peerFile(name)).isFile())
        return invalid(PhonebookError::EntryNotFound,
                       QStringLiteral("The phone book entry was not found."));
    if (!QFile::remove(peerFile(name)))
        return invalid(PhonebookError::CannotWrite,
                       QStringLiteral("The phone book could not be written."));
    QFile::remove(chatScript(name));
    return {};
}

// Escapes backslash and double quote and wraps the text in double quotes, which pppWords undoes.
// For example, a"b becomes "a\"b".
QString pppQuote(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// Each ' becomes '\'' (close the quote, add an escaped quote, reopen), so it's becomes 'it'\''s',
// which shellWords reads back as it's.
QString shellQuote(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

} // namespace hv::connection
