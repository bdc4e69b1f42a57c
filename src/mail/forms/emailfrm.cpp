/*
 * Runs the E-Mail window: a folder list, a table of the chosen folder's messages, and a read-only
 * pane for the selected message. A ten-button strip and the menus drive it, and both reach
 * cmdMail_Click or a helper. Every mail operation goes through file_, which is released before
 * anything else must write the mail file (the signature editor, Compose, retrieval) and is
 * reopened on demand by reopen. Dialogs, printing and retrieval come through ports, filled with
 * desktop versions when installWindows registers the window. Leaving sets NextWindow and closes;
 * closeEvent compacts the file after the Trashcan was emptied, then shows the next window.
 */
#include "mail/forms/emailfrm.h"
#include "mail/forms/formparts.h"

#include "dialogs/cdialog.h"
#include "dialogs/forms/help.h"
#include "dialogs/forms/qtfilechooser.h"
#include "mail/compose.h"
#include "mail/forms/frmcheckmail.h"
#include "mail/forms/frmeditsign.h"
#include "mail/forms/frmmove.h"
#include "mail/forms/frmsendmail.h"
#include "mail/mailtext.h"
#include "mail/retrieval.h"
#include "mail/scrapbookaddress.h"
#include "scrapbook/storedfiles.h"
#include "session/forms/frmabout.h"
#include "session/forms/windowregistry.h"
#include "store/errors.h"
#include "store/networksettings.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QSplitter>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace hv::mail {

namespace {

// The order of the captions gives each button the index that cmdMail_Click switches on and that
// Tips shares.
const char* const Captions[] = {"Get Mail", "Compose", "Delete", "Reply",     "Forward",
                                "Move",     "Print",   "Add",    "Scrapbook", "Exit"};

// There is one tip per caption, in the same order; updateBalloons reads both by index 0 to 9.
const char* const Tips[] = {
    "Click to check for new E-Mail messages.",
    "Click to access the screen where you type in and send an E-Mail message.",
    "Click to send the message to the Trashcan folder. It changes to Empty when the Trashcan is "
    "selected, then click it to empty the Trashcan.",
    "Click to send a response to the E-Mail message that you are currently viewing.",
    "Click to send the E-Mail message you are currently viewing to someone else\u2019s E-Mail "
    "address.",
    "Click to move the selected E-Mail message to another folder.",
    "Click to print the selected E-Mail message.",
    "Click to add the address of the sender of the E-Mail message you are currently viewing to "
    "the Scrapbook.",
    "Click to go to the Scrapbook.",
    "Click to exit E-Mail and return to Halvoran\u2019s Main Screen.",
};

const QString NoneSelected = QStringLiteral("No item(s) selected.");
const QString NothingToSave =
    QStringLiteral("There is no message selected containing text to save.");
// Scrapbook names of 30 characters or more are cut to this length.
constexpr int ScrapbookNameLimit = 29;

// ColId and ColRead are hidden columns. They hold each message's id, which rowId reads, and its
// read state, which fillList uses for bolding.
enum Column { ColId, ColFrom, ColSubject, ColDate, ColRead };

} // namespace

