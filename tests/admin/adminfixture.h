/*
 * Sets up each administration test from a wizard-made folder and wires the context's clock, help
 * and input box to fields the test controls. The scripted message box is checked at tear-down, so
 * a test fails if it leaves a question unanswered or an answer unused. Each logon runs through a
 * fresh Attempt that owns its own session, message boxes and internet registry, so one logon
 * leaves no state behind for the next.
 */
#pragma once

// A program folder made by the set-up wizard (administrator "Mother"), the administration
// windows' context with a scripted message box and input box, and logons to check the result.

#include "admin/forms/admincontext.h"
#include "connection/phonebook.h"
#include "support/scriptedmessagebox.h"
#include "filter/loadsessionfilter.h"
#include "platform/registry.h"
#include "session/login.h"
#include "store/password.h"
#include "store/userlist.h"
#include "store/userrecord.h"
#include "wizard/initialdata.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace hv::admin::testing {

// Records every plain message shown and answers true to every question.
struct RecordingPlain : session::PlainMessages {
    QStringList shown;
    void show(const QString& text, session::AlertIcon) override { shown << text; }
    bool ask(const QString&) override { return true; }
};

class AdminFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    store::Layout layout{dir.path()};
    dialogs::ScriptedMessageBox box;
    RecordingPlain plain;
    dialogs::ApplicationHelp help{dir.path()};
    AdminContext context{layout, box, plain, help};
    QStringList inputs; // the input box's answers; cancelled once they run out
    // Every prompt the input box was called with, in call order.
    QStringList prompts;
    // The help context numbers passed to openHelp.
    QList<int> helpOpened;
    QDateTime now{QDate(2026, 12, 14), QTime(10, 0)}; // a Monday

    void SetUp() override {
        wizard::SetupChoices choices;
        choices.adminName = QStringLiteral("Mother");
        choices.adminPassword = QStringLiteral("secret1");
        connection::PppPhonebook phonebook(dir.filePath(QStringLiteral("peers")));
        platform::Registry machine(platform::machineRegistryFile(dir.path()));
        ASSERT_TRUE(
            wizard::CreateInitialData(dir.path(), choices, phonebook, machine, [](const QString&) {
            }).ok());
        // The context reads the clock through this lambda, so a test can change now after SetUp
        // and the screens see the new value.
        context.now = [this] { return now; };
        context.openHelp = [this](int c) { helpOpened << c; };
        // Records the prompt, then hands out the queued answers from the front; an empty queue
        // acts as Cancel.
        context.inputBox = [this](QWidget*, const QString& prompt,
                                  const QString&) -> std::optional<QString> {
            prompts << prompt;
            if (inputs.isEmpty())
                return std::nullopt;
            return inputs.takeFirst();
        };
    }

    // Every question a test causes has its answer written in the test.
    void TearDown() override {
        EXPECT_EQ(box.unscriptedQuestions(), 0);
        EXPECT_EQ(box.pendingAnswers(), 0);
    }

    // Reads the user list straight from the Users storage of the system file and gives each entry
    // as "number:name", in the order readUserList returns.
    QStringList userListNames() {
        auto root = store::StorageFile::open(layout.systemFile(), store::Mode::TransactedRead);
        auto users = root->openStorage(QStringLiteral("Users"), store::Mode::ReadExclusive);
        QStringList names;
        const auto list = store::readUserList(*users);
        for (const auto& e : *list)
            names << e.number + QLatin1Char(':') + e.name;
        return names;
    }

    // A logon as the suite's login window does it, at a given moment.
    struct Attempt {
        // Members are built in declaration order, so the session, message boxes and internet
        // registry exist before login takes them.
        session::Session session;
        RecordingPlain plain;
        dialogs::ScriptedMessageBox box;
        platform::Registry internet;
        session::Login login;
        Attempt(const QString& folder, const QDateTime& at)
            : session(folder), internet(folder + QStringLiteral("/internet.ini")),
              login(
                  session, plain, box, internet,
                  [](const QString& file, const store::UserRecord& u) {
                      // The logon's filter is loaded from the user's system and custom rating
                      // keys.
                      return filter::LoadSessionFilter(file, u.SystemRatingKeys,
                                                       u.CustomRatingKeys);
                  },
                  [at] { return at; }) {}
    };
    session::LoginOutcome logOn(const QString& name, const QString& password,
                                std::unique_ptr<Attempt>* kept = nullptr) {
        return logOnAt(now, name, password, kept);
    }
    // Builds a new Attempt for each call. When kept is given, the Attempt is handed over so the
    // test can inspect its session and messages; otherwise it is destroyed on return.
    session::LoginOutcome logOnAt(const QDateTime& at, const QString& name, const QString& password,
                                  std::unique_ptr<Attempt>* kept = nullptr) {
        auto a = std::make_unique<Attempt>(dir.path(), at);
        const auto outcome = a->login.LoginUser(name, password);
        if (kept)
            *kept = std::move(a);
        return outcome;
    }
};

} // namespace hv::admin::testing
