/*
 * Runs the repository against a temporary database and checks how monthly depreciation records are
 * generated, posted, set back, refreshed and read, along with disposals and card changes. The
 * fixture fixes the clock, builds the schema and saves one company; a test then inserts cards,
 * generates records up to a given month and compares the repository's answers with raw SQL counts.
 * Several tests alter card rows by direct UPDATE, so that stored records fall out of step with the
 * plan, and then call a refresh. Posted records are the fixed point: a refresh reports them as
 * differences and keeps them until an administrator sets them back. Messages are compared with
 * their Polish wording, so rewording one breaks a test.
 */
#include "assets/FixedAssetTestSupport.h"

#include "base/Clock.h"
#include "core/Logger.h"
#include "core/db/DbDialect.h"
#include "core/db/DbParamCheck.h"
#include "platform/db/DbQuery.h"
#include "support/Raised.h"
#include "support/SchemaTestSupport.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

// The using declarations make these three repository methods public here, so a test can call the
// posted-month check and the refresh of one card directly instead of going through a save.
class TOpenRepository : public TInsertingRepository {
public:
    using TInsertingRepository::TInsertingRepository;
    using TFixedAssetRepository::CheckPostedDepreciation;
    using TFixedAssetRepository::LastDepreciationPeriod;
    using TFixedAssetRepository::RefreshAsset;
};

// Stands in for the company's own data. It gives the same transition date for whatever company is
// asked about, and has no tables or owners' text of its own.
class TCompanyDataWithTransition final : public IFixedAssetCompanyData {
public:
    // Invalid until a test sets it, which means the company has no transition day. The fixture
    // keeps a pointer to the object the repository holds, so a date set in the middle of a test
    // takes effect on the next call.
    QDate Transition;
    void CreateSchema() override {}
    QDate TransitionDate(int) override { return Transition; }
    QString OwnersText(int, const TDepreciationEntries&) override { return {}; }
};

TFixedAsset Card(int companyId, const char* number, const char* value, const QDate& entered,
                 TDepreciationMethod method = dmLinear)
{
    TFixedAsset a = TFixedAsset::New(companyId, fakTangible, entered);
    a.InventoryNumber = S(number);
    a.Name = S("Maszyna");
    a.KstSymbol = S("491");
    a.InitialValue = M(value);
    a.Rate = M("20");
    a.Method = method;
    a.Version = 1;
    return a;
}

class DepreciationRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The posting time is taken from this clock, which lets a test compare PostedAt with an
        // exact moment.
        Clock::SetFixed(QDateTime(QDate(2030, 4, 2), QTime(10, 0)));
        FRepo = std::make_unique<TOpenRepository>(&Conn(), FCompanyData);
        FRepo->CreateSchema();
        FCompanyId = SaveTestCompany(Conn(), S("Firma testowa"), S("9999999999"));
    }
    // The clock is set through a static call and outlives the fixture, so the fixed moment has to
    // be taken back or it would leak into later tests.
    void TearDown() override { Clock::SetFixed(QDateTime()); }
    TDbConnection& Conn() { return FDb.Connection(); }
    // The table name is pasted straight into the SQL text, so pass literals. The default is the
    // table of the program's own records, not the one for records of the previous program.
    int Rows(const char* table = "amortyzacja_odpis")
    {
        return StoredValue(Conn(), S("SELECT COUNT(*) FROM ") + S(table)).toInt();
    }
    // Entered in March 2025, so write-offs start in April. At 200,00 a month the 12 000,00 last 60
    // months, to March 2030. Many expected numbers below rest on this card.
    int WorkedCard() { return FRepo->Insert(Card(FCompanyId, "ST/2025/001", "12000", QDate(2025, 3, 15))); }

    // Keep the database declared before the repository: members are destroyed in reverse order,
    // and the repository holds a raw pointer to this connection.
    TTempDatabase FDb;
    std::shared_ptr<TCompanyDataWithTransition> FCompanyData = std::make_shared<TCompanyDataWithTransition>();
    std::unique_ptr<TOpenRepository> FRepo;
    int FCompanyId = 0;
};

