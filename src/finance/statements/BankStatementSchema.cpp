/*
 * Builds the database tables for bank statements, their operations and the document links of those
 * operations, as five numbered migration steps. Registration hands each step to the global
 * migrator as a procedure; when one runs, it asks for the statements of its version and executes
 * them one after another on the connection it is given. The SQL text is put together at that
 * moment, because the column types depend on the connection's dialect. The steps build on each
 * other: 2 and 3 widen the operation table of step 1, 4 adds a table that refers to it, and 5
 * widens the table of step 4.
 */
#include "finance/statements/BankStatementSchema.h"

#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"

#include <array>
#include <mutex>

namespace vendaro {

namespace {

// The position gives the version: entry 0 describes step 1, entry 4 step 5. The array's size is
// also the number of versions registered, so a new step needs an entry here and a case in
// BankStatementSchemaStatements; with the entry alone, the new version would run no statements.
const std::array<const char16_t*, 5> kStepDescriptions{
    u"Wyciągi bankowe i ich operacje",
    u"Wyciągi bankowe - biała lista dla wydatków powyżej 15 000 zł i ZAW-NR",
    u"Wyciągi bankowe - kwota w walucie płatności i powiązanie z zapisem w programie",
    u"Wyciągi bankowe - rozliczenie operacji kilkoma fakturami (identyfikator zbiorczy KSeF)",
    u"Wyciągi bankowe - rozliczenie nadwyżki operacji rozliczonej zbiorczo (zaliczenie na fakturę, zwrot, odsetki)",
};

// The column types of these tables on the connection's dialect.
struct TTypes {
    // The types that take no length are worked out once here, while Text asks the dialect again
    // for each length. The connection is kept by reference, so this object must not outlive it.
    explicit TTypes(const TDbConnection& c)
        : Key(SqlIdentityPrimaryKey(c)), DateTime(SqlDateTimeType(c)), LongText(SqlLongTextType(c)), Connection(c)
    {
    }
    QString Text(int length) const { return SqlVarcharType(Connection, length); }
    QString Key, DateTime, LongText;
    const TDbConnection& Connection;
};

// The type goes in last and unchanged, so a caller could append a constraint to it. The steps
// below pass bare types without a default, so rows stored before the step hold NULL in the new
// column and readers have to expect that.
QString Add(const QString& table, const QString& column, const QString& type)
{
    // Plain ADD without the word COLUMN, since SQL Server does not accept ADD COLUMN.
    return QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD ") + column + u' ' + type;
}

// The order matters: wyciag comes first because wyciag_operacja has a foreign key to it, and the
// indexes need the finished table. The unique index on (id_firma, klucz) makes the database refuse
// a key repeated within one company, while two companies may each store the same key. A new
// operation gets stan 1, and the check admits only 1 to 3, so a fourth state would first need a
// step that changes the constraint.
QStringList Step1(const TTypes& t)
{
    return {
        QStringLiteral("CREATE TABLE wyciag (id ") + t.Key + QStringLiteral(", id_firma INTEGER NOT NULL, rachunek ")
            + t.Text(34) + QStringLiteral(", referencja ") + t.Text(35) + QStringLiteral(", numer ") + t.Text(35)
            + QStringLiteral(", waluta ") + t.Text(3) + QStringLiteral(", data_od ") + t.DateTime
            + QStringLiteral(", saldo_poczatkowe DECIMAL(18,2), data_do ") + t.DateTime
            + QStringLiteral(", saldo_koncowe DECIMAL(18,2), plik ") + t.Text(260) + QStringLiteral(", wczytal ")
            + t.Text(50) + QStringLiteral(", data_wczytania ") + t.DateTime
            + QStringLiteral(" NOT NULL, CONSTRAINT fk_wyciag_firma FOREIGN KEY (id_firma) REFERENCES firma (id))"),
        QStringLiteral("CREATE TABLE wyciag_operacja (id ") + t.Key
            + QStringLiteral(", id_wyciag INTEGER NOT NULL, id_firma INTEGER NOT NULL, klucz ") + t.Text(64)
            + QStringLiteral(" NOT NULL, data_waluty ") + t.DateTime + QStringLiteral(" NOT NULL, data_ksiegowania ")
            + t.DateTime
            + QStringLiteral(", kwota DECIMAL(18,2) NOT NULL, storno SMALLINT DEFAULT 0 NOT NULL, kod ") + t.Text(10)
            + QStringLiteral(", typ ") + t.Text(4) + QStringLiteral(", referencja ") + t.Text(40)
            + QStringLiteral(", referencja_banku ") + t.Text(40) + QStringLiteral(", tytul ") + t.Text(512)
            + QStringLiteral(", kontrahent ") + t.Text(256) + QStringLiteral(", adres ") + t.Text(256)
            + QStringLiteral(", rachunek_kontrahenta ") + t.Text(34) + QStringLiteral(", szczegoly ") + t.LongText
            + QStringLiteral(", mpp SMALLINT DEFAULT 0 NOT NULL, mpp_vat DECIMAL(18,2), mpp_nip ") + t.Text(30)
            + QStringLiteral(", mpp_faktura ") + t.Text(256)
            + QStringLiteral(", stan SMALLINT DEFAULT 1 NOT NULL, rodzaj_dokumentu SMALLINT, id_dokumentu INTEGER, "
                             "id_zaplaty INTEGER, dokument ")
            + t.Text(256) + QStringLiteral(", rozliczyl ") + t.Text(50) + QStringLiteral(", data_rozliczenia ")
            + t.DateTime
            + QStringLiteral(", CONSTRAINT fk_wyciag_operacja_wyciag FOREIGN KEY (id_wyciag) REFERENCES wyciag (id)"
                             ", CONSTRAINT fk_wyciag_operacja_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"
                             ", CONSTRAINT ck_wyciag_operacja_stan CHECK (stan BETWEEN 1 AND 3))"),
        QStringLiteral("CREATE UNIQUE INDEX ux_wyciag_operacja_klucz ON wyciag_operacja (id_firma, klucz)"),
        QStringLiteral("CREATE INDEX ix_wyciag_operacja_stan ON wyciag_operacja (id_firma, stan)"),
    };
}

// Only widens wyciag_operacja, so operations already stored are kept. The index starts with
// id_firma, then the document's kind and id, which suits a search for one company's operations by
// document.
QStringList Step2(const TTypes& t)
{
    const QString o = QStringLiteral("wyciag_operacja");
    return {
        Add(o, QStringLiteral("bl_status"), QStringLiteral("SMALLINT")),
        Add(o, QStringLiteral("bl_nip"), t.Text(30)),
        Add(o, QStringLiteral("bl_wartosc"), QStringLiteral("DECIMAL(18,2)")),
        Add(o, QStringLiteral("bl_data_sprawdzenia"), t.DateTime),
        Add(o, QStringLiteral("bl_dowod"), t.Text(100)),
        Add(o, QStringLiteral("bl_opis"), t.Text(256)),
        Add(o, QStringLiteral("bl_sprawdzil"), t.Text(50)),
        Add(o, QStringLiteral("zaw_nr_data"), t.DateTime),
        Add(o, QStringLiteral("zaw_nr_zlozyl"), t.Text(50)),
        QStringLiteral(
            "CREATE INDEX ix_wyciag_operacja_dokument ON wyciag_operacja (id_firma, rodzaj_dokumentu, id_dokumentu)"),
    };
}

// All three columns may be NULL. For powiazana this means a row from before the step reads as
// NULL, which is distinct from a stored 0.
QStringList Step3(const TTypes& t)
{
    const QString o = QStringLiteral("wyciag_operacja");
    return {
        Add(o, QStringLiteral("kwota_waluta"), QStringLiteral("DECIMAL(18,2)")),
        Add(o, QStringLiteral("waluta_platnosci"), t.Text(3)),
        Add(o, QStringLiteral("powiazana"), QStringLiteral("SMALLINT")),
    };
}

// One operation can have many rows here, and kolejnosc holds their order; the first index serves
// reading them in that order. The foreign key has no cascade, so an operation's link rows must be
// deleted before the operation itself.
QStringList Step4(const TTypes& t)
{
    return {
        QStringLiteral("CREATE TABLE wyciag_operacja_dokument (id ") + t.Key
            + QStringLiteral(", id_wyciag_operacja INTEGER NOT NULL, kolejnosc SMALLINT NOT NULL, rodzaj_dokumentu "
                             "SMALLINT NOT NULL, id_dokumentu INTEGER NOT NULL, id_zaplaty INTEGER, kwota DECIMAL(18,2) "
                             "NOT NULL, dokument ")
            + t.Text(256) + QStringLiteral(", numer_ksef ") + t.Text(35) + QStringLiteral(", identyfikator_zbiorczy ")
            + t.Text(256)
            + QStringLiteral(", CONSTRAINT fk_wyciag_operacja_dokument_operacja FOREIGN KEY (id_wyciag_operacja) "
                             "REFERENCES wyciag_operacja (id))"),
        QStringLiteral("CREATE INDEX ix_wyciag_operacja_dokument_operacja ON wyciag_operacja_dokument "
                       "(id_wyciag_operacja, kolejnosc)"),
        QStringLiteral("CREATE INDEX ix_wyciag_operacja_dokument_rodzaj ON wyciag_operacja_dokument "
                       "(rodzaj_dokumentu, id_dokumentu)"),
    };
}

// Alters the table that step 4 creates, so it cannot run before it. Link rows written earlier have
// NULL in nadwyzka, and a query that compares the column with 0 alone would miss them.
QStringList Step5(const TTypes& t)
{
    const QString d = QStringLiteral("wyciag_operacja_dokument");
    return {
        Add(d, QStringLiteral("nadwyzka"), QStringLiteral("SMALLINT")),
        Add(d, QStringLiteral("data_nadwyzki"), t.DateTime),
        Add(d, QStringLiteral("rozliczyl"), t.Text(50)),
        Add(d, QStringLiteral("data_rozliczenia"), t.DateTime),
    };
}

} // namespace

// Taken from the descriptions, so the registration loop and the range check below follow the array
// without a second number to maintain.
int BankStatementSchemaVersionCount() { return int(kStepDescriptions.size()); }

QString BankStatementStepDescription(int version)
{
    // Versions count from 1. Without this test, version 0 would become a huge unsigned index and
    // version 6 would read past the five entries; both give an empty string instead.
    if (version < 1 || version > BankStatementSchemaVersionCount())
        return {};
    return QString::fromUtf16(kStepDescriptions[std::size_t(version - 1)]);
}

// An unknown version gives an empty list, not an error, so running it would change nothing. The
// list must be executed in the order returned, as later statements can use tables created by
// earlier ones.
QStringList BankStatementSchemaStatements(const TDbConnection& connection, int version)
{
    const TTypes t(connection);
    switch (version) {
    case 1: return Step1(t);
    case 2: return Step2(t);
    case 3: return Step3(t);
    case 4: return Step4(t);
    case 5: return Step5(t);
    default: return {};
    }
}

void RegisterBankStatementMigrations()
{
    // Repeated or simultaneous calls register the steps once, and a second caller waits until the
    // first has finished. If the registration throws, the flag stays unset and the next call tries
    // again.
    static std::once_flag once;
    std::call_once(once, [] {
        // Step 1 has foreign keys to firma (id), so the company module is registered ahead of this
        // one.
        RegisterCompanyMigrations();
        TDbMigrator& migrator = TDbMigrator::Global();
        // The migrator is global, so the module may already be there by another route; its steps
        // are then not added a second time.
        if (migrator.HasModule(kBankStatementMigrationModule))
            return;
        // The version is captured by value because the loop variable is gone by the time a stored
        // procedure runs. The description is fixed at registration, but the SQL is not.
        for (int version = 1; version <= BankStatementSchemaVersionCount(); ++version)
            migrator.AddProc(kBankStatementMigrationModule, version, BankStatementStepDescription(version),
                             [version](TDbConnection& c) {
                                 // Each statement is sent on its own, in list order, on the
                                 // connection passed in, whose dialect therefore decides the
                                 // column types.
                                 for (const QString& sql : BankStatementSchemaStatements(c, version))
                                     c.ExecDirect(sql);
                             });
    });
}

} // namespace vendaro
