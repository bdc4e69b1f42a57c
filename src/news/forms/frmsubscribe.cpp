/*
 * Drives the group-list dialog and its search dialog over the user's stored, filtered newsgroup
 * list. frmSubscribe loads that list into lstGroups on its first show, or offers to download it
 * when it is absent; downloads run through the replaceable fetch callback, which opens
 * frmGetNewsList and reloads the list when that window finishes. Find copies the visible group
 * names into a frmFindNews. Both dialogs hold the same subscribed list by reference, so a group
 * added in either lands in the caller's list. Both report additions through addedMessage.
 */
#include "news/forms/frmsubscribe.h"

#include "dialogs/forms/help.h"
#include "news/forms/frmgetnewslist.h"
#include "session/forms/centerform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace hv::news {

namespace {

// Shows one message for each result of addFromList. The caller supplies the duplicate wording, so
// each dialog keeps its own text for that case.
void addedMessage(NewsContext& context, ListAdd result, const QString& group,
                  const QString& duplicateText) {
    switch (result) {
    case ListAdd::NoSelection:
        context.messages.showMessage(dialogs::StyleOk, QStringLiteral("No item(s) selected."), {},
                                     {}, QStringLiteral("3021"));
        return;
    case ListAdd::AlreadySubscribed:
        context.messages.showMessage(dialogs::StyleOk, duplicateText, {}, {},
                                     QStringLiteral("3063"));
        return;
    case ListAdd::Added:
        context.messages.showMessage(
            dialogs::StyleOk,
            QLatin1Char('"') + group + QLatin1Char('"') +
                QStringLiteral(" has been added to your subscription list."),
            {}, {}, QStringLiteral("3064"));
        return;
    }
}

// Returns an empty string both when there is no current item and when the current item has been
// deselected, since a list can keep a current item that is not selected.
QString selectedText(QListWidget* list) {
    const QListWidgetItem* item = list->currentItem();
    return item && item->isSelected() ? item->text() : QString();
}

} // namespace

frmSubscribe::frmSubscribe(NewsContext& context, QStringList& subscribed, QWidget* parent)
    : QDialog(parent), context_(context), subscribed_(subscribed) {
    setObjectName(QStringLiteral("frmSubscribe"));
    setWindowTitle(NewsCaption::groupList());
    setWindowIcon(session::suiteIcon());
    // The caption order fixes the button indexes: the connects below rely on 0 being Add, 4 Exit
    // and 5 Help.
    const char* captions[] = {"&Add", "&Find", "&New", "&Refresh", "E&xit", "&Help"};
    auto* row = new QHBoxLayout;
    for (int i = 0; i < 6; ++i) {
        cmdSub[size_t(i)] =
            newsButton(this, QStringLiteral("cmdSub(%1)").arg(i), QString::fromLatin1(captions[i]));
        row->addWidget(cmdSub[size_t(i)]);
    }
    lstGroups = new QListWidget(this);
    lstGroups->setObjectName(QStringLiteral("lstGroups"));
    lstGroups->setAccessibleName(QStringLiteral("Newsgroups"));
    // Sorting is on from the start, so items appear alphabetically whatever order the stored list
    // has.
    lstGroups->setSortingEnabled(true);
    lb1 = new QLabel(this);
    lb1->setObjectName(QStringLiteral("lb1"));
    // The label only shows while LoadGroupList is filling the list.
    lb1->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(lstGroups);
    layout->addWidget(lb1);
    connect(cmdSub[0], &QPushButton::clicked, this, &frmSubscribe::Add);
    connect(lstGroups, &QListWidget::itemDoubleClicked, this, &frmSubscribe::Add);
    connect(cmdSub[1], &QPushButton::clicked, this, &frmSubscribe::Find);
    connect(cmdSub[2], &QPushButton::clicked, this, &frmSubscribe::New);
    connect(cmdSub[3], &QPushButton::clicked, this, &frmSubscribe::Refresh);
    connect(cmdSub[4], &QPushButton::clicked, this, &frmSubscribe::reject);
    connect(cmdSub[5], &QPushButton::clicked, this,
            [this] { dialogs::showHelp(context_.help, 1300); });
    // Every download goes online first and does nothing if that fails. The window deletes itself
    // on close, and its finished signal reloads the list whatever the outcome. open() returns at
    // once rather than blocking as exec() would.
    fetch = [this](int doWhat) {
        if (!session::goOnline(context_.session, context_.messages))
            return;
        auto* w = new frmGetNewsList(context_, doWhat, this);
        w->setAttribute(Qt::WA_DeleteOnClose);
        connect(w, &QDialog::finished, this, &frmSubscribe::LoadGroupList);
        w->open();
    };
    // Runs last because it sets tooltips on the six buttons created above.
    setBalloons();
}

void frmSubscribe::setBalloons() {
    // With balloons off, each tooltip is cleared to an empty string rather than left as it was.
    const bool on = context_.session.state.BalloonsOn;
    const char* tips[] = {
        "Click to add a Newsgroup to your subscribed list.",
        "Click to search for a specific Newsgroup topic.",
        "Click to check for new Newsgroups added to your News Server\u2019s List.",
        "Click to reload the Newsgroup List from your News Server.",
        "Click to exit and return to the News.",
        "Click to access the Halvoran help file for News."};
    for (int i = 0; i < 6; ++i)
        cmdSub[size_t(i)]->setToolTip(on ? QString::fromUtf8(tips[i]) : QString());
}

void frmSubscribe::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // started_ keeps later re-shows, such as after minimising, from loading or prompting again.
    if (!started_) {
        started_ = true;
        // Defers opened() until after the show event returns, so any prompt or long load starts
        // only after the dialog has been shown.
        QTimer::singleShot(5, this, &frmSubscribe::opened);
    }
}

