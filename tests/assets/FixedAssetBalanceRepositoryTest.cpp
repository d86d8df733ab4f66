/*
 * Runs the balance-sheet depreciation store for fixed assets against a temporary database and
 * checks what it saves, refuses and reports. The fixture inserts cards through one repository and
 * builds the balance store on top of it, so a test first inserts a card, then saves a plan, and
 * after that adds events or units or asks for period figures. Saving writes ids, versions and
 * normalized values back into the caller's objects, and several tests depend on that. The last
 * test builds its own database without the asset tables to pin down what still works there.
 */
#include "assets/FixedAssetTestSupport.h"
#include "assets/balance/FixedAssetBalanceRepository.h"

#include "base/Clock.h"
#include "masterdata/company/CompanyRepository.h"
#include "support/Raised.h"
#include "support/SchemaTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace vendaro::test {

namespace {

// Each test gets a fresh database and one company. The enabled periods belong to the company,
// while plans, events and units belong to a card.
class FixedAssetBalanceStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is static state shared by the whole process, so it is pinned before anything
        // is created and released again in TearDown.
        Clock::SetFixed(QDateTime(QDate(2025, 7, 2), QTime(9, 30)));
        FAssets = std::make_unique<TInsertingRepository>(&Conn(), std::make_shared<TNoFixedAssetCompanyData>());
        // The tables must exist before the first Insert or SavePlan; WithoutTheTables shows what
        // happens when this step is left out.
        FAssets->CreateSchema();
        FStore = std::make_unique<TFixedAssetBalanceRepository>(FAssets.get());
        FCompanyId = SaveTestCompany(Conn(), S("Firma testowa"), S("9999999999"));
    }
    // Replaces the pinned time with a null one, so that 2 July 2025 does not stay in the static
    // clock for the tests that run later.
    void TearDown() override { Clock::SetFixed(QDateTime()); }
    TDbConnection& Conn() { return FDb.Connection(); }

    // 12 000,00 at 20% used in March 2025: the tax plan writes off 200,00 a month from April.
    TFixedAsset Card(const char* number = "ST/1", const QDate& used = QDate(2025, 3, 10),
                     const std::function<void(TFixedAsset&)>& edit = nullptr)
    {
        TFixedAsset a = TFixedAsset::New(FCompanyId, fakTangible, used);
        a.InventoryNumber = S(number);
        a.Name = S("Maszyna");
        a.KstSymbol = S("803");
        a.InitialValue = M("12000");
        a.Rate = M("20");
        // The edit runs before Insert, so a disposal or any other change made by the caller is
        // part of the stored row and not just of the returned copy.
        if (edit)
            edit(a);
        a.Id = FAssets->Insert(a);
        return a;
    }
    // A balance life of 120 months: 100,00 a month.
    TFixedAssetBalancePlan Life120(int assetId)
    {
        TFixedAssetBalancePlan p = NewBalancePlan(assetId);
        p.Method = bmLinear;
        p.UsefulLifeMonths = 120;
        // SavePlan takes p by reference and fills in its id and version, so the returned plan can
        // be changed and saved again without being read back.
        FStore->SavePlan(p, S("anna"));
        return p;
    }
    // Builds an event in memory without saving it. Its Id is left at the default, which AddEvent
    // needs, since it refuses an event that already has one.
    TFixedAssetBalanceEvent Event(int assetId, TBalanceEventKind kind, const QDate& day, const char* amount)
    {
        TFixedAssetBalanceEvent e;
        e.AssetId = assetId;
        e.Kind = kind;
        e.Date = day;
        e.Amount = M(amount);
        return e;
    }
    // Reduces the stored ranges to their dates, so the tests can compare whole lists without
    // knowing row ids or who created them.
    QList<std::pair<QDate, QDate>> Ranges()
    {
        QList<std::pair<QDate, QDate>> list;
        for (const TFixedAssetBalanceRange& r : FStore->GetRanges(FCompanyId))
            list.append({r.DateFrom, r.DateTo});
        return list;
    }

    // The declaration order matters. FStore is built on a raw pointer to FAssets, and FAssets on
    // the connection of FDb; members are destroyed in reverse order, so the store goes first and
    // the database last.
    TTempDatabase FDb;
    std::unique_ptr<TInsertingRepository> FAssets;
    std::unique_ptr<TFixedAssetBalanceRepository> FStore;
    int FCompanyId = 0;
};

} // namespace

