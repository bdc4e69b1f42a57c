#include "news/forms/frmgetnewslist.h"

#include "news/newsfetch.h"
#include "news/newslog.h"
#include "session/forms/centerform.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace hv::news {

frmGetNewsList::frmGetNewsList(NewsContext& context, int doWhat, QWidget* parent)
    : QDialog(parent), DoWhat(doWhat), context_(context), worker_(context.threads) {
    setObjectName(QStringLiteral("frmGetNewsList"));
    setWindowTitle(QStringLiteral("Getting News Group List . . ."));
    setWindowIcon(session::suiteIcon());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    lbWhat = new QLabel(QStringLiteral("What is Halvoran Doing . . ."), this);
    lbWhat->setObjectName(QStringLiteral("lbWhat"));
    lbStatus = new QLabel(this);
    lbStatus->setObjectName(QStringLiteral("lbStatus"));
    lbStatus->setAccessibleName(QStringLiteral("Status"));
    Label1 = new QLabel(QStringLiteral("Downloaded"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    lbBytes = new QLabel(this);
    lbBytes->setObjectName(QStringLiteral("lbBytes"));
    lbBytes->setAccessibleName(QStringLiteral("Downloaded"));
    cmdStop = newsButton(this, QStringLiteral("cmdStop"), QStringLiteral("Stop"));
    cmdStop->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    for (QWidget* w : {static_cast<QWidget*>(lbWhat), static_cast<QWidget*>(lbStatus),
                       static_cast<QWidget*>(Label1), static_cast<QWidget*>(lbBytes),
                       static_cast<QWidget*>(cmdStop)})
        layout->addWidget(w);
    connect(cmdStop, &QPushButton::clicked, this, &frmGetNewsList::reject);
    connect(&worker_, &NewsWorker::finished, this, &frmGetNewsList::finish);
}

void frmGetNewsList::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!started_) {
        started_ = true;
        QTimer::singleShot(5, this, &frmGetNewsList::startFetch);
    }
}

void frmGetNewsList::startFetch() {
    const QString server = context_.session.state.NewsServer;
    lbStatus->setText(QStringLiteral("Looking for news server: ") + server);
    std::optional<QDateTime> since;
    if (DoWhat == 2) {
        since = lastFetch(context_.userFile());
        if (!since)
            DoWhat = 1; // nothing fetched yet: the whole list
    }
    const NewsFilter filter = context_.filter();
    const QString userFile = context_.userFile();
    const bool append = DoWhat == 2;
    // The moment the fetch began: the next new-groups check asks from here, so a group made
    // while this list was coming is not missed.
    const QDateTime began = context_.ports.now();
    // The worker holds the session's engine until it ends.
    worker_.start(context_.server(), [this, since, filter, server, userFile, append, began,
                                      engine = context_.session.engine](
                                         NntpClient& client, const NewsWorker::Report& report) {
        report.toOwner([this, server] {
            if (DoWhat == 1)
                lbStatus->setText(QStringLiteral("Getting News Group List From Server: ") + server);
        });
        // Each block is filtered and stored while the next is arriving; the list is never held
        // whole, and a Stop leaves the stored one as it was.
        Result<FilteredListWriter> writer = FilteredListWriter::open(userFile, append);
        if (!writer)
            return Status(writer.error());
        GroupListFilter names(filter);
        names.sendRecordsTo([&writer](const NameRecords& block) { return writer->add(block); });
        Status s = fetchGroupList(client, since, names, [&report, this](qint64 bytes) {
            report.toOwner([this, bytes] {
                lbBytes->setText(QString::number(double(bytes) / 1024.0, 'f', 1) +
                                 QStringLiteral(" k"));
            });
        });
        if (!s)
            return s;
        names.takeNames();
        if (!names.status())
            return names.status();
        return writer->finish(began, client.bytesReceived());
    });
}

void frmGetNewsList::finish(const Error& error, bool ok) {
    if (!ok) {
        showNewsError(context_, error);
        QDialog::reject();
        return;
    }
    if (DoWhat == 1)
        context_.messages.showMessage(dialogs::StyleOk, QStringLiteral("Newsgroup List Received."),
                                      QStringLiteral("If the filters are turned on it may take a "
                                                     "few minutes to display the newsgroup list."),
                                      {}, QStringLiteral("3062"));
    else
        context_.messages.showMessage(dialogs::StyleOk, QStringLiteral("Newsgroup List Updated."),
                                      {}, {}, QStringLiteral("3062"));
    stored_ = true;
    accept();
}

void frmGetNewsList::reject() {
    worker_.stop();
    QDialog::reject();
}

} // namespace hv::news
