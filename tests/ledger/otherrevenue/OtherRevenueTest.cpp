// Other revenues: the checks and texts of a document, the typed amount, and
// the store on a real SQLite file (numbering, uniqueness per company, the
// company of a write, days whatever their time, the SQL Server texts).
#include "base/Clock.h"
#include "ledger/LedgerTestSupport.h"
#include "ledger/otherrevenue/OtherRevenueRepository.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// Baseline record that passes validation as it stands, so a test that changes one field knows the
// refusal comes from that change. The kind stays as NewOtherRevenue sets it, and the caption text
// and the stored code 2 checked further down rest on that.
TOtherRevenue Valid()
{
    TOtherRevenue r = NewOtherRevenue(1, QDate(2026, 3, 5));
    r.DocumentNo = U("PP/1/2026");
    r.Description = U("Odszkodowanie za szkodę w pojeździe");
    r.Amount = M("12500");
    return r;
}

TEST(OtherRevenueModel, KindsAndCodes)
{
    EXPECT_EQ(NewOtherRevenue(3, QDate(2026, 1, 2)).Kind, orkInsurance);
    EXPECT_EQ(OtherRevenueKindCode(orkCompensation), 1);
    EXPECT_EQ(OtherRevenueKindCode(orkOther), 6);
    // The valid codes run from 1 to 6. The loop tries both neighbours of that range and a negative
    // code, and each must fall back to orkOther instead of raising.
    for (int code : {0, 7, -1})
        EXPECT_EQ(OtherRevenueKindOfCode(code), orkOther) << code;
    EXPECT_EQ(OtherRevenueKindOfCode(4), orkInterest);
    EXPECT_EQ(OtherRevenueKindText(orkSubsidy), U("Dotacja, dofinansowanie"));
    // The cast makes a kind that has no enumerator, to check that the example text has a fallback
    // too.
    EXPECT_EQ(OtherRevenueKindExample(TOtherRevenueKind(9)), U("opis zdarzenia gospodarczego"));
    EXPECT_EQ(OtherRevenueCaption(Valid()), U("PP/1/2026 z 05.03.2026 - Odszkodowanie z ubezpieczenia"));
}

TEST(OtherRevenueModel, ValidationInItsOrder)
{
    struct TCase {
        std::function<void(TOtherRevenue&)> Change;
        const char* Expected;
    };
    // Each row changes one field, and an empty expected text means the record is accepted. Limits
    // come in pairs around the edge: 30 characters pass and 31 are refused, and likewise 200/201
    // and 1000/1001. The number with a leading blank still has 31 characters once trimmed, so it
    // is refused either way, while a number of blanks counts as missing.
    const std::vector<TCase> cases{
        {[](TOtherRevenue&) {}, ""},
        {[](TOtherRevenue& r) { r.CompanyId = 0; }, "Wybierz firmę - przychód należy do firmy."},
        {[](TOtherRevenue& r) { r.DocumentNo = U("   "); }, "Podaj numer dowodu."},
        {[](TOtherRevenue& r) { r.DocumentNo = QString(30, u'X'); }, ""},
        {[](TOtherRevenue& r) { r.DocumentNo = U(" ") + QString(31, u'X'); },
         "Numer dowodu może mieć najwyżej 30 znaków."},
        {[](TOtherRevenue& r) { r.RevenueDate = QDate(); }, "Podaj datę uzyskania przychodu."},
        {[](TOtherRevenue& r) { r.Description.clear(); }, "Podaj opis zdarzenia (np. za co otrzymano odszkodowanie)."},
        {[](TOtherRevenue& r) { r.Description = QString(200, u'o'); }, ""},
        {[](TOtherRevenue& r) { r.Description = QString(201, u'o'); }, "Opis może mieć najwyżej 200 znaków."},
        {[](TOtherRevenue& r) { r.Amount = Money(); }, "Kwota przychodu musi być większa od zera."},
        {[](TOtherRevenue& r) { r.Amount = M("-1"); }, "Kwota przychodu musi być większa od zera."},
        {[](TOtherRevenue& r) { r.Amount = M("999999999.99"); }, ""},
        {[](TOtherRevenue& r) { r.Amount = M("1000000000"); }, "Kwota przychodu jest za duża."},
        {[](TOtherRevenue& r) { r.Payer = QString(201, u'p'); }, "Płatnik może mieć najwyżej 200 znaków."},
        {[](TOtherRevenue& r) { r.Notes = QString(1000, u'u'); }, ""},
        {[](TOtherRevenue& r) { r.Notes = QString(1001, u'u'); }, "Uwagi mogą mieć najwyżej 1000 znaków."},
    };
    // Every round starts from a new Valid(), because a change left over from an earlier row could
    // raise its message first. The index printed on failure identifies the row.
    for (size_t i = 0; i < cases.size(); ++i) {
        TOtherRevenue r = Valid();
        cases[i].Change(r);
        EXPECT_EQ(ValidateOtherRevenue(r), U(cases[i].Expected)) << i;
    }
}

