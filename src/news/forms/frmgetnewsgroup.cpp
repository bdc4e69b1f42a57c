#include "news/forms/frmgetnewsgroup.h"

#include "news/newsfetch.h"
#include "session/forms/centerform.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace hv::news {

frmGetNewsGroup::frmGetNewsGroup(NewsContext& context, GroupFetchMark& mark, QWidget* parent)
    : QDialog(parent), context_(context), mark_(mark) {
    setObjectName(QStringLiteral("frmGetNewsGroup"));
    setWindowTitle(QStringLiteral("Getting Articles in Newsgroup . . ."));
    setWindowIcon(session::suiteIcon());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    auto label = [this](const char* name, const QString& text, const QString& accessible) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        if (!accessible.isEmpty())
            l->setAccessibleName(accessible);
        return l;
    };
    L0 = label("L(0)", QStringLiteral("What is Halvoran Doing . . ."), {});
    Label2 = label("Label2", QStringLiteral("Getting Group Information . . ."),
                   QStringLiteral("Status"));
    L1 = label("L(1)", QStringLiteral("Articles"), {});
    Label4 = label("Label4", {}, QStringLiteral("Articles"));
    L2 = label("L(2)", QStringLiteral("Received"), {});
    lbGot = label("lbGot", {}, QStringLiteral("Received"));
    cmdStop = newsButton(this, QStringLiteral("cmdStop"), QStringLiteral("Stop"));
    cmdStop->setDefault(true);
    auto* grid = new QGridLayout(this);
    grid->addWidget(L0, 0, 0, 1, 2);
    grid->addWidget(Label2, 1, 0, 1, 2);
    grid->addWidget(L1, 2, 0);
    grid->addWidget(Label4, 2, 1);
    grid->addWidget(L2, 3, 0);
    grid->addWidget(lbGot, 3, 1);
    grid->addWidget(cmdStop, 4, 0, 1, 2);
    connect(cmdStop, &QPushButton::clicked, this, &frmGetNewsGroup::reject);
    showWaiting_ = new QTimer(this);
    showWaiting_->setInterval(250);
}

void frmGetNewsGroup::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!started_) {
        started_ = true;
        QTimer::singleShot(5, this, &frmGetNewsGroup::selectGroup);
    }
}

void frmGetNewsGroup::selectGroup() {
    worker_ = std::make_unique<NewsWorker>(context_.threads);
    const QString group = mark_.group;
    auto info = std::make_shared<GroupInfo>();
    connect(worker_.get(), &NewsWorker::finished, this, [this, info](const Error& e, bool ok) {
        if (!ok) {
            if (e.number == 411)
                context_.messages.showMessage(dialogs::StyleOk,
                                              QStringLiteral("There is no Newsgroup by that name."),
                                              {}, {}, QStringLiteral("3072"));
            else
                showNewsError(context_, e);
            QDialog::reject();
            return;
        }
        groupSelected(*info);
    });
    worker_->start(context_.server(), [group, info](NntpClient& c, const NewsWorker::Report&) {
        Result<GroupInfo> g = c.group(group);
        if (!g)
            return Status(g.error());
        *info = *g;
        return Status();
    });
}

void frmGetNewsGroup::groupSelected(const GroupInfo& info) {
    info_ = info;
    if (info.count == 0) {
        context_.messages.showMessage(dialogs::StyleOk,
                                      QStringLiteral("There are no articles in that Newsgroup."),
                                      {}, {}, QStringLiteral("3069"));
        QDialog::reject();
        return;
    }
    const CountQuestion q = countQuestion(info, mark_);
    std::optional<qint64> wanted;
    const int answer = context_.messages.showMessage(
        dialogs::StyleYesNo, q.line1, QStringLiteral("Click 'Yes' to download all the messages."),
        QStringLiteral("Click 'No' to specify the number of messages to download."),
        QStringLiteral("3068"));
    if (answer != dialogs::AnswerYes) {
        const std::optional<QString> typed =
            context_.input.ask(QStringLiteral("Enter the number of message you wish to download."),
                               QStringLiteral("Messages to Download"), QString::number(q.left));
        if (!typed || typed->isEmpty()) {
            QDialog::reject();
            return;
        }
        wanted = parseCount(*typed);
        if (!wanted) {
            context_.messages.showMessage(dialogs::StyleOk,
                                          QStringLiteral("That entry is not valid."), {}, {},
                                          QStringLiteral("3071"));
            QDialog::reject();
            return;
        }
    }
    const FetchRange range = planFetch(info, mark_, wanted);
    Label4->setText(QString::number(info.count));
    Label2->setText(QStringLiteral("Got Group Information"));
    lbGot->setText(QString::number(mark_.received));
    fetching_ = true;
    // Called from the first worker's signal: it goes once that has returned.
    worker_.release()->deleteLater();
    worker_ = std::make_unique<NewsWorker>(context_.threads);
    connect(worker_.get(), &NewsWorker::finished, this, &frmGetNewsGroup::fetchDone);
    const QString group = mark_.group;
    // Decoded and filtered on the worker, so the window's thread only logs and shows; the
    // worker holds the session's engine until it ends.
    const NewsFilter filter = context_.filter();
    auto handoff = std::make_shared<HeaderHandoff>();
    connect(showWaiting_, &QTimer::timeout, this, [this, handoff] { takeWaiting(*handoff); });
    worker_->start(
        context_.server(), [this, group, range, filter, handoff, engine = context_.session.engine](
                               NntpClient& c, const NewsWorker::Report& report) {
            const auto wake = [&report, this, handoff] {
                report.toOwner([this, handoff] { takeWaiting(*handoff); });
            };
            const Status s =
                fetchHeaders(c, group, range, [&](std::span<const Overview> h, qint64 low) {
                    qsizetype blocked = 0;
                    QList<ArticleRow> rows = blockRows(h, filter, &blocked);
                    if (handoff->add(std::move(rows), blocked, h.size(), low))
                        wake();
                });
            // Also after a failure or a Stop: the rows that came before it are shown.
            if (handoff->end())
                wake();
            return s;
        });
    // Rows left waiting while the server pauses between blocks are shown anyway.
    showWaiting_->start();
}

void frmGetNewsGroup::takeWaiting(HeaderHandoff& handoff) {
    if (std::optional<HeaderHandoff::Batch> batch = handoff.take())
        block(std::move(*batch));
}

void frmGetNewsGroup::block(HeaderHandoff::Batch batch) {
    logBlockedRows(batch.blocked, mark_.group, context_.ports);
    mark_.lowestFetched = batch.low;
    mark_.received += batch.headers;
    mark_.all = batch.low <= info_.first;
    lbGot->setText(QString::number(mark_.received));
    Q_EMIT rowsReady(batch.rows);
}

void frmGetNewsGroup::fetchDone(const Error& error, bool ok) {
    fetching_ = false;
    showWaiting_->stop();
    if (!ok)
        showNewsError(context_, error);
    if (lbGot->text().isEmpty())
        lbGot->setText(QStringLiteral("0"));
    accept();
}

void frmGetNewsGroup::reject() {
    if (worker_)
        worker_->stop();
    showWaiting_->stop();
    if (lbGot->text().isEmpty())
        lbGot->setText(QStringLiteral("0"));
    QDialog::reject();
}

} // namespace hv::news