TEST(DepreciationRecordTypes, StatesSumsAndTexts)
{
    EXPECT_EQ(DepreciationStateCode(dsPending), 1);
    EXPECT_EQ(DepreciationStateCode(dsPosted), 2);
    // Code 2 alone reads as posted. Unknown codes, such as 0, 3 or -1, fall back to pending
    // instead of raising an error.
    for (const auto& [code, state] : std::vector<std::pair<int, TDepreciationState>>{
             {2, dsPosted}, {1, dsPending}, {0, dsPending}, {3, dsPending}, {-1, dsPending}})
        EXPECT_EQ(DepreciationStateOf(code), state) << code;
    EXPECT_EQ(DepreciationStateText(dsPosted), S("Zaksięgowany"));
    EXPECT_EQ(DepreciationStateText(dsPending), S("Do zaksięgowania"));
    EXPECT_EQ(MoneyText(M("1234.5")), S("1 234,50 zł"));
    EXPECT_EQ(MoneyText(M("-0.01")), S("-0,01 zł"));

    // The state is set on the middle record alone, so the other two count as pending by default.
    // The total is 100 + 50.25 + 0.01 = 150.26, and the deductible part of the first is 100 - 25.5
    // = 74.5.
    TDepreciationRecords records(3);
    records[0].Amount = M("100");
    records[0].NonDeductible = M("25.5");
    records[1].Amount = M("50.25");
    records[1].State = dsPosted;
    records[2].Amount = M("0.01");
    EXPECT_EQ(records[0].Deductible(), M("74.5"));
    EXPECT_EQ(DepreciationCount(records), 3);
    EXPECT_EQ(DepreciationTotal(records), M("150.26"));
    EXPECT_EQ(DepreciationNonDeductibleTotal(records), M("25.5"));
    EXPECT_EQ(PendingDepreciationCount(records), 2);

    TDepreciationGeneration g;
    g.Created = 1;
    g.Unchanged = 4;
    EXPECT_EQ(g.Summary(), S("Odpisy: nowe 1, przeliczone 0, usunięte 0, bez zmian 4."));
    // The second sentence of the summary appears once there are differences. They are joined with
    // semicolons and followed by the advice to set the posting back.
    g.Differences = {S("ST/1 04.2025"), S("ST/2 05.2025")};
    EXPECT_EQ(g.Summary(), S("Odpisy: nowe 1, przeliczone 0, usunięte 0, bez zmian 4. Odpisy zaksięgowane różne od "
                             "planu: ST/1 04.2025; ST/2 05.2025 - cofnij zaksięgowanie, aby je przeliczyć."));
}

TEST_F(DepreciationRecords, TheWorkedCardGetsSixtyMonthsAndASecondRunChangesNothing)
{
    const int card = WorkedCard();
    // April 2025 to March 2030 is 9 + 48 + 3 = 60 months, so this run reaches exactly the end of
    // the plan.
    const TDepreciationGeneration first = FRepo->GenerateDepreciation(FCompanyId, 2030, 3);
    EXPECT_EQ(first.Created, 60);
    EXPECT_EQ(Rows(), 60);
    // Counts the rows that have the full amount, the pending code and no trace of posting, so one
    // bad row would lower the result below 60.
    EXPECT_EQ(StoredValue(Conn(), S("SELECT COUNT(*) FROM amortyzacja_odpis WHERE kwota = 200 AND stan = 1 AND "
                              "data_zaksiegowania IS NULL AND zaksiegowal IS NULL")),
              S("60"));
    // The write-offs begin in April, so the range January to December holds nine records and the
    // first is for month 4.
    const TDepreciationRecords y2025 = FRepo->GetDepreciation(FCompanyId, 2025, 1, 12);
    ASSERT_EQ(y2025.size(), 9);
    EXPECT_EQ(y2025.first().Month, 4);
    EXPECT_EQ(y2025.first().AssetId, card);
    EXPECT_EQ(y2025.first().AssetName, S("ST/2025/001 Maszyna"));
    EXPECT_EQ(y2025.first().State, dsPending);
    const TDepreciationRecords last = FRepo->GetDepreciation(FCompanyId, 2030, 3, 3);
    ASSERT_EQ(last.size(), 1);
    EXPECT_EQ(last[0].Amount, M("200"));
    EXPECT_EQ(last[0].Accumulated, M("12000"));
    EXPECT_EQ(last[0].NetValue, M("0"));
    // The period is one running number, year * 12 + month - 1, so March is 2 and the result is
    // 24362. Months can then be compared and counted across a year's end.
    EXPECT_EQ(FRepo->LastDepreciationPeriod(FCompanyId), 2030 * 12 + 2);

    // Running again for the same month must find the records equal to the plan. The refresh takes
    // no month; it works up to the latest one recorded and so gives the same summary.
    const TDepreciationGeneration second = FRepo->GenerateDepreciation(FCompanyId, 2030, 3);
    EXPECT_EQ(second.Summary(), S("Odpisy: nowe 0, przeliczone 0, usunięte 0, bez zmian 60."));
    EXPECT_EQ(FRepo->RefreshCompany(FCompanyId).Summary(), second.Summary());
}

