// The download windows, driven for real: the question, the progress window, Stop.
#include "web/forms/downloads.h"
#include "web/forms/frmgetfromweb.h"
#include "web/forms/frmhelperquestion.h"

#include "filter/engine.h"
#include "scrapbook/storedfiles.h"
#include "servers/http/httpserver.h"
#include "session/forms/windowregistry.h"
#include "store/layout.h"
#include "store/modes.h"
#include "store/storage.h"
#include "support/scriptedmessagebox.h"
#include "support/suiteports.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMimeDatabase>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace hv;
using hv::testserver::HttpServer;

using hv::testsupport::PlainLog;

// Records each program together with its arguments and reports success, so the Play path can be
// checked without opening any real viewer.
struct RecordingLauncher : platform::Launcher {
    QList<QStringList> started;
    bool start(const QString& program, const QStringList& arguments) override {
        started << (QStringList{program} + arguments);
        return true;
    }
};

// Returns the first visible top-level widget with that object name. Hidden windows with the same
// name are skipped. The cast gives null if the widget is of another type.
template <class T> T* topLevel(const char* objectName) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String(objectName) && w->isVisible())
            return qobject_cast<T*>(w);
    }
    return nullptr;
}

// One HTTP server is shared by the whole suite. Each test gets its own temporary folder, session,
// scripted message box and launcher. These are bound together in a context, which is what every
// download call receives.
class DownloadForms : public ::testing::Test {
protected:
    // The suite serves three files: a zip, a pdf, and one whose extension the tests expect to have
    // no associated type.
    static void SetUpTestSuite() {
        http = new HttpServer;
        ASSERT_TRUE(http->start()) << http->errorText().toStdString();
        ASSERT_TRUE(http->addFile(QStringLiteral("report.zip"), "PK\x03\x04 zip"));
        ASSERT_TRUE(http->addFile(QStringLiteral("paper.pdf"), "%PDF-1.4\n%%EOF\n"));
        ASSERT_TRUE(http->addFile(QStringLiteral("data.qqqz"), "odd"));
    }
    static void TearDownTestSuite() {
        delete http;
        http = nullptr;
    }

    // Makes user "3" allowed to download and creates that user's storage on disk: a travel-log
    // stream, the stored-files store and the temporary folder. storedNames and travelLog read
    // these back under the same number.
    void SetUp() override {
        store::UserRecord& u = session.CurrentUser;
        u.Number = QStringLiteral("3");
        u.DownloadsAllowed = QStringLiteral("1");
        u.EmailAddress = QStringLiteral("kim@family.example");
        auto user =
            store::StorageFile::create(session.layout.userFile(u.Number), store::Mode::CreateWrite);
        ASSERT_TRUE(user);
        auto log =
            user->createStorage(store::str(store::Name::TravelLog), store::Mode::CreateWrite);
        ASSERT_TRUE(log);
        ASSERT_TRUE(
            log->createStream(store::str(store::Name::TravelLog), store::Mode::CreateWrite));
        ASSERT_TRUE(store::StorageFile::create(session.layout.userFilesFile(u.Number),
                                               store::Mode::CreateWrite));
        QDir().mkpath(session.layout.userTmpFolder(u.Number));
    }

    // Deletes any question or download window left open by a failed test, so that topLevel in the
    // next test cannot find a stale one.
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("frmGetFromWeb") ||
                w->objectName() == QLatin1String("frmHelperQuestion"))
                delete w;
        }
    }

    // An empty argument leaves its table untouched. The engine is always rebuilt from
    // session.filter, so each change made here, or a cleared filter, takes effect.
    void block(const QString& word, const QString& site) {
        if (!word.isEmpty())
            session.filter.BlockedWords << filter::BlockedWord{word, false};
        if (!site.isEmpty())
            session.filter.BlockedSites << site;
        session.engine = std::make_unique<filter::MatchEngine>(session.filter);
    }

    // If the store cannot be read, the list is empty.
    QStringList storedNames() const {
        QStringList names;
        for (const auto& item :
             scrapbook::listStoredItems(session.layout.userFilesFile(QStringLiteral("3")))
                 .valueOr({}))
            names << item.name;
        return names;
    }
    // A missing user file or an unreadable log both give an empty list.
    QStringList travelLog() const {
        auto root = store::StorageFile::open(session.layout.userFile(QStringLiteral("3")),
                                             store::Mode::ReadExclusive);
        return root ? store::readLines(*root, store::str(store::Path::TravelLog)).valueOr({})
                    : QStringList();
    }

    // Waits for the download window of the running download to close itself.
    static bool windowCloses(QPointer<web::frmGetFromWeb> window) {
        // Runs the event loop until the QPointer turns null, meaning the window has deleted
        // itself, or until 20 seconds pass.
        return QTest::qWaitFor([&] { return window.isNull(); }, 20000);
    }

    static HttpServer* http;
    QTemporaryDir dir;
    // Members are built in declaration order. dir must come before session and help, which take
    // its path, and context must come last because it refers to all the others.
    session::Session session{dir.path()};
    dialogs::ScriptedMessageBox box;
    PlainLog plain;
    session::WindowRegistry windows;
    dialogs::ApplicationHelp help{dir.path()};
    RecordingLauncher launcher;
    platform::Registry internet{dir.filePath(QStringLiteral("internet.ini"))};
    session::SuiteContext context{session, box, plain, windows, help, launcher, internet};
};

