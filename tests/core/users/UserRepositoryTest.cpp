/*
 * Runs the user repository against a temporary database: schema and upgrades, saving and deleting,
 * logins, remembered logins and roles. A record goes in through Save, which normalises and
 * validates it before writing, and comes back from the Find and Authenticate calls with its role
 * rights applied. Direct SQL shows what was really stored and creates states that the repository
 * would not produce. The clock, the function registry, the usage checks and the hash settings are
 * shared by the process, so they have to be put back after use. The clock stands still until a
 * test moves it, which makes login and expiry times exact.
 */
#include "core/users/UserRepository.h"

#include "base/Clock.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/users/PasswordHash.h"
#include "core/users/UserSchema.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "support/ScopedEnv.h"
#include "support/TestSupport.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace vendaro;
using vendaro::test::TScopedEnv;
using vendaro::test::TTempDatabase;

namespace {

// Gives the first field of the first row, or an invalid QVariant when there is no row. Calling
// toInt() on that also yields 0, so an expected 0 does not tell an absent row from a stored zero.
QVariant Scalar(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    q.Open();
    return q.Eof() ? QVariant() : q.Field(0).Value();
}

// Asks SQLite for the column names. A table that does not exist gives an empty list, not an error.
QStringList Columns(TDbConnection& c, const QString& table)
{
    TDbQuery q(c, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table));
    QStringList names;
    for (q.Open(); !q.Eof(); q.Next())
        names << q.Field(0).AsString();
    return names;
}

void Exec(TDbConnection& c, const QString& sql)
{
    c.ExecDirect(sql);
}

class UserRepository : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the first save, so that the times written by the repository can be
        // predicted.
        Clock::SetFixed(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
        Repo.CreateSchema();
        ClearAppFunctions();
        // Send is offered on top of the basic levels because some tests grant it through a role;
        // without it here that grant would be cut away.
        RegisterAppFunction(QStringLiteral("INVOICES"), QStringLiteral("Faktury"), QStringLiteral("Sprzedaż"),
                            BasicPermissions | upSend);
    }
    void TearDown() override
    {
        Clock::Reset();
        ClearAppFunctions();
    }

    // Save receives the record by reference and fills in its id, so the returned user can be
    // changed and saved again. In a new database the first user gets id 1 and the second id 2, and
    // several tests count on that. The full name built here reappears in the expected messages.
    TUser NewUser(const QString& login, bool admin = false, const QString& password = QStringLiteral("hasło"))
    {
        TUser user;
        user.Clear();
        user.Login = login;
        user.FullName = QStringLiteral("Użytkownik ") + login;
        user.IsAdmin = admin;
        user.SetPassword(password);
        Repo.Save(user);
        return user;
    }

    TUserRole NewRole(const QString& name, const char* code, TUserPermissions set)
    {
        TUserRole role;
        role.Clear();
        role.Name = name;
        role.Permissions.SetPermissions(QString::fromLatin1(code), set);
        Repo.SaveRole(role);
        return role;
    }

    // Turns a call into the text of its EUserError. A call that succeeds gives a placeholder text,
    // so a missing error shows up as a readable mismatch. Other exceptions are not caught and fail
    // the test.
    template <typename TCall>
    static QString ErrorOf(TCall call)
    {
        try {
            call();
        } catch (const EUserError& e) {
            return e.Message();
        }
        return QStringLiteral("(brak błędu)");
    }

    // Declared before Repo, which is built from its connection: members are created in this order
    // and destroyed in reverse, so the database outlives the repository.
    TTempDatabase Db;
    TUserRepository Repo{Db.Connection()};
};

TEST_F(UserRepository, NewDatabaseGetsTheWholeSchema)
{
    TDbConnection& c = Db.Connection();
    for (const char* table : {"uzytkownik", "uzytkownik_uprawnienie", "rola", "rola_uprawnienie", "uzytkownik_rola",
                              "uzytkownik_firma", "uzytkownik_rola_firma", "uzytkownik_zapamietanie", "uzytkownik_totp",
                              "uzytkownik_totp_kod", "uzytkownik_totp_zaufane", "uzytkownik_ustawienie"})
        EXPECT_TRUE(TableExists(c, QString::fromLatin1(table))) << table;
    EXPECT_TRUE(Repo.SchemaExists());
    EXPECT_TRUE(Columns(c, QStringLiteral("uzytkownik")).contains(QStringLiteral("skala_okien")));
    const QStringList levels{"podglad", "dodawanie", "edycja", "kasowanie", "wydruk", "wysylanie", "pobieranie"};
    for (const QString& table : {QStringLiteral("uzytkownik_uprawnienie"), QStringLiteral("rola_uprawnienie")}) {
        const QStringList columns = Columns(c, table);
        for (const QString& level : levels)
            EXPECT_TRUE(columns.contains(level)) << table.toStdString() << " " << level.toStdString();
    }
    // A new database already has the final form of the secret column, so there is nothing left to
    // widen.
    EXPECT_TRUE(WideTotpSecretStatements(c).isEmpty());
    // The recorded version is that of the newest step; adding a migration to the module means
    // raising this number.
    EXPECT_EQ(Scalar(c, QStringLiteral("SELECT MAX(wersja) FROM wersja_bazy WHERE modul = 'Uzytkownicy'")).toInt(), 9);
    Repo.CreateSchema(); // nothing pending: no error
}