EMailFrm::EMailFrm(session::SuiteContext& context, MailFile file, MailWindowPorts ports,
                   QWidget* parent)
    : QMainWindow(parent), context_(context), file_(std::move(file)), ports_(std::move(ports)) {
    setObjectName(QStringLiteral("EMailFrm"));
    setWindowTitle(QStringLiteral("Brindell's Halvoran 3.0 - [E-Mail]"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    p1 = new QWidget(central);
    p1->setObjectName(QStringLiteral("p1"));
    const auto buttons = fillButtonStrip(p1, QStringLiteral("cmdMail"), Captions,
                                         [this](int i) { cmdMail_Click(i); });
    // fillButtonStrip hands back the buttons in caption order, so cmdMail is filled by the same
    // index.
    std::copy(buttons.begin(), buttons.end(), cmdMail.begin());
    layout->addWidget(p1);

    V1 = new QSplitter(Qt::Vertical, central);
    V1->setObjectName(QStringLiteral("V1"));
    auto* top = new QSplitter(Qt::Horizontal, V1);
    auto* folders = new QWidget(top);
    auto* folderLayout = new QVBoxLayout(folders);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    lbFolders = new QLabel(QStringLiteral("Folders"), folders);
    FilesList = new QTreeWidget(folders);
    FilesList->setObjectName(QStringLiteral("FilesList"));
    FilesList->setHeaderHidden(true);
    FilesList->setRootIsDecorated(false);
    FilesList->setAccessibleName(QStringLiteral("Folders"));
    lbFolders->setBuddy(FilesList);
    folderLayout->addWidget(lbFolders);
    folderLayout->addWidget(FilesList);
    grdContentsList = new QTableWidget(0, 5, top);
    grdContentsList->setObjectName(QStringLiteral("grdContentsList"));
    grdContentsList->setAccessibleName(QStringLiteral("Messages"));
    grdContentsList->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("From"),
                                                QStringLiteral("Subject"),
                                                QStringLiteral("Date Sent"), QString()});
    grdContentsList->setColumnHidden(ColId, true);
    grdContentsList->setColumnHidden(ColRead, true);
    grdContentsList->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdContentsList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grdContentsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdContentsList->verticalHeader()->hide();
    // Key presses and resizes of the table are handled in eventFilter.
    grdContentsList->installEventFilter(this);
    txtLetter = new QTextEdit(V1);
    txtLetter->setObjectName(QStringLiteral("txtLetter"));
    txtLetter->setAccessibleName(QStringLiteral("Message"));
    txtLetter->setReadOnly(true);
    txtLetter->setAcceptRichText(false);
    txtLetter->setFont(QFont(QStringLiteral("Courier New")));
    layout->addWidget(V1, 1);
    setCentralWidget(central);

    connect(FilesList, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { listFolder(item->text(0)); });
    connect(grdContentsList, &QTableWidget::cellClicked, this,
            [this](int row, int) { showMessage(row); });
    connect(grdContentsList->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &EMailFrm::sortBy);
    Timer1.setObjectName(QStringLiteral("Timer1"));
    // The timer fires once, 1 ms after showAgain starts it. The refresh then runs from the event
    // loop after the window is shown again.
    Timer1.setSingleShot(true);
    Timer1.setInterval(1);
    connect(&Timer1, &QTimer::timeout, this, [this] {
        // Only the Sent folder is listed again; other folders keep their rows.
        if (reopen() && folder_ == SentFolder)
            listFolder(SentFolder);
    });

    buildMenus();
    const bool canCompose = context_.windows.isRegistered(session::SuiteWindow::Compose);
    // Compose, Reply and Forward stay disabled when no Compose window is registered.
    for (Button b : {Compose, Reply, Forward})
        cmdMail[b]->setEnabled(canCompose);
    cmdMail[Scrapbook]->setEnabled(context_.windows.isRegistered(session::SuiteWindow::Scrapbook));
    buildTree();
    // 1 is this window's number in the session's window state.
    context_.session.state.CurrentWindow = 1;
    updateBalloons();
}

EMailFrm::~EMailFrm() = default;

