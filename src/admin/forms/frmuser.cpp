/*
 * Edits one user account in a four-tab dialog: sign-in and e-mail details, ratings and site
 * restrictions, a 7×24 grid of allowed log-on hours, and the travel log, with Save, Help and Exit.
 * The constructor builds every tab, wires the buttons and starts a 5 ms single-shot timer, so
 * loadData() runs after the window appears. loadData() reads the stored profile, or defaults when
 * number_ converts to 0, keeps it in loadedProfile_ and pushes it into the widgets through
 * showProfile(). Save is ignored until loaded_ is set; it then rebuilds a profile with collect()
 * on top of loadedProfile_, passes it to SaveUser and reacts to the outcome. The dialog deletes
 * itself on close, and done() asks before discarding unsaved changes.
 */
#include "admin/forms/frmuser.h"

#include "admin/accounts.h"
#include "admin/forms/printing.h"
#include "core/logonlimits.h"
#include "session/forms/centerform.h"
#include "store/userrecord.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace hv::admin {

namespace {

// This is the side of one hour cell and the height of each day button; the grid's fixed size is
// derived from it.
constexpr int CellSize = 22;
// Help context by tab index, read by cmdHelpClick: tab 0 gives 30 and tab 3 gives 70.
constexpr int HelpByTab[4] = {30, 50, 60, 70};
// Base colour for the four sign-in fields on the details tab.
const QColor PaleYellow(255, 255, 225);

// A drop-down list that changes only by choosing with the mouse or the keyboard's list, not by
// typing into it.
QComboBox* dropDown(QWidget* parent, const QString& name, const QStringList& items) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(false);
    box->addItems(items);
    return box;
}

// The limit caps typed text, and QLineEdit also truncates text set by setText to this length.
QLineEdit* textBox(QWidget* parent, const QString& name, int limit) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setMaxLength(limit);
    return box;
}

// Adds a labelled input whose label is its buddy and accessible name.
void addRow(QFormLayout* form, const QString& caption, QWidget* input) {
    auto* label = new QLabel(caption, input->parentWidget());
    label->setBuddy(input);
    QString plain = caption;
    // Mnemonic markers are stripped for the accessible name, so "User &Name" becomes "User Name",
    // while the buddy label still lets Alt+N move focus to the input.
    input->setAccessibleName(plain.remove(QLatin1Char('&')));
    form->addRow(label, input);
}

QCheckBox* checkBox(QWidget* parent, const QString& caption, const QString& name, bool checked) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setChecked(checked);
    QString plain = caption;
    box->setAccessibleName(plain.remove(QLatin1Char('&')));
    return box;
}

