/*
 * Checks the fixed asset store on a temporary SQLite database: how its schema grows step by step,
 * which rows the constraints refuse, and how cards are written, read back, numbered and looked up.
 * The fixture creates the schema, then a company, and the tests store cards through Insert or raw
 * SQL and compare the result with literal texts and SQL. Two tests do without the fixture: one
 * takes a store from step five to step eight with its card kept, the other compares SQL Server
 * statements as text and runs none of them. Changing a column, a step or a message means changing
 * its expectation here.
 */
#include "assets/FixedAssetTestSupport.h"
#include "assets/FixedAssetSchema.h"
#include "assets/KstCatalogTestSupport.h"

#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "masterdata/company/BusinessSuspensionRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbQuery.h"
#include "support/Raised.h"
#include "support/SchemaTestSupport.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

// Takes the first field of each row as text, in the order the query delivers them; no rows give an
// empty list. A query that needs several fields joins them into one, as the id, module and version
// are joined with || further down.
QStringList Column(TDbConnection& c, const QString& sql)
{
    QStringList values;
    TDbQuery q(c, sql);
    for (q.Open(); !q.Eof(); q.Next())
        values << q.Field(0).AsString();
    return values;
}

// Returns the new company's id, which the tests use as id_firma. The default kind is one that
// RequireCompany accepts; ckRevenueRecords gives a company that it refuses.
int AddCompany(TDbConnection& c, const char* name, const char* nip, TCompanyKind kind = ckBusiness)
{
    return SaveTestCompany(c, S(name), S(nip), kind);
}

// The texts wersja_bazy must hold, in step order: step n is at index n - 1, so steps 6 to 8 of the
// old store are checked against indexes 5 to 7. A ninth step needs its text added here and the
// expected version 8 raised in both tests that compare it.
const char* const kDescriptions[] = {
    "Ewidencja środków trwałych i WNiP, zmiany wartości i odpisy amortyzacyjne",
    "Środki trwałe: faktura zakupu, z której utworzono kartę",
    "Środki trwałe: amortyzacja sezonowa, VAT naliczony (korekta art. 91)",
    "Środki trwałe: odliczenie VAT według proporcji (art. 90)",
    "Środki trwałe: projekt (amortyzacja kosztem projektu - moduł Projekty)",
    "Środki trwałe: odpisy z poprzedniego programu sprzed dnia przejścia (podgląd)",
    "Środki trwałe: plan amortyzacji bilansowej, odpisy aktualizujące, środki trwałe w budowie",
    "Środki trwałe: zbycie z ceną / wartością rynkową i VAT (faktura sprzedaży, wpis WEW)",
};

// The store with its shared operations open to the tests.
class TOpenRepository : public TInsertingRepository {
public:
    using TInsertingRepository::TInsertingRepository;
    using TFixedAssetRepository::InsertReturningId;
    using TFixedAssetRepository::ParamList;
    using TFixedAssetRepository::RequireAsset;
    using TFixedAssetRepository::RequireCompany;
    using TFixedAssetRepository::SetAssetParams;
};

// Company data with known answers: company 1 has a transition date, any other id gets an invalid
// one. The fixture keeps a shared pointer to the object it hands to the store, so a test can read
// SchemaCalls after the store has used it.
class TFakeCompanyData final : public IFixedAssetCompanyData {
public:
    int SchemaCalls = 0;
    void CreateSchema() override { ++SchemaCalls; }
    QDate TransitionDate(int companyId) override { return companyId == 1 ? QDate(2026, 1, 1) : QDate(); }
    QString OwnersText(int, const TDepreciationEntries&) override { return {}; }
};

// Fills a card far enough to be stored. The number is an argument because a company cannot hold
// the same number twice; a test that needs several cards has to give each its own.
TFixedAsset Card(int companyId, const char* number)
{
    TFixedAsset a = TFixedAsset::New(companyId, fakTangible, QDate(2025, 3, 15));
    a.InventoryNumber = S(number);
    a.Name = S("Tokarka");
    a.KstSymbol = S("410");
    a.InitialValue = M("12300");
    a.Rate = M("14");
    return a;
}

