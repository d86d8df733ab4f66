// The store of the PIT advances on a real SQLite file: its table and
// migration, the refusals of its constraints, a full row written and read
// back, the owners and settings it requires, and the SQL Server text.
#include "core/db/DbMigrator.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "ledger/LedgerTestSupport.h"
#include "support/Raised.h"
#include "support/TestSupport.h"
#include "tax/pit/PitAdvanceRepository.h"
#include "tax/pit/PitAdvanceSchema.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

// UTF-8 decoding matters here, as the expected messages and stored texts contain Polish letters.
QString S(const char* text) { return QString::fromUtf8(text); }


// Compares two advances field by field, so a failure after a round trip points at the value that
// was lost. A field added to TPitAdvance has to be added here too, or the round trip will not
// check it.
void ExpectSame(const TPitAdvance& a, const TPitAdvance& b)
{
    EXPECT_EQ(a.Id, b.Id);
    EXPECT_EQ(a.CompanyId, b.CompanyId);
    EXPECT_EQ(a.OwnerId, b.OwnerId);
    EXPECT_EQ(a.Year, b.Year);
    EXPECT_EQ(a.PeriodMonth, b.PeriodMonth);
    EXPECT_EQ(a.Quarterly, b.Quarterly);
    EXPECT_EQ(a.TaxForm, b.TaxForm);
    // Pointers to members let one loop compare the money fields of both records.
    const Money TPitAdvance::*amounts[] = {&TPitAdvance::Revenue, &TPitAdvance::Costs, &TPitAdvance::Income,
                                           &TPitAdvance::SocialDeduction, &TPitAdvance::HealthDeduction,
                                           &TPitAdvance::LossDeduction, &TPitAdvance::Base, &TPitAdvance::Tax,
                                           &TPitAdvance::PreviousAdvances, &TPitAdvance::Advance,
                                           &TPitAdvance::PaidAmount};
    for (const auto amount : amounts)
        EXPECT_EQ(a.*amount, b.*amount);
    EXPECT_EQ(a.Deadline, b.Deadline);
    EXPECT_EQ(a.State, b.State);
    EXPECT_EQ(a.Details, b.Details);
    EXPECT_EQ(a.ApprovedBy, b.ApprovedBy);
    EXPECT_EQ(a.ApprovedAt, b.ApprovedAt);
    EXPECT_EQ(a.PaidDate, b.PaidDate);
    EXPECT_EQ(a.UnlockedBy, b.UnlockedBy);
    EXPECT_EQ(a.UnlockReason, b.UnlockReason);
    EXPECT_EQ(a.UnlockedAt, b.UnlockedAt);
    EXPECT_EQ(a.CalculatedAt, b.CalculatedAt);
}

} // namespace

// Gives each test a migrated database with one company and one owner. No PIT settings are saved,
// because the test of the missing settings relies on their absence.
class PitAdvanceRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Repo = TPitAdvanceRepository::Create(&Db.Connection());
        Repo->CreateSchema();
        CompanyId = AddLedgerCompany(Db.Connection(), "Kowalski", "5260250995");
        TOwner owner = TOwner::Make(CompanyId, M("50"));
        owner.FirstName = S("Anna");
        owner.LastName = S("Nowak");
        Repo->Ledger().Owners().Save(owner);
        // The copy is taken after Save so that it carries the id of the stored row.
        Owner = owner;
    }

    // Builds an advance with the optional fields filled in, so that a column left out of the write
    // or the read shows up in ExpectSame. The record has no Id yet; WriteAdvance assigns it.
    TPitAdvance FullAdvance(int month) const
    {
        TPitAdvance a;
        a.CompanyId = CompanyId;
        a.OwnerId = Owner.Id;
        a.Year = 2026;
        a.PeriodMonth = month;
        a.Quarterly = true;
        a.TaxForm = tfLinear;
        a.Revenue = M("10000.50");
        a.Costs = M("4000.25");
        // The amounts agree with each other: 10000.50 - 4000.25 = 6000.25.
        a.Income = M("6000.25");
        a.SocialDeduction = M("1000.10");
        a.HealthDeduction = M("300.20");
        a.LossDeduction = M("100.30");
        // 6000.25 - 1000.10 - 300.20 - 100.30 = 4599.65, which in whole zlotys is 4600.
        a.Base = M("4600");
        // 19 percent of 4600, the linear rate.
        a.Tax = M("874");
        a.PreviousAdvances = M("500");
        // The tax less what was advanced before: 874 - 500 = 374.
        a.Advance = M("374");
        a.Deadline = QDate(2026, 4, 20);
        a.State = pasApproved;
        // The line break and the Polish letters must survive storage unchanged.
        a.Details = S("Przychód: 10 000,50\r\nKoszty: 4 000,25");
        a.ApprovedBy = S("jnowak");
        // Seconds other than zero show that the time is not cut to the minute.
        a.ApprovedAt = QDateTime(QDate(2026, 4, 10), QTime(10, 15, 30));
        a.PaidAmount = M("374");
        a.PaidDate = QDate(2026, 4, 18);
        // The unlocking fields are filled although the state is approved; the store keeps both
        // sets of fields side by side and does not clear one for the other.
        a.UnlockedBy = S("admin");
        a.UnlockReason = S("Korekta kosztów");
        a.UnlockedAt = QDateTime(QDate(2026, 4, 11), QTime(8, 0));
        a.CalculatedAt = QDateTime(QDate(2026, 4, 9), QTime(16, 45, 1));
        return a;
    }

    // Must outlive Repo, which holds a pointer to its connection; members are destroyed in reverse
    // order of declaration.
    TTempDatabase Db;
    std::unique_ptr<TPitAdvanceRepository> Repo;
    int CompanyId = 0;
    TOwner Owner;
};

