/*
 * Converts the Internet settings between their stores and the model the window edits.
 * loadInternetSettings reads the network lines from the system file and the three proxy values
 * from one registry key, then parses ProxyServer and ProxyOverride into ProxyFields.
 * checkInternetSettings refuses a save whose passwords differ, whose ports are bad, or that dials
 * without an entry. saveInternetSettings builds the proxy text again, rewrites and commits the
 * stream, and only then writes the registry. The load and text helpers come in pairs: one parses a
 * stored string into ProxyFields, the other builds the string back.
 */
#include "connection/internetsettings.h"

#include "platform/registry.h"
#include "store/modes.h"
#include "store/storage.h"

namespace hv::connection {

namespace {

// Row order; index 0 (http) also holds the single server when sameForAll is set.
constexpr const char* Labels[ProxyRowCount] = {"http", "https", "ftp", "gopher", "socks"};
const QString Local = QStringLiteral("<local>");

QString key() {
    return QString::fromUtf16(platform::InternetSettingsKey);
}

// "host:port" into its parts; a missing port is 80, the port the browser engine assumes.
ProxyRow splitServer(const QString& entry) {
    // Only the first colon splits. "host:81" gives ("host", "81"), while "a:b:c" gives ("a",
    // "b:c"), whose port portProblem later rejects.
    const qsizetype colon = entry.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {entry, QStringLiteral("80")};
    return {entry.left(colon), entry.mid(colon + 1)};
}

// An empty port writes just the server, so a row saved with no port reads back with port 80.
QString joinServer(const ProxyRow& row) {
    return row.port.isEmpty() ? row.server : row.server + QLatin1Char(':') + row.port;
}

// Writes -1 for true. isSet accepts "-1" or "1" after trimming; anything else, including an empty
// or missing line, reads as false.
QString flag(bool on) {
    return on ? QStringLiteral("-1") : QStringLiteral("0");
}
bool isSet(const QString& line) {
    const QString v = line.trimmed();
    return v == QLatin1String("-1") || v == QLatin1String("1");
}

} // namespace

// No range check: row must be 0 to ProxyRowCount - 1.
QString proxyLabel(int row) {
    return QLatin1String(Labels[row]);
}

// All rows are cleared first, so a protocol absent from text ends with an empty row. enabled,
// exceptions and local are left as they were.
void loadProxyServer(const QString& text, ProxyFields& fields) {
    fields.rows = {};
    // A single protocol entry has no ";" either, but its "=" says it is not a server for all.
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('='))) {
        fields.sameForAll = true;
        // An empty value stays empty: a made-up port would later be written as ":80".
        if (text.isEmpty())
            return;
        const ProxyRow row = splitServer(text);
        // Only the first four rows take the shared server; the socks row stays empty. For example,
        // "proxy:8080" gives http, https, ftp and gopher each ("proxy", "8080").
        for (int i = 0; i < 4; ++i)
            fields.rows[size_t(i)] = row;
        return;
    }
    fields.sameForAll = false;
    // Whole entries are compared, so "http=" never matches inside another entry.
    for (const QString& entry : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // An entry without "=" is skipped, so "a;http=b" keeps only the http row.
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString label = entry.left(eq).trimmed();
        for (int i = 0; i < ProxyRowCount; ++i) {
            // The first entry for a label wins, so "http=a;http=b" keeps a. Labels are trimmed but
            // the server part is not.
            if (label == QLatin1String(Labels[i]) && fields.rows[size_t(i)].server.isEmpty())
                fields.rows[size_t(i)] = splitServer(entry.mid(eq + 1));
        }
    }
}

// With sameForAll, only row 0 is written, as a bare "host[:port]". Otherwise each row with a
// server becomes "label=host[:port]", and the entries are joined by ";". For example, http ("a",
// "81") and ftp ("b", "") give "http=a:81;ftp=b".
QString proxyServerText(const ProxyFields& fields) {
    if (fields.sameForAll)
        return fields.rows[0].server.isEmpty() ? QString() : joinServer(fields.rows[0]);
    QStringList entries;
    for (int i = 0; i < ProxyRowCount; ++i) {
        const ProxyRow& row = fields.rows[size_t(i)];
        if (!row.server.isEmpty())
            entries << QLatin1String(Labels[i]) + QLatin1Char('=') + joinServer(row);
    }
    return entries.join(QLatin1Char(';'));
}