class FixedAssetStore : public ::testing::Test {
protected:
    // The schema must be there before a row is stored. CreateSchema runs once here, and the first
    // test counts on that when it expects SchemaCalls to be 1.
    void SetUp() override
    {
        FRepo = std::make_unique<TOpenRepository>(&Conn(), FCompanyData);
        FRepo->CreateSchema();
        FCompanyId = AddCompany(Conn(), "Firma testowa", "9999999999");
    }
    TDbConnection& Conn() { return FDb.Connection(); }
    // Turns the outcome of a statement into text: the database's message when it fails,
    // "(przyjęte)" when it goes through. An accepted statement is not undone, so its row is there
    // for the statements that follow.
    QString Refusal(const QString& sql)
    {
        try {
            Conn().ExecDirect(sql);
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return S("(przyjęte)");
    }

    // Members are destroyed in reverse order, so the store goes before the company data and the
    // database. Keep FDb first: the store is built on a pointer to its connection.
    TTempDatabase FDb;
    std::shared_ptr<TFakeCompanyData> FCompanyData = std::make_shared<TFakeCompanyData>();
    std::unique_ptr<TOpenRepository> FRepo;
    int FCompanyId = 0;
};

TEST_F(FixedAssetStore, AFreshDatabaseGetsTheEightSteps)
{
    EXPECT_EQ(TDbMigrator::Global().CurrentVersion(Conn(), kFixedAssetMigrationModule), 8);
    QStringList expected;
    for (const char* d : kDescriptions)
        expected << S(d);
    EXPECT_EQ(Column(Conn(), S("SELECT opis FROM wersja_bazy WHERE modul = 'SrodkiTrwale' ORDER BY wersja")), expected);
    EXPECT_EQ(StoredValue(Conn(), S("PRAGMA integrity_check")), S("ok"));
    EXPECT_TRUE(FRepo->SchemaExists());
    EXPECT_EQ(FCompanyData->SchemaCalls, 1);
    for (const char* table : {"amortyzacja_odpis_poprzedni", "srodek_trwaly_bilans_okres", "srodek_trwaly_bilansowy",
                              "srodek_trwaly_odpis_aktualizujacy", "srodek_trwaly_bilans_jednostki",
                              "srodek_trwaly_budowa", "srodek_trwaly_budowa_pozycja", "firma_zawieszenie"})
        EXPECT_TRUE(TableExists(Conn(), S(table))) << table;
    // The table's columns are the card's columns, in the same order.
    EXPECT_EQ(Column(Conn(), S("SELECT name FROM pragma_table_info('srodek_trwaly') ORDER BY cid")).join(S(", ")),
              TFixedAssetRepository::CardColumns());

    // Once every step is recorded, a second run changes nothing.
    const QStringList before = Column(Conn(), S("SELECT sql FROM sqlite_master ORDER BY name"))
                               + Column(Conn(), S("SELECT id || ' ' || modul || ' ' || wersja FROM wersja_bazy"));
    // The second run is made twice, by the store that built the schema and by a new one. The new
    // object knows nothing of the first run, so it can find the steps done only from what the
    // database records. The comparison covers both the SQL of the tables and the rows of
    // wersja_bazy, so a step recorded twice would show as well.
    FRepo->CreateSchema();
    TOpenRepository(&Conn(), FCompanyData).CreateSchema();
    EXPECT_EQ(Column(Conn(), S("SELECT sql FROM sqlite_master ORDER BY name"))
                  + Column(Conn(), S("SELECT id || ' ' || modul || ' ' || wersja FROM wersja_bazy")),
              before);
}

TEST_F(FixedAssetStore, NamedConstraintsRefuseTheirRows)
{
    // A stored card is needed twice below: its number makes the duplicate, and its id lets the
    // other rows refer to a card that exists.
    const int card = FRepo->Insert(Card(FCompanyId, "ST/2025/001"));
    // Each arg() call fills the lowest marker still open, so the calls must come in the order
    // company, number, value.
    const QString insertCard = S("INSERT INTO srodek_trwaly (id_firma, numer_inwentarzowy, nazwa, data_nabycia, "
                                 "data_przyjecia, data_wprowadzenia, wartosc_poczatkowa) VALUES (%1, '%2', 'X', "
                                 "'2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000', '2025-01-01 00:00:00.000', %3)");
    // Constraint is the text the refusal must contain; a null pointer means that the row has to be
    // accepted.
    struct TCase {
        QString Sql;
        const char* Constraint;
    };
    // Each refused row breaks one rule: value 0 where it must be above 0, a number already taken,
    // state 3 outside 1 and 2, month 13, an end date before the start, kind 4 outside 1 to 3. The
    // order counts: the construction row "B/1" has to be accepted first, since the position after
    // it finds its parent by MAX(id). SQLite names the columns and not the constraint when a
    // unique rule fails, so that case looks for the word UNIQUE.
    const std::vector<TCase> cases{
        {insertCard.arg(FCompanyId).arg(S("ST/2025/002")).arg(0), "ck_srodek_trwaly_wartosc"},
        {insertCard.arg(FCompanyId).arg(S("ST/2025/001")).arg(10), "UNIQUE"},
        {S("INSERT INTO amortyzacja_odpis (id_firma, id_srodek_trwaly, rok, miesiac, kwota, umorzenie, wartosc_netto, "
           "stan) VALUES (%1, %2, 2025, 4, 10, 10, 0, 3)")
             .arg(FCompanyId)
             .arg(card),
         "ck_amortyzacja_odpis_stan"},
        {S("INSERT INTO srodek_trwaly_bilans_jednostki (id_srodek_trwaly, rok, miesiac, jednostki) VALUES (%1, 2025, "
           "13, 1)")
             .arg(card),
         "ck_srodek_trwaly_bilans_jedn_miesiac"},
        {S("INSERT INTO srodek_trwaly_bilans_okres (id_firma, data_od, data_do) VALUES (%1, '2025-02-01 "
           "00:00:00.000', '2025-01-31 00:00:00.000')")
             .arg(FCompanyId),
         "ck_srodek_trwaly_bilans_okres_daty"},
        {S("INSERT INTO srodek_trwaly_budowa (id_firma, numer, nazwa, data_rozpoczecia) VALUES (%1, 'B/1', 'Hala', "
           "'2025-01-01 00:00:00.000')")
             .arg(FCompanyId),
         nullptr},
        {S("INSERT INTO srodek_trwaly_budowa_pozycja (id_srodek_trwaly_budowa, data, rodzaj, kwota) VALUES ((SELECT "
           "MAX(id) FROM srodek_trwaly_budowa), '2025-01-02 00:00:00.000', 4, 100)"),
         "ck_srodek_trwaly_budowa_poz_rodzaj"},
    };
    for (const TCase& c : cases) {
        const QString refusal = Refusal(c.Sql);
        if (c.Constraint)
            EXPECT_TRUE(refusal.contains(S(c.Constraint))) << refusal.toStdString();
        else
            EXPECT_EQ(refusal, S("(przyjęte)"));
    }
    // The number is unique within a company only.
    const int other = AddCompany(Conn(), "Druga firma", "1100000000");
    // The same number that was refused above as a duplicate goes through for another id_firma,
    // because the unique key covers the company and the number together.
    EXPECT_EQ(Refusal(insertCard.arg(other).arg(S("ST/2025/001")).arg(10)), S("(przyjęte)"));
}

TEST_F(FixedAssetStore, ACardRoundTripsThroughItsRow)
{
    // The fields are filled with values that differ from their neighbours, such as 77 and 78 for
    // the two disposal ids, so that two columns swapped in writing or reading would make the
    // comparison fail. A new card field should get its own value here.
    TFixedAsset a = Card(FCompanyId, "ST/2025/001");
    a.Kind = fakTangible;
    a.IntangibleKind = ikFilmLicense;
    a.AcquisitionDate = QDate(2025, 3, 1);
    a.UseDate = QDate(2025, 3, 10);
    a.EntryDate = QDate(2025, 3, 15);
    a.Document = S("FV 12/2025");
    a.Source = asContribution;
    a.PurchaseInvoiceId = 41;
    a.InitialValue = M("12345.67");
    a.BusinessUsePercent = M("75.5");
    a.Method = dmDegressive;
    a.Rate = M("12.5");
    a.Coefficient = M("1.75");
    a.IndividualMonths = 36;
    a.IndividualBasis = ibForeignInvestment;
    a.ShortBuilding = true;
    a.YearsUsedBefore = 7;
    a.Frequency = dfQuarterly;
    a.OneOffAmount = M("1000.01");
    a.VehicleId = 3;
    a.CostLimit = M("150000");
    a.OpeningAccumulated = M("2000.02");
    a.OpeningYearDepreciation = M("500.05");
    a.DisposalDate = QDate(2026, 6, 30);
    a.DisposalKind = dkSale;
    a.DisposalReason = S("sprzedaż");
    a.DisposalVatExempt = true;
    a.DisposalValue = M("8000");
    a.DisposalVatRate = S("zw");
    a.DisposalVat = M("1.23");
    a.DisposalInvoiceId = 77;
    a.DisposalVatEntryId = 78;
    a.SeasonMonths = SeasonMonthsMask(4, 10);
    a.InputVat = M("2839.50");
    a.VatDeductionPercent = M("50");
    a.VatProportion = true;
    a.ProjectId = 9;
    a.Notes = S("uwagi ąę");
    a.Version = 3;
    // The milliseconds are part of the comparison. The second stamp has 2 ms, which survives only
    // if it is written with its leading zeros, as .002.
    a.CreatedAt = QDateTime(QDate(2025, 3, 15), QTime(10, 11, 12, 345));
    a.ModifiedAt = QDateTime(QDate(2025, 4, 1), QTime(8, 0, 1, 2));
    // Insert returns the id the database gave; without storing it in the card the comparison below
    // would differ in Id alone.
    a.Id = FRepo->Insert(a);
    TFixedAsset read;
    ASSERT_TRUE(FRepo->FindById(a.Id, read));
    EXPECT_EQ(read, a);

    TFixedAsset bare = Card(FCompanyId, "ST/2025/002");
    // Empty texts and a project id of 0 go into the row as NULL and come back as empty texts and
    // 0, so the card still equals itself after reading.
    bare.KstSymbol.clear();
    bare.Document.clear();
    bare.ProjectId = 0;
    bare.Id = FRepo->Insert(bare);
    EXPECT_EQ(StoredValue(Conn(), S("SELECT COUNT(*) FROM srodek_trwaly WHERE id = %1 AND symbol_kst IS NULL AND dokument "
                              "IS NULL AND id_projekt IS NULL")
                                .arg(bare.Id)),
              S("1"));
    ASSERT_TRUE(FRepo->FindById(bare.Id, read));
    EXPECT_EQ(read, bare);
    EXPECT_EQ(FRepo->GetAssets(FCompanyId).size(), 2);

    // A code outside its range is refused when read.
    Conn().ExecDirect(S("UPDATE srodek_trwaly SET metoda = 9 WHERE id = %1").arg(bare.Id));
    // One row with an unknown code makes the whole list fail, although the first card of the
    // company is still good. No card is left out silently.
    EXPECT_EQ(Raised<EArgumentOutOfRangeError>([&] { FRepo->GetAssets(FCompanyId); }),
              S("Nieznana metoda amortyzacji: 9."));
}

TEST_F(FixedAssetStore, TheCardStatementsAsWritten)
{
    // The order of the columns is that of the table, where a column added by a later step stands
    // at the end. That is why id_faktura_zakupu and those after it follow data_modyfikacji. The
    // sort by number and then id is the card order other reads depend on.
    EXPECT_EQ(TFixedAssetRepository::CardSelectSql(S("id = :id")),
              S("SELECT id, id_firma, rodzaj, numer_inwentarzowy, nazwa, symbol_kst, rodzaj_wnip, data_nabycia, "
                "data_przyjecia, data_wprowadzenia, dokument, zrodlo, wartosc_poczatkowa, procent_wykorzystania, metoda, "
                "stawka, wspolczynnik, okres_indywidualny, podstawa_indywidualna, budynek_krotki, lata_uzywania, "
                "czestotliwosc, kwota_jednorazowa, id_pojazd, limit_wartosci, umorzenie_poczatkowe, "
                "odpisy_roku_przejscia, data_zbycia, sposob_zbycia, przyczyna_zbycia, uwagi, wersja, data_utworzenia, "
                "data_modyfikacji, id_faktura_zakupu, sezon_miesiace, vat_naliczony, vat_odliczenie, zbycie_zwolnione, "
                "vat_proporcja, id_projekt, zbycie_wartosc, zbycie_stawka_vat, zbycie_vat, id_faktura_sprzedazy, "
                "id_rejestr_vat_zbycie FROM srodek_trwaly WHERE id = :id ORDER BY numer_inwentarzowy, id"));
    // The CREATE TABLE of step 1 has 34 columns and later steps add 12, which makes 46. A step
    // that adds a card column changes this count.
    EXPECT_EQ(TFixedAssetRepository::CardColumns().split(S(", ")).size(), 46);
    EXPECT_EQ(S("id, ") + TFixedAssetRepository::CardColumnsWithoutId(), TFixedAssetRepository::CardColumns());
    // Names are split at the commas and trimmed before the colon is put in front, so uneven blanks
    // in the list do no harm.
    EXPECT_EQ(TOpenRepository::ParamList(S(" id_firma,nazwa , uwagi")), S(":id_firma, :nazwa, :uwagi"));
}

TEST_F(FixedAssetStore, NextInventoryNumber)
{
    // With no cards stored, numbering starts at 001, and the prefix follows the kind asked for: ST
    // for tangible, WNiP for intangible.
    EXPECT_EQ(FRepo->NextInventoryNumber(FCompanyId, fakTangible, 2025), S("ST/2025/001"));
    EXPECT_EQ(FRepo->NextInventoryNumber(FCompanyId, fakIntangible, 2025), S("WNiP/2025/001"));
    // A mix of numbers that count and numbers that do not: lower case, a tail that is no number, a
    // negative one, an empty one, another year and another prefix.
    for (const char* number : {"ST/2025/009", "st/2025/012", "ST/2025/ABC", "ST/2025/-3", "ST/2025/ 12", "ST/2024/050",
                               "WNiP/2025/040", "ST/2025/"}) {
        // Card makes tangible assets, so "WNiP/2025/040" is stored on a tangible card too. It
        // still counts for the intangible series below: the text of the number decides, not the
        // kind of the card.
        TFixedAsset card = Card(FCompanyId, number);
        FRepo->Insert(card);
    }
    const int other = AddCompany(Conn(), "Druga firma", "1100000000");
    FRepo->Insert(Card(other, "ST/2025/500"));
    // The highest number is 12, taken from "st/2025/012" regardless of case, so the next is 13.
    // The gaps below 9 are not filled, and 500 belongs to the other company.
    EXPECT_EQ(FRepo->NextInventoryNumber(FCompanyId, fakTangible, 2025), S("ST/2025/013"));
    EXPECT_EQ(FRepo->NextInventoryNumber(FCompanyId, fakIntangible, 2025), S("WNiP/2025/041"));
    EXPECT_EQ(FRepo->NextInventoryNumber(FCompanyId, fakTangible, 2024), S("ST/2024/051"));
    FRepo->Insert(Card(FCompanyId, "ST/2025/999"));
    // Three digits are the least width, not a limit: after 999 comes 1000, with nothing cut off or
    // started again.
    EXPECT_EQ(FRepo->NextInventoryNumber(FCompanyId, fakTangible, 2025), S("ST/2025/1000"));
}

TEST_F(FixedAssetStore, ReadsByIdInvoiceAndYear)
{
    EXPECT_TRUE(TFixedAssetRepository::IsSupportedProvider(S("sqlite")));
    EXPECT_TRUE(TFixedAssetRepository::IsSupportedProvider(S("SQL Server")));
    EXPECT_FALSE(TFixedAssetRepository::IsSupportedProvider(S("PostgreSQL")));

    // The card is filled beforehand to show that a failed search resets it to an empty one; a
    // caller never keeps old data next to a false result.
    TFixedAsset found = Card(FCompanyId, "X");
    EXPECT_FALSE(FRepo->FindById(0, found));
    EXPECT_EQ(found, TFixedAsset());

    // Stores a card disposed of on the given day. Invoice 0 stands for a disposal without an
    // invoice.
    auto sold = [&](const char* number, int invoice, const QDate& day, TDisposalKind kind = dkSale) {
        TFixedAsset a = Card(FCompanyId, number);
        a.DisposalDate = day;
        a.DisposalKind = kind;
        a.DisposalInvoiceId = invoice;
        return FRepo->Insert(a);
    };
    const int first = sold("ST/2025/002", 50, QDate(2026, 2, 1));
    sold("ST/2025/001", 50, QDate(2026, 3, 1));
    sold("ST/2025/003", 51, QDate(2025, 12, 31));
    sold("ST/2025/004", 52, QDate(2026, 5, 1), dkDonation);
    sold("ST/2025/005", 0, QDate(2026, 5, 1));
    // The year is that of the disposal date, so 31 December 2025 falls outside 2026. The donation
    // with invoice 52 and the sale without an invoice are left out. An invoice that covers two
    // cards is listed twice, once per card.
    EXPECT_EQ(FRepo->SaleInvoiceIds(FCompanyId, 2026), (QList<int>{50, 50}));
    EXPECT_EQ(FRepo->SaleInvoiceIds(FCompanyId, 2025), (QList<int>{51}));
    ASSERT_TRUE(FRepo->FindBySaleInvoice(50, found));
    EXPECT_EQ(found.InventoryNumber, S("ST/2025/001")); // the first in card order
    EXPECT_NE(found.Id, first);

    // Without an invoice nothing is asked of the database, so even a missing table does not matter.
    Conn().ExecDirect(S("ALTER TABLE srodek_trwaly RENAME TO srodek_trwaly_gdzie_indziej"));
    EXPECT_FALSE(FRepo->FindBySaleInvoice(0, found));
    EXPECT_EQ(found, TFixedAsset());
    // The same call with a real invoice id does reach the database and fails on the renamed table,
    // which proves that the quiet answer for 0 came without a query.
    EXPECT_THROW(FRepo->FindBySaleInvoice(50, found), EDatabaseError);
    Conn().ExecDirect(S("ALTER TABLE srodek_trwaly_gdzie_indziej RENAME TO srodek_trwaly"));
}

TEST_F(FixedAssetStore, CompaniesCardsAndLinks)
{
    EXPECT_EQ(Raised<EArgumentNilError>([] { TFixedAssetRepository repo(nullptr); }),
              S("Ewidencja środków trwałych wymaga połączenia z bazą danych."));
    // Id 0, meaning no company chosen, and an id that is not in the table get the same message
    // with the id filled in.
    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->RequireCompany(0); }),
              S("Firma o identyfikatorze 0 nie istnieje - wybierz firmę."));
    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->RequireCompany(999); }),
              S("Firma o identyfikatorze 999 nie istnieje - wybierz firmę."));
    // The company exists, so it is its kind that is refused here. The message opens with the
    // company's name, which in this test is "Ryczałt".
    const int revenue = AddCompany(Conn(), "Ryczałt", "1100000000", ckRevenueRecords);
    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->RequireCompany(revenue); }),
              S("Ryczałt prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - ewidencja środków trwałych "
                "jej nie dotyczy."));
    EXPECT_EQ(FRepo->RequireCompany(FCompanyId).Id, FCompanyId);
    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->RequireAsset(0); }), S("Najpierw zapisz kartę środka trwałego."));
    const int card = FRepo->Insert(Card(FCompanyId, "ST/1"));
    EXPECT_EQ(FRepo->RequireAsset(card).Id, card);

    EXPECT_EQ(FRepo->TransitionDate(1), QDate(2026, 1, 1));
    // The fake knows a date for company 1 only; the store passes its invalid date on and does not
    // replace it.
    EXPECT_FALSE(FRepo->TransitionDate(2).isValid());
    EXPECT_EQ(&FRepo->CompanyData(), FCompanyData.get());
    // Without a link of its own the store asks the slot, which is empty here.
    EXPECT_FALSE(TOpenRepository(&Conn()).TransitionDate(1).isValid());

    // No vehicle table yet: no vehicles.
    EXPECT_FALSE(TableExists(Conn(), S("pojazd")));
    // The vehicle table is not among those the fixture creates, so the store has to answer with an
    // empty list and not with a database error.
    EXPECT_TRUE(FRepo->GetVehicles(FCompanyId).isEmpty());

    TBusinessSuspension s;
    // The suspension is saved through its own repository and read back through the asset store, so
    // both have to agree on the table and its date format.
    s.CompanyId = FCompanyId;
    s.SuspendedFrom = QDate(2025, 6, 1);
    TBusinessSuspensionRepository(&Conn()).Save(s, S("admin"));
    ASSERT_EQ(FRepo->GetSuspensions(FCompanyId).size(), 1);
    EXPECT_EQ(FRepo->GetSuspensions(FCompanyId).first().SuspendedFrom, QDate(2025, 6, 1));
}