// The cell can be checked and selected but not edited, so its check state is its only value.
QTableWidgetItem* checkItem(bool checked) {
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// Text cells can be selected but not edited.
QTableWidgetItem* textItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

frmUser::frmUser(AdminContext& context, const QString& number, QWidget* parent)
    : QDialog(parent), context_(context), number_(number) {
    setObjectName(QStringLiteral("frmUser"));
    // The dialog frees itself once closed, so a caller must not use its pointer after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(adminCaption(QStringLiteral("User Profile")));
    setWindowIcon(session::suiteIcon());

    auto* column = new QVBoxLayout(this);
    tbUsers = new QTabWidget(this);
    tbUsers->setObjectName(QStringLiteral("tbUsers"));
    tbUsers->setAccessibleName(QStringLiteral("User profile"));
    // Each tab builder creates widgets the rest of the constructor uses, such as cmdClear from
    // travelLogTab, so the builders must run before the balloons and connections below.
    tbUsers->addTab(C[0] = userDetailsTab(), QStringLiteral("&User Details"));
    tbUsers->addTab(C[1] = ratingsTab(), QStringLiteral("&Ratings and Restrictions"));
    tbUsers->addTab(C[2] = timeTab(), QStringLiteral("&Time Restrictions"));
    tbUsers->addTab(C[3] = travelLogTab(), QStringLiteral("Travel Log"));
    for (int i = 0; i < 4; ++i)
        C[size_t(i)]->setObjectName(QStringLiteral("C(%1)").arg(i));
    column->addWidget(tbUsers);

    auto* buttons = new QHBoxLayout;
    cmdSave = pictureButton(this, QStringLiteral("Save"), QStringLiteral("cmdSave"));
    cmdHelp = pictureButton(this, QStringLiteral("Help"), QStringLiteral("cmdHelp"));
    cmdCancel = pictureButton(this, QStringLiteral("E&xit"), QStringLiteral("cmdCancel"));
    buttons->addWidget(cmdSave);
    buttons->addStretch(1);
    buttons->addWidget(cmdHelp);
    buttons->addStretch(1);
    buttons->addWidget(cmdCancel);
    column->addLayout(buttons);
    // Enter presses Save.
    cmdSave->setDefault(true);

    const bool on = context_.balloonsOn();
    setBalloon(cmdClear, QStringLiteral("Click to clear the user’s Travel Log."), on);
    setBalloon(cmdPrintLog, QStringLiteral("Click to print the user’s Travel Log."), on);
    setBalloon(cmdSave, QStringLiteral("Click to save the current user’s profile."), on);
    setBalloon(cmdCancel, QStringLiteral("Click to exit."), on);

    connect(cmdSave, &QPushButton::clicked, this, &frmUser::cmdSaveClick);
    connect(cmdHelp, &QPushButton::clicked, this, &frmUser::cmdHelpClick);
    // Exit goes through reject() to done(), which asks for confirmation.
    connect(cmdCancel, &QPushButton::clicked, this, &frmUser::reject);
    connect(cmdClear, &QPushButton::clicked, this, &frmUser::cmdClearClick);
    connect(cmdPrintLog, &QPushButton::clicked, this, &frmUser::cmdPrintLogClick);
    connect(cmdClearScap, &QPushButton::clicked, this, &frmUser::cmdClearScapClick);
    connect(Command1, &QPushButton::clicked, this, &frmUser::Command1Click);

    // Only an existing account has scrapbook files to measure; a new one keeps the "0 k  " text.
    if (number_.toInt() != 0)
        lbScapSize->setText(scrapbookSizeText(context_.layout, number_));
    // The window is painted before the files are read.
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setSingleShot(true);
    Timer1.setInterval(5);
    // loadData runs once, after the event loop has had a chance to paint the window.
    connect(&Timer1, &QTimer::timeout, this, &frmUser::loadData);
    Timer1.start();
    session::CenterForm(this);
}

QWidget* frmUser::userDetailsTab() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);

    auto* info = new QGroupBox(QStringLiteral("User Information"), page);
    auto* infoForm = new QFormLayout(info);
    txtSIUserName = textBox(info, QStringLiteral("txtSIUserName"), 20);
    // Both password boxes share the logon limit, so a retyped password cannot be longer than the
    // first.
    txtSIPassword = textBox(info, QStringLiteral("txtSIPassword"), LogonPasswordMaxLength);
    txtPassword2 = textBox(info, QStringLiteral("txtPassword2"), LogonPasswordMaxLength);
    txtSIPassword->setEchoMode(QLineEdit::Password);
    txtPassword2->setEchoMode(QLineEdit::Password);
    // The list cannot be edited, so showProfile's setCurrentText only selects an entry whose text
    // matches exactly and otherwise leaves the selection as it is.
    cbUserType = dropDown(info, QStringLiteral("cbUserType"),
                          {store::str(store::Administrator), store::str(store::OrdinaryUser)});
    addRow(infoForm, QStringLiteral("User &Name"), txtSIUserName);
    addRow(infoForm, QStringLiteral("&Password"), txtSIPassword);
    addRow(infoForm, QStringLiteral("Password Aga&in"), txtPassword2);
    addRow(infoForm, QStringLiteral("User T&ype"), cbUserType);
    for (QWidget* w :
         std::initializer_list<QWidget*>{txtSIUserName, txtSIPassword, txtPassword2, cbUserType}) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Base, PaleYellow);
        w->setPalette(pal);
    }
    // Tells the user that an empty box keeps the stored password; showProfile removes the hint for
    // new accounts.
    txtSIPassword->setPlaceholderText(QStringLiteral("(unchanged)"));
    grid->addWidget(info, 0, 0);

    auto* saving = new QGroupBox(QStringLiteral("Saving Information"), page);
    auto* savingForm = new QFormLayout(saving);
    txtEmailSize = textBox(saving, QStringLiteral("txtEmailSize"), 9);
    // Accepts digits only, up to 9 of them, and the box may be left empty.
    txtEmailSize->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*")), txtEmailSize));
    addRow(savingForm, QStringLiteral("&Limit E-Mail Message Size"), txtEmailSize);
    lbScapSize = new QLabel(QStringLiteral("0 k  "), saving);
    lbScapSize->setObjectName(QStringLiteral("lbScapSize"));
    addRow(savingForm, QStringLiteral("Scrapbook Size"), lbScapSize);
    cmdClearScap = pictureButton(saving, QStringLiteral("&Clear"), QStringLiteral("cmdClearScap"));
    Command1 =
        pictureButton(saving, QStringLiteral("View User File Details"), QStringLiteral("Command1"));
    savingForm->addRow(cmdClearScap);
    savingForm->addRow(Command1);
    grid->addWidget(saving, 1, 0);

    auto* net = new QGroupBox(QStringLiteral("User's Internet Information"), page);
    auto* netForm = new QFormLayout(net);
    cbEmailType = dropDown(net, QStringLiteral("cbEmailType"),
                           {store::str(store::HasEmailAccount), store::str(store::NoEmailAccount)});
    txtEMailServer = textBox(net, QStringLiteral("txtEMailServer"), 50);
    txtEmailAddress = textBox(net, QStringLiteral("txtEmailAddress"), 50);
    txtEMailPassword = textBox(net, QStringLiteral("txtEMailPassword"), 50);
    txtEMailPassword->setEchoMode(QLineEdit::Password);
    txtStartingPage = textBox(net, QStringLiteral("txtStartingPage"), 255);
    addRow(netForm, QStringLiteral("&E-Mail Type"), cbEmailType);
    addRow(netForm, QStringLiteral("E-&Mail Server"), txtEMailServer);
    addRow(netForm, QStringLiteral("E-Mail &Address"), txtEmailAddress);
    addRow(netForm, QStringLiteral("E-Mail &Password"), txtEMailPassword);
    addRow(netForm, QStringLiteral("Starting P&age"), txtStartingPage);
    // The Internet group spans both rows of column 1, beside the two stacked groups.
    grid->addWidget(net, 0, 1, 2, 1);
    return page;
}

