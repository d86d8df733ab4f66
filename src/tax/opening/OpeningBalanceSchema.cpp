/*
 * Defines the tables of the opening data and brings a database up to them. The statements are
 * grouped into numbered migration steps, the first for the opening data and turnovers, the second
 * for the KPiR state with its rates. Registration hands the steps to the global migrator, and
 * EnsureOpeningBalanceTables registers them, then migrates the company module before this one,
 * because the tables refer to firma.
 */
#include "tax/opening/OpeningBalanceSchema.h"

#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "masterdata/company/CompanyRepository.h"
#include "tax/opening/OpeningBalance.h"

#include <mutex>

namespace vendaro {

namespace {

// The texts contain Polish letters, so they are converted explicitly from UTF-8.
QString T(const char* text) { return QString::fromUtf8(text); }

const char* kStep1 =
    "Dane początkowe firmy (przejście w trakcie roku): dzień przejścia, nadwyżka VAT, obroty lat poprzednich";
const char* kStep2 = "Dane początkowe: stan KPiR i ewidencji przychodów roku przejścia";

// Who wrote a row and when: the same three columns in every table but the rates.
QString AuditColumns(const TDbConnection& c)
{
    const QString stamp = SqlDateTimeType(c);
    return T("zmienil ") + SqlVarcharType(c, 50) + T(", data_utworzenia ") + stamp + T(", data_modyfikacji ")
           + stamp;
}

void RunStep(TDbConnection& connection, int step)
{
    // The provider is checked here as well, because a migrator can run the step without a
    // repository having been created. The refusal comes before the first statement.
    if (!IsOpeningBalanceProvider(ConnectionProviderName(connection)))
        throw EOpeningBalanceError(Format(T("Dane początkowe są obsługiwane w bazach SQL Server i SQLite (wybrano: %s)."),
                                          ConnectionProviderName(connection)));
    // Statements run in list order, and in the second step the rate table must follow the state
    // table it references.
    for (const QString& sql : OpeningBalanceSchemaStatements(connection, step))
        connection.ExecDirect(sql);
}

} // namespace

bool IsOpeningBalanceProvider(const QString& provider)
{
    return provider.compare(T("SQL Server"), Qt::CaseInsensitive) == 0
           || provider.compare(T("SQLite"), Qt::CaseInsensitive) == 0;
}

QStringList OpeningBalanceSchemaStatements(const TDbConnection& c, int step)
{
    // The key and date types come from helpers that look at the connection, which lets one set of
    // statements serve both databases.
    const QString key = T("id ") + SqlIdentityPrimaryKey(c);
    const QString amount = T(" DECIMAL(15,2) DEFAULT 0 NOT NULL");
    QStringList s;
    if (step == 1) {
        // The unique company id is what allows the repository to look the row up by company and
        // expect at most one.
        s << T("CREATE TABLE stan_poczatkowy (") + key + T(", id_firma INTEGER NOT NULL, data_przejscia ")
                 + SqlDateTimeType(c) + T(" NOT NULL, nadwyzka_vat") + amount + T(", ") + AuditColumns(c)
                 + T(", CONSTRAINT fk_stan_poczatkowy_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
                     "CONSTRAINT uq_stan_poczatkowy_firma UNIQUE (id_firma), "
                     "CONSTRAINT ck_stan_poczatkowy_nadwyzka CHECK (nadwyzka_vat >= 0))");
        // The tax return figure has no default and may be NULL, which stands for a figure that was
        // not entered; the other two amounts default to 0.
        s << T("CREATE TABLE obrot_roczny (") + key + T(", id_firma INTEGER NOT NULL, rok INTEGER NOT NULL, "
                                                        "sprzedaz_brutto")
                 + amount + T(", przychod") + amount + T(", przychod_zeznanie DECIMAL(15,2), ") + AuditColumns(c)
                 + T(", CONSTRAINT fk_obrot_roczny_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
                     "CONSTRAINT uq_obrot_roczny_firma_rok UNIQUE (id_firma, rok), "
                     "CONSTRAINT ck_obrot_roczny_kwoty CHECK (sprzedaz_brutto >= 0 AND przychod >= 0 AND "
                     "(przychod_zeznanie IS NULL OR przychod_zeznanie >= 0)))");
    } else if (step == 2) {
        QString columns;
        for (const char* name : {"sprzedaz", "pozostale_przychody", "zakup_towarow", "koszty_uboczne",
                                 "wynagrodzenia", "pozostale_wydatki", "br_kwota"})
            columns += T(", ") + T(name) + amount;
        s << T("CREATE TABLE stan_poczatkowy_ksiega (") + key + T(", id_firma INTEGER NOT NULL, rok INTEGER NOT NULL")
                 + columns + T(", ") + AuditColumns(c)
                 + T(", CONSTRAINT fk_stan_poczatkowy_ksiega_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
                     "CONSTRAINT uq_stan_poczatkowy_ksiega_firma UNIQUE (id_firma))");
        s << T("CREATE TABLE stan_poczatkowy_ksiega_stawka (") + key
                 + T(", id_stan_poczatkowy_ksiega INTEGER NOT NULL, stawka DECIMAL(5,2) NOT NULL, kwota "
                     "DECIMAL(15,2) NOT NULL, CONSTRAINT fk_stan_poczatkowy_ksiega_stawka FOREIGN KEY "
                     "(id_stan_poczatkowy_ksiega) REFERENCES stan_poczatkowy_ksiega (id), "
                     "CONSTRAINT uq_stan_poczatkowy_ksiega_stawka UNIQUE (id_stan_poczatkowy_ksiega, stawka))");
    }
    // A step number other than 1 or 2 gives an empty list, so nothing would be executed for it.
    return s;
}

void RegisterOpeningBalanceMigrations(TDbMigrator& migrator)
{
    // The number registered and the number passed to RunStep have to stay the same, since the
    // latter selects the statements.
    migrator.AddProc(kOpeningBalanceMigrationModule, 1, T(kStep1), [](TDbConnection& c) { RunStep(c, 1); });
    migrator.AddProc(kOpeningBalanceMigrationModule, 2, T(kStep2), [](TDbConnection& c) { RunStep(c, 2); });
}

void RegisterOpeningBalanceMigrations()
{
    static std::once_flag once;
    // Several callers may ask for registration, and repeated calls must not add the steps to the
    // global migrator twice.
    std::call_once(once, [] {
        RegisterCompanyMigrations();
        RegisterOpeningBalanceMigrations(TDbMigrator::Global());
    });
}

void EnsureOpeningBalanceTables(TDbConnection& connection)
{
    RegisterOpeningBalanceMigrations();
    for (const QString& module : {kCompanyMigrationModule, kOpeningBalanceMigrationModule}) {
        QString error;
        // The first module that fails ends the loop with the migrator's message, so the opening
        // tables are not attempted when the company migration did not succeed.
        if (!TDbMigrator::Global().MigrateModule(connection, module, error))
            throw EOpeningBalanceError(error);
    }
}

} // namespace vendaro