TEST_F(FixedAssetBalanceStore, PeriodsMergeAndSplit)
{
    using P = QList<std::pair<QDate, QDate>>;
    // The two years touch without overlapping: 31 December 2024 is followed directly by 1 January
    // 2025, and that is enough to merge them into one range.
    FStore->Enable(FCompanyId, QDate(2024, 1, 1), QDate(2024, 12, 31), S("anna"));
    FStore->Enable(FCompanyId, QDate(2025, 1, 1), QDate(2025, 12, 31), S("anna"));
    EXPECT_EQ(Ranges(), (P{{QDate(2024, 1, 1), QDate(2025, 12, 31)}}));
    // A period lying wholly inside an enabled range changes nothing, even when another user asks
    // for it.
    FStore->Enable(FCompanyId, QDate(2025, 3, 1), QDate(2025, 4, 30), S("jan"));
    EXPECT_EQ(Ranges(), (P{{QDate(2024, 1, 1), QDate(2025, 12, 31)}}));
    // Cutting April to June out of the middle leaves two ranges, the first ending the day before
    // the cut and the second starting the day after it.
    FStore->Disable(FCompanyId, QDate(2025, 4, 1), QDate(2025, 6, 30));
    EXPECT_EQ(Ranges(), (P{{QDate(2024, 1, 1), QDate(2025, 3, 31)}, {QDate(2025, 7, 1), QDate(2025, 12, 31)}}));
    // Both ranges left by the cut have no creator, because Disable is given no user name to store.
    EXPECT_EQ(StoredValue(Conn(), S("SELECT COUNT(*) FROM srodek_trwaly_bilans_okres WHERE utworzyl IS NULL")), S("2"));
    // The first pair ends a day before it starts, the second has no start date. Enable and Disable
    // must refuse both with the same message, and the count after the loop shows that the refused
    // calls left the two ranges alone.
    for (const auto& [from, to] : P{{QDate(2025, 5, 2), QDate(2025, 5, 1)}, {QDate(), QDate(2025, 5, 1)}}) {
        EXPECT_EQ(Raised<Exception>([&] { FStore->Enable(FCompanyId, from, to, S("anna")); }),
                  S("Podaj okres planu bilansowego (data od nie późniejsza niż data do)."));
        EXPECT_EQ(Raised<Exception>([&] { FStore->Disable(FCompanyId, from, to); }),
                  S("Podaj okres planu bilansowego (data od nie późniejsza niż data do)."));
    }
    EXPECT_EQ(Ranges().size(), 2);
    EXPECT_TRUE(FStore->HasBalance(FCompanyId));
    for (const auto& [day, enabled] : std::vector<std::pair<QDate, bool>>{{QDate(2024, 1, 1), true},
                                                                          {QDate(2025, 3, 31), true},
                                                                          {QDate(2025, 4, 1), false},
                                                                          {QDate(2025, 7, 1), true},
                                                                          {QDate(2026, 1, 1), false}})
        EXPECT_EQ(FStore->IsEnabledAt(FCompanyId, day), enabled) << day.toString().toStdString();
    // OverlapsMonth looks at the whole calendar month of the day it is given, Contains at the day
    // itself. 15 March lies before the range but its month includes 31 March, so the month
    // overlaps; 30 March as a day is outside.
    const TFixedAssetBalanceRange endOfMonth{0, FCompanyId, QDate(2025, 3, 31), QDate(2025, 4, 30)};
    EXPECT_TRUE(endOfMonth.OverlapsMonth(QDate(2025, 3, 15)));
    EXPECT_TRUE(endOfMonth.OverlapsMonth(QDate(2025, 4, 1)));
    EXPECT_FALSE(endOfMonth.OverlapsMonth(QDate(2025, 5, 1)));
    EXPECT_FALSE(endOfMonth.Contains(QDate(2025, 3, 30)));
}

