/*
 * Builds the SQL that creates and extends the purchase invoice tables and hands it to the migrator
 * as numbered steps. A step number goes through PurchaseSchemaStatements, which picks the step's
 * texts and has TPurchaseDdl put in the connection's own types; RunStep then executes them in list
 * order. Later steps alter or index what earlier ones created, so they must run in ascending
 * order. EnsurePurchaseTables is the entry that registers everything once and migrates, starting
 * with the modules whose tables the foreign keys name.
 */
#include "purchases/invoices/PurchaseSchema.h"

#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "platform/db/DbConnection.h"
#include "purchases/invoices/Purchase.h"
#include "purchases/vehicles/VehicleRepository.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <mutex>

namespace vendaro {

namespace {

// Entry n - 1 describes step n, and the array's size is also the number of steps registered. A new
// step needs both an entry here and a case in PurchaseSchemaStatements: with the entry alone, the
// step would be registered but would run no statement.
constexpr std::array<const char16_t*, 12> kStepDescriptions{
    u"Faktury zakupu: nagłówek, kwoty w stawkach, zapłaty, oryginalny plik FA(3)",
    u"Faktury zakupu: pozycje (przeznaczenie, kolumna KPiR, doliczenie do wartości ŚT / WNiP, karta ŚT)",
    u"Faktury zakupu: rozliczenie pozycji (własne odliczenie VAT i pojazd)",
    u"Faktury zakupu: odliczenie pozycji według proporcji (art. 90 ustawy o VAT)",
    u"Faktury zakupu: odrzucenie faktury (np. wydatek prywatny) - poza listą, ewidencją VAT i KPiR",
    u"Faktury zakupu: projekt faktury i pozycji, narzut refaktury (moduł Projekty)",
    u"Faktury zakupu: faktura z poprzedniego programu (archiwum importu - poza VAT i KPiR)",
    u"Faktury zakupu: rodzaj transakcji (WNT, import usług, import towarów - samonaliczenie VAT)",
    u"Faktury zakupu: powiązanie pozycji z kartoteką towarów i usług",
    u"Faktury zakupu: składniki pozycji (rata leasingu, polisa) i załączniki faktury",
    u"Faktury zakupu: więcej rodzajów składników pozycji (zielona karta)",
    u"Faktury zakupu: indeks numerów faktur firmy (sprawdzenie duplikatu)",
};
// Kept out of the array above because it belongs to a module with its own numbering, where it is
// step 1; added there, it would count as one more step of the main module.
const QString kBooksStepDescription = QStringLiteral("Faktury zakupu: konto księgowe pozycji (księgi rachunkowe)");

QString L(const char16_t* text) { return QString::fromUtf16(text); }

// The statements are written once in SQL Server words ({KEY} for the key,
// FLAG for a 0/1 column, MONEY for an amount of two places); this turns them
// into the connection's own types.
class TPurchaseDdl {
public:
    // Keeps a reference to the connection, so the object must not outlive it. The server kind is
    // asked once, here, and decides both the ADD wording and the way step 11 works.
    explicit TPurchaseDdl(const TDbConnection& c) : FConnection(c), FServer(IsSqlServerConnection(c)) {}

    bool Server() const { return FServer; }

    // The replacements are plain, case-sensitive text matches over the whole statement, so a table
    // or column name containing FLAG, MONEY or DATETIME2 in capitals would be rewritten too.
    // Lower-case names keep clear of this.
    QString operator()(QString sql) const
    {
        // Matches only a length in digits, so NVARCHAR(MAX) is not caught here and has its own
        // replacement below.
        static const QRegularExpression text(QStringLiteral("NVARCHAR\\((\\d+)\\)"));
        sql.replace(QStringLiteral("{KEY}"), SqlIdentityPrimaryKey(FConnection));
        sql.replace(QStringLiteral("FLAG"), QStringLiteral("SMALLINT DEFAULT 0 NOT NULL"));
        sql.replace(QStringLiteral("MONEY"), QStringLiteral("DECIMAL(18,2) DEFAULT 0 NOT NULL"));
        sql.replace(QStringLiteral("NVARCHAR(MAX)"), SqlLongTextType(FConnection));
        sql.replace(QStringLiteral("DATETIME2"), SqlDateTimeType(FConnection));
        // The result is built in a second string, so a type already put in is not scanned again,
        // even if the dialect's own type is also spelled NVARCHAR(n).
        QString typed;
        qsizetype from = 0;
        // Copies the text between matches unchanged and swaps each match for the dialect's type.
        // In "numer NVARCHAR(256) NOT NULL" the captured 256 goes to SqlVarcharType, "numer " is
        // copied before it, and " NOT NULL" is left for the next round or for the tail.
        for (auto it = text.globalMatch(sql); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            typed += sql.mid(from, m.capturedStart() - from) + SqlVarcharType(FConnection, m.captured(1).toInt());
            from = m.capturedEnd();
        }
        // The tail after the last match; with no match at all, from is still 0 and this is the
        // whole statement.
        return typed + sql.mid(from);
    }

