/*
 * Tests the news windows against an INN test server started once for the suite, plus a `FakeNntp`
 * for a group list that never ends. The suite server has six groups and four posts in `test.read`.
 * Each test gets a fresh session in a temporary folder for user 7, with blocked group
 * `alt.example` and blocked word `casino`. It also gets storage files for the user and the user's
 * files, and a context whose compose hook only records requests. Windows open through the
 * `WindowRegistry`; message boxes and input boxes are scripted, so answers are queued before a
 * click and prompts and boxes are checked afterwards.
 */
#include "fakenntp.h"
#include "filter/engine.h"
#include "news/forms/frmgetnewsgroup.h"
#include "news/forms/frmgetnewslist.h"
#include "news/forms/frmmessage.h"
#include "news/forms/frmnews.h"
#include "news/forms/frmsubscribe.h"
#include "news/grouplist.h"
#include "news/newsworker.h"
#include "scrapbook/storedfiles.h"
#include "servers/inn/innserver.h"
#include "session/forms/windowregistry.h"
#include "store/storage.h"
#include "support/menus.h"
#include "support/scriptedmessagebox.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <deque>

#include <gtest/gtest.h>

using namespace hv;
using namespace hv::news;
using hv::dialogs::AnswerNo;
using hv::dialogs::AnswerYes;
using hv::testserver::InnServer;