TEST(OtherRevenueModel, TypedAmounts)
{
    struct TCase {
        const char* Text;
        bool Ok;
        const char* Amount;
    };
    // Plain and no-break spaces may group thousands, the decimal sign may be a comma or a dot, and
    // a trailing zł is accepted. Blank text is a successful zero, not an error. A dot and a comma
    // together are refused. Parsing does not round to grosze: 0,0001 keeps its four decimals.
    const TCase cases[] = {
        {"12 500,00", true, "12500"},
        {"12500.00", true, "12500"},
        {"12 500,00 zł", true, "12500"},
        {"1 250,50 zł", true, "1250.5"},
        {"12\u00a0500,00", true, "12500"},
        {"", true, "0"},
        {"   ", true, "0"},
        {"1.250,00", false, "0"},
        {"abc", false, "0"},
        {"12a", false, "0"},
        {"0,0001", true, "0.0001"},
    };
    for (const TCase& c : cases) {
        // The amount starts at 7 so that a parse which reports success without writing its result
        // is noticed, above all for blank text, where zero is expected.
        Money amount = M("7");
        EXPECT_EQ(TryParseOtherRevenueAmount(U(c.Text), amount), c.Ok) << c.Text;
        if (c.Ok)
            EXPECT_EQ(amount, M(c.Amount)) << c.Text;
    }
    EXPECT_EQ(OtherRevenueMoneyText(M("1234.5")), U("1 234,50 zł"));
    EXPECT_EQ(OtherRevenueMoneyText(M("999999999.99")), U("999 999 999,99 zł"));
    // Two records, 12500 and 0.5, give the total 12500.5. The search goes by Id and returns a
    // position, so Id 5 is found at index 1 and an absent Id gives -1.
    TOtherRevenueArray list;
    AppendOtherRevenue(list, Valid());
    TOtherRevenue second = Valid();
    second.Id = 5;
    second.Amount = M("0.5");
    AppendOtherRevenue(list, second);
    EXPECT_EQ(OtherRevenuesTotal(list), M("12500.5"));
    EXPECT_EQ(OtherRevenueCount(list), 2);
    EXPECT_EQ(IndexOfOtherRevenue(list, 5), 1);
    EXPECT_EQ(IndexOfOtherRevenue(list, 6), -1);
}

// Gives each test its own database with the schema, one company and a fixed clock. The repository
// works on the connection owned by Db, so Db is declared first and outlives Repo even where
// TearDown does not run.
class OtherRevenueRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixed before anything is saved, since the tests compare CreatedAt and ModifiedAt with
        // exact times.
        Clock::SetFixed(QDateTime(QDate(2026, 3, 10), QTime(11, 0)));
        Repo = TOtherRevenueRepository::Create(&Db.Connection());
        Repo->CreateSchema();
        CompanyId = AddLedgerCompany(Db.Connection(), "Kowalski", "5260250995");
    }
    void TearDown() override
    {
        // The repository goes while its connection still exists. The clock is set through static
        // calls, so without the reset the fixed time would carry over into later tests of the same
        // process.
        Repo.reset();
        Clock::Reset();
    }
    // Stores a variant of Valid() and returns it as Save left it, with its new Id. A companyId of
    // 0 stands for the fixture's company.
    TOtherRevenue Saved(const char* number, const QDate& day, int companyId = 0)
    {
        TOtherRevenue r = Valid();
        r.CompanyId = companyId ? companyId : CompanyId;
        r.DocumentNo = U(number);
        r.RevenueDate = day;
        Repo->Save(r);
        return r;
    }
    // Takes the record by value, so a refused Save works on a copy and the caller can go on using
    // its own record.
    QString Refusal(TOtherRevenue r) { return Raised<EOtherRevenueError>([&] { Repo->Save(r); }); }

    TTempDatabase Db;
    std::unique_ptr<TOtherRevenueRepository> Repo;
    int CompanyId = 0;
};