TEST_F(PitAdvanceRepositoryTest, TheTableAndItsMigration)
{
    EXPECT_TRUE(Repo->SchemaExists());
    // The migration is recorded under the module's own name, so its version is counted apart from
    // those of other modules.
    EXPECT_EQ(TDbMigrator::Global().CurrentVersion(Db.Connection(), kPitAdvanceMigrationModule), 1);
    EXPECT_EQ(Value(Db.Connection(), S("SELECT opis FROM wersja_bazy WHERE modul = 'ZaliczkiPIT' AND wersja = 1")),
              S("Zaliczki PIT właścicieli według okresów"));
    Repo->CreateSchema(); // nothing left to do
    EXPECT_FALSE(Repo->Ledger().IsSqlServer());
    EXPECT_FALSE(Repo->IsSqlServer());

    TTempDatabase empty;
    // Constructing the repository directly creates no tables, so a new database still reports that
    // the schema is absent.
    EXPECT_FALSE(TPitAdvanceRepository(&empty.Connection()).SchemaExists());
    // Create refuses a null connection at once with a readable message.
    EXPECT_EQ(Raised<EArgumentNilError>([] { TPitAdvanceRepository::Create(nullptr); }),
              S("Zaliczki PIT wymagają połączenia z bazą danych."));
}

TEST_F(PitAdvanceRepositoryTest, TheConstraintsRefuseTheirRows)
{
    TPitAdvance a = FullAdvance(3);
    // This row, quarterly for March, is what the UNIQUE case below collides with.
    Repo->WriteAdvance(a);
    TDbConnection& c = Db.Connection();
    // SQLite enforces foreign keys only on connections that switch them on; without this the two
    // FOREIGN KEY cases could be accepted.
    c.ExecDirect(S("PRAGMA foreign_keys = ON"));
    // Expects the statement to fail and the driver's text to name the given constraint, so a row
    // refused for another reason does not pass. A statement that succeeds is reported as a
    // failure.
    const auto refused = [&](const QString& sql, const char* constraint) {
        try {
            c.ExecDirect(sql);
            ADD_FAILURE() << sql.toStdString();
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.DriverText().contains(S(constraint), Qt::CaseInsensitive))
                << constraint << ": " << e.DriverText().toStdString();
        }
    };
    // The values that follow are, in order: company, owner, year, month, quarterly flag, tax form
    // and state.
    const QString columns = S("INSERT INTO zaliczka_pit (id_firma, id_wlasciciel, rok, miesiac, kwartalnie, "
                              "forma_opodatkowania, stan) VALUES (");
    const QString company = QString::number(CompanyId), owner = QString::number(Owner.Id);
    // Same owner, year, month and quarterly flag as the row already written; the differing form
    // and state do not make it another advance.
    refused(columns + company + S(", ") + owner + S(", 2026, 3, 1, 2, 1)"), "UNIQUE");
    // Month 4 is still free, so the state of 3 is the only thing wrong with the row.
    refused(columns + company + S(", ") + owner + S(", 2026, 4, 0, 2, 3)"), "ck_zaliczka_pit_stan");
    refused(columns + S("99999, ") + owner + S(", 2026, 4, 0, 2, 1)"), "FOREIGN KEY");
    refused(columns + company + S(", 99999, 2026, 4, 0, 2, 1)"), "FOREIGN KEY");
    // The monthly advance of March beside the quarterly one is another row.
    c.ExecDirect(columns + company + S(", ") + owner + S(", 2026, 3, 0, 2, 1)"));
    // Two rows, the quarterly and the monthly one: the refused inserts left nothing behind.
    EXPECT_EQ(Repo->GetAdvances(Owner.Id, 2026).size(), 2);
}

