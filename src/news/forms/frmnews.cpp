#include "news/forms/frmnews.h"

#include "dialogs/forms/help.h"
#include "news/forms/frmgetnewsgroup.h"
#include "news/forms/frmmessage.h"
#include "news/forms/frmsubscribe.h"
#include "news/newslog.h"
#include "session/forms/centerform.h"
#include "session/forms/frmabout.h"
#include "session/forms/frmtime.h"
#include "session/forms/windowregistry.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

namespace hv::news {

frmNews::frmNews(NewsContext& context, QWidget* parent) : QMainWindow(parent), context_(context) {
    setObjectName(QStringLiteral("frmNews"));
    setWindowTitle(NewsCaption::news());
    setWindowIcon(session::suiteIcon());
    auto* central = new QWidget(this);
    setCentralWidget(central);
    cmdGetNews = newsButton(central, QStringLiteral("cmdGetNews"), QStringLiteral("Messages"));
    cmdRead = newsButton(central, QStringLiteral("cmdRead"), QStringLiteral("Read"));
    cmdSubscribe = newsButton(central, QStringLiteral("cmdSubscribe"), QStringLiteral("List"));
    cmdUN = newsButton(central, QStringLiteral("cmdUN"), QStringLiteral("Remove"));
    cmdPost = newsButton(central, QStringLiteral("cmdPost"), QStringLiteral("Post"));
    cmdScrapbook = newsButton(central, QStringLiteral("cmdScrapbook"), QStringLiteral("Scrapbook"));
    cmdExit = newsButton(central, QStringLiteral("cmdExit"), QStringLiteral("Exit"));
    lbS = new QLabel(QStringLiteral("Subscribed Newsgroups"), central);
    lbS->setObjectName(QStringLiteral("lbS"));
    lstSubscribed = new QListWidget(central);
    lstSubscribed->setObjectName(QStringLiteral("lstSubscribed"));
    lbS->setBuddy(lstSubscribed);
    lstSubscribed->setAccessibleName(QStringLiteral("Subscribed Newsgroups"));
    Label1 = new QLabel(QStringLiteral("Messages in the Selected Newsgroup"), central);
    Label1->setObjectName(QStringLiteral("Label1"));
    grdArticles = new QTableWidget(0, 5, central);
    grdArticles->setObjectName(QStringLiteral("grdArticles"));
    grdArticles->setAccessibleName(QStringLiteral("Messages in the Selected Newsgroup"));
    Label1->setBuddy(grdArticles);
    grdArticles->setHorizontalHeaderLabels({QStringLiteral("Number"), QStringLiteral("From"),
                                            QStringLiteral("Subject"), QStringLiteral("Lines"),
                                            QStringLiteral("Date")});
    grdArticles->setColumnHidden(0, true);
    grdArticles->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdArticles->setSelectionMode(QAbstractItemView::SingleSelection);
    grdArticles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdArticles->verticalHeader()->hide();
    grdArticles->setWordWrap(false);
    grdArticles->installEventFilter(this);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b :
         {cmdGetNews, cmdRead, cmdSubscribe, cmdUN, cmdPost, cmdScrapbook, cmdExit})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(central);
    layout->addLayout(buttons);
    layout->addWidget(lbS);
    layout->addWidget(lstSubscribed, 1);
    layout->addWidget(Label1);
    layout->addWidget(grdArticles, 3);