TEST_F(UserRepository, UpgradeKeepsOldUsersAndExtendsOldGrants)
{
    // The upgrade needs a database of its own, since the fixture's one already has the whole
    // schema.
    TTempDatabase old;
    TDbConnection& c = old.Connection();
    // A database from before the module: only the users' table, with one user.
    Exec(c, QStringLiteral("CREATE TABLE uzytkownik (id INTEGER NOT NULL PRIMARY KEY, login VARCHAR(50) NOT NULL, "
                           "imie_nazwisko VARCHAR(100), email VARCHAR(100), skrot_hasla VARCHAR(128) NOT NULL, "
                           "administrator SMALLINT DEFAULT 0 NOT NULL, aktywny SMALLINT DEFAULT 1 NOT NULL, "
                           "wymagana_zmiana_hasla SMALLINT DEFAULT 0 NOT NULL, uwagi VARCHAR(1000), "
                           "data_utworzenia TIMESTAMP, data_modyfikacji TIMESTAMP, "
                           "data_ostatniego_logowania TIMESTAMP)"));
    Exec(c, QStringLiteral("INSERT INTO uzytkownik (id, login, skrot_hasla, administrator) VALUES (1, 'stary', '")
                + LegacyPasswordDigest(QStringLiteral("stare")) + QStringLiteral("', 1)"));

    // Stops at version 5 to get a database in which the send and receive columns do not exist yet,
    // so that old grants can be planted before the remaining steps run.
    TDbMigrator upToFive;
    RegisterUserMigrations(upToFive, 5);
    QString error;
    ASSERT_TRUE(upToFive.MigrateModule(c, UserMigrationModule, error)) << error.toStdString();
    // Users who were there before the column get the scale 100.
    EXPECT_EQ(Scalar(c, QStringLiteral("SELECT skala_okien FROM uzytkownik WHERE id = 1")).toInt(), 100);
    // Grants made before the send and receive levels existed.
    Exec(c, QStringLiteral("INSERT INTO uzytkownik_uprawnienie (id_uzytkownik, kod_funkcji, podglad, dodawanie) "
                           "VALUES (1, 'A', 1, 1)"));
    Exec(c, QStringLiteral("INSERT INTO uzytkownik_uprawnienie (id_uzytkownik, kod_funkcji, podglad, wydruk) "
                           "VALUES (1, 'B', 1, 1)"));
    Exec(c, QStringLiteral("INSERT INTO rola (id, nazwa) VALUES (1, 'R')"));
    Exec(c, QStringLiteral("INSERT INTO rola_uprawnienie (id_rola, kod_funkcji, podglad, edycja) VALUES (1, 'A', 1, 1)"));

    // A second migrator with the full list continues from the recorded version 5.
    TDbMigrator all;
    RegisterUserMigrations(all);
    ASSERT_TRUE(all.MigrateModule(c, UserMigrationModule, error)) << error.toStdString();
    // The two new columns are added up, so 2 means both granted and 0 neither. Function A had view
    // and add and gets both; B had just view and print and gets none. The role row with view and
    // edit also gets both.
    EXPECT_EQ(Scalar(c, QStringLiteral("SELECT wysylanie + pobieranie FROM uzytkownik_uprawnienie WHERE kod_funkcji = 'A'"))
                  .toInt(),
              2);
    EXPECT_EQ(Scalar(c, QStringLiteral("SELECT wysylanie + pobieranie FROM uzytkownik_uprawnienie WHERE kod_funkcji = 'B'"))
                  .toInt(),
              0);
    EXPECT_EQ(Scalar(c, QStringLiteral("SELECT wysylanie + pobieranie FROM rola_uprawnienie")).toInt(), 2);

    // The old user logs in with the legacy digest, which is replaced on the way.
    TUserRepository repo(c);
    TUser user;
    // Logins are compared without regard to case, passwords are not: "STARY" is accepted here,
    // while "Stare" is refused below.
    EXPECT_EQ(repo.Authenticate(QStringLiteral("STARY"), QStringLiteral("stare"), user), lrSuccess);
    const QString stored = Scalar(c, QStringLiteral("SELECT skrot_hasla FROM uzytkownik WHERE id = 1")).toString();
    EXPECT_TRUE(stored.startsWith(QStringLiteral("pbkdf2-sha256$")));
    // The second login runs against the replaced hash, which proves that the new form was made
    // from the same password.
    EXPECT_EQ(repo.Authenticate(QStringLiteral("stary"), QStringLiteral("stare"), user), lrSuccess);
    EXPECT_EQ(repo.Authenticate(QStringLiteral("stary"), QStringLiteral("Stare"), user), lrWrongPassword);
}

