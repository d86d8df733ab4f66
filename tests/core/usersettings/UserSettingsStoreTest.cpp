/*
 * Checks that per-user settings are written, read back and removed with their user, on a temporary
 * database with a fixed clock. The fixture saves two users and keeps their ids; each store is then
 * bound to a connection and one of those ids. Tests write through the store and look at the table
 * by SQL, to see what the store's own reads would not show, such as NULL values and row counts.
 */
#include "core/usersettings/UserSettingsStore.h"

#include "base/Clock.h"
#include "core/users/UserRepository.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vendaro;
using vendaro::test::TTempDatabase;

namespace {

class UserSettingsStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::SetFixed(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        Repo.CreateSchema();
        Anna = NewUser(QStringLiteral("anna"));
        Piotr = NewUser(QStringLiteral("piotr"));
    }
    void TearDown() override { Clock::Reset(); }

    // Save fills in user.Id, and the tests use that id instead of assuming a number.
    int NewUser(const QString& login)
    {
        TUser user;
        user.Clear();
        user.Login = login;
        user.FullName = login;
        user.SetPassword(QStringLiteral("Hasło-123"));
        Repo.Save(user);
        return user.Id;
    }

    int RowCount(int userId)
    {
        TDbQuery q(Db.Connection(), QStringLiteral("SELECT COUNT(*) FROM uzytkownik_ustawienie "
                                                   "WHERE id_uzytkownik = :id"));
        q.ParamByName(u"id").SetAsInteger(userId);
        q.Open();
        return q.Field(0).AsInteger();
    }

    // The column name is put into the SQL text because a parameter can stand only for a value;
    // callers pass literals. A missing row and a NULL column both give a null QVariant.
    QVariant Column(int userId, const QString& key, const char* column)
    {
        TDbQuery q(Db.Connection(), QStringLiteral("SELECT %1 FROM uzytkownik_ustawienie "
                                                   "WHERE id_uzytkownik = :id AND klucz = :klucz")
                                        .arg(QLatin1String(column)));
        q.ParamByName(u"id").SetAsInteger(userId);
        q.ParamByName(u"klucz").SetAsString(key);
        q.Open();
        return q.Eof() ? QVariant() : q.Field(0).Value();
    }

    // Returns the message of the expected error type. Any other type passes through and fails the
    // test, and a call that throws nothing gives the fixed text at the end, which matches no
    // expected message.
    template <typename TError, typename TCall>
    static QString ErrorOf(TCall call)
    {
        try {
            call();
        } catch (const TError& e) {
            return e.Message();
        }
        return QStringLiteral("(brak błędu)");
    }

    TTempDatabase Db;
    TUserRepository Repo{Db.Connection()};
    int Anna = 0;
    int Piotr = 0;
};

TEST_F(UserSettingsStore, RefusesMissingConnectionAndUnsavedUser)
{
    EXPECT_EQ(ErrorOf<EArgumentNilError>([] { TUserSettingsStore(nullptr, 1); }),
              QStringLiteral("Brak połączenia z bazą danych ustawień użytkownika."));
    // Zero is the id of a user not saved yet; negative ids are refused in the same way.
    for (const int id : {0, -3})
        EXPECT_EQ(ErrorOf<EArgumentError>([&] { TUserSettingsStore(&Db.Connection(), id); }),
                  QStringLiteral("Ustawienia zapisuje się tylko dla zapisanego użytkownika."));
}

TEST_F(UserSettingsStore, FirstWriteInsertsLaterWritesUpdateTheSameRow)
{
    TUserSettingsStore store(&Db.Connection(), Anna);
    const QString key = QStringLiteral("Vendaro\\Przypiete okna");
    store.Write(key, QStringLiteral("btnFaktury"));
    EXPECT_EQ(RowCount(Anna), 1);
    EXPECT_EQ(Column(Anna, key, "data_modyfikacji").toString(), QStringLiteral("2026-03-02 09:00:00.000"));
    // 60000 ms move the stored time from 09:00 to 09:01, which shows that the second write also
    // renews the date.
    Clock::Advance(60000);
    store.Write(key, QStringLiteral("btnFaktury\r\nbtnZakupy"));
    EXPECT_EQ(RowCount(Anna), 1);
    EXPECT_EQ(Column(Anna, key, "data_modyfikacji").toString(), QStringLiteral("2026-03-02 09:01:00.000"));
    QString value;
    EXPECT_TRUE(store.Read(key, value));
    EXPECT_EQ(value, QStringLiteral("btnFaktury\r\nbtnZakupy"));
}

