#pragma once

#include "admin/forms/admincontext.h"
#include "admin/ratingsadmin.h"

#include <QDialog>

#include <array>

class QFrame;
class QPushButton;
class QTabBar;
class QTableWidget;

namespace hv::admin {

class frmEditRatings;
class frmAddPre;

// The system ratings (to read), the custom ratings and the predefined sites.
class frmRatings : public QDialog {
    Q_OBJECT
public:
    explicit frmRatings(AdminContext& context, QWidget* parent = nullptr);

    QTabBar* tbLists;
    std::array<QFrame*, 3> C{};
    QTableWidget* grdSystemRatings;
    QTableWidget* grdCustomRatings;
    QTableWidget* grdPredefinedSiteList;
    QPushButton* cmdDetails;
    QPushButton* cmdAddR;
    QPushButton* cmdEditR;
    QPushButton* cmdRemove;
    QPushButton* cmdAddPr;
    QPushButton* cmdChangePr;
    QPushButton* cmdRemovePr;
    std::array<QPushButton*, 3> cmdHelp{};
    std::array<QPushButton*, 3> cmdExitR{};

    void cmdDetailsClick();
    void cmdAddRClick();
    void cmdEditRClick();
    void cmdRemoveClick();
    void cmdAddPrClick();
    void cmdChangePrClick();
    void cmdRemovePrClick();

    // The open editor or site dialog, if any.
    frmEditRatings* ratingEditor() const;
    frmAddPre* siteDialog() const;

    // The rows as the grids hold them.
    QList<filter::RatingListEntry> customRatings() const;
    QList<filter::PredefinedSite> predefinedSites() const;

    // Called by the editor when it closes: the current row's new name.
    void setCurrentRatingName(const QString& name);
    // Called by the site dialog: a new row, or the current row changed.
    bool addSite(const QString& address, const QString& description);
    void updateCurrentSite(const QString& address, const QString& description);

protected:
    void done(int result) override;

private:
    QFrame* frame(int index, QTableWidget*& grid, int columns, const QStringList& headers,
                  const QList<QPushButton*>& buttons);
    void showFrame(int index);
    int selectedRow(QTableWidget* grid) const;
    void openEditor();
    void storageProblem(const Error& error);

    AdminContext& context_;
    RatingsLists lists_;
    bool unloaded_ = false;
    bool listsLoaded_ = false;
};

} // namespace hv::admin