TEST_F(FixedAssetStore, TheCatalogueIsBuiltOnceFromTheStore)
{
    TXmlSchemaRepository schemas(&Conn());
    schemas.AddMissing(KstFixtureFiles());
    FRepo->SetSchemas(&schemas);
    // Source and day have to be set before the first call of Catalog(), because that call builds
    // the catalogue and later ones return the same object.
    FRepo->SetToday(QDateTime(QDate(2026, 4, 1), QTime(15, 30)));
    TKstCatalog& catalog = FRepo->Catalog();
    EXPECT_EQ(catalog.Source(), S("KŚT 2016, Wykaz stawek amortyzacyjnych (stan 1.04.2026)"));
    // Neither another day nor the loss of the schema source may lead to a rebuild. Comparing
    // addresses proves it is the same object, so a reference taken earlier stays usable.
    FRepo->SetToday(QDateTime(QDate(1990, 1, 1), QTime()));
    FRepo->SetSchemas(nullptr);
    EXPECT_EQ(&FRepo->Catalog(), &catalog);
}

TEST(FixedAssetOldStore, StepsOneToFiveGetSixToEightWithTheirCardsKept)
{
    TTempDatabase db;
    TDbConnection& c = db.Connection();
    // The asset tables refer to firma, so the company module is migrated first and a company saved
    // before any card.
    RegisterCompanyMigrations();
    QString error;
    ASSERT_TRUE(TDbMigrator::Global().MigrateModule(c, kCompanyMigrationModule, error)) << error.toStdString();
    const int company = AddCompany(c, "Firma", "9999999999");
    // A migrator of its own that knows steps 1 to 5 only. The global one is left alone, since it
    // has to carry all eight when the store is opened below.
    TDbMigrator old;
    RegisterFixedAssetMigrations(old, 5);
    ASSERT_TRUE(old.MigrateModule(c, kFixedAssetMigrationModule, error)) << error.toStdString();
    EXPECT_EQ(old.CurrentVersion(c, kFixedAssetMigrationModule), 5);
    EXPECT_FALSE(TableExists(c, S("amortyzacja_odpis_poprzedni")));
    // The row names few columns and leaves the rest to the defaults of steps 1 to 5. The deduction
    // of 100 percent and the -1 for years used, checked at the end, come from there.
    c.ExecDirect(S("INSERT INTO srodek_trwaly (id_firma, numer_inwentarzowy, nazwa, data_nabycia, data_przyjecia, "
                   "data_wprowadzenia, wartosc_poczatkowa, id_projekt) VALUES (%1, 'ST/2024/001', 'Koparka', "
                   "'2024-05-01 00:00:00.000', '2024-05-02 00:00:00.000', '2024-05-03 00:00:00.000', 50000, 4)")
                     .arg(company));

    TFixedAssetRepository repo(&c);
    // Finds version 5 recorded for the module and runs what is missing, steps 6 to 8. Running step
    // 1 again would fail on the existing card table.
    repo.CreateSchema();
    EXPECT_EQ(TDbMigrator::Global().CurrentVersion(c, kFixedAssetMigrationModule), 8);
    EXPECT_EQ(Column(c, S("SELECT opis FROM wersja_bazy WHERE modul = 'SrodkiTrwale' AND wersja > 5 ORDER BY wersja")),
              (QStringList{S(kDescriptions[5]), S(kDescriptions[6]), S(kDescriptions[7])}));
    const TFixedAssets cards = repo.GetAssets(company);
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0].Name, S("Koparka"));
    EXPECT_EQ(cards[0].EntryDate, QDate(2024, 5, 3));
    // The project id sits in the column step 5 added and has to survive. The disposal value is a
    // column step 8 adds to a row already stored, so it reads as the default of 0.
    EXPECT_EQ(cards[0].ProjectId, 4);
    EXPECT_EQ(cards[0].DisposalValue, Money());
    EXPECT_EQ(cards[0].VatDeductionPercent, M("100"));
    EXPECT_EQ(cards[0].YearsUsedBefore, -1);
    EXPECT_EQ(StoredValue(c, S("PRAGMA integrity_check")), S("ok"));
}