QWidget* frmUser::ratingsTab() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    auto* restrictions = new QGroupBox(QStringLiteral("Restrictions"), page);
    auto* r = new QVBoxLayout(restrictions);
    // These defaults are replaced by showProfile once the profile loads.
    chkAllowDownloads = checkBox(restrictions, QStringLiteral("Allow File Downloads from &Web"),
                                 QStringLiteral("chkAllowDownloads"), true);
    chkEnforceRatings = checkBox(restrictions, QStringLiteral("Enforce Ratings on &Messages"),
                                 QStringLiteral("chkEnforceRatings"), true);
    r->addWidget(chkAllowDownloads);
    r->addWidget(chkEnforceRatings);
    column->addWidget(restrictions);
    chkPredefined = checkBox(page, QStringLiteral("User &Can View Only Predefined Sites"),
                             QStringLiteral("chkPredefined"), false);
    column->addWidget(chkPredefined);

    // The columns are number, name and the enforced check, which fillChoices and choicesOf find as
    // the last column.
    grdRatingList = new QTableWidget(0, 3, page);
    grdRatingList->setObjectName(QStringLiteral("grdRatingList"));
    grdRatingList->setAccessibleName(QStringLiteral("Ratings"));
    grdRatingList->setHorizontalHeaderLabels(
        {QStringLiteral("N"), QStringLiteral("Ratings"), QStringLiteral("Enforced")});
    // Here the description goes in column 2 and the check in column 3.
    grdPredefinedSiteList = new QTableWidget(0, 4, page);
    grdPredefinedSiteList->setObjectName(QStringLiteral("grdPredefinedSiteList"));
    grdPredefinedSiteList->setAccessibleName(QStringLiteral("Predefined sites"));
    grdPredefinedSiteList->setHorizontalHeaderLabels(
        {QStringLiteral("N"), QStringLiteral("Site Address"), QStringLiteral("Description"),
         QStringLiteral("Enforced")});
    for (QTableWidget* g : {grdRatingList, grdPredefinedSiteList}) {
        g->verticalHeader()->hide();
        g->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        g->setColumnWidth(0, 32);
        column->addWidget(g);
    }
    return page;
}