TEST_F(FixedAssetBalanceStore, PlansAndTheirVersions)
{
    const TFixedAsset card = Card();
    // A card without a saved plan still yields a usable one: Id 0, the tax method and coefficient
    // 1. Callers tell it from a stored plan by the Id.
    const TFixedAssetBalancePlan bare = FStore->GetPlan(card.Id);
    EXPECT_EQ(bare.Id, 0);
    EXPECT_EQ(bare.Method, bmTax);
    EXPECT_EQ(bare.Coefficient, M("1"));
    TFixedAssetBalancePlan p = bare;
    p.Method = bmLinear;
    p.UsefulLifeMonths = 60;
    // A coefficient means nothing to the linear method, so saving resets the 2.5 to 1, and the
    // caller's object shows the reset value as well.
    p.Coefficient = M("2.5");
    FStore->SavePlan(p, S("anna"));
    EXPECT_EQ(p.Version, 1);
    EXPECT_GT(p.Id, 0);
    EXPECT_EQ(p.Coefficient, M("1"));
    // The copy is taken while both objects hold version 1. Saving the copy raises the stored
    // version to 2 and leaves p behind as the stale one.
    TFixedAssetBalancePlan second = p;
    second.ResidualValue = M("1000");
    FStore->SavePlan(second, S("jan"));
    EXPECT_EQ(second.Version, 2);
    EXPECT_EQ(second.CreatedBy, S("anna"));
    EXPECT_EQ(second.ModifiedBy, S("jan"));
    const TFixedAssetBalancePlan stored = FStore->GetPlan(card.Id);
    EXPECT_EQ(stored.ResidualValue, M("1000"));
    EXPECT_EQ(stored.Version, 2);
    // p still holds version 1 while the row is at 2, so the save is refused instead of overwriting
    // jan's change.
    EXPECT_EQ(Raised<Exception>([&] { FStore->SavePlan(p, S("ola")); }),
              S("Plan bilansowy karty zmienił w międzyczasie inny użytkownik - otwórz kartę ponownie."));
    // Here the plan was read before any was saved, so its Id is 0. Saving it would mean a second
    // plan for the card, and that conflict has its own message.
    TFixedAssetBalancePlan asNew = bare;
    EXPECT_EQ(Raised<Exception>([&] { FStore->SavePlan(asNew, S("ola")); }),
              S("Kartę zmienił w międzyczasie inny użytkownik (plan bilansowy) - otwórz ją ponownie."));
    TFixedAssetBalancePlan invalid = stored;
    // The plan has no initial value of its own, so the limit is the card's 12 000,00. The residual
    // value must be strictly below it; an equal one is refused.
    invalid.ResidualValue = M("12000");
    EXPECT_EQ(Raised<Exception>([&] { FStore->SavePlan(invalid, S("ola")); }),
              S("Wartość rezydualna musi być mniejsza od wartości początkowej (art. 32 ust. 1 UoR)."));
    // A tax plan keeps no values of its own.
    TFixedAssetBalancePlan tax = stored;
    tax.Method = bmTax;
    tax.InitialValue = M("5000");
    tax.StartMonth = QDate(2025, 5, 1);
    FStore->SavePlan(tax, S("ola"));
    EXPECT_EQ(FStore->GetPlan(card.Id).InitialValue, Money());
    EXPECT_FALSE(FStore->GetPlan(card.Id).StartMonth.isValid());
}

