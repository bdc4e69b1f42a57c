/*
 * Drives frmMsgbox both directly and through FormMessageBox, whose showMessage waits for an answer
 * and whose showNotice does not. Because showMessage runs a modal loop, whenAsked posts a
 * zero-delay callback. That callback finds the active modal box once the loop runs and acts on it
 * from inside. Tests cover button visibility, answers by click and key, sizing in twips against
 * the screen, and the help button with its context number. They also cover the help window beside
 * a waiting box, accessibility, and notices shown alongside questions.
 */
#include "dialogs/applicationhelp.h"
#include "dialogs/forms/formmessagebox.h"
#include "dialogs/forms/frmmsgbox.h"
#include "dialogs/forms/help.h"
#include "dialogs/forms/helpwindow.h"
#include "support/accessibility.h"

#include <QAccessible>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace hv::dialogs;

namespace {

// Runs f on the modal box once the message box is waiting for an answer.
void whenAsked(std::function<void(frmMsgbox*)> f) {
    // A zero timeout fires only when control is back in an event loop, which is the box's modal
    // loop while showMessage waits. The ASSERT ends only this lambda, not the test.
    QTimer::singleShot(0, qApp, [f] {
        auto* box = qobject_cast<frmMsgbox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        f(box);
    });
}

// Hidden boxes are left out, so a box that was answered and hidden no longer counts.
QList<frmMsgbox*> visibleBoxes() {
    QList<frmMsgbox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<frmMsgbox*>(w); b && b->isVisible())
            boxes.append(b);
    return boxes;
}

QString programFolder() {
    // The folder of the HALVORAN_HELP_SOURCE build path is the program folder handed to the help
    // code.
    return QFileInfo(QStringLiteral(HALVORAN_HELP_SOURCE)).absolutePath();
}

} // namespace

