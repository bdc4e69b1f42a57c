/*
 * Drives the ratings screens the way an administrator would: adding custom ratings with site,
 * newsgroup and word criteria, refusing unusable entries, removing and adding ratings and
 * predefined sites, and showing a system rating's description. Questions are answered by the
 * scripted message box and typed text comes from the fixture's inputs queue, so each helper queues
 * its answers before it clicks. Results are checked in the stored lists and, for one rating, in
 * the filter a later logon builds.
 */
#include "adminfixture.h"

#include "admin/forms/frmeditratings.h"
#include "admin/forms/frmratings.h"
#include "admin/forms/frmuser.h"
#include "admin/forms/frmuserlist.h"
#include "admin/ratingsadmin.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>

using namespace hv;
using namespace hv::admin;
using namespace hv::admin::testing;
using filter::Criterion;

namespace {

class RatingScreens : public AdminFixture {
protected:
    std::unique_ptr<frmRatings> ratings;

    // The screen is shown so the tests can see it hide while the rating editor is open and show
    // again afterwards.
    void openRatings() {
        ratings = std::make_unique<frmRatings>(context);
        ratings->show();
    }
    // Leaves through the first Exit button, then destroys the window.
    void closeRatings() {
        ratings->cmdExitR[0]->click();
        ratings.reset();
    }

    // Adds a custom rating by its screen and opens its editor.
    frmEditRatings* addRating(const QString& name) {
        // The name prompt and the question about adding criteria both come up during cmdAddRClick,
        // so their answers are queued before the call.
        inputs.push_back(name);
        box.scriptAnswer(dialogs::AnswerYes); // add criteria now
        ratings->cmdAddRClick();
        return ratings->ratingEditor();
    }

    // Tabs as these tests use them: 0 holds sites, 1 newsgroups and 2 words.
    void addCriterion(frmEditRatings* e, int tab, const QString& text) {
        e->tbEdit->setCurrentIndex(tab);
        inputs.push_back(text);
        e->cmdAdd->click();
    }
};

TEST_F(RatingScreens, CustomRatingWithRootWordAndSiteMasksAndBlocksAtNextLogon) {
    openRatings();
    EXPECT_EQ(ratings->grdSystemRatings->rowCount(), 8);
    frmEditRatings* e = addRating(QStringLiteral("Family rules for the younger children, strict"));
    ASSERT_TRUE(e);
    EXPECT_FALSE(ratings->isVisible());
    // The typed name is cut to its first 32 characters, ending at "chi".
    EXPECT_EQ(e->txtRatingName->text(), QStringLiteral("Family rules for the younger chi"));
    addCriterion(e, 0, QStringLiteral("www.blocked.example"));
    addCriterion(e, 1, QStringLiteral("alt.blocked.example"));
    box.scriptAnswer(dialogs::AnswerYes); // just the root word
    addCriterion(e, 2, QStringLiteral("darn"));
    EXPECT_EQ(box.last().line1, QStringLiteral("Do you want to block just the root word of darn."));
    // Column 1 holds the root-word flag: -1 after Yes, 0 after No (see the "a~b" case in the next
    // test).
    EXPECT_EQ(e->grdWords->item(0, 1)->text(), QStringLiteral("-1"));
    e->txtRatingName->setText(QStringLiteral("Family"));
    e->cmdExit->click();
    // The editor is deleted later, so posted deletions are run before checking that ratingEditor()
    // is null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ratings->ratingEditor());
    EXPECT_TRUE(ratings->isVisible());
    // The first custom rating in a new folder gets number 1.
    const int number = ratings->customRatings().constLast().number;
    EXPECT_EQ(number, 1);
    // The criteria are stored in the order they were added, and the word keeps its root-word flag.
    EXPECT_EQ(*readCustomCriteria(layout, number),
              (QList<Criterion>{Criterion::site(QStringLiteral("www.blocked.example")),
                                Criterion::group(QStringLiteral("alt.blocked.example")),
                                Criterion::word(QStringLiteral("darn"), true)}));
    closeRatings();

    // Reopened, the editor shows what was stored.
    openRatings();
    // The grid shows the name set just before leaving the editor, not the name typed when the
    // rating was added.
    EXPECT_EQ(ratings->grdCustomRatings->item(0, 1)->text(), QStringLiteral("Family"));
    ratings->grdCustomRatings->selectRow(0);
    ratings->cmdEditRClick();
    e = ratings->ratingEditor();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->grdWords->item(0, 0)->text(), QStringLiteral("darn"));
    EXPECT_EQ(e->grdWords->item(0, 1)->text(), QStringLiteral("-1"));
    e->cmdExit->click();
    closeRatings();