TEST_F(FixedAssetBalanceStore, EventsAndUnits)
{
    const TFixedAsset card = Card();
    Life120(card.Id);
    TFixedAssetBalanceEvent withId = Event(card.Id, bekImpairment, QDate(2025, 6, 1), "100");
    // A non-zero Id marks an event that is already stored. AddEvent does not update, so a
    // correction means deleting and adding again.
    withId.Id = 5;
    EXPECT_EQ(Raised<Exception>([&] { FStore->AddEvent(withId, S("anna")); }),
              S("Zapisanego odpisu aktualizującego nie poprawia się - usuń go i dodaj ponownie."));
    // The month's own depreciation comes off first. April to June at 100,00 leave 12 000 - 300 =
    // 11 700,00, and 20 000 - 11 700 gives the missing 8 300,00 in the message.
    TFixedAssetBalanceEvent tooMuch = Event(card.Id, bekImpairment, QDate(2025, 6, 10), "20000");
    EXPECT_EQ(Raised<Exception>([&] { FStore->AddEvent(tooMuch, S("anna")); }),
              S("Odpisy aktualizujące przekraczają wartość bilansową netto środka w 06.2025 (brakuje 8 300,00 zł)."));
    TFixedAssetBalanceEvent impairment = Event(card.Id, bekImpairment, QDate(2025, 6, 10), "3000");
    // The blanks are trimmed on saving, and the trimmed text is written back into the caller's
    // event together with the new id.
    impairment.Description = S("  spadek wartości ");
    FStore->AddEvent(impairment, S("anna"));
    EXPECT_GT(impairment.Id, 0);
    EXPECT_EQ(impairment.Description, S("spadek wartości"));
    TFixedAssetBalanceEvent reversal = Event(card.Id, bekReversal, QDate(2025, 9, 1), "1000");
    FStore->AddEvent(reversal, S("anna"));
    // Of the 3 000,00 impairment 1 000,00 is already reversed, so 2 000,00 is left and one grosz
    // more is refused.
    TFixedAssetBalanceEvent excess = Event(card.Id, bekReversal, QDate(2025, 9, 2), "2000.01");
    EXPECT_EQ(Raised<Exception>([&] { FStore->AddEvent(excess, S("anna")); }),
              S("Rozwiązanie odpisu (2 000,01 zł) przekracza odpisy aktualizujące do tego dnia (2 000,00 zł)."));
    EXPECT_EQ(FStore->GetEvents(card.Id).size(), 2);
    // Without the impairment the stored reversal would have nothing to reverse, so events have to
    // be deleted in the opposite order to the one they were added in.
    EXPECT_EQ(Raised<Exception>([&] { FStore->DeleteEvent(impairment.Id); }),
              S("Nie można usunąć odpisu aktualizującego - jest rozwiązany. Najpierw usuń rozwiązanie."));
    FStore->DeleteEvent(reversal.Id);
    FStore->DeleteEvent(impairment.Id);
    EXPECT_TRUE(FStore->GetEvents(card.Id).isEmpty());
    FStore->DeleteEvent(999); // nothing

    // There is one row per card and month: the second call for May replaces 3 with 4 and does not
    // add to it.
    FStore->SetUnits(card.Id, 2025, 4, M("12.5"));
    FStore->SetUnits(card.Id, 2025, 5, M("3"));
    FStore->SetUnits(card.Id, 2025, 5, M("4"));
    ASSERT_EQ(FStore->GetUnits(card.Id).size(), 2);
    EXPECT_EQ(FStore->GetUnits(card.Id)[1].Units, M("4"));
    // Zero units delete the month's row, which is why one row remains.
    FStore->SetUnits(card.Id, 2025, 4, Money());
    EXPECT_EQ(FStore->GetUnits(card.Id).size(), 1);
    struct TCase {
        int Year;
        int Month;
        const char* Units;
        const char* Message;
    };
    // A wrong year and a wrong month share one message; 1949 is refused just like month 13.
    for (const TCase& c : std::vector<TCase>{{2025, 5, "-1", "Liczba jednostek nie może być ujemna."},
                                             {2025, 13, "1", "Podaj poprawny miesiąc jednostek."},
                                             {1949, 5, "1", "Podaj poprawny miesiąc jednostek."}})
        EXPECT_EQ(Raised<Exception>([&] { FStore->SetUnits(card.Id, c.Year, c.Month, M(c.Units)); }), S(c.Message));
    // Card id 0 stands for a card not yet saved, so units cannot be attached to it.
    EXPECT_EQ(Raised<Exception>([&] { FStore->SetUnits(0, 2025, 5, M("1")); }), S("Najpierw zapisz kartę środka trwałego."));
}

TEST_F(FixedAssetBalanceStore, PeriodFiguresForTheBooks)
{
    const TFixedAsset card = Card();
    Life120(card.Id);
    // The balance plan is enabled up to the end of May, which makes May and June differ below
    // although the card and its plan stay the same.
    FStore->Enable(FCompanyId, QDate(2025, 1, 1), QDate(2025, 5, 31), S("anna"));
    const TFixedAssetPeriodValuesList may = FStore->PeriodValues(FCompanyId, QDate(2025, 5, 1), QDate(2025, 5, 31));
    ASSERT_EQ(may.size(), 1);
    EXPECT_EQ(may[0].Months, 1);
    EXPECT_EQ(may[0].BalanceMonths, 1);
    EXPECT_EQ(may[0].TaxAmount, M("200"));
    EXPECT_EQ(may[0].BalanceAmount, M("100"));
    // In an enabled month the books take the balance amount. The difference is book minus tax, 100
    // - 200 = -100, and the accumulated figures cover April and May.
    EXPECT_EQ(may[0].BookAmount, M("100"));
    EXPECT_EQ(may[0].BookTaxDifference, M("-100"));
    EXPECT_EQ(may[0].TaxBase, M("12000"));
    EXPECT_EQ(may[0].TaxAccumulated, M("400"));
    EXPECT_EQ(may[0].BalanceAccumulated, M("200"));
    EXPECT_EQ(may[0].BalanceNetValue, M("11800"));

    const TFixedAssetPeriodValuesList june = FStore->PeriodValues(FCompanyId, QDate(2025, 6, 1), QDate(2025, 6, 30));
    ASSERT_EQ(june.size(), 1);
    // June is not enabled, so the books fall back to the tax figures and the difference is zero.
    // The balance amount of 100,00 is still calculated and reported.
    EXPECT_EQ(june[0].BalanceMonths, 0);
    EXPECT_EQ(june[0].BookAmount, june[0].TaxAmount);
    EXPECT_EQ(june[0].BookNonDeductible, june[0].TaxNonDeductible);
    EXPECT_EQ(june[0].BookTaxDifference, Money());
    EXPECT_EQ(june[0].BalanceAmount, M("100"));

    // Entered after the period or disposed before it: not listed; disposed within: listed.
    Card("ST/2", QDate(2025, 8, 1));
    Card("ST/3", QDate(2024, 1, 10), [](TFixedAsset& a) {
        a.DisposalKind = dkSale;
        a.DisposalDate = QDate(2025, 6, 15);
        a.DisposalValue = M("5000");
    });
    Card("ST/4", QDate(2024, 1, 10), [](TFixedAsset& a) {
        a.DisposalKind = dkLiquidation;
        a.DisposalReason = S("zużycie");
        a.DisposalDate = QDate(2025, 5, 31);
    });
    const TFixedAssetPeriodValuesList listed = FStore->PeriodValues(FCompanyId, QDate(2025, 6, 1), QDate(2025, 6, 30));
    // ST/1 and ST/3 remain. ST/2 comes into use in August, and ST/4 was disposed of on 31 May, one
    // day before the period starts.
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[1].Asset.InventoryNumber, S("ST/3"));
    EXPECT_TRUE(listed[1].Disposed);
    EXPECT_FALSE(listed[0].Disposed);
    EXPECT_EQ(Raised<Exception>([&] { FStore->PeriodValues(FCompanyId, QDate(2025, 7, 1), QDate(2025, 6, 30)); }),
              S("Podaj okres (data od nie późniejsza niż data do)."));
}

