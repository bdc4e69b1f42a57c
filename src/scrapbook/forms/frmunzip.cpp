/*
 * Lists a zip archive's members in a table window and lets the user view one member or extract
 * some or all of them through a second dialog. frmUnZip::Load fills the table from listZip. Each
 * selection change runs trackSelection, which records the order rows were picked for
 * selectedMembers and View. Extract hides the list window and opens frmUnZipFiles with a snapshot
 * of those names, and the list reappears when the dialog finishes. The dialog unpacks on a worker
 * thread into result_ and reports in ExtractDone on the GUI thread, while showZipError turns each
 * zip-layer error into a message.
 */
#include "scrapbook/forms/frmunzip.h"

#include "scrapbook/forms/scrapbookui.h"
#include "scrapbook/scrapbooklog.h"

#include "session/forms/centerform.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <cerrno>

namespace hv::scrapbook {

using dialogs::StyleOk;

namespace {

// At most this many refused members are named in the report; the rest are counted.
constexpr int NamedRefusals = 10;

// An invalid time gives empty text, so a member without a date shows a blank Date cell; valid
// times are shown in local time.
QString dateText(const QDateTime& when) {
    return when.isValid() ? when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm"))
                          : QString();
}

// Maps a zip error code to its message box: Empty, TooLarge and MemberRefused have their own
// wording, and every other code gets the generic cannot-open message.
void showZipError(ScrapbookPorts& ports, const Error& error) {
    switch (error.number) {
    case ZipErrc::Empty:
        ports.plain.show(QStringLiteral("This zip file is empty."),
                         session::AlertIcon::Information);
        return;
    case ZipErrc::TooLarge:
        ports.messages.showMessage(
            StyleOk,
            QStringLiteral("This zip file would unpack to far more than its own size, or to "
                           "more than the free space of the disk."),
            QStringLiteral("Nothing has been unzipped."), {}, QStringLiteral("1200"));
        return;
    case ZipErrc::MemberRefused:
        // The error's text carries the reason the member was refused and is placed after the
        // colon.
        ports.messages.showMessage(
            StyleOk, QStringLiteral("This file cannot be viewed: %1.").arg(error.text), {}, {},
            QStringLiteral("1200"));
        return;
    default:
        ports.plain.show(QStringLiteral("Cannot open zip file. May be corrupt."),
                         session::AlertIcon::Information);
        return;
    }
}

} // namespace

// A top-level window with its own title bar and close button; as a plain QWidget it is not modal
// and stays beside the window that opened it.
frmUnZip::frmUnZip(ScrapbookPorts ports, QString archivePath, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ports_(std::move(ports)), archive_(std::move(archivePath)) {
    setObjectName(QStringLiteral("frmUnZip"));
    // Exit, Escape and the title-bar close all delete the window, and its ports, path and
    // selection order with it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Brindell's Halvoran 3.0 - [Unzipper]"));
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    cmdExtract = pictureButton(this, QStringLiteral("cmdExtract"), QStringLiteral("UnZip"),
                               QStyle::SP_DialogSaveButton);
    cmdView = pictureButton(this, QStringLiteral("cmdView"), QStringLiteral("View"),
                            QStyle::SP_FileDialogContentsView);
    cmdHelp = pictureButton(this, QStringLiteral("cmdHelp"), QStringLiteral("Help"),
                            QStyle::SP_DialogHelpButton);
    cmdExit = pictureButton(this, QStringLiteral("cmdExit"), QStringLiteral("Exit"),
                            QStyle::SP_DialogCloseButton);
    for (QPushButton* b : {cmdExtract, cmdView, cmdHelp, cmdExit})
        buttons->addWidget(b);
    buttons->addStretch();
    layout->addLayout(buttons);
    grdZip = new QTableWidget(0, 4);
    grdZip->setObjectName(QStringLiteral("grdZip"));
    grdZip->setAccessibleName(QStringLiteral("Files in the zip file"));
    grdZip->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"),
                                       QStringLiteral("Compressed"), QStringLiteral("Date")});
    grdZip->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Extended selection lets several rows be picked with Ctrl and Shift; trackSelection records
    // in which order.
    grdZip->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The cells are read-only: the table only displays members.
    grdZip->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdZip->verticalHeader()->hide();
    grdZip->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    grdZip->setMinimumSize(560, 320);
    layout->addWidget(grdZip);

