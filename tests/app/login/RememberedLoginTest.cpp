/*
 * Tests the remembered login at both of its ends: a protected record in a settings file and a
 * token in the user database. RememberUser writes both, Callbacks reads the record back to offer
 * the login, and RememberedAuthenticate lets the user in only while the two still agree. Building
 * new callbacks from Store() plays a new program start, so what one start leaves to the next
 * passes through the file and the database. The key file, the settings file and the hash iteration
 * count are global settings, made in SetUp before anything is stored and undone in TearDown.
 */
#include "app/login/RememberedLogin.h"

#include "core/users/PasswordHash.h"
#include "core/users/UserCrypto.h"
#include "core/users/UserRepository.h"
#include "platform/DataProtection.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

using namespace vendaro;
using vendaro::test::TTempDatabase;
using vendaro::test::TTempDir;

namespace {

// A token is tied to the station it was made on, so the callbacks must get the same name to accept
// it; one test passes another name to be refused.
const QString Station = QStringLiteral("STANOWISKO-1");

// Protected values and their key live in the test's own folder: a "home" of
// one system user. Another key file stands for another user's home.
class RememberedLoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetPasswordHashIterations(MinPasswordHashIterations);
        SetDataProtectionKeyFile(Home.File(QStringLiteral("ochrona-danych.key")));
        SetProtectedValueSettingsFile(SettingsFile());
        Users.CreateSchema();
        // The order matters: in the new database Jan gets id 1 and Ewa id 2, and the expected JSON
        // text further down contains "userId":2.
        Jan = AddUser(QStringLiteral("jan"), QStringLiteral("Jan Kowalski"));
        Ewa = AddUser(QStringLiteral("ewa"), QStringLiteral("Ewa Łęcka-Żółć"));
    }
    void TearDown() override
    {
        SetDataProtectionKeyFile(QString());
        SetProtectedValueSettingsFile(QString());
        SetPasswordHashIterations(DefaultPasswordHashIterations);
    }

    QString SettingsFile() const { return Home.File(QStringLiteral("Vendaro.ini")); }

    // Returns the id that Save writes into the user, so it can be read only after saving.
    int AddUser(const QString& login, const QString& name)
    {
        TUser user;
        user.Clear();
        user.Login = login;
        user.FullName = name;
        user.SetPassword(QStringLiteral("tajne"));
        Users.Save(user);
        return user.Id;
    }

    TUser Find(int id)
    {
        TUser user;
        EXPECT_TRUE(Users.FindById(id, user));
        return user;
    }

    // Builds a new store on each call. Its value is found by program name and database scope, so
    // two calls reach the same stored record, and a test may save through one and load through
    // another.
    TRememberedLoginStore Store() const
    {
        return TRememberedLoginStore::Make(QStringLiteral("Vendaro"), TRememberedLoginStore::ScopeOf(&Db.Connection()),
                                           RememberedLoginRegistryKey);
    }

    // The names of the values stored under the remembered logins' key.
    QStringList StoredNames() const
    {
        QSettings settings(SettingsFile(), QSettings::IniFormat);
        // Settings groups are separated by slashes where the registry key has backslashes.
        // childKeys lists only the values directly in this group.
        settings.beginGroup(QStringLiteral("Software/Halvo Software/ZapamietaneLogowanie/Vendaro"));
        return settings.childKeys();
    }

    TTempDir Home;
    // Mutable because Store() is const and still takes the address of the connection.
    mutable TTempDatabase Db;
    TUserRepository Users{Db.Connection()};
    int Jan = 0;
    int Ewa = 0;
};

