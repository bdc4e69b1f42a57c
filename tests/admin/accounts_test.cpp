/*
 * Tests the administration account functions on a program folder made by CreateInitialData with
 * the administrator "Mother". The tests cover sorting user rows, the record lines a saved profile
 * writes and the user-number counter in the Users storage. They also cover the refusals that keep
 * the last administrator and a save that must keep minutes another writer stored while the profile
 * was open. Each fixture test starts in a fresh temporary folder, so user 1 is the only account at
 * the start and the first saved account becomes number 2.
 */
#include "admin/accounts.h"
#include "admin/usereditor.h"

#include "connection/phonebook.h"
#include "platform/registry.h"
#include "store/userlist.h"
#include "store/userrecord.h"
#include "wizard/initialdata.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hv;
using namespace hv::admin;

namespace {

// Column 1 sorts by name without regard to case, and each row keeps its own number. In this data
// "Ann" (3) and "ann" (10) come first, ahead of "Bob", although a case-sensitive order would put
// "ann" after "Bob".
TEST(UserRows, SortByNameKeepsTheNumbers) {
    const QList<UserRow> rows{{QStringLiteral("1"), QStringLiteral("mother")},
                              {QStringLiteral("2"), QStringLiteral("Bob")},
                              {QStringLiteral("10"), QStringLiteral("ann")},
                              {QStringLiteral("3"), QStringLiteral("Ann")}};
    EXPECT_EQ(sortUserRows(rows, 1),
              (QList<UserRow>{{QStringLiteral("3"), QStringLiteral("Ann")},
                              {QStringLiteral("10"), QStringLiteral("ann")},
                              {QStringLiteral("2"), QStringLiteral("Bob")},
                              {QStringLiteral("1"), QStringLiteral("mother")}}));
    // Column 0 sorts numbers as numbers: 1, 2, 3, 10 puts "10" last, where a text sort ("1", "10",
    // "2", "3") would put "3" last.
    EXPECT_EQ(sortUserRows(rows, 0).last().number, QStringLiteral("10"));
    // Column 3 is neither the number nor the name column, and the rows come back in their given
    // order.
    EXPECT_EQ(sortUserRows(rows, 3), rows);
}

// Each test gets a fresh folder made by the wizard, so the administrator is user 1 and nothing
// else exists yet.
class Accounts : public ::testing::Test {
protected:
    QTemporaryDir dir;
    store::Layout layout{dir.path()};
    // A fixed moment that the saved record shows as the yymmdd line "261214".
    QDateTime now{QDate(2026, 12, 14), QTime(10, 0)};