namespace {

// Spins the event loop in 20 ms steps so that results from background workers are delivered.
// Returns false once `ms` has passed without `done`.
bool waitUntil(const std::function<bool()>& done, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

struct ScriptedInput final : InputBox {
    // Records every prompt and hands out queued answers in order. An empty queue gives `nullopt`,
    // the same as a cancelled box.
    std::optional<QString> ask(const QString& prompt, const QString&, const QString&) override {
        prompts << prompt;
        if (answers.empty())
            return std::nullopt;
        QString a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<QString> answers;
    QStringList prompts;
};

// Collects travel-log lines so tests can count them; the time is real.
struct Ports final : NewsPorts {
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    void appendTravelLog(const QString& line) override { lines << line; }
    QStringList lines;
};

class NewsWindows : public ::testing::Test {
protected:
    // One server serves the whole suite. `release` hands over a raw pointer that
    // `TearDownTestSuite` deletes.
    static void SetUpTestSuite() {
        hv::testserver::InnOptions o;
        for (const char* g : {"test.read", "alt.example", "alt.example.pictures",
                              "misc.alt.example.talk", "comp.lang.c", "rec.pets"})
            o.groups << hv::testserver::InnGroup{QString::fromLatin1(g), {}};
        QString error;
        inn = InnServer::start(o, &error).release();
        ASSERT_NE(inn, nullptr) << error.toStdString();
        const QString g = QStringLiteral("test.read");
        // Four articles: a subject with the blocked word, a body with it (to be masked), and a
        // 40000-character body (to be cut to 31999).
        ASSERT_TRUE(inn->postSimple(g, QStringLiteral("Plain talk"), QStringLiteral("hello")));
        ASSERT_TRUE(inn->postSimple(g, QStringLiteral("Casino tonight"), QStringLiteral("x")));
        ASSERT_TRUE(inn->postSimple(g, QStringLiteral("Masked body"),
                                    QStringLiteral("go to the casino now")));
        ASSERT_TRUE(
            inn->postSimple(g, QStringLiteral("Long one"), QString(40000, QLatin1Char('w'))));
    }
    static void TearDownTestSuite() {
        delete inn;
        inn = nullptr;
    }

    void SetUp() override {
        session.CurrentUser.Number = QStringLiteral("7");
        session.CurrentUser.EmailType = QStringLiteral("Has an E-Mail Account");
        session.state.NewsServer = QStringLiteral("127.0.0.1");
        session.state.NntpPort = inn->port();
        session.filter.BlockedGroups << QStringLiteral("alt.example");
        session.filter.BlockedWords << filter::BlockedWord{QStringLiteral("casino"), false};
        session.engine = std::make_unique<filter::MatchEngine>(session.filter);
        ASSERT_TRUE(store::StorageFile::create(session.layout.userFile(QStringLiteral("7")),
                                               store::Mode::CreateReadWrite)
                        .ok());
        ASSERT_TRUE(store::StorageFile::create(session.layout.userFilesFile(QStringLiteral("7")),
                                               store::Mode::CreateReadWrite)
                        .ok());
        // The port is read on every call, so a test that changes `NntpPort` after `SetUp` reaches
        // a different server.
        context.server = [this] {
            NntpSettings s;
            s.host = QStringLiteral("127.0.0.1");
            s.port = quint16(session.state.NntpPort);
            s.timeoutMs = 10000;
            return s;
        };
        context.openCompose = [this](const ComposeRequest& r) { composed << r; };
        windows.registerWindow(session::SuiteWindow::News, [this] {
            auto* w = new frmNews(context);
            w->setAttribute(Qt::WA_DeleteOnClose);
            return w;
        });
        // A message window can only be made by a loaded news window; otherwise the factory returns
        // `nullptr`.
        windows.registerWindow(session::SuiteWindow::Message, [this]() -> QWidget* {
            auto* n = qobject_cast<frmNews*>(windows.loaded(session::SuiteWindow::News));
            return n ? n->makeMessageWindow() : nullptr;
        });
    }
    void TearDown() override {
        // The message window is unloaded before the news window that made it.
        windows.unload(session::SuiteWindow::Message);
        windows.unload(session::SuiteWindow::News);
        QTest::qWait(10);
    }

    frmNews* openNews(const QStringList& subscribed) {
        // The subscription list is written to the user file first, so the news window starts with
        // it.
        EXPECT_TRUE(writeSubscribed(userFile(), subscribed).ok());
        windows.open(session::SuiteWindow::News);
        return qobject_cast<frmNews*>(windows.loaded(session::SuiteWindow::News));
    }
    QString userFile() const { return session.layout.userFile(QStringLiteral("7")); }
    void select(frmNews* news, const QString& group) {
        const auto items = news->lstSubscribed->findItems(group, Qt::MatchExactly);
        ASSERT_FALSE(items.isEmpty());
        news->lstSubscribed->setCurrentItem(items.first());
    }
    // Column 2 holds the subject; -1 means no row has it.
    int rowOfSubject(frmNews* news, const QString& subject) {
        for (int r = 0; r < news->grdArticles->rowCount(); ++r)
            if (news->grdArticles->item(r, 2)->text() == subject)
                return r;
        return -1;
    }

    static InnServer* inn;
    QTemporaryDir dir;
    session::Session session{dir.path()};
    dialogs::ScriptedMessageBox box;
    session::WindowRegistry windows;
    dialogs::ApplicationHelp help{dir.path()};
    ScriptedInput input;
    Ports ports;
    QList<ComposeRequest> composed;
    NewsThreads threads;
    NewsContext context{session, box, windows, help, input, ports, threads, {}, {}, {}, {}};
};
InnServer* NewsWindows::inn = nullptr;

TEST_F(NewsWindows, HeadersFetchedBlockedSubjectLeftOutArticlesMaskedAndCut) {
    frmNews* news = openNews({QStringLiteral("test.read")});
    ASSERT_NE(news, nullptr);
    EXPECT_EQ(news->windowTitle(), QStringLiteral("Brindell's Halvoran 3.0  - [News]"));
    select(news, QStringLiteral("test.read"));
    // Yes answers the prompt that reports 4 messages. Only 3 rows appear because the `Casino`
    // subject is left out.
    box.scriptAnswer(AnswerYes);
    news->cmdGetNews->click();
    ASSERT_TRUE(waitUntil([&] { return news->grdArticles->rowCount() == 3; }));
    // Besides the rows, the fetch dialog must have gone away before the checks go on.
    ASSERT_TRUE(waitUntil([&] { return !news->findChild<frmGetNewsGroup*>(); }));
    EXPECT_EQ(box.shown().first().line1,
              QStringLiteral("There is 4 message(s) in this newsgroup."));
    EXPECT_EQ(rowOfSubject(news, QStringLiteral("Casino tonight")), -1);
    EXPECT_EQ(news->grdArticles->item(0, 2)->text(), QStringLiteral("Long one")); // newest first
    EXPECT_TRUE(news->grdArticles->isColumnHidden(0));
    // One travel-log line records that the group held unsuitable material.
    ASSERT_EQ(ports.lines.size(), 1);
    EXPECT_TRUE(
        ports.lines[0].startsWith(QStringLiteral("News: test.read had unsuitable material on ")));

    // The README's picture of the news window, when asked for.
    if (const QByteArray shot = qgetenv("HALVORAN_NEWS_SCREENSHOT"); !shot.isEmpty()) {
        news->grdArticles->selectRow(0);
        news->grab().save(QString::fromLocal8Bit(shot));
    }

    // All fetched: a second Messages says so.
    news->cmdGetNews->click();
    EXPECT_EQ(box.last().helpContext, QStringLiteral("3060"));

    struct Case {
        const char* subject;
        int length;
        bool masked;
    };
    // A length of -1 skips the length check; the long body must be cut from 40000 to 31999
    // characters. Only the masked case adds a travel-log line.
    for (const Case& c : {Case{"Masked body", -1, true}, Case{"Long one", 31999, false}}) {
        SCOPED_TRACE(c.subject);
        ports.lines.clear();
        news->grdArticles->selectRow(rowOfSubject(news, QString::fromLatin1(c.subject)));
        news->cmdRead->click();
        auto* message = qobject_cast<frmMessage*>(windows.loaded(session::SuiteWindow::Message));
        ASSERT_NE(message, nullptr);
        // Reading hides the news window; Exit on the message window brings it back.
        EXPECT_TRUE(news->isHidden());
        ASSERT_TRUE(waitUntil([&] { return !message->txtNews->toPlainText().isEmpty(); }));
        EXPECT_EQ(message->lbSubject->text(), QString::fromLatin1(c.subject));
        const QString text = message->txtNews->toPlainText();
        if (c.length > 0) {
            EXPECT_EQ(text.size(), c.length);
        }
        EXPECT_EQ(text.contains(QStringLiteral("casino")), false);
        EXPECT_EQ(text.contains(filter::Mask), c.masked);
        EXPECT_EQ(ports.lines.size(), c.masked ? 1 : 0);
        // Without a compose window, reply, forward and post stay disabled.
        EXPECT_FALSE(message->cmdReply->isEnabled());
        message->cmdExit->click();
        ASSERT_TRUE(waitUntil([&] { return news->isVisible(); }));
    }
}

TEST_F(NewsWindows, ReplyAndPostGoToComposeAndABlockedGroupIsNeverRead) {
    frmNews* news = openNews({QStringLiteral("test.read"), QStringLiteral("alt.example.pictures")});
    EXPECT_FALSE(news->cmdPost->isEnabled());
    windows.registerWindow(session::SuiteWindow::Compose, [] { return new QWidget; });
    // Registering a Compose window is enough to enable Post, with no other step in between.
    EXPECT_TRUE(news->cmdPost->isEnabled());

    // Subscribed before it was blocked: not read, not posted to.
    select(news, QStringLiteral("alt.example.pictures"));
    // Get News and Post on a blocked group both show box 3074 and log `RestrictedGroupLine`,
    // whether or not the group was subscribed before it was blocked.
    for (QPushButton* b : {news->cmdGetNews, news->cmdPost}) {
        box.clear();
        ports.lines.clear();
        b->click();
        ASSERT_EQ(box.shown().size(), 1);
        EXPECT_EQ(box.last().helpContext, QStringLiteral("3074"));
        EXPECT_EQ(ports.lines, QStringList{RestrictedGroupLine});
    }
    EXPECT_EQ(news->grdArticles->rowCount(), 0);
    EXPECT_TRUE(composed.isEmpty());

    select(news, QStringLiteral("test.read"));
    news->cmdPost->click();
    ASSERT_EQ(composed.size(), 1);
    EXPECT_EQ(composed[0], postRequest(QStringLiteral("test.read")));

    box.scriptAnswer(AnswerNo);
    // No declines fetching everything and the input answer 1 asks for one header. The reply below
    // shows it is `Long one`, the newest.
    input.answers = {QStringLiteral("1")};
    news->cmdGetNews->click();
    ASSERT_TRUE(waitUntil([&] { return news->grdArticles->rowCount() == 1; }));
    news->grdArticles->selectRow(0);
    news->cmdRead->click();
    auto* message = qobject_cast<frmMessage*>(windows.loaded(session::SuiteWindow::Message));
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !message->lbFrom->text().isEmpty(); }));
    // Saving under a name already taken asks again, until an empty answer.
    input.answers = {QStringLiteral("NewsArticle.txt")};
    message->mSaveToScrapbook->trigger();
    // The second save tries a name that differs from the first only in case and is treated as
    // taken. It asks again, and the empty answer ends it with one box shown and one item stored.
    input.answers = {QStringLiteral("newsarticle.txt"), QString()};
    box.clear();
    message->mSaveToScrapbook->trigger();
    EXPECT_EQ(input.answers.size(), 0u);
    ASSERT_EQ(box.shown().size(), 1);
    EXPECT_EQ(box.last().line1, QStringLiteral("A file with that name already exsits."));
    EXPECT_EQ(
        hv::scrapbook::listStoredItems(session.layout.userFilesFile(QStringLiteral("7")))->size(),
        1);

