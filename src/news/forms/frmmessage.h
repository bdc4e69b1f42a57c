#pragma once

#include "news/forms/newscontext.h"
#include "news/newsworker.h"

#include <QMainWindow>

class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace hv::news {

// The article window: one article of the grid, fetched on a worker thread, masked and shown;
// reply, forward and post go to the compose window.
class frmMessage : public QMainWindow {
    Q_OBJECT
public:
    // newsGroup: the news window's selected group, which "Post New" posts to.
    frmMessage(NewsContext& context, const QString& group, const ArticleRow& row,
               const QString& newsGroup, QWidget* parent = nullptr);

    QPushButton* cmdPostNew;
    QPushButton* cmdReply;
    QPushButton* cmdForward;
    QPushButton* cmdSave;
    QPushButton* cmdPrint;
    QPushButton* cmdExit;
    QLabel* lbFrom;
    QLabel* lbSubject;
    QLabel* lbDate;
    QPlainTextEdit* txtNews;
    QAction* mSaveToScrapbook;
    QAction* mSaveAs;
    QAction* mCopy;
    QAction* mSelectAll;
    QAction* mBalloons;

    void Reply();
    void Forward();
    void PostNew();
    void Print();
    void SaveAs();
    void SaveArticleToScrapbook();
    void SelectAll();
    // The whole article text (masked), not only what the box shows.
    const QString& articleText() const { return text_; }

Q_SIGNALS:
    void articleShown();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fetch();
    bool composeAllowed();
    void setBalloons();
    void updateCompose();

    NewsContext& context_;
    QString group_;
    ArticleRow row_;
    QString newsGroup_;
    QString text_;
    NewsWorker worker_;
    bool started_ = false;
};

} // namespace hv::news