    connect(cmdExtract, &QPushButton::clicked, this, &frmUnZip::ExtractClick);
    connect(cmdView, &QPushButton::clicked, this, &frmUnZip::ViewClick);
    connect(cmdHelp, &QPushButton::clicked, this, [this] {
        if (ports_.showHelp)
            ports_.showHelp(HelpContext);
    });
    connect(cmdExit, &QPushButton::clicked, this, &QWidget::close);
    // A double-click views only when exactly one row is selected; with several rows selected it
    // does nothing.
    connect(grdZip, &QTableWidget::cellDoubleClicked, this, [this] {
        if (grdZip->selectionModel()->selectedRows().size() == 1)
            ViewClick();
    });
    connect(grdZip->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &frmUnZip::trackSelection);
}

// Returns false after the error message and before any row is added, so a failed archive leaves
// the table empty and the window is not to be shown.
bool frmUnZip::Load() {
    auto members = listZip(archive_);
    if (!members) {
        qCInfo(lcScrapbook) << "Zip file not opened:" << members.error().display();
        showZipError(ports_, members.error());
        return false;
    }
    const QLocale locale;
    // One row per member, set before filling so setItem can address every cell.
    grdZip->setRowCount(int(members->size()));
    for (int r = 0; r < members->size(); ++r) {
        const ZipMember& m = members->at(r);
        // The Name cell shows the trimmed name, but column 0 also stores the untrimmed name under
        // Qt::UserRole, and that stored name is what selectedMembers and ViewClick hand back to
        // the zip layer. Example: a member " a.txt" shows as "a.txt" yet is looked up as " a.txt".
        const QStringList fields{m.name.trimmed(), QString::number(m.size),
                                 QString::number(m.compressedSize), dateText(m.modified)};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(fields[c]);
            if (c == 0)
                item->setData(Qt::UserRole, m.name);
            else if (c < 3)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grdZip->setItem(r, c, item);
        }
    }
    // The balloon setting is read from the session once, when Load runs.
    const bool on = ports_.session.state.BalloonsOn;
    setBalloon(
        cmdExtract,
        QStringLiteral("Click to unzip the downloaded file(s) to a location on your hard drive, "
                       "in a folder that you select."),
        on);
    setBalloon(cmdView, QStringLiteral("Click to view the contents of a highlighted file."), on);
    setBalloon(cmdHelp, QStringLiteral("Click to access the Halvoran help file for this screen."),
               on);
    setBalloon(cmdExit, QStringLiteral("Click to return to the Scrapbook."), on);
    // Columns are fitted to their content, then the Name column is set to stretch again so it
    // takes the spare width.
    grdZip->resizeColumnsToContents();
    grdZip->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    adjustSize();
    // The window's size is fixed to its hint after the rows are in.
    setFixedSize(sizeHint());
    session::CenterForm(this);
    return true;
}

// Rebuilds selectionOrder_ from the current selection. Rows already recorded keep their place,
// rows no longer selected drop out, and newly selected rows are appended. Example: order [5, 2]
// with rows {2, 3, 5, 7} now selected gives [5, 2, 3, 7]; deselecting 5 then gives [2, 3, 7].
void frmUnZip::trackSelection() {
    QList<int> now;
    for (const QModelIndex& i : grdZip->selectionModel()->selectedRows())
        now << i.row();
    QList<int> order;
    for (int row : std::as_const(selectionOrder_)) {
        if (now.contains(row))
            order << row;
    }
    // Sorting makes rows added together, as by a Shift range, enter in ascending row order rather
    // than the model's order.
    std::sort(now.begin(), now.end());
    for (int row : now) {
        if (!order.contains(row))
            order << row;
    }
    selectionOrder_ = order;
}