    ASSERT_TRUE(message->cmdReply->isEnabled());
    message->cmdReply->click();
    ASSERT_EQ(composed.size(), 2);
    EXPECT_EQ(composed[1], replyRequest(message->lbFrom->text(), QStringLiteral("test.read"),
                                        QStringLiteral("Long one")));

    // With no e-mail account, Forward shows box 3000 and no compose request is made.
    session.CurrentUser.EmailType = QStringLiteral("(none)");
    box.clear();
    message->cmdForward->click();
    EXPECT_EQ(box.last().helpContext, QStringLiteral("3000"));
    EXPECT_EQ(composed.size(), 2);
}

TEST_F(NewsWindows, GroupListFetchedFilteredSubscribedAndWrittenBack) {
    frmNews* news = openNews({QStringLiteral("rec.pets")});
    // Box 0 is the prompt about the blank list and box 1 the notice that it arrived.
    box.scriptAnswer(AnswerYes); // the list is blank: download it
    news->cmdSubscribe->click();
    frmSubscribe* list = news->findChild<frmSubscribe*>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(news->isHidden());
    ASSERT_TRUE(waitUntil([&] { return list->lstGroups->count() > 0; }));
    EXPECT_EQ(box.shown()[1].line1, QStringLiteral("Newsgroup List Received."));
    // The three groups whose names contain `alt.example` must be missing from the downloaded list.
    for (const char* blocked : {"alt.example", "alt.example.pictures", "misc.alt.example.talk"})
        EXPECT_TRUE(
            list->lstGroups->findItems(QString::fromLatin1(blocked), Qt::MatchExactly).isEmpty())
            << blocked;

    // Subscribing `rec.pets` again shows box 3063 and does not add it a second time, as the list
    // check below confirms.
    for (const char* g : {"comp.lang.c", "rec.pets"}) {
        list->lstGroups->setCurrentItem(
            list->lstGroups->findItems(QString::fromLatin1(g), Qt::MatchExactly).first());
        list->cmdSub[0]->click();
    }
    EXPECT_EQ(box.shown()[2].line1,
              QStringLiteral("\"comp.lang.c\" has been added to your subscription list."));
    EXPECT_EQ(box.shown()[3].helpContext, QStringLiteral("3063"));

    input.answers = {QStringLiteral("zzz")};
    // Searching for text that no group name contains reports it in a box.
    list->cmdSub[1]->click();
    EXPECT_EQ(box.last().line1, QStringLiteral("No Newsgroups with zzz in the title."));

    list->cmdSub[4]->click();
    ASSERT_TRUE(waitUntil([&] { return news->isVisible(); }));
    EXPECT_EQ(news->subscribed(),
              (QStringList{QStringLiteral("rec.pets"), QStringLiteral("comp.lang.c")}));

    // Typed by hand: checked against the filter, duplicates allowed.
    input.answers = {QStringLiteral("rec.pets"), QStringLiteral("alt.casino.games"),
                     QStringLiteral("alt.example.fun")};
    for (int i = 0; i < 3; ++i)
        news->mAddNewsgroup->trigger();
    EXPECT_EQ(news->subscribed().count(QStringLiteral("rec.pets")), 2);
    EXPECT_EQ(news->subscribed().size(), 3);

    // Closing writes the list back to the user file, duplicate included, and leaves `NextWindow`
    // at 0.
    news->close();
    EXPECT_EQ(*readSubscribed(userFile()),
              (QStringList{QStringLiteral("rec.pets"), QStringLiteral("comp.lang.c"),
                           QStringLiteral("rec.pets")}));
    EXPECT_EQ(session.state.NextWindow, 0);
}