TEST(FixedAssetSchemaTexts, SqlServer)
{
    TTempDir dir;
    // A connection that reports itself as SQL Server is enough here: the statements are built for
    // its dialect and compared, never executed, so no server is needed.
    const std::unique_ptr<TDbConnection> server = OpenAsSqlServer(dir);
    const TDbConnection& c = *server;
    ASSERT_TRUE(IsSqlServerConnection(c));
    // Returns the statements of a single step in the order they have to run. The positions used
    // below depend on that order: the card table is at 0, the depreciation table at 2 and its
    // index at 3.
    const QStringList step1 = FixedAssetSchemaStatements(c, 1);
    ASSERT_EQ(step1.size(), 4);
    EXPECT_EQ(step1[0],
              S("CREATE TABLE srodek_trwaly (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER NOT NULL, "
                "rodzaj SMALLINT NOT NULL DEFAULT 1, numer_inwentarzowy NVARCHAR(30) NOT NULL, nazwa NVARCHAR(200) NOT "
                "NULL, symbol_kst NVARCHAR(3), rodzaj_wnip SMALLINT NOT NULL DEFAULT 1, data_nabycia DATETIME2 NOT NULL, "
                "data_przyjecia DATETIME2 NOT NULL, data_wprowadzenia DATETIME2 NOT NULL, dokument NVARCHAR(100), "
                "zrodlo SMALLINT NOT NULL DEFAULT 1, wartosc_poczatkowa DECIMAL(15,2) NOT NULL, procent_wykorzystania "
                "DECIMAL(7,2) NOT NULL DEFAULT 100, metoda SMALLINT NOT NULL DEFAULT 1, stawka DECIMAL(7,2) NOT NULL "
                "DEFAULT 0, wspolczynnik DECIMAL(5,2) NOT NULL DEFAULT 1, okres_indywidualny INTEGER NOT NULL DEFAULT 0, "
                "podstawa_indywidualna SMALLINT NOT NULL DEFAULT 0, budynek_krotki SMALLINT NOT NULL DEFAULT 0, "
                "lata_uzywania INTEGER NOT NULL DEFAULT -1, czestotliwosc SMALLINT NOT NULL DEFAULT 1, kwota_jednorazowa "
                "DECIMAL(15,2) NOT NULL DEFAULT 0, id_pojazd INTEGER NOT NULL DEFAULT 0, limit_wartosci DECIMAL(15,2) NOT "
                "NULL DEFAULT 0, umorzenie_poczatkowe DECIMAL(15,2) NOT NULL DEFAULT 0, odpisy_roku_przejscia "
                "DECIMAL(15,2) NOT NULL DEFAULT 0, data_zbycia DATETIME2, sposob_zbycia SMALLINT NOT NULL DEFAULT 0, "
                "przyczyna_zbycia NVARCHAR(500), uwagi NVARCHAR(500), wersja INTEGER NOT NULL DEFAULT 1, data_utworzenia "
                "DATETIME2, data_modyfikacji DATETIME2, CONSTRAINT fk_srodek_trwaly_firma FOREIGN KEY (id_firma) "
                "REFERENCES firma (id), CONSTRAINT uq_srodek_trwaly_numer UNIQUE (id_firma, numer_inwentarzowy), "
                "CONSTRAINT ck_srodek_trwaly_wartosc CHECK (wartosc_poczatkowa > 0))"));
    EXPECT_TRUE(step1[2].startsWith(S("CREATE TABLE amortyzacja_odpis (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
                                      "id_firma INTEGER NOT NULL, id_srodek_trwaly INTEGER NOT NULL, rok SMALLINT")));
    EXPECT_TRUE(step1[2].endsWith(S("data_zaksiegowania DATETIME2, zaksiegowal NVARCHAR(100), data_utworzenia DATETIME2, "
                                    "data_modyfikacji DATETIME2, CONSTRAINT fk_amortyzacja_odpis_srodek FOREIGN KEY "
                                    "(id_srodek_trwaly) REFERENCES srodek_trwaly (id), CONSTRAINT "
                                    "uq_amortyzacja_odpis_miesiac UNIQUE (id_srodek_trwaly, rok, miesiac), CONSTRAINT "
                                    "ck_amortyzacja_odpis_stan CHECK (stan IN (1, 2)))")));
    EXPECT_EQ(step1[3], S("CREATE INDEX ix_amortyzacja_odpis_firma ON amortyzacja_odpis (id_firma, rok, miesiac)"));
    // The table comes before its index, which could not be created without it. This table repeats
    // the unique key on asset, year and month, so an asset has at most one earlier write-off per
    // month.
    EXPECT_EQ(FixedAssetSchemaStatements(c, 6),
              (QStringList{S("CREATE TABLE amortyzacja_odpis_poprzedni (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
                             "id_firma INTEGER NOT NULL, id_srodek_trwaly INTEGER NOT NULL, rok SMALLINT NOT NULL, "
                             "miesiac SMALLINT NOT NULL, kwota DECIMAL(15,2) NOT NULL, kwota_niekosztowa DECIMAL(15,2) "
                             "NOT NULL DEFAULT 0, umorzenie DECIMAL(15,2) NOT NULL, wartosc_netto DECIMAL(15,2) NOT NULL, "
                             "zrodlo NVARCHAR(50), data_utworzenia DATETIME2, CONSTRAINT fk_amortyzacja_poprzedni_srodek "
                             "FOREIGN KEY (id_srodek_trwaly) REFERENCES srodek_trwaly (id), CONSTRAINT "
                             "uq_amortyzacja_poprzedni_miesiac UNIQUE (id_srodek_trwaly, rok, miesiac))"),
                           S("CREATE INDEX ix_amortyzacja_poprzedni_firma ON amortyzacja_odpis_poprzedni (id_firma, rok, "
                             "miesiac)")}));
    const QStringList step7 = FixedAssetSchemaStatements(c, 7);
    ASSERT_EQ(step7.size(), 9);
    // The check allows equal dates, so a period of one day is valid, while one that ends before it
    // starts is not.
    EXPECT_EQ(step7[0], S("CREATE TABLE srodek_trwaly_bilans_okres (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma "
                          "INTEGER NOT NULL, data_od DATETIME2 NOT NULL, data_do DATETIME2 NOT NULL, utworzyl NVARCHAR(100), "
                          "data_utworzenia DATETIME2, CONSTRAINT fk_srodek_trwaly_bilans_okres_firma FOREIGN KEY "
                          "(id_firma) REFERENCES firma (id), CONSTRAINT uq_srodek_trwaly_bilans_okres_od UNIQUE (id_firma, "
                          "data_od), CONSTRAINT ck_srodek_trwaly_bilans_okres_daty CHECK (data_do >= data_od))"));
    EXPECT_TRUE(step7[1].contains(S("miesiac_od DATETIME2, jednostki_razem DECIMAL(18,4) NOT NULL DEFAULT 0, "
                                    "umorzenie_poczatkowe DECIMAL(18,2) NOT NULL DEFAULT 0, miesiac_przejscia DATETIME2, "
                                    "uwagi NVARCHAR(500), utworzyl NVARCHAR(100), data_utworzenia DATETIME2, zmienil "
                                    "NVARCHAR(100), data_modyfikacji DATETIME2, wersja INTEGER NOT NULL DEFAULT 1, "
                                    "CONSTRAINT fk_srodek_trwaly_bilansowy_srodek")));
    EXPECT_EQ(step7[3], S("CREATE INDEX ix_srodek_trwaly_odpis_akt_srodek ON srodek_trwaly_odpis_aktualizujacy "
                          "(id_srodek_trwaly, data)"));
    // The foreign key points to the construction table, which therefore has to be created earlier
    // in the step. The link to a card, id_srodek_trwaly, may be empty and has no foreign key.
    EXPECT_EQ(step7[6], S("CREATE TABLE srodek_trwaly_budowa_pozycja (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
                          "id_srodek_trwaly_budowa INTEGER NOT NULL, data DATETIME2 NOT NULL, rodzaj SMALLINT NOT NULL, "
                          "kwota DECIMAL(18,2) NOT NULL, id_srodek_trwaly INTEGER, id_faktura_zakupu INTEGER NOT NULL "
                          "DEFAULT 0, dokument NVARCHAR(100), opis NVARCHAR(500), utworzyl NVARCHAR(100), data_utworzenia "
                          "DATETIME2, CONSTRAINT fk_srodek_trwaly_budowa_poz_budowa FOREIGN KEY (id_srodek_trwaly_budowa) "
                          "REFERENCES srodek_trwaly_budowa (id), CONSTRAINT ck_srodek_trwaly_budowa_poz_rodzaj CHECK "
                          "(rodzaj IN (1, 2, 3)), CONSTRAINT ck_srodek_trwaly_budowa_poz_kwota CHECK (kwota > 0))"));
    // T-SQL adds a column with ADD alone, without the word COLUMN. A NOT NULL column needs its
    // DEFAULT here, because the table may already hold cards that must get a value.
    EXPECT_EQ(FixedAssetSchemaStatements(c, 8).first(),
              S("ALTER TABLE srodek_trwaly ADD zbycie_wartosc DECIMAL(15,2) NOT NULL DEFAULT 0"));
    // This column allows NULL and has no default: cards stored before step 5 have no project,
    // which is read as project id 0.
    EXPECT_EQ(FixedAssetSchemaStatements(c, 5).first(), S("ALTER TABLE srodek_trwaly ADD id_projekt INTEGER"));
}

} // namespace

} // namespace vendaro::test