QWidget* frmUser::timeTab() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    auto* ampm = new QHBoxLayout;
    ampm->addSpacing(48);
    // The AM and PM labels each stretch over half the hour grid; the 48 px spacing matches the
    // width of the day buttons.
    for (const char* half : {"AM", "PM"}) {
        auto* label = new QLabel(QLatin1String(half), page);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        label->setAlignment(Qt::AlignCenter);
        label->setFrameShape(QFrame::StyledPanel);
        ampm->addWidget(label, 1);
    }
    column->addLayout(ampm);

    auto* gridRow = new QHBoxLayout;
    gridRow->setSpacing(0);
    auto* days = new QVBoxLayout;
    days->setSpacing(0);
    // Flip and the day buttons are 48 px by CellSize, so Flip lines up with the hour header and
    // day button d with grid row d.
    lbFlip = new QPushButton(QStringLiteral("Flip"), page);
    lbFlip->setObjectName(QStringLiteral("lbFlip"));
    lbFlip->setAccessibleName(QStringLiteral("Flip"));
    lbFlip->setFixedSize(48, CellSize);
    days->addWidget(lbFlip);
    const char* dayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    for (int d = 0; d < 7; ++d) {
        auto* b = new QPushButton(QLatin1String(dayNames[d]), page);
        b->setObjectName(QStringLiteral("lbDays(%1)").arg(d));
        b->setAccessibleName(QLatin1String(dayNames[d]));
        b->setFlat(true);
        b->setFixedSize(48, CellSize);
        // d is captured by value, so each button passes its own day index 0 to 6.
        connect(b, &QPushButton::clicked, this, [this, d] { dayClick(d); });
        days->addWidget(b);
        lbDays[size_t(d)] = b;
    }
    days->addStretch(1);
    connect(lbFlip, &QPushButton::clicked, this, &frmUser::flipClick);
    gridRow->addLayout(days);

    grdTimeofDay = new QTableWidget(7, 24, page);
    grdTimeofDay->setObjectName(QStringLiteral("grdTimeofDay"));
    grdTimeofDay->setAccessibleName(QStringLiteral("Allowed hours"));
    QStringList captions;
    for (int h = 0; h < 24; ++h)
        captions << QString::number(h % 12 == 0 ? 12 : h % 12);
    grdTimeofDay->setHorizontalHeaderLabels(captions);
    grdTimeofDay->setVerticalHeaderLabels({QLatin1String(dayNames[0]), QLatin1String(dayNames[1]),
                                           QLatin1String(dayNames[2]), QLatin1String(dayNames[3]),
                                           QLatin1String(dayNames[4]), QLatin1String(dayNames[5]),
                                           QLatin1String(dayNames[6])});
    // The day buttons serve as row captions, so the grid's own row header is hidden.
    grdTimeofDay->verticalHeader()->hide();
    grdTimeofDay->horizontalHeader()->setFixedHeight(CellSize);
    grdTimeofDay->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdTimeofDay->horizontalHeader()->setMinimumSectionSize(CellSize);
    grdTimeofDay->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdTimeofDay->verticalHeader()->setMinimumSectionSize(CellSize);
    for (int h = 0; h < 24; ++h)
        grdTimeofDay->setColumnWidth(h, CellSize + 4);
    for (int d = 0; d < 7; ++d) {
        grdTimeofDay->setRowHeight(d, CellSize);
        for (int h = 0; h < 24; ++h)
            grdTimeofDay->setItem(d, h, checkItem(false));
    }
    // 24 × 26 + 2 = 626 px wide and 8 × 22 + 2 = 178 px tall, which fits seven rows plus the
    // header and frame, so the scroll bars are turned off.
    grdTimeofDay->setFixedSize(24 * (CellSize + 4) + 2, 8 * CellSize + 2);
    grdTimeofDay->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdTimeofDay->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Clicking an hour caption passes its column index, 0 to 23.
    connect(grdTimeofDay->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &frmUser::hourCaptionClick);
    gridRow->addWidget(grdTimeofDay);
    gridRow->addStretch(1);
    column->addLayout(gridRow);

    auto* lower = new QHBoxLayout;
    auto* legend = new QGroupBox(QStringLiteral("Legend"), page);
    // The legend is disabled, so its two check boxes only show what checked and unchecked mean.
    legend->setEnabled(false);
    auto* l = new QVBoxLayout(legend);
    l->addWidget(checkBox(legend, QStringLiteral("Can log on at this time."),
                          QStringLiteral("chkLegendOn"), true));
    l->addWidget(checkBox(legend, QStringLiteral("Cannot log on at this time."),
                          QStringLiteral("chkLegendOff"), false));
    lower->addWidget(legend);
    auto* usage = new QGroupBox(QStringLiteral("Time and Usage"), page);
    auto* u = new QFormLayout(usage);
    txtPerMonth = textBox(usage, QStringLiteral("txtPerMonth"), 8);
    txtPerMonth->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*([.][0-9]*)?")), txtPerMonth));
    addRow(u, QStringLiteral("Per Month (hrs)"), txtPerMonth);
    // lbMonth and lblast, with their labels, are hidden for new accounts by showProfile.
    lbMonth = new QLabel(usage);
    lbMonth->setObjectName(QStringLiteral("lbMonth"));
    addRow(u, QStringLiteral("Used (hrs)"), lbMonth);
    lblast = new QLabel(usage);
    lblast->setObjectName(QStringLiteral("lblast"));
    addRow(u, QStringLiteral("User's Last Access"), lblast);
    lower->addWidget(usage);
    column->addLayout(lower);
    column->addStretch(1);
    return page;
}

