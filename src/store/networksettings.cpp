/*
 * Converts System/Network Settings between its stored lines and a NetworkSettings: the first ten
 * lines go through LineDecode and LineEncode, and later lines are kept as plain text. Parsing and
 * writing walk the same two field lists, so the order of each array is the line order. The read
 * and write helpers move those lines through an open system file root, and loadNetworkSettings
 * opens the file in TransactedRead mode only for the read.
 */
#include "store/networksettings.h"

#include "store/layout.h"
#include "store/linecodec.h"

namespace hv::store {

namespace {

template <class S> auto encodedFields(S& s) {
    return std::array{&s.ConnectionType,  &s.DialEntryName,  &s.DialUserName, &s.DialPassword,
                      &s.DialPhoneNumber, &s.AskDialDetails, &s.NewsServer,   &s.Pop3Port,
                      &s.SmtpPort,        &s.NntpPort};
}

template <class S> auto plainFields(S& s) {
    return std::array{&s.DefaultForAllComputers, &s.ProxyEnabled, &s.ProxyServer, &s.ProxyBypass};
}

} // namespace

Result<NetworkSettings> parseNetworkSettings(const QStringList& storedLines) {
    if (storedLines.size() < WizardNetworkLines)
        return Error{62, QStringLiteral("Input past end of file")};
    NetworkSettings s;
    int at = 0;
    for (QString* field : encodedFields(s)) {
        // The first line that fails to decode ends the parse with its conversion error, and no
        // partly filled settings are returned.
        auto decoded = LineDecode(storedLines[at++]);
        if (!decoded)
            return decoded.error();
        *field = *decoded;
    }
    if (storedLines.size() > WizardNetworkLines) {
        s.hasProxyLines = true;
        for (QString* field : plainFields(s))
            *field = at < storedLines.size() ? storedLines[at++] : QString();
        s.laterLines = storedLines.mid(at);
    }
    return s;
}

QStringList networkSettingsLines(const NetworkSettings& settings) {
    QStringList lines;
    for (const QString* field : encodedFields(settings))
        lines << LineEncode(*field);
    if (settings.hasProxyLines) {
        for (const QString* field : plainFields(settings))
            lines << *field;
        lines << settings.laterLines;
    }
    return lines;
}

Result<NetworkSettings> readNetworkSettings(const Storage& systemRoot) {
    auto lines = readLines(systemRoot, str(Path::NetworkSettings));
    if (!lines)
        return lines.error();
    return parseNetworkSettings(*lines);
}

Status writeNetworkSettings(const Storage& systemRoot, const NetworkSettings& settings) {
    return writeLines(systemRoot, str(Path::NetworkSettings), networkSettingsLines(settings));
}

Result<NetworkSettings> loadNetworkSettings(const QString& systemFilePath) {
    auto root = StorageFile::open(systemFilePath, Mode::TransactedRead);
    if (!root)
        return root.error();
    return readNetworkSettings(*root);
}

} // namespace hv::store