    connect(cmdGetNews, &QPushButton::clicked, this, &frmNews::GetMessages);
    connect(lstSubscribed, &QListWidget::itemDoubleClicked, this, &frmNews::GetMessages);
    connect(cmdRead, &QPushButton::clicked, this, &frmNews::ReadMessage);
    connect(grdArticles, &QTableWidget::cellDoubleClicked, this, &frmNews::ReadMessage);
    connect(cmdSubscribe, &QPushButton::clicked, this, &frmNews::List);
    connect(cmdUN, &QPushButton::clicked, this, &frmNews::Remove);
    connect(cmdPost, &QPushButton::clicked, this, &frmNews::Post);
    connect(cmdScrapbook, &QPushButton::clicked, this,
            [this] { context_.windows.open(session::SuiteWindow::Scrapbook); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { goTo(0); });
    auto* del =
        new QShortcut(QKeySequence::Delete, lstSubscribed, nullptr, nullptr, Qt::WidgetShortcut);
    connect(del, &QShortcut::activated, this, &frmNews::Remove);
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Return), grdArticles, nullptr, nullptr,
                                Qt::WidgetShortcut);
    connect(enter, &QShortcut::activated, this, &frmNews::ReadMessage);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { goTo(0); });
    buildMenus();

    const Result<QStringList> stored = readSubscribed(context_.userFile());
    if (stored.ok())
        subscribed_ = *stored;
    else
        qCWarning(lcNews) << "reading the subscribed groups failed:" << stored.error().display();
    showSubscribed();

    const bool compose = context_.windows.isRegistered(session::SuiteWindow::Compose);
    cmdPost->setEnabled(compose);
    auto updateCompose = [this](session::SuiteWindow w) {
        if (w == session::SuiteWindow::Compose)
            cmdPost->setEnabled(true);
    };
    connect(&context_.windows, &session::WindowRegistry::windowRegistered, this, updateCompose);
    resize(760, 560);
}

frmNews::~frmNews() = default;

void frmNews::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("E&xit News"), this, [this] { goTo(0); });
    QMenu* news = menuBar()->addMenu(QStringLiteral("&News"));
    mAddNewsgroup =
        news->addAction(QStringLiteral("&Add Newsgroup"), this, &frmNews::AddGroupByName);
    news->addAction(QStringLiteral("&Get Messages"), this, &frmNews::GetMessages);
    news->addAction(QStringLiteral("&Read Message"), this, &frmNews::ReadMessage);
    news->addAction(QStringLiteral("&List"), this, &frmNews::List);
    news->addAction(QStringLiteral("&Remove"), this, &frmNews::Remove);
    mRemoveAll = news->addAction(QStringLiteral("Remove &All"), this, &frmNews::RemoveAll);
    QMenu* go = menuBar()->addMenu(QStringLiteral("&Go"));
    mGoScrapbook = go->addAction(QStringLiteral("&Scrapbook"), this, [this] {
        context_.windows.open(session::SuiteWindow::Scrapbook);
    });
    mGoMail = go->addAction(QStringLiteral("Halvoran &Mail"), this, [this] { goTo(1); });
    mGoWeb = go->addAction(QStringLiteral("Halvoran &Web"), this, [this] { goTo(2); });
    connect(go, &QMenu::aboutToShow, this, [this] {
        mGoScrapbook->setEnabled(context_.windows.isRegistered(session::SuiteWindow::Scrapbook));
        mGoMail->setEnabled(context_.windows.isRegistered(session::SuiteWindow::Mail));
        mGoWeb->setEnabled(context_.windows.isRegistered(session::SuiteWindow::Browser));
    });
    QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
    mBalloons = options->addAction(QStringLiteral("&Balloons On/Off"));
    mBalloons->setCheckable(true);
    connect(mBalloons, &QAction::triggered, this, [this] {
        context_.session.state.BalloonsOn = !context_.session.state.BalloonsOn;
        SetBalloons();
    });
    options->addAction(QStringLiteral("&Online Status"), this, [this] {
        session::frmTime(
            context_.session, [this](int topic) { dialogs::showHelp(context_.help, topic); }, this)
            .exec();
    });
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    dialogs::installHelpMenu(help, context_.help, 1090, [this] { session::frmAbout(this).exec(); });
    dialogs::installHelpKey(this, context_.help, [] { return 1090; });
}

void frmNews::SetBalloons() {
    const bool on = context_.session.state.BalloonsOn;
    mBalloons->setChecked(on);
    const std::pair<QPushButton*, const char*> tips[] = {
        {cmdGetNews, "Click to retrieve News messages from a selected Newsgroup."},
        {cmdRead, "Click to read a highlighted News message."},
        {cmdSubscribe, "Click to go to the Newsgroup List."},
        {cmdUN, "Click to remove the selected Newsgroup from your subscribed list."},
        {cmdPost,
         "Click to post (send) a News message to the Newsgroup you are currently viewing."},
        {cmdScrapbook, "Click to go to the Scrapbook."},
        {cmdExit, "Click to exit Halvoran News and return to Halvoran\u2019s Main Screen."}};
    for (const auto& [button, tip] : tips)
        button->setToolTip(on ? QString::fromUtf8(tip) : QString());
}