void EMailFrm::buildMenus() {
    // Connects an action to any callable and returns the action, so callers can disable it or make
    // it checkable.
    auto add = [this](QMenu* menu, const QString& text, auto slot) {
        QAction* a = menu->addAction(text);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // click(i) builds a handler that acts like pressing button i.
    auto click = [this](int i) { return [this, i] { cmdMail_Click(i); }; };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    add(file, QStringLiteral("Save in S&crapbook"), [this] { saveInScrapbook(); });
    add(file, QStringLiteral("Save &As"), [this] { saveAs(); });
    add(file, QStringLiteral("&Print"), click(Print));
    add(file, QStringLiteral("Print &Setup"), [this] {
        QPrinter printer;
        QPrintDialog(&printer, this).exec();
    });
    file->addSeparator();
    add(file, QStringLiteral("E&xit E-Mail"), click(Exit));
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    add(edit, QStringLiteral("&Copy"), [this] { copyText(); });
    add(edit, QStringLiteral("Select &All"), [this] { selectAllText(); });
    QMenu* message = menuBar()->addMenu(QStringLiteral("&Message"));
    add(message, QStringLiteral("&Get Mail"), click(GetMail));
    add(message, QStringLiteral("Edit S&ignature"), [this] {
        // The editor writes the signature into the mail file, which this window holds.
        file_.release();
        // The file is reopened after the editor returns; a failure there is reported by reopen
        // itself.
        editSignature(context_, this);
        (void)reopen();
    });
    const bool canCompose = context_.windows.isRegistered(session::SuiteWindow::Compose);
    add(message, QStringLiteral("&Compose"), click(Compose))->setEnabled(canCompose);
    add(message, QStringLiteral("&Reply"), click(Reply))->setEnabled(canCompose);
    add(message, QStringLiteral("&Forward"), click(Forward))->setEnabled(canCompose);
    add(message, QStringLiteral("&Delete"), click(Delete));
    add(message, QStringLiteral("M&ove"), click(Move));
    QMenu* folder = menuBar()->addMenu(QStringLiteral("Fo&lder"));
    add(folder, QStringLiteral("&New Folder"), [this] { newFolder(); });
    add(folder, QStringLiteral("&Delete Folder"), [this] { deleteFolder(); });
    QMenu* go = menuBar()->addMenu(QStringLiteral("&Go"));
    add(go, QStringLiteral("&Scrapbook"), click(Scrapbook))
        ->setEnabled(context_.windows.isRegistered(session::SuiteWindow::Scrapbook));
    add(go, QStringLiteral("Halvoran &Web"), [this] {
        // The Go entries set the next window's number and close; closeEvent then shows that
        // window.
        context_.session.state.NextWindow = 2;
        close();
    })->setEnabled(context_.windows.isRegistered(session::SuiteWindow::Browser));
    add(go, QStringLiteral("Halvoran &News"), [this] {
        context_.session.state.NextWindow = 3;
        close();
    })->setEnabled(context_.windows.isRegistered(session::SuiteWindow::News));
    QMenu* options = menuBar()->addMenu(QStringLiteral("Op&tions"));
    // balloons_ is kept so updateBalloons can hold its check mark in step with the session flag.
    balloons_ = add(options, QStringLiteral("&Balloons On/Off"), [this] {
        context_.session.state.BalloonsOn = !context_.session.state.BalloonsOn;
        updateBalloons();
    });
    balloons_->setCheckable(true);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    add(help, QStringLiteral("&This Screen"),
        [this] { dialogs::showHelp(context_.help, HelpContext); });
    add(help, QStringLiteral("&Contents"), [this] {
        dialogs::showHelpContents(context_.help.programFolder(), context_.help.currentFile());
    });
    add(help, QStringLiteral("&Search"), [this] {
        dialogs::showHelpSearch(context_.help.programFolder(), context_.help.currentFile());
    });
    add(help, QStringLiteral("&Glossary"), [this] { dialogs::showHelp(context_.help, 64000); });
    add(help, QStringLiteral("&About"), [this] { session::frmAbout(this).exec(); });
}

void EMailFrm::updateBalloons() {
    const bool on = context_.session.state.BalloonsOn;
    if (balloons_)
        balloons_->setChecked(on);
    // Each of the ten buttons gets its tip, or no tip when balloons are off.
    for (int i = 0; i < 10; ++i)
        cmdMail[size_t(i)]->setToolTip(on ? QLatin1String(Tips[i]) : QString());
}

void EMailFrm::say(const QString& text, const QString& help, const QString& line2) {
    context_.messages.showMessage(dialogs::StyleOk, text, line2, {}, help);
}

bool EMailFrm::ask(const QString& line1, const QString& line2, const QString& help) {
    // Only a Yes answer returns true; any other answer is false.
    return context_.messages.showMessage(dialogs::StyleYesNo, line1, line2, {}, help) ==
           dialogs::AnswerYes;
}

bool EMailFrm::reopen() {
    // An open file is reused. Otherwise it is opened again from the user's mail path; on failure
    // file_ stays closed, so the next call tries again.
    if (file_.isOpen())
        return true;
    auto f =
        MailFile::open(context_.session.layout.userMailFile(context_.session.CurrentUser.Number));
    if (!f) {
        // Errors are shown with help context 2999 and the error number as the second line.
        say(f.error().text, QStringLiteral("2999"), QString::number(f.error().number));
        return false;
    }
    file_ = *f;
    return true;
}

void EMailFrm::buildTree() {
    FilesList->clear();
    // If the folder names cannot be read, the three standard folders are shown.
    const QStringList names = file_.folders().valueOr({ReceivedFolder, SentFolder, TrashFolder});
    for (const QString& name : names) {
        auto* item = new QTreeWidgetItem(FilesList, {name});
        item->setIcon(0, style()->standardIcon(QStyle::SP_DirClosedIcon));
    }
}

void EMailFrm::listFolder(const QString& folder) {
    // When the file cannot be opened nothing changes, not even folder_.
    if (!reopen())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    txtLetter->clear();
    folder_ = folder;
    for (int i = 0; i < FilesList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = FilesList->topLevelItem(i);
        // Only the listed folder shows an open icon.
        item->setIcon(0, style()->standardIcon(item->text(0) == folder ? QStyle::SP_DirOpenIcon
                                                                       : QStyle::SP_DirClosedIcon));
    }
    // In the Trashcan the Delete button reads Empty and empties it, matching the choice in
    // cmdMail_Click.
    cmdMail[Delete]->setText(folder == TrashFolder ? QStringLiteral("Empty")
                                                   : QStringLiteral("Delete"));
    cmdMail[Delete]->setAccessibleName(cmdMail[Delete]->text());
    // The Sent folder lists recipients, so the column reads To.
    grdContentsList->horizontalHeaderItem(ColFrom)->setText(
        folder == SentFolder ? QStringLiteral("To") : QStringLiteral("From"));
    // A folder that cannot be read shows as empty.
    QList<MessageRow> rows = file_.list(folder).valueOr({});
    // A column chosen earlier keeps sorting each new listing; -1 keeps file order.
    if (!rows.isEmpty() && sortColumn_ >= 0)
        sortRows(rows, sortColumn_);
    fillList(rows);
    QApplication::restoreOverrideCursor();
}

void EMailFrm::fillList(const QList<MessageRow>& rows) {
    // Updates are off while every cell is replaced, so the table repaints once at the end.
    grdContentsList->setUpdatesEnabled(false);
    grdContentsList->clearContents();
    grdContentsList->setRowCount(int(rows.size()));
    const bool bold = sortColumn_ >= 0;
    for (int r = 0; r < rows.size(); ++r) {
        const MessageRow& m = rows[r];
        const QString cells[] = {m.id, m.correspondent, m.subject, m.date, m.readState};
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Unread rows get bold visible cells, but only while a sort column is set.
            if (bold && m.readState == Unread && c >= ColFrom && c <= ColDate) {
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            grdContentsList->setItem(r, c, item);
        }
    }
    grdContentsList->setUpdatesEnabled(true);
}

void EMailFrm::sortBy(int column) {
    // A click on an empty table changes nothing, not even the chosen column.
    if (grdContentsList->rowCount() == 0)
        return;
    sortColumn_ = column;
    QList<MessageRow> rows;
    // Rows are rebuilt from the table's own cells, so sorting needs no file access and keeps read
    // marks set by showMessage.
    for (int r = 0; r < grdContentsList->rowCount(); ++r) {
        auto text = [&](int c) { return grdContentsList->item(r, c)->text(); };
        rows.append({text(ColId), text(ColFrom), text(ColSubject), text(ColDate), text(ColRead)});
    }
    sortRows(rows, column);
    fillList(rows);
}

QList<int> EMailFrm::selectedRows() const {
    QList<int> rows;
    for (const QModelIndex& i : grdContentsList->selectionModel()->selectedRows())
        rows << i.row();
    // Sorted ascending, so first() is the topmost selected row whatever order the rows were picked
    // in.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QString EMailFrm::rowId(int row) const {
    const QTableWidgetItem* item = grdContentsList->item(row, ColId);
    // A row without an id cell gives an empty id.
    return item ? item->text() : QString();
}

void EMailFrm::showMessage(int row) {
    // A click inside a multi-row selection leaves the pane as it is.
    if (selectedRows().size() != 1 || !reopen())
        return;
    auto msg = file_.message(folder_, rowId(row));
    if (!msg) {
        txtLetter->setPlainText(UnreadableMessage);
        return;
    }
    txtLetter->setPlainText(letterText(*msg));
    // Writing the hidden read column keeps the mark through a later sort, which rebuilds rows from
    // the cells.
    grdContentsList->item(row, ColRead)->setText(Read);
}

void EMailFrm::cmdMail_Click(int index) {
    switch (index) {
    case GetMail:
        getMail();
        break;
    case Delete:
        // The same button empties the Trashcan when it is the listed folder.
        if (folder_ == TrashFolder)
            emptyTrash();
        else
            deleteMessages();
        break;
    case Move:
        moveMessages();
        break;
    case Print:
        printMessage();
        break;
    case Add:
        addSender();
        break;
    case Scrapbook:
        context_.windows.open(session::SuiteWindow::Scrapbook);
        break;
    case Exit:
        // NextWindow 0 leads back to the main screen once closeEvent runs.
        context_.session.state.NextWindow = 0;
        close();
        break;
    case Compose:
    case Reply:
    case Forward:
        if (!context_.windows.isRegistered(session::SuiteWindow::Compose))
            break;
        // Reply and Forward need a selected message; Compose does not.
        if ((index != Compose) && selectedRows().isEmpty()) {
            say(NoneSelected, QStringLiteral("3021"));
            break;
        }
        // The mail file is let go while Compose is open; this window reopens it through reopen
        // when it next needs it.
        file_.release();
        // NextWindow is set to this window's own number before Compose opens.
        context_.session.state.NextWindow = 1;
        context_.session.state.ComposeCloseRequested = false;
        // The mail window hides only when Compose actually opened.
        if (openCompose(context_.windows, composeRequest(index)))
            hide();
        break;
    default:
        break;
    }
}

ComposeRequest EMailFrm::composeRequest(int button) {
    // For Reply and Forward, cmdMail_Click has already checked that a row is selected. Compose
    // returns at once with Quote turned off.
    ComposeRequest r;
    r.mode = 1;
    if (button == Compose) {
        r.quoteOff = true;
        return r;
    }
    // The topmost selected row gives the correspondent and subject. The pane is taken as shown,
    // with CR LF line ends, for quoting.
    const int row = selectedRows().first();
    const QString correspondent = grdContentsList->item(row, ColFrom)->text();
    const QString subject = grdContentsList->item(row, ColSubject)->text();
    const QString address = splitAddress(correspondent).address;
    const QString pane = withCrLf(txtLetter->toPlainText());
    r.quoteAuthor = correspondent;
    r.quoteText = pane;
    context_.session.state.PreviousWindow = 1;
    // A reply goes to the address part of the sender line and leaves quoting to the user. A
    // forward puts the quoted message into the letter itself and leaves To empty.
    if (button == Reply) {
        r.to = address;
        r.subject = QStringLiteral("Re: ") + subject;
    } else {
        r.subject = QStringLiteral("Fwd: ") + subject;
        r.letter = address + QStringLiteral(" wrote:\r\n\r\n") + QuoteText(pane);
        r.wrapLetter = false;
    }
    return r;
}

void EMailFrm::deleteMessages() {
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        say(NoneSelected, QStringLiteral("3021"));
        return;
    }
    if (!ask(QStringLiteral("Are you sure you want to remove the selected message(s)."), {},
             QStringLiteral("3035")) ||
        !reopen())
        return;
    // Ids are read row by row before the table is listed again, so row numbers stay valid through
    // the loop. A failed move is reported and the next row still moves.
    for (int row : rows) {
        // A message the Trashcan cannot take stays where it is.
        if (auto moved = file_.moveMessage(folder_, rowId(row), TrashFolder); !moved)
            say(QString::number(moved.error().number), QStringLiteral("2999"), moved.error().text);
    }
    listFolder(folder_);
}