TEST_F(UserRepository, FirstAdministrator)
{
    {
        // The variable is set just inside this block. The login further down still works with that
        // password, so it was taken over when the account was created and is not read again.
        TScopedEnv password(InitialAdminPasswordVariable, QStringLiteral("Początkowe-1").toUtf8());
        EXPECT_TRUE(Repo.EnsureDefaultAdmin());
        // The table is no longer empty, so the second call creates nothing and reports false.
        EXPECT_FALSE(Repo.EnsureDefaultAdmin());
    }

    TUser admin;
    ASSERT_TRUE(Repo.FindByLogin(QStringLiteral("admin"), admin));
    EXPECT_EQ(admin.Id, 1);
    EXPECT_EQ(admin.FullName, QStringLiteral("Administrator"));
    EXPECT_TRUE(admin.IsAdmin);
    EXPECT_TRUE(admin.MustChangePassword);
    EXPECT_EQ(Scalar(Db.Connection(), QStringLiteral("SELECT wymagana_zmiana_hasla FROM uzytkownik")).toInt(), 1);

    TUser logged;
    EXPECT_EQ(Repo.Authenticate(QStringLiteral("Admin"), QStringLiteral("Początkowe-1"), logged), lrSuccess);
    EXPECT_TRUE(logged.MustChangePassword);
    // Changing the password also lifts the duty to change it, which the initial account starts
    // with.
    Repo.ChangePassword(logged.Id, QStringLiteral("nowe"));
    ASSERT_TRUE(Repo.FindById(1, logged));
    EXPECT_FALSE(logged.MustChangePassword);
    EXPECT_TRUE(logged.CheckPassword(QStringLiteral("nowe")));
}

TEST_F(UserRepository, InitialPasswordFallsBackToItsDefault)
{
    // Remembers whether the variable was set at all, not just its value, because set to empty and
    // not set are different states to restore.
    const bool had = qEnvironmentVariableIsSet(InitialAdminPasswordVariable);
    const QByteArray old = qgetenv(InitialAdminPasswordVariable);
    qunsetenv(InitialAdminPasswordVariable);
    EXPECT_EQ(InitialAdminPassword(), QStringLiteral("admin"));
    qputenv(InitialAdminPasswordVariable, "");
    EXPECT_EQ(InitialAdminPassword(), QStringLiteral("admin")); // empty counts as unset
    if (had)
        qputenv(InitialAdminPasswordVariable, old);
    else
        qunsetenv(InitialAdminPasswordVariable);
}

TEST_F(UserRepository, FirstAdministratorNotOverAnyRow)
{
    // The row belongs to an inactive user without administrator rights, and it still prevents the
    // initial account: what counts is whether there are users, not whether one of them could
    // administer.
    TUser inactive = NewUser(QStringLiteral("ktos"));
    inactive.IsActive = false;
    Repo.Save(inactive);
    EXPECT_FALSE(Repo.EnsureDefaultAdmin());
    EXPECT_EQ(Repo.UserCount(), 1);
}

TEST_F(UserRepository, SaveRules)
{
    TUser admin = NewUser(QStringLiteral("Admin"), true);
    TUser other;
    other.Clear();
    // Spaces and case do not make a login different. The message quotes the trimmed login in the
    // letters typed.
    other.Login = QStringLiteral("  aDMIN ");
    other.SetPassword(QStringLiteral("x"));
    EXPECT_EQ(ErrorOf([&] { Repo.Save(other); }), QStringLiteral("Login \"aDMIN\" ma już inny użytkownik."));
    EXPECT_EQ(Repo.UserCount(), 1);

    admin.FullName = QStringLiteral("Główny  administrator");
    // Save writes the cleaned values back into the caller's record, so it matches the stored row
    // without being read again.
    Repo.Save(admin);
    EXPECT_EQ(admin.FullName, QStringLiteral("Główny administrator"));

    const QString only = QStringLiteral(
        "To jedyny aktywny administrator - nie można go wyłączyć ani odebrać mu uprawnień administratora.");
    // The refused changes are made on a copy, so admin keeps describing the stored row and each
    // attempt starts from it.
    TUser changed = admin;
    changed.IsAdmin = false;
    EXPECT_EQ(ErrorOf([&] { Repo.Save(changed); }), only);
    changed = admin;
    changed.IsActive = false;
    EXPECT_EQ(ErrorOf([&] { Repo.Save(changed); }), only);

    NewUser(QStringLiteral("drugi"), true);
    // The record still has IsActive set to false from the refused attempt, so the same save now
    // passes and does switch the account off.
    Repo.Save(changed); // another active administrator exists
    TUser stored;
    ASSERT_TRUE(Repo.FindById(admin.Id, stored));
    EXPECT_FALSE(stored.IsActive);
    // The rule protects the last active administrator. An account that is already inactive takes
    // nothing away when it is saved again, so it must not be stopped.
    stored.Notes = QStringLiteral("nieaktywny administrator może być zmieniany");
    Repo.Save(stored);

    TUser invalid = NewUser(QStringLiteral("jan"));
    invalid.Email = QStringLiteral("jan@");
    EXPECT_EQ(ErrorOf([&] { Repo.Save(invalid); }), QStringLiteral("Nieprawidłowy adres e-mail."));
}

TEST_F(UserRepository, RolesMustExist)
{
    const TUserRole role = NewRole(QStringLiteral("Księgowa"), "INVOICES", {upAdd});
    TUser user = NewUser(QStringLiteral("jan"));
    // One valid and one unknown role: the whole save is refused, and the message names the id that
    // was not found.
    user.RoleIds = {role.Id, 77};
    EXPECT_EQ(ErrorOf([&] { Repo.Save(user); }),
              QStringLiteral("Rola o identyfikatorze 77 nie istnieje - mogła zostać usunięta."));
    user.RoleIds = {role.Id};
    user.CompanyRoles = {{3, 78}};
    EXPECT_EQ(ErrorOf([&] { Repo.Save(user); }),
              QStringLiteral("Rola o identyfikatorze 78 nie istnieje - mogła zostać usunięta."));
    // Neither refused save left a trace; even the valid role from both attempts is absent from the
    // stored user.
    TUser stored;
    ASSERT_TRUE(Repo.FindById(user.Id, stored));
    EXPECT_TRUE(stored.RoleIds.isEmpty());
}