TEST_F(UserSettingsStore, EmptyValueIsNullAndReadsAsEmpty)
{
    TUserSettingsStore store(&Db.Connection(), Anna);
    store.Write(QStringLiteral("Vendaro\\Zakladka wstazki"), QString());
    EXPECT_TRUE(Column(Anna, QStringLiteral("Vendaro\\Zakladka wstazki"), "wartosc").isNull());
    // Starts as "x" so that the check below proves Read replaced the old content.
    QString value = QStringLiteral("x");
    EXPECT_TRUE(store.Read(QStringLiteral("Vendaro\\Zakladka wstazki"), value));
    EXPECT_TRUE(value.isEmpty());
    // The return value tells the two cases apart: a key stored with an empty value gives true, a
    // key never written gives false, and the text is empty in both.
    EXPECT_FALSE(store.Read(QStringLiteral("Vendaro\\Brak"), value));
    EXPECT_TRUE(value.isEmpty());
}

TEST_F(UserSettingsStore, KeysFromOneToTwoHundredCharacters)
{
    TUserSettingsStore store(&Db.Connection(), Anna);
    // 200 characters is the longest key accepted; one more is refused, and so is an empty key, on
    // reading as well as writing.
    const QString longest(200, u'k');
    store.Write(longest, QStringLiteral("a"));
    QString value;
    EXPECT_TRUE(store.Read(longest, value));
    const QString tooLong(201, u'k');
    EXPECT_EQ(ErrorOf<EArgumentError>([&] { store.Write(tooLong, QStringLiteral("a")); }),
              QStringLiteral("Niepoprawny klucz ustawienia użytkownika „%1”.").arg(tooLong));
    EXPECT_EQ(ErrorOf<EArgumentError>([&] { store.Read(QString(), value); }),
              QStringLiteral("Niepoprawny klucz ustawienia użytkownika „”."));
}

TEST_F(UserSettingsStore, ClosedConnectionIsADatabaseError)
{
    TUserSettingsStore store(&Db.Connection(), Anna);
    // Closed after the store was built, so the failure comes from Read and not from the
    // constructor. The text is the same as for a missing connection, but the type is
    // EDatabaseError.
    Db.Connection().Close();
    QString value;
    EXPECT_EQ(ErrorOf<EDatabaseError>([&] { store.Read(QStringLiteral("Vendaro\\A"), value); }),
              QStringLiteral("Brak połączenia z bazą danych ustawień użytkownika."));
}

TEST_F(UserSettingsStore, UsersKeepSeparateRowsAndADeletedUserTakesHisAlong)
{
    // Both users write the same key, so only the user id keeps the two values apart.
    const QString key = QStringLiteral("Vendaro\\Zakladka wstazki");
    TUserSettingsStore anna(&Db.Connection(), Anna);
    TUserSettingsStore piotr(&Db.Connection(), Piotr);
    anna.Write(key, QStringLiteral("Sprzedaż"));
    piotr.Write(key, QStringLiteral("Kadry"));
    QString value;
    EXPECT_TRUE(anna.Read(key, value));
    EXPECT_EQ(value, QStringLiteral("Sprzedaż"));
    EXPECT_TRUE(piotr.Read(key, value));
    EXPECT_EQ(value, QStringLiteral("Kadry"));
    Repo.Delete(Piotr);
    EXPECT_EQ(RowCount(Piotr), 0);
    // Deleting Piotr left Anna's row in place.
    EXPECT_EQ(RowCount(Anna), 1);
}

} // namespace