void frmNews::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        context_.session.state.CurrentWindow = 3;
        context_.session.state.PreviousWindow = 3;
        SetBalloons();
        session::showDefaultPointer();
    }
}

void frmNews::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    sizeColumns();
}

bool frmNews::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grdArticles &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        sizeColumns();
    return QMainWindow::eventFilter(watched, event);
}

void frmNews::sizeColumns() {
    grdArticles->setUpdatesEnabled(false);
    const int w = grdArticles->viewport()->width();
    const double share[] = {0.27, 0.42, 0.06, 0.23};
    for (int c = 1; c <= 4; ++c)
        grdArticles->setColumnWidth(c, int(w * share[c - 1]));
    grdArticles->setUpdatesEnabled(true);
}

void frmNews::showSubscribed() {
    const QString current = selectedGroup();
    lstSubscribed->clear();
    lstSubscribed->addItems(subscribed_);
    const QList<QListWidgetItem*> again = lstSubscribed->findItems(current, Qt::MatchExactly);
    if (!current.isEmpty() && !again.isEmpty())
        lstSubscribed->setCurrentItem(again.first());
}

QString frmNews::selectedGroup() const {
    const QListWidgetItem* item = lstSubscribed->currentItem();
    return item ? item->text() : QString();
}

void frmNews::GetMessages() {
    const QString group = selectedGroup();
    if (group.isEmpty()) {
        context_.messages.showMessage(dialogs::StyleOk, QStringLiteral("No item(s) selected."), {},
                                      {}, QStringLiteral("3021"));
        return;
    }
    if (isGroupBlocked(context_.filter(), group)) {
        refuseRestrictedGroup(context_);
        return;
    }
    if (group != mark_.group) {
        grdArticles->setRowCount(0);
        mark_.select(group);
    } else if (mark_.all) {
        context_.messages.showMessage(
            dialogs::StyleOk,
            QStringLiteral("Messages for this newsgroup have already been downloaded."), {}, {},
            QStringLiteral("3060"));
        return;
    }
    if (!session::goOnline(context_.session, context_.messages))
        return;
    session::showHourglass();
    auto* fetch = new frmGetNewsGroup(context_, mark_, this);
    fetch->setAttribute(Qt::WA_DeleteOnClose);
    connect(fetch, &frmGetNewsGroup::rowsReady, this, &frmNews::addRows);
    connect(fetch, &QDialog::finished, this, [] { session::showDefaultPointer(); });
    fetch->open();
}

void frmNews::addRows(const QList<ArticleRow>& rows) {
    grdArticles->setUpdatesEnabled(false);
    int at = grdArticles->rowCount();
    grdArticles->setRowCount(at + int(rows.size()));
    for (const ArticleRow& r : rows) {
        const QString cells[] = {QString::number(r.number), r.from().toString(),
                                 r.subject().toString(), r.lines().toString(), r.date().toString()};
        for (int c = 0; c < 5; ++c)
            grdArticles->setItem(at, c, new QTableWidgetItem(cells[c]));
        ++at;
    }
    grdArticles->setUpdatesEnabled(true);
    if (grdArticles->currentRow() < 0 && grdArticles->rowCount() > 0)
        grdArticles->selectRow(0);
}

QWidget* frmNews::makeMessageWindow() {
    const int row = grdArticles->currentRow();
    if (row < 0)
        return nullptr;
    ArticleRow r{grdArticles->item(row, 0)->text().toLongLong(), grdArticles->item(row, 1)->text(),
                 grdArticles->item(row, 2)->text(), grdArticles->item(row, 3)->text(),
                 grdArticles->item(row, 4)->text()};
    auto* w = new frmMessage(context_, mark_.group, r, selectedGroup());
    w->setAttribute(Qt::WA_DeleteOnClose);
    return w;
}

