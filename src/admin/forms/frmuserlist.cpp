/*
 * Shows the stored accounts in a grid with one row per user, and lets the administrator add,
 * change or remove them through five buttons; each button's index is the Button value passed to
 * cmdUsersClick. LoadUserList refills the grid from storage via addRows, and a header click reads
 * the grid back with rows, sorts it and re-adds it. Add and Change open a frmUser as a child and
 * hide the list; on the editor's finished signal the grid is reloaded and the list shown again.
 * Remove asks for confirmation, then acts on the outcome RemoveUser reports.
 */
#include "admin/forms/frmuserlist.h"

#include "admin/forms/frmuser.h"
#include "session/forms/centerform.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace hv::admin {

namespace {
// The order setItem fills and the header labels follow; only ColName stays visible, while
// ColNumber carries the account number that Change and Remove read back.
enum Column { ColNumber, ColName, ColPassword, ColDeleted };
// Matches the order of captions, so button i reports index i and cmdUsers[Change] is the Change
// button.
enum Button { Add, Remove, Change, Help, Exit };
} // namespace

frmUserList::frmUserList(AdminContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
    setObjectName(QStringLiteral("frmUserList"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("User List"));
    setWindowIcon(session::suiteIcon());

    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    // Parallel arrays indexed by Button; the null balloon leaves Help without one.
    const char* captions[5] = {"Add", "Remove", "Change", "Help", "Exit"};
    const char* balloons[5] = {"Click to add a user.", "Click to remove a user.",
                               "Click to change or view a user's profile.", nullptr,
                               "Click to exit."};
    const bool on = context_.balloonsOn();
    for (int i = 0; i < 5; ++i) {
        QPushButton* b =
            pictureButton(this, QLatin1String(captions[i]), QStringLiteral("cmdUsers(%1)").arg(i));
        if (balloons[i])
            setBalloon(b, QLatin1String(balloons[i]), on);
        // i is captured by value so each button keeps its own index.
        connect(b, &QPushButton::clicked, this, [this, i] { cmdUsersClick(i); });
        row->addWidget(b);
        cmdUsers[size_t(i)] = b;
    }
    grdUserList = new QTableWidget(0, 4, this);
    grdUserList->setObjectName(QStringLiteral("grdUserList"));
    grdUserList->setAccessibleName(QStringLiteral("Users"));
    grdUserList->setHorizontalHeaderLabels({QStringLiteral("N"), QStringLiteral("Users"),
                                            QStringLiteral("Password"), QStringLiteral("Deleted")});
    grdUserList->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdUserList->setSelectionMode(QAbstractItemView::SingleSelection);
    grdUserList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdUserList->verticalHeader()->hide();
    grdUserList->horizontalHeader()->setStretchLastSection(true);
    // Hidden columns still hold their items, so rows and the button handlers can still read the
    // number.
    grdUserList->setColumnHidden(ColNumber, true);
    grdUserList->setColumnHidden(ColPassword, true);
    grdUserList->setColumnHidden(ColDeleted, true);
    grdUserList->horizontalHeader()->setSectionsClickable(true);
    column->addWidget(grdUserList);
    connect(grdUserList->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int logical) {
                // rows yields only number and name, so every re-added row shows Deleted as NO
                // again and an empty Password.
                const QList<UserRow> sorted = sortUserRows(rows(), logical);
                grdUserList->setRowCount(0);
                addRows(sorted);
            });
    connect(grdUserList, &QTableWidget::cellDoubleClicked, this, [this] { cmdUsersClick(Change); });
    // Enter in the dialog triggers Change, the same as a double-click.
    cmdUsers[Change]->setDefault(true);
    resize(360, 320);
    session::CenterForm(this);
    LoadUserList();
}

void frmUserList::addRows(const QList<UserRow>& list) {
    // Updates are off during the loop so the grid repaints once rather than once per inserted row.
    grdUserList->setUpdatesEnabled(false);
    for (const UserRow& r : list) {
        const int at = grdUserList->rowCount();
        grdUserList->insertRow(at);
        grdUserList->setItem(at, ColNumber, new QTableWidgetItem(r.number));
        grdUserList->setItem(at, ColName, new QTableWidgetItem(r.name));
        // The stored password is a hash that nobody needs to see; the column stays empty.
        grdUserList->setItem(at, ColPassword, new QTableWidgetItem());
        grdUserList->setItem(at, ColDeleted, new QTableWidgetItem(QStringLiteral("NO")));
    }
    grdUserList->setUpdatesEnabled(true);
}

