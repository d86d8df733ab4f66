/*
 * Builds the cash desk's tables and brings a database up to them. The statement list is made for
 * the dialect of the given connection, and the migration step runs it one statement at a time.
 * Registration puts the company module on the global migrator before this one, because the tables
 * point at firma. EnsureCashDeskTables is the entry point that does the work: it prepares the
 * invoice tables, registers the purchase and cash desk modules, then migrates three modules in a
 * fixed order and stops at the first failure.
 */
#include "finance/cashdesk/CashDeskSchema.h"

#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "finance/cashdesk/CashDesk.h"
#include "masterdata/company/CompanyRepository.h"
#include "purchases/invoices/PurchaseSchema.h"
#include "purchases/vehicles/VehicleRepository.h"
#include "sales/invoices/InvoiceSchema.h"

#include <mutex>

namespace vendaro {

namespace {

const QString kStepDescription =
    QStringLiteral("Kasa gotówkowa - kasy, dowody KP i KW z rozliczeniami faktur, raporty kasowe");

// The column types of one dialect, named as the tables below use them.
struct TCashDdl {
    // The three fixed type names are worked out once here, while text types depend on a width and
    // are built on request through Conn.
    explicit TCashDdl(const TDbConnection& c)
        : Key(SqlIdentityPrimaryKey(c)), Stamp(SqlDateTimeType(c)), Small(SqlSmallIntType(c)), Conn(c)
    {
    }
    QString Text(int width) const { return SqlVarcharType(Conn, width); }
    // The fragment has no comma at either end, so a table must put one before it and one before
    // whatever follows. The wersja column starts at 1 and is the value the store compares to
    // notice a change made by another user.
    QString Audit() const
    {
        return QStringLiteral("utworzyl ") + Text(100) + QStringLiteral(", data_utworzenia ") + Stamp
            + QStringLiteral(", zmienil ") + Text(100) + QStringLiteral(", data_modyfikacji ") + Stamp
            + QStringLiteral(", wersja INTEGER DEFAULT 1 NOT NULL");
    }