// The yearly rate is 20 percent times 2, so 2025 takes 100 000 * 0.4 / 12 = 3333.33 a month and
// 2026 takes 60 000.04 * 0.4 / 12 = 2000. For 2027 the same sum gives 1200, less than the linear
// 1666.67, so the plan changes to linear.
TEST_F(DepreciationRecords, TheDegressiveCardFollowsItsPlan)
{
    TFixedAsset card = Card(FCompanyId, "ST/2024/001", "100000", QDate(2024, 12, 10), dmDegressive);
    card.Coefficient = Money::FromInt(2);
    FRepo->Insert(card);
    // The requested month lies past the end of the plan. Generation stops where the value runs out
    // and adds no zero records, as the empty November and December of 2028 show.
    FRepo->GenerateDepreciation(FCompanyId, 2029, 12);
    struct TCase {
        int Year;
        int Month;
        const char* Amount;
    };
    // October 2028 takes what is left: 36 000.04 at the start of 2027 less 21 * 1666.67 = 35
    // 000.07 leaves 999.97.
    for (const TCase& c : std::vector<TCase>{
             {2025, 1, "3333.33"}, {2025, 12, "3333.33"}, {2026, 6, "2000"}, {2027, 1, "1666.67"}, {2028, 9, "1666.67"},
             {2028, 10, "999.97"}}) {
        const TDepreciationRecords r = FRepo->GetDepreciation(FCompanyId, c.Year, c.Month, c.Month);
        ASSERT_EQ(r.size(), 1) << c.Year << "-" << c.Month;
        EXPECT_EQ(r[0].Amount, M(c.Amount)) << c.Year << "-" << c.Month;
    }
    EXPECT_TRUE(FRepo->GetDepreciation(FCompanyId, 2028, 11, 12).isEmpty());
    EXPECT_EQ(FRepo->GetDepreciation(FCompanyId, 2028, 10, 10)[0].NetValue, M("0"));
}

