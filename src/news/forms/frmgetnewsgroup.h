#pragma once

#include "news/forms/newscontext.h"
#include "news/headerhandoff.h"
#include "news/newsworker.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTimer;

namespace hv::news {

// Fetches the headers of a group, newest first, after asking how many; rows arrive through
// rowsReady as blocks complete. The fetch mark is updated as blocks arrive, so Stop keeps what
// came.
class frmGetNewsGroup : public QDialog {
    Q_OBJECT
public:
    frmGetNewsGroup(NewsContext& context, GroupFetchMark& mark, QWidget* parent = nullptr);

    QLabel* L0;
    QLabel* Label2;
    QLabel* L1;
    QLabel* Label4;
    QLabel* L2;
    QLabel* lbGot;
    QPushButton* cmdStop;

Q_SIGNALS:
    void rowsReady(const QList<hv::news::ArticleRow>& rows);

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void selectGroup();
    void groupSelected(const GroupInfo& info);
    void fetchDone(const Error& error, bool ok);
    // Blocks fetched: their rows decoded (headers without From and blocked subjects already
    // left out), how many subjects were blocked, the number of headers they held and the
    // lowest article number covered.
    void block(HeaderHandoff::Batch batch);
    void takeWaiting(HeaderHandoff& handoff);

    NewsContext& context_;
    GroupFetchMark& mark_;
    std::unique_ptr<NewsWorker> worker_;
    GroupInfo info_;
    bool started_ = false;
    bool fetching_ = false;
    QTimer* showWaiting_ = nullptr;
};

} // namespace hv::news