void EMailFrm::emptyTrash() {
    if (!ask(QStringLiteral("Are you sure you want to dump the trash ?"), {},
             QStringLiteral("3040")))
        return;
    // An empty table is reported instead of calling the file.
    if (grdContentsList->rowCount() == 0) {
        say(QStringLiteral("No Trash to dump. Fill me and come back later."),
            QStringLiteral("3034"));
    } else if (!reopen() || !file_.emptyTrash()) {
        say(QStringLiteral("Weird Error, try later"), QStringLiteral("2999"));
    }
    // Set whatever the outcome, so closing compacts the mail file.
    trashEmptied_ = true;
    listFolder(folder_);
}

void EMailFrm::moveMessages() {
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        say(NoneSelected, QStringLiteral("3021"));
        return;
    }
    const QString target =
        ports_.chooseFolder ? ports_.chooseFolder(file_.folders().valueOr({})) : QString();
    if (target.isEmpty())
        return;
    // Moving to the listed folder is refused before any file access.
    if (target == folder_) {
        say(QStringLiteral("This message is already in that folder."), QStringLiteral("3039"));
        return;
    }
    for (int row : rows) {
        if (auto moved = file_.moveMessage(folder_, rowId(row), target); !moved)
            say(QString::number(moved.error().number), QStringLiteral("2999"), moved.error().text);
    }
    listFolder(folder_);
}

