#pragma once

#include "news/forms/newscontext.h"

#include <QMainWindow>

class QAction;
class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace hv::news {

class frmMessage;

// The news window: the subscribed groups, the article grid of one group, and the commands
// that fetch headers, open articles, post and manage subscriptions.
class frmNews : public QMainWindow {
    Q_OBJECT
public:
    explicit frmNews(NewsContext& context, QWidget* parent = nullptr);
    ~frmNews() override;

    QPushButton* cmdGetNews;
    QPushButton* cmdRead;
    QPushButton* cmdSubscribe;
    QPushButton* cmdUN;
    QPushButton* cmdPost;
    QPushButton* cmdScrapbook;
    QPushButton* cmdExit;
    QLabel* lbS;
    QListWidget* lstSubscribed;
    QLabel* Label1;
    QTableWidget* grdArticles;
    QAction* mAddNewsgroup;
    QAction* mRemoveAll;
    QAction* mGoMail;
    QAction* mGoWeb;
    QAction* mGoScrapbook;
    QAction* mBalloons;

    bool SubscriptionsChanged = false;
    QString CurrentGroup() const { return mark_.group; }
    const GroupFetchMark& fetchMark() const { return mark_; }
    QStringList subscribed() const { return subscribed_; }

    void GetMessages();
    void ReadMessage();
    void Post();
    void List();
    void AddGroupByName();
    void Remove();
    void RemoveAll();
    void SetBalloons();

    // The article window for the grid's current row; none without a row. Also what the window
    // registry loads as the news article window.
    QWidget* makeMessageWindow();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void showSubscribed();
    void addRows(const QList<ArticleRow>& rows);
    void sizeColumns();
    void goTo(int window);
    QString selectedGroup() const;

    NewsContext& context_;
    QStringList subscribed_;
    GroupFetchMark mark_;
};

} // namespace hv::news
