/*
 * Reads the account list from the Users storage of the system file, sorts its rows for display,
 * and removes one account. LoadUserList and RemoveUser each open the system file themselves, so no
 * call has to come first. RemoveUser asks isAdministrator about every listed account before
 * changing anything, and it deletes the per-account files only after the storage changes are
 * committed.
 */
#include "admin/accounts.h"

#include "store/userrecord.h"

#include <QCollator>
#include <QFile>

#include <algorithm>

Q_LOGGING_CATEGORY(lcAdmin, "halvoran.admin")

namespace hv::admin {

using namespace hv::store;

// Each step can fail (opening the file, opening the Users storage, reading the list), and that
// step's error is returned as it is, so a caller never gets a partial list.
Result<QList<UserRow>> LoadUserList(const Layout& layout) {
    auto root = StorageFile::open(layout.systemFile(), Mode::TransactedRead);
    if (!root)
        return root.error();
    auto users = root->openStorage(str(Name::Users), Mode::ReadExclusive);
    if (!users)
        return users.error();
    auto list = readUserList(*users);
    if (!list)
        return list.error();
    QList<UserRow> rows;
    rows.reserve(list->size());
    for (const UserListEntry& e : *list)
        rows.append({e.number, e.name});
    return rows;
}

// Both sorts are stable and read numbers with toLongLong, so "9" comes before "10", and text that
// is not a number counts as 0. The name sort uses numeric mode, so "user2" comes before "user10".
QList<UserRow> sortUserRows(QList<UserRow> rows, int column) {
    if (column == 0) {
        std::stable_sort(rows.begin(), rows.end(), [](const UserRow& a, const UserRow& b) {
            return a.number.toLongLong() < b.number.toLongLong();
        });
    } else if (column == 1) {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        collator.setNumericMode(true);
        std::stable_sort(rows.begin(), rows.end(), [&](const UserRow& a, const UserRow& b) {
            const int c = collator.compare(a.name, b.name);
            return c != 0 ? c < 0 : a.number.toLongLong() < b.number.toLongLong();
        });
    }
    return rows;
}

// A record that cannot be read or parsed counts as not an administrator.
bool isAdministrator(const Storage& users, const QString& number) {
    auto lines = readEncodedLines(users, number);
    if (!lines)
        return false;
    auto record = userRecordFromLines(*lines);
    return record && record->UserType == str(Administrator);
}

RemoveOutcome RemoveUser(const Layout& layout, const QString& number) {
    {
        auto root = StorageFile::open(layout.systemFile(), Mode::TransactedReadWrite);
        if (!root)
            return RemoveOutcome::Locked;
        auto users = root->openStorage(str(Name::Users), Mode::ReadWriteExclusive);
        if (!users)
            return RemoveOutcome::Locked;
        auto list = readUserList(*users);
        if (!list)
            return RemoveOutcome::Locked;
        // For example, if account 1 is the only administrator and account 2 is not, removing 1
        // gives LastAdministrator and nothing is written.
        if (isAdministrator(*users, number)) {
            const bool anotherAdministrator =
                std::any_of(list->cbegin(), list->cend(), [&](const UserListEntry& e) {
                    return e.number != number && isAdministrator(*users, e.number);
                });
            if (!anotherAdministrator)
                return RemoveOutcome::LastAdministrator;
        }
        QList<UserListEntry> kept;
        for (const UserListEntry& e : *list)
            if (e.number != number)
                kept.append(e);
        if (!writeUserList(*users, kept))
            return RemoveOutcome::Locked;
        if (users->exists(number) && !users->destroyElement(number))
            return RemoveOutcome::Locked;
        // Every failure above returns Locked before commit is reached.
        if (!root->commit()) {
            qCWarning(lcAdmin) << "removing account" << number << "could not be committed";
            return RemoveOutcome::Locked;
        }
    }
    // The inner block ends root and users before these deletions. The results of QFile::remove are
    // ignored, so a file left behind still gives Removed.
    for (const QString& path : {layout.userFile(number), layout.userFilesFile(number),
                                layout.userMailFile(number), layout.userDictionaryFile(number)})
        QFile::remove(path);
    qCInfo(lcAdmin) << "removed account" << number;
    return RemoveOutcome::Removed;
}

} // namespace hv::admin
