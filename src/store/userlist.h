#pragma once

#include "core/error.h"
#include "store/storage.h"

#include <QList>
#include <QString>

#include <optional>

namespace hv::store {

// One line of Users/UserList, decoded: number, name, password hash and the deleted flag.
struct UserListEntry {
    QString number;
    QString name;
    QString password; // an Argon2id hash string
    QString deleted = QStringLiteral("NO");
    friend bool operator==(const UserListEntry&, const UserListEntry&) = default;
};

// The wizard pads its line with blanks to this width; the user editor does not pad.
inline constexpr int PaddedUserLineWidth = 40;

// The decoded line; padded on the right with blanks to 40 characters when asked.
QString userListLine(const UserListEntry& entry, bool padded);
// Fields of a decoded line, padded or not: trimmed, then split at the first three tabs.
UserListEntry parseUserListLine(const QString& decoded);

// Every line of the user list, in stored order.
Result<QList<UserListEntry>> readUserList(const Storage& users);
// Appends one encoded line to the user list (created when missing).
Status appendUserListLine(const Storage& users, const UserListEntry& entry, bool padded);
// Recreates the user list with these lines, unpadded.
Status writeUserList(const Storage& users, const QList<UserListEntry>& entries);
// The first entry whose name is exactly name (case counts), as the login searches.
std::optional<UserListEntry> findUser(const QList<UserListEntry>& list, const QString& name);

} // namespace hv::store