// Removes every entry that trims to "<local>", and sets local if at least one was there.
// "*.lan;<local>" gives exceptions "*.lan" with local set. Empty text gives exceptions "" with
// local off.
void loadProxyOverride(const QString& text, ProxyFields& fields) {
    QStringList entries = text.split(QLatin1Char(';'));
    const qsizetype before = entries.size();
    entries.removeIf([](const QString& e) { return e.trimmed() == Local; });
    fields.local = entries.size() != before;
    fields.exceptions = entries.join(QLatin1Char(';'));
}

// "<local>" always goes last. With no exceptions the text is ";<local>", which loads back as empty
// exceptions with local set.
QString proxyOverrideText(const ProxyFields& fields) {
    return fields.local ? fields.exceptions + QLatin1Char(';') + Local : fields.exceptions;
}

// A first character of code 1 covers the raw-number form, and "1" after trimming covers the text
// form. An empty value or anything else means disabled.
bool proxyEnabledValue(const QString& stored) {
    return !stored.isEmpty() &&
           (stored[0].unicode() == 1 || stored.trimmed() == QLatin1String("1"));
}

QString proxyEnableText(bool enabled) {
    return enabled ? QStringLiteral("1") : QStringLiteral("0");
}

// value() returns an empty string for a missing line, and isSet reads that as false.
PlainLogon plainLogonFrom(const QStringList& linesAfterProxy) {
    return {isSet(linesAfterProxy.value(0)), isSet(linesAfterProxy.value(1))};
}

// Pads to two lines so both flags have a place; any lines after the second are kept.
void setPlainLogon(QStringList& linesAfterProxy, PlainLogon allowed) {
    while (linesAfterProxy.size() < 2)
        linesAfterProxy << QString();
    linesAfterProxy[0] = flag(allowed.mail);
    linesAfterProxy[1] = flag(allowed.news);
}

// The digit check refuses signs, spaces and other non-digits whatever toUInt accepts. "0" and
// "65536" fail the range check, and "8080" passes.
std::optional<QString> portProblem(const QString& what, const QString& text, bool emptyAllowed) {
    const QString t = text.trimmed();
    if (t.isEmpty() && emptyAllowed)
        return std::nullopt;
    bool ok = false;
    const uint port = t.toUInt(&ok);
    bool digits = !t.isEmpty();
    for (QChar c : t)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (ok && digits && port >= 1 && port <= 65535)
        return std::nullopt;
    return QStringLiteral("The %1 must be a whole number from 1 to 65535.").arg(what);
}

// A failed system-file read is returned unchanged. Registry reads have no error path, so missing
// values load as empty.
Result<InternetSettings> loadInternetSettings(const QString& systemFile,
                                              const platform::Registry& internet) {
    auto network = store::loadNetworkSettings(systemFile);
    if (!network)
        return network.error();
    InternetSettings s;
    s.network = *network;
    s.plainLogon = plainLogonFrom(s.network.laterLines);
    s.proxy.enabled = proxyEnabledValue(internet.valueAt(key(), QStringLiteral("ProxyEnable")));
    loadProxyServer(internet.valueAt(key(), QStringLiteral("ProxyServer")), s.proxy);
    loadProxyOverride(internet.valueAt(key(), QStringLiteral("ProxyOverride")), s.proxy);
    return s;
}