// Reads the stored untrimmed names in selection order; the list is empty when nothing is selected.
QStringList frmUnZip::selectedMembers() const {
    QStringList names;
    for (int row : selectionOrder_)
        names << grdZip->item(row, 0)->data(Qt::UserRole).toString();
    return names;
}

void frmUnZip::ViewClick() {
    // With no row selected, shows the shared no-selection message and resets the pointer without
    // extracting anything.
    if (grdZip->selectionModel()->selectedRows().isEmpty()) {
        showNoItemsSelected(ports_.messages);
        session::showDefaultPointer();
        return;
    }
    session::showHourglass();
    // Prefers the current row when it is among the selected ones; otherwise uses the first row
    // that was selected.
    int row = grdZip->currentRow();
    if (row < 0 || !grdZip->selectionModel()->isRowSelected(row, {}))
        row = selectionOrder_.value(0, 0);
    const QString member = grdZip->item(row, 0)->data(Qt::UserRole).toString();
    // Extracts only this member into the user's work folder, and viewFile then decides from the
    // copy how, or whether, it is shown.
    auto path = extractMemberForView(archive_, member, ports_.workFolder());
    if (!path)
        showZipError(ports_, path.error());
    else
        viewFile(ports_, *path, this);
    // The pointer is reset after both outcomes.
    session::showDefaultPointer();
}

// Hides the list window while the extraction dialog is open and shows, raises and activates it
// again when the dialog finishes, whether accepted or rejected. The selected names are copied at
// this moment, so later changes to the table do not reach the dialog.
void frmUnZip::ExtractClick() {
    session::showHourglass();
    auto* dialog = new frmUnZipFiles(ports_, archive_, selectedMembers(), this);
    // The dialog is deleted once it closes; as a child of this window it would also be deleted
    // with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this] {
        show();
        raise();
        activateWindow();
    });
    hide();
    dialog->show();
    session::showDefaultPointer();
}

// Escape closes, and so deletes, the window; every other key goes to the base handler.
void frmUnZip::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- frmUnZipFiles