QWidget* frmUser::travelLogTab() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    lbTravelLog = new QPlainTextEdit(page);
    lbTravelLog->setObjectName(QStringLiteral("lbTravelLog"));
    lbTravelLog->setAccessibleName(QStringLiteral("Travel Log"));
    lbTravelLog->setReadOnly(true);
    lbTravelLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(lbTravelLog);
    auto* row = new QHBoxLayout;
    cmdClear = pictureButton(page, QStringLiteral("Clear Log"), QStringLiteral("cmdClear"));
    cmdPrintLog = pictureButton(page, QStringLiteral("Print"), QStringLiteral("cmdPrintLog"));
    row->addWidget(cmdClear);
    row->addStretch(1);
    row->addWidget(cmdPrintLog);
    column->addLayout(row);
    return page;
}

void frmUser::loadData() {
    session::showHourglass();
    Result<UserProfile> p = number_.toInt() != 0
                                ? LoadUserProfile(context_.layout, number_)
                                : NewUserDefaults(context_.layout, context_.defaultStartingPage);
    session::showDefaultPointer();
    // On failure the user sees only the in-use notice and the dialog is rejected; reject() passes
    // through done(), so the exit confirmation is asked here too.
    if (!p) {
        qCWarning(lcAdmin) << "the profile of account" << number_
                           << "could not be read:" << p.error().display();
        context_.plain.show(QStringLiteral("This user file is currently in use."),
                            session::AlertIcon::Information);
        reject();
        return;
    }
    // The loaded copy is kept so collect() can start from it.
    loadedProfile_ = *p;
    showProfile(*p);
    // loaded_ is set only after the widgets hold the profile, which is what lets Save proceed.
    loaded_ = true;
    if (number_.toInt() == 0)
        txtSIUserName->setFocus();
}