QList<UserRow> frmUserList::rows() const {
    QList<UserRow> out;
    // item() is non-null here because addRows sets all four cells of every row it inserts.
    for (int r = 0; r < grdUserList->rowCount(); ++r)
        out.append(
            {grdUserList->item(r, ColNumber)->text(), grdUserList->item(r, ColName)->text()});
    return out;
}

void frmUserList::LoadUserList() {
    // Cleared first, so a failed load leaves the grid empty behind the error message.
    grdUserList->setRowCount(0);
    auto list = hv::admin::LoadUserList(context_.layout);
    if (!list) {
        context_.messages.showMessage(dialogs::StyleOk, list.error().display(), {}, {},
                                      QStringLiteral("2999"));
        return;
    }
    addRows(*list);
}

frmUser* frmUserList::editor() const {
    // openEditor parents each frmUser to this list, so a direct-child search finds it; null when
    // none is open.
    return findChild<frmUser*>(QString(), Qt::FindDirectChildrenOnly);
}

void frmUserList::openEditor(const QString& number) {
    auto* editor = new frmUser(context_, number, this);
    // finished, not destroyed: the list may itself be going away when its editor is.
    connect(editor, &QDialog::finished, this, [this] {
        LoadUserList();
        show();
        session::showDefaultPointer();
    });
    editor->show();
    // The list stays hidden until the editor finishes; the reload then picks up whatever the
    // editor stored.
    hide();
}

void frmUserList::cmdUsersClick(int index) {
    // currentRow can name a row with no selection, so -1 stands for nothing selected unless the
    // selection model has one.
    const int current =
        grdUserList->selectionModel()->hasSelection() ? grdUserList->currentRow() : -1;
    // An index outside the Button values matches no case and does nothing.
    switch (index) {
    case Add:
        openEditor(QStringLiteral("0"));
        return;
    case Change:
        if (current < 0) {
            context_.messages.showMessage(dialogs::StyleOk,
                                          QStringLiteral("There is no user selected to change."),
                                          {}, {}, QStringLiteral("2001"));
            return;
        }
        // The pointer set here is restored by the finished handler in openEditor.
        session::showHourglass();
        openEditor(grdUserList->item(current, ColNumber)->text());
        return;
    case Remove:
        removeSelected();
        return;
    case Help:
        context_.openHelp(HelpContext);
        return;
    case Exit:
        session::showHourglass();
        close();
        return;
    }
}

void frmUserList::removeSelected() {
    const int current =
        grdUserList->selectionModel()->hasSelection() ? grdUserList->currentRow() : -1;
    if (current < 0) {
        context_.messages.showMessage(dialogs::StyleOk,
                                      QStringLiteral("There is no user selected to remove."), {},
                                      {}, QStringLiteral("2000"));
        return;
    }
    const QString number = grdUserList->item(current, ColNumber)->text();
    const QString name = grdUserList->item(current, ColName)->text();
    if (context_.messages.showMessage(
            dialogs::StyleYesNo,
            QStringLiteral("Are you sure you want to delete user: ") + name + QStringLiteral(" ?"),
            QStringLiteral(
                "This will also delete all the files and messages associated with this user."),
            {}, QStringLiteral("2002")) != dialogs::AnswerYes)
        return;
    // Only Removed changes the grid, dropping the row in place instead of reloading; the other
    // outcomes leave it as it is.
    switch (RemoveUser(context_.layout, number)) {
    case RemoveOutcome::Removed:
        grdUserList->removeRow(current);
        return;
    case RemoveOutcome::LastAdministrator:
        context_.messages.showMessage(
            dialogs::StyleOk, QStringLiteral("This is the only Administrator account."),
            QStringLiteral("Halvoran needs one Administrator, so this user cannot be removed."), {},
            QStringLiteral("2003"));
        return;
    case RemoveOutcome::Locked:
        context_.messages.showMessage(
            dialogs::StyleOk,
            QStringLiteral("The UserList or this user's file is currenty locked."),
            QStringLiteral("Try again in a second or two."));
        return;
    }
}

} // namespace hv::admin
