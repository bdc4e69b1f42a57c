#pragma once

// The accounts as the user list shows them, and the removal of one account with its files.

#include "core/error.h"
#include "store/layout.h"
#include "store/userlist.h"

#include <QList>
#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcAdmin)

namespace hv::admin {

// One row of the user list: the number travels with the name through every sort.
struct UserRow {
    QString number;
    QString name;
    friend bool operator==(const UserRow&, const UserRow&) = default;
};

// Every account of the system file, in stored order.
Result<QList<UserRow>> LoadUserList(const store::Layout& layout);

// The rows sorted by the clicked column: 0 by number, 1 by name (ignoring case, then by number);
// any other column keeps the order.
QList<UserRow> sortUserRows(QList<UserRow> rows, int column);

enum class RemoveOutcome {
    Removed,
    LastAdministrator, // the only account that can still open the administration menu
    Locked,            // the list or the record could not be changed; nothing was
};

// Removes account n: its line (matched by number), its record, then its files; a file that
// cannot be deleted is left without a word. The list and the record change in one commit.
RemoveOutcome RemoveUser(const store::Layout& layout, const QString& number);

// Whether the stored record of account n gives it administrator rights.
bool isAdministrator(const store::Storage& users, const QString& number);

} // namespace hv::admin