HttpServer* DownloadForms::http = nullptr;

TEST_F(DownloadForms, AZipIsKeptWithoutAQuestionAndTheWindowShowsItsWay) {
    web::openDownload(context, http->url(QStringLiteral("/report.zip")), nullptr);
    // A zip is kept straight away, so no question window appears.
    EXPECT_EQ(topLevel<web::frmHelperQuestion>("frmHelperQuestion"), nullptr);
    QPointer<web::frmGetFromWeb> window = topLevel<web::frmGetFromWeb>("frmGetFromWeb");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("lbName"))->text(),
              QStringLiteral("report.zip"));
    // The test server's port is never left out, so the host label carries it.
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("lbHost"))->text(),
              QStringLiteral("127.0.0.1:%1").arg(http->port()));
    // Every control can be told apart by a screen reader.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_TRUE(a);
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << w->objectName().toStdString();
    }
    // The window closes by itself once the download is done. Only then is the file stored and the
    // closing message shown.
    ASSERT_TRUE(windowCloses(window));
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("report.zip")});
    EXPECT_EQ(box.last().line1,
              QStringLiteral("report.zip has been downloaded into the scrapbook."));
    EXPECT_TRUE(launcher.started.isEmpty());
}

TEST_F(DownloadForms, RefusalsComeBeforeAnyWindow) {
    const QString address = http->url(QStringLiteral("/report.zip"));
    const struct {
        const char* downloads;
        const char* word;
        bool blockSite;
        const char* message;
        bool logged;
    } cases[] = {
        {"0", "", false, "Downloads are not permitted by the Administrator.", false},
        {"1", "report", false, "The site or search you have requested has unsuitable material.",
         true},
        {"1", "", true, "The site you have requested has unsuitable material.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Each row sets its own download permission and starts from empty tables, so a block from
        // an earlier row does not carry over.
        session.CurrentUser.DownloadsAllowed = QString::fromUtf8(c.downloads);
        session.filter = {};
        // The server's bare address is used as the blocked site. The word "report" is blocked
        // because it occurs in the address.
        block(QString::fromUtf8(c.word), c.blockSite ? http->url(QString()) : QString());
        box.clear();
        // Only entries added by this row are counted. A refusal because downloads are not
        // permitted adds none, while a blocked word or site adds one.
        const int logBefore = int(travelLog().size());
        web::openDownload(context, address, nullptr);
        EXPECT_EQ(topLevel<web::frmGetFromWeb>("frmGetFromWeb"), nullptr);
        // Exactly one message appears, and no download window is opened.
        ASSERT_EQ(box.shown().size(), 1);
        EXPECT_EQ(box.last().line1, QString::fromUtf8(c.message));
        const QStringList log = travelLog();
        EXPECT_EQ(log.size() - logBefore, c.logged ? 1 : 0);
        if (c.logged) {
            EXPECT_TRUE(log.last().startsWith(QStringLiteral("Web: ") + address +
                                              QStringLiteral(" was blocked on ")));
        }
    }
    EXPECT_TRUE(storedNames().isEmpty());
}

TEST_F(DownloadForms, TheQuestionNamesTheTypeAndPlayOpensWithTheDesktopViewer) {
    web::openDownload(context, http->url(QStringLiteral("/paper.pdf")), nullptr);
    auto* question = topLevel<web::frmHelperQuestion>("frmHelperQuestion");
    ASSERT_TRUE(question);
    // The question names the type by the MIME database's description of application/pdf, not by
    // the extension.
    EXPECT_EQ(question->findChild<QLabel*>(QStringLiteral("lbHelper"))->text(),
              QMimeDatabase().mimeTypeForName(QStringLiteral("application/pdf")).comment());
    EXPECT_TRUE(question->findChild<QRadioButton*>(QStringLiteral("opWhat(0)"))->isChecked());
    // Return triggers the default button with the first option still chosen, which is Play.
    QTest::keyClick(question, Qt::Key_Return); // OK is the default

    QPointer<web::frmGetFromWeb> window = topLevel<web::frmGetFromWeb>("frmGetFromWeb");
    ASSERT_TRUE(window);
    ASSERT_TRUE(windowCloses(window));
    ASSERT_EQ(launcher.started.size(), 1);
    EXPECT_EQ(launcher.started[0].value(0), QStringLiteral("xdg-open"));
    // The downloaded file is handed to xdg-open, and its path ends with the offered name.
    EXPECT_TRUE(launcher.started[0].value(1).endsWith(QStringLiteral("/paper.pdf")));
    EXPECT_TRUE(storedNames().isEmpty()) << "Play alone keeps nothing";
}

TEST_F(DownloadForms, CancelInTheQuestionFetchesNothing) {
    web::openDownload(context, http->url(QStringLiteral("/paper.pdf")), nullptr);
    auto* question = topLevel<web::frmHelperQuestion>("frmHelperQuestion");
    ASSERT_TRUE(question);
    // The third option is chosen, but Escape then cancels the question outright.
    QTest::mouseClick(question->findChild<QRadioButton*>(QStringLiteral("opWhat(2)")),
                      Qt::LeftButton);
    QTest::keyClick(question, Qt::Key_Escape);
    // Lets queued events run, so that a window opened late would still be seen.
    QTest::qWait(50);
    EXPECT_EQ(topLevel<web::frmGetFromWeb>("frmGetFromWeb"), nullptr);
}

TEST_F(DownloadForms, AnExtensionWithoutATypeAsksToSave) {
    // The question is answered No first, then Yes. Since exactly one stored name is expected after
    // the loop, the No round must have stored nothing.
    for (const int answer : {dialogs::AnswerNo, dialogs::AnswerYes}) {
        box.clear();
        box.scriptAnswer(answer);
        web::openDownload(context, http->url(QStringLiteral("/data.qqqz")), nullptr);
        EXPECT_EQ(box.shown().first().line1,
                  QStringLiteral("The file you wish to download has no associated file type."));
        QPointer<web::frmGetFromWeb> window = topLevel<web::frmGetFromWeb>("frmGetFromWeb");
        if (answer == dialogs::AnswerNo) {
            EXPECT_FALSE(window);
            continue;
        }
        ASSERT_TRUE(window);
        ASSERT_TRUE(windowCloses(window));
    }
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("data.qqqz")});
}