// Yes answers 6 and No answers 7. The N and Y keys choose even when the other button has the
// focus, and Shift does not stop Y.
TEST(frmMsgbox, QuestionsAnswerYesOrNo) {
    struct Case {
        const char* name;
        std::function<void(frmMsgbox*)> act;
        int answer;
    } cases[] = {
        {"Yes clicked", [](frmMsgbox* b) { QTest::mouseClick(b->cmdYes, Qt::LeftButton); }, 6},
        {"No clicked", [](frmMsgbox* b) { QTest::mouseClick(b->cmdNo, Qt::LeftButton); }, 7},
        {"N key", [](frmMsgbox* b) { QTest::keyClick(b->cmdYes, Qt::Key_N); }, 7},
        {"shifted Y key",
         [](frmMsgbox* b) { QTest::keyClick(b->cmdNo, Qt::Key_Y, Qt::ShiftModifier); }, 6},
        {"Enter on Yes", [](frmMsgbox* b) { QTest::keyClick(b->cmdYes, Qt::Key_Return); }, 6},
    };
    // The opener ignores its context, and one FormMessageBox is reused for every case.
    FormMessageBox messages([](int) {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        whenAsked([&c](frmMsgbox* b) {
            EXPECT_TRUE(b->cmdYes->isVisible());
            EXPECT_TRUE(b->cmdNo->isVisible());
            EXPECT_FALSE(b->cmdOK->isVisible());
            EXPECT_TRUE(b->cmdHelp->isVisible());
            // L(0) carries the first line; L(3) holds the context number but stays hidden.
            EXPECT_EQ(b->findChild<QLabel*>(QStringLiteral("L(0)"))->text(),
                      QStringLiteral("Are you sure you want to exit ?"));
            EXPECT_EQ(b->findChild<QLabel*>(QStringLiteral("L(3)"))->text(),
                      QStringLiteral("3005"));
            EXPECT_FALSE(b->L[3]->isVisible());
            EXPECT_EQ(b->windowTitle(), QStringLiteral("Message"));
            c.act(b);
        });
        EXPECT_EQ(messages.showMessage(StyleYesNo,
                                       QStringLiteral("Are you sure you want to exit ?"), {}, {},
                                       QStringLiteral("3005")),
                  c.answer);
    }
    // Each answered box is hidden by the time showMessage returns.
    EXPECT_TRUE(visibleBoxes().isEmpty());
}

TEST(frmMsgbox, OkBoxAnswersOkAndIgnoresEscapeAndClose) {
    FormMessageBox messages([](int) {});
    whenAsked([](frmMsgbox* b) {
        EXPECT_FALSE(b->cmdYes->isVisible());
        EXPECT_TRUE(b->cmdOK->isVisible());
        QTest::mouseClick(b->cmdOK, Qt::LeftButton);
    });
    EXPECT_EQ(messages.showMessage(StyleOk, QStringLiteral("Saved.")), AnswerOk);

    whenAsked([](frmMsgbox* b) {
        QTest::keyClick(b->cmdHelp, Qt::Key_Escape);
        // Neither Escape nor close() dismisses the box: it stays visible, and answer() is still 0.
        b->close();
        EXPECT_TRUE(b->isVisible());
        EXPECT_EQ(b->answer(), 0);
        // Enter answers OK whichever button has the focus.
        QTest::keyClick(b->cmdHelp, Qt::Key_Return);
    });
    EXPECT_EQ(messages.showMessage(StyleOk, QStringLiteral("Saved.")), AnswerOk);
}

TEST(frmMsgbox, SizeFollowsTheText) {
    frmMsgbox box({});
    const QRect screen = box.screen()->availableGeometry();

    box.fill(StyleOk, {}, {}, {}, {});
    // The emptiest OK box is 3610 plus 1040 twips wide and 1695 high, and its pixel width is the
    // conversion of that 4650.
    EXPECT_EQ(box.layoutTwips().formWidth, 3610 + 1040);
    EXPECT_EQ(box.layoutTwips().formHeight, 1695);
    EXPECT_EQ(box.width(), box.twipsToPixels(4650));
    const int leastWidth = box.width();

    box.fill(StyleYesNo, QStringLiteral("A"), QStringLiteral("B"), {}, {});
    // Two lines in a Yes/No box make it 2180 twips high; a lone third line in an OK box makes it
    // 2455.
    EXPECT_EQ(box.layoutTwips().formHeight, 2180);
    box.fill(StyleOk, {}, {}, QStringLiteral("C"), {});
    EXPECT_EQ(box.layoutTwips().formHeight, 2455);

    const QString longLine = QStringLiteral("The folder name entered cannot be used. ").repeated(2);
    box.fill(StyleYesNo, longLine, {}, {}, {});
    ASSERT_FALSE(box.layoutTwips().wraps);
    EXPECT_GT(box.width(), leastWidth);
    // The labels are as wide as the line, and the line stays on one line.
    EXPECT_NEAR(box.L[0]->width(), box.fontMetrics().horizontalAdvance(longLine), 2);
    // Equal heights at the label's width and at twice that width show the text already fits on one
    // line.
    EXPECT_EQ(box.L[0]->heightForWidth(box.L[0]->width()),
              box.L[0]->heightForWidth(box.L[0]->width() * 2));
    // The No button is centred: its left edge sits at half of what the form width leaves beside
    // the button.
    EXPECT_EQ(box.cmdNo->x(),
              box.twipsToPixels(
                  (box.layoutTwips().formWidth - box.pixelsToTwips(box.cmdNo->width())) / 2));
    // The help button keeps a 240-twip margin to the right edge, within a pixel of rounding.
    EXPECT_NEAR(box.width() - box.cmdHelp->geometry().right() - 1, box.twipsToPixels(240), 1);

    // A line longer than the screen is wide wraps inside a box that fits the screen.
    const QString endless = QStringLiteral("Weird Error, try later ").repeated(400);
    // Four hundred repeats make a line far wider than any screen. The box wraps it, stays within
    // the available geometry, grows past 2180 twips, and places the second line below the first.
    box.fill(StyleOk, endless, QStringLiteral("second"), {}, {});
    EXPECT_TRUE(box.layoutTwips().wraps);
    EXPECT_LE(box.width(), screen.width());
    EXPECT_LE(box.height(), screen.height());
    EXPECT_GT(box.layoutTwips().formHeight, 2180);
    EXPECT_GT(box.L[0]->height(), box.twipsToPixels(375));
    EXPECT_GE(box.L[1]->y(), box.L[0]->geometry().bottom());
    EXPECT_LE(box.cmdHelp->geometry().right(), box.width());
    EXPECT_GE(box.x(), screen.x());
}

TEST(frmMsgbox, HelpButtonOpensTheMessagesContext) {
    QList<int> opened;
    // The opener receives the context as a number parsed from the string given to fill, 3087 here.
    frmMsgbox box([&opened](int context) { opened.append(context); });
    box.fill(StyleOk, QStringLiteral("Web Address added to your favorites list."), {}, {},
             QStringLiteral("3087"));
    box.show();
    QTest::mouseClick(box.cmdHelp, Qt::LeftButton);
    EXPECT_EQ(opened, QList<int>{3087});
    EXPECT_TRUE(box.isVisible());
    // Asking for help neither answers nor closes the box.
    EXPECT_EQ(box.answer(), 0);

    box.fill(StyleOk, QStringLiteral("No help."), {}, {}, QString());
    QTest::mouseClick(box.cmdHelp, Qt::LeftButton);
    // An empty context leaves the help button doing nothing, so the opener is still called only
    // once.
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(box.isVisible());
    QTest::mouseClick(box.cmdOK, Qt::LeftButton);
    EXPECT_EQ(box.answer(), AnswerOk);
}

// Clicks a button as the window system does, so that a window blocked by a modal one ignores it.
void systemClick(QPushButton* button) {
    QWidget* window = button->window();
    // The click point is the button's centre, mapped into the window's coordinates.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      button->mapTo(window, button->rect().center()));
}

TEST(frmMsgbox, HelpFromAWaitingQuestionIsUsableBesideIt) {
    ApplicationHelp help(programFolder());
    // helpOpener turns the box's context number into a topic of the application's help.
    FormMessageBox messages(helpOpener(help));
    HelpWindow* w = helpWindow();
    whenAsked([w](frmMsgbox* b) {
        QTest::mouseClick(b->cmdHelp, Qt::LeftButton);
        ASSERT_TRUE(w->isVisible());
        EXPECT_EQ(w->windowModality(), Qt::NonModal) << "help never blocks the suite";
        EXPECT_TRUE(w->current().filePath.endsWith(QStringLiteral("halvoran/main-messages.html")));
        // Context 3000 opens the messages page at anchor m3000.
        EXPECT_EQ(w->current().anchor, QStringLiteral("m3000"));
        EXPECT_FALSE(b->windowHandle()->flags() & Qt::WindowStaysOnTopHint)
            << "the box no longer stays above the help it opened";
        systemClick(w->cmdGlossary); // the waiting box does not block its help
        EXPECT_TRUE(w->current().filePath.endsWith(QStringLiteral("halvoran/glossary.html")));
        systemClick(b->cmdOK); // nor the help its box
    });
    EXPECT_EQ(
        messages.showMessage(StyleOk,
                             QStringLiteral("You have not been assigned an E-Mail address by the "
                                            "Administrator."),
                             {}, {}, QStringLiteral("3000")),
        AnswerOk);
    // Answering the box leaves its help window open, so the test closes it itself.
    EXPECT_TRUE(w->isVisible());
    w->close();
}

TEST(frmMsgbox, IsAnAlertNamedByItsMessage) {
    frmMsgbox box({});
    box.fill(StyleYesNo, QStringLiteral("You are currently connected."),
             QStringLiteral("Do you wish to hang up ?"), {}, QStringLiteral("3002"));
    box.show();
    QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(&box);
    ASSERT_NE(alert, nullptr);
    // The box reports itself as an alert whose name is the first line and whose description is the
    // second.
    EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
    EXPECT_EQ(alert->text(QAccessible::Name), QStringLiteral("You are currently connected."));
    EXPECT_EQ(alert->text(QAccessible::Description), QStringLiteral("Do you wish to hang up ?"));
    EXPECT_FALSE(box.L[2]->isVisible()) << "an empty line is not there";
    // An empty list means the accessibility check found nothing to report.
    EXPECT_EQ(hv::test::accessibilityProblems(&box), QStringList());
    box.cmdNo->click();
}

TEST(frmMsgbox, NoticeDoesNotWaitAndNeverAnswers) {
    QList<int> opened;
    FormMessageBox messages([&opened](int c) { opened.append(c); });
    // showNotice returns at once, with nothing waiting for an answer.
    messages.showNotice(StyleOk, QStringLiteral("Ten minutes left"));
    messages.showNotice(StyleOk, QStringLiteral("Ten Minutes Left"));
    QList<frmMsgbox*> notices = visibleBoxes();
    ASSERT_EQ(notices.size(), 2); // one window per call
    frmMsgbox* notice = notices.first();
    EXPECT_TRUE(notice->L[3]->text().isEmpty());
    QTest::mouseClick(notice->cmdHelp, Qt::LeftButton);
    // A notice carries no context number, so its help button opens nothing.
    EXPECT_TRUE(opened.isEmpty());

    // A question asked while the notices show gets its own box and its own answer.
    whenAsked([&notices](frmMsgbox* b) {
        EXPECT_FALSE(notices.contains(b));
        QTest::mouseClick(notices.first()->cmdOK, Qt::LeftButton);
        // Dismissing a notice does not answer the waiting question.
        EXPECT_EQ(b->answer(), 0);
        QTest::mouseClick(b->cmdNo, Qt::LeftButton);
    });
    EXPECT_EQ(
        messages.showMessage(StyleYesNo, QStringLiteral("Do you wish to dial at this time ?")),
        AnswerNo);
    // Flushing deferred deletes removes boxes scheduled for deletion before the count. One notice
    // was dismissed, so one remains.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(visibleBoxes().size(), 1);
    QTest::mouseClick(visibleBoxes().first()->cmdOK, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(visibleBoxes().isEmpty());
}
