#pragma once

#include "admin/accounts.h"
#include "admin/forms/admincontext.h"

#include <QDialog>

#include <array>

class QPushButton;
class QTableWidget;

namespace hv::admin {

class frmUser;

// The accounts: add, change and remove them.
class frmUserList : public QDialog {
    Q_OBJECT
public:
    explicit frmUserList(AdminContext& context, QWidget* parent = nullptr);

    static constexpr int HelpContext = 40;

    std::array<QPushButton*, 5> cmdUsers{}; // Add, Remove, Change, Help, Exit
    QTableWidget* grdUserList;

    // Refills the grid from the stored list.
    void LoadUserList();
    void cmdUsersClick(int index);
    // The editor that is open, if any.
    frmUser* editor() const;

private:
    void addRows(const QList<UserRow>& rows);
    QList<UserRow> rows() const;
    void openEditor(const QString& number);
    void removeSelected();

    AdminContext& context_;
};

} // namespace hv::admin