TEST_F(PitAdvanceRepositoryTest, AFullRowRoundTripsAndEmptyValuesAreNull)
{
    TPitAdvance full = FullAdvance(3);
    Repo->WriteAdvance(full);
    // WriteAdvance puts the new row's id into the record passed to it, and the reads below depend
    // on that.
    ASSERT_NE(full.Id, 0);
    TPitAdvance read;
    ASSERT_TRUE(Repo->FindAdvance(full.Id, read));
    ExpectSame(read, full);

    // Only the key, the tax form and one amount are set, so the other columns show how defaults
    // are stored.
    TPitAdvance bare;
    bare.CompanyId = CompanyId;
    bare.OwnerId = Owner.Id;
    bare.Year = 2026;
    bare.PeriodMonth = 1;
    bare.TaxForm = tfScale;
    // Half a grosz, to show the rounding done on the way into the table.
    bare.Revenue = M("0.005");
    Repo->WriteAdvance(bare);
    TDbConnection& c = Db.Connection();
    const QString where = S(" FROM zaliczka_pit WHERE id = ") + QString::number(bare.Id);
    for (const char* column : {"termin", "opis", "zatwierdzil", "data_zatwierdzenia", "data_zaplaty", "odblokowal",
                               "powod_odblokowania", "data_odblokowania", "data_obliczenia"})
        EXPECT_EQ(Value(c, S("SELECT ") + S(column) + where), S("(null)")) << column;
    // Amounts, the state and the quarterly flag sit in NOT NULL columns, so unset they hold 0, 1
    // for calculated, and 0.
    EXPECT_EQ(Value(c, S("SELECT zaplacono") + where), S("0"));
    EXPECT_EQ(Value(c, S("SELECT stan") + where), S("1"));
    EXPECT_EQ(Value(c, S("SELECT kwartalnie") + where), S("0"));
    EXPECT_EQ(Value(c, S("SELECT forma_opodatkowania") + where), QString::number(TaxFormCode(tfScale)));
    ASSERT_TRUE(Repo->FindAdvance(bare.Id, read));
    // Money to the grosz, halves away from zero.
    EXPECT_EQ(read.Revenue, M("0.01"));
    EXPECT_FALSE(read.Deadline.isValid());
    EXPECT_TRUE(read.Details.isEmpty());

    // An update keeps the row; the advances come by month.
    full.Advance = M("400");
    full.Details.clear();
    Repo->WriteAdvance(full);
    const TPitAdvanceArray advances = Repo->GetAdvances(Owner.Id, 2026);
    ASSERT_EQ(advances.size(), 2);
    // January comes first although it was written after March.
    EXPECT_EQ(advances[0].PeriodMonth, 1);
    EXPECT_EQ(advances[1].Id, full.Id);
    EXPECT_EQ(advances[1].Advance, M("400"));
    // Clearing a text on update puts NULL back in place of the old value.
    EXPECT_EQ(Value(c, S("SELECT opis FROM zaliczka_pit WHERE id = ") + QString::number(full.Id)), S("(null)"));
    EXPECT_TRUE(Repo->GetAdvances(Owner.Id, 2025).isEmpty());

    // A stored tax form outside the list.
    c.ExecDirect(S("UPDATE zaliczka_pit SET forma_opodatkowania = 99 WHERE id = ") + QString::number(bare.Id));
    EXPECT_EQ(Raised<EArgumentOutOfRangeError>([&] { Repo->FindAdvance(bare.Id, read); }),
              S("Nieznana forma opodatkowania: 99."));
    // A leftover value in the output record, to prove that a failed search resets it: the year
    // returns to 0 and no data of an earlier advance remains.
    read.Year = 1;
    EXPECT_FALSE(Repo->FindAdvance(12345, read));
    EXPECT_EQ(read.Year, 0);
}