// Rows are appended after any existing ones, so callers clear the grid first; a descriptionColumn
// of -1 skips the description.
void frmUser::fillChoices(QTableWidget* grid, const QList<Choice>& rows, int descriptionColumn) {
    const int checkColumn = grid->columnCount() - 1;
    for (const Choice& c : rows) {
        const int at = grid->rowCount();
        grid->insertRow(at);
        grid->setItem(at, 0, textItem(QString::number(c.number)));
        grid->setItem(at, 1, textItem(c.name));
        if (descriptionColumn > 0)
            grid->setItem(at, descriptionColumn, textItem(c.description));
        grid->setItem(at, checkColumn, checkItem(c.enforced));
    }
}

QList<Choice> frmUser::choicesOf(QTableWidget* grid, int first, int count) const {
    QList<Choice> rows;
    const int checkColumn = grid->columnCount() - 1;
    // The range is clipped at rowCount. Columns 0, 1 and the check column are read, all of which
    // fillChoices fills.
    for (int r = first; r < first + count && r < grid->rowCount(); ++r) {
        Choice c;
        c.number = grid->item(r, 0)->text().toInt();
        c.name = grid->item(r, 1)->text();
        c.enforced = grid->item(r, checkColumn)->checkState() == Qt::Checked;
        rows.append(c);
    }
    return rows;
}

void frmUser::showProfile(const UserProfile& p) {
    const bool isNew = p.isNew();
    txtSIUserName->setText(p.name);
    // Stored passwords are never shown: empty boxes keep them.
    txtSIPassword->clear();
    txtPassword2->clear();
    if (isNew)
        txtSIPassword->setPlaceholderText(QString());
    cbUserType->setCurrentText(p.userType);
    cbEmailType->setCurrentText(p.emailType);
    txtEMailServer->setText(p.emailServer);
    txtEmailAddress->setText(p.emailAddress);
    txtEMailPassword->clear();
    // The e-mail password hint appears only when a password is already stored.
    txtEMailPassword->setPlaceholderText(
        p.storedEmailPassword.isEmpty() ? QString() : QStringLiteral("(unchanged)"));
    txtStartingPage->setText(p.startingPage);
    txtEmailSize->setText(p.emailSizeLimit);
    chkAllowDownloads->setChecked(p.allowDownloads);
    chkEnforceRatings->setChecked(p.enforceRatings);
    chkPredefined->setChecked(p.predefinedOnly);
    // The grid is emptied first because fillChoices appends; system ratings go first, then custom
    // ones.
    grdRatingList->setRowCount(0);
    fillChoices(grdRatingList, p.systemRatings, -1);
    fillChoices(grdRatingList, p.customRatings, -1);
    // These counts record where the two lists meet in the one grid. For example, 5 system and 2
    // custom ratings occupy rows 0 to 4 and 5 to 6, and collect() slices them back along these
    // lines.
    systemRows_ = int(p.systemRatings.size());
    customRows_ = int(p.customRatings.size());
    grdPredefinedSiteList->setRowCount(0);
    fillChoices(grdPredefinedSiteList, p.sites, 2);
    setWeek(p.hours);
    txtPerMonth->setText(p.perMonth);
    lbMonth->setText(usedHoursText(p.usedMinutes));
    lblast->setText(lastAccessText(p.lastAccess));
    // Usage and last-access rows mean nothing for a new account, so both the fields and their form
    // labels, found through labelForField, are hidden.
    for (QWidget* w : {static_cast<QWidget*>(lbMonth), static_cast<QWidget*>(lblast)}) {
        w->setVisible(!isNew);
        if (auto* form = qobject_cast<QFormLayout*>(w->parentWidget()->layout()))
            if (QWidget* label = form->labelForField(w))
                label->setVisible(!isNew);
    }
    // Log entries are joined with newlines; cmdPrintLogClick splits on the same character.
    lbTravelLog->setPlainText(p.travelLog.join(QLatin1Char('\n')));
    if (isNew)
        lbScapSize->setText(QStringLiteral("0 k  "));
}