TEST_F(NewsWindows, RemoveAllThenExitLeavesNoSubscriptions) {
    frmNews* news = openNews({QStringLiteral("rec.pets"), QStringLiteral("comp.lang.c")});
    box.scriptAnswer(AnswerYes);
    news->mRemoveAll->trigger();
    // Yes was queued to confirm removal; Exit then writes back an empty list.
    EXPECT_EQ(box.last().line1,
              QStringLiteral("Are you sure you want to remove all the Newsgroups ?"));
    news->cmdExit->click();
    EXPECT_TRUE(readSubscribed(userFile())->isEmpty());
}

TEST_F(NewsWindows, StopEndsAListThatNeverComesAndStoresNothing) {
    // The list reply never sends its closing dot line, so the worker waits on it. Commands the
    // script does not know get no answer.
    hv::news::test::FakeNntp silent(
        "200 ok\r\n", [](const QByteArray& cmd) -> hv::news::test::FakeAnswer {
            if (cmd == "CAPABILITIES")
                return {"101 caps\r\nVERSION 2\r\nREADER\r\nLIST ACTIVE\r\n.\r\n"};
            if (cmd == "LIST ACTIVE")
                return {"215 list\r\nsome.group 1 1 y\r\n"}; // and then nothing more
            return {};
        });
    session.state.NntpPort = silent.port();
    frmGetNewsList list(context, 1);
    list.show();
    // Stop is clicked only after the server has received `LIST ACTIVE`, so the worker is mid-read.
    ASSERT_TRUE(waitUntil([&] { return silent.received().contains("LIST ACTIVE"); }));
    QElapsedTimer t;
    t.start();
    list.cmdStop->click();
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(list.result(), QDialog::Rejected);
    // After the wait, no box may be shown and no list stored, and the whole stop must take under 2
    // s.
    QTest::qWait(200); // a late report of the stopped worker must change nothing
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_TRUE(box.shown().isEmpty());
    EXPECT_FALSE(list.stored());
    EXPECT_FALSE(*hasFilteredList(userFile()));
}