    QString Key;
    QString Stamp;
    QString Small;
    // Held by reference, so an instance must not outlive the connection it was made from. The only
    // one is a local of the function below.
    const TDbConnection& Conn;
};

} // namespace

// Tables come before their indexes, and kasa comes before every table with a foreign key to it. A
// new statement must keep that order, as the step runs the list from top to bottom.
QStringList CashDeskSchemaStatements(const TDbConnection& connection)
{
    const TCashDdl t(connection);
    QStringList s;
    // The desk carries its own number patterns, numbering period and report period, so each desk
    // can number differently. Both periods are stored as codes limited by CHECK, and a new code
    // needs a wider constraint as well as new code. The opening balance may be zero but not
    // negative.
    s << QStringLiteral("CREATE TABLE kasa (id ") + t.Key + QStringLiteral(", id_firma INTEGER NOT NULL, nazwa ")
            + t.Text(60) + QStringLiteral(" NOT NULL, symbol ") + t.Text(10) + QStringLiteral(" NOT NULL, waluta ")
            + t.Text(3) + QStringLiteral(" NOT NULL, wzor_numeru_kp ") + t.Text(60)
            + QStringLiteral(" NOT NULL, wzor_numeru_kw ") + t.Text(60) + QStringLiteral(" NOT NULL, wzor_numeru_raportu ")
            + t.Text(60) + QStringLiteral(" NOT NULL, numeracja ") + t.Small
            + QStringLiteral(" DEFAULT 1 NOT NULL, okres_raportu ") + t.Small
            + QStringLiteral(" DEFAULT 3 NOT NULL, data_rozpoczecia ") + t.Stamp
            + QStringLiteral(" NOT NULL, stan_poczatkowy DECIMAL(18,2) DEFAULT 0 NOT NULL, aktywna ") + t.Small
            + QStringLiteral(" DEFAULT 1 NOT NULL, uwagi ") + t.Text(512) + QStringLiteral(", ") + t.Audit()
            + QStringLiteral(", CONSTRAINT fk_kasa_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
                             "CONSTRAINT ck_kasa_numeracja CHECK (numeracja IN (1, 2)), "
                             "CONSTRAINT ck_kasa_okres_raportu CHECK (okres_raportu BETWEEN 1 AND 3), "
                             "CONSTRAINT ck_kasa_stan_poczatkowy CHECK (stan_poczatkowy >= 0))");
    // The symbol is unique within one company only, so two companies may each have a desk with the
    // same symbol.
    s << QStringLiteral("CREATE UNIQUE INDEX uq_kasa_symbol ON kasa (id_firma, symbol)");
    // The amount is above zero for both kinds of document, so the direction of the cash comes from
    // rodzaj and not from a sign. The printed number is kept as text beside numer_kolejny and
    // klucz_numeracji, which the counters work with.
    s << QStringLiteral("CREATE TABLE kasa_dokument (id ") + t.Key
            + QStringLiteral(", id_firma INTEGER NOT NULL, id_kasa INTEGER NOT NULL, rodzaj ") + t.Small
            + QStringLiteral(" NOT NULL, numer ") + t.Text(40)
            + QStringLiteral(" NOT NULL, numer_kolejny INTEGER NOT NULL, klucz_numeracji INTEGER NOT NULL, data ")
            + t.Stamp + QStringLiteral(" NOT NULL, id_kontrahent INTEGER, kontrahent ") + t.Text(256)
            + QStringLiteral(", id_pracownik INTEGER, kwota DECIMAL(18,2) NOT NULL, waluta ") + t.Text(3)
            + QStringLiteral(" NOT NULL, kurs DECIMAL(18,8), data_kursu ") + t.Stamp + QStringLiteral(", tabela_kursu ")
            + t.Text(30) + QStringLiteral(", kategoria ") + t.Text(30) + QStringLiteral(" NOT NULL, tytul ")
            + t.Text(256) + QStringLiteral(", uwagi ") + t.Text(512) + QStringLiteral(", ") + t.Audit()
            + QStringLiteral(", CONSTRAINT fk_kasa_dokument_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
                             "CONSTRAINT fk_kasa_dokument_kasa FOREIGN KEY (id_kasa) REFERENCES kasa (id), "
                             "CONSTRAINT ck_kasa_dokument_rodzaj CHECK (rodzaj IN (1, 2)), "
                             "CONSTRAINT ck_kasa_dokument_kwota CHECK (kwota > 0))");
    // The running number may repeat under another desk, kind or numbering key, but not within the
    // same three. The store recognises this index by name when a save fails, so renaming it means
    // changing the check there too.
    s << QStringLiteral("CREATE UNIQUE INDEX uq_kasa_dokument_numer ON kasa_dokument (id_kasa, rodzaj, "
                        "klucz_numeracji, numer_kolejny)");
    s << QStringLiteral("CREATE INDEX ix_kasa_dokument_kasa_data ON kasa_dokument (id_kasa, data)");
    s << QStringLiteral("CREATE INDEX ix_kasa_dokument_firma_data ON kasa_dokument (id_firma, data)");
    // The column id_dokumentu has no foreign key, because rodzaj_dokumentu decides whether it
    // means a sale or a purchase invoice. The link to the cash document cascades, and id_zaplaty
    // may be null.
    s << QStringLiteral("CREATE TABLE kasa_dokument_rozliczenie (id ") + t.Key
            + QStringLiteral(", id_kasa_dokument INTEGER NOT NULL, rodzaj_dokumentu ") + t.Small
            + QStringLiteral(" NOT NULL, id_dokumentu INTEGER NOT NULL, numer_dokumentu ") + t.Text(256)
            + QStringLiteral(", kwota DECIMAL(18,2) NOT NULL, id_zaplaty INTEGER, "
                             "CONSTRAINT fk_kasa_dokument_rozliczenie_dokument FOREIGN KEY (id_kasa_dokument) "
                             "REFERENCES kasa_dokument (id) ON DELETE CASCADE, "
                             "CONSTRAINT ck_kasa_dokument_rozliczenie_rodzaj CHECK (rodzaj_dokumentu IN (1, 2)), "
                             "CONSTRAINT ck_kasa_dokument_rozliczenie_kwota CHECK (kwota > 0))");
    s << QStringLiteral("CREATE INDEX ix_kasa_dokument_rozliczenie_dokument ON kasa_dokument_rozliczenie "
                        "(id_kasa_dokument)");
    s << QStringLiteral("CREATE INDEX ix_kasa_dokument_rozliczenie_faktura ON kasa_dokument_rozliczenie "
                        "(rodzaj_dokumentu, id_dokumentu)");
    // Totals, counts and the closing columns accept null, so a report row can exist before they
    // are filled in. A report may cover a single day, since data_do may equal data_od.
    s << QStringLiteral("CREATE TABLE kasa_raport (id ") + t.Key
            + QStringLiteral(", id_firma INTEGER NOT NULL, id_kasa INTEGER NOT NULL, numer ") + t.Text(40)
            + QStringLiteral(" NOT NULL, numer_kolejny INTEGER NOT NULL, klucz_numeracji INTEGER NOT NULL, data_od ")
            + t.Stamp + QStringLiteral(" NOT NULL, data_do ") + t.Stamp
            + QStringLiteral(" NOT NULL, stan_poczatkowy DECIMAL(18,2), przychody DECIMAL(18,2), rozchody "
                             "DECIMAL(18,2), stan_koncowy DECIMAL(18,2), liczba_kp INTEGER, liczba_kw INTEGER, stan ")
            + t.Small + QStringLiteral(" DEFAULT 1 NOT NULL, zamknal ") + t.Text(100)
            + QStringLiteral(", data_zamkniecia ") + t.Stamp + QStringLiteral(", ") + t.Audit()
            + QStringLiteral(", CONSTRAINT fk_kasa_raport_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
                             "CONSTRAINT fk_kasa_raport_kasa FOREIGN KEY (id_kasa) REFERENCES kasa (id), "
                             "CONSTRAINT ck_kasa_raport_stan CHECK (stan IN (1, 2)), "
                             "CONSTRAINT ck_kasa_raport_daty CHECK (data_do >= data_od))");
    s << QStringLiteral("CREATE UNIQUE INDEX uq_kasa_raport_numer ON kasa_raport (id_kasa, klucz_numeracji, "
                        "numer_kolejny)");
    // Two reports of one desk cannot start at the same moment, whatever their numbers.
    s << QStringLiteral("CREATE UNIQUE INDEX uq_kasa_raport_data_od ON kasa_raport (id_kasa, data_od)");
    // One row holds the last number given for a desk, kind and key. The kinds allowed here go one
    // further than those of documents, because reports draw their numbers from the same table.
    s << QStringLiteral("CREATE TABLE kasa_licznik (id ") + t.Key
            + QStringLiteral(", id_kasa INTEGER NOT NULL, rodzaj ") + t.Small
            + QStringLiteral(" NOT NULL, klucz INTEGER NOT NULL, ostatni_numer INTEGER NOT NULL, "
                             "CONSTRAINT fk_kasa_licznik_kasa FOREIGN KEY (id_kasa) REFERENCES kasa (id), "
                             "CONSTRAINT ck_kasa_licznik_rodzaj CHECK (rodzaj BETWEEN 1 AND 3))");
    // Lets two stations that both find no counter insert only one row. The second insert fails,
    // and the store turns that into a request to save again.
    s << QStringLiteral("CREATE UNIQUE INDEX uq_kasa_licznik ON kasa_licznik (id_kasa, rodzaj, klucz)");
    return s;
}

void CreateCashDeskTablesV1(TDbConnection& connection)
{
    // The statements have no IF NOT EXISTS, so running the step against a database that already
    // has the tables fails.
    for (const QString& sql : CashDeskSchemaStatements(connection))
        connection.ExecDirect(sql);
}

void RegisterCashDeskMigrations(TDbMigrator& migrator)
{
    migrator.AddProc(kCashDeskMigrationModule, 1, kStepDescription, &CreateCashDeskTablesV1);
}

void RegisterCashDeskMigrations()
{
    static std::once_flag once;
    // If the registration throws, call_once leaves the flag unset and the next call tries again.
    // Callers that arrive during the first run wait for it to finish.
    std::call_once(once, [] {
        RegisterCompanyMigrations();
        RegisterCashDeskMigrations(TDbMigrator::Global());
    });
}

void EnsureCashDeskTables(TDbConnection& connection)
{
    // Only the invoice schema's own error type is translated, which lets callers handle
    // ECashDeskError alone for it. Other exceptions pass through unchanged.
    try {
        EnsureInvoiceTables(connection);
    } catch (const EInvoiceSchemaError& e) {
        throw ECashDeskError(e.Message());
    }
    RegisterPurchaseMigrations();
    RegisterCashDeskMigrations();
    // The loop ends at the first module that fails, so later modules are not touched and the error
    // text belongs to the one that stopped it.
    for (const QString& module : {kVehiclesMigrationModule, kPurchasesMigrationModule, kCashDeskMigrationModule}) {
        QString error;
        if (!TDbMigrator::Global().MigrateModule(connection, module, error))
            throw ECashDeskError(error);
    }
}

} // namespace vendaro
