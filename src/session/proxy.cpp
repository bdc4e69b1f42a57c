#include "session/sessionstate.h"

#include <QStringList>

namespace hv::session {

namespace {

// "host:port" or "host"; 80 when no port is named.
void split(const QString& entry, QString& host, int& port) {
    const qsizetype colon = entry.indexOf(QLatin1Char(':'));
    if (colon < 0) {
        host = entry;
        port = 80;
        return;
    }
    host = entry.left(colon);
    port = entry.mid(colon + 1).toInt();
}

} // namespace

ProxyServers ParseProxyServer(const QString& text) {
    ProxyServers out;
    const QString trimmed = text.trimmed();
    // One protocol's entry ("ftp=h:21") has no ";" but is still a list of one.
    if (!trimmed.contains(QLatin1Char(';')) && !trimmed.contains(QLatin1Char('='))) {
        split(trimmed, out.host[0], out.port[0]);
        out.host[1] = out.host[0];
        out.port[1] = out.port[0];
        out.set = {true, true};
        return out;
    }
    const QLatin1String keys[] = {QLatin1String("http="), QLatin1String("ftp=")};
    // Whole entries only: "https=" must not be read as "http=".
    for (const QString& raw : trimmed.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString entry = raw.trimmed();
        for (size_t i = 0; i < 2; ++i) {
            if (out.set[i] || !entry.startsWith(keys[i], Qt::CaseInsensitive))
                continue;
            split(entry.mid(keys[i].size()), out.host[i], out.port[i]);
            out.set[i] = !out.host[i].isEmpty();
        }
    }
    return out;
}

} // namespace hv::session