UserProfile frmUser::collect() const {
    // Starting from the loaded copy carries fields with no widget here, such as the stored e-mail
    // password, used minutes and travel log, into SaveUser unchanged.
    UserProfile p = loadedProfile_;
    p.number = number_;
    p.name = txtSIUserName->text();
    p.password = txtSIPassword->text();
    p.password2 = txtPassword2->text();
    p.userType = cbUserType->currentText();
    p.emailType = cbEmailType->currentText();
    p.emailServer = txtEMailServer->text();
    p.emailAddress = txtEmailAddress->text();
    p.emailPassword = txtEMailPassword->text();
    p.startingPage = txtStartingPage->text();
    p.emailSizeLimit = txtEmailSize->text();
    p.allowDownloads = chkAllowDownloads->isChecked();
    p.enforceRatings = chkEnforceRatings->isChecked();
    p.predefinedOnly = chkPredefined->isChecked();
    p.systemRatings = choicesOf(grdRatingList, 0, systemRows_);
    p.customRatings = choicesOf(grdRatingList, systemRows_, customRows_);
    p.sites = choicesOf(grdPredefinedSiteList, 0, grdPredefinedSiteList->rowCount());
    p.hours = week();
    p.perMonth = txtPerMonth->text();
    return p;
}

// Builds the grid indexed [day][hour] from the cells' check states.
WeekGrid frmUser::week() const {
    WeekGrid g{};
    for (int d = 0; d < 7; ++d)
        for (int h = 0; h < 24; ++h)
            g[size_t(d)][size_t(h)] = grdTimeofDay->item(d, h)->checkState() == Qt::Checked;
    return g;
}

void frmUser::setWeek(const WeekGrid& g) {
    // Painting is paused while the 168 cells are set, then turned back on.
    grdTimeofDay->setUpdatesEnabled(false);
    for (int d = 0; d < 7; ++d)
        for (int h = 0; h < 24; ++h)
            grdTimeofDay->item(d, h)->setCheckState(g[size_t(d)][size_t(h)] ? Qt::Checked
                                                                            : Qt::Unchecked);
    grdTimeofDay->setUpdatesEnabled(true);
}

void frmUser::hourCaptionClick(int hour) {
    // The grid is read, changed by the helper and written back, so the table stays the only place
    // the hours live between edits.
    WeekGrid g = week();
    clickHourCaption(g, hour);
    setWeek(g);
}

void frmUser::dayClick(int day) {
    WeekGrid g = week();
    clickDay(g, day);
    setWeek(g);
}

void frmUser::flipClick() {
    WeekGrid g = week();
    // currentRow() is -1 when no cell is current; it is clamped to 0, the Sunday row.
    flip(g, qMax(grdTimeofDay->currentRow(), 0));
    setWeek(g);
}

void frmUser::cmdSaveClick() {
    // Clicks before loadData finishes are ignored, so a half-filled profile is never saved.
    if (!loaded_)
        return;
    session::showHourglass();
    const SaveResult result = SaveUser(context_.layout, collect(), context_.now());
    session::showDefaultPointer();
    // A message is shown for every outcome; the failure detail is also logged when present.
    const EditorMessage m = saveMessage(result.outcome);
    if (result.outcome != SaveOutcome::Saved && !result.detail.isEmpty())
        qCWarning(lcAdmin) << "saving account" << number_ << "failed:" << result.detail;
    context_.messages.showMessage(m.style, m.line1, m.line2, m.line3, m.helpContext);
    switch (result.outcome) {
    case SaveOutcome::Saved:
        qCInfo(lcAdmin) << "saved account" << result.number;
        // saved_ is set before accept() so done() does not ask about unsaved changes.
        saved_ = true;
        accept();
        return;
    case SaveOutcome::EmptyName:
        txtSIUserName->setFocus();
        return;
    case SaveOutcome::NameTaken:
        // Tab 0 holds the name box, so it is brought forward before focusing it.
        tbUsers->setCurrentIndex(0);
        txtSIUserName->setFocus();
        txtSIUserName->selectAll();
        return;
    case SaveOutcome::PasswordsDiffer:
        // Both password boxes are emptied so the user types the pair again.
        txtSIPassword->clear();
        txtPassword2->clear();
        tbUsers->setCurrentIndex(0);
        txtSIPassword->setFocus();
        return;
    // Other outcomes only show their message and leave the dialog open.
    default:
        return;
    }
}

