// The schema of user accounts: the migration module "Uzytkownicy".
#include "core/users/UserSchema.h"

#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "platform/db/DbConnection.h"

namespace vendaro {

namespace {

// Width of the TOTP secret columns: the Base64 text of the encrypted form of a
// 32-character key is 116 characters; room is left for a longer format.
constexpr int ProtectedSecretLength = 256;

QString Varchar(TDbConnection& c, int length)
{
    return SqlVarcharType(c, length);
}

// Returns text that begins with a comma, so it is appended straight after a finished column
// definition: ", podglad SMALLINT DEFAULT 0 NOT NULL, dodawanie ..." where the small integer type
// is SMALLINT. A level not named in an INSERT becomes 0.
QString LevelColumns(TDbConnection& c, bool withTransfer)
{
    const QString smallint = SqlSmallIntType(c);
    QString columns;
    // Steps 1 and 3 pass false, because step 6 adds wysylanie and pobieranie with ALTER TABLE.
    // Creating them earlier would make that ALTER fail on a column that already exists.
    const QStringList names = withTransfer
        ? QStringList{"podglad", "dodawanie", "edycja", "kasowanie", "wydruk", "wysylanie", "pobieranie"}
        : QStringList{"podglad", "dodawanie", "edycja", "kasowanie", "wydruk"};
    for (const QString& name : names)
        columns += QStringLiteral(", ") + name + u' ' + smallint + QStringLiteral(" DEFAULT 0 NOT NULL");
    return columns;
}

// The table as step 1 leaves it; skala_okien comes with step 2. The id is a plain integer key and
// not an identity, so whoever inserts a user must supply it. A column added here would reach only
// databases that create the table afresh, so a new column belongs in a new step.
void CreateUserTable(TDbConnection& c)
{
    const QString smallint = SqlSmallIntType(c);
    const QString stamp = SqlDateTimeType(c);
    c.ExecDirect(QStringLiteral("CREATE TABLE uzytkownik (id ") + SqlIntegerType(c)
                 + QStringLiteral(" NOT NULL PRIMARY KEY, login ") + Varchar(c, 50) + QStringLiteral(" NOT NULL, ")
                 + QStringLiteral("imie_nazwisko ") + Varchar(c, 100) + QStringLiteral(", email ") + Varchar(c, 100)
                 + QStringLiteral(", skrot_hasla ") + Varchar(c, 128) + QStringLiteral(" NOT NULL, administrator ")
                 + smallint + QStringLiteral(" DEFAULT 0 NOT NULL, aktywny ") + smallint
                 + QStringLiteral(" DEFAULT 1 NOT NULL, wymagana_zmiana_hasla ") + smallint
                 + QStringLiteral(" DEFAULT 0 NOT NULL, uwagi ") + Varchar(c, 1000) + QStringLiteral(", data_utworzenia ")
                 + stamp + QStringLiteral(", data_modyfikacji ") + stamp
                 + QStringLiteral(", data_ostatniego_logowania ") + stamp
                 + QStringLiteral(", CONSTRAINT uq_uzytkownik_login UNIQUE (login))"));
}

// One row per user and function code, kept so by uq_uzytkownik_uprawnienie. The rows go with the
// user through the cascade.
void CreateUserPermissionTable(TDbConnection& c)
{
    c.ExecDirect(QStringLiteral("CREATE TABLE uzytkownik_uprawnienie (id ") + SqlIdentityPrimaryKey(c)
                 + QStringLiteral(", id_uzytkownik ") + SqlIntegerType(c) + QStringLiteral(" NOT NULL, kod_funkcji ")
                 + Varchar(c, 50) + QStringLiteral(" NOT NULL") + LevelColumns(c, false)
                 + QStringLiteral(", CONSTRAINT uq_uzytkownik_uprawnienie UNIQUE (id_uzytkownik, kod_funkcji)"
                                  ", CONSTRAINT fk_uzytkownik_uprawnienie_uzytkownik FOREIGN KEY (id_uzytkownik) "
                                  "REFERENCES uzytkownik (id) ON DELETE CASCADE)"));
}

// Step 1: the only step that looks for tables made before the module existed.
void Step1Users(TDbConnection& c)
{
    // Each table is tested by itself, so a database that has only uzytkownik still gets the
    // permission table. A table that is found is taken as it is; its columns are not compared.
    if (!TableExists(c, QStringLiteral("uzytkownik")))
        CreateUserTable(c);
    // Second, because its foreign key refers to uzytkownik.
    if (!TableExists(c, QStringLiteral("uzytkownik_uprawnienie")))
        CreateUserPermissionTable(c);
}

// Creates rola first, since the two tables after it refer to it. It also needs uzytkownik from
// step 1.
void Step3Roles(TDbConnection& c)
{
    const QString integer = SqlIntegerType(c);
    const QString stamp = SqlDateTimeType(c);
    // The id is not an identity: TUserRepository::SaveRole numbers the roles itself. The unique
    // name backs the duplicate check made there and applies to inactive roles too.
    c.ExecDirect(QStringLiteral("CREATE TABLE rola (id ") + integer + QStringLiteral(" NOT NULL PRIMARY KEY, nazwa ")
                 + Varchar(c, 100) + QStringLiteral(" NOT NULL, opis ") + Varchar(c, 500) + QStringLiteral(", aktywny ")
                 + SqlSmallIntType(c) + QStringLiteral(" DEFAULT 1 NOT NULL, data_utworzenia ") + stamp
                 + QStringLiteral(", data_modyfikacji ") + stamp
                 + QStringLiteral(", CONSTRAINT uq_rola_nazwa UNIQUE (nazwa))"));
    // Has the same shape as uzytkownik_uprawnienie, with the role as owner. Step 6 relies on this
    // by altering both tables with the same statements.
    c.ExecDirect(QStringLiteral("CREATE TABLE rola_uprawnienie (id ") + SqlIdentityPrimaryKey(c)
                 + QStringLiteral(", id_rola ") + integer + QStringLiteral(" NOT NULL, kod_funkcji ") + Varchar(c, 50)
                 + QStringLiteral(" NOT NULL") + LevelColumns(c, false)
                 + QStringLiteral(", CONSTRAINT uq_rola_uprawnienie UNIQUE (id_rola, kod_funkcji)"
                                  ", CONSTRAINT fk_rola_uprawnienie_rola FOREIGN KEY (id_rola) REFERENCES rola (id) "
                                  "ON DELETE CASCADE)"));
    // The two foreign keys differ on purpose of use: deleting a user removes the assignments,
    // while deleting a role that is still assigned is refused. TUserRepository::DeleteRole checks
    // for holders before it gets that far.
    c.ExecDirect(QStringLiteral("CREATE TABLE uzytkownik_rola (id ") + SqlIdentityPrimaryKey(c)
                 + QStringLiteral(", id_uzytkownik ") + integer + QStringLiteral(" NOT NULL, id_rola ") + integer
                 + QStringLiteral(" NOT NULL, CONSTRAINT uq_uzytkownik_rola UNIQUE (id_uzytkownik, id_rola)"
                                  ", CONSTRAINT fk_uzytkownik_rola_uzytkownik FOREIGN KEY (id_uzytkownik) "
                                  "REFERENCES uzytkownik (id) ON DELETE CASCADE"
                                  ", CONSTRAINT fk_uzytkownik_rola_rola FOREIGN KEY (id_rola) REFERENCES rola (id))"));
    // The index behind uq_uzytkownik_rola starts with id_uzytkownik and does not help a search by
    // role alone, such as the one in TUserRepository::RoleUserNames.
    c.ExecDirect(QStringLiteral("CREATE INDEX ix_uzytkownik_rola_rola ON uzytkownik_rola (id_rola)"));
}

// Only selektor is unique, so one user can have several rows, for example one for each computer.
// wazny_do is required, so a row cannot be stored without an end date.
void Step4RememberedLogins(TDbConnection& c)
{
    const QString stamp = SqlDateTimeType(c);
    c.ExecDirect(QStringLiteral("CREATE TABLE uzytkownik_zapamietanie (id ") + SqlIdentityPrimaryKey(c)
                 + QStringLiteral(", id_uzytkownik ") + SqlIntegerType(c) + QStringLiteral(" NOT NULL, selektor ")
                 + Varchar(c, 32) + QStringLiteral(" NOT NULL, skrot_klucza ") + Varchar(c, 64)
                 + QStringLiteral(" NOT NULL, stanowisko ") + Varchar(c, 100) + QStringLiteral(", utworzono ") + stamp
                 + QStringLiteral(", wazny_do ") + stamp + QStringLiteral(" NOT NULL, ostatnie_uzycie ") + stamp
                 + QStringLiteral(", CONSTRAINT uq_uzytkownik_zapamietanie UNIQUE (selektor)"
                                  ", CONSTRAINT fk_uzytkownik_zapamietanie_uzytkownik FOREIGN KEY (id_uzytkownik) "
                                  "REFERENCES uzytkownik (id) ON DELETE CASCADE)"));
    // Serves searches by user and the cascade when a user is deleted; the unique index covers
    // selektor alone.
    c.ExecDirect(
        QStringLiteral("CREATE INDEX ix_uzytkownik_zapamietanie_uzytk ON uzytkownik_zapamietanie (id_uzytkownik)"));
}

// Adds the company to both relations of a user. id_firma has no foreign key in either table, so
// the database does not check it against a table of companies and removes nothing here when a
// company goes.
void Step5Companies(TDbConnection& c)
{
    const QString integer = SqlIntegerType(c);
    c.ExecDirect(QStringLiteral("CREATE TABLE uzytkownik_firma (id ") + SqlIdentityPrimaryKey(c)
                 + QStringLiteral(", id_uzytkownik ") + integer + QStringLiteral(" NOT NULL, id_firma ") + integer
                 + QStringLiteral(" NOT NULL, CONSTRAINT uq_uzytkownik_firma UNIQUE (id_uzytkownik, id_firma)"
                                  ", CONSTRAINT fk_uzytkownik_firma_uzytkownik FOREIGN KEY (id_uzytkownik) "
                                  "REFERENCES uzytkownik (id) ON DELETE CASCADE)"));
    // The company is part of the unique key: user 7 may hold role 2 in companies 1 and 3 as two
    // rows, but a second row for 7, 2, 1 is refused. As in uzytkownik_rola, the user cascades and
    // the role does not.
    c.ExecDirect(QStringLiteral("CREATE TABLE uzytkownik_rola_firma (id ") + SqlIdentityPrimaryKey(c)
                 + QStringLiteral(", id_uzytkownik ") + integer + QStringLiteral(" NOT NULL, id_rola ") + integer
                 + QStringLiteral(" NOT NULL, id_firma ") + integer
                 + QStringLiteral(" NOT NULL, CONSTRAINT uq_uzytkownik_rola_firma UNIQUE (id_uzytkownik, id_rola, "
                                  "id_firma), CONSTRAINT fk_uzytkownik_rola_firma_uzytk FOREIGN KEY (id_uzytkownik) "
                                  "REFERENCES uzytkownik (id) ON DELETE CASCADE"
                                  ", CONSTRAINT fk_uzytkownik_rola_firma_rola FOREIGN KEY (id_rola) "
                                  "REFERENCES rola (id))"));
    // Lets RoleUserNames find the holders by role, as the unique index starts with the user.
    c.ExecDirect(QStringLiteral("CREATE INDEX ix_uzytkownik_rola_firma_rola ON uzytkownik_rola_firma (id_rola)"));
}

// Returns plain statements instead of running them, because the same text works on SQL Server and
// SQLite: ADD without the word COLUMN is accepted by both. The result is four ALTERs followed by
// two UPDATEs.
TSqlStatements Step6Transfer()
{
    TSqlStatements statements;
    for (const char* table : {"uzytkownik_uprawnienie", "rola_uprawnienie"})
        for (const char* column : {"wysylanie", "pobieranie"})
            statements << QStringLiteral("ALTER TABLE %1 ADD %2 SMALLINT DEFAULT 0 NOT NULL")
                              .arg(QLatin1String(table), QLatin1String(column));
    // Fills the new columns for rows that already exist, so it must follow the ALTERs. A row with
    // dodawanie 0 and edycja 1 gets both new levels; a row with podglad alone keeps the default 0.
    // The statements stay separate, since SQL Server would reject a batch that uses a column added
    // in that same batch.
    for (const char* table : {"uzytkownik_uprawnienie", "rola_uprawnienie"})
        statements << QStringLiteral("UPDATE %1 SET wysylanie = 1, pobieranie = 1 WHERE dodawanie = 1 OR edycja = 1")
                          .arg(QLatin1String(table));
    return statements;
}

// Creates one state row per user, plus two tables that may hold many rows per user. All three
// refer to uzytkownik with a cascade, so deleting the user clears them.
void Step7TwoFactor(TDbConnection& c)
{
    const QString integer = SqlIntegerType(c);
    const QString smallint = SqlSmallIntType(c);
    const QString stamp = SqlDateTimeType(c);
    // The unique id_uzytkownik allows a single row per user. Both secret columns may be NULL, so a
    // row can exist before either is set. Their 64 characters are the width of this step; step 9
    // widens them on SQL Server.
    c.ExecDirect(QStringLiteral("CREATE TABLE uzytkownik_totp (id ") + SqlIdentityPrimaryKey(c)
                 + QStringLiteral(", id_uzytkownik ") + integer + QStringLiteral(" NOT NULL, sekret ") + Varchar(c, 64)
                 + QStringLiteral(", sekret_nowy ") + Varchar(c, 64) + QStringLiteral(", wlaczone ") + smallint
                 + QStringLiteral(" DEFAULT 0 NOT NULL, wymagane ") + smallint
                 + QStringLiteral(" DEFAULT 0 NOT NULL, ostatni_krok ") + integer
                 + QStringLiteral(" DEFAULT 0 NOT NULL, bledy ") + smallint
                 + QStringLiteral(" DEFAULT 0 NOT NULL, blokada_do ") + stamp + QStringLiteral(", data_wlaczenia ")
                 + stamp + QStringLiteral(", data_modyfikacji ") + stamp
                 + QStringLiteral(", CONSTRAINT uq_uzytkownik_totp UNIQUE (id_uzytkownik)"
                                  ", CONSTRAINT fk_uzytkownik_totp_uzytkownik FOREIGN KEY (id_uzytkownik) "
                                  "REFERENCES uzytkownik (id) ON DELETE CASCADE)"));
    // uzyty is a nullable date, so a code is stored first and can be stamped later without
    // deleting its row.
    c.ExecDirect(QStringLiteral("CREATE TABLE uzytkownik_totp_kod (id ") + SqlIdentityPrimaryKey(c)
                 + QStringLiteral(", id_uzytkownik ") + integer + QStringLiteral(" NOT NULL, skrot_kodu ")
                 + Varchar(c, 64) + QStringLiteral(" NOT NULL, uzyty ") + stamp
                 + QStringLiteral(", CONSTRAINT fk_uzytkownik_totp_kod_uzytk FOREIGN KEY (id_uzytkownik) "
                                  "REFERENCES uzytkownik (id) ON DELETE CASCADE)"));
    c.ExecDirect(QStringLiteral("CREATE INDEX ix_uzytkownik_totp_kod_uzytk ON uzytkownik_totp_kod (id_uzytkownik)"));
    // Follows uzytkownik_zapamietanie of step 4, without ostatnie_uzycie: found by the unique
    // selektor, with a required wazny_do.
    c.ExecDirect(QStringLiteral("CREATE TABLE uzytkownik_totp_zaufane (id ") + SqlIdentityPrimaryKey(c)
                 + QStringLiteral(", id_uzytkownik ") + integer + QStringLiteral(" NOT NULL, selektor ")
                 + Varchar(c, 32) + QStringLiteral(" NOT NULL, skrot_klucza ") + Varchar(c, 64)
                 + QStringLiteral(" NOT NULL, stanowisko ") + Varchar(c, 100) + QStringLiteral(", utworzono ") + stamp
                 + QStringLiteral(", wazny_do ") + stamp
                 + QStringLiteral(" NOT NULL, CONSTRAINT uq_uzytkownik_totp_zaufane UNIQUE (selektor)"
                                  ", CONSTRAINT fk_uzytkownik_totp_zauf_uzytk FOREIGN KEY (id_uzytkownik) "
                                  "REFERENCES uzytkownik (id) ON DELETE CASCADE)"));
    c.ExecDirect(
        QStringLiteral("CREATE INDEX ix_uzytkownik_totp_zauf_uzytk ON uzytkownik_totp_zaufane (id_uzytkownik)"));
}

// One value per user and key, so saving a setting again must update the row or replace it. No
// further index is needed for reading a user's settings, because the unique one begins with
// id_uzytkownik.
void Step8Settings(TDbConnection& c)
{
    c.ExecDirect(QStringLiteral("CREATE TABLE uzytkownik_ustawienie (id ") + SqlIdentityPrimaryKey(c)
                 + QStringLiteral(", id_uzytkownik ") + SqlIntegerType(c) + QStringLiteral(" NOT NULL, klucz ")
                 + Varchar(c, 200) + QStringLiteral(" NOT NULL, wartosc ") + SqlLongTextType(c)
                 + QStringLiteral(", data_modyfikacji ") + SqlDateTimeType(c)
                 + QStringLiteral(", CONSTRAINT uq_uzytkownik_ustawienie UNIQUE (id_uzytkownik, klucz)"
                                  ", CONSTRAINT fk_uzytkownik_ustawienie_uzytk FOREIGN KEY (id_uzytkownik) "
                                  "REFERENCES uzytkownik (id) ON DELETE CASCADE)"));
}

// The encrypted TOTP secrets need more room than the 64 characters of step 7.
// SQLite does not enforce a VARCHAR length, so only SQL Server changes.
void Step9WideSecrets(TDbConnection& c)
{
    // The list is empty on SQLite, so the step does nothing there.
    for (const QString& statement : WideTotpSecretStatements(c))
        c.ExecDirect(statement);
}

} // namespace

QStringList WideTotpSecretStatements(const TDbConnection& connection)
{
    if (!IsSqlServerConnection(connection))
        return {};
    const QString type = SqlVarcharType(connection, ProtectedSecretLength);
    // NULL is spelled out because ALTER COLUMN on SQL Server sets the nullability anew; both
    // columns must go on accepting rows without a secret.
    return {QStringLiteral("ALTER TABLE uzytkownik_totp ALTER COLUMN sekret ") + type + QStringLiteral(" NULL"),
            QStringLiteral("ALTER TABLE uzytkownik_totp ALTER COLUMN sekret_nowy ") + type + QStringLiteral(" NULL")};
}

void RegisterUserMigrations()
{
    RegisterUserMigrations(TDbMigrator::Global());
}

// Steps above lastVersion are left out: 5 registers steps 1 to 5. The default of 1000 lies above
// the highest step, so all of them are registered.
void RegisterUserMigrations(TDbMigrator& migrator, int lastVersion)
{
    // The whole module is skipped once it is known. After a call with lastVersion 5, a later call
    // with 9 on the same migrator adds nothing.
    if (migrator.HasModule(UserMigrationModule))
        return;
    // Two ways to register a step: proc for a function that builds its SQL from the types of the
    // connection, common for fixed statements that suit both databases.
    const auto proc = [&](int version, const QString& description, TDbMigrationProc step) {
        if (version <= lastVersion)
            migrator.AddProc(UserMigrationModule, version, description, std::move(step));
    };
    const auto common = [&](int version, const QString& description, const TSqlStatements& statements) {
        if (version <= lastVersion)
            migrator.AddCommon(UserMigrationModule, version, description, statements);
    };
    // The numbers follow the dependencies: step 6 alters tables of steps 1 and 3, and step 9 a
    // table of step 7. A new step takes the next free number at the end.
    proc(1, QStringLiteral("Tabele użytkowników i uprawnień"), &Step1Users);
    common(2, QStringLiteral("Skala okien użytkownika"),
           {QStringLiteral("ALTER TABLE uzytkownik ADD skala_okien SMALLINT DEFAULT 100 NOT NULL")});
    proc(3, QStringLiteral("Role użytkowników (nazwane zestawy uprawnień)"), &Step3Roles);
    proc(4, QStringLiteral("Zapamiętane logowanie na komputerze"), &Step4RememberedLogins);
    proc(5, QStringLiteral("Firmy użytkownika i role w firmie"), &Step5Companies);
    // Called here, unlike the steps passed by address, so the list is built at registration even
    // when lastVersion leaves the step out.
    common(6, QStringLiteral("Uprawnienia: wysyłka i pobieranie"), Step6Transfer());
    proc(7, QStringLiteral("Logowanie dwuetapowe (kod z aplikacji)"), &Step7TwoFactor);
    proc(8, QStringLiteral("Ustawienia użytkownika (przypięte okna, zakładka)"), &Step8Settings);
    proc(9, QStringLiteral("Logowanie dwuetapowe: szersze kolumny zaszyfrowanych kluczy"), &Step9WideSecrets);
}

} // namespace vendaro
