#include "session/sessionstate.h"

namespace hv::session {

namespace {

// "host:port" or "host"; 80 when no port is named.
void split(const QString& entry, QString& host, int& port) {
    const int colon = entry.indexOf(QLatin1Char(':'));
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
    if (!text.contains(QLatin1Char(';'))) {
        split(text, out.host[0], out.port[0]);
        out.host[1] = out.host[0];
        out.port[1] = out.port[0];
        out.set = {true, true};
        return out;
    }
    const char* keys[] = {"http=", "ftp="};
    for (int i = 0; i < 2; ++i) {
        const QLatin1String key(keys[i]);
        const int at = text.indexOf(key);
        if (at < 0)
            continue;
        const int from = at + key.size();
        const int end = text.indexOf(QLatin1Char(';'), from);
        split(text.mid(from, end < 0 ? -1 : end - from), out.host[size_t(i)], out.port[size_t(i)]);
        out.set[size_t(i)] = true;
    }
    return out;
}

} // namespace hv::session