TEST_F(DepreciationRecords, PostedMonthsStayAndGuardTheCard)
{
    const int id = WorkedCard();
    FRepo->GenerateDepreciation(FCompanyId, 2025, 6);
    // The return value is the number of records changed by the call, so posting the same month
    // again gives 0.
    EXPECT_EQ(FRepo->MarkPosted(FCompanyId, 2025, 4, S("jan")), 1);
    EXPECT_EQ(FRepo->MarkPosted(FCompanyId, 2025, 4, S("jan")), 0);
    const TDepreciationRecords april = FRepo->GetDepreciation(FCompanyId, 2025, 4, 4);
    EXPECT_EQ(april[0].State, dsPosted);
    EXPECT_EQ(april[0].PostedBy, S("jan"));
    EXPECT_EQ(april[0].PostedAt, QDateTime(QDate(2030, 4, 2), QTime(10, 0)));

    TFixedAsset card;
    ASSERT_TRUE(FRepo->FindById(id, card));
    // At 24 000,00 the plan would write off 400,00 for April, while 200,00 is already posted. The
    // check compares the two and refuses the change.
    TFixedAsset dearer = card;
    dearer.InitialValue = M("24000");
    EXPECT_EQ(Raised<EFixedAssetLocked>([&] { FRepo->CheckPostedDepreciation(dearer, {}); }),
              S("Zmiana zmienia odpis za 04.2025, który jest już zaksięgowany (200,00 zł) - najpierw cofnij "
                "zaksięgowanie odpisów tego miesiąca (administrator)."));
    // Only the amounts of posted months count.
    EXPECT_EQ(Raised<EFixedAssetLocked>([&] { FRepo->CheckPostedDepreciation(card, {}); }), S("(nic)"));
    // With the id at 0 there are no stored records that could belong to the card, so even the
    // dearer value passes. The text "(nic)" is what the helper gives when nothing was raised.
    TFixedAsset unsaved = dearer;
    unsaved.Id = 0;
    EXPECT_EQ(Raised<EFixedAssetLocked>([&] { FRepo->CheckPostedDepreciation(unsaved, {}); }), S("(nic)"));

    // The card now starts a month later: April leaves the plan.
    Conn().ExecDirect(S("UPDATE srodek_trwaly SET data_wprowadzenia = '2025-04-15 00:00:00.000' WHERE id = %1").arg(id));
    // April is posted but no longer planned, so it is reported as a difference and its record
    // stays, as the read below confirms.
    const TDepreciationGeneration g = FRepo->RefreshCompany(FCompanyId);
    EXPECT_EQ(g.Differences, QStringList{S("ST/2025/001 04.2025")});
    // May and June are the two pending months still in the plan. The four counters are added up,
    // so the test does not depend on which of them those months fall into.
    EXPECT_EQ(g.Created + g.Updated + g.Removed + g.Unchanged, 2);
    EXPECT_TRUE(g.Summary().endsWith(S(" - cofnij zaksięgowanie, aby je przeliczyć.")));
    EXPECT_EQ(FRepo->GetDepreciation(FCompanyId, 2025, 4, 4).size(), 1);

    // The undo needs an administrator and a reason, and leaves a line in the log.
    EXPECT_EQ(Raised<EFixedAssetLocked>(
                  [&] { FRepo->UnmarkPosted(FCompanyId, 2025, 4, TFixedAssetUnlock::Make(S("jan"), false, S("błąd"))); }),
              S("Zaksięgowanie odpisów może cofnąć tylko administrator, podając powód."));
    // A reason made of blanks counts as none, even for an administrator. It gets its own message,
    // apart from the one for a missing right.
    EXPECT_EQ(Raised<EFixedAssetLocked>(
                  [&] { FRepo->UnmarkPosted(FCompanyId, 2025, 4, TFixedAssetUnlock::Make(S("admin"), true, S("   "))); }),
              S("Podaj powód cofnięcia zaksięgowania odpisów."));
    // The blanks around the reason are cut before it is logged: the line searched for below ends
    // with the bare text.
    EXPECT_EQ(FRepo->UnmarkPosted(FCompanyId, 2025, 4, TFixedAssetUnlock::Make(S("admin"), true, S("  zła data  "))), 1);
    // The file may hold lines from other work as well, so the whole content is searched for the
    // message instead of being compared.
    QFile log(LogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll())
                    .contains(S("Cofnięto zaksięgowanie odpisów amortyzacyjnych firmy %1 za 04.2025 (1 odpisów): "
                                "admin - zła data")
                                  .arg(FCompanyId)));
    // Setting back must clear the login along with the state, so a row with either one left over
    // would be counted here.
    EXPECT_EQ(StoredValue(Conn(), S("SELECT COUNT(*) FROM amortyzacja_odpis WHERE stan = 2 OR zaksiegowal IS NOT NULL")),
              S("0"));
    // Once set back, the month is recalculated: it leaves the plan.
    const TDepreciationGeneration after = FRepo->RefreshCompany(FCompanyId);
    // April is now an ordinary pending record outside the plan, so the refresh that reported it
    // before deletes it.
    EXPECT_EQ(after.Removed, 1);
    EXPECT_TRUE(after.Differences.isEmpty());
}

