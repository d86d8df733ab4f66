/*
 * Covers how a computer is remembered as trusted: TrustComputer writes a protected entry to the
 * local settings and a matching row to the database, and TrustedUntil accepts the computer only
 * while both fit together. Store gives direct access to the local entry, so tests can plant texts
 * in it or look at its name, while StoredNames and TrustedRows count what each side holds. The
 * last test needs no database and checks the JSON text and the day numbers such an entry is made
 * of.
 */
#include "windows/login/TwoFactorLogin.h"

#include "base/Clock.h"
#include "core/users/PasswordHash.h"
#include "core/users/UserCrypto.h"
#include "core/users/UserRepository.h"
#include "platform/DataProtection.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

using namespace vendaro;
using vendaro::test::TTempDatabase;
using vendaro::test::TTempDir;

namespace {

// The local half of the trust: values protected for the system user whose
// home (key file and settings file) is the test's folder.
class TwoFactorTrustedComputerTest : public ::testing::Test {
protected:
    // Builds the same surroundings for each test: cheap password hashes, files in the temporary
    // folder and a fixed time. These settings are process-wide, so TearDown has to undo them.
    void SetUp() override
    {
        SetPasswordHashIterations(MinPasswordHashIterations);
        SetDataProtectionKeyFile(Home.File(QStringLiteral("ochrona-danych.key")));
        SetProtectedValueSettingsFile(SettingsFile());
        TTwoFactorLogin::ClearHooks();
        Clock::SetFixed(QDateTime(QDate(2026, 3, 2), QTime(9, 0, 15), Qt::UTC));
        Users.CreateSchema();
        // The order of the logins matters: in the fresh database jan gets id 1 and ewa id 2, the
        // values that the constants Jan and Ewa rely on.
        for (const char* login : {"jan", "ewa"}) {
            TUser user;
            user.Clear();
            user.Login = QString::fromLatin1(login);
            user.SetPassword(QStringLiteral("hasło"));
            Users.Save(user);
        }
    }
    void TearDown() override
    {
        TTwoFactorLogin::ClearHooks();
        Clock::Reset();
        SetDataProtectionKeyFile(QString());
        SetProtectedValueSettingsFile(QString());
        SetPasswordHashIterations(DefaultPasswordHashIterations);
    }

    QString SettingsFile() const { return Home.File(QStringLiteral("Vendaro.ini")); }
    TTrustedComputerStore Store(int userId) { return TTwoFactorLogin::TrustedStore(&Db.Connection(), userId); }

    // Opens the settings file anew on each call, so it sees what has been written to disk.
    // QSettings separates groups with slashes, hence the slashes here where the store's own key
    // has backslashes.
    QStringList StoredNames() const
    {
        QSettings settings(SettingsFile(), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("Software/Halvo Software/ZaufanyKomputer"));
        return settings.childKeys();
    }

    // COUNT(*) gives one row even when nothing matches, so no test for the end of the data is
    // needed.
    int TrustedRows(int userId)
    {
        TDbQuery q(Db.Connection(),
                   QStringLiteral("SELECT COUNT(*) FROM uzytkownik_totp_zaufane WHERE id_uzytkownik = :u"));
        q.ParamByName(u"u").SetAsInteger(userId);
        q.Open();
        return q.Field(0).AsInteger();
    }

