/*
 * Shows each user's time online for the three months held in the usage report. The figures appear
 * as three tables with a total for each month, beside a bar chart, and the dialog can print the
 * same figures or close. The constructor builds the widgets and reads the report once into
 * report_, falling back to an empty report for today when reading fails. It then calls fill(),
 * which copies report_ into the grids and totals, and chart(), which builds the chart from
 * report_. Both must run after report_ is set, and fill() after the grids exist. Closing goes
 * through done(), which compacts the system file once the dialog is dismissed.
 */
#include "admin/forms/frmusage.h"

#include "admin/accounts.h"
#include "admin/forms/printing.h"
#include "admin/weekgrid.h"
#include "session/forms/centerform.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <map>

namespace hv::admin {

frmUsage::frmUsage(AdminContext& context, QWidget* parent) : QDialog(parent), context_(context) {
    setObjectName(QStringLiteral("frmUsage"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(adminCaption(QStringLiteral("Usage")));
    setWindowIcon(session::suiteIcon());

    auto* column = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    cmdPrint = pictureButton(this, QStringLiteral("&Print"), QStringLiteral("cmdPrint"));
    cmdHelp = pictureButton(this, QStringLiteral("&Help"), QStringLiteral("cmdHelp"));
    cmdExit = pictureButton(this, QStringLiteral("E&xit"), QStringLiteral("cmdExit"));
    // Print, Help and Exit sit left to right, and the stretch after them keeps the group at the
    // left edge.
    for (QPushButton* b : {cmdPrint, cmdHelp, cmdExit})
        buttons->addWidget(b);
    buttons->addStretch(1);
    column->addLayout(buttons);
    const bool on = context_.balloonsOn();
    setBalloon(cmdPrint, QStringLiteral("Click to print the Internet Usage report."), on);
    setBalloon(cmdExit, QStringLiteral("Click to exit."), on);
    // Enter presses Exit.
    cmdExit->setDefault(true);

    auto* grids = new QGridLayout;
    // The loop fills this by column index, then it is copied into lbFM, lbSM and lbCM in
    // totalNames order, so index 0 is lbFM and shows report month 0.
    std::array<QLineEdit*, 3> totals{};
    const char* totalNames[3] = {"lbFM", "lbSM", "lbCM"};
    // Column i stacks caption, grid, total label and total box in grid rows 0 to 3, and report
    // month i fills column i.
    for (int i = 0; i < 3; ++i) {
        auto* caption = new QLabel(this);
        caption->setObjectName(QStringLiteral("lbMonthCaption(%1)").arg(i));
        caption->setAlignment(Qt::AlignCenter);
        caption->setFrameShape(QFrame::StyledPanel);
        // The grid starts with no rows; fill() sets the row count from the month's rows.
        auto* grid = new QTableWidget(0, 3, this);
        grid->setObjectName(QStringLiteral("grdUsage(%1)").arg(i));
        grid->setHorizontalHeaderLabels(
            {QStringLiteral("UserID"), QStringLiteral("User"), QStringLiteral("Time Online")});
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->verticalHeader()->hide();
        // The user ID column is fixed at 52 px, the name column takes the spare width and the time
        // column fits its text.
        grid->setColumnWidth(0, 52);
        grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        grid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
        caption->setBuddy(grid);
        auto* totalLabel = new QLabel(QStringLiteral("Total for Month"), this);
        auto* total = new QLineEdit(this);
        total->setObjectName(QLatin1String(totalNames[i]));
        total->setReadOnly(true);
        total->setAlignment(Qt::AlignRight);
        totalLabel->setBuddy(total);
        grids->addWidget(caption, 0, i);
        grids->addWidget(grid, 1, i);
        grids->addWidget(totalLabel, 2, i);
        grids->addWidget(total, 3, i);
        lbMonthCaption[size_t(i)] = caption;
        grdUsage[size_t(i)] = grid;
        totals[size_t(i)] = total;
    }
    lbFM = totals[0];
    lbSM = totals[1];
    lbCM = totals[2];
    auto* body = new QHBoxLayout;
    // The grids take stretch 3 against the chart's 2, so the body splits 3:2.
    body->addLayout(grids, 3);
    column->addLayout(body);

    connect(cmdPrint, &QPushButton::clicked, this, &frmUsage::cmdPrintClick);
    connect(cmdHelp, &QPushButton::clicked, this, [this] { context_.openHelp(HelpContext); });
    connect(cmdExit, &QPushButton::clicked, this, [this] {
        // The hourglass goes up before closing because done() compacts the system file after the
        // dialog is dismissed.
        session::showHourglass();
        close();
    });

    auto opened = OpenUsageReport(context_.layout, context_.now().date());
    if (opened) {
        report_ = opened->report;
    } else {
        qCWarning(lcAdmin) << "the usage records could not be read:" << opened.error().display();
        // A report built from no records keeps the dialog usable, so fill() and chart() still have
        // months and captions to show, with empty rows.
        report_ = buildUsageReport({}, context_.now().date());
        context_.messages.showMessage(dialogs::StyleOk, opened.error().display(), {}, {},
                                      QStringLiteral("2999"));
    }
    // fill() runs before chart() and both read report_; the chart is added last so it lands right
    // of the grids.
    fill();
    body->addWidget(chart(), 2);
    resize(1180, 420);
    session::CenterForm(this);
}

void frmUsage::fill() {
    for (int i = 0; i < 3; ++i) {
        const UsageMonth& m = report_.months[size_t(i)];
        QTableWidget* grid = grdUsage[size_t(i)];
        lbMonthCaption[size_t(i)]->setText(monthCaption(m.first));
        grid->setAccessibleName(monthCaption(m.first));
        // Repainting is paused while the rows are written so the table is not redrawn once per
        // item; it is turned back on after the month's rows are in.
        grid->setUpdatesEnabled(false);
        // The table is sized to exactly the month's row count, so every setItem below addresses an
        // existing row.
        grid->setRowCount(int(m.rows.size()));
        for (int r = 0; r < m.rows.size(); ++r) {
            const UsageRow& row = m.rows[r];
            grid->setItem(r, 0, new QTableWidgetItem(row.number));
            grid->setItem(r, 1, new QTableWidgetItem(row.name));
            grid->setItem(r, 2, new QTableWidgetItem(hoursAndMinutes(row.minutes)));
        }
        grid->setUpdatesEnabled(true);
    }
    // Month totals come from the report's own total field, not from a sum of the displayed rows.
    lbFM->setText(hoursAndMinutes(report_.months[0].total));
    lbSM->setText(hoursAndMinutes(report_.months[1].total));
    lbCM->setText(hoursAndMinutes(report_.months[2].total));
}

QWidget* frmUsage::chart() {
    // One bar set per month, one category per user: each user's hours side by side.
    std::map<qlonglong, QString> users;
    // The map is keyed by the numeric user number, so categories come out sorted by number and
    // each user appears once over all three months; a user seen in several months keeps the name
    // from the last month read.
    for (const UsageMonth& m : report_.months)
        for (const UsageRow& r : m.rows)
            users[r.number.toLongLong()] = r.name;
    QStringList categories;
    for (const auto& [number, name] : users)
        categories << name;
    auto* series = new QBarSeries;
    double highest = 0;
    for (const UsageMonth& m : report_.months) {
        auto* set = new QBarSet(monthCaption(m.first));
        for (const auto& [number, name] : users) {
            // A user with no row in this month gets 0; if a number appears twice, the last row
            // wins. For example, 90 minutes becomes 1.5 hours.
            double hours = 0;
            for (const UsageRow& r : m.rows)
                if (r.number.toLongLong() == number)
                    hours = r.minutes / 60.0;
            highest = qMax(highest, hours);
            *set << hours;
        }
        series->append(set);
    }
    auto* c = new QChart;
    c->addSeries(series);
    c->setTitle(QStringLiteral("Hours online"));
    auto* axisX = new QBarCategoryAxis;
    axisX->append(categories);
    c->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);
    auto* axisY = new QValueAxis;
    // Adds 10% headroom, so a highest value of 10 hours gives 0 to 11 before applyNiceNumbers
    // rounds the ends. With no hours at all the range is 0 to 1, so the axis never spans zero.
    axisY->setRange(0, highest > 0 ? highest * 1.1 : 1);
    axisY->applyNiceNumbers();
    // Axis labels show whole hours.
    axisY->setLabelFormat(QStringLiteral("%.0f"));
    c->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);
    c->legend()->setAlignment(Qt::AlignBottom);
    // The view is parented to the dialog, kept in chtUsage and returned for the body layout.
    chtUsage = new QChartView(c, this);
    chtUsage->setObjectName(QStringLiteral("chtUsage"));
    chtUsage->setAccessibleName(QStringLiteral("Hours online per user and month"));
    chtUsage->setRenderHint(QPainter::Antialiasing);
    chtUsage->setMinimumWidth(320);
    return chtUsage;
}

void frmUsage::cmdPrintClick() {
    QPrinter printer;
    // Cancelling the printer choice leaves quietly with no message.
    if (!context_.choosePrinter(this, printer))
        return;
    session::showHourglass();
    QList<PrintLine> lines;
    // The header block passes false and 20 to printReportLines; the month blocks use 12, with true
    // on their heading lines.
    lines.append({QString(), false, 20});
    lines.append({QStringLiteral("Brindell's Halvoran 1.0"), false, 20});
    lines.append({QStringLiteral("Usage Report"), false, 20});
    lines.append({QStringLiteral("Date: ") + generalDateTime(context_.now()), false, 20});
    lines.append({QString(), false, 20});
    // Three tabs separate the heading's two columns.
    const QString tabs(3, QLatin1Char('\t'));
    for (int i = 0; i < 3; ++i) {
        const UsageMonth& m = report_.months[size_t(i)];
        lines.append({QStringLiteral("For Month: ") + monthCaption(m.first), true, 12});
        lines.append({QString(), true, 12});
        lines.append({QStringLiteral("User") + tabs + QStringLiteral("Time OnLine"), true, 12});
        // leftJustified pads or truncates each name to exactly 25 characters, so "Ann" becomes Ann
        // plus 22 spaces, and the times after the tab line up.
        for (const UsageRow& r : m.rows)
            lines.append({r.name.leftJustified(25, QLatin1Char(' '), true) + QLatin1Char('\t') +
                              hoursAndMinutes(r.minutes),
                          false, 12});
        lines.append({QStringLiteral("Total") + tabs + hoursAndMinutes(m.total), false, 12});
        lines.append({QString(), false, 12});
    }
    // The pointer is restored before either result message is shown.
    const bool ok = printReportLines(printer, lines);
    session::showDefaultPointer();
    if (ok)
        context_.messages.showMessage(
            dialogs::StyleOk, QStringLiteral("The Usage Report has been sent to the printer."), {},
            {}, QStringLiteral("2050"));
    else
        context_.messages.showMessage(dialogs::StyleOk,
                                      QStringLiteral("The Usage Report could not be printed."), {},
                                      {}, QStringLiteral("2999"));
}

// The rewritten Usage stream leaves free space behind; give it back.
void frmUsage::done(int result) {
    // The base call hides the dialog and records the result first; compaction then runs, and a
    // failure is only logged and does not change the result.
    QDialog::done(result);
    if (Status s = store::StorageFile::compact(context_.layout.systemFile()); !s)
        qCInfo(lcAdmin) << "the system file was not compacted:" << s.error().display();
}

} // namespace hv::admin