// Checks run in a fixed order and return only the first problem: the passwords, then the POP3,
// SMTP and NNTP ports (never empty), then the proxy ports, then the dialer. Each control string
// names the window control to fix, with "txtPPort(i)" for proxy row i.
std::optional<SaveProblem> checkInternetSettings(const InternetSettings& s,
                                                 const QString& password2) {
    if (s.network.DialPassword != password2)
        return SaveProblem{InternetText::passwordsDiffer(), QStringLiteral("txtDialinPassword")};
    const std::pair<const char*, const QString*> ports[] = {{"txtPOP3", &s.network.Pop3Port},
                                                            {"txtSMTP", &s.network.SmtpPort},
                                                            {"txtNNTP", &s.network.NntpPort}};
    const char* names[] = {"POP3 Port", "SMTP Port", "NNTP Port"};
    for (int i = 0; i < 3; ++i) {
        if (auto p = portProblem(QLatin1String(names[i]), *ports[i].second))
            return SaveProblem{*p, QLatin1String(ports[i].first)};
    }
    for (int i = 0; i < ProxyRowCount; ++i) {
        const ProxyRow& row = s.proxy.rows[size_t(i)];
        // Checks only rows that proxyServerText would write: row 0 alone under sameForAll,
        // otherwise rows that have a server. Their port may be empty.
        const bool written = s.proxy.sameForAll ? i == 0 : !row.server.isEmpty();
        if (!written)
            continue;
        if (auto p = portProblem(proxyLabel(i) + QStringLiteral(" proxy port"), row.port, true))
            return SaveProblem{*p, QStringLiteral("txtPPort(%1)").arg(i)};
    }
    // When dialsItself holds, an empty entry name is refused.
    if (s.network.dialsItself() && s.network.DialEntryName.isEmpty())
        return SaveProblem{InternetText::noDialer(), QStringLiteral("lstDialers")};
    return std::nullopt;
}

// Takes s by value, so the defaults and flags filled in below change only this copy.
Status saveInternetSettings(const QString& systemFile, platform::Registry& internet,
                            InternetSettings s) {
    // The texts are built once, and the same strings go into both the stream and the registry.
    const QString server = proxyServerText(s.proxy);
    const QString bypass = proxyOverrideText(s.proxy);
    auto root = store::StorageFile::open(systemFile, store::Mode::TransactedReadWrite);
    if (!root)
        return root.error();
    // Read again so that lines this window does not show survive the rewrite.
    auto stored = store::readNetworkSettings(*root);
    // If the reread fails, the laterLines from the loaded copy are used instead.
    if (stored)
        s.network.laterLines = stored->laterLines;
    s.network.hasProxyLines = true;
    // An empty DefaultForAllComputers is written as "0".
    if (s.network.DefaultForAllComputers.isEmpty())
        s.network.DefaultForAllComputers = QStringLiteral("0");
    // The stream stores the enable flag as "-1" or "0", while the registry gets "1" or "0" from
    // proxyEnableText.
    s.network.ProxyEnabled = flag(s.proxy.enabled);
    s.network.ProxyServer = server;
    s.network.ProxyBypass = bypass;
    // Runs after laterLines are reread, so the plain-logon flags are set on the stored lines and
    // the reread does not undo them.
    setPlainLogon(s.network.laterLines, s.plainLogon);
    // When this program does not dial, the entry name is replaced by store::NoEntryBySettings.
    if (!s.network.dialsItself())
        s.network.DialEntryName = QString::fromUtf16(store::NoEntryBySettings);
    // The registry is touched only after both the write and the commit succeed. A registry failure
    // after the commit leaves the stream saved.
    if (Status w = store::writeNetworkSettings(*root, s.network); !w.ok())
        return w;
    if (Status c = root->commit(); !c.ok())
        return c;

    // Values are written in this order and the first failure stops, leaving the earlier values
    // written.
    internet.setCurrentKey(key());
    const std::pair<QString, QString> values[] = {
        {QStringLiteral("ProxyEnable"), proxyEnableText(s.proxy.enabled)},
        {QStringLiteral("ProxyServer"), server},
        {QStringLiteral("ProxyOverride"), bypass}};
    for (const auto& [name, value] : values) {
        if (Status w = internet.setValue(name, value); !w.ok())
            return w;
    }
    return {};
}

namespace InternetText {
QString passwordsDiffer() {
    return QStringLiteral("The passwords entered are not the same.");
}
QString noDialer() {
    return QStringLiteral("You have selected 'Connect by Phone'\nBut there is no Dialer selected.");
}
QString noProxyServer() {
    return QStringLiteral("Connection by Proxy Server is ON but there is no proxy server entered.\n"
                          "The Web Browser will not operate properly without this entry.");
}
QString updated1() {
    return QStringLiteral("System Settings Updated.");
}
QString updated2() {
    return QStringLiteral("Changes will take effect next time Halvoran is started.");
}
QString notSelectedToChange() {
    return QStringLiteral("You have not selected a dialer to change.");
}
QString nothingToRemove() {
    return QStringLiteral("There is no dialer configuration to remove.");
}
QString confirmRemove() {
    return QStringLiteral("Are you sure you want to remove this dialer configuration ?");
}
} // namespace InternetText

} // namespace hv::connection