void frmUser::cmdClearClick() {
    if (context_.messages.showMessage(dialogs::StyleYesNo,
                                      QStringLiteral("Are you sure you want to clear the log?"), {},
                                      {}, QStringLiteral("2011")) != dialogs::AnswerYes)
        return;
    // A new account has no stored log, so only the view is cleared.
    if (number_.toInt() == 0) {
        lbTravelLog->clear();
        return;
    }
    // On failure the log and view are left as they are, and the error is only logged.
    if (Status s = ClearTravelLog(context_.layout, number_); !s) {
        qCWarning(lcAdmin) << "the travel log of account" << number_
                           << "could not be cleared:" << s.error().display();
        return;
    }
    lbTravelLog->clear();
    // The loaded copy is cleared too, so a later collect() no longer carries the removed entries.
    loadedProfile_.travelLog.clear();
    context_.plain.show(QStringLiteral("Log Cleared."), session::AlertIcon::Information);
}

void frmUser::cmdPrintLogClick() {
    QPrinter printer;
    if (!context_.choosePrinter(this, printer))
        return;
    session::showHourglass();
    const QStringList heading{QStringLiteral("Travel Log Printed for User: ") +
                                  txtSIUserName->text(),
                              QStringLiteral("Printed on: ") + generalDateTime(context_.now())};
    const bool ok =
        printTextLines(printer, heading, lbTravelLog->toPlainText().split(QLatin1Char('\n')));
    session::showDefaultPointer();
    // Only a failure is reported; a successful print shows no message.
    if (!ok)
        context_.messages.showMessage(dialogs::StyleOk,
                                      QStringLiteral("The Travel Log could not be printed."), {},
                                      {}, QStringLiteral("2999"));
}

void frmUser::cmdClearScapClick() {
    if (context_.messages.showMessage(
            dialogs::StyleYesNo,
            QStringLiteral(
                "Are you sure you want to remove the all the files in this user's scrapbook."),
            {}, {}, QStringLiteral("2012")) != dialogs::AnswerYes)
        return;
    // A new account has no scrapbook yet, so nothing is removed even after Yes.
    if (number_.toInt() == 0)
        return;
    // A failed removal is only logged; the size shown is refreshed either way.
    if (Status s = ClearScrapbookFiles(context_.layout, number_); !s)
        qCWarning(lcAdmin) << "the stored files of account" << number_
                           << "could not be cleared:" << s.error().display();
    lbScapSize->setText(scrapbookSizeText(context_.layout, number_));
}

void frmUser::Command1Click() {
    context_.plain.show(fileDetailsText(context_.layout, number_), session::AlertIcon::Information);
}

void frmUser::cmdHelpClick() {
    // currentIndex() is clamped into 0 to 3, so -1 maps to the first tab's help.
    context_.openHelp(HelpByTab[qBound(0, tbUsers->currentIndex(), 3)]);
}

void frmUser::done(int result) {
    // The question is skipped after a successful save or when the result is Accepted.
    if (!saved_ && result != QDialog::Accepted) {
        const int answer = context_.messages.showMessage(
            dialogs::StyleYesNo, QStringLiteral("Any changes to this user will not be saved."),
            QStringLiteral("Are you sure you want to exit?"), {}, QStringLiteral("2017"));
        // Any answer but Yes returns without closing, so the dialog stays open.
        if (answer != dialogs::AnswerYes)
            return;
    }
    QDialog::done(result);
}

} // namespace hv::admin
