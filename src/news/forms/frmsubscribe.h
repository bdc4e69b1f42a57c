#pragma once

#include "news/forms/newscontext.h"

#include <QDialog>

#include <array>

class QLabel;
class QListWidget;
class QPushButton;

namespace hv::news {

// The group-list screen: the stored, filtered list; adding to the subscribed list, searching,
// and fetching the list anew or its new groups.
class frmSubscribe : public QDialog {
    Q_OBJECT
public:
    frmSubscribe(NewsContext& context, QStringList& subscribed, QWidget* parent = nullptr);

    std::array<QPushButton*, 6> cmdSub{};
    QListWidget* lstGroups;
    QLabel* lb1;

    void LoadGroupList();
    void Add();
    void Find();
    void New();
    void Refresh();

    // Opens the list-fetching window; the tests replace it to drive it.
    std::function<void(int doWhat)> fetch;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void opened();
    void setBalloons();
    NewsContext& context_;
    QStringList& subscribed_;
    bool started_ = false;
};

// The search window over the group list.
class frmFindNews : public QDialog {
    Q_OBJECT
public:
    frmFindNews(NewsContext& context, QStringList& subscribed, const QStringList& groups,
                const QString& findText, QWidget* parent = nullptr);

    QListWidget* lstFound;
    QPushButton* cmdSubscribe;
    QPushButton* cmdCanel;

    // False when nothing was found (the message has been shown).
    bool search();
    void Add();

private:
    NewsContext& context_;
    QStringList& subscribed_;
    QStringList groups_;
    QString findText_;
};

} // namespace hv::news