TEST_F(DownloadForms, StopAsksOnceDataHasArrivedAndBackToBrowserMinimises) {
    // Calls StartDownload directly, skipping the checks and the question. A large, slow body keeps
    // the download running while the buttons are pressed.
    web::frmGetFromWeb* started = web::StartDownload(
        context, http->url(QStringLiteral("/slow?bytes=200000&delay=200&chunk=1000")),
        {false, true});
    QPointer<web::frmGetFromWeb> window = started;
    auto* bytes = window->findChild<QLabel*>(QStringLiteral("lbBytes"));
    // Waits until some bytes have been shown, because the stop question is asked only once data
    // has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bytes->text().isEmpty(); }, 10000));
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Downloading . . . ")));

    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdReturn")), Qt::LeftButton);
    EXPECT_TRUE(window->isMinimized());

    // Answering No to the stop question lets the download go on. Escape then asks the question
    // again; Yes ends the download and removes the window, so two messages in all.
    box.scriptAnswer(dialogs::AnswerNo);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdCancel")), Qt::LeftButton);
    EXPECT_TRUE(window->isVisible()) << "No goes on";
    box.scriptAnswer(dialogs::AnswerYes);
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000));
    EXPECT_EQ(box.shown().size(), 2);
    EXPECT_EQ(box.last().line1, QStringLiteral("Are you sure you want to stop this download."));
    // A stopped download leaves nothing in the store.
    EXPECT_TRUE(storedNames().isEmpty());
}

} // namespace