void frmSubscribe::opened() {
    const Result<bool> has = hasFilteredList(context_.userFile());
    // A read error counts the same as no stored list: both fall through to the download prompt.
    if (has.ok() && *has) {
        LoadGroupList();
        return;
    }
    if (context_.messages.showMessage(
            dialogs::StyleYesNo, QStringLiteral("Your news group list is blank."),
            QStringLiteral("Do you want to download it from your news server at this time ?"),
            QStringLiteral("On a 28.8k modem connection this may take some time."),
            QStringLiteral("3066")) == dialogs::AnswerYes)
        fetch(1);
}

void frmSubscribe::LoadGroupList() {
    session::showHourglass();
    lstGroups->clear();
    // The list is disabled and hidden while loading, with lb1 shown in its place.
    lstGroups->setEnabled(false);
    lstGroups->hide();
    lb1->show();
    const Result<QStringList> groups = readFilteredList(context_.userFile());
    if (groups.ok()) {
        // Sorting is switched off during the bulk add and back on afterwards, so the list is
        // sorted once rather than on every insert.
        lstGroups->setSortingEnabled(false);
        lstGroups->addItems(*groups);
        lstGroups->setSortingEnabled(true);
        lb1->setText(QStringLiteral(" Loading List . . .  ") + QString::number(groups->size()));
    }
    lstGroups->show();
    lstGroups->setEnabled(true);
    lb1->hide();
    session::showDefaultPointer();
}

void frmSubscribe::Add() {
    // This has no empty-selection check, unlike frmFindNews::Add; whatever addFromList reports for
    // an empty name, NoSelection included, is shown by addedMessage.
    const QString group = selectedText(lstGroups);
    addedMessage(
        context_, addFromList(subscribed_, group), group,
        QStringLiteral("That Newsgroup has already been added to your subscription list."));
}

void frmSubscribe::Find() {
    const std::optional<QString> topic = context_.input.ask(
        QStringLiteral("Enter the topic your looking for."), QStringLiteral("Find"), {});
    // Both a cancelled prompt and an empty entry end the search silently.
    if (!topic || topic->isEmpty())
        return;
    QStringList groups;
    groups.reserve(lstGroups->count());
    // Searches the names as currently shown, that is, the loaded and sorted list.
    for (int i = 0; i < lstGroups->count(); ++i)
        groups << lstGroups->item(i)->text();
    auto* find = new frmFindNews(context_, subscribed_, groups, *topic, this);
    find->setAttribute(Qt::WA_DeleteOnClose);
    // When nothing matches, search() has already shown its message, so the dialog is closed
    // instead of opened; WA_DeleteOnClose then governs its disposal.
    if (find->search())
        find->open();
    else
        find->close();
}

void frmSubscribe::New() {
    // Asks for the new groups only, using fetch value 2.
    fetch(2);
}

void frmSubscribe::Refresh() {
    if (context_.messages.showMessage(
            dialogs::StyleYesNo,
            QStringLiteral("Downloading the news group list takes 3 to 10 minutes"),
            QStringLiteral(" when using a slow connection to the internet. IE. A 28.8K modem or "
                           "slower."),
            QStringLiteral("Do you wish to download the news list now ?"),
            QStringLiteral("3066")) == dialogs::AnswerYes)
        fetch(1);
}

frmFindNews::frmFindNews(NewsContext& context, QStringList& subscribed, const QStringList& groups,
                         const QString& findText, QWidget* parent)
    : QDialog(parent), context_(context), subscribed_(subscribed), groups_(groups),
      findText_(findText) {
    setObjectName(QStringLiteral("frmFindNews"));
    setWindowTitle(NewsCaption::findGroup());
    setWindowIcon(session::suiteIcon());
    lstFound = new QListWidget(this);
    lstFound->setObjectName(QStringLiteral("lstFound"));
    lstFound->setAccessibleName(QStringLiteral("Newsgroups found"));
    cmdSubscribe = newsButton(this, QStringLiteral("cmdSubscribe"), QStringLiteral("&Add"));
    cmdCanel = newsButton(this, QStringLiteral("cmdCanel"), QStringLiteral("E&xit"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lstFound);
    auto* row = new QHBoxLayout;
    row->addWidget(cmdSubscribe);
    row->addWidget(cmdCanel);
    layout->addLayout(row);
    connect(cmdSubscribe, &QPushButton::clicked, this, &frmFindNews::Add);
    // itemActivated fires on a double-click or Enter, so either one adds the highlighted group.
    connect(lstFound, &QListWidget::itemActivated, this, &frmFindNews::Add);
    connect(cmdCanel, &QPushButton::clicked, this, &frmFindNews::reject);
}

bool frmFindNews::search() {
    // Results keep the order findGroups returns, because lstFound, unlike lstGroups, does not
    // sort.
    const QStringList found = findGroups(groups_, findText_);
    if (found.isEmpty()) {
        context_.messages.showMessage(dialogs::StyleOk,
                                      QStringLiteral("No Newsgroups with ") + findText_ +
                                          QStringLiteral(" in the title."),
                                      {}, {}, QStringLiteral("3067"));
        return false;
    }
    lstFound->addItems(found);
    return true;
}

void frmFindNews::Add() {
    const QString group = selectedText(lstFound);
    // A missing selection is ignored silently here rather than reported.
    if (group.isEmpty())
        return;
    addedMessage(context_, addFromList(subscribed_, group), group,
                 QStringLiteral("That Newsgroup has already be added to your subscription list."));
}

} // namespace hv::news
