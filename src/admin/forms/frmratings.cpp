/*
 * Shows three tabbed lists (system ratings to read, custom ratings and predefined sites), each in
 * a grid whose hidden first column holds the stored number. The constructor reads all three lists
 * once from the ratings storage. Adding or removing a custom rating and adding a site change
 * storage at once, while renamed ratings, changed sites and removed sites exist only in the grids
 * until done writes both grids back together. The rating editor and the site dialog are children
 * that call back into setCurrentRatingName, addSite and updateCurrentSite, which act on the grid's
 * current row. Every storage failure is reported through storageProblem.
 */
#include "admin/forms/frmratings.h"

#include "admin/accounts.h"
#include "admin/forms/frmeditratings.h"
#include "session/forms/centerform.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace hv::admin {

namespace {

// Items are enabled and selectable but lack the editable flag, so rows change only through the
// buttons and dialogs.
QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// Adds the row at the end; fields beyond the grid's column count are dropped, e.g. three fields on
// a two-column grid fill only columns 0 and 1.
void appendRow(QTableWidget* grid, const QStringList& fields) {
    const int at = grid->rowCount();
    grid->insertRow(at);
    for (int c = 0; c < fields.size() && c < grid->columnCount(); ++c)
        grid->setItem(at, c, cell(fields[c]));
}

// Enter on a grid does what a double-click does.
class EnterFilter : public QObject {
public:
    EnterFilter(QObject* parent, std::function<void()> action)
        : QObject(parent), action_(std::move(action)) {}
    // Return and Enter are consumed so the grid does not also act on them; every other event
    // passes on unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                action_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action_;
};

} // namespace

