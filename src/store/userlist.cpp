/*
 * Builds, parses, reads and writes the tab-separated user-list lines: userListLine joins the four
 * fields, parseUserListLine splits them back, and the read and write helpers pass the lines
 * through the line codec.
 */
#include "store/userlist.h"

#include "store/layout.h"
#include "store/linecodec.h"

namespace hv::store {

QString userListLine(const UserListEntry& entry, bool padded) {
    const QChar tab(u'\t');
    const QString line =
        entry.number + tab + entry.name + tab + entry.password + tab + entry.deleted;
    return padded ? line.leftJustified(PaddedUserLineWidth, QLatin1Char(' ')) : line;
}

UserListEntry parseUserListLine(const QString& decoded) {
    const QString line = decoded.trimmed();
    UserListEntry entry;
    // deleted starts empty here, so a line with fewer than three tabs leaves it empty rather than
    // "NO": 7, ann and h separated by two tabs give number 7, name ann, password h and no deleted
    // flag.
    entry.deleted.clear();
    QString* fields[] = {&entry.number, &entry.name, &entry.password};
    qsizetype from = 0;
    for (QString* f : fields) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'), from);
        *f = line.mid(from, tab < 0 ? -1 : tab - from);
        if (tab < 0)
            return entry;
        from = tab + 1;
    }
    entry.deleted = line.mid(from);
    return entry;
}

Result<QList<UserListEntry>> readUserList(const Storage& users) {
    auto lines = readEncodedLines(users, str(Name::UserList));
    if (!lines)
        return lines.error();
    QList<UserListEntry> list;
    for (const QString& line : *lines)
        list << parseUserListLine(line);
    return list;
}

Status appendUserListLine(const Storage& users, const UserListEntry& entry, bool padded) {
    const QString name = str(Name::UserList);
    // Opens the list when it exists and creates it otherwise, then writes the encoded line after
    // everything already there.
    auto stream = users.exists(name) ? users.openStream(name, Mode::ReadWriteExclusive)
                                     : users.createStream(name, Mode::CreateReadWrite);
    if (!stream)
        return stream.error();
    if (Status s = stream->seekToEnd(); !s)
        return s;
    return stream->putString(LineEncode(userListLine(entry, padded)));
}

Status writeUserList(const Storage& users, const QList<UserListEntry>& entries) {
    QStringList lines;
    for (const UserListEntry& e : entries)
        lines << userListLine(e, false);
    return writeEncodedLines(users, str(Name::UserList), lines);
}

// A linear scan with exact, case-sensitive comparison; duplicates after the first are never
// returned.
std::optional<UserListEntry> findUser(const QList<UserListEntry>& list, const QString& name) {
    for (const UserListEntry& e : list) {
        if (e.name == name)
            return e;
    }
    return std::nullopt;
}

} // namespace hv::store
