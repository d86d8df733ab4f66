// The steps of the migration module "EwidencjaVAT": the entries and their
// amounts, the JPK_VAT files, the cash-method columns, the buyer's VAT status,
// the purchase and fiscal-report sources, one entry per source document and
// period, and the company's JPK_VAT send settings.
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "tax/vatregister/VatRegisterRepository.h"

#include <array>
#include <mutex>

namespace vendaro {

namespace {

// The position gives the version, index 0 being version 1, and the size is the number of versions
// registered. A new step needs a larger size, a text here and a case in RunStep; without the case
// its version would be registered but do nothing.
const std::array<const char16_t*, 11> kStepDescriptions{
    u"Ewidencja VAT sprzedaży i zakupów (JPK_V7(3))",
    u"Pliki JPK_VAT i wysyłka do Ministerstwa Finansów",
    u"Zapłaty faktur sprzedaży (metoda kasowa VAT)",
    u"Status VAT nabywcy na dzień dostawy (metoda kasowa VAT)",
    u"Schemat XSD, którym sprawdzono plik JPK_VAT",
    u"Faktury zakupu jako źródło wpisów ewidencji VAT",
    u"Raporty dobowe z kasy fiskalnej jako źródło wpisu RO",
    u"Zapłaty faktur sprzedaży w jednym miejscu (faktura_wplata)",
    u"Faktura zakupu z samonaliczeniem VAT - wpis sprzedaży i zakupu w okresie",
    u"Pliki JPK_VAT złożone w poprzednim programie (import z UPO)",
    u"Dane wysyłki JPK_VAT firmy (sposób uwierzytelnienia, certyfikat, przychód z zeznania)",
};

// The column types of these tables on the connection's dialect.
struct TTypes {
    // Keeps a reference to the connection and must not outlive it; each step that needs one builds
    // it as a local. The fixed type names are worked out once, while Text asks the dialect at each
    // call because the length differs by column.
    explicit TTypes(const TDbConnection& c)
        : Key(SqlIdentityPrimaryKey(c)), DateTime(SqlDateTimeType(c)), LongText(SqlLongTextType(c)),
          SqlServer(IsSqlServerConnection(c)), Connection(c)
    {
    }
    QString Text(int length) const { return SqlVarcharType(Connection, length); }
    // SQL Server wants the nullability of a new column written out.
    QString Null(const QString& type) const { return SqlServer ? type + QStringLiteral(" NULL") : type; }
    QString Key, DateTime, LongText;
    bool SqlServer;
    const TDbConnection& Connection;
};

void Exec(TDbConnection& c, const QString& sql) { c.ExecDirect(sql); }

// Plain ADD is used because SQL Server does not accept ADD COLUMN, while SQLite lets the word be
// left out. A NOT NULL definition needs a DEFAULT, since the table may already hold rows that must
// get a value.
void AddColumn(TDbConnection& c, const QString& table, const QString& column, const QString& definition)
{
    Exec(c, QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD ") + column + u' ' + definition);
}

void Step1(TDbConnection& c)
{
    // The provider is checked before the first statement, so an unsupported database gets a
    // readable error and no half-made tables.
    const QString provider = ConnectionProviderName(c);
    if (!TVatRegisterRepository::IsSupportedProvider(provider))
        throw EVatRegisterError(
            Format("Ewidencja VAT jest obsługiwana w bazach SQL Server i SQLite (wybrano: %s).", provider));
    const TTypes t(c);
    // id_faktura may be null because not every entry comes from an issued invoice. The company is
    // a foreign key, so the firma table has to exist before this step runs.
    Exec(c, QStringLiteral("CREATE TABLE rejestr_vat (id ") + t.Key
                + QStringLiteral(", id_firma INTEGER NOT NULL, rodzaj SMALLINT NOT NULL, rok SMALLINT NOT NULL, "
                                 "miesiac SMALLINT NOT NULL, zrodlo SMALLINT DEFAULT 1 NOT NULL, id_faktura INTEGER")
                + QStringLiteral(", numer_dokumentu ") + t.Text(256) + QStringLiteral(" NOT NULL, data_wystawienia ")
                + t.DateTime + QStringLiteral(" NOT NULL, data_dostawy ") + t.DateTime
                + QStringLiteral(", data_otrzymania ") + t.DateTime + QStringLiteral(", kraj_kontrahenta ")
                + t.Text(2) + QStringLiteral(", nip_kontrahenta ") + t.Text(256)
                + QStringLiteral(" NOT NULL, nazwa_kontrahenta ") + t.Text(256)
                + QStringLiteral(" NOT NULL, oznaczenie_ksef SMALLINT DEFAULT 3 NOT NULL, numer_ksef ") + t.Text(64)
                + QStringLiteral(", dokument_sprzedazy SMALLINT DEFAULT 0 NOT NULL, dokument_zakupu SMALLINT DEFAULT 0 "
                                 "NOT NULL, import_towarow SMALLINT DEFAULT 0 NOT NULL, gtu INTEGER DEFAULT 0 NOT NULL, "
                                 "procedury INTEGER DEFAULT 0 NOT NULL, korekta_89a SMALLINT DEFAULT 0 NOT NULL, "
                                 "termin_platnosci_89a ")
                + t.DateTime + QStringLiteral(", data_zaplaty_89a ") + t.DateTime + QStringLiteral(", uwagi ")
                + t.Text(500) + QStringLiteral(", zmieniony_recznie SMALLINT DEFAULT 0 NOT NULL, data_utworzenia ")
                + t.DateTime + QStringLiteral(", data_modyfikacji ") + t.DateTime
                + QStringLiteral(
                    ", CONSTRAINT fk_rejestr_vat_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"
                    ", CONSTRAINT ck_rejestr_vat_rodzaj CHECK (rodzaj IN (1, 2))"
                    ", CONSTRAINT ck_rejestr_vat_miesiac CHECK (miesiac BETWEEN 1 AND 12)"
                    ", CONSTRAINT ck_rejestr_vat_zrodlo CHECK (zrodlo BETWEEN 1 AND 4)"
                    ", CONSTRAINT ck_rejestr_vat_oznaczenie_ksef CHECK (oznaczenie_ksef BETWEEN 1 AND 4))"));
    // Fits the usual read of the register, one company's entries in one month.
    Exec(c, QStringLiteral("CREATE INDEX ix_rejestr_vat_okres ON rejestr_vat (id_firma, rok, miesiac)"));
    // Serves the lookups that go by invoice alone, such as the refresh of a cash-method invoice
    // and the list of its VAT months.
    Exec(c, QStringLiteral("CREATE INDEX ix_rejestr_vat_faktura ON rejestr_vat (id_faktura)"));
    // One row per non-zero JPK field of an entry.
    Exec(c, QStringLiteral("CREATE TABLE rejestr_vat_kwota (id ") + t.Key
                + QStringLiteral(", id_rejestr_vat INTEGER NOT NULL, pole ") + t.Text(20)
                + QStringLiteral(
                    " NOT NULL, kwota DECIMAL(18,2) NOT NULL"
                    ", CONSTRAINT fk_rejestr_vat_kwota_wpis FOREIGN KEY (id_rejestr_vat) REFERENCES rejestr_vat (id) "
                    "ON DELETE CASCADE"
                    ", CONSTRAINT uq_rejestr_vat_kwota_pole UNIQUE (id_rejestr_vat, pole))"));
}

void Step2(TDbConnection& c)
{
    const TTypes t(c);
    // The columns on sending, status and reopening may be null, so a file can be stored before any
    // of that has happened. The check on sposob_uwierzytelnienia allows null for the same reason.
    Exec(c, QStringLiteral("CREATE TABLE rejestr_vat_jpk (id ") + t.Key
                + QStringLiteral(", id_firma INTEGER NOT NULL, rok SMALLINT NOT NULL, miesiac SMALLINT NOT NULL, "
                                 "wariant SMALLINT NOT NULL, cel SMALLINT NOT NULL, srodowisko ")
                + t.Text(4) + QStringLiteral(" NOT NULL, nazwa_pliku ") + t.Text(55)
                + QStringLiteral(" NOT NULL, plik_xml ") + t.LongText + QStringLiteral(" NOT NULL, skrot_pliku ")
                + t.Text(44)
                + QStringLiteral(" NOT NULL, kwota_do_zaplaty DECIMAL(18,2), kwota_do_przeniesienia DECIMAL(18,2), "
                                 "sposob_uwierzytelnienia SMALLINT, numer_referencyjny ")
                + t.Text(64) + QStringLiteral(", kod_statusu INTEGER DEFAULT 0 NOT NULL, opis_statusu ") + t.Text(512)
                + QStringLiteral(", upo ") + t.LongText + QStringLiteral(", data_utworzenia ") + t.DateTime
                + QStringLiteral(" NOT NULL, utworzyl ") + t.Text(50) + QStringLiteral(", data_wyslania ") + t.DateTime
                + QStringLiteral(", wyslal ") + t.Text(50) + QStringLiteral(", data_statusu ") + t.DateTime
                + QStringLiteral(", korekta_otwarta SMALLINT DEFAULT 0 NOT NULL, powod_otwarcia ") + t.Text(512)
                + QStringLiteral(", otworzyl ") + t.Text(50) + QStringLiteral(", data_otwarcia ") + t.DateTime
                + QStringLiteral(
                    ", CONSTRAINT fk_rejestr_vat_jpk_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"
                    ", CONSTRAINT ck_rejestr_vat_jpk_miesiac CHECK (miesiac BETWEEN 1 AND 12)"
                    ", CONSTRAINT ck_rejestr_vat_jpk_wariant CHECK (wariant BETWEEN 1 AND 2)"
                    ", CONSTRAINT ck_rejestr_vat_jpk_cel CHECK (cel BETWEEN 1 AND 2)"
                    ", CONSTRAINT ck_rejestr_vat_jpk_srodowisko CHECK (srodowisko IN ('TEST', 'PROD'))"
                    ", CONSTRAINT ck_rejestr_vat_jpk_sposob CHECK (sposob_uwierzytelnienia IS NULL OR "
                    "sposob_uwierzytelnienia BETWEEN 1 AND 3)"
                    ", CONSTRAINT ck_rejestr_vat_jpk_korekta CHECK (korekta_otwarta IN (0, 1)))"));
    // Not unique on purpose of the data: one month can hold several files, so a reader must not
    // expect a single row for a company and month.
    Exec(c, QStringLiteral("CREATE INDEX ix_rejestr_vat_jpk_okres ON rejestr_vat_jpk (id_firma, rok, miesiac)"));
}

void Step3(TDbConnection& c)
{
    // Rows that exist before this step get metoda_kasowa 0 and no payment date, so they count as
    // entries outside the cash method.
    const TTypes t(c);
    // An entry of the cash method arises on the payment day of the invoice.
    AddColumn(c, QStringLiteral("rejestr_vat"), QStringLiteral("metoda_kasowa"),
              QStringLiteral("SMALLINT DEFAULT 0 NOT NULL"));
    AddColumn(c, QStringLiteral("rejestr_vat"), QStringLiteral("data_zaplaty"), t.Null(t.DateTime));
}

void Step4(TDbConnection& c)
{
    const TTypes t(c);
    // One answer is kept per invoice and delivery day, the pair BuyerActiveOn looks up. czynny_vat
    // 0 means the registry said "not active"; an unknown status has no row at all. A buyer without
    // a NIP is turned away before storing, which is why nip can be NOT NULL.
    Exec(c, QStringLiteral("CREATE TABLE rejestr_vat_nabywca (id ") + t.Key
                + QStringLiteral(", id_faktura INTEGER NOT NULL, data_dostawy ") + t.DateTime
                + QStringLiteral(" NOT NULL, nip ") + t.Text(20)
                + QStringLiteral(" NOT NULL, czynny_vat SMALLINT NOT NULL, data_sprawdzenia ") + t.DateTime
                + QStringLiteral(" NOT NULL, zrodlo ") + t.Text(50)
                + QStringLiteral(", CONSTRAINT uq_rejestr_vat_nabywca_faktura UNIQUE (id_faktura, data_dostawy)"
                                 ", CONSTRAINT ck_rejestr_vat_nabywca_czynny CHECK (czynny_vat IN (0, 1)))"));
}

void Step5(TDbConnection& c)
{
    // Both columns may be null because files stored before this step have no schema noted.
    const TTypes t(c);
    AddColumn(c, QStringLiteral("rejestr_vat_jpk"), QStringLiteral("kod_schematu"), t.Null(t.Text(50)));
    AddColumn(c, QStringLiteral("rejestr_vat_jpk"), QStringLiteral("skrot_schematu"), t.Null(t.Text(44)));
}

void Step6(TDbConnection& c)
{
    const TTypes t(c);
    // Null for entries that come from something other than a purchase invoice; the sync uses this
    // id instead of id_faktura in the key of a purchase entry.
    AddColumn(c, QStringLiteral("rejestr_vat"), QStringLiteral("id_faktura_zakupu"), t.Null(QStringLiteral("INTEGER")));
    // Input VAT under the deduction proportion, and the percent used.
    AddColumn(c, QStringLiteral("rejestr_vat"), QStringLiteral("vat_naliczony_proporcja"),
              t.Null(QStringLiteral("DECIMAL(18,2)")));
    AddColumn(c, QStringLiteral("rejestr_vat"), QStringLiteral("proporcja"), t.Null(QStringLiteral("SMALLINT")));
    Exec(c, QStringLiteral("CREATE INDEX ix_rejestr_vat_faktura_zakupu ON rejestr_vat (id_faktura_zakupu)"));
}

void Step7(TDbConnection& c)
{
    const TTypes t(c);
    // Added as nullable for the same reason as the purchase id; the unique index over it comes in
    // step 9.
    AddColumn(c, QStringLiteral("rejestr_vat"), QStringLiteral("id_raport_kasy"), t.Null(QStringLiteral("INTEGER")));
}

// A source document gives at most one entry of a kind per period (a purchase
// with self-assessed VAT gives one sales and one purchase entry).
void Step9(TDbConnection& c)
{
    // Needs the columns of steps 6 and 7. The index name drops the "id_" of the column:
    // id_faktura_zakupu gives ux_rejestr_vat_faktura_zakupu. The WHERE part matters on SQL Server,
    // which treats nulls as equal in a unique index: without it two entries with no such document
    // would clash in the same month. Creating the index fails if the table already holds
    // duplicates.
    for (const char* column : {"id_faktura", "id_faktura_zakupu", "id_raport_kasy"}) {
        const QString name = QString::fromLatin1(column);
        Exec(c, QStringLiteral("CREATE UNIQUE INDEX ux_rejestr_vat_") + name.mid(3) + QStringLiteral(" ON rejestr_vat (")
                    + name + QStringLiteral(", rok, miesiac, rodzaj) WHERE ") + name + QStringLiteral(" IS NOT NULL"));
    }
}

void Step10(TDbConnection& c)
{
    // The default 0 marks the files already stored as made in this program.
    AddColumn(c, QStringLiteral("rejestr_vat_jpk"), QStringLiteral("poza_programem"),
              QStringLiteral("SMALLINT DEFAULT 0 NOT NULL"));
}

void Step11(TDbConnection& c)
{
    const TTypes t(c);
    // The unique id_firma allows one row of settings per company, so a change has to update that
    // row rather than add another. Certificate and income may both be missing, but an income that
    // is given cannot be negative.
    Exec(c, QStringLiteral("CREATE TABLE rejestr_vat_jpk_wysylka (id ") + t.Key
                + QStringLiteral(", id_firma INTEGER NOT NULL, sposob_uwierzytelnienia SMALLINT NOT NULL, certyfikat ")
                + t.Text(64) + QStringLiteral(", rok_przychodu SMALLINT, przychod DECIMAL(18,2), srodowisko ") + t.Text(4)
                + QStringLiteral(" NOT NULL, zmienil ") + t.Text(50) + QStringLiteral(", data_zmiany ") + t.DateTime
                + QStringLiteral(
                    " NOT NULL"
                    ", CONSTRAINT fk_rejestr_vat_jpk_wysylka_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"
                    ", CONSTRAINT uq_rejestr_vat_jpk_wysylka_firma UNIQUE (id_firma)"
                    ", CONSTRAINT ck_rejestr_vat_jpk_wysylka_sposob CHECK (sposob_uwierzytelnienia BETWEEN 1 AND 3)"
                    ", CONSTRAINT ck_rejestr_vat_jpk_wysylka_srodowisko CHECK (srodowisko IN ('TEST', 'PROD'))"
                    ", CONSTRAINT ck_rejestr_vat_jpk_wysylka_przychod CHECK (przychod IS NULL OR przychod >= 0))"));
}

// The steps work only in ascending order: 3, 6 and 7 alter the table of step 1, 5 and 10 that of
// step 2, and 9 indexes columns from 1, 6 and 7.
void RunStep(TDbConnection& c, int version)
{
    switch (version) {
    case 1: Step1(c); break;
    case 2: Step2(c); break;
    case 3: Step3(c); break;
    case 4: Step4(c); break;
    case 5: Step5(c); break;
    case 6: Step6(c); break;
    case 7: Step7(c); break;
    case 8: break; // sales payments live in faktura_wplata; kept for the numbering
    case 9: Step9(c); break;
    case 10: Step10(c); break;
    case 11: Step11(c); break;
    default: break;
    }
}

} // namespace

int VatRegisterSchemaVersionCount() { return int(kStepDescriptions.size()); }

// Versions start at 1; a number outside the list gives an empty text instead of reading past the
// array.
QString VatRegisterStepDescription(int version)
{
    if (version < 1 || version > VatRegisterSchemaVersionCount())
        return {};
    return QString::fromUtf16(kStepDescriptions[std::size_t(version - 1)]);
}

// May be called repeatedly and from several threads: the flag lets the body run once. The
// company's migrations are registered first because tables here have foreign keys to firma.
// HasModule covers a module that is already in the global migrator.
void RegisterVatRegisterMigrations()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterCompanyMigrations();
        TDbMigrator& migrator = TDbMigrator::Global();
        if (migrator.HasModule(kVatRegisterMigrationModule))
            return;
        // The version is captured by value because the step runs after the loop has moved on; a
        // reference would point to a variable that no longer exists.
        for (int version = 1; version <= VatRegisterSchemaVersionCount(); ++version)
            migrator.AddProc(kVatRegisterMigrationModule, version, VatRegisterStepDescription(version),
                             [version](TDbConnection& c) { RunStep(c, version); });
    });
}

} // namespace vendaro