void EMailFrm::printMessage() {
    // Printing needs exactly one selected message.
    if (selectedRows().size() != 1) {
        say(NoneSelected, QStringLiteral("3021"));
        return;
    }
    // The text is sent with a leading newline. Without a print port nothing is printed and nothing
    // is said.
    if (ports_.print && ports_.print(QLatin1Char('\n') + txtLetter->toPlainText()))
        say(QStringLiteral("The message has been sent to the printer."), QStringLiteral("3051"));
    else if (ports_.print)
        say(QStringLiteral("The printer selected is not compatible with Halvoran"), {});
}

void EMailFrm::addSender() {
    const QList<int> rows = selectedRows();
    if (rows.size() != 1) {
        say(NoneSelected, QStringLiteral("3021"));
        return;
    }
    // The From cell is split into a name and an address; only an empty name leads to the question.
    NameAndAddress who = splitAddress(grdContentsList->item(rows.first(), ColFrom)->text());
    // A declined question, or no input port, keeps the name empty and adds the address alone.
    if (who.name.isEmpty() &&
        ask(QStringLiteral("There is no name associated with this address,"),
            QStringLiteral("would you like to add one now?"), QStringLiteral("3036")) &&
        ports_.input)
        who.name = ports_.input(QStringLiteral("Enter the name for this address,\r") + who.address,
                                QStringLiteral("Add Name"), {});
    const auto& s = context_.session;
    if (Status st =
            addScrapbookAddress(s.layout.userFile(s.CurrentUser.Number), who.name, who.address);
        !st) {
        say(QString::number(st.error().number), QStringLiteral("2999"), st.error().text);
        return;
    }
    // The session flag records that the Scrapbook file changed.
    context_.session.state.ScrapbookChanged = true;
    say(QStringLiteral("Address added to the Scrapbook."), QStringLiteral("3037"));
}