TEST_F(DepreciationRecords, PendingRecordsFollowTheCardAndTheRunsCheckTheirPeriod)
{
    // Without records nothing is refreshed.
    const int id = WorkedCard();
    // A refresh works up to the latest recorded month. With no records there is no such month, so
    // it must not start creating any; the first ones come from an explicit run.
    EXPECT_EQ(FRepo->RefreshCompany(FCompanyId).Summary(), S("Odpisy: nowe 0, przeliczone 0, usunięte 0, bez zmian 0."));
    FRepo->RefreshAsset(id);
    EXPECT_EQ(Rows(), 0);

    // The company checks come first, then the period.
    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->GenerateDepreciation(987, 2025, 13); }),
              S("Firma o identyfikatorze 987 nie istnieje - wybierz firmę."));
    // Covers a month above and below the range 1 to 12, and a valid month in a year that is too
    // early.
    for (const auto& [year, month] : std::vector<std::pair<int, int>>{{2025, 13}, {2025, 0}, {1989, 12}})
        EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->GenerateDepreciation(FCompanyId, year, month); }),
                  S("Podaj poprawny okres odpisów."));

    FRepo->GenerateDepreciation(FCompanyId, 2025, 12);
    EXPECT_EQ(Rows(), 9);
    // A dearer card is recalculated in place; the card saved later is filled up to the latest month.
    Conn().ExecDirect(S("UPDATE srodek_trwaly SET wartosc_poczatkowa = 24000 WHERE id = %1").arg(id));
    // The amount becomes 24 000 * 0.2 / 12 = 400,00. Finding nine such rows shows that the April
    // to December records were all recalculated.
    FRepo->RefreshAsset(id);
    EXPECT_EQ(StoredValue(Conn(), S("SELECT COUNT(*) FROM amortyzacja_odpis WHERE kwota = 400")), S("9"));
    // Entered in October, this card starts in November. The refresh fills it up to December, the
    // latest month recorded for the company, although the card has no records of its own yet: two
    // rows.
    const int later = FRepo->Insert(Card(FCompanyId, "ST/2025/002", "6000", QDate(2025, 10, 1)));
    FRepo->RefreshAsset(later);
    EXPECT_EQ(StoredValue(Conn(), S("SELECT COUNT(*) FROM amortyzacja_odpis WHERE id_srodek_trwaly = %1").arg(later)), S("2"));
    // A card whose plan shrinks loses its pending months.
    Conn().ExecDirect(S("UPDATE srodek_trwaly SET data_wprowadzenia = '2025-11-03 00:00:00.000' WHERE id = %1").arg(id));
    // The first card now starts in December, so its records for April to November, eight of them,
    // go. December keeps its 400,00, but its accumulated sum falls from 3 600,00 to 400,00, which
    // makes it an update. The two unchanged records belong to the second card.
    const TDepreciationGeneration g = FRepo->RefreshCompany(FCompanyId);
    EXPECT_EQ(g.Removed, 8);
    EXPECT_EQ(g.Updated, 1);
    EXPECT_EQ(g.Unchanged, 2);
}

TDbQuery::TExecuteHook gPreviousHook = nullptr;
// How many record inserts still succeed before the simulated failure. It is a global because the
// hook is given nothing but the query.
int gInsertsLeft = 0;

// Counts inserts into the record table alone, so other statements do not use up the allowance.
// With 12 allowed, the counter reaches 0 at the twelfth insert and the thirteenth throws.
void FailAfterInserts(const TDbQuery& query)
{
    // Keeps the check for unset parameters working while this hook is in place, if it was switched
    // on.
    if (IsParamCheckOn())
        CheckUnsetParams(query);
    if (query.SQL().startsWith(S("INSERT INTO amortyzacja_odpis")) && --gInsertsLeft < 0)
        throw EDatabaseError(S("Awaria dysku (test)."));
}

TEST_F(DepreciationRecords, AFailureInTheMiddleOfARunChangesNothing)
{
    WorkedCard();
    FRepo->Insert(Card(FCompanyId, "ST/2025/002", "6000", QDate(2025, 3, 1)));
    const bool checked = IsParamCheckOn();
    // Both cards have 12 months up to March 2026, 24 inserts in one run. Twelve pass, so the
    // failure comes halfway, when there is already work to roll back.
    gInsertsLeft = 12;
    TDbQuery::SetExecuteHook(&FailAfterInserts);
    const QString message = Raised<EDatabaseError>([&] { FRepo->GenerateDepreciation(FCompanyId, 2026, 3); });
    // Restores the saved parameter check and with it the execute hook. The counter is below zero
    // by now, so the last run of this test would fail again if the failing hook were still in
    // place.
    SetParamCheck(checked);
    EXPECT_EQ(message, S("Awaria dysku (test)."));
    EXPECT_EQ(Rows(), 0);
    // An empty table is not enough: the transaction must be closed as well, so that the connection
    // can be used for the repeated run.
    EXPECT_FALSE(Conn().InTransaction());
    EXPECT_EQ(FRepo->GenerateDepreciation(FCompanyId, 2026, 3).Created, 24);
}

