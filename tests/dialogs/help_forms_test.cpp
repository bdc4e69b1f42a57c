/*
 * Exercises the help window together with the help menu and F1 key that open it. helpWindow()
 * returns the window that showHelp and the menu actions fill, so each test closes it at the end.
 * shownPage names the page on show by its folder and file name, and listed reads the titles in the
 * search list. Pages come from the help files under the program folder.
 */
#include "dialogs/applicationhelp.h"
#include "dialogs/forms/help.h"
#include "dialogs/forms/helpwindow.h"
#include "support/accessibility.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

using namespace hv::dialogs;

namespace {

QString programFolder() {
    return QFileInfo(QStringLiteral(HALVORAN_HELP_SOURCE)).absolutePath();
}

QString shownPage() {
    const QString path = helpWindow()->current().filePath;
    const QFileInfo info(path);
    // Keeping only the last folder and the file name makes results independent of where the
    // program folder lies.
    return info.dir().dirName() + QLatin1Char('/') + info.fileName();
}

QStringList listed(const HelpWindow* w) {
    QStringList titles;
    for (int i = 0; i < w->lstTopics->count(); ++i)
        titles.append(w->lstTopics->item(i)->text());
    return titles;
}

} // namespace

TEST(HelpWindow, OpensAContextNumberOfAHelpFile) {
    // Context 40 of this help file maps to its dialer page.
    showHelp(programFolder(), HelpFile::Hsetupw, 40);
    HelpWindow* w = helpWindow();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowModality(), Qt::NonModal);
    EXPECT_EQ(shownPage(), QStringLiteral("hsetupw/dialer.html"));
    EXPECT_EQ(w->txtTopic->documentTitle(), QStringLiteral("Screen Two: Pick a Dialer"));
    EXPECT_TRUE(w->txtTopic->toPlainText().contains(QStringLiteral("Re-Enter Password")));

    // Links are followed within the help, and nowhere else.
    Q_EMIT w->txtTopic->anchorClicked(QUrl(QStringLiteral("servers.html")));
    EXPECT_TRUE(w->txtTopic->source().toLocalFile().endsWith(QStringLiteral("servers.html")));
    // An outside web address and a path that climbs out of the help folder are both ignored, so
    // the page stays on servers.html.
    Q_EMIT w->txtTopic->anchorClicked(QUrl(QStringLiteral("https://www.brindell.example/")));
    Q_EMIT w->txtTopic->anchorClicked(QUrl(QStringLiteral("../../CMakeLists.txt")));
    EXPECT_TRUE(w->txtTopic->source().toLocalFile().endsWith(QStringLiteral("servers.html")));
    w->close();
}

TEST(HelpWindow, ClosesByItsButtonAndEscapeAndIsNamedForScreenReaders) {
    for (const bool byEscape : {false, true}) {
        showHelp(programFolder(), HelpFile::Halvoran, 1065);
        HelpWindow* w = helpWindow();
        ASSERT_TRUE(w->isVisible());
        EXPECT_EQ(hv::test::accessibilityProblems(w), QStringList());
        if (byEscape) {
            // Escape reaches the window only once it is active, hence the wait.
            w->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(w));
            QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
        } else
            QTest::mouseClick(w->cmdClose, Qt::LeftButton);
        EXPECT_FALSE(w->isVisible()) << (byEscape ? "Escape" : "Close");
    }
}

TEST(HelpWindow, MissingHelpSaysSo) {
    // A folder that does not exist still shows the window, with a not-found message in place of a
    // page.
    showHelp(QStringLiteral("/nonexistent-folder"), HelpFile::Halvoran, 3000);
    HelpWindow* w = helpWindow();
    EXPECT_FALSE(w->current().found());
    EXPECT_TRUE(w->txtTopic->toPlainText().startsWith(QStringLiteral("Help is not available.")));
    w->close();
}

TEST(HelpMenu, StandardEntriesOpenTheCurrentHelpFile) {
    ApplicationHelp help(programFolder());
    QMenu menu;
    int abouts = 0;
    const HelpMenuActions a = installHelpMenu(&menu, help, 1065, [&abouts] { ++abouts; });
    QStringList captions;
    for (QAction* action : menu.actions())
        if (!action->isSeparator())
            captions.append(action->text());
    EXPECT_EQ(captions, (QStringList{QStringLiteral("&This Screen"), QStringLiteral("&Contents"),
                                     QStringLiteral("&Search"), QStringLiteral("&Glossary"),
                                     QStringLiteral("&About")}));

    // This Screen opens the page for context 1065, which was given to installHelpMenu, in the
    // current help file.
    a.thisScreen->trigger();
    EXPECT_EQ(shownPage(), QStringLiteral("halvoran/status.html"));
    a.glossary->trigger();
    EXPECT_EQ(shownPage(), QStringLiteral("halvoran/glossary.html"));
    a.contents->trigger();
    EXPECT_EQ(shownPage(), QStringLiteral("halvoran/contents.html"));
    a.about->trigger();
    EXPECT_EQ(abouts, 1);

    // While the administration menu is open its own help file answers.
    help.setCurrentFile(HelpFile::Admnhelp);
    a.thisScreen->trigger();
    EXPECT_TRUE(shownPage().startsWith(QStringLiteral("admnhelp/"))) << shownPage().toStdString();
    a.glossary->trigger();
    // Glossary stays in the main help file whichever file is current.
    EXPECT_EQ(shownPage(), QStringLiteral("halvoran/glossary.html"));
    helpWindow()->close();
}

TEST(HelpMenu, SearchListsMatchingTopics) {
    ApplicationHelp help(programFolder());
    QMenu menu;
    // Without an about callback no About action is made, so the field is null.
    const HelpMenuActions a = installHelpMenu(&menu, help, 20);
    EXPECT_EQ(a.about, nullptr);
    a.search->trigger();
    HelpWindow* w = helpWindow();
    EXPECT_TRUE(w->isVisible());
    // An empty search lists every topic, the glossary among them.
    w->txtSearch->clear();
    EXPECT_TRUE(listed(w).contains(QStringLiteral("Glossary")));

    // Typing filters the list, and a match does not have to be in a topic's title.
    QTest::keyClicks(w->txtSearch, QStringLiteral("allowance"));
    const QStringList found = listed(w);
    EXPECT_TRUE(found.contains(QStringLiteral("Glossary")));
    EXPECT_TRUE(found.contains(QStringLiteral("Connection Status")));
    EXPECT_FALSE(found.contains(QStringLiteral("Logging in")));

    const int status = int(found.indexOf(QStringLiteral("Connection Status")));
    w->lstTopics->setCurrentRow(status);
    // Activating a listed topic opens its page.
    Q_EMIT w->lstTopics->itemActivated(w->lstTopics->item(status));
    EXPECT_EQ(shownPage(), QStringLiteral("halvoran/status.html"));
    w->close();
}

TEST(HelpMenu, F1OpensTheScreensTopic) {
    ApplicationHelp help(programFolder());
    QWidget screen;
    int context = 10;
    // The context comes from a function, so it can follow the screen's state; here it gives 10,
    // which opens the login page.
    QShortcut* key = installHelpKey(&screen, help, [&context] { return context; });
    EXPECT_EQ(key->key(), QKeySequence(Qt::Key_F1));
    screen.show();
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    QTest::keyClick(&screen, Qt::Key_F1);
    EXPECT_EQ(shownPage(), QStringLiteral("halvoran/login.html"));
    helpWindow()->close();
}