    void SetUp() override {
        wizard::SetupChoices choices;
        choices.adminName = QStringLiteral("Mother");
        choices.adminPassword = QStringLiteral("secret1");
        // The phone book and the machine registry are both built from the temporary folder's path,
        // so the wizard's files stay inside it.
        connection::PppPhonebook phonebook(dir.filePath(QStringLiteral("peers")));
        platform::Registry machine(platform::machineRegistryFile(dir.path()));
        // The inform callback ignores any text; a failed creation fails SetUp through the
        // assertion.
        ASSERT_TRUE(
            wizard::CreateInitialData(dir.path(), choices, phonebook, machine, [](const QString&) {
            }).ok());
    }
};

TEST_F(Accounts, SavedLinesNumbersAndTheLastAdministrator) {
    UserProfile p = *NewUserDefaults(layout, QStringLiteral("http://start.example/"));
    p.name = QStringLiteral("Tom");
    // Day 1 gets a default DayRow, which the saved record shows as 24 'N' characters in lines[21].
    p.hours[1] = DayRow{};
    // Custom rating 2 is assigned and is stored as " 2  ", with one blank more than the
    // system-rating form " 1 ".
    p.customRatings = {{2, QStringLiteral("Two"), {}, true}};
    const SaveResult saved = SaveUser(layout, p, now);
    ASSERT_EQ(saved.outcome, SaveOutcome::Saved);
    ASSERT_EQ(saved.number, QStringLiteral("2"));
    auto root = store::StorageFile::open(layout.systemFile(), store::Mode::TransactedRead);
    auto users = root->openStorage(QStringLiteral("Users"), store::Mode::ReadExclusive);
    const QStringList lines = *store::readEncodedLines(*users, QStringLiteral("2"));
    // A saved user record has 28 lines; the indexes below are positions in that list.
    ASSERT_EQ(lines.size(), 28);
    EXPECT_EQ(lines[9], QStringLiteral(" 1 "));   // the first system rating, by default
    EXPECT_EQ(lines[10], QStringLiteral(" 2  ")); // custom ratings: one more blank
    EXPECT_EQ(lines[17], QStringLiteral("-1"));
    EXPECT_EQ(lines[18], QStringLiteral("0000000"));
    // The date of now, 14 December 2026, written as yymmdd.
    EXPECT_EQ(lines[19], QStringLiteral("261214"));
    EXPECT_EQ(lines[21], QStringLiteral("NNNNNNNNNNNNNNNNNNNNNNNN")); // Monday
    EXPECT_TRUE(lines[27].startsWith(QStringLiteral("User created: ")));
    // LastUserNumber now holds 2, the number just handed out.
    EXPECT_EQ(*store::readCounter(*users, QStringLiteral("LastUserNumber")), 2);
    // Both storage handles are released before the calls below open the system file themselves.
    root->release();
    users->release();

    // The stored counter, not a stale one, numbers the next account.
    UserProfile q = p;
    q.name = QStringLiteral("Ann");
    // q is a copy of p, and the counter read back as 2 gives the new account number 3.
    EXPECT_EQ(SaveUser(layout, q, now).number, QStringLiteral("3"));

    // Removing the last administrator is refused; so is making it an ordinary user.
    EXPECT_EQ(RemoveUser(layout, QStringLiteral("1")), RemoveOutcome::LastAdministrator);
    UserProfile admin = *LoadUserProfile(layout, QStringLiteral("1"));
    // Mother was created with "secret1", yet the loaded profile's password field is empty.
    EXPECT_TRUE(admin.password.isEmpty());
    admin.userType = QStringLiteral("User");
    EXPECT_EQ(SaveUser(layout, admin, now).outcome, SaveOutcome::LastAdministrator);
    // An ordinary user can be removed, and its user file goes with its list line.
    EXPECT_EQ(RemoveUser(layout, QStringLiteral("2")), RemoveOutcome::Removed);
    EXPECT_FALSE(QFile::exists(layout.userFile(QStringLiteral("2"))));
    EXPECT_EQ(*LoadUserList(layout),
              (QList<UserRow>{{QStringLiteral("1"), QStringLiteral("Mother")},
                              {QStringLiteral("3"), QStringLiteral("Ann")}}));
}

TEST_F(Accounts, ChangeKeepsTheClockLinesStoredMeanwhile) {
    UserProfile p = *NewUserDefaults(layout, {});
    p.name = QStringLiteral("Tom");
    ASSERT_EQ(SaveUser(layout, p, now).outcome, SaveOutcome::Saved);
    UserProfile edited = *LoadUserProfile(layout, QStringLiteral("2"));
    // The session clock writes the minutes while the editor is open.
    ASSERT_TRUE(store::UpdateUserLine(layout.systemFile(), QStringLiteral("2"), 19,
                                      QStringLiteral("0000042"))
                    .ok());
    // perMonth is given in hours: 2 hours reach the record as 120 minutes in MonthlyAllowance.
    edited.perMonth = QStringLiteral("2");
    ASSERT_EQ(SaveUser(layout, edited, now).outcome, SaveOutcome::Saved);
    const auto r = store::ReadUserRecord(layout.systemFile(), QStringLiteral("2"));
    // The used-minutes line written while the editor was open survives the save, so SaveUser did
    // not write back the copy it loaded.
    EXPECT_EQ(r->UsedMinutes, QStringLiteral("0000042"));
    EXPECT_EQ(r->MonthlyAllowance, QStringLiteral("120"));
    // Number 9 has no account, and loading it fails with this text.
    EXPECT_EQ(LoadUserProfile(layout, QStringLiteral("9")).error().text,
              QStringLiteral("This user file is currently in use."));
}

} // namespace