TEST_F(DepreciationRecords, PreviousProgramRecordsComeBeforeTheTransitionMonth)
{
    const int id = WorkedCard();
    TDepreciationRecord march;
    march.Year = 2024;
    march.Month = 3;
    march.Amount = M("150");
    march.NonDeductible = M("10");
    march.Accumulated = M("1500");
    march.NetValue = M("10500");
    // These two ids match nothing in the database. The record read back carries the id of the card
    // given to the save, so the values set here are ignored.
    march.Id = 99;
    march.AssetId = 55;

    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->SavePreviousDepreciation(id, {march}, S("Import")); }),
              S("Brak dnia przejścia do programu w danych początkowych firmy - odpisów z poprzedniego programu nie "
                "można zapisać."));
    // There is still no transition day at this point, yet the message is about the card, so the
    // card is looked up first.
    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->SavePreviousDepreciation(4242, {march}, S("Import")); }),
              S("Karta o identyfikatorze 4242 nie istnieje."));

    FCompanyData->Transition = QDate(2024, 4, 15);
    // A successful save returns the number of records written, and the source name is stored
    // without the blanks around it.
    EXPECT_EQ(FRepo->SavePreviousDepreciation(id, {march}, S("  Program X  ")), 1);
    EXPECT_EQ(StoredValue(Conn(), S("SELECT zrodlo FROM amortyzacja_odpis_poprzedni")), S("Program X"));
    // The transition is on 15 April, but the limit works by whole months: April belongs to the
    // program from its first day, and March is the last month accepted.
    TDepreciationRecord april = march;
    april.Month = 4;
    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->SavePreviousDepreciation(id, {april}, {}); }),
              S("Odpis z poprzedniego programu za 04.2024 - od miesiąca przejścia (04.2024) odpisy liczy program."));
    // Month 0 sorts before the transition month, so a comparison of periods alone would let it
    // through. The message still has to name it, as 00.2024.
    TDepreciationRecord badMonth = march;
    badMonth.Month = 0;
    EXPECT_TRUE(Raised<EFixedAssetError>([&] { FRepo->SavePreviousDepreciation(id, {badMonth}, {}); })
                    .startsWith(S("Odpis z poprzedniego programu za 00.2024")));
    // Two records of one month: the unique constraint rolls the whole save back.
    TDepreciationRecord february = march;
    february.Month = 2;
    EXPECT_NE(Raised<EDatabaseError>([&] { FRepo->SavePreviousDepreciation(id, {february, march, march}, {}); }),
              S("(nic)"));
    // The one row is the March record saved earlier. A failed save must bring back the old records
    // too, not just drop the new ones.
    EXPECT_EQ(Rows("amortyzacja_odpis_poprzedni"), 1);

    const TDepreciationRecords read = FRepo->GetAssetPreviousDepreciation(id);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].AssetId, id);
    EXPECT_EQ(read[0].CompanyId, FCompanyId);
    EXPECT_EQ(read[0].Amount, M("150"));
    EXPECT_EQ(read[0].Deductible(), M("140"));
    EXPECT_EQ(read[0].NetValue, M("10500"));
    // The record was saved without a state and without the flag. Records of the previous program
    // are read as posted and marked as such, so callers can tell them from the program's own.
    EXPECT_EQ(read[0].State, dsPosted);
    EXPECT_TRUE(read[0].PreviousProgram);
    EXPECT_EQ(read[0].AssetName, S("ST/2025/001 Maszyna"));
    EXPECT_EQ(FRepo->GetPreviousDepreciation(FCompanyId, 2024, 1, 3), read);
    EXPECT_TRUE(FRepo->GetPreviousDepreciation(FCompanyId, 2024, 4, 12).isEmpty());
    // A save replaces the card's earlier records, so an empty list is the way to delete them.
    EXPECT_EQ(FRepo->SavePreviousDepreciation(id, {}, {}), 0);
    EXPECT_EQ(Rows("amortyzacja_odpis_poprzedni"), 0);

    // Reading must also work on a database that lacks this table: the answer is an empty list, not
    // an error.
    Conn().ExecDirect(S("DROP TABLE amortyzacja_odpis_poprzedni"));
    EXPECT_TRUE(FRepo->GetPreviousDepreciation(FCompanyId, 2024, 1, 12).isEmpty());
    EXPECT_TRUE(FRepo->GetAssetPreviousDepreciation(id).isEmpty());
}