void EMailFrm::newFolder() {
    if (!ports_.input)
        return;
    const QString name = ports_.input(
        QStringLiteral("Enter the name of the new folder.\nThe folder name cannot be over 32 "
                       "charaters long."),
        QString(), QString());
    // System and reserved names get the same refusal; an empty name ends the command silently.
    switch (checkNewFolderName(name)) {
    case FolderRefusal::Empty:
        return;
    case FolderRefusal::System:
    case FolderRefusal::Reserved:
        say(QStringLiteral("The folder you want to create is a system folder."),
            QStringLiteral("3043"));
        return;
    case FolderRefusal::None:
        break;
    }
    if (!reopen())
        return;
    if (auto made = file_.createFolder(name); !made) {
        // A name the store rejects gets its own message; any other error shows its number.
        if (store::is(made.error(), store::Errc::InvalidName))
            say(QStringLiteral("The folder name entered cannot be used."), QStringLiteral("3030"));
        else
            say(QString::number(made.error().number), QStringLiteral("2999"), made.error().text);
        return;
    }
    // The tree is rebuilt so the new folder appears.
    buildTree();
}

void EMailFrm::deleteFolder() {
    const QString name = folder_;
    // The check uses folder_, the listed folder, not the tree's current selection.
    if (isSystemFolder(name)) {
        say(QLatin1Char('\'') + name +
                QStringLiteral("' is a system folder and cannot be removed."),
            QStringLiteral("3041"));
        return;
    }
    if (!ask(QStringLiteral("Are you sure you want to delete the ") + name +
                 QStringLiteral(" Folder"),
             QStringLiteral("This will permenanly delete the folder and all of its contents."),
             QStringLiteral("3042")) ||
        !reopen())
        return;
    if (Status s = file_.deleteFolder(name); !s)
        say(QString::number(s.error().number), QStringLiteral("2999"), s.error().text);
    // The tree is rebuilt and Received is listed, since the removed folder can no longer be shown.
    buildTree();
    listFolder(ReceivedFolder);
}