    // One added column per statement: "ADD" on SQL Server, "ADD COLUMN" elsewhere.
    QString AddColumn(const QString& table, const char16_t* column) const
    {
        // The whole text passes through operator(), so a column may use the same short words as a
        // CREATE TABLE. A NOT NULL column added to a table that has rows needs a default; FLAG
        // brings its own, DEFAULT 0.
        return (*this)(QStringLiteral("ALTER TABLE ") + table + (FServer ? QStringLiteral(" ADD ") : QStringLiteral(" ADD COLUMN "))
                       + L(column));
    }

private:
    const TDbConnection& FConnection;
    bool FServer;
};

const QString kHeader = QStringLiteral("faktura_zakupu");
const QString kLine = QStringLiteral("faktura_zakupu_pozycja");
// Shared by the checks of the header and of the line, so both accept the same columns. The default
// of 13 in both tables has to stay in this list, or an insert that leaves the column out would
// fail.
const QString kKpirColumns = QStringLiteral("(0, 10, 11, 12, 13, 16)");

// The text still holds {KEY}, so the caller must pass it through TPurchaseDdl. The constraint
// names do not depend on the table name: SQLite accepts the same names on two tables at once,
// while SQL Server wants them unique in a schema, which is why only the SQLite branch of step 11
// creates a second table from this.
QString PartTable(const QString& name, int lastKind)
{
    return L(u"CREATE TABLE ") + name
        + L(u" (id {KEY}, id_pozycja INTEGER NOT NULL, kolejnosc SMALLINT NOT NULL, rodzaj SMALLINT NOT NULL, "
            u"netto DECIMAL(18,2) NOT NULL, suma_ubezpieczenia DECIMAL(18,2) NULL, "
            u"CONSTRAINT fk_faktura_zakupu_skladnik_pozycja FOREIGN KEY (id_pozycja) REFERENCES "
            u"faktura_zakupu_pozycja (id) ON DELETE CASCADE, "
            u"CONSTRAINT ck_faktura_zakupu_skladnik_rodzaj CHECK (rodzaj BETWEEN 1 AND ")
        + QString::number(lastKind) + L(u"))");
}

// Used by step 10 and again by the SQLite rebuild in step 11, because dropping a table drops its
// indexes as well.
const QString kPartIndex =
    QStringLiteral("CREATE INDEX ix_faktura_zakupu_skladnik_pozycja ON faktura_zakupu_pozycja_skladnik (id_pozycja)");

// The header table comes first because the others refer to it. Deleting an invoice takes its
// amounts and its stored file along by cascade, but the key of the payments has no cascade, so
// with foreign keys enforced an invoice with payments cannot be deleted until they are gone. A
// payment may be negative but not zero. The index on numer_ksef covers only rows that have a
// number: without that condition SQL Server would allow just one invoice without a number per
// company.
QStringList Step1(const TPurchaseDdl& t)
{
    return {
        t(L(u"CREATE TABLE faktura_zakupu (id {KEY}, id_firma INTEGER NOT NULL, stan SMALLINT DEFAULT 2 NOT NULL, "
            u"rodzaj_faktury NVARCHAR(7) NOT NULL, numer NVARCHAR(256) NOT NULL, numer_korygowanej NVARCHAR(256) NULL, "
            u"id_kontrahent INTEGER NULL, dostawca_nazwa NVARCHAR(512) NOT NULL, dostawca_kraj NVARCHAR(2) NULL, "
            u"dostawca_nip NVARCHAR(50) NULL, data_wystawienia DATETIME2 NOT NULL, data_zakupu DATETIME2 NULL, "
            u"data_wplywu DATETIME2 NULL, oznaczenie_ksef SMALLINT DEFAULT 3 NOT NULL, numer_ksef NVARCHAR(35) NULL, "
            u"dokument NVARCHAR(6) NULL, import FLAG, podzielona_platnosc FLAG, "
            u"waluta NVARCHAR(3) DEFAULT 'PLN' NOT NULL, kurs_waluty DECIMAL(22,6) NULL, data_kursu DATETIME2 NULL, "
            u"suma_netto MONEY, suma_vat MONEY, suma_brutto MONEY, suma_vat_pln MONEY, "
            u"termin_platnosci DATETIME2 NULL, forma_platnosci SMALLINT NULL, "
            u"odliczenie_vat SMALLINT DEFAULT 100 NOT NULL, okres_vat_rok SMALLINT NULL, "
            u"okres_vat_miesiac SMALLINT NULL, kolumna_kpir SMALLINT DEFAULT 13 NOT NULL, id_pojazd INTEGER NULL, "
            u"opis NVARCHAR(512) NULL, uwagi NVARCHAR(1000) NULL, utworzyl NVARCHAR(50) NULL, "
            u"data_utworzenia DATETIME2 NULL, zmienil NVARCHAR(50) NULL, data_modyfikacji DATETIME2 NULL, "
            u"wersja INTEGER DEFAULT 0 NOT NULL, "
            u"CONSTRAINT fk_faktura_zakupu_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
            u"CONSTRAINT fk_faktura_zakupu_kontrahent FOREIGN KEY (id_kontrahent) REFERENCES kontrahent (id), "
            u"CONSTRAINT fk_faktura_zakupu_pojazd FOREIGN KEY (id_pojazd) REFERENCES pojazd (id), "
            u"CONSTRAINT ck_faktura_zakupu_stan CHECK (stan BETWEEN 1 AND 2), "
            u"CONSTRAINT ck_faktura_zakupu_ksef CHECK (oznaczenie_ksef BETWEEN 1 AND 4 AND "
            u"(oznaczenie_ksef <> 1 OR numer_ksef IS NOT NULL)), "
            u"CONSTRAINT ck_faktura_zakupu_odliczenie CHECK (odliczenie_vat IN (0, 50, 100)), "
            u"CONSTRAINT ck_faktura_zakupu_okres CHECK ((okres_vat_rok IS NULL AND okres_vat_miesiac IS NULL) OR "
            u"(okres_vat_rok IS NOT NULL AND okres_vat_miesiac BETWEEN 1 AND 12)), "
            u"CONSTRAINT ck_faktura_zakupu_kpir CHECK (kolumna_kpir IN ")
          + kKpirColumns + L(u"))")),
        L(u"CREATE INDEX ix_faktura_zakupu_firma_data ON faktura_zakupu (id_firma, data_wystawienia)"),
        // A filtered index on SQL Server, a partial one on SQLite: the same words.
        L(u"CREATE UNIQUE INDEX uq_faktura_zakupu_ksef ON faktura_zakupu (id_firma, numer_ksef) "
          u"WHERE numer_ksef IS NOT NULL"),
        t(L(u"CREATE TABLE faktura_zakupu_kwota (id {KEY}, id_faktura_zakupu INTEGER NOT NULL, "
            u"kolejnosc SMALLINT DEFAULT 1 NOT NULL, stawka NVARCHAR(10) NOT NULL, netto MONEY, vat MONEY, "
            u"vat_pln MONEY, srodek_trwaly FLAG, "
            u"CONSTRAINT fk_faktura_zakupu_kwota_faktura FOREIGN KEY (id_faktura_zakupu) REFERENCES "
            u"faktura_zakupu (id) ON DELETE CASCADE)")),
        L(u"CREATE INDEX ix_faktura_zakupu_kwota_faktura ON faktura_zakupu_kwota (id_faktura_zakupu)"),
        t(L(u"CREATE TABLE faktura_zakupu_zaplata (id {KEY}, id_faktura_zakupu INTEGER NOT NULL, "
            u"data_zaplaty DATETIME2 NOT NULL, kwota DECIMAL(18,2) NOT NULL, forma_platnosci SMALLINT NULL, "
            u"opis NVARCHAR(256) NULL, utworzyl NVARCHAR(50) NULL, data_utworzenia DATETIME2 NULL, "
            u"CONSTRAINT fk_faktura_zakupu_zaplata_faktura FOREIGN KEY (id_faktura_zakupu) REFERENCES "
            u"faktura_zakupu (id), "
            u"CONSTRAINT ck_faktura_zakupu_zaplata_kwota CHECK (kwota <> 0))")),
        L(u"CREATE INDEX ix_faktura_zakupu_zaplata_faktura ON faktura_zakupu_zaplata (id_faktura_zakupu)"),
        t(L(u"CREATE TABLE faktura_zakupu_plik (id {KEY}, id_faktura_zakupu INTEGER NOT NULL, "
            u"plik_xml NVARCHAR(MAX) NOT NULL, skrot_pliku NVARCHAR(44) NOT NULL, zrodlo NVARCHAR(20) NULL, "
            u"data_zapisu DATETIME2 NULL, "
            u"CONSTRAINT uq_faktura_zakupu_plik_faktura UNIQUE (id_faktura_zakupu), "
            u"CONSTRAINT fk_faktura_zakupu_plik_faktura FOREIGN KEY (id_faktura_zakupu) REFERENCES "
            u"faktura_zakupu (id) ON DELETE CASCADE)")),
    };
}

// The pair of invoice and kolejnosc is unique, so renumbering lines one by one can collide with a
// number still in use. id_srodek_trwaly is indexed but has no foreign key, so the database does
// not check that the row it names exists.
QStringList Step2(const TPurchaseDdl& t)
{
    return {
        t(L(u"CREATE TABLE faktura_zakupu_pozycja (id {KEY}, id_faktura_zakupu INTEGER NOT NULL, "
            u"kolejnosc SMALLINT NOT NULL, nr_wiersza_fa INTEGER NULL, nazwa NVARCHAR(512) NOT NULL, "
            u"indeks NVARCHAR(50) NULL, jednostka NVARCHAR(20) NULL, ilosc DECIMAL(22,6) NULL, "
            u"cena_netto DECIMAL(22,6) NULL, netto MONEY, stawka NVARCHAR(10) NOT NULL, vat MONEY, vat_pln MONEY, "
            u"przeznaczenie SMALLINT DEFAULT 6 NOT NULL, kolumna_kpir SMALLINT DEFAULT 13 NOT NULL, "
            u"do_wartosci_st FLAG, pozycja_st SMALLINT NULL, id_srodek_trwaly INTEGER NULL, "
            u"CONSTRAINT fk_faktura_zakupu_pozycja_faktura FOREIGN KEY (id_faktura_zakupu) REFERENCES "
            u"faktura_zakupu (id) ON DELETE CASCADE, "
            u"CONSTRAINT ck_faktura_zakupu_pozycja_przeznaczenie CHECK (przeznaczenie BETWEEN 1 AND 7), "
            u"CONSTRAINT ck_faktura_zakupu_pozycja_kpir CHECK (kolumna_kpir IN ")
          + kKpirColumns
          + L(u"), CONSTRAINT uq_faktura_zakupu_pozycja_lp UNIQUE (id_faktura_zakupu, kolejnosc))")),
        L(u"CREATE INDEX ix_faktura_zakupu_pozycja_st ON faktura_zakupu_pozycja (id_srodek_trwaly)"),
    };
}

// The part kinds stop at 10 here although step 11 allows 20: a new database runs both steps in
// turn and ends with the wider range. Parts go with their line and attachments with their invoice,
// both by cascade.
QStringList Step10(const TPurchaseDdl& t)
{
    return {
        t(PartTable(QStringLiteral("faktura_zakupu_pozycja_skladnik"), 10)),
        kPartIndex,
        t(L(u"CREATE TABLE faktura_zakupu_zalacznik (id {KEY}, id_faktura_zakupu INTEGER NOT NULL, "
            u"nazwa_pliku NVARCHAR(260) NOT NULL, opis NVARCHAR(256) NULL, rozmiar INTEGER NOT NULL, "
            u"dane NVARCHAR(MAX) NOT NULL, utworzyl NVARCHAR(50) NULL, data_utworzenia DATETIME2 NULL, "
            u"CONSTRAINT fk_faktura_zakupu_zalacznik_faktura FOREIGN KEY (id_faktura_zakupu) REFERENCES "
            u"faktura_zakupu (id) ON DELETE CASCADE)")),
        L(u"CREATE INDEX ix_faktura_zakupu_zalacznik_faktura ON faktura_zakupu_zalacznik (id_faktura_zakupu)"),
    };
}

// SQL Server changes the check in place; SQLite, which cannot, gets a new
// table with every row copied under its own id.
QStringList Step11(const TPurchaseDdl& t)
{
    // The old check has to go first, since the new one takes the same name. Rows that met 1 to 10
    // also meet 1 to 20, so existing data does not stop the second statement.
    if (t.Server())
        return {L(u"ALTER TABLE faktura_zakupu_pozycja_skladnik DROP CONSTRAINT ck_faktura_zakupu_skladnik_rodzaj"),
                L(u"ALTER TABLE faktura_zakupu_pozycja_skladnik ADD CONSTRAINT ck_faktura_zakupu_skladnik_rodzaj "
                  u"CHECK (rodzaj BETWEEN 1 AND 20)")};
    // One list serves both INSERT and SELECT, so each value lands in its own column whatever the
    // tables' physical order.
    const QString columns = QStringLiteral("id, id_pozycja, kolejnosc, rodzaj, netto, suma_ubezpieczenia");
    // The order matters: rows are copied before the old table is dropped, the drop frees the name
    // for the rename, and the index comes last because its name is taken until the old table goes
    // and its text refers to the final table name.
    return {
        t(PartTable(QStringLiteral("faktura_zakupu_pozycja_skladnik_v11"), 20)),
        L(u"INSERT INTO faktura_zakupu_pozycja_skladnik_v11 (") + columns + L(u") SELECT ") + columns
            + L(u" FROM faktura_zakupu_pozycja_skladnik"),
        L(u"DROP TABLE faktura_zakupu_pozycja_skladnik"),
        L(u"ALTER TABLE faktura_zakupu_pozycja_skladnik_v11 RENAME TO faktura_zakupu_pozycja_skladnik"),
        kPartIndex,
    };
}

void RunStep(TDbConnection& connection, int version)
{
    // Asked only in step 1, before any purchase table exists, so an unsupported provider is
    // refused with nothing of this module created.
    if (version == 1) {
        const QString provider = ConnectionProviderName(connection);
        if (!IsPurchaseProviderSupported(provider))
            throw EPurchaseError(
                Format("Dokumenty zakupu są obsługiwane w bazach SQL Server i SQLite (wybrano: %s).", provider));
    }
    for (const QString& sql : PurchaseSchemaStatements(connection, version))
        connection.ExecDirect(sql);
}

} // namespace

bool IsPurchaseProviderSupported(const QString& providerName)
{
    // Spaces around the name are ignored, so " sqlite " is accepted; an empty name is not.
    const QString name = providerName.trimmed();
    return name.compare(u"SQL Server", Qt::CaseInsensitive) == 0 || name.compare(u"SQLite", Qt::CaseInsensitive) == 0;
}

int PurchaseSchemaVersionCount() { return int(kStepDescriptions.size()); }

QStringList PurchaseSchemaStatements(const TDbConnection& connection, int version)
{
    // Lives only for this call; the returned strings are complete and keep no tie to the
    // connection.
    const TPurchaseDdl t(connection);
    switch (version) {
    case 1: return Step1(t);
    case 2: return Step2(t);
    case 3:
        // The two nullable columns leave existing lines with NULL, while the flag gives them 0.
        return {t.AddColumn(kLine, u"wlasne_rozliczenie FLAG"), t.AddColumn(kLine, u"odliczenie_vat SMALLINT NULL"),
                t.AddColumn(kLine, u"id_pojazd INTEGER NULL")};
    case 4: return {t.AddColumn(kLine, u"proporcja_vat FLAG")};
    case 5:
        return {t.AddColumn(kHeader, u"odrzucona FLAG"), t.AddColumn(kHeader, u"powod_odrzucenia NVARCHAR(256) NULL")};
    case 6:
        // The index has to follow the column it covers. Only the header's id_projekt gets one; the
        // line's column does not.
        return {t.AddColumn(kHeader, u"id_projekt INTEGER NULL"),
                t.AddColumn(kHeader, u"narzut_projekt DECIMAL(9,2) NULL"),
                t.AddColumn(kLine, u"id_projekt INTEGER NULL"),
                L(u"CREATE INDEX ix_faktura_zakupu_projekt ON faktura_zakupu (id_projekt)")};
    case 7: return {t.AddColumn(kHeader, u"poprzedni_program FLAG")};
    case 8:
        // The default first gives every existing invoice 1, then the update moves those with
        // import = 1 to 7. They stay separate statements because SQL Server compiles a batch as a
        // whole and would reject an UPDATE naming a column added in the same batch.
        return {t.AddColumn(kHeader, u"rodzaj_transakcji SMALLINT DEFAULT 1 NOT NULL"),
                L(u"UPDATE faktura_zakupu SET rodzaj_transakcji = 7 WHERE import = 1")};
    case 9:
        return {t.AddColumn(kLine, u"id_towar INTEGER NULL"),
                L(u"CREATE INDEX ix_faktura_zakupu_pozycja_towar ON faktura_zakupu_pozycja (id_towar)")};
    case 10: return Step10(t);
    case 11: return Step11(t);
    // The duplicate check at every save looks a number up within the company.
    case 12: return {L(u"CREATE INDEX ix_faktura_zakupu_firma_numer ON faktura_zakupu (id_firma, numer)")};
    // A number outside the known steps gives an empty list, not an error, so a caller that runs
    // the result does nothing.
    default: return {};
    }
}

QStringList PurchaseBooksSchemaStatements(const TDbConnection& connection)
{
    return {TPurchaseDdl(connection).AddColumn(kLine, u"konto_ksiegowe NVARCHAR(50) NULL")};
}

void RegisterPurchaseMigrations(TDbMigrator& migrator, int lastVersion)
{
    // Zero or a negative number means all steps, and a number above the count is cut to it: 5
    // registers steps 1 to 5, while 99 registers the same 12 as 0.
    const int last = lastVersion > 0 ? std::min(lastVersion, PurchaseSchemaVersionCount()) : PurchaseSchemaVersionCount();
    // The version is captured by value because the step runs after this loop has ended; a
    // reference would be dangling by then.
    for (int version = 1; version <= last; ++version)
        migrator.AddProc(kPurchasesMigrationModule, version, L(kStepDescriptions[size_t(version - 1)]),
                         [version](TDbConnection& c) { RunStep(c, version); });
    // Any positive limit leaves the books module out, even one that covers all the steps. That
    // module alters the line table, which a migrator stopped at step 1 would not have.
    if (lastVersion > 0)
        return;
    migrator.AddProc(kPurchaseBooksMigrationModule, 1, kBooksStepDescription, [](TDbConnection& c) {
        for (const QString& sql : PurchaseBooksSchemaStatements(c))
            c.ExecDirect(sql);
    });
}

void RegisterPurchaseMigrations()
{
    // Guards the global migrator against the same steps being added twice. If a registration
    // throws, the flag stays unset and the next call tries again from the first module, including
    // those that had already been registered.
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterCompanyMigrations();
        RegisterContractorMigrations();
        RegisterVehicleMigrations();
        RegisterPurchaseMigrations(TDbMigrator::Global());
    });
}

void EnsurePurchaseTables(TDbConnection& connection)
{
    RegisterPurchaseMigrations();
    // The order follows the references: companies, contractors and vehicles are named by foreign
    // keys of the invoice header, and the books module adds a column to the line table. A failure
    // throws at once, so the modules after it are not tried.
    for (const QString& module : {kCompanyMigrationModule, kContractorMigrationModule, kVehiclesMigrationModule,
                                  kPurchasesMigrationModule, kPurchaseBooksMigrationModule}) {
        QString error;
        if (!TDbMigrator::Global().MigrateModule(connection, module, error))
            throw EPurchaseError(error);
    }
}

// Looks at table names only. The last of the five appears in step 2, so true does not mean that
// the columns of later steps are there; EnsurePurchaseTables is what brings them in.
bool PurchaseTablesExist(TDbConnection& connection)
{
    for (const char* table : {"faktura_zakupu", "faktura_zakupu_kwota", "faktura_zakupu_zaplata", "faktura_zakupu_plik",
                              "faktura_zakupu_pozycja"})
        if (!TableExists(connection, QString::fromLatin1(table)))
            return false;
    return true;
}

} // namespace vendaro
