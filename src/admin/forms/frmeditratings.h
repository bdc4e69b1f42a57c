#pragma once

#include "admin/forms/admincontext.h"
#include "filter/ratingstore.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTableWidget;

namespace hv::admin {

class frmRatings;

// The criteria of one custom rating: sites, newsgroups, words and phrases.
class frmEditRatings : public QDialog {
    Q_OBJECT
public:
    frmEditRatings(AdminContext& context, int number, const QString& name,
                   QWidget* parent = nullptr);

    QLabel* lbDetails;
    QLineEdit* txtRatingName;
    QTabBar* tbEdit;
    QTableWidget* grdWeb;
    QTableWidget* grdNews;
    QTableWidget* grdWords;
    QPushButton* cmdAdd;
    QPushButton* cmdEdit;
    QPushButton* cmdDelete;
    QPushButton* cmdHelp;
    QPushButton* cmdExit;

    void cmdAddClick();
    void cmdEditClick();
    void cmdDeleteClick();

    QList<filter::Criterion> criteria() const;

Q_SIGNALS:
    // The rating was stored under this name.
    void saved(const QString& name);

protected:
    void done(int result) override;

private:
    QTableWidget* currentGrid() const;
    void addRow(QTableWidget* grid, const QString& text, bool rootWord);
    bool acceptable(filter::Criterion::Kind kind, const QString& text);
    bool askRootWord(const QString& question);

    AdminContext& context_;
    int number_;
    QStackedWidget* pages_;
};

// One predefined site, added or changed.
class frmAddPre : public QDialog {
    Q_OBJECT
public:
    // update: the button says "Update" and changes the list's current row.
    frmAddPre(AdminContext& context, frmRatings& ratings, bool update, QWidget* parent = nullptr);

    QLineEdit* txtPre;
    QLineEdit* txtDesc;
    QPushButton* cmdAdd;
    QPushButton* cmdCancel;

    void cmdAddClick();

private:
    AdminContext& context_;
    frmRatings& ratings_;
};

} // namespace hv::admin