TEST_F(UserRepository, VanishedUserIsReportedWithoutPartialRows)
{
    TUser user = NewUser(QStringLiteral("jan"));
    // Removes the row behind the repository's back, as another program could, while the record in
    // memory keeps its id.
    Exec(Db.Connection(), QStringLiteral("DELETE FROM uzytkownik"));
    user.Permissions.SetPermissions(QStringLiteral("INVOICES"), {upAdd});
    // A record with an id is an update: when its row is gone the save reports that and does not
    // insert the user anew.
    EXPECT_EQ(ErrorOf([&] { Repo.Save(user); }),
              QStringLiteral("Użytkownik o identyfikatorze 1 nie istnieje - mógł zostać usunięty."));
    // The grant set above must not remain as a row without a user.
    EXPECT_EQ(Scalar(Db.Connection(), QStringLiteral("SELECT COUNT(*) FROM uzytkownik_uprawnienie")).toInt(), 0);
    EXPECT_EQ(ErrorOf([&] { Repo.ChangePassword(5, QStringLiteral("x")); }),
              QStringLiteral("Użytkownik o identyfikatorze 5 nie istnieje."));
    EXPECT_EQ(ErrorOf([&] { Repo.SetWindowScale(5, 100); }),
              QStringLiteral("Użytkownik o identyfikatorze 5 nie istnieje."));
}

TEST_F(UserRepository, RelationsAndPermissionsRoundTrip)
{
    const TUserRole global = NewRole(QStringLiteral("Sprzedaż"), "INVOICES", {upPrint});
    const TUserRole local = NewRole(QStringLiteral("Wysyłka"), "INVOICES", {upSend});
    TUser user = NewUser(QStringLiteral("jan"));
    user.Permissions.SetPermissions(QStringLiteral("INVOICES"), {upEdit});
    // Added in lower case and without view, for a function that is not registered. Save keeps it
    // all the same and stores it as LEDGER with the implied view.
    user.Permissions.Add({QStringLiteral("ledger"), {upAdd}});
    // The role is given twice and the companies out of order; both lists come back sorted and
    // without duplicates.
    user.RoleIds = {global.Id, global.Id};
    user.CompanyIds = {4, 2};
    user.CompanyRoles = {{7, local.Id}};
    Repo.Save(user);

    TDbConnection& c = Db.Connection();
    // Packs three columns into one number: view 1 + edit 1 * 10 + add 0 * 100 = 11. View is stored
    // although just edit was set.
    EXPECT_EQ(Scalar(c, QStringLiteral("SELECT podglad + edycja * 10 + dodawanie * 100 FROM uzytkownik_uprawnienie "
                                       "WHERE kod_funkcji = 'INVOICES'"))
                  .toInt(),
              11);
    // A row with all seven levels at 0 is not read back.
    Exec(c, QStringLiteral("INSERT INTO uzytkownik_uprawnienie (id_uzytkownik, kod_funkcji) VALUES (")
                + QString::number(user.Id) + QStringLiteral(", 'PUSTY')"));

    TUser stored;
    ASSERT_TRUE(Repo.FindById(user.Id, stored));
    EXPECT_EQ(stored.Permissions.Count(), 2);
    EXPECT_EQ(stored.Permissions.Get(QStringLiteral("LEDGER")), (TUserPermissions{upView, upAdd}));
    EXPECT_EQ(stored.RoleIds, (TUserRoleIds{global.Id}));
    EXPECT_EQ(stored.CompanyIds, (TUserRoleIds{2, 4}));
    EXPECT_EQ(stored.CompanyRoles, (TUserCompanyRoleArray{{7, local.Id}}));
    // A freshly read user has rights for company 0, which means own grants and global roles: edit
    // from the user, print from the global role, plus view. The send level of the company role is
    // not there yet.
    EXPECT_EQ(stored.PermissionsCompanyId, 0);
    EXPECT_EQ(stored.EffectivePermissions(QStringLiteral("INVOICES")), (TUserPermissions{upView, upEdit, upPrint}));

    // Adds the roles that the user has in company 7, here the one with send, without reading the
    // user again.
    Repo.ApplyCompany(stored, 7);
    EXPECT_EQ(stored.PermissionsCompanyId, 7);
    EXPECT_EQ(stored.EffectivePermissions(QStringLiteral("INVOICES")),
              (TUserPermissions{upView, upEdit, upPrint, upSend}));
    // Company 8 has no role of its own, so the send level from company 7 has to disappear.
    Repo.ApplyCompany(stored, 8);
    EXPECT_FALSE(stored.HasPermission(QStringLiteral("INVOICES"), upSend));
    // ApplyCompany does not check access: neither 7 nor 8 is among the user's companies 2 and 4,
    // yet both were applied. Access is a separate question to CanAccessCompany.
    EXPECT_FALSE(stored.CanAccessCompany(8));
    EXPECT_TRUE(stored.CanAccessCompany(4));
}