    // Assigned to a new user in the editor, it applies from that user's logon.
    frmUserList list(context);
    list.cmdUsers[0]->click();
    frmUser* u = list.editor();
    ASSERT_TRUE(u);
    ASSERT_TRUE(QTest::qWaitFor([u] { return u->isLoaded(); }));
    u->txtSIUserName->setText(QStringLiteral("Tom"));
    // Custom ratings follow the system ratings in the user's grid, so the new one is the last row.
    const int customRow = u->grdRatingList->rowCount() - 1;
    EXPECT_EQ(u->grdRatingList->item(customRow, 1)->text(), QStringLiteral("Family"));
    u->grdRatingList->item(customRow, 2)->setCheckState(Qt::Checked);
    u->cmdSave->click();
    EXPECT_EQ(box.last().line1, QStringLiteral("User Profile Saved."));

    std::unique_ptr<Attempt> a;
    ASSERT_EQ(logOn(QStringLiteral("Tom"), QString(), &a), session::LoginOutcome::LoggedOn);
    // Custom rating 1 reaches the logged-on user's record as " 1  ".
    EXPECT_EQ(a->session.CurrentUser.CustomRatingKeys, QStringLiteral(" 1  "));
    const auto& engine = *a->session.engine;
    QString text = QStringLiteral("darn it, darned");
    engine.MaskBlockedWords(text);
    // The whole word is masked, the longer word that holds it is not.
    EXPECT_TRUE(text.startsWith(QLatin1Char('~')));
    EXPECT_FALSE(text.contains(QStringLiteral("darn ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(" it, darned")));
    // A site criterion also blocks pages below its address.
    EXPECT_TRUE(engine.IsSiteBlocked(QStringLiteral("http://www.blocked.example/page")));
    EXPECT_TRUE(engine.IsGroupBlocked(QStringLiteral("alt.blocked.example")));
}

TEST_F(RatingScreens, UnusableWordsAndGroupsAreRefused) {
    openRatings();
    frmEditRatings* e = addRating(QStringLiteral("Odd"));
    ASSERT_TRUE(e);
    // Each of these words is refused with a message and adds no row.
    for (const char* word : {"~~~", "@", "@@@@"}) {
        SCOPED_TRACE(word);
        addCriterion(e, 2, QLatin1String(word));
        EXPECT_TRUE(box.last().line1.startsWith(QStringLiteral("A word or phrase made only of")));
    }
    addCriterion(e, 1, QStringLiteral("@@"));
    EXPECT_TRUE(box.last().line1.startsWith(QStringLiteral("A newsgroup name made only of")));
    EXPECT_EQ(e->grdWords->rowCount(), 0);
    EXPECT_EQ(e->grdNews->rowCount(), 0);
    // A phrase that only holds such characters among others is fine.
    box.scriptAnswer(dialogs::AnswerNo);
    addCriterion(e, 2, QStringLiteral("a~b"));
    EXPECT_EQ(e->grdWords->rowCount(), 1);
    EXPECT_EQ(e->grdWords->item(0, 1)->text(), QStringLiteral("0"));

    // An empty name keeps the editor open.
    e->txtRatingName->clear();
    e->cmdExit->click();
    EXPECT_EQ(box.last().line1, QStringLiteral("A name for the Rating must be entered."));
    // After the refusal the same editor is still open.
    EXPECT_EQ(ratings->ratingEditor(), e);
    e->txtRatingName->setText(QStringLiteral("Odd"));
    e->cmdExit->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ratings->ratingEditor());
}

TEST_F(RatingScreens, NumbersAreNeverReusedAndListsAreStoredAtClose) {
    openRatings();
    for (const char* name : {"One", "Two", "Three"}) {
        inputs.push_back(QLatin1String(name));
        box.scriptAnswer(dialogs::AnswerNo); // no criteria now: an empty rating
        ratings->cmdAddRClick();
    }
    // Row 2 is "Three". After it is removed, "Four" gets number 4, not 3: the last number used is
    // kept.
    ratings->grdCustomRatings->selectRow(2);
    box.scriptAnswer(dialogs::AnswerYes);
    ratings->cmdRemoveClick();
    inputs.push_back(QStringLiteral("Four"));
    box.scriptAnswer(dialogs::AnswerNo);
    ratings->cmdAddRClick();
    const auto custom = ratings->customRatings();
    ASSERT_EQ(custom.size(), 3);
    EXPECT_EQ(custom.last(), (filter::RatingListEntry{4, QStringLiteral("Four")}));

    // Predefined sites: remove every one, add one.
    const int sites = ratings->grdPredefinedSiteList->rowCount();
    ASSERT_GT(sites, 0);
    for (int i = 0; i < sites; ++i) {
        ratings->grdPredefinedSiteList->selectRow(0);
        box.scriptAnswer(dialogs::AnswerYes);
        ratings->cmdRemovePrClick();
    }
    // With the list empty, one more Remove shows the no-selection message.
    ratings->cmdRemovePrClick();
    EXPECT_EQ(box.last().line1, QStringLiteral("There is no Predefined Site selected to remove."));
    ratings->cmdAddPrClick();
    frmAddPre* add = ratings->siteDialog();
    ASSERT_TRUE(add);
    add->cmdAdd->click();
    EXPECT_EQ(box.last().line1, QStringLiteral("Cannot add or update a blank site."));
    add->txtPre->setText(QStringLiteral("http://kids.example/"));
    add->txtDesc->setText(QStringLiteral("Kids"));
    add->cmdAdd->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ratings->siteDialog());
    closeRatings();

    auto lists = loadRatingsLists(layout);
    ASSERT_TRUE(lists.ok());
    EXPECT_EQ(lists->custom.size(), 3);
    EXPECT_EQ(lists->lastCustomNumber, 4);
    ASSERT_EQ(lists->sites.size(), 1);
    // The new site is numbered one past the seeded count, taken from the stored last number rather
    // than from the now-empty list.
    EXPECT_EQ(lists->sites[0].number, sites + 1);
    EXPECT_EQ(lists->lastSiteNumber, sites + 1);
    EXPECT_EQ(lists->sites[0].address, QStringLiteral("http://kids.example/"));
}

TEST_F(RatingScreens, SystemRatingDetails) {
    openRatings();
    // With no row selected, Details shows a message instead of a description.
    ratings->grdSystemRatings->clearSelection();
    ratings->cmdDetailsClick();
    EXPECT_EQ(box.last().line1, QStringLiteral("There is no Rating selected."));
    // Row 6 is system rating 7. Its description appears through the plain message and matches
    // index 6 of systemRatingDescriptions, which is rating 7 because index 0 is rating 1.
    ratings->grdSystemRatings->selectRow(6);
    ratings->cmdDetailsClick();
    ASSERT_EQ(plain.shown.size(), 1);
    EXPECT_EQ(plain.shown[0], wizard::systemRatingDescriptions()[6]);
}

} // namespace