frmRatings::frmRatings(AdminContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
    setObjectName(QStringLiteral("frmRatings"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(adminCaption(QStringLiteral("Ratings")));
    setWindowIcon(session::suiteIcon());

    auto* column = new QVBoxLayout(this);
    tbLists = new QTabBar(this);
    tbLists->setObjectName(QStringLiteral("tbLists"));
    tbLists->setAccessibleName(QStringLiteral("Lists"));
    tbLists->addTab(QStringLiteral("&System Ratings"));
    tbLists->addTab(QStringLiteral("&Custom Ratings"));
    tbLists->addTab(QStringLiteral("&Predefined Sites"));
    column->addWidget(tbLists);

    // Each tab's frame gets its own Help and Exit pair. The help topic is i*10+80, so tabs 0, 1
    // and 2 open 80, 90 and 100.
    for (int i = 0; i < 3; ++i) {
        cmdHelp[size_t(i)] =
            pictureButton(this, QStringLiteral("&Help"), QStringLiteral("cmdHelp(%1)").arg(i));
        cmdExitR[size_t(i)] =
            pictureButton(this, QStringLiteral("E&xit"), QStringLiteral("cmdExitR(%1)").arg(i));
        connect(cmdHelp[size_t(i)], &QPushButton::clicked, this,
                [this, i] { context_.openHelp(i * 10 + 80); });
        // QDialog's close handling ends in done, which is where the grids are saved; done may
        // refuse and keep the screen open.
        connect(cmdExitR[size_t(i)], &QPushButton::clicked, this, [this] {
            session::showHourglass();
            close();
        });
    }
    cmdDetails = pictureButton(this, QStringLiteral("&Details"), QStringLiteral("cmdDetails"));
    cmdAddR = pictureButton(this, QStringLiteral("&Add"), QStringLiteral("cmdAddR"));
    cmdEditR = pictureButton(this, QStringLiteral("&Change"), QStringLiteral("cmdEditR"));
    cmdRemove = pictureButton(this, QStringLiteral("&Remove"), QStringLiteral("cmdRemove"));
    cmdAddPr = pictureButton(this, QStringLiteral("&Add"), QStringLiteral("cmdAddPr"));
    cmdChangePr = pictureButton(this, QStringLiteral("&Change"), QStringLiteral("cmdChangePr"));
    cmdRemovePr = pictureButton(this, QStringLiteral("&Remove"), QStringLiteral("cmdRemovePr"));
    // This is the header of the number column that frame hides on every grid.
    const QString number = QStringLiteral("N");
    column->addWidget(frame(0, grdSystemRatings, 2, {number, QStringLiteral("Name")},
                            {cmdDetails, cmdHelp[0], cmdExitR[0]}));
    column->addWidget(frame(1, grdCustomRatings, 2, {number, QStringLiteral("Name")},
                            {cmdAddR, cmdEditR, cmdRemove, cmdHelp[1], cmdExitR[1]}));
    column->addWidget(frame(2, grdPredefinedSiteList, 3,
                            {number, QStringLiteral("Address"), QStringLiteral("Description")},
                            {cmdAddPr, cmdChangePr, cmdRemovePr, cmdHelp[2], cmdExitR[2]}));
    grdSystemRatings->setAccessibleName(QStringLiteral("System Ratings"));
    grdCustomRatings->setAccessibleName(QStringLiteral("Custom Ratings"));
    grdPredefinedSiteList->setAccessibleName(QStringLiteral("Predefined Sites"));

    // The setting is read once, so the balloon choice in force when the screen opens holds for its
    // whole life.
    const bool on = context_.balloonsOn();
    setBalloon(cmdAddR,
               QStringLiteral("Click to add a Custom Rating (i.e. your family name or an "
                              "individuals name)."),
               on);
    setBalloon(cmdEditR, QStringLiteral("Click to change a Custom Rating."), on);
    setBalloon(cmdRemove, QStringLiteral("Click to remove a Custom Rating."), on);
    setBalloon(cmdAddPr,
               QStringLiteral("Click to add a Web Page as a site that you want certain users to "
                              "ONLY have access to."),
               on);
    setBalloon(cmdChangePr,
               QStringLiteral("Click to change the address for a Web Page that has been selected "
                              "as a Predefined Site."),
               on);
    setBalloon(cmdRemovePr,
               QStringLiteral("Click to remove a Web Page that has been selected as a Predefined "
                              "Site."),
               on);
    setBalloon(cmdDetails,
               QStringLiteral("Click to view a short description of a selected System Rating."),
               on);
    for (QPushButton* b : cmdExitR)
        setBalloon(b, QStringLiteral("Click to exit."), on);

    connect(tbLists, &QTabBar::currentChanged, this, &frmRatings::showFrame);
    connect(cmdDetails, &QPushButton::clicked, this, &frmRatings::cmdDetailsClick);
    connect(cmdAddR, &QPushButton::clicked, this, &frmRatings::cmdAddRClick);
    connect(cmdEditR, &QPushButton::clicked, this, &frmRatings::cmdEditRClick);
    connect(cmdRemove, &QPushButton::clicked, this, &frmRatings::cmdRemoveClick);
    connect(cmdAddPr, &QPushButton::clicked, this, &frmRatings::cmdAddPrClick);
    connect(cmdChangePr, &QPushButton::clicked, this, &frmRatings::cmdChangePrClick);
    connect(cmdRemovePr, &QPushButton::clicked, this, &frmRatings::cmdRemovePrClick);
    // A double-click does what the matching Details or Change button does.
    connect(grdSystemRatings, &QTableWidget::cellDoubleClicked, this, &frmRatings::cmdDetailsClick);
    connect(grdCustomRatings, &QTableWidget::cellDoubleClicked, this, &frmRatings::cmdEditRClick);
    connect(grdPredefinedSiteList, &QTableWidget::cellDoubleClicked, this,
            &frmRatings::cmdChangePrClick);
    // Enter gets the same behaviour on the system and custom grids.
    grdSystemRatings->installEventFilter(new EnterFilter(this, [this] { cmdDetailsClick(); }));
    grdCustomRatings->installEventFilter(new EnterFilter(this, [this] { cmdEditRClick(); }));

    // listsLoaded_ records whether reading succeeded. done relies on it so that a failed read is
    // never written back. On failure lists_ keeps its default-constructed value.
    auto lists = loadRatingsLists(context_.layout);
    listsLoaded_ = lists.ok();
    if (lists) {
        lists_ = *lists;
    } else {
        storageProblem(lists.error());
    }
    for (const auto& r : lists_.system)
        appendRow(grdSystemRatings, {QString::number(r.number), r.name});
    for (const auto& r : lists_.custom)
        appendRow(grdCustomRatings, {QString::number(r.number), r.name});
    for (const auto& s : lists_.sites)
        appendRow(grdPredefinedSiteList, {QString::number(s.number), s.address, s.description});
    // The first row is preselected so Details, Change and Remove act on a row straight away. An
    // empty grid has no selection, and selectedRow then reports -1.
    for (QTableWidget* g : {grdSystemRatings, grdCustomRatings, grdPredefinedSiteList})
        if (g->rowCount() > 0)
            g->selectRow(0);
    // The first frame is shown to match the tab bar's first tab.
    showFrame(0);
    resize(520, 380);
    session::CenterForm(this);
}

// grid is taken by reference so the constructor's member pointers are set here. Column 0 is hidden
// and holds the numbers. The buttons are reparented into the frame, so hiding the frame hides them
// too. The frame is kept in C[index] for showFrame.
QFrame* frmRatings::frame(int index, QTableWidget*& grid, int columns, const QStringList& headers,
                          const QList<QPushButton*>& buttons) {
    auto* f = new QFrame(this);
    f->setObjectName(QStringLiteral("C(%1)").arg(index));
    auto* column = new QVBoxLayout(f);
    column->setContentsMargins(0, 0, 0, 0);
    grid = new QTableWidget(0, columns, f);
    grid->setObjectName(index == 0   ? QStringLiteral("grdSystemRatings")
                        : index == 1 ? QStringLiteral("grdCustomRatings")
                                     : QStringLiteral("grdPredefinedSiteList"));
    grid->setHorizontalHeaderLabels(headers);
    grid->setColumnHidden(0, true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    column->addWidget(grid);
    auto* row = new QHBoxLayout;
    for (QPushButton* b : buttons) {
        b->setParent(f);
        row->addWidget(b);
    }
    column->addLayout(row);
    C[size_t(index)] = f;
    return f;
}

// All three frames are hidden and one is shown. The index is clamped to 0..2, so the -1 a tab bar
// emits when it has no current tab shows frame 0.
void frmRatings::showFrame(int index) {
    for (QFrame* f : C)
        f->hide();
    C[size_t(qBound(0, index, 2))]->show();
}

// currentRow can point at a row that is not selected, so the selection model is checked first. -1
// means nothing is selected, and each caller then shows a message or does nothing.
int frmRatings::selectedRow(QTableWidget* grid) const {
    return grid->selectionModel()->hasSelection() ? grid->currentRow() : -1;
}

// The same text goes to the log and to the user.
void frmRatings::storageProblem(const Error& error) {
    qCWarning(lcAdmin) << "ratings storage:" << error.display();
    context_.messages.showMessage(dialogs::StyleOk, error.display(), {}, {},
                                  QStringLiteral("2999"));
}

void frmRatings::cmdDetailsClick() {
    const int row = selectedRow(grdSystemRatings);
    if (row < 0) {
        context_.messages.showMessage(dialogs::StyleOk,
                                      QStringLiteral("There is no Rating selected."), {}, {},
                                      QStringLiteral("2024"));
        return;
    }
    // The number comes from the hidden column rather than from the row position.
    auto description =
        systemRatingDescription(context_.layout, grdSystemRatings->item(row, 0)->text().toInt());
    if (!description) {
        context_.messages.showMessage(dialogs::StyleOk,
                                      QStringLiteral("There is no description for this Rating."),
                                      {}, {}, QStringLiteral("2023"));
        return;
    }
    context_.plain.show(*description, session::AlertIcon::Information);
}

void frmRatings::cmdAddRClick() {
    auto answer = context_.inputBox(
        this, QStringLiteral("Enter the description for the new Custom Rating."), {});
    // A cancelled box and an empty answer both leave storage and the grid unchanged.
    if (!answer || answer->isEmpty())
        return;
    // The row is appended only after storage accepts the rating.
    auto added = addCustomRating(context_.layout, *answer, lists_.lastCustomNumber);
    if (!added) {
        storageProblem(added.error());
        return;
    }
    appendRow(grdCustomRatings, {QString::number(added->number), added->name});
    if (context_.messages.showMessage(
            dialogs::StyleYesNo,
            QStringLiteral("Would you like to add criteria to this rating at this time?"), {}, {},
            QStringLiteral("2020")) != dialogs::AnswerYes)
        return;
    // appendRow adds at the end, so the new rating is the last row. Selecting it is what makes
    // openEditor pick it.
    grdCustomRatings->selectRow(grdCustomRatings->rowCount() - 1);
    openEditor();
}

void frmRatings::cmdEditRClick() {
    if (selectedRow(grdCustomRatings) < 0) {
        context_.messages.showMessage(dialogs::StyleOk,
                                      QStringLiteral("There is no Rating selected to change."), {},
                                      {}, QStringLiteral("2028"));
        return;
    }
    openEditor();
}

// A selected custom row is required, and both callers make sure there is one. The ratings screen
// hides while the editor is up. finished shows it again, and WA_DeleteOnClose frees the editor.
// saved renames the row that is still current.
void frmRatings::openEditor() {
    const int row = selectedRow(grdCustomRatings);
    auto* editor = new frmEditRatings(context_, grdCustomRatings->item(row, 0)->text().toInt(),
                                      grdCustomRatings->item(row, 1)->text(), this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor, &frmEditRatings::saved, this, &frmRatings::setCurrentRatingName);
    connect(editor, &QDialog::finished, this, [this] { show(); });
    editor->show();
    hide();
}

void frmRatings::cmdRemoveClick() {
    const int row = selectedRow(grdCustomRatings);
    if (row < 0) {
        context_.messages.showMessage(dialogs::StyleOk,
                                      QStringLiteral("There is no Rating selected to remove."), {},
                                      {}, QStringLiteral("2028"));
        return;
    }
    if (context_.messages.showMessage(
            dialogs::StyleYesNo, QStringLiteral("Are you sure you want to remove this rating ?"),
            {}, {}, QStringLiteral("2027")) != dialogs::AnswerYes)
        return;
    // Storage is changed first and the row is removed only on success, which keeps the grid in
    // step with storage.
    if (Status s =
            removeCustomRating(context_.layout, grdCustomRatings->item(row, 0)->text().toInt());
        !s) {
        storageProblem(s.error());
        return;
    }
    grdCustomRatings->removeRow(row);
}

void frmRatings::cmdAddPrClick() {
    // The dialog reports back through addSite. open makes it window-modal to this screen.
    auto* dialog = new frmAddPre(context_, *this, false, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void frmRatings::cmdChangePrClick() {
    const int row = selectedRow(grdPredefinedSiteList);
    if (row < 0) {
        context_.messages.showMessage(
            dialogs::StyleOk, QStringLiteral("There is no Predefined Site selected to change."), {},
            {}, QStringLiteral("2021"));
        return;
    }
    // update is true, so the fields are filled from columns 1 and 2 of the current row. The dialog
    // writes back through updateCurrentSite to the row that is still current.
    auto* dialog = new frmAddPre(context_, *this, true, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->txtPre->setText(grdPredefinedSiteList->item(row, 1)->text());
    dialog->txtDesc->setText(grdPredefinedSiteList->item(row, 2)->text());
    dialog->open();
}

void frmRatings::cmdRemovePrClick() {
    const int row = selectedRow(grdPredefinedSiteList);
    if (row < 0) {
        context_.messages.showMessage(
            dialogs::StyleOk, QStringLiteral("There is no Predefined Site selected to remove."), {},
            {}, QStringLiteral("2029"));
        return;
    }
    // Only the grid row is removed. The stored site list is rewritten from the grid when done
    // runs.
    if (context_.messages.showMessage(
            dialogs::StyleYesNo,
            QStringLiteral("Are you sure you want to remove this Predefined Site."), {}, {},
            QStringLiteral("2030")) == dialogs::AnswerYes)
        grdPredefinedSiteList->removeRow(row);
}

// Returns the first direct child of that type. The editor and the site dialog are created with
// this screen as parent, so null means neither is a child.
frmEditRatings* frmRatings::ratingEditor() const {
    return findChild<frmEditRatings*>(QString(), Qt::FindDirectChildrenOnly);
}

frmAddPre* frmRatings::siteDialog() const {
    return findChild<frmAddPre*>(QString(), Qt::FindDirectChildrenOnly);
}

// The list is rebuilt from the grid rather than from lists_, so it reflects this visit's adds,
// renames and removals. A non-numeric hidden cell would read as 0 through toInt.
QList<filter::RatingListEntry> frmRatings::customRatings() const {
    QList<filter::RatingListEntry> out;
    for (int r = 0; r < grdCustomRatings->rowCount(); ++r)
        out.append(
            {grdCustomRatings->item(r, 0)->text().toInt(), grdCustomRatings->item(r, 1)->text()});
    return out;
}

QList<filter::PredefinedSite> frmRatings::predefinedSites() const {
    QList<filter::PredefinedSite> out;
    for (int r = 0; r < grdPredefinedSiteList->rowCount(); ++r)
        out.append({grdPredefinedSiteList->item(r, 0)->text().toInt(),
                    grdPredefinedSiteList->item(r, 1)->text(),
                    grdPredefinedSiteList->item(r, 2)->text()});
    return out;
}

// The name is cut to CustomRatingNameLimit characters. With no selected row the name is dropped.
void frmRatings::setCurrentRatingName(const QString& name) {
    const int row = selectedRow(grdCustomRatings);
    if (row >= 0)
        grdCustomRatings->item(row, 1)->setText(name.left(filter::CustomRatingNameLimit));
}

// Storage is changed first and the row is appended only on success. false tells the calling dialog
// that the add failed after the message was shown.
bool frmRatings::addSite(const QString& address, const QString& description) {
    auto added = addPredefinedSite(context_.layout, address, description, lists_.lastSiteNumber);
    if (!added) {
        storageProblem(added.error());
        return false;
    }
    appendRow(grdPredefinedSiteList,
              {QString::number(added->number), added->address, added->description});
    return true;
}

// Only the grid changes; storage receives the change in done. With no selection nothing happens.
void frmRatings::updateCurrentSite(const QString& address, const QString& description) {
    const int row = selectedRow(grdPredefinedSiteList);
    if (row < 0)
        return;
    grdPredefinedSiteList->item(row, 1)->setText(address);
    grdPredefinedSiteList->item(row, 2)->setText(description);
}

// The names and the sites changed in one visit are stored together, when the screen closes.
void frmRatings::done(int result) {
    // Lists that could not be read are not written back: that would empty them.
    if (!unloaded_ && listsLoaded_) {
        if (Status s = saveRatingsLists(context_.layout, customRatings(), predefinedSites()); !s) {
            // Stays open with its rows, so that nothing typed is lost; Exit tries again.
            storageProblem(s.error());
            session::showDefaultPointer();
            return;
        }
    }
    // This is set after a successful save, or straight away when the lists never loaded, so a
    // later done does not write again.
    unloaded_ = true;
    QDialog::done(result);
}

} // namespace hv::admin
