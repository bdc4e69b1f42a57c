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

TEST(PageTextReport, APageReplacedByALaterLoadIsHeardNoMore) {
    auto line = [](const QString& key, bool top, const char* text) {
        return key + QStringLiteral(R"({"a":"http://h/","m":%1,"t":"%2"})")
                         .arg(top ? QStringLiteral("true") : QStringLiteral("false"),
                              QString::fromLatin1(text));
    };
    ReportKeys keys;
    const QString first = keys.next();
    // A frame before its page's own frame has said its document came belongs to no page.
    auto r = keys.read(line(first, false, "a"));
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(keys.mayBeShown(r->load));
    r = keys.read(line(first, true, ""));
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(keys.isLatest(r->load));
    const quint64 firstLoad = r->load;
    r = keys.read(line(first, false, "a"));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->load, firstLoad);

    // A second load is asked for: the first page is still heard (the load may never show a
    // page of its own), but no longer as the latest.
    const QString second = keys.next();
    ASSERT_TRUE(keys.read(line(first, true, "b")).has_value());
    EXPECT_FALSE(keys.isLatest(firstLoad));
    EXPECT_TRUE(keys.mayBeShown(firstLoad));
    // A frame under the new key proves nothing about the page's own frame, and before that
    // frame has come, it is a frame of the page shown.
    r = keys.read(line(second, false, "c"));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->load, firstLoad);
    EXPECT_TRUE(keys.mayBeShown(firstLoad));

    // The second load's own frame reports: the first page is gone.
    r = keys.read(line(second, true, ""));
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(keys.isLatest(r->load));
    EXPECT_FALSE(keys.mayBeShown(firstLoad));
    const quint64 secondLoad = r->load;
    r = keys.read(line(second, false, "c"));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->load, secondLoad);
    EXPECT_FALSE(keys.read(line(first, false, "d")).has_value());
    EXPECT_FALSE(keys.read(line(first, true, "e")).has_value());
    EXPECT_TRUE(looksLikeReport(line(first, false, "d")));
    EXPECT_FALSE(looksLikeReport(QStringLiteral("hello")));

    // A load that never shows a page leaves the page shown heard, with both keys good.
    const QString third = keys.next();
    r = keys.read(line(second, false, "f"));
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(keys.mayBeShown(r->load));
    EXPECT_FALSE(keys.isLatest(r->load));
    r = keys.read(line(third, false, "g"));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->load, secondLoad);
    EXPECT_FALSE(keys.read(line(newReportKey(), true, "h")).has_value());
}

TEST(PageTextReport, TheMarkupBesideTheTextIsWhatTheTextDoesNotRepeat) {
    const QString markup = QStringLiteral(
        "<p class=\"x\">a long run of words that the text repeats</p>"
        "<p class=\"x\">a run that difers from the text</p><p class=\"x\">more words</p>");
    const QString text = QStringLiteral(
        "a long run of words that the text repeats\na run that differs from the text\nmore words");
    EXPECT_EQ(markupBesideText(markup, text),
              QStringLiteral("p class=\"x\">/p>a run that difers from the text>"));
    EXPECT_EQ(markupBesideText(markup, {}),
              QStringLiteral("p class=\"x\">a long run of words that the text repeats>/p>a run "
                             "that difers from the text>more words>"));
}