TEST_F(DepreciationRecords, DisposalsOfAMonthAndOneOffTotals)
{
    // 200 000,00 at 18 % from 01.2025: 3 000,00 a month, 80 000,00 left after 40 months.
    TFixedAsset car = Card(FCompanyId, "ST/2024/001", "200000", QDate(2024, 12, 10));
    car.Rate = M("18");
    // The limit covers 150 000 of 200 000, or 75 percent, so of the 80 000,00 left at the sale 60
    // 000,00 is deductible.
    car.CostLimit = M("150000");
    car.DisposalDate = QDate(2028, 4, 20);
    car.DisposalKind = dkSale;
    car.DisposalValue = M("90000");
    car.DisposalVatRate = S("23");
    car.DisposalVat = M("20700");
    const int carId = FRepo->Insert(car);
    // Writes off 20 000,00 at once in May 2025 and the rest month by month from January 2026, so
    // by the disposal its deductible costs exceed the one-off amount.
    TFixedAsset returned = Card(FCompanyId, "ST/2025/002", "30000", QDate(2025, 5, 12), dmOneOffDeMinimis);
    returned.OneOffAmount = M("20000");
    returned.DisposalDate = QDate(2028, 4, 5);
    returned.DisposalKind = dkReturn;
    const int returnedId = FRepo->Insert(returned);
    TFixedAsset kept = Card(FCompanyId, "ST/2025/003", "40000", QDate(2025, 6, 1), dmOneOffDeMinimis);
    kept.OneOffAmount = M("15000");
    const int keptId = FRepo->Insert(kept);
    FRepo->Insert(Card(FCompanyId, "ST/2025/004", "40000", QDate(2025, 6, 1)));

    const TFixedAssetDisposals disposals = FRepo->GetDisposals(FCompanyId, 2028, 4);
    // The returned card left on the 5th and the sold one on the 20th, yet the sold one comes
    // first, so the list is not ordered by day.
    ASSERT_EQ(disposals.size(), 2);
    const TFixedAssetDisposal& sold = disposals[0];
    EXPECT_EQ(sold.AssetId, carId);
    EXPECT_EQ(sold.Kind, dkSale);
    EXPECT_EQ(sold.NetValue, M("80000"));
    EXPECT_EQ(sold.DeductibleNetValue, M("60000"));
    EXPECT_EQ(sold.ReturnedCosts, M("0"));
    EXPECT_EQ(sold.Value, M("90000"));
    EXPECT_EQ(sold.Vat, M("20700"));
    TFixedAsset stored;
    ASSERT_TRUE(FRepo->FindById(returnedId, stored));
    EXPECT_EQ(disposals[1].AssetId, returnedId);
    // A return gives back the costs deducted so far. The expected sum comes from the plan of the
    // card as stored, which ties the disposal to the same calculation.
    EXPECT_EQ(disposals[1].ReturnedCosts, FRepo->Plan(stored).DeductibleTotal());
    EXPECT_GT(disposals[1].ReturnedCosts, M("20000"));
    EXPECT_TRUE(FRepo->GetDisposals(FCompanyId, 2028, 5).isEmpty());

    // Just the 15 000,00 of the kept card counts: the returned card's 20 000,00 is left out, and
    // the linear card has no one-off. The last argument leaves one card out of the sum, and 0
    // leaves out none.
    EXPECT_EQ(FRepo->OneOffTotal(FCompanyId, 2025, dmOneOffDeMinimis, 0), M("15000"));
    EXPECT_EQ(FRepo->OneOffTotal(FCompanyId, 2025, dmOneOffDeMinimis, keptId), M("0"));
    // Later monthly write-offs of a one-off card do not count: the total looks at the year of the
    // one-off itself, which is 2025.
    EXPECT_EQ(FRepo->OneOffTotal(FCompanyId, 2026, dmOneOffDeMinimis, 0), M("0"));
}

