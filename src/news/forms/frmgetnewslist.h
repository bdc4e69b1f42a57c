#pragma once

#include "news/forms/newscontext.h"
#include "news/newsworker.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace hv::news {

// Fetches the full group list (DoWhat 1) or the groups created since the last fetch (DoWhat 2)
// on a worker thread, filters it and stores it in the user file; Stop ends it at once.
class frmGetNewsList : public QDialog {
    Q_OBJECT
public:
    frmGetNewsList(NewsContext& context, int doWhat, QWidget* parent = nullptr);

    int DoWhat = 1;
    QLabel* lbWhat;
    QLabel* lbStatus;
    QLabel* Label1;
    QLabel* lbBytes;
    QPushButton* cmdStop;

    // True when the list was received and stored.
    bool stored() const { return stored_; }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void startFetch();
    void finish(const Error& error, bool ok);
    NewsContext& context_;
    NewsWorker worker_;
    bool started_ = false;
    bool stored_ = false;
};

} // namespace hv::news