TEST_F(UserRepository, ListingAndWindowScale)
{
    for (const char* login : {"celina", "Bartek", "adam", "Łucja", "lena"})
        NewUser(QString::fromUtf8(login));
    QStringList logins;
    for (const TUser& user : Repo.GetUsers(false))
        logins << user.Login;
    // Sorted without regard to case: in plain character order "Bartek" would come first. "Łucja"
    // follows "lena".
    EXPECT_EQ(logins, (QStringList{"adam", "Bartek", "celina", "lena", "Łucja"}));

    TUser lena;
    ASSERT_TRUE(Repo.FindByLogin(QStringLiteral(" LENA "), lena));
    lena.IsActive = false;
    Repo.Save(lena);
    EXPECT_EQ(Repo.GetUsers(true).Count(), 4);
    // Inactive accounts keep their login reserved. The second argument leaves out one user id, so
    // that a user being edited does not collide with itself; 0 leaves out nobody.
    EXPECT_TRUE(Repo.LoginExists(QStringLiteral("Lena"), 0));
    EXPECT_FALSE(Repo.LoginExists(QStringLiteral("Lena"), lena.Id));

    // An unsupported scale is stored as 0 and not refused, whereas 125 below is kept.
    Repo.SetWindowScale(lena.Id, 110);
    EXPECT_EQ(Scalar(Db.Connection(), QStringLiteral("SELECT skala_okien FROM uzytkownik WHERE login = 'lena'")).toInt(), 0);
    Repo.SetWindowScale(lena.Id, 125);
    ASSERT_TRUE(Repo.FindById(lena.Id, lena));
    EXPECT_EQ(lena.WindowScale, 125);
    // A failed search clears the record passed in, so lena no longer holds the earlier user after
    // this line.
    EXPECT_FALSE(Repo.FindById(999, lena));
    EXPECT_EQ(lena.Id, 0);
}

