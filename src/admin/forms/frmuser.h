/*
 * Declares the dialog that edits one account across four tabs, built by userDetailsTab,
 * ratingsTab, timeTab and travelLogTab. Each widget is kept as a public pointer so handlers and
 * outside code can reach it. A UserProfile moves into the widgets through showProfile and back out
 * through collect, while week and setWeek do the same for the hour grid alone. The account number
 * given to the constructor is kept in number_, and isLoaded and isSaved expose two flags for the
 * owner to read.
 */
#pragma once

#include "admin/forms/admincontext.h"
#include "admin/usereditor.h"

#include <QDialog>
#include <QTimer>

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace hv::admin {

// One account: identity and password, e-mail, ratings and restrictions, hours and allowance,
// travel log. number "0" makes a new account.
class frmUser : public QDialog {
    Q_OBJECT
public:
    frmUser(AdminContext& context, const QString& number, QWidget* parent = nullptr);

    QTabWidget* tbUsers;
    std::array<QWidget*, 4> C{};
    QPushButton* cmdSave;
    QPushButton* cmdHelp;
    QPushButton* cmdCancel;
    // User Details
    QLineEdit* txtSIUserName;
    QLineEdit* txtSIPassword;
    QLineEdit* txtPassword2;
    QComboBox* cbUserType;
    QLineEdit* txtEmailSize;
    QLabel* lbScapSize;
    QPushButton* cmdClearScap;
    QPushButton* Command1;
    QComboBox* cbEmailType;
    QLineEdit* txtEMailServer;
    QLineEdit* txtEmailAddress;
    QLineEdit* txtEMailPassword;
    QLineEdit* txtStartingPage;
    // Ratings and Restrictions
    QCheckBox* chkAllowDownloads;
    QCheckBox* chkEnforceRatings;
    QCheckBox* chkPredefined;
    QTableWidget* grdRatingList;
    QTableWidget* grdPredefinedSiteList;
    // Time Restrictions
    QTableWidget* grdTimeofDay;
    std::array<QPushButton*, 7> lbDays{};
    QPushButton* lbFlip;
    QLineEdit* txtPerMonth;
    QLabel* lbMonth;
    QLabel* lblast;
    // Travel Log
    QPlainTextEdit* lbTravelLog;
    QPushButton* cmdClear;
    QPushButton* cmdPrintLog;

    // Held by value, so the timer is destroyed with the dialog and needs no parent.
    QTimer Timer1;

    bool isLoaded() const { return loaded_; }
    bool isSaved() const { return saved_; }

    void cmdSaveClick();
    void cmdClearClick();
    void cmdPrintLogClick();
    void cmdClearScapClick();
    void Command1Click();
    void cmdHelpClick();
    // The grid's shortcuts.
    void hourCaptionClick(int hour);
    void dayClick(int day);
    void flipClick();

    // The week as the grid shows it.
    WeekGrid week() const;

protected:
    // QDialog routes accept, reject and direct done calls through done, so this one override sees
    // every such close.
    void done(int result) override;

private:
    QWidget* userDetailsTab();
    QWidget* ratingsTab();
    QWidget* timeTab();
    QWidget* travelLogTab();
    void loadData();
    void showProfile(const UserProfile& p);
    UserProfile collect() const;
    void setWeek(const WeekGrid& grid);
    void fillChoices(QTableWidget* grid, const QList<Choice>& rows, int descriptionColumn);
    QList<Choice> choicesOf(QTableWidget* grid, int first, int count) const;

    // A reference, so the AdminContext passed in must outlive the dialog.
    AdminContext& context_;
    QString number_;
    UserProfile loadedProfile_;
    int systemRows_ = 0;
    int customRows_ = 0;
    bool loaded_ = false;
    bool saved_ = false;
};

} // namespace hv::admin