TEST_F(OtherRevenueRepositoryTest, SavedTrimmedAndStampedThenUpdated)
{
    // Save writes the stored form back into the record it is given, so the trimmed texts, the
    // rounded amount, the Id and both timestamps can be read from r without loading the row again.
    TOtherRevenue r = Valid();
    r.CompanyId = CompanyId;
    r.DocumentNo = U("  PP/1/2026 ");
    r.Payer = U(" PZU SA ");
    r.Notes = U("  ");
    r.Amount = M("100.005");
    Repo->Save(r);
    ASSERT_GT(r.Id, 0);
    EXPECT_EQ(r.DocumentNo, U("PP/1/2026"));
    EXPECT_EQ(r.Payer, U("PZU SA"));
    EXPECT_EQ(r.Amount, M("100.01")); // the column keeps grosze, halves away from zero
    EXPECT_EQ(r.CreatedAt, QDateTime(QDate(2026, 3, 10), QTime(11, 0)));
    EXPECT_EQ(r.CreatedAt, r.ModifiedAt);
    // Notes made of blanks are stored as NULL, not as an empty string, so a query for missing
    // notes needs just one condition.
    EXPECT_EQ(Value(Db.Connection(), U("SELECT uwagi FROM przychod_pozostaly")), U("(null)"));
    EXPECT_EQ(Value(Db.Connection(), U("SELECT rodzaj FROM przychod_pozostaly")), U("2"));

    // Moving the clock by a day tells the two timestamps apart. As r now has an Id, the second
    // Save updates the row: CreatedAt keeps 10 March and ModifiedAt moves to 11 March.
    Clock::SetFixed(QDateTime(QDate(2026, 3, 11), QTime(8, 0)));
    r.Kind = orkInterest;
    Repo->Save(r);
    EXPECT_EQ(r.Kind, orkInterest);
    EXPECT_EQ(r.CreatedAt, QDateTime(QDate(2026, 3, 10), QTime(11, 0)));
    EXPECT_EQ(r.ModifiedAt, QDateTime(QDate(2026, 3, 11), QTime(8, 0)));
}

TEST_F(OtherRevenueRepositoryTest, Numbering)
{
    // With no documents yet the numbering starts at 1.
    EXPECT_EQ(Repo->NextDocumentNo(CompanyId, 2026), U("PP/1/2026"));
    Saved("PP/1/2026", QDate(2026, 1, 5));
    Saved("PP/7/2026", QDate(2026, 2, 5));
    Saved("pp/3/2026", QDate(2026, 3, 5));
    Saved("PP/x/2026", QDate(2026, 3, 6));
    Saved("ODSZK/12/2026", QDate(2026, 3, 7));
    Saved("PP/40/2025", QDate(2026, 3, 8)); // last year's number dated this year
    Saved("PP/50/2026", QDate(2025, 12, 31)); // this year's number dated last year
    // The highest counted number is 7, so the next is 8, and the gap from 2 to 6 is not filled. A
    // row counts when both the year in its number and its date belong to the year asked for:
    // PP/40/2025 fails on the first and PP/50/2026 on the second, otherwise the answer would be 41
    // or 51. The text x and the other prefix are passed over.
    EXPECT_EQ(Repo->NextDocumentNo(CompanyId, 2026), U("PP/8/2026"));
    EXPECT_EQ(Repo->NextDocumentNo(CompanyId, 2027), U("PP/1/2027"));
}