TEST_F(PitAdvanceRepositoryTest, TheOwnerAndTheSettingsItNeeds)
{
    // An id of 0, as an unsaved owner has, is refused in the same way as one that is not in the
    // table.
    for (const int id : {0, 9999})
        EXPECT_EQ(Raised<EPitAdvanceError>([&] { Repo->RequireOwner(id); }),
                  S("Właściciel o identyfikatorze %1 nie istnieje.").arg(id));
    const TOwner owner = Repo->RequireOwner(Owner.Id);
    EXPECT_EQ(owner.LastName, S("Nowak"));
    // The owner exists but has no settings for the year; the message names the person, last name
    // first, and says where to set the tax form.
    EXPECT_EQ(Raised<EPitAdvanceError>([&] { Repo->RequirePitSettings(owner, 2026); }),
              S("Nowak Anna nie ma ustawień podatku dochodowego na 2026 r. - ustaw formę opodatkowania w kartotece "
                "właścicieli."));
    // Once settings for that year are saved, the same call returns them.
    TPitSettings s = NewPitSettings(CompanyId, owner.Id, 2026);
    s.TaxForm = tfLinear;
    s.FirstRevenueDate = QDate(2026, 1, 2);
    Repo->Ledger().TaxSettings().SavePit(s, NewTaxContext(QDateTime(QDate(2026, 1, 10), QTime(9, 0))));
    EXPECT_EQ(Repo->RequirePitSettings(owner, 2026).TaxForm, tfLinear);
}

// Checks the table definition for SQL Server without a server: the connection opens a local SQLite
// file and only its provider name says "SQL Server", which is what selects the text.
TEST(PitAdvanceSchema, TheSqlServerText)
{
    // Declared before the connection, so the file is closed before its directory goes.
    TTempDir dir;
    TDbConnection c;
    TDbOpenParams params;
    params.Dialect = TDbDialect::SQLite;
    params.ProviderName = S("SQL Server");
    params.Database = dir.File(S("mssql.db"));
    c.Open(params);
    // The whole statement is compared, so a change to a column's order, type, default or
    // constraint must be repeated here. The text uses an IDENTITY key, DATETIME2 for dates and
    // NVARCHAR for texts.
    EXPECT_EQ(PitAdvanceTableSql(c),
              S("CREATE TABLE zaliczka_pit (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_firma INTEGER NOT NULL, "
                "id_wlasciciel INTEGER NOT NULL, rok INTEGER NOT NULL, miesiac SMALLINT NOT NULL, kwartalnie SMALLINT "
                "DEFAULT 0 NOT NULL, forma_opodatkowania SMALLINT NOT NULL, przychod DECIMAL(15,2) DEFAULT 0 NOT "
                "NULL, koszty DECIMAL(15,2) DEFAULT 0 NOT NULL, dochod DECIMAL(15,2) DEFAULT 0 NOT NULL, "
                "skladki_spoleczne DECIMAL(15,2) DEFAULT 0 NOT NULL, skladka_zdrowotna DECIMAL(15,2) DEFAULT 0 NOT "
                "NULL, strata DECIMAL(15,2) DEFAULT 0 NOT NULL, podstawa DECIMAL(15,2) DEFAULT 0 NOT NULL, podatek "
                "DECIMAL(15,2) DEFAULT 0 NOT NULL, zaliczki_poprzednie DECIMAL(15,2) DEFAULT 0 NOT NULL, zaliczka "
                "DECIMAL(15,2) DEFAULT 0 NOT NULL, termin DATETIME2, stan SMALLINT DEFAULT 1 NOT NULL, opis "
                "NVARCHAR(MAX), zatwierdzil NVARCHAR(50), data_zatwierdzenia DATETIME2, zaplacono DECIMAL(15,2) "
                "DEFAULT 0 NOT NULL, data_zaplaty DATETIME2, odblokowal NVARCHAR(50), powod_odblokowania "
                "NVARCHAR(500), data_odblokowania DATETIME2, data_obliczenia DATETIME2, CONSTRAINT "
                "fk_zaliczka_pit_firma FOREIGN KEY (id_firma) REFERENCES firma (id), CONSTRAINT "
                "fk_zaliczka_pit_wlasciciel FOREIGN KEY (id_wlasciciel) REFERENCES wlasciciel (id), CONSTRAINT "
                "uq_zaliczka_pit_okres UNIQUE (id_wlasciciel, rok, miesiac, kwartalnie), CONSTRAINT "
                "ck_zaliczka_pit_stan CHECK (stan IN (1, 2)))"));
}

} // namespace vendaro::test