void EMailFrm::saveInScrapbook() {
    const QList<int> rows = selectedRows();
    // Both text in the pane and a selected row are needed. The row's id shapes the proposed name,
    // such as "Message12.txt" for id 12.
    if (txtLetter->toPlainText().isEmpty() || rows.isEmpty()) {
        say(NothingToSave, QStringLiteral("3032"));
        return;
    }
    if (!ports_.input)
        return;
    QString name =
        ports_.input(QStringLiteral("What would you like to call this email message ?"),
                     QStringLiteral("Put in Scrapbook"),
                     QStringLiteral("Message") + rowId(rows.first()) + QStringLiteral(".txt"));
    // An empty answer, as Cancel gives, stores nothing.
    if (name.isEmpty())
        return;
    // Names of 30 characters or more keep their first 29.
    if (name.size() >= 30)
        name = name.left(ScrapbookNameLimit);
    const auto& s = context_.session;
    auto stored = scrapbook::StoreTextItem(s.layout.userFilesFile(s.CurrentUser.Number), name,
                                           txtLetter->toPlainText());
    if (!stored)
        say(QString::number(stored.error().number), QStringLiteral("2999"), stored.error().text);
}

void EMailFrm::saveAs() {
    if (txtLetter->toPlainText().isEmpty()) {
        say(NothingToSave, QStringLiteral("3032"));
        return;
    }
    dialogs::CDialog dialog(ports_.files);
    // The save dialog starts at the file system root and is handed the pane's text.
    dialog.InitDir = QStringLiteral("/");
    dialog.DialogTitle = QStringLiteral("Save E-Mail Message As");
    dialog.ShowSave(txtLetter->toPlainText());
}

void EMailFrm::copyText() {
    QString selected = txtLetter->textCursor().selectedText();
    if (selected.isEmpty()) {
        say(QStringLiteral("There is no text selected to copy."), QStringLiteral("3033"));
        return;
    }
    // QTextCursor::selectedText marks line breaks with U+2029; these are turned back into newlines
    // for the clipboard.
    QApplication::clipboard()->setText(
        selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
}

void EMailFrm::selectAllText() {
    if (txtLetter->toPlainText().isEmpty() || selectedRows().isEmpty()) {
        say(QStringLiteral("There is no text to select."), QStringLiteral("3033"));
        return;
    }
    txtLetter->setFocus();
    txtLetter->selectAll();
}

void EMailFrm::getMail() {
    // busy_ refuses a second retrieval while checkMail is still running its dialog.
    if (busy_ || !ports_.checkMail)
        return;
    busy_ = true;
    // Retrieval writes the mail file, so this window lets go of it first.
    file_.release();
    ports_.checkMail();
    busy_ = false;
    if (!reopen())
        return;
    FilesList->clearSelection();
    // -1 drops the chosen sort, so the new listing shows in file order.
    sortColumn_ = -1;
    listFolder(ReceivedFolder);
}

bool EMailFrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grdContentsList && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && !selectedRows().isEmpty()) {
        cmdMail_Click(Delete);
        return true;
    }
    if (watched == grdContentsList && event->type() == QEvent::Resize) {
        // After each resize the visible column widths follow the viewport width, and the event
        // still reaches the table.
        const ColumnWidths w = columnWidths(grdContentsList->viewport()->width());
        grdContentsList->setColumnWidth(ColFrom, w.from);
        grdContentsList->setColumnWidth(ColSubject, w.subject);
        grdContentsList->setColumnWidth(ColDate, w.date);
    }
    return QMainWindow::eventFilter(watched, event);
}

void EMailFrm::showEvent(QShowEvent* event) {
    // Coming back to this window sets it as both current and previous.
    context_.session.state.CurrentWindow = 1;
    context_.session.state.PreviousWindow = 1;
    updateBalloons();
    QMainWindow::showEvent(event);
}

void EMailFrm::closeEvent(QCloseEvent* event) {
    const QString path = context_.session.layout.userMailFile(context_.session.CurrentUser.Number);
    // The file is released first so compact can work on it; compaction's result is ignored.
    file_.release();
    if (trashEmptied_)
        (void)store::StorageFile::compact(path);
    auto& st = context_.session.state;
    // PreviousWindow records this window before the next one is shown.
    st.PreviousWindow = st.CurrentWindow;
    QMainWindow::closeEvent(event);
    // The next window is shown only after the close itself has been handled.
    context_.windows.ShowWindow(st.NextWindow);
}