TEST_F(FixedAssetBalanceStore, TheNonDeductibleNetValueOfACar)
{
    // 200 000,00 at 30%: 5 000,00 a month from January 2024, half written off after August 2025.
    TFixedAsset car = TFixedAsset::New(FCompanyId, fakTangible, QDate(2023, 12, 10));
    car.InventoryNumber = S("ST/9");
    car.Name = S("Samochód");
    car.KstSymbol = S("741");
    car.InitialValue = M("200000");
    car.Rate = M("30");
    // Tax accepts 150 000 of the 200 000 cost, so a quarter of every write-off, and of the net
    // value, is non-deductible.
    car.CostLimit = M("150000");
    car.Id = FAssets->Insert(car);
    // No balance plan is saved, so the balance net value follows the tax one. Twenty months of 5
    // 000 leave 100 000; a quarter of it, 25 000, is non-deductible, and the difference is 100 000
    // - (100 000 - 25 000) = 25 000.
    const TFixedAssetTemporaryDifferences list = FStore->TemporaryDifferences(FCompanyId, QDate(2025, 8, 31));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].TaxNetValue, M("100000"));
    EXPECT_EQ(list[0].TaxNonDeductibleNet, M("25000"));
    EXPECT_EQ(list[0].BalanceNetValue, M("100000"));
    EXPECT_EQ(list[0].Difference, M("25000"));
}

TEST_F(FixedAssetBalanceStore, WithoutTheTables)
{
    // CreateSchema is not called here, so the company can be saved but the asset tables are
    // absent. Reads must then return empty lists and the default tax plan, while a write must
    // raise.
    TTempDatabase bare;
    TFixedAssetRepository assets(&bare.Connection(), std::make_shared<TNoFixedAssetCompanyData>());
    const int companyId = SaveTestCompany(bare.Connection(), S("Firma"), S("9999999999"));
    TFixedAssetBalanceRepository store(&assets);
    EXPECT_FALSE(store.SchemaExists());
    EXPECT_TRUE(store.GetRanges(companyId).isEmpty());
    EXPECT_TRUE(store.GetEvents(1).isEmpty());
    EXPECT_TRUE(store.GetUnits(1).isEmpty());
    EXPECT_EQ(store.GetPlan(1).Method, bmTax);
    EXPECT_EQ(store.GetPlan(1).Id, 0);
    const QString message = Raised<Exception>([&] { store.Enable(companyId, QDate(2025, 1, 1), QDate(2025, 12, 31), S("a")); });
    EXPECT_TRUE(message.contains(S("migracja środków trwałych v7"))) << message.toStdString();
    // The company is checked before the tables: id 0 gives the company message even though the
    // tables are absent too.
    EXPECT_EQ(Raised<Exception>([&] { store.Enable(0, QDate(2025, 1, 1), QDate(2025, 12, 31), S("a")); }),
              S("Firma o identyfikatorze 0 nie istnieje - wybierz firmę."));
    EXPECT_THROW(TFixedAssetBalanceRepository(nullptr), EArgumentNilError);
}

} // namespace vendaro::test
