#pragma once

#include "admin/forms/admincontext.h"
#include "admin/usagereport.h"
#include "admin/usereditor.h"

#include <QDialog>

#include <array>

class QChartView;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace hv::admin {

// Each user's time online in the current month and the two before it, with a bar chart.
class frmUsage : public QDialog {
    Q_OBJECT
public:
    explicit frmUsage(AdminContext& context, QWidget* parent = nullptr);

    static constexpr int HelpContext = 180;

    QPushButton* cmdPrint;
    QPushButton* cmdHelp;
    QPushButton* cmdExit;
    std::array<QLabel*, 3> lbMonthCaption{};
    std::array<QTableWidget*, 3> grdUsage{};
    QLineEdit* lbFM;
    QLineEdit* lbSM;
    QLineEdit* lbCM;
    QChartView* chtUsage;

    const UsageReport& report() const { return report_; }

    void cmdPrintClick();

protected:
    void done(int result) override;

private:
    void fill();
    QWidget* chart();

    AdminContext& context_;
    UsageReport report_;
};

} // namespace hv::admin