    TTempDir Home;
    TTempDatabase Db;
    TUserRepository Users{Db.Connection()};
    TUserTwoFactor TwoFactor{Db.Connection()};
    const int Jan = 1;
    const int Ewa = 2;
};

TEST_F(TwoFactorTrustedComputerTest, TrustIsKeptProtectedPerDatabaseAndUser)
{
    const QDateTime end = TTwoFactorLogin::TrustComputer(TwoFactor, &Db.Connection(), Jan);
    EXPECT_EQ(end, Clock::Now().addDays(30));

    // One value, named by the hash of the scope key "<scope>|<user id>".
    const QString scope = ConnectionScopeText(&Db.Connection());
    // For Jan the hashed text is the scope followed by "|1". The first 32 of the 64 hex digits
    // make the name, so neither the database nor the user can be read from it.
    EXPECT_EQ(StoredNames(), QStringList{TextSha256Hex(scope + QStringLiteral("|1")).left(32)});
    TTrustedComputer entry;
    ASSERT_TRUE(Store(Jan).Load(entry));
    EXPECT_EQ(entry.UserId, Jan);
    EXPECT_EQ(entry.ValidTo, end);
    EXPECT_EQ(entry.Selector.size(), 32);
    EXPECT_EQ(entry.Secret.size(), 64);
    QFile file(SettingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compares the raw bytes of the file, so a secret written in plain text anywhere in it would
    // be found.
    EXPECT_FALSE(file.readAll().contains(entry.Secret.toLatin1()));

    // The database holds only the hash of the secret.
    TDbQuery q(Db.Connection(), QStringLiteral("SELECT skrot_klucza FROM uzytkownik_totp_zaufane WHERE selektor = :s"));
    q.ParamByName(u"s").SetAsString(entry.Selector);
    q.Open();
    ASSERT_FALSE(q.Eof());
    // The selector finds the row, and the secret proves the claim when its hash matches. Someone
    // who reads only the table does not learn the secret itself.
    EXPECT_EQ(q.Field(0).AsString(), TextSha256Hex(entry.Secret));
    q.Close();

    // A second program user on the same computer keeps a value of his own.
    TTwoFactorLogin::TrustComputer(TwoFactor, &Db.Connection(), Ewa);
    EXPECT_EQ(StoredNames().size(), 2);
    // Forgetting ewa must remove her entry alone; jan's, in the same file, has to survive.
    TTwoFactorLogin::ForgetComputer(&Db.Connection(), Ewa);
    EXPECT_TRUE(TTwoFactorLogin::LoadTrusted(&Db.Connection(), Ewa).IsEmpty());
    EXPECT_FALSE(TTwoFactorLogin::LoadTrusted(&Db.Connection(), Jan).IsEmpty());

    // Trusting again replaces this computer's row instead of adding one.
    TTwoFactorLogin::TrustComputer(TwoFactor, &Db.Connection(), Jan);
    EXPECT_EQ(TrustedRows(Jan), 1);
}

TEST_F(TwoFactorTrustedComputerTest, AnotherDatabaseHasAnotherValue)
{
    TTempDatabase other;
    // Names are compared and not contents: two databases or two users with the same name would
    // overwrite each other's entry.
    EXPECT_NE(TTwoFactorLogin::TrustedStore(&other.Connection(), Jan).FValue.FValueName, Store(Jan).FValue.FValueName);
    EXPECT_NE(Store(Ewa).FValue.FValueName, Store(Jan).FValue.FValueName);
    // The key: the default, or the one a hook gives, without its trailing backslash.
    EXPECT_EQ(Store(Jan).FValue.FKey, QStringLiteral("Software\\Halvo Software\\ZaufanyKomputer"));
    // The hook is read when the store is made, so the next call to Store already uses the new key.
    // ClearHooks in TearDown removes it again.
    TTwoFactorLogin::RegistryKeyHook = QStringLiteral("Software\\Test\\Zaufane\\");
    EXPECT_EQ(Store(Jan).FValue.FKey, QStringLiteral("Software\\Test\\Zaufane"));
}

TEST_F(TwoFactorTrustedComputerTest, EntriesThatDoNotCheckOutAreDeleted)
{
    struct TCase {
        const char* Name;
        QString Text;
    };
    // Each text has one defect. The end 46113.5 is noon on 1 April 2026, after the fixed clock, so
    // no entry fails merely for being out of date. "userId" 2 is a proper entry, but not for Jan,
    // whose store reads it.
    const TCase cases[] = {
        {"version 2", QStringLiteral(R"({"v":2,"selector":"a","secret":"b","userId":1,"validTo":46113.5})")},
        {"broken JSON", QStringLiteral(R"({"v":1,"selector":"a",)")},
        {"another user", QStringLiteral(R"({"v":1,"selector":"a","secret":"b","userId":2,"validTo":46113.5})")},
        {"no selector", QStringLiteral(R"({"v":1,"secret":"b","userId":1,"validTo":46113.5})")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // SaveText stores the text protected but unexamined, which gets past the checks in Save.
        // Load can then read it and has to refuse it for its content.
        Store(Jan).FValue.SaveText(c.Text);
        TTrustedComputer entry;
        EXPECT_FALSE(Store(Jan).Load(entry));
        EXPECT_TRUE(entry.IsEmpty());
        // A refused entry is also deleted, so it does not have to be turned down again at the next
        // login.
        EXPECT_FALSE(Store(Jan).FValue.Exists());
    }
    // Without "validTo" (or with null) the entry is usable; the database decides validity.
    Store(Jan).FValue.SaveText(QStringLiteral(R"({"v":1,"selector":"a","secret":"b","userId":1,"validTo":null})"));
    TTrustedComputer entry;
    EXPECT_TRUE(Store(Jan).Load(entry));
    EXPECT_FALSE(entry.ValidTo.isValid());
}

TEST_F(TwoFactorTrustedComputerTest, AValueFromAnotherUsersHomeIsNoTrust)
{
    TTwoFactorLogin::TrustComputer(TwoFactor, &Db.Connection(), Jan);
    ASSERT_TRUE(TTwoFactorLogin::TrustedUntil(TwoFactor, &Db.Connection(), Jan).isValid());
    // Another key file acts as another system user: the value is still there but can no longer be
    // unprotected. The check before this line shows that the trust was good until the key changed.
    SetDataProtectionKeyFile(Home.File(QStringLiteral("inny-uzytkownik.key")));
    EXPECT_FALSE(TTwoFactorLogin::TrustedUntil(TwoFactor, &Db.Connection(), Jan).isValid());
    EXPECT_FALSE(Store(Jan).FValue.Exists());
}

TEST_F(TwoFactorTrustedComputerTest, SavingAnEmptyEntryIsRefused)
{
    try {
        // Selector and secret are filled in and only the user id is 0; that alone makes the entry
        // count as empty.
        Store(Jan).Save(TTrustedComputer{QStringLiteral("a"), QStringLiteral("b"), 0, {}});
        FAIL() << "no exception";
    } catch (const ETwoFactorError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Brak klucza zaufanego komputera."));
    }
}

TEST_F(TwoFactorTrustedComputerTest, AFailureToStoreTheTrustGivesNoEnd)
{
    // A folder where the settings file should be: the value cannot be written.
    SetProtectedValueSettingsFile(Home.Path());
    // The failed write must not come out as an exception: an invalid date tells the caller that
    // there is no trust.
    EXPECT_FALSE(TTwoFactorLogin::TrustComputer(TwoFactor, &Db.Connection(), Jan).isValid());
    EXPECT_TRUE(TTwoFactorLogin::LoadTrusted(&Db.Connection(), Jan).IsEmpty());
}

TEST(TwoFactorTrustedComputerJson, PlainAsciiWithADayNumber)
{
    // Day 0 is 30 December 1899, so 1 January 1900 is day 2, and 18:00 adds three quarters of a
    // day: 2.75.
    const TTrustedComputer entry{QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("ab"), 7,
                                 QDateTime(QDate(1900, 1, 1), QTime(18, 0))};
    EXPECT_EQ(TrustedComputerJson(entry),
              QStringLiteral(R"({"v":1,"selector":"0123456789abcdef0123456789abcdef","secret":"ab","userId":7,"validTo":2.75})"));
    EXPECT_EQ(JsonAsciiString(QStringLiteral("Łódź \"x\"\\\n")), QStringLiteral(R"("\u0141\u00f3d\u017a \"x\"\\\u000a")"));

    // The values must survive the way to a day number and back to the millisecond, which is about
    // 0.0000000116 of a day. Noon on day 0 is 0.5 and therefore still a real time.
    const QDateTime cases[] = {
        QDateTime(QDate(2026, 4, 1), QTime(9, 0, 15, 123)),
        QDateTime(QDate(1899, 12, 30), QTime(12, 0)),
        QDateTime(QDate(2030, 12, 31), QTime(23, 59, 59, 999)),
    };
    for (const QDateTime& value : cases)
        EXPECT_EQ(DayNumberToDateTime(DateTimeToDayNumber(value)), value) << value.toString().toStdString();
    // 0 is reserved for "no date" in both directions, so midnight on day 0 cannot be expressed.
    EXPECT_EQ(DateTimeToDayNumber(QDateTime()), 0.0);
    EXPECT_FALSE(DayNumberToDateTime(0).isValid());
}

} // namespace