TEST_F(OtherRevenueRepositoryTest, ANumberIsUniqueInItsCompany)
{
    // Uniqueness is judged on the trimmed number within one company. The leading blank therefore
    // does not get the duplicate through, while the second company may use the same number.
    const TOtherRevenue first = Saved("PP/1/2026", QDate(2026, 1, 5));
    TOtherRevenue again = Valid();
    again.CompanyId = CompanyId;
    again.DocumentNo = U(" PP/1/2026");
    EXPECT_EQ(Refusal(again), U("Dowód o numerze PP/1/2026 jest już zapisany w tej firmie."));
    EXPECT_EQ(again.Id, 0);
    const int other = AddLedgerCompany(Db.Connection(), "Nowak", "7740001454");
    EXPECT_GT(Saved("PP/1/2026", QDate(2026, 1, 6), other).Id, 0);
    // Saving the first again keeps its own number.
    TOtherRevenue same = first;
    // The duplicate check has to leave out the record's own row, or no saved document could be
    // edited.
    Repo->Save(same);
    // Moving it to the other company is refused.
    same.CompanyId = other;
    // The other company already holds PP/1/2026 too, so this text also shows that the move is
    // refused ahead of the duplicate number.
    EXPECT_EQ(Refusal(same), U("Nie można przenieść dowodu do innej firmy."));
    TOtherRevenue gone = first;
    gone.Id = 999;
    // An unknown Id is refused, not inserted as a new row. The number is taken by the first
    // document, yet the missing Id is what gets reported, so existence is checked before
    // uniqueness.
    EXPECT_EQ(Refusal(gone), U("Dowód o identyfikatorze 999 nie istnieje - mógł zostać usunięty."));
}

TEST_F(OtherRevenueRepositoryTest, TheCompanyOfAWriteComesFirst)
{
    const int records = AddLedgerCompany(Db.Connection(), "Stowarzyszenie", "7740001454", ckRevenueRecords);
    // A default record lacks a number, a description and an amount, so the company's refusal can
    // appear here only if the company is checked before the fields.
    TOtherRevenue invalid;
    invalid.CompanyId = records;
    EXPECT_EQ(Refusal(invalid), U("Stowarzyszenie prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - "
                                  "pozostałe przychody jej nie dotyczą."));
    invalid.CompanyId = 0;
    // ValidateOtherRevenue has its own text for a company of 0. Getting this one instead shows
    // that Save looks the company up first.
    EXPECT_EQ(Refusal(invalid), U("Firma o identyfikatorze 0 nie istnieje - wybierz firmę."));
    TOtherRevenue bad = Valid();
    bad.CompanyId = CompanyId;
    bad.Amount = Money();
    // Once the company is accepted, the field checks do run and their text becomes the refusal.
    EXPECT_EQ(Refusal(bad), U("Kwota przychodu musi być większa od zera."));
}

TEST_F(OtherRevenueRepositoryTest, ReadingByDaysWhateverTheTime)
{
    Saved("PP/1/2026", QDate(2026, 3, 5));
    Saved("PP/2/2026", QDate(2026, 3, 6));
    Saved("PP/3/2026", QDate(2026, 4, 1));
    // A time written by another program on the same day.
    Db.Connection().ExecDirect(U("UPDATE przychod_pozostaly SET data_przychodu = '2026-03-05 23:59:59.000' "
                                 "WHERE numer_dowodu = 'PP/1/2026'"));
    // The end day must cover its whole length: comparing with midnight of 5 March would lose the
    // row now stored at 23:59:59. The time is dropped on reading, so RevenueDate is a plain day.
    const TOtherRevenueArray day = Repo->GetRevenues(CompanyId, QDate(2026, 3, 5), QDate(2026, 3, 5));
    ASSERT_EQ(day.size(), 1);
    EXPECT_EQ(day[0].RevenueDate, QDate(2026, 3, 5));
    EXPECT_EQ(Repo->GetForPeriod(CompanyId, 2026, 3).size(), 2);
    EXPECT_EQ(Repo->GetForPeriod(CompanyId, 2026, 4).size(), 1);
    // A stored kind outside the list reads as another revenue.
    Db.Connection().ExecDirect(U("PRAGMA ignore_check_constraints = ON"));
    // The table's CHECK allows kinds 1 to 6, so this UPDATE would fail with the constraint still
    // on. It changes the kind of all three rows.
    Db.Connection().ExecDirect(U("UPDATE przychod_pozostaly SET rodzaj = 7"));
    TOtherRevenue back;
    ASSERT_TRUE(Repo->FindById(day[0].Id, back));
    EXPECT_EQ(back.Kind, orkOther);
    // A failed search also clears the output record. It still held the row found just before, so
    // Id 0 cannot be a leftover.
    EXPECT_FALSE(Repo->FindById(999, back));
    EXPECT_EQ(back.Id, 0);
}