TEST_F(DepreciationRecords, ChangesAreReadInDateOrder)
{
    const int first = WorkedCard();
    const int second = FRepo->Insert(Card(FCompanyId, "ST/2025/002", "6000", QDate(2025, 3, 1)));
    const int other = SaveTestCompany(Conn(), S("Druga"), S("1100000000"));
    // Has the same inventory number as the first card but belongs to another company, so a query
    // joined by number instead of id would show its change in the wrong list.
    const int foreign = FRepo->Insert(Card(other, "ST/2025/001", "6000", QDate(2025, 3, 1)));
    // Each arg call fills the lowest numbered place left, so the values must follow the order of
    // the columns. The description goes in as raw SQL and brings its own quotes or NULL.
    const QString insert = S("INSERT INTO srodek_trwaly_zmiana (id_srodek_trwaly, data, rodzaj, kwota, stawka, opis, "
                             "dokument, data_utworzenia) VALUES (%1, '%2 00:00:00.000', %3, %4, 0, %5, NULL, "
                             "'2025-01-01 12:30:00.000')");
    Conn().ExecDirect(insert.arg(second).arg(S("2025-08-01")).arg(1).arg(500).arg(S("'Nowy silnik'")));
    // The September change is inserted before the July one, so the order expected below cannot
    // come from the order of insertion.
    Conn().ExecDirect(insert.arg(first).arg(S("2025-09-01")).arg(2).arg(-100).arg(S("NULL")));
    Conn().ExecDirect(insert.arg(first).arg(S("2025-07-01")).arg(1).arg(1000).arg(S("NULL")));
    Conn().ExecDirect(insert.arg(foreign).arg(S("2025-07-01")).arg(1).arg(1).arg(S("NULL")));

    const TFixedAssetChanges changes = FRepo->GetChanges(first);
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0].Date, QDate(2025, 7, 1));
    EXPECT_EQ(changes[0].Kind, fckImprovement);
    EXPECT_EQ(changes[0].Amount, M("1000"));
    EXPECT_EQ(changes[1].Kind, fckValueCorrection);
    EXPECT_EQ(changes[1].Amount, M("-100"));
    EXPECT_TRUE(changes[1].Description.isEmpty());
    EXPECT_EQ(changes[1].CreatedAt, QDateTime(QDate(2025, 1, 1), QTime(12, 30)));

    const TFixedAssetChanges all = FRepo->GetCompanyChanges(FCompanyId);
    ASSERT_EQ(all.size(), 3);
    // The company's list goes card by card and by date within a card. The second card's August
    // change therefore comes after the first card's September one.
    EXPECT_EQ(all[0], changes[0]);
    EXPECT_EQ(all[1], changes[1]);
    EXPECT_EQ(all[2].AssetId, second);
    EXPECT_EQ(all[2].Description, S("Nowy silnik"));

    // The changes act on the plan and so on the records.
    FRepo->GenerateDepreciation(FCompanyId, 2025, 8);
    EXPECT_EQ(FRepo->GetDepreciation(FCompanyId, 2025, 8, 8)[0].AssetId, first);
    // The improvement of 1 July counts from August: 13 000 * 0.2 / 12 = 216.67, more than the
    // plain 200,00.
    EXPECT_GT(FRepo->GetDepreciation(FCompanyId, 2025, 8, 8)[0].Amount, M("200"));

    // An unknown kind raises an error when the change is read, unlike an unknown record state,
    // which is taken as pending.
    Conn().ExecDirect(S("UPDATE srodek_trwaly_zmiana SET rodzaj = 9 WHERE id_srodek_trwaly = %1").arg(second));
    EXPECT_NE(Raised<EArgumentOutOfRangeError>([&] { FRepo->GetChanges(second); }), S("(nic)"));
}

} // namespace

} // namespace vendaro::test
