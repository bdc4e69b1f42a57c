/*
 * Shows the user's e-mail addresses, favourite sites, stored downloads and scratchpad as four
 * tabs, each a grid or text box with a column of buttons. The constructor builds the tabs, wires
 * every button, grid double-click, header click and key to the handlers below, then reads the
 * lists once through loadScrapbook. The address and site grids are edited only in memory and
 * gathered again by lists() for SaveScrapbook; the downloads grid is rebuilt from the store and
 * every View, Save or Remove goes to the store at once. Closing only hides the window unless the
 * application is quitting.
 */
#include "scrapbook/forms/frmscapbook.h"

#include "scrapbook/forms/frmadd.h"
#include "scrapbook/forms/frmunzip.h"
#include "scrapbook/forms/scrapbookui.h"
#include "scrapbook/scrapbooklog.h"
#include "scrapbook/storedfiles.h"

#include "dialogs/cdialog.h"
#include "session/forms/centerform.h"
#include "session/forms/windowregistry.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocument>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

namespace hv::scrapbook {

using dialogs::AnswerYes;
using dialogs::StyleOk;
using dialogs::StyleYesNo;

namespace {

// Builds a read-only grid with whole-row selection; `multi` allows extended selection, which only
// the downloads grid asks for.
QTableWidget* makeGrid(const QString& name, const QStringList& columns, bool multi) {
    auto* grid = new QTableWidget(0, int(columns.size()));
    grid->setObjectName(name);
    // The accessible name follows the object name; any name other than the e-mail or web grid's
    // gets "Downloaded Files".
    grid->setAccessibleName(name == QLatin1String("grdEmail") ? QStringLiteral("E-Mail Addresses")
                            : name == QLatin1String("grdWeb") ? QStringLiteral("WWW Favorites")
                                                              : QStringLiteral("Downloaded Files"));
    grid->setHorizontalHeaderLabels(columns);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                                 : QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->horizontalHeader()->setSectionsClickable(true);
    // With Tab key navigation off, Tab leaves the grid for the buttons instead of moving between
    // cells.
    grid->setTabKeyNavigation(false);
    grid->setMinimumSize(420, 260);
    return grid;
}

// A cell that was never set has no item, so it reads as an empty string rather than failing.
QString cell(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

// Reads every row's first two columns as a pair, which is the form lists() hands to saveScrapbook.
QList<ListRow> rowsOf(const QTableWidget* grid) {
    QList<ListRow> rows;
    for (int r = 0; r < grid->rowCount(); ++r)
        rows << ListRow{cell(grid, r, 0), cell(grid, r, 1)};
    return rows;
}

} // namespace

frmScapbook::frmScapbook(ScrapbookPorts ports, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      ports_(std::move(ports)) {
    setObjectName(QStringLiteral("frmScapbook"));
    buildTabs();
    // Once the application is about to quit, closeEvent accepts the close instead of hiding, so
    // the window can really go.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { ending_ = true; });
    // Load runs last, after buildTabs has made every grid and button it fills, hides or sizes.
    Load();
}

frmScapbook::~frmScapbook() = default;

void frmScapbook::buildTabs() {
    auto* layout = new QVBoxLayout(this);
    Scapbook = new QTabWidget;
    Scapbook->setObjectName(QStringLiteral("Scapbook"));
    Scapbook->setAccessibleName(QStringLiteral("Scrapbook"));
    layout->addWidget(Scapbook);

    // Puts the content at stretch 1 beside a button column pushed to the top; `buttons` is generic
    // so the four arrays of different sizes all fit.
    const auto page = [this](int frameIndex, QWidget* content, const auto& buttons) {
        auto* frame = new QFrame;
        frame->setObjectName(QStringLiteral("C(%1)").arg(frameIndex));
        frame->setFrameShape(QFrame::NoFrame);
        auto* row = new QHBoxLayout(frame);
        row->addWidget(content, 1);
        auto* column = new QVBoxLayout;
        for (QPushButton* b : buttons)
            column->addWidget(b);
        column->addStretch();
        row->addLayout(column);
        // Frames are filed in C by the index passed here, which need not match the tab position:
        // the e-mail page is C[1], the web page C[0].
        C[size_t(frameIndex)] = frame;
        return frame;
    };
    // Each button is named "cmdScap<set>(<index>)" and stored at that index, so the array order
    // below is the order the connects rely on.
    const auto make = [this](auto& array, int set, int index, const char* caption,
                             QStyle::StandardPixmap picture) {
        array[size_t(index)] =
            pictureButton(this, QStringLiteral("cmdScap%1(%2)").arg(set).arg(index),
                          QString::fromUtf8(caption), picture);
    };

    grdEmail = makeGrid(QStringLiteral("grdEmail"),
                        {QStringLiteral("Name"), QStringLiteral("E-Mail Address")}, false);
    make(cmdScap1, 1, 0, "To", QStyle::SP_ArrowRight);
    make(cmdScap1, 1, 1, "CC", QStyle::SP_ArrowForward);
    make(cmdScap1, 1, 2, "Add", QStyle::SP_FileDialogNewFolder);
    make(cmdScap1, 1, 3, "Change", QStyle::SP_FileDialogDetailedView);
    make(cmdScap1, 1, 4, "Remove", QStyle::SP_TrashIcon);
    make(cmdScap1, 1, 5, "Exit", QStyle::SP_DialogCloseButton);
    Scapbook->addTab(page(1, grdEmail, cmdScap1), QStringLiteral("&E-Mail Addresses"));

    grdWeb = makeGrid(QStringLiteral("grdWeb"),
                      {QStringLiteral("Address"), QStringLiteral("Description")}, false);
    make(cmdScap2, 2, 0, "Go", QStyle::SP_ArrowRight);
    make(cmdScap2, 2, 1, "Add", QStyle::SP_FileDialogNewFolder);
    make(cmdScap2, 2, 2, "Change", QStyle::SP_FileDialogDetailedView);
    make(cmdScap2, 2, 3, "Remove", QStyle::SP_TrashIcon);
    make(cmdScap2, 2, 4, "Help", QStyle::SP_DialogHelpButton);
    make(cmdScap2, 2, 5, "Exit", QStyle::SP_DialogCloseButton);
    Scapbook->addTab(page(0, grdWeb, cmdScap2), QStringLiteral("&WWW Favorites"));

    grdDownloads =
        makeGrid(QStringLiteral("grdDownloads"),
                 {QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Size")}, true);
    make(cmdScap3, 3, 0, "View", QStyle::SP_FileDialogContentsView);
    make(cmdScap3, 3, 1, "Save", QStyle::SP_DialogSaveButton);
    make(cmdScap3, 3, 2, "Remove", QStyle::SP_TrashIcon);
    make(cmdScap3, 3, 3, "Help", QStyle::SP_DialogHelpButton);
    make(cmdScap3, 3, 4, "Exit", QStyle::SP_DialogCloseButton);
    Scapbook->addTab(page(2, grdDownloads, cmdScap3), QStringLiteral("&Downloaded Files"));

    txtNotePad = new QPlainTextEdit;
    txtNotePad->setObjectName(QStringLiteral("txtNotePad"));
    txtNotePad->setAccessibleName(QStringLiteral("Scratchpad"));
    txtNotePad->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtNotePad->setTabChangesFocus(true);
    make(cmdScap4, 4, 0, "Clear", QStyle::SP_DialogResetButton);
    make(cmdScap4, 4, 1, "Print", QStyle::SP_FileIcon);
    make(cmdScap4, 4, 2, "Help", QStyle::SP_DialogHelpButton);
    make(cmdScap4, 4, 3, "Exit", QStyle::SP_DialogCloseButton);
    Scapbook->addTab(page(3, txtNotePad, cmdScap4), QStringLiteral("Scratchpad"));

    // The To and CC buttons append with a confirmation message; the double-click and Enter paths
    // call the same method quietly and close.
    connect(cmdScap1[0], &QPushButton::clicked, this, [this] { AppendToMessage(false, false); });
    connect(cmdScap1[1], &QPushButton::clicked, this, [this] { AppendToMessage(true, false); });
    connect(cmdScap1[2], &QPushButton::clicked, this, &frmScapbook::AddEmail);
    connect(cmdScap1[3], &QPushButton::clicked, this, &frmScapbook::ChangeEmail);
    connect(cmdScap1[4], &QPushButton::clicked, this, [this] { RemoveRow(grdEmail); });
    connect(cmdScap2[0], &QPushButton::clicked, this, &frmScapbook::Go);
    connect(cmdScap2[1], &QPushButton::clicked, this, &frmScapbook::AddWeb);
    connect(cmdScap2[2], &QPushButton::clicked, this, &frmScapbook::ChangeWeb);
    connect(cmdScap2[3], &QPushButton::clicked, this, [this] { RemoveRow(grdWeb); });
    connect(cmdScap3[0], &QPushButton::clicked, this, &frmScapbook::View);
    connect(cmdScap3[1], &QPushButton::clicked, this, &frmScapbook::Save);
    connect(cmdScap3[2], &QPushButton::clicked, this, &frmScapbook::RemoveFiles);
    connect(cmdScap4[0], &QPushButton::clicked, this, &frmScapbook::Clear);
    connect(cmdScap4[1], &QPushButton::clicked, this, &frmScapbook::Print);
    // The e-mail tab has no Help button; F1 reaches Help from any tab through keyPressEvent.
    for (QPushButton* help : {cmdScap2[4], cmdScap3[3], cmdScap4[2]})
        connect(help, &QPushButton::clicked, this, &frmScapbook::Help);
    for (QPushButton* exit : {cmdScap1[5], cmdScap2[5], cmdScap3[4], cmdScap4[3]})
        connect(exit, &QPushButton::clicked, this, &QWidget::close);

    connect(grdEmail, &QTableWidget::cellDoubleClicked, this, &frmScapbook::EmailDoubleClick);
    connect(grdWeb, &QTableWidget::cellDoubleClicked, this, &frmScapbook::WebDoubleClick);
    connect(grdDownloads, &QTableWidget::cellDoubleClicked, this, &frmScapbook::View);
    // The filter lets Delete and Enter on a grid reach eventFilter, and each header click sorts
    // that grid by the clicked column.
    for (QTableWidget* grid : {grdEmail, grdWeb, grdDownloads}) {
        grid->installEventFilter(this);
        connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
                [this, grid](int column) { SortColumn(grid, column); });
    }
    connect(Scapbook, &QTabWidget::currentChanged, this, &frmScapbook::TabChanged);
}

// Sets title, icon and balloons, hides the caller-specific buttons, fills the grids from the store
// and then fixes the window at the size the filled content needs.
void frmScapbook::Load() {
    setWindowTitle(QStringLiteral("Brindell's Halvoran 3.0 - [Scrapbook]"));
    setWindowIcon(session::suiteIcon());
    SetBalloons();
    // The lists are kept in memory from now on; the exit writes them back.
    ports_.session.state.ScrapbookChanged = true;
    // To, CC and Go stay hidden until showForCompose or showForBrowser makes them visible;
    // closeEvent hides them again.
    for (QPushButton* b : {cmdScap1[0], cmdScap1[1], cmdScap2[0]})
        b->setVisible(false);
    Scapbook->setCurrentIndex(TabAddresses);
    auto lists = loadScrapbook(ports_.session.layout, ports_.session.CurrentUser.Number);
    // On a failed read loaded_ stays false, the grids stay empty and SaveScrapbook later refuses
    // to write.
    if (!lists) {
        qCWarning(lcScrapbook) << "The scrapbook could not be read:" << lists.error().display();
        showStoreError(lists.error());
    } else {
        loaded_ = true;
        // Appending at rowCount() makes setRow grow the grid by one row per stored entry.
        for (const ListRow& r : lists->addresses)
            setRow(grdEmail, grdEmail->rowCount(), {r.first, r.second});
        for (const ListRow& r : lists->sites)
            setRow(grdWeb, grdWeb->rowCount(), {r.first, r.second});
        txtNotePad->setPlainText(lists->notePad);
    }
    grdEmail->resizeColumnToContents(0);
    grdWeb->resizeColumnToContents(0);
    // adjustSize first, so sizeHint reflects the filled grids before the size is frozen.
    adjustSize();
    setFixedSize(sizeHint());
    session::CenterForm(this);
}

// Called at load and on every show, so a change to BalloonsOn made elsewhere takes effect the next
// time the window appears.
void frmScapbook::SetBalloons() {
    const bool on = ports_.session.state.BalloonsOn;
    const auto set = [on](QPushButton* b, const char* text) {
        setBalloon(b, QString::fromUtf8(text), on);
    };
    set(cmdScap1[0],
        "Click to add the selected E-Mail address to the E-Mail message in the To: box.");
    set(cmdScap1[1],
        "Click to add the selected E-Mail address to the E-Mail message in the CC: box.");
    set(cmdScap1[2], "Click to add an E-Mail address to the E-Mail Address List.");
    set(cmdScap1[3],
        "Click to change the name of a selected E-Mail address in the E-Mail Address List.");
    set(cmdScap1[4], "Click to remove a selected address from the E-Mail Address list.");
    set(cmdScap2[0], "Click to go to a Web Page you have highlighted in the WWW Favorites List.");
    set(cmdScap2[1], "Click to add a Web Page to the WWW Favorites List.");
    set(cmdScap2[2], "Click to change the description of a selected Web Page address in the WWW "
                     "Favorites List.");
    set(cmdScap2[3], "Click to remove the selected Web Page from the WWW Favorites List");
    set(cmdScap3[0], "Click to view or unzip the file selected.");
    set(cmdScap3[1], "Click to save the downloaded file to your computer.");
    set(cmdScap3[2], "Click to remove a downloaded file.");
    set(cmdScap4[0], "Click to erase the contents of your Scratchpad.");
    set(cmdScap4[1], "Click to print the contents of your Scratchpad.");
    // The scratchpad Exit gets its own call only because its text differs in one capital letter.
    for (QPushButton* exit : {cmdScap1[5], cmdScap2[5], cmdScap3[4]})
        set(exit, "Click to exit the Scrapbook.");
    set(cmdScap4[3], "Click to Exit the Scrapbook.");
}

// Clamping maps any out-of-range index, such as -1 when no tab is current, onto the four entries
// of HelpContexts.
int frmScapbook::helpContext() const {
    return HelpContexts[size_t(std::clamp(Scapbook->currentIndex(), 0, 3))];
}

// Values outside 0..3 land on the nearest tab; for example 7 shows the scratchpad.
void frmScapbook::setNotebookTab(int tab) {
    Scapbook->setCurrentIndex(std::clamp(tab, 0, 3));
}

// The line edits are held through QPointer, so if the compose window is destroyed while the
// scrapbook is open, AppendToMessage finds null and appends nothing.
void frmScapbook::showForCompose(QLineEdit* toLine, QLineEdit* ccLine) {
    toLine_ = toLine;
    ccLine_ = ccLine;
    setNotebookTab(TabAddresses);
    cmdScap1[0]->setVisible(true);
    cmdScap1[1]->setVisible(true);
    show();
    raise();
    activateWindow();
}

void frmScapbook::showForBrowser() {
    setNotebookTab(TabFavourites);
    cmdScap2[0]->setVisible(true);
    show();
    raise();
    activateWindow();
}

// Adds in memory only; the row reaches the user file when SaveScrapbook runs at the exit.
void frmScapbook::addFavourite(const QString& address, const QString& description) {
    setRow(grdWeb, grdWeb->rowCount(), {address, description});
}

void frmScapbook::addAddress(const QString& name, const QString& address) {
    setRow(grdEmail, grdEmail->rowCount(), {name, address});
}

ScrapbookLists frmScapbook::lists() const {
    return {rowsOf(grdEmail), rowsOf(grdWeb), txtNotePad->toPlainText()};
}

Status frmScapbook::SaveScrapbook() {
    // Returning an error here keeps a file that could not be read from being replaced by the empty
    // grids.
    if (!loaded_)
        return Error{0, QStringLiteral("The scrapbook was not read, so it is not written back.")};
    Status saved = saveScrapbook(ports_.session.layout, ports_.session.CurrentUser.Number, lists());
    if (!saved)
        qCWarning(lcScrapbook) << "The scrapbook could not be saved:" << saved.error().display();
    return saved;
}

// Entering the downloads tab always re-reads the store, since other windows may have stored or
// removed items.
void frmScapbook::TabChanged(int tab) {
    if (tab == TabDownloads)
        RebuildDownloads();
}

void frmScapbook::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    SetBalloons();
    // Other windows store items while the scrapbook is hidden.
    if (Scapbook->currentIndex() == TabDownloads)
        RebuildDownloads();
}

// Clears the grid and downloads_ before reading, so a failed read leaves both empty rather than
// stale.
void frmScapbook::RebuildDownloads() {
    grdDownloads->setRowCount(0);
    downloads_.clear();
    auto rows = downloadRows(userFilesPath());
    if (!rows) {
        showStoreError(rows.error());
        return;
    }
    // downloads_ holds the rows in the grid's order; SortColumn sorts this list for the downloads
    // grid instead of reading cells back.
    downloads_ = *rows;
    for (const DownloadRow& r : downloads_)
        setRow(grdDownloads, grdDownloads->rowCount(), {r.name, r.type, r.size});
}

// Only the first two columns sort; a click on a third column, such as Size, or on an empty grid
// does nothing.
void frmScapbook::SortColumn(QTableWidget* grid, int column) {
    if (grid->rowCount() == 0 || column >= 2)
        return;
    // Updates are off while every row is rewritten, so the grid repaints once at the end.
    grid->setUpdatesEnabled(false);
    if (grid == grdDownloads) {
        sortDownloadRows(downloads_, column);
        for (int r = 0; r < downloads_.size(); ++r)
            setRow(grid, r, {downloads_[r].name, downloads_[r].type, downloads_[r].size});
    } else {
        QList<ListRow> rows = rowsOf(grid);
        sortRows(rows, column);
        for (int r = 0; r < rows.size(); ++r)
            setRow(grid, r, {rows[r].first, rows[r].second});
    }
    // The selection is cleared because the selected row numbers no longer point at the same
    // entries after the rewrite.
    grid->clearSelection();
    grid->setUpdatesEnabled(true);
}

// Writes the fields into `row`, growing the grid when `row` is at or past the end; existing cells
// in that row are replaced with new items.
void frmScapbook::setRow(QTableWidget* grid, int row, const QStringList& fields) {
    if (row >= grid->rowCount())
        grid->setRowCount(row + 1);
    for (int c = 0; c < fields.size(); ++c)
        grid->setItem(row, c, new QTableWidgetItem(fields[c]));
}

// Returns -1 for no selection; otherwise the current row if it is among the selected ones, else
// the first selected. For example, rows 2 and 5 selected with current row 5 gives 5, while current
// row 7 gives whichever selected row Qt lists first.
int frmScapbook::selectedRow(QTableWidget* grid) const {
    const QModelIndexList rows = grid->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    const int current = grid->currentRow();
    for (const QModelIndex& i : rows) {
        if (i.row() == current)
            return current;
    }
    return rows.first().row();
}

QString frmScapbook::userFilesPath() const {
    return ports_.session.layout.userFilesFile(ports_.session.CurrentUser.Number);
}

void frmScapbook::showStoreError(const Error& error) {
    ports_.messages.showMessage(StyleOk, error.display(), {}, {}, QStringLiteral("2999"));
}

// ---- E-mail addresses

void frmScapbook::AppendToMessage(bool cc, bool quiet) {
    // The address comes from column 1 of the chosen row; column 0 is the name.
    const int row = selectedRow(grdEmail);
    if (row < 0) {
        showNoItemsSelected(ports_.messages);
        return;
    }
    // cc picks the CC line, otherwise To; a null pointer skips the append but the message or close
    // still follows.
    if (QLineEdit* line = cc ? ccLine_.data() : toLine_.data())
        line->setText(appendAddress(line->text(), cell(grdEmail, row, 1)));
    // The quiet path (double-click or Enter) closes the window after appending instead of
    // confirming.
    if (quiet) {
        close();
        return;
    }
    ports_.messages.showMessage(StyleOk,
                                QStringLiteral("The address has been added to the message."), {},
                                {}, QStringLiteral("3020"));
}

void frmScapbook::AddEmail() {
    editRow<frmAddEmail>(grdEmail, false);
}

void frmScapbook::ChangeEmail() {
    editRow<frmAddEmail>(grdEmail, true);
}

// The dialog starts from the selected row when changing, and its row lands there or after the
// last one.
template <class Dialog> void frmScapbook::editRow(QTableWidget* grid, bool change) {
    // Adding targets rowCount(), one past the last row, so the accepted dialog's row is appended
    // by setRow.
    const int row = change ? selectedRow(grid) : grid->rowCount();
    if (row < 0) {
        showNoItemsSelected(ports_.messages);
        return;
    }
    // When adding, the dialog receives null instead of this pair, so it starts with empty boxes.
    const ListRow current{change ? cell(grid, row, 0) : QString(),
                          change ? cell(grid, row, 1) : QString()};
    auto* dialog = new Dialog(ports_.messages, change ? &current : nullptr, this);
    // The dialog deletes itself when closed; the lambda uses it only inside its accepted signal.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The row index is fixed when the dialog opens, so a change overwrites the row that was
    // selected then.
    connect(dialog, &QDialog::accepted, this, [this, grid, dialog, row] {
        const ListRow r = dialog->row();
        setRow(grid, row, {r.first, r.second});
    });
    dialog->open();
}

// Serves both the e-mail and web grids; the row is removed only after a Yes answer.
void frmScapbook::RemoveRow(QTableWidget* grid) {
    const int row = selectedRow(grid);
    if (row < 0) {
        showNoItemsSelected(ports_.messages);
        return;
    }
    if (ports_.messages.showMessage(
            StyleYesNo, QStringLiteral("Are you sure you want to delete this address ?"), {}, {},
            QStringLiteral("3022")) == AnswerYes)
        grid->removeRow(row);
}

// A visible To button means the scrapbook was opened for compose, so a double-click adds the
// address quietly and closes; otherwise it opens Change.
void frmScapbook::EmailDoubleClick() {
    if (cmdScap1[0]->isVisible())
        AppendToMessage(false, true);
    else
        ChangeEmail();
}

// ---- WWW favourites

void frmScapbook::Go() {
    // Go uses the same single-row choice as the other buttons, via selectedRow.
    const int row = selectedRow(grdWeb);
    if (row < 0) {
        showNoItemsSelected(ports_.messages);
        return;
    }
    // The browser takes the address when it is shown and navigates through its filter like
    // any other navigation.
    ports_.session.state.BrowserGoAddress = cell(grdWeb, row, 0);
    // An already loaded browser is only shown; otherwise it is opened, and either way it picks up
    // BrowserGoAddress.
    if (ports_.windows.loaded(session::SuiteWindow::Browser))
        ports_.windows.ShowWindow(session::windowNumber(session::SuiteWindow::Browser));
    else
        ports_.windows.open(session::SuiteWindow::Browser);
    // The scrapbook hides itself once the browser has been brought up.
    close();
}

void frmScapbook::AddWeb() {
    editRow<frmAddWeb>(grdWeb, false);
}

void frmScapbook::ChangeWeb() {
    editRow<frmAddWeb>(grdWeb, true);
}

void frmScapbook::WebDoubleClick() {
    if (cmdScap2[0]->isVisible())
        Go();
    else
        ChangeWeb();
}

// ---- Downloaded files

QString frmScapbook::copyToWorkFolder(const QString& itemName) {
    // The copy goes into the work folder under the name safeItemName gives, and that path is
    // returned; an empty return means the copy failed and its error was shown.
    const QString target = QDir(ports_.workFolder()).filePath(safeItemName(itemName));
    const CopyResult copied = copyItemToFile(userFilesPath(), itemName, target, 200000);
    if (!copied.ok()) {
        showStoreError(copied.error);
        return {};
    }
    return target;
}

void frmScapbook::View() {
    // View needs exactly one selected row; none or several both give the no-items message.
    const QModelIndexList rows = grdDownloads->selectionModel()->selectedRows();
    if (rows.size() != 1) {
        showNoItemsSelected(ports_.messages);
        return;
    }
    session::showHourglass();
    const QString name = cell(grdDownloads, rows.first().row(), 0);
    const QString path = copyToWorkFolder(name);
    if (path.isEmpty()) {
        session::showDefaultPointer();
        return;
    }
    // Only an item whose type is "ZIP File" and whose name ends in .zip, in any case, goes to the
    // unzip window; everything else goes to viewFile.
    if (itemType(name) == QLatin1String("ZIP File") &&
        name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) {
        auto* unzip = new frmUnZip(ports_, path);
        // If the unzip window cannot load the archive it is deleted here and the scrapbook stays
        // as it was.
        if (!unzip->Load()) {
            delete unzip;
            session::showDefaultPointer();
            return;
        }
        // The scrapbook hides while the unzip window is open and comes back when that window is
        // destroyed.
        connect(unzip, &QObject::destroyed, this, [this] {
            show();
            raise();
            activateWindow();
        });
        hide();
        unzip->show();
        session::showDefaultPointer();
        return;
    }
    viewFile(ports_, path, this);
    session::showDefaultPointer();
}

void frmScapbook::Save() {
    if (saving_)
        return;
    // Save works on one item, chosen by selectedRow, even when several rows are selected.
    const int row = selectedRow(grdDownloads);
    if (row < 0) {
        showNoItemsSelected(ports_.messages);
        return;
    }
    const QString name = cell(grdDownloads, row, 0);
    // The save dialog opens in the home folder with the item's name as the suggested file name.
    dialogs::CDialog dialog(ports_.files);
    dialog.FileName = name;
    dialog.InitDir = QDir::homePath();
    dialog.DialogTitle = QStringLiteral("Save File As");
    dialog.MaxFileSize = 4096; // folders on this system nest deeper than the old 256 characters
    // Cancelling or an empty file name ends Save with nothing copied.
    if (!dialog.ShowSave() || dialog.FileName.isEmpty())
        return;
    // A large item takes a while to copy: a worker copies it while the window waits, disabled.
    saving_ = true;
    // The whole window is disabled and saving_ is set until SaveDone, so no second Save or other
    // action can start during the copy.
    setEnabled(false);
    session::showHourglass();
    // The result is shared between the worker and the finished handler; the worker writes it
    // before finishing and the handler reads it only afterwards.
    auto result = std::make_shared<CopyResult>();
    // The worker receives the store path, item name and target by value and touches no widgets.
    QThread* worker =
        QThread::create([result, files = userFilesPath(), name, target = dialog.FileName] {
            *result = copyItemToFile(files, name, target, 65536);
        });
    // Connected with this as context, so SaveDone runs on the window's thread after the copy ends.
    connect(worker, &QThread::finished, this, [this, result] { SaveDone(*result); });
    // The thread object deletes itself after finishing.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void frmScapbook::SaveDone(const CopyResult& copied) {
    // Re-enables the window first, so it is usable again whatever the outcome.
    saving_ = false;
    setEnabled(true);
    session::showDefaultPointer();
    // Disk-full and write failures get plain alerts; a read failure shows the store's own error
    // text; success shows nothing.
    switch (copied.failure) {
    case CopyFailure::None:
        break;
    case CopyFailure::DiskFull:
        ports_.plain.show(QStringLiteral("Disk is full"), session::AlertIcon::Information);
        break;
    case CopyFailure::Write:
        ports_.plain.show(QStringLiteral("Error writing to destination disk"),
                          session::AlertIcon::Information);
        break;
    case CopyFailure::Read:
        showStoreError(copied.error);
        break;
    }
    // Emitted on every outcome, after any message has been shown.
    Q_EMIT saveEnded();
}

void frmScapbook::RemoveFiles() {
    // Unlike View, Remove works on every selected row.
    const QModelIndexList rows = grdDownloads->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        showNoItemsSelected(ports_.messages);
        return;
    }
    if (ports_.messages.showMessage(StyleYesNo,
                                    QStringLiteral("Are you sure you want to delete the file(s)?"),
                                    {}, {}, QStringLiteral("3024")) != AnswerYes)
        return;
    // Names are collected before removeItems, since RebuildDownloads afterwards clears the grid.
    QStringList names;
    for (const QModelIndex& i : rows)
        names << cell(grdDownloads, i.row(), 0);
    session::showHourglass();
    auto removed = removeItems(userFilesPath(), names);
    session::showDefaultPointer();
    if (!removed)
        showStoreError(removed.error());
    // The grid is rebuilt even after a failure, so it shows what the store now holds.
    RebuildDownloads();
}

// ---- Scratchpad

void frmScapbook::Clear() {
    // The scratchpad is cleared only on a Yes answer.
    if (ports_.messages.showMessage(
            StyleYesNo, QStringLiteral("Are you sure you want to clear the Scratchpad ?"), {}, {},
            QStringLiteral("3025")) == AnswerYes)
        txtNotePad->clear();
}

void frmScapbook::Print() {
    const QString text = txtNotePad->toPlainText();
    // An empty scratchpad is reported and nothing is printed.
    if (text.isEmpty()) {
        ports_.messages.showMessage(StyleOk, QStringLiteral("The Scratchpad is empty."), {}, {},
                                    QStringLiteral("3027"));
        return;
    }
    QPrinter printer;
    // Without a choosePrinter port, or when the user cancels it, printing stops silently.
    if (!ports_.choosePrinter || !ports_.choosePrinter(printer, this))
        return;
    // The document lays the text out in pages by its lines, so printing always ends.
    QTextDocument document;
    document.setPlainText(text);
    document.print(&printer);
    ports_.messages.showMessage(StyleOk, QStringLiteral("Scratchpad has been sent to the printer."),
                                {}, {}, QStringLiteral("3026"));
}

void frmScapbook::Help() {
    // With no showHelp port F1 and the Help buttons do nothing.
    if (ports_.showHelp)
        ports_.showHelp(helpContext());
}

// ---- Keys and closing

bool frmScapbook::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Delete is consumed in each grid: a removal with confirmation for the e-mail and web
        // grids, a multi-row file removal for downloads.
        if (key == Qt::Key_Delete) {
            if (watched == grdEmail)
                RemoveRow(grdEmail);
            else if (watched == grdWeb)
                RemoveRow(grdWeb);
            else if (watched == grdDownloads)
                RemoveFiles();
            return true;
        }
        // Enter on the e-mail grid appends quietly only when the window was opened for compose;
        // otherwise it falls through to the grid's normal handling.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && watched == grdEmail &&
            cmdScap1[0]->isVisible()) {
            AppendToMessage(false, true);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmScapbook::keyPressEvent(QKeyEvent* event) {
    // Escape goes through close(), so it normally hides the window via closeEvent.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // F1 shows the help for whichever tab is current.
    if (event->key() == Qt::Key_F1) {
        Help();
        return;
    }
    QWidget::keyPressEvent(event);
}

void frmScapbook::closeEvent(QCloseEvent* event) {
    // While the program is ending, the close is accepted and the window really closes.
    if (ending_) {
        event->accept();
        return;
    }
    // Loaded once a session: closing only hides, keeping the lists for the exit.
    event->ignore();
    // The close is ignored and the window only hidden, so the in-memory lists survive until
    // SaveScrapbook runs.
    hide();
    // Resets the caller-specific state, so the next show starts without To, CC or Go until a
    // showFor method sets it again.
    for (QPushButton* b : {cmdScap1[0], cmdScap1[1], cmdScap2[0]})
        b->setVisible(false);
    toLine_.clear();
    ccLine_.clear();
    // Focus returns to the window recorded as current: the main window is shown by number, any
    // other loaded suite window is raised and activated.
    const int current = ports_.session.state.CurrentWindow;
    if (current == session::windowNumber(session::SuiteWindow::Main)) {
        ports_.windows.ShowWindow(current);
    } else if (const auto window = session::mainWindowOfNumber(current)) {
        if (QWidget* w = ports_.windows.loaded(*window)) {
            w->raise();
            w->activateWindow();
        }
    }
}

} // namespace hv::scrapbook