void frmNews::ReadMessage() {
    if (grdArticles->currentRow() < 0 || grdArticles->selectedItems().isEmpty()) {
        context_.messages.showMessage(dialogs::StyleOk, QStringLiteral("No item(s) selected"), {},
                                      {}, QStringLiteral("3021"));
        return;
    }
    if (isGroupBlocked(context_.filter(), mark_.group)) {
        refuseRestrictedGroup(context_);
        return;
    }
    session::showHourglass();
    // One article window at a time; a closed one may still wait for its deletion, and the
    // registry would hand it out again.
    delete context_.windows.loaded(session::SuiteWindow::Message);
    if (!context_.windows.open(session::SuiteWindow::Message)) {
        session::showDefaultPointer();
        return;
    }
    hide();
}

void frmNews::Post() {
    if (!context_.hasEmailAccount()) {
        context_.messages.showMessage(dialogs::StyleOk,
                                      QStringLiteral("You have not been assigned an E-Mail address "
                                                     "by the Administrator."),
                                      {}, {}, QStringLiteral("3000"));
        return;
    }
    const QString group = selectedGroup();
    if (group.isEmpty()) {
        context_.messages.showMessage(dialogs::StyleOk, QStringLiteral("No item(s) selected"), {},
                                      {}, QStringLiteral("3021"));
        return;
    }
    if (isGroupBlocked(context_.filter(), group)) {
        refuseRestrictedGroup(context_);
        return;
    }
    if (context_.openCompose)
        context_.openCompose(postRequest(group));
}

void frmNews::List() {
    SubscriptionsChanged = true;
    auto* list = new frmSubscribe(context_, subscribed_, this);
    list->setAttribute(Qt::WA_DeleteOnClose);
    connect(list, &QDialog::finished, this, [this] {
        showSubscribed();
        show();
    });
    hide();
    list->show();
}

void frmNews::AddGroupByName() {
    const std::optional<QString> typed =
        context_.input.ask(QStringLiteral("Enter the Newsgroup you wish to subscribe to."), {}, {});
    if (!typed || typed->isEmpty())
        return;
    SubscriptionsChanged = true;
    switch (checkTypedGroup(context_.filter(), *typed)) {
    case TypedGroup::Empty:
        return;
    case TypedGroup::RestrictedWord:
        context_.messages.showMessage(dialogs::StyleOk,
                                      QStringLiteral("This newsgroup has been restricted by the "
                                                     "Administrator."),
                                      {}, {}, QStringLiteral("3074"));
        return;
    case TypedGroup::RestrictedGroup:
        refuseRestrictedGroup(context_);
        return;
    case TypedGroup::Accepted:
        subscribed_ << *typed;
        showSubscribed();
        return;
    }
}

void frmNews::Remove() {
    const int row = lstSubscribed->currentRow();
    if (row < 0 || !lstSubscribed->currentItem()->isSelected())
        return;
    subscribed_.removeAt(row);
    delete lstSubscribed->takeItem(row);
    SubscriptionsChanged = true;
}

void frmNews::RemoveAll() {
    if (context_.messages.showMessage(
            dialogs::StyleYesNo,
            QStringLiteral("Are you sure you want to remove all the Newsgroups ?"), {}, {},
            QStringLiteral("3061")) != dialogs::AnswerYes)
        return;
    subscribed_.clear();
    lstSubscribed->clear();
    SubscriptionsChanged = true;
}

void frmNews::goTo(int window) {
    session::showHourglass();
    context_.session.state.NextWindow = window;
    close();
}

void frmNews::closeEvent(QCloseEvent* event) {
    if (event->spontaneous())
        context_.session.state.NextWindow = 0;
    if (SubscriptionsChanged) {
        const Status s = writeSubscribed(context_.userFile(), subscribed_);
        if (!s) {
            context_.messages.showMessage(dialogs::StyleOk, QString::number(s.error().number),
                                          s.error().text, {}, QStringLiteral("2999"));
        } else {
            SubscriptionsChanged = false;
        }
    }
    QMainWindow::closeEvent(event);
    context_.session.state.PreviousWindow = context_.session.state.CurrentWindow;
    context_.windows.ShowWindow(context_.session.state.NextWindow);
    session::showDefaultPointer();
}

} // namespace hv::news