TEST_F(UserRepository, DeleteRulesAndUsageChecks)
{
    TUser admin = NewUser(QStringLiteral("admin"), true);
    Repo.Delete(999); // nothing
    // The check for the last active administrator applies to deletion just as it does to saving.
    EXPECT_EQ(ErrorOf([&] { Repo.Delete(admin.Id); }),
              QStringLiteral("Nie można usunąć jedynego aktywnego administratora."));

    TUser jan = NewUser(QStringLiteral("jan"));
    // Checks are registered on the class under a name, not on Repo, so they outlive this test
    // unless they are removed. A check returns a reason against deletion, or an empty text when
    // the user is not in use. Id 2 is jan, the second user saved.
    TUserRepository::RegisterUsageCheck(QStringLiteral("WMS-terminale"), [](TDbConnection&, int id) {
        return id == 2 ? QStringLiteral("jest operatorem terminali WMS (PIN, sesje)") : QString();
    });
    TUserRepository::RegisterUsageCheck(QStringLiteral("Projekty"), [](TDbConnection&, int id) {
        return id == 2 ? QStringLiteral("prowadzi projekty") : QString();
    });
    // The reasons of both checks are joined with a semicolon in the order of registration.
    EXPECT_EQ(ErrorOf([&] { Repo.Delete(jan.Id); }),
              QStringLiteral("Nie można usunąć użytkownika Użytkownik jan (jan): jest operatorem terminali WMS "
                             "(PIN, sesje); prowadzi projekty. Oznacz konto jako nieaktywne."));
    // The same name in other letters replaces the earlier check instead of adding another, so just
    // the reason about projects is left.
    TUserRepository::RegisterUsageCheck(QStringLiteral("wms-TERMINALE"), [](TDbConnection&, int) { return QString(); });
    EXPECT_EQ(Repo.UsageDescription(jan.Id), QStringLiteral("prowadzi projekty"));
    // Needed here for the deletion further down to pass, and also so that later tests do not meet
    // these checks. Names match without regard to case here too.
    TUserRepository::UnregisterUsageCheck(QStringLiteral("WMS-terminale"));
    TUserRepository::UnregisterUsageCheck(QStringLiteral("PROJEKTY"));
    EXPECT_EQ(Repo.UsageDescription(jan.Id), QString());

    // Gives jan rows in dependent tables, so the deletion has something to clean up besides the
    // user itself.
    QString selector, secret;
    Repo.CreateRememberToken(jan.Id, QStringLiteral("PC"), selector, secret);
    Exec(Db.Connection(), QStringLiteral("INSERT INTO uzytkownik_ustawienie (id_uzytkownik, klucz) VALUES (2, 'x')"));
    Repo.Delete(jan.Id);
    EXPECT_EQ(Repo.UserCount(), 1);
    // Counting whole tables is enough, because the remaining administrator has no rows in them.
    for (const char* table : {"uzytkownik_zapamietanie", "uzytkownik_ustawienie", "uzytkownik_uprawnienie"})
        EXPECT_EQ(Scalar(Db.Connection(), QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt(), 0)
            << table;
}

TEST_F(UserRepository, LoginResults)
{
    TUser jan = NewUser(QStringLiteral("jan"), false, QStringLiteral("tajne"));
    TUser user;
    EXPECT_EQ(Repo.Authenticate(QStringLiteral("nikt"), QStringLiteral("tajne"), user), lrUnknownUser);
    EXPECT_EQ(Repo.Authenticate(QStringLiteral("jan"), QStringLiteral("zle"), user), lrWrongPassword);
    // A failed login leaves an empty record, so no data of the account reaches the caller.
    EXPECT_EQ(user.Id, 0);
    // The two results differ for the program but share one text, so the login window does not
    // reveal whether a login exists.
    EXPECT_EQ(LoginResultMessage(lrUnknownUser), LoginResultMessage(lrWrongPassword));
    EXPECT_EQ(LoginResultMessage(lrWrongPassword), QStringLiteral("Nieprawidłowy login lub hasło."));
    EXPECT_EQ(LoginResultMessage(TLoginResult(9)), QString());

    const QDateTime first = Clock::Now();
    ASSERT_EQ(Repo.Authenticate(QStringLiteral(" JAN "), QStringLiteral("tajne"), user), lrSuccess);
    // There is no earlier login to show the first time. After that, the old value moves to
    // PreviousLoginAt before the new time is written.
    EXPECT_FALSE(user.PreviousLoginAt.isValid());
    EXPECT_EQ(user.LastLoginAt, first);
    // The clock counts in milliseconds, so this is one hour; the second login is therefore stored
    // as ten o'clock.
    Clock::Advance(3600 * 1000);
    ASSERT_EQ(Repo.Authenticate(QStringLiteral("jan"), QStringLiteral("tajne"), user), lrSuccess);
    EXPECT_EQ(user.PreviousLoginAt, first);
    EXPECT_EQ(Scalar(Db.Connection(), QStringLiteral("SELECT data_ostatniego_logowania FROM uzytkownik")).toString(),
              QStringLiteral("2026-03-02 10:00:00.000"));

    jan.IsActive = false;
    NewUser(QStringLiteral("admin"), true);
    Repo.Save(jan);
    // The password is checked before the active flag: a wrong password for the same account gives
    // lrWrongPassword, so only someone who knows the password learns that the account is switched
    // off.
    EXPECT_EQ(Repo.Authenticate(QStringLiteral("jan"), QStringLiteral("tajne"), user), lrInactive);
    EXPECT_EQ(Repo.Authenticate(QStringLiteral("jan"), QStringLiteral("zle"), user), lrWrongPassword);
    EXPECT_EQ(LoginResultMessage(lrInactive),
              QStringLiteral("Konto użytkownika jest nieaktywne. Skontaktuj się z administratorem."));
}

TEST_F(UserRepository, WeakHashIsUpgradedAtLogin)
{
    TUser jan = NewUser(QStringLiteral("jan"));
    // Made with 1000 iterations, fewer than the 2000 set below, which is what marks it as due for
    // replacement.
    const QString weak = HashPasswordWithSalt(QStringLiteral("hasło"), QByteArray(16, 's'), 1000);
    // The iteration count applies to the whole process, so the old value is kept and set again at
    // the end of the test.
    const unsigned saved = PasswordHashIterations();
    SetPasswordHashIterations(2000);
    TDbQuery q(Db.Connection(), QStringLiteral("UPDATE uzytkownik SET skrot_hasla = :h"));
    q.ParamByName(u"h").SetAsString(weak);
    q.ExecSQL();
    TUser user;
    EXPECT_EQ(Repo.Authenticate(QStringLiteral("jan"), QStringLiteral("hasło"), user), lrSuccess);
    const QString stored = Scalar(Db.Connection(), QStringLiteral("SELECT skrot_hasla FROM uzytkownik")).toString();
    EXPECT_TRUE(stored.startsWith(QStringLiteral("pbkdf2-sha256$2000$")));
    // The caller's record carries the new hash as well, not the one read before the replacement.
    EXPECT_EQ(user.PasswordHash, stored);
    SetPasswordHashIterations(saved);
}

TEST_F(UserRepository, RememberedLogins)
{
    TUser jan = NewUser(QStringLiteral("jan"));
    QString selector, secret;
    Repo.CreateRememberToken(jan.Id, QStringLiteral("  Biuro-PC  "), selector, secret);
    // The selector finds the row and the secret proves the right to use it. At two hex digits per
    // byte they are 16 and 32 bytes long.
    EXPECT_EQ(selector.size(), 32);
    EXPECT_EQ(secret.size(), 64);
    EXPECT_EQ(selector, selector.toLower());
    const QString storedHash =
        Scalar(Db.Connection(), QStringLiteral("SELECT skrot_klucza FROM uzytkownik_zapamietanie")).toString();
    // Just a hash of the secret is stored, so the database alone is not enough to log in with a
    // remembered login.
    EXPECT_EQ(storedHash, RememberKeyHash(secret));
    EXPECT_NE(storedHash, secret);

    // The day counts below are multiplied as qint64, because 29 * 24 * 3600 * 1000 = 2505600000
    // milliseconds is more than a 32-bit int can hold.
    TUser user;
    // 29 days later, from the same workstation written differently.
    Clock::Advance(qint64(29) * 24 * 3600 * 1000);
    EXPECT_EQ(Repo.AuthenticateToken(selector, secret, QStringLiteral("biuro-pc"), user), lrSuccess);
    EXPECT_EQ(user.Id, jan.Id);
    // Each successful use starts a new period of 30 days: used on day 29, the login is now valid
    // until day 59 and not day 30.
    EXPECT_EQ(Scalar(Db.Connection(), QStringLiteral("SELECT wazny_do FROM uzytkownik_zapamietanie")).toString(),
              QStringLiteral("2026-04-30 09:00:00.000"));
    // 31 days after that use: expired and gone.
    Clock::Advance(qint64(31) * 24 * 3600 * 1000);
    EXPECT_EQ(Repo.AuthenticateToken(selector, secret, QStringLiteral("Biuro-PC"), user), lrRememberExpired);
    EXPECT_EQ(Repo.RememberTokenCount(jan.Id), 0);

    struct TCase {
        const char* Name;
        // Derives the secret to be offered from the real one, which is known only after the token
        // has been created inside the loop.
        std::function<QString(const QString&)> Secret;
        QString Station;
    };
    const std::vector<TCase> refused{
        {"other workstation", [](const QString& s) { return s; }, QStringLiteral("Dom")},
        {"secret in upper case", [](const QString& s) { return s.toUpper(); }, QStringLiteral("Biuro-PC")},
        {"one digit off",
         [](const QString& s) { return s.left(63) + (s.endsWith(u'0') ? u'1' : u'0'); }, QStringLiteral("Biuro-PC")},
    };
    for (const TCase& c : refused) {
        // A new token is needed for each case, because a wrong secret or workstation with a known
        // selector deletes the row. A single failed attempt therefore ends the remembered login.
        Repo.CreateRememberToken(jan.Id, QStringLiteral("Biuro-PC"), selector, secret);
        EXPECT_EQ(Repo.AuthenticateToken(selector, c.Secret(secret), c.Station, user), lrRememberExpired) << c.Name;
        EXPECT_EQ(user.Id, 0) << c.Name;
        EXPECT_EQ(Repo.RememberTokenCount(jan.Id), 0) << c.Name;
    }

    Repo.CreateRememberToken(jan.Id, QStringLiteral("Biuro-PC"), selector, secret);
    // An unknown selector points to no row and a blank secret is turned away as well; in both
    // cases the existing token survives, unlike in the cases above.
    EXPECT_EQ(Repo.AuthenticateToken(QStringLiteral("0123"), secret, QStringLiteral("Biuro-PC"), user), lrRememberExpired);
    EXPECT_EQ(Repo.AuthenticateToken(selector, QStringLiteral("  "), QStringLiteral("Biuro-PC"), user), lrRememberExpired);
    EXPECT_EQ(Repo.RememberTokenCount(jan.Id), 1);

    // An inactive account keeps its remembered login row but cannot use it.
    Exec(Db.Connection(), QStringLiteral("UPDATE uzytkownik SET aktywny = 0"));
    EXPECT_EQ(Repo.AuthenticateToken(selector, secret, QStringLiteral("Biuro-PC"), user), lrInactive);
    EXPECT_EQ(Repo.RememberTokenCount(jan.Id), 1);
}

TEST_F(UserRepository, PasswordChangesEndRememberedLoginsAndTrustedComputers)
{
    TUser jan = NewUser(QStringLiteral("jan"));
    QString selector, secret;
    // Prepares one remembered login and one trusted computer. The second is inserted directly with
    // a random selector, so that repeated calls do not produce the same one, and with an expiry
    // far ahead.
    const auto remember = [&] {
        Repo.CreateRememberToken(jan.Id, QStringLiteral("PC"), selector, secret);
        Exec(Db.Connection(),
             QStringLiteral("INSERT INTO uzytkownik_totp_zaufane (id_uzytkownik, selektor, skrot_klucza, wazny_do) "
                            "VALUES (%1, '%2', 'x', '2030-01-01 00:00:00.000')")
                 .arg(jan.Id)
                 .arg(RandomHexToken(16)));
    };
    const auto trusted = [&] {
        return Scalar(Db.Connection(), QStringLiteral("SELECT COUNT(*) FROM uzytkownik_totp_zaufane")).toInt();
    };

    remember();
    jan.Notes = QStringLiteral("inne zmiany zostawiają zapamiętanie");
    // The password hash is unchanged here, so saving other fields must leave both rows alone.
    Repo.Save(jan);
    EXPECT_EQ(Repo.RememberTokenCount(jan.Id), 1);
    EXPECT_EQ(trusted(), 1);

    // A password set in the record and written by Save has the same effect as ChangePassword
    // further down.
    jan.SetPassword(QStringLiteral("nowe"));
    Repo.Save(jan);
    EXPECT_EQ(Repo.RememberTokenCount(jan.Id), 0);
    EXPECT_EQ(trusted(), 0);

    remember();
    Repo.ChangePassword(jan.Id, QStringLiteral("jeszcze nowsze"));
    EXPECT_EQ(Repo.RememberTokenCount(jan.Id), 0);
    EXPECT_EQ(trusted(), 0);

    // Inside a caller's transaction that is rolled back, neither happens.
    remember();
    {
        // ChangePassword takes part in the caller's transaction, so the rollback undoes the new
        // hash and the removal of the tokens together. Otherwise the remembered login would be
        // lost although the old password still applies.
        TDbTransaction transaction(Db.Connection());
        Repo.ChangePassword(jan.Id, QStringLiteral("wycofane"));
        transaction.Rollback();
    }
    EXPECT_EQ(Repo.RememberTokenCount(jan.Id), 1);
    TUser user;
    EXPECT_EQ(Repo.Authenticate(QStringLiteral("jan"), QStringLiteral("jeszcze nowsze"), user), lrSuccess);

    NewUser(QStringLiteral("admin"), true);
    jan.IsActive = false;
    // The record still holds the hash from before the last ChangePassword. Reading it again leaves
    // the deactivation as the only change, so the end of the remembered login can be put down to
    // that.
    Repo.FindById(jan.Id, jan);
    jan.IsActive = false;
    Repo.Save(jan);
    EXPECT_EQ(Repo.RememberTokenCount(jan.Id), 0);
}

TEST_F(UserRepository, TwoProgramsOnOneDatabase)
{
    // A second connection to the same database stands for another running program.
    auto other = Db.OpenAnother();
    TUserRepository there(*other);
    TUser jan = NewUser(QStringLiteral("jan"), false, QStringLiteral("pierwsze"));
    QString selector, secret;
    Repo.CreateRememberToken(jan.Id, QStringLiteral("PC-1"), selector, secret);

    TUser user;
    EXPECT_EQ(there.Authenticate(QStringLiteral("jan"), QStringLiteral("pierwsze"), user), lrSuccess);
    there.ChangePassword(jan.Id, QStringLiteral("drugie"));
    // The password was changed through the other repository, and this one has to refuse its own
    // token at once. That works only if the state is read from the database on each login and not
    // kept in the object.
    EXPECT_EQ(Repo.AuthenticateToken(selector, secret, QStringLiteral("PC-1"), user), lrRememberExpired);
    EXPECT_EQ(Repo.Authenticate(QStringLiteral("jan"), QStringLiteral("drugie"), user), lrSuccess);
}

TEST_F(UserRepository, Roles)
{
    TUserRole role = NewRole(QStringLiteral("  Księgowa   główna "), "INVOICES", {upPrint});
    EXPECT_EQ(role.Id, 1);
    EXPECT_EQ(role.Name, QStringLiteral("Księgowa główna"));
    // Packs two columns into one number, 1 * 10 + 1 = 11: print was granted and view was stored
    // with it.
    EXPECT_EQ(Scalar(Db.Connection(), QStringLiteral("SELECT podglad * 10 + wydruk FROM rola_uprawnienie")).toInt(), 11);

    TUserRole twin;
    twin.Clear();
    // Role names are compared after cleaning up spaces and without regard to case, Polish letters
    // included. The message shows the cleaned name in the letters typed.
    twin.Name = QStringLiteral("KSIĘGOWA  GŁÓWNA");
    EXPECT_EQ(ErrorOf([&] { Repo.SaveRole(twin); }), QStringLiteral("Rola \"KSIĘGOWA GŁÓWNA\" już istnieje."));
    role.Name = QStringLiteral("księgowa główna");
    Repo.SaveRole(role); // its own name in other letters
    TUserRole stored;
    ASSERT_TRUE(Repo.FindRole(role.Id, stored));
    EXPECT_EQ(stored.Name, QStringLiteral("księgowa główna"));
    // The assignment empties the variable and passes it on in one step, since SaveRole needs a
    // variable that it can change and not a temporary.
    EXPECT_EQ(ErrorOf([&] { Repo.SaveRole(twin = TUserRole{}); }), QStringLiteral("Podaj nazwę roli."));

    TUserRole gone = NewRole(QStringLiteral("Tymczasowa"), "INVOICES", {upView});
    Repo.DeleteRole(gone.Id);
    gone.Description = QStringLiteral("zmiana");
    // As with users, saving a role whose row is gone is an error and does not create it again. The
    // id is 2 because the refused roles above used up none.
    EXPECT_EQ(ErrorOf([&] { Repo.SaveRole(gone); }),
              QStringLiteral("Rola o identyfikatorze 2 nie istnieje - mogła zostać usunięta."));
    EXPECT_FALSE(Repo.FindRole(gone.Id, stored));
    Repo.DeleteRole(99); // nothing

    TUserRole inactive = NewRole(QStringLiteral("Archiwum"), "INVOICES", {upDelete});
    inactive.IsActive = false;
    Repo.SaveRole(inactive);
    EXPECT_EQ(Repo.GetRoles(false).Count(), 2);
    EXPECT_EQ(Repo.GetRoles(true).Count(), 1);
    // Roles come back ordered by name, so the one created last is first here.
    EXPECT_EQ(Repo.GetRoles(false)[0].Name, QStringLiteral("Archiwum"));

    TUser zofia = NewUser(QStringLiteral("zofia"));
    TUser adam = NewUser(QStringLiteral("adam"));
    // An inactive role can still be assigned. Save also works out the role rights in the record
    // again, so they can be asked for below without reading the user back.
    zofia.RoleIds = {role.Id, inactive.Id};
    Repo.Save(zofia);
    EXPECT_FALSE(zofia.HasPermission(QStringLiteral("INVOICES"), upDelete)); // inactive role grants nothing
    EXPECT_TRUE(zofia.HasPermission(QStringLiteral("INVOICES"), upPrint));
    // The same role in two companies. The user is still named once below, and roles held in just a
    // company count as use like global ones do.
    adam.CompanyRoles = {{5, role.Id}, {6, role.Id}};
    Repo.Save(adam);
    // Sorted by name: adam comes first although zofia was saved earlier.
    EXPECT_EQ(Repo.RoleUserNames(role.Id), QStringLiteral("Użytkownik adam (adam), Użytkownik zofia (zofia)"));
    EXPECT_EQ(ErrorOf([&] { Repo.DeleteRole(role.Id); }),
              QStringLiteral("Rolę \"księgowa główna\" mają użytkownicy: Użytkownik adam (adam), Użytkownik zofia "
                             "(zofia). Odbierz ją użytkownikom albo oznacz rolę jako nieaktywną."));
    // The refused deletion left the role in place.
    EXPECT_TRUE(Repo.FindRole(role.Id, stored));
}

} // namespace
