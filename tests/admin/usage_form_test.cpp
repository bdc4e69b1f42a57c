/*
 * Checks the usage report window against records appended to the system file. The report shows
 * three month columns ending at the current month, a total per month and a row per user. It prints
 * to a PDF file through the context's printer chooser, and reopening the window after the stream
 * is compacted gives the same figures.
 */
#include "adminfixture.h"

#include "admin/forms/frmusage.h"

#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>

using namespace hv;
using namespace hv::admin;
using namespace hv::admin::testing;

namespace {

class UsageScreen : public AdminFixture {};

TEST_F(UsageScreen, AcrossTheYearAndPrinted) {
    // With now in January 2027, the three months are November 2026, December 2026 and January
    // 2027, across the year change.
    now = QDateTime(QDate(2027, 1, 20), QTime(9, 0));
    const QString n1 = QStringLiteral("1"), n2 = QStringLiteral("2");
    const QString mother = QStringLiteral("Mother"), tom = QStringLiteral("Tom");
    for (const store::UsageRecord& r : {
             // The December 2025 record lies outside the three months and adds nothing to any
             // total.
             store::UsageRecord{n1, mother, 10, QDate(2026, 11, 3)},
             store::UsageRecord{n1, mother, 50, QDate(2026, 11, 30)},
             store::UsageRecord{n2, tom, 125, QDate(2026, 12, 31)},
             store::UsageRecord{n2, tom, 60, QDate(2027, 1, 2)},
             store::UsageRecord{n2, tom, 999, QDate(2025, 12, 2)}, // thirteen months ago
         })
        ASSERT_TRUE(store::appendUsage(layout.systemFile(), r).ok());

    auto report = std::make_unique<frmUsage>(context);
    EXPECT_EQ(report->lbMonthCaption[0]->text(), QStringLiteral("November 2026"));
    EXPECT_EQ(report->lbMonthCaption[1]->text(), QStringLiteral("December 2026"));
    EXPECT_EQ(report->lbMonthCaption[2]->text(), QStringLiteral("January 2027"));
    // November: 10 + 50 minutes = 1 hrs 0 mins.
    EXPECT_EQ(report->lbFM->text(), QStringLiteral("1 hrs 0 mins"));
    // December: Tom's 125 minutes = 2 hrs 5 mins.
    EXPECT_EQ(report->lbSM->text(), QStringLiteral("2 hrs 5 mins"));
    // January: Tom's 60 minutes.
    EXPECT_EQ(report->lbCM->text(), QStringLiteral("1 hrs 0 mins"));
    ASSERT_EQ(report->grdUsage[1]->rowCount(), 1);
    EXPECT_EQ(report->grdUsage[1]->item(0, 1)->text(), tom);
    EXPECT_EQ(report->grdUsage[1]->item(0, 2)->text(), QStringLiteral("2 hrs 5 mins"));

    const QString pdf = dir.filePath(QStringLiteral("usage.pdf"));
    // The chooser points the printer at a PDF file and returns true, so printing goes ahead
    // without a dialog.
    context.choosePrinter = [&](QWidget*, QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    };
    report->cmdPrint->click();
    EXPECT_EQ(box.last().line1, QStringLiteral("The Usage Report has been sent to the printer."));
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    report->cmdExit->click();
    report.reset();

    // Opened again, the compacted stream gives the same report.
    frmUsage again(context);
    EXPECT_EQ(again.lbSM->text(), QStringLiteral("2 hrs 5 mins"));
    // November has one row, Mother's two records summed.
    EXPECT_EQ(again.grdUsage[0]->rowCount(), 1);
}

} // namespace