frmUnZipFiles::frmUnZipFiles(ScrapbookPorts ports, QString archivePath, QStringList selected,
                             QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      ports_(std::move(ports)), archive_(std::move(archivePath)), selected_(std::move(selected)) {
    setObjectName(QStringLiteral("frmUnZipFiles"));
    setWindowTitle(QStringLiteral("Extract Files"));
    auto* layout = new QVBoxLayout(this);

    auto* folderRow = new QHBoxLayout;
    auto* folderLabel = new QLabel(QStringLiteral("Unzip &to:"));
    // The folder field is read-only: the destination changes only through Folder and Create Dir,
    // which both go through setFolder.
    Dir1 = new QLineEdit;
    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setReadOnly(true);
    Dir1->setAccessibleName(QStringLiteral("Unzip to"));
    Dir1->setMinimumWidth(320);
    folderLabel->setBuddy(Dir1);
    cmdFolder = new QPushButton(QStringLiteral("&Folder..."));
    cmdFolder->setObjectName(QStringLiteral("cmdFolder"));
    cmdFolder->setAccessibleName(QStringLiteral("Choose the folder"));
    folderRow->addWidget(folderLabel);
    folderRow->addWidget(Dir1, 1);
    folderRow->addWidget(cmdFolder);
    layout->addLayout(folderRow);

    auto* which = new QGroupBox(QStringLiteral("Which Files to Extract"));
    auto* whichLayout = new QVBoxLayout(which);
    // Index 0 is All Files and index 1 Selected Files; ExtractClick reads only index 1.
    opWhich[0] = new QRadioButton(QStringLiteral("All Files"));
    opWhich[1] = new QRadioButton(QStringLiteral("Selected Files"));
    for (int i = 0; i < 2; ++i) {
        opWhich[size_t(i)]->setObjectName(QStringLiteral("opWhich(%1)").arg(i));
        whichLayout->addWidget(opWhich[size_t(i)]);
    }
    // All Files is the default, so the dialog can extract even when no row was selected.
    opWhich[0]->setChecked(true);
    layout->addWidget(which);
    chkOverwrite = new QCheckBox(QStringLiteral("Overwite Existing Files"));
    chkOverwrite->setObjectName(QStringLiteral("chkOverwrite"));
    // Overwriting and keeping folder names both start on; their states reach extractZip as
    // ExtractOptions.
    chkOverwrite->setChecked(true);
    chkDir = new QCheckBox(QStringLiteral("Create Directory Names"));
    chkDir->setObjectName(QStringLiteral("chkDir"));
    chkDir->setChecked(true);
    layout->addWidget(chkOverwrite);
    layout->addWidget(chkDir);

    auto* buttons = new QHBoxLayout;
    cmdExtract = pictureButton(this, QStringLiteral("cmdExtract"), QStringLiteral("UnZip"),
                               QStyle::SP_DialogSaveButton);
    // UnZip is the default button, so Enter starts the extraction unless another button has the
    // focus.
    cmdExtract->setDefault(true);
    cmdMakeDir = pictureButton(this, QStringLiteral("cmdMakeDir"), QStringLiteral("Create Dir"),
                               QStyle::SP_FileDialogNewFolder);
    cmdHelp = pictureButton(this, QStringLiteral("cmdHelp"), QStringLiteral("Help"),
                            QStyle::SP_DialogHelpButton);
    cmdCancel = pictureButton(this, QStringLiteral("cmdCancel"), QStringLiteral("Cancel"),
                              QStyle::SP_DialogCancelButton);
    for (QPushButton* b : {cmdExtract, cmdMakeDir, cmdHelp, cmdCancel})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    const bool on = ports_.session.state.BalloonsOn;
    setBalloon(cmdMakeDir,
               QStringLiteral("Click to create a directory (folder) on your hard drive."), on);
    setBalloon(
        cmdExtract,
        QStringLiteral("Click to unzip the selected file that you have downloaded to the file "
                       "or drive of your choice."),
        on);
    setBalloon(cmdCancel, QStringLiteral("Click to cancel your unzip."), on);
    setBalloon(cmdHelp, QStringLiteral("Click to access the Halvoran help file for this screen."),
               on);

    connect(cmdExtract, &QPushButton::clicked, this, &frmUnZipFiles::ExtractClick);
    connect(cmdMakeDir, &QPushButton::clicked, this, &frmUnZipFiles::MakeDirClick);
    connect(cmdFolder, &QPushButton::clicked, this, &frmUnZipFiles::FolderClick);
    // Cancel goes through the overridden reject, so it does nothing while an extraction runs.
    connect(cmdCancel, &QPushButton::clicked, this, &frmUnZipFiles::reject);
    connect(cmdHelp, &QPushButton::clicked, this, [this] {
        if (ports_.showHelp)
            ports_.showHelp(HelpContext);
    });
    // The destination starts at the user's home folder, cleaned like any folder set later.
    setFolder(QDir::homePath());
    setFixedSize(sizeHint());
    session::CenterForm(this);
}

void frmUnZipFiles::setFolder(const QString& folder) {
    // cleanPath drops a trailing slash and doubled separators, e.g. "/home/a//zips/" becomes
    // "/home/a/zips", so folder() ends in a slash only for the root "/".
    Dir1->setText(QDir::cleanPath(folder));
}

QString frmUnZipFiles::folder() const {
    return Dir1->text();
}

// Without a folder picker in the ports the button does nothing, and a cancelled pick, which
// returns empty text, keeps the current folder.
void frmUnZipFiles::FolderClick() {
    if (!ports_.chooseFolder)
        return;
    const QString chosen = ports_.chooseFolder(this, folder());
    if (!chosen.isEmpty())
        setFolder(chosen);
}

// Without an input seam the button does nothing. The new folder is made inside the current
// destination and becomes the destination when mkdir succeeds.
void frmUnZipFiles::MakeDirClick() {
    if (!ports_.askText)
        return;
    const auto name = ports_.askText(
        this, QStringLiteral("Create Directory"),
        QStringLiteral("The entered directory name will be created in\n") + folder());
    // A cancelled box and an empty name both leave the folder as it was.
    if (!name || name->isEmpty()) {
        session::showDefaultPointer();
        return;
    }
    QString path = folder();
    // After cleanPath only the root ends with a slash. Example: "/home/a" and "zips" give
    // "/home/a/zips", while "/" and "zips" give "/zips".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += *name;
    // mkdir makes a single level, and the process umask can narrow the mode. On failure errno is
    // read at once, before another call can change it, and shown as a number.
    if (::mkdir(QFile::encodeName(path).constData(), 0755) != 0) {
        const int error = errno;
        ports_.messages.showMessage(StyleOk, QString::number(error),
                                    QStringLiteral("Unable to create directory."), {},
                                    QStringLiteral("3101"));
    } else {
        setFolder(path);
    }
    session::showDefaultPointer();
}

// A second click while a worker runs is ignored. Selected Files with no selected names is refused
// before anything starts.
void frmUnZipFiles::ExtractClick() {
    if (running_)
        return;
    const bool selectedOnly = opWhich[1]->isChecked();
    if (selectedOnly && selected_.isEmpty()) {
        showNoItemsSelected(ports_.messages);
        session::showDefaultPointer();
        return;
    }
    running_ = true;
    // Disabling the dialog keeps its controls from being changed or pressed until ExtractDone
    // enables them again.
    setEnabled(false);
    session::showHourglass();
    // All Files passes an empty list instead of the selected names.
    const QStringList members = selectedOnly ? selected_ : QStringList();
    const ExtractOptions options{chkOverwrite->isChecked(), chkDir->isChecked()};
    // The archive can be large: it unpacks on a worker while the window stays responsive.
    QThread* worker =
        QThread::create([this, archive = archive_, destination = folder(), members, options] {
            // The worker gets copies of the archive path, destination, member list and options, so
            // it never reads the widgets. Its only shared state is result_, which the GUI thread
            // reads only after the thread has finished.
            result_ = extractZip(archive, destination, members, options);
        });
    // finished reaches this dialog on the GUI thread, so ExtractDone runs there after result_ is
    // written; the thread object then deletes itself.
    connect(worker, &QThread::finished, this, &frmUnZipFiles::ExtractDone);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

// An unset result_ is reported as CannotOpen. Both paths emit extractionEnded after their message,
// but only success accepts the dialog, so after a failure it stays open for another try.
void frmUnZipFiles::ExtractDone() {
    running_ = false;
    setEnabled(true);
    session::showDefaultPointer();
    if (!result_ || !*result_) {
        showZipError(ports_, result_ ? result_->error() : Error{ZipErrc::CannotOpen, {}});
        Q_EMIT extractionEnded();
        return;
    }
    const ExtractReport& report = result_->value();
    QString refusedLines;
    int named = 0;
    for (const RefusedMember& r : report.refused) {
        // Names the first NamedRefusals members and sums up the rest. With 12 refused, ten are
        // named, and the eleventh pass adds "... and 2 more" and stops. Only the named members are
        // logged.
        if (named++ == NamedRefusals) {
            refusedLines +=
                QStringLiteral("\n... and %1 more").arg(report.refused.size() - NamedRefusals);
            break;
        }
        if (!refusedLines.isEmpty())
            refusedLines += QLatin1Char('\n');
        refusedLines += QStringLiteral("%1: %2").arg(r.name, refusalText(r.reason));
        qCInfo(lcScrapbook) << "Zip member refused:" << r.name << refusalText(r.reason);
    }
    // The success line always shows; the refused heading and list appear only when something was
    // refused.
    ports_.messages.showMessage(
        StyleOk, QStringLiteral("Files have been unzipped to:") + folder(),
        report.refused.isEmpty() ? QString() : QStringLiteral("These files were not unzipped:"),
        refusedLines, QStringLiteral("3100"));
    Q_EMIT extractionEnded();
    accept();
}

void frmUnZipFiles::reject() {
    // The worker writes into this window's result until it ends.
    if (running_)
        return;
    // Otherwise the dialog closes as rejected, which finishes it and lets frmUnZip show its window
    // again.
    QDialog::reject();
}

} // namespace hv::scrapbook