TEST_F(OtherRevenueRepositoryTest, DeletingAMissingIdDoesNothing)
{
    const TOtherRevenue r = Saved("PP/1/2026", QDate(2026, 3, 5));
    // An Id that is not there raises nothing and leaves the existing row alone.
    Repo->Delete(999);
    EXPECT_EQ(Count(Db.Connection(), U("przychod_pozostaly")), 1);
    Repo->Delete(r.Id);
    EXPECT_EQ(Count(Db.Connection(), U("przychod_pozostaly")), 0);
}

TEST(OtherRevenueSchema, SqlServerTextsAndRefusals)
{
    TTempDir dir;
    const auto server = OpenCalledAs(dir.Path(), "SQL Server");
    // The statements are in the order they have to run: the table first, then the two indexes that
    // need it.
    const QStringList step = OtherRevenueSchemaStatements(*server);
    ASSERT_EQ(step.size(), 3);
    // The columns repeat the limits of the validation: 30, 200 and 1000 characters, a kind from 1
    // to 6 and an amount above zero. A limit changed in one place has to change in the other. The
    // default kind 6 is orkOther.
    EXPECT_EQ(step[0], U("CREATE TABLE przychod_pozostaly (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER "
                         "NOT NULL, numer_dowodu NVARCHAR(30) NOT NULL, data_przychodu DATETIME2 NOT NULL, rodzaj "
                         "SMALLINT DEFAULT 6 NOT NULL, opis NVARCHAR(200) NOT NULL, kwota DECIMAL(15,2) NOT NULL, "
                         "platnik NVARCHAR(200) NULL, uwagi NVARCHAR(1000) NULL, data_utworzenia DATETIME2 NULL, "
                         "data_modyfikacji DATETIME2 NULL, CONSTRAINT fk_przychod_pozostaly_firma FOREIGN KEY "
                         "(id_firma) REFERENCES firma (id), CONSTRAINT ck_przychod_pozostaly_rodzaj CHECK (rodzaj "
                         "BETWEEN 1 AND 6), CONSTRAINT ck_przychod_pozostaly_kwota CHECK (kwota > 0))"));
    // Enforces in the database itself that a number is unique within its company, even for rows
    // written by another program.
    EXPECT_EQ(step[1], U("CREATE UNIQUE INDEX ux_przychod_pozostaly_numer ON przychod_pozostaly (id_firma, "
                         "numer_dowodu)"));
    EXPECT_EQ(step[2], U("CREATE INDEX ix_przychod_pozostaly_data ON przychod_pozostaly (id_firma, data_przychodu)"));
    // The OUTPUT clause returns the new id from the INSERT itself, so no second query is needed.
    EXPECT_EQ(TOtherRevenueRepository::InsertSql(true),
              U("INSERT INTO przychod_pozostaly (id_firma, numer_dowodu, data_przychodu, rodzaj, opis, kwota, platnik, "
                "uwagi, data_utworzenia, data_modyfikacji) OUTPUT INSERTED.id VALUES (:id_firma, :numer_dowodu, "
                ":data_przychodu, :rodzaj, :opis, :kwota, :platnik, :uwagi, :data_utworzenia, :data_modyfikacji)"));
    // The creation date is missing from the SET list on purpose of the rule tested above: an
    // update must leave CreatedAt as it was.
    EXPECT_EQ(TOtherRevenueRepository::UpdateSql(),
              U("UPDATE przychod_pozostaly SET id_firma = :id_firma, numer_dowodu = :numer_dowodu, data_przychodu = "
                ":data_przychodu, rodzaj = :rodzaj, opis = :opis, kwota = :kwota, platnik = :platnik, uwagi = :uwagi, "
                "data_modyfikacji = :data_modyfikacji WHERE id = :id"));

    const auto other = OpenCalledAs(dir.Path(), "PostgreSQL");
    const QString refusal = U("Pozostałe przychody są obsługiwane w bazach SQL Server i SQLite (wybrano: PostgreSQL).");
    // An unsupported database is refused with the same text by the schema and by Create, so it
    // shows up before any statement is run.
    EXPECT_EQ(Raised<EOtherRevenueError>([&] { OtherRevenueSchemaStatements(*other); }), refusal);
    EXPECT_EQ(Raised<EOtherRevenueError>([&] { TOtherRevenueRepository::Create(other.get()); }), refusal);
    EXPECT_EQ(Raised<EArgumentNilError>([] { TOtherRevenueRepository::Create(nullptr); }),
              U("Pozostałe przychody wymagają połączenia z bazą danych."));
}

} // namespace
} // namespace vendaro::test