TEST_F(NewsWindows, MenusShowTheStatusTheAboutBoxAndThePrinterChoice) {
    frmNews* news = openNews({});
    ASSERT_NE(news, nullptr);
    // `modalOpenedBy` gives the object name of the modal that a menu item opens.
    EXPECT_EQ(hv::test::modalOpenedBy(news, QStringLiteral("&Online Status")),
              QStringLiteral("frmTime"));
    EXPECT_EQ(hv::test::modalOpenedBy(news, QStringLiteral("&About")), QStringLiteral("frmAbout"));
    int printers = 0;
    // The printer hook is counted and returns false, so Print Setup opens no modal and is asked
    // once.
    context.choosePrinter = [&printers](QPrinter&) {
        ++printers;
        return false;
    };
    frmMessage message(context, QStringLiteral("test.read"), ArticleRow{1, {}, {}, {}, {}},
                       QStringLiteral("test.read"));
    // The message window lives on the stack, so it must not delete itself on close.
    message.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(hv::test::modalOpenedBy(&message, QStringLiteral("P&rint Setup")), QString());
    EXPECT_EQ(printers, 1);
    EXPECT_EQ(hv::test::modalOpenedBy(&message, QStringLiteral("&About")),
              QStringLiteral("frmAbout"));
}

TEST_F(NewsWindows, EveryControlHasAnAccessibleName) {
    frmNews* news = openNews({});
    // Only buttons, list widgets and tables are checked; each must expose a non-empty accessible
    // name.
    for (QWidget* w : news->findChildren<QWidget*>()) {
        if (!qobject_cast<QPushButton*>(w) && !qobject_cast<QListWidget*>(w) &&
            !qobject_cast<QTableWidget*>(w))
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << w->objectName().toStdString();
    }
}

} // namespace
