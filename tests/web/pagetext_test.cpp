// Reading the reports of the browser's own script: only a whole report with the page's key counts.

#include "web/pagetext.h"

#include <gtest/gtest.h>

using namespace hv::web;

TEST(PageTextReport, OnlyAWholeReportWithThePagesKeyIsRead) {
    const QString key = newReportKey();
    EXPECT_NE(key, newReportKey());
    EXPECT_GE(key.size(), 32);
    const QString body = QStringLiteral(R"({"a":"http://h/f.html","m":false,"t":"po\nker"})");

    const auto good = readPageTextReport(key, key + body);
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->address, QStringLiteral("http://h/f.html"));
    EXPECT_EQ(good->text, QStringLiteral("po\nker"));
    EXPECT_FALSE(good->topFrame);

    const QString refused[] = {
        body,                                                  // a page's own line, no key
        newReportKey() + body,                                 // another page's key
        key.left(key.size() - 1) + body,                       // a key cut short
        key + body.chopped(1),                                 // cut off
        key + QStringLiteral(R"({"a":"http://h/","m":true})"), // no text
        key + QStringLiteral(R"(["http://h/","x"])"),
    };
    for (const QString& line : refused)
        EXPECT_FALSE(readPageTextReport(key, line).has_value()) << line.toStdString();
    EXPECT_FALSE(readPageTextReport({}, body).has_value());
}

TEST(PageTextReport, TheScriptCarriesItsKeyAndPieceSize) {
    const QString key = newReportKey();
    const QString script = pageTextScript(key);
    EXPECT_TRUE(script.contains(QLatin1Char('\'') + key + QLatin1Char('\'')));
    EXPECT_TRUE(script.contains(QString::number(ReportPiece)));
    EXPECT_FALSE(script.contains(QStringLiteral("%1")));
}