TEST_F(RememberedLoginTest, RememberedUserIsStoredProtectedUnderTheKeyOfItsDatabase)
{
    const TRememberedLoginCallbacks first = TRememberedLoginSetup::Callbacks(Users, Store(), Station);
    EXPECT_FALSE(first.HasRemembered);
    first.RememberUser(Find(Jan));

    // One value, named by the first 32 hexadecimal digits of the scope's SHA-256.
    const QString scope = TRememberedLoginStore::ScopeOf(&Db.Connection());
    // The scope joins provider, server and database with "|" in lower case. No server is set here,
    // so its part is empty and two bars stand side by side.
    EXPECT_EQ(scope, (QStringLiteral("sqlite||") + Db.FilePath()).toLower());
    EXPECT_EQ(StoredNames(), QStringList{TextSha256Hex(scope).left(32)});

    // Nothing of the record is readable in the settings file.
    TRememberedLogin stored;
    ASSERT_TRUE(Store().Load(stored));
    QFile file(SettingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_FALSE(content.contains(stored.Secret.toLatin1()));
    EXPECT_FALSE(content.contains(stored.Selector.toLatin1()));
    EXPECT_FALSE(content.contains("Kowalski"));

    EXPECT_EQ(stored.UserId, Jan);
    EXPECT_EQ(stored.Login, QStringLiteral("jan"));
    // The display name is the full name followed by the login in parentheses.
    EXPECT_EQ(stored.DisplayName, QStringLiteral("Jan Kowalski (jan)"));
    EXPECT_EQ(stored.Selector.size(), 32);
    EXPECT_EQ(stored.Secret.size(), 64);

    // The next login window offers "Zaloguj jako jan" and logs in without a password.
    const TRememberedLoginCallbacks next = TRememberedLoginSetup::Callbacks(Users, Store(), Station);
    ASSERT_TRUE(next.HasRemembered);
    EXPECT_EQ(next.RememberedLogin, QStringLiteral("jan"));
    EXPECT_EQ(next.RememberedName, QStringLiteral("Jan Kowalski (jan)"));
    TUser user;
    // Login succeeds with neither a password nor any other input: the record loaded by these
    // callbacks is enough to find and check the token.
    EXPECT_EQ(next.RememberedAuthenticate(user), lrSuccess);
    EXPECT_EQ(user.Id, Jan);
}

TEST_F(RememberedLoginTest, AValueFromAnotherUsersHomeIsTreatedAsAbsentAndDeleted)
{
    TRememberedLoginSetup::Callbacks(Users, Store(), Station).RememberUser(Find(Jan));
    ASSERT_TRUE(Store().FValue.Exists());

    // The same settings file read with another user's key.
    SetDataProtectionKeyFile(Home.File(QStringLiteral("inny-uzytkownik.key")));
    const TRememberedLoginCallbacks callbacks = TRememberedLoginSetup::Callbacks(Users, Store(), Station);
    EXPECT_FALSE(callbacks.HasRemembered);
    EXPECT_FALSE(Store().FValue.Exists());
    TUser user;
    // Calling this without a remembered record is allowed and gives the same answer as an ended
    // token.
    EXPECT_EQ(callbacks.RememberedAuthenticate(user), lrRememberExpired);
}

TEST_F(RememberedLoginTest, ValuesThatDoNotCheckOutAreDeletedOnLoad)
{
    struct TCase {
        const char* Name;
        QString Text;
    };
    // Each JSON object is a valid record except for one thing: version 2 instead of 1, user id 0,
    // or a missing secret. The other two texts fail earlier, because they are not a JSON object at
    // all.
    const TCase cases[] = {
        {"another version", QStringLiteral(R"({"v":2,"selector":"a","secret":"b","userId":1,"login":"jan","name":"J"})")},
        {"not JSON", QStringLiteral("zapamiętany jan")},
        {"not an object", QStringLiteral("[1,2]")},
        {"user id 0", QStringLiteral(R"({"v":1,"selector":"a","secret":"b","userId":0,"login":"jan","name":"J"})")},
        {"no secret", QStringLiteral(R"({"v":1,"selector":"a","userId":1,"login":"jan","name":"J"})")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Writes the text straight into the protected value, past the store's own Save, so that
        // Load gets content which Save would not produce.
        Store().FValue.SaveText(c.Text);
        TRememberedLogin login;
        // Filled in beforehand to show that a failed Load empties the caller's record instead of
        // leaving old data in it.
        login.Login = QStringLiteral("stary");
        EXPECT_FALSE(Store().Load(login));
        EXPECT_TRUE(login.IsEmpty());
        EXPECT_TRUE(login.Login.isEmpty());
        EXPECT_FALSE(Store().FValue.Exists());
    }
}

TEST_F(RememberedLoginTest, RecordIsPlainAsciiJsonAndComesBackWhole)
{
    // The name holds a quotation mark, a tab and Polish letters, the characters that need escaping
    // in a plain ASCII record.
    TRememberedLogin login{QStringLiteral("0123456789abcdef0123456789abcdef"), QString(64, u'e'), Ewa,
                           QStringLiteral("ewa"), QStringLiteral("Ewa \"Łęcka\"\tŻółć")};
    EXPECT_EQ(RememberedLoginJson(login),
              QStringLiteral(R"({"v":1,"selector":"0123456789abcdef0123456789abcdef","secret":")") + QString(64, u'e')
                  + QStringLiteral(R"(","userId":2,"login":"ewa","name":"Ewa \"\u0141\u0119cka\"\u0009\u017b\u00f3\u0142\u0107"})"));
    Store().Save(login);
    TRememberedLogin back;
    ASSERT_TRUE(Store().Load(back));
    EXPECT_EQ(back.DisplayName, login.DisplayName);
    EXPECT_EQ(back.Selector, login.Selector);
}

TEST_F(RememberedLoginTest, SavingAnEmptyRecordIsRefused)
{
    try {
        // Selector and secret are present, but user id 0 alone makes the record count as empty.
        // The exception comes before anything is written, as the check after the catch shows.
        Store().Save(TRememberedLogin{QStringLiteral("a"), QStringLiteral("b"), 0, {}, {}});
        FAIL() << "no exception";
    } catch (const ERememberedLogin& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Brak klucza zapamiętanego logowania."));
    }
    EXPECT_FALSE(Store().FValue.Exists());
}

TEST_F(RememberedLoginTest, ScopeIgnoresLetterCaseAndBlanksButNotTheDatabase)
{
    // The parameters of b differ from those of a only in letter case and outer blanks. Both reduce
    // to "sqlite|serwer|" followed by the path in lower case, and so to the same value name.
    TDbOpenParams a;
    a.ProviderName = QStringLiteral("SQLite");
    a.Server = QStringLiteral("Serwer");
    a.Database = Db.FilePath();
    TDbOpenParams b = a;
    b.ProviderName = QStringLiteral(" sqlite ");
    b.Server = QStringLiteral("SERWER  ");
    b.Database = QStringLiteral("  ") + Db.FilePath() + QStringLiteral(" ");
    TDbOpenParams other = a;
    other.Database = Home.File(QStringLiteral("druga.db"));
    TDbConnection ca, cb, cother;
    ca.Open(a);
    cb.Open(b);
    cother.Open(other);

    // Compares the names of the stored values rather than the scopes, since the name decides
    // whether two connections share a remembered login.
    const auto nameOf = [](const TDbConnection& c) {
        return TRememberedLoginStore::Make(QStringLiteral("Vendaro"), TRememberedLoginStore::ScopeOf(&c),
                                           RememberedLoginRegistryKey)
            .FValue.FValueName;
    };
    EXPECT_EQ(nameOf(ca), nameOf(cb));
    EXPECT_NE(nameOf(ca), nameOf(cother));
    // Without a connection the scope is empty: the hash of the empty text.
    EXPECT_EQ(TRememberedLoginStore::ScopeOf(nullptr), QString());
    EXPECT_EQ(TRememberedLoginStore::Make(QStringLiteral("Vendaro"), QString(), RememberedLoginRegistryKey)
                  .FValue.FValueName,
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb924"));
    // The key: the registry key without its trailing backslash, then the program.
    EXPECT_EQ(TRememberedLoginStore::Make(QStringLiteral(" Vendaro "), QString(),
                                          QStringLiteral("Software\\Halvo Software\\ZapamietaneLogowanie\\"))
                  .FValue.FKey,
              QStringLiteral("Software\\Halvo Software\\ZapamietaneLogowanie\\Vendaro"));

    // A remembered login of one database leaves that of the other alone.
    const TRememberedLoginStore first = TRememberedLoginStore::Make(
        QStringLiteral("Vendaro"), TRememberedLoginStore::ScopeOf(&ca), RememberedLoginRegistryKey);
    // Both stores use the same registry key and differ only in the value name, so first.Clear()
    // must remove its own value and not the whole key.
    const TRememberedLoginStore second = TRememberedLoginStore::Make(
        QStringLiteral("Vendaro"), TRememberedLoginStore::ScopeOf(&cother), RememberedLoginRegistryKey);
    // The display name is left empty here. That does not make a record invalid, and second.Load
    // still accepts one like it.
    first.Save(TRememberedLogin{QStringLiteral("s1"), QStringLiteral("k1"), Jan, QStringLiteral("jan"), {}});
    second.Save(TRememberedLogin{QStringLiteral("s2"), QStringLiteral("k2"), Ewa, QStringLiteral("ewa"), {}});
    first.Clear();
    TRememberedLogin kept;
    EXPECT_TRUE(second.Load(kept));
    EXPECT_EQ(kept.Login, QStringLiteral("ewa"));
}

TEST_F(RememberedLoginTest, RememberingAnotherUserReplacesTheValueAndEndsTheFirstToken)
{
    TRememberedLoginSetup::Callbacks(Users, Store(), Station).RememberUser(Find(Jan));
    EXPECT_EQ(Users.RememberTokenCount(Jan), 1);
    // The value name depends on the database and not on the user, so Ewa's record overwrites
    // Jan's. Jan's token has to be deleted at the same time, or it would stay in the database with
    // no record left to use it.
    TRememberedLoginSetup::Callbacks(Users, Store(), Station).RememberUser(Find(Ewa));
    EXPECT_EQ(Users.RememberTokenCount(Jan), 0);
    EXPECT_EQ(Users.RememberTokenCount(Ewa), 1);
    EXPECT_EQ(StoredNames().size(), 1);
    TRememberedLogin stored;
    ASSERT_TRUE(Store().Load(stored));
    EXPECT_EQ(stored.UserId, Ewa);
}

TEST_F(RememberedLoginTest, ForgettingDeletesTheTokenAndTheValue)
{
    TRememberedLoginSetup::Callbacks(Users, Store(), Station).RememberUser(Find(Jan));
    // These callbacks are built while the record still exists, like a login window that is already
    // open when the login is forgotten.
    const TRememberedLoginCallbacks callbacks = TRememberedLoginSetup::Callbacks(Users, Store(), Station);
    callbacks.ForgetUser();
    EXPECT_EQ(Users.RememberTokenCount(Jan), 0);
    EXPECT_FALSE(Store().FValue.Exists());
    // The window that offered the login now gets a rejection.
    TUser user;
    EXPECT_EQ(callbacks.RememberedAuthenticate(user), lrRememberExpired);
}

TEST_F(RememberedLoginTest, AnotherStationOrAChangedPasswordEndsTheRememberedLogin)
{
    TRememberedLoginSetup::Callbacks(Users, Store(), Station).RememberUser(Find(Jan));
    TUser user;
    EXPECT_EQ(TRememberedLoginSetup::Callbacks(Users, Store(), QStringLiteral("INNY")).RememberedAuthenticate(user),
              lrRememberExpired);

    // Remembers the user afresh, so the password check does not depend on what the refused attempt
    // from the other station left behind.
    TRememberedLoginSetup::Callbacks(Users, Store(), Station).RememberUser(Find(Jan));
    // The record and the station are unchanged this time; the new password alone is enough to end
    // the token.
    Users.ChangePassword(Jan, QStringLiteral("nowe hasło"));
    EXPECT_EQ(TRememberedLoginSetup::Callbacks(Users, Store(), Station).RememberedAuthenticate(user),
              lrRememberExpired);
}

TEST_F(RememberedLoginTest, ClearingAMissingValueCreatesNothing)
{
    Store().Clear();
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    // allKeys looks through all groups of the file, so a value left under any key would be found.
    EXPECT_TRUE(settings.allKeys().isEmpty());
}

} // namespace
