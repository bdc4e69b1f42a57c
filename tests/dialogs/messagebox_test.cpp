#include "dialogs/msgboxlayout.h"
#include "support/scriptedmessagebox.h"

#include <gtest/gtest.h>

using namespace hv::dialogs;

// The OK-style message answers AnswerOk without using the script, so the scripted Yes goes to the
// next question. A notice records answer 0. "Again?" finds the script empty, is answered No and is
// counted as unscripted.
TEST(ScriptedMessageBox, RecordsMessagesAndAnswersQuestionsFromTheScript) {
    ScriptedMessageBox box;
    box.scriptAnswer(AnswerYes);
    MessageBox& asked = box;
    EXPECT_EQ(asked.showMessage(StyleOk, QStringLiteral("Done."), {}, {}, QStringLiteral("3000")),
              AnswerOk);
    EXPECT_EQ(asked.showMessage(StyleYesNo, QStringLiteral("Are you sure you want to exit ?"), {},
                                {}, QStringLiteral("3005")),
              AnswerYes);
    asked.showNotice(StyleOk, QStringLiteral("One Minute Left"));
    EXPECT_EQ(asked.showMessage(StyleYesNo, QStringLiteral("Again?")), AnswerNo);

    ASSERT_EQ(box.shown().size(), 4);
    EXPECT_EQ(box.shown()[0].helpContext, QStringLiteral("3000"));
    EXPECT_EQ(box.shown()[1].style, StyleYesNo);
    EXPECT_EQ(box.shown()[1].answer, AnswerYes);
    EXPECT_TRUE(box.shown()[2].notice);
    EXPECT_EQ(box.shown()[2].answer, 0);
    EXPECT_EQ(box.unscriptedQuestions(), 1);
    EXPECT_EQ(box.pendingAnswers(), 0);
}

// Only a digit string gives its number; an empty string, letters and a negative number give 0.
TEST(MessageBoxHelp, ContextNumbers) {
    EXPECT_EQ(helpContextNumber(QStringLiteral("3087")), 3087);
    EXPECT_EQ(helpContextNumber(QString()), 0);
    EXPECT_EQ(helpContextNumber(QStringLiteral("abc")), 0);
    EXPECT_EQ(helpContextNumber(QStringLiteral("-5")), 0);
}

// In the checks below, style 36 is expected to show Yes and No, and any other style to show OK.
struct LayoutCase {
    const char* name;
    int style;
    int widths[3];
    bool line2, line3;
    int screenWidth;
    int formWidth, formHeight;
    bool wraps;
};

// textWidth is always formWidth − 1040, and with empty lines the form is 4650 by 1695. A 6000-wide
// first line gives 7040. A second line adds 485 to the height, and a third line alone adds 760. A
// 19200 screen caps a 40000 line and sets wraps; a 3000 screen still keeps the 4650 least width.
// Help sits at formWidth − 1215 − 240, and No is centred.
TEST(MsgboxLayout, SizesAndButtonPlaces) {
    const LayoutCase cases[] = {
        {"empty lines", 1, {0, 0, 0}, false, false, 0, 3610 + 1040, 1695, false},
        {"wide first line", 36, {6000, 100, 0}, false, false, 0, 6000 + 1040, 1695, false},
        {"second line", 1, {100, 200, 0}, true, false, 0, 4650, 2180, false},
        {"only third line", 1, {0, 0, 300}, false, true, 0, 4650, 2455, false},
        {"wider than the screen", 36, {40000, 0, 0}, false, false, 19200, 19200, 1695, true},
        {"narrow screen keeps the least width",
         1,
         {9000, 0, 0},
         false,
         false,
         3000,
         4650,
         1695,
         true},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        MsgboxInput in;
        in.style = c.style;
        std::copy(std::begin(c.widths), std::end(c.widths), in.lineWidths);
        in.line2Empty = !c.line2;
        in.line3Empty = !c.line3;
        in.buttonWidth = 1215;
        in.screenWidth = c.screenWidth;
        const MsgboxLayout l = layoutMsgbox(in);
        EXPECT_EQ(l.formWidth, c.formWidth);
        EXPECT_EQ(l.textWidth, c.formWidth - 1040);
        EXPECT_EQ(l.formHeight, c.formHeight);
        EXPECT_EQ(l.wraps, c.wraps);
        EXPECT_TRUE(l.help.visible);
        EXPECT_EQ(l.help.left, l.formWidth - 1215 - 240);
        if (c.style == 36) {
            EXPECT_FALSE(l.ok.visible);
            EXPECT_TRUE(l.yes.visible && l.no.visible);
            EXPECT_EQ(l.yes.left, 240);
            EXPECT_EQ(l.no.left, (l.formWidth - 1215) / 2);
        } else {
            EXPECT_TRUE(l.ok.visible);
            EXPECT_FALSE(l.yes.visible || l.no.visible);
            EXPECT_EQ(l.ok.left, 240);
        }
    }
}

// Every other input keeps its default, so the form is 4650 by 1695. That gives left = (14400 −
// 4650) / 2 = 4875, and top = (10800 − 1695) / 2, which integer division makes 4552.
TEST(MsgboxLayout, CentresOnTheScreen) {
    MsgboxInput in;
    in.screenWidth = 14400;
    in.screenHeight = 10800;
    const MsgboxLayout l = layoutMsgbox(in);
    EXPECT_EQ(l.left, (14400 - 4650) / 2);
    EXPECT_EQ(l.top, (10800 - 1695) / 2);
}