namespace {

MailWindowPorts desktopPorts(session::SuiteContext& context, QWidget* owner) {
    MailWindowPorts p;
    p.input = [owner](const QString& prompt, const QString& title, const QString& proposal) {
        // QInputDialog returns an empty string on Cancel, which callers take as no answer.
        return QInputDialog::getText(owner, title, prompt, QLineEdit::Normal, proposal);
    };
    p.chooseFolder = [owner](const QStringList& folders) {
        frmMove dialog(folders, owner);
        // A rejected move dialog gives an empty folder name.
        return dialog.exec() == QDialog::Accepted ? dialog.chosen() : QString();
    };
    p.files = dialogs::desktopFileChooser(owner);
    p.print = [owner](const QString& text) {
        QPrinter printer;
        QPrintDialog dialog(&printer, owner);
        // A cancelled dialog returns true; only a printer left in its Error state returns false.
        if (dialog.exec() != QDialog::Accepted)
            return true;
        // The document lays the text out page by page, so printing always ends.
        QTextDocument doc;
        doc.setDefaultFont(QFont(QStringLiteral("Courier New"), 10));
        doc.setPlainText(text);
        doc.print(&printer);
        return printer.printerState() != QPrinter::Error;
    };
    p.checkMail = [&context, owner] {
        session::Session& s = context.session;
        // Nothing is retrieved unless going online succeeds.
        if (!session::goOnline(s, context.messages))
            return;
        const auto& u = s.CurrentUser;
        const auto network = store::loadNetworkSettings(s.layout.systemFile());
        // Plain logon is allowed only when the network settings load and their later lines permit
        // it.
        const Pop3Account account =
            makeAccount(u.EmailServer, s.state.Pop3Port, u.EmailAddress, u.EmailPassword,
                        network && plainLogonAllowed(network->laterLines));
        RetrievalTarget target;
        target.mailFile = s.layout.userMailFile(u.Number);
        target.filesFile = s.layout.userFilesFile(u.Number);
        target.userFile = s.layout.userFile(u.Number);
        target.workFolder = s.layout.userTmpFolder(u.Number);
        target.matcher = s.engine.get();
        const QString enforce = u.EnforceRatings.trimmed();
        // Messages are masked only when ratings are enforced ("1" or "-1") and blocked words
        // exist.
        target.maskMessages = (enforce == QLatin1String("1") || enforce == QLatin1String("-1")) &&
                              !s.filter.BlockedWords.isEmpty();
        target.now = [] { return QDateTime::currentDateTime(); };
        frmCheckMail window(account, target, u.EmailAddress, u.Number, context.messages,
                            context.plain, owner);
        // The check-mail dialog runs modally, so getMail resumes only after retrieval ends.
        window.exec();
    };
    return p;
}

} // namespace

void installWindows(session::SuiteContext& context, ComposeHooks hooks) {
    // Installing the mail window also installs Compose; EMailFrm enables Compose, Reply and
    // Forward only when Compose is registered.
    installCompose(context, std::move(hooks));
    session::WindowRegistry::Entry entry;
    entry.create = [&context]() -> QWidget* {
        auto& s = context.session;
        auto file = MailFile::open(s.layout.userMailFile(s.CurrentUser.Number));
        // A mail file that cannot be opened shows a message and gives no window.
        if (!file) {
            context.messages.showMessage(dialogs::StyleOk,
                                         QStringLiteral("Your E-Mail file cannot be opened."),
                                         file.error().display(), {}, QStringLiteral("2999"));
            return nullptr;
        }
        auto* w = new EMailFrm(context, *file, {});
        // Ports are filled after construction because they need the window as owner.
        w->ports() = desktopPorts(context, w);
        return w;
    };
    entry.open = [](QWidget* w) { w->showMaximized(); };
    entry.showAgain = [](QWidget* w) {
        w->show();
        // The cast relies on the widget having come from create; the timer then refreshes the Sent
        // list.
        static_cast<EMailFrm*>(w)->Timer1.start();
    };
    context.windows.registerWindow(session::SuiteWindow::Mail, std::move(entry));
}

} // namespace hv::mail
