// The income basis of the owner's health contribution on a real SQLite file:
// the previous month's income under the scale (January taking December of the
// year before, a loss month, the increments of a falling cumulative income),
// the lump-sum revenue from 1 January less asset sales and contributions, the
// refusals by form, month and transition day, the year's incomes and the
// previous year's revenue, and the year read once giving BuildInput's figures.
#include "core/Providers.h"
#include "ledger/LedgerTestSupport.h"
#include "ledger/feeds/LedgerFeeds.h"
#include "ledger/repository/LedgerRepository.h"
#include "ledger/stocktaking/Inventory.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/owners/OwnerShares.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "support/FakeLedgerFeeds.h"
#include "support/Raised.h"
#include "support/TestSupport.h"
#include "tax/opening/OpeningBalanceRepository.h"
#include "tax/pit/PitAdvanceRepository.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

// The opening feed over the real store, as the ledger's area fills it.
void FillOpeningFeedFromStore()
{
    // Both functions open a repository on the connection they are given, so one feed serves
    // whichever database a test uses.
    auto feed = std::make_shared<TLedgerOpeningFeed>();
    feed->TransitionDate = [](TDbConnection& connection, int companyId) {
        TOpeningBalance balance;
        // A company without an opening balance gets a null date, which stands for no transition.
        return TOpeningBalanceRepository(&connection).Find(companyId, balance) ? balance.TransitionDate : QDate();
    };
    feed->FindLedgerOpening = [](TDbConnection& connection, int companyId, TLedgerOpening& opening) {
        return TOpeningBalanceRepository(&connection).FindLedgerOpening(companyId, opening);
    };
    // Handed over as a pointer to const, after both functions are set: from here on the feed is
    // not changed.
    FillProvider<LedgerOpeningFeedProvider>(std::shared_ptr<const TLedgerOpeningFeed>(std::move(feed)));
}

} // namespace

class PitHealthBasisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FillOpeningFeedFromStore();
        Repo = TPitAdvanceRepository::Create(&Db.Connection());
        Repo->CreateSchema();
        // The opening balance tables have a schema call of their own, apart from the tax
        // repository's, and the feed filled above reads from them.
        TOpeningBalanceRepository(&Db.Connection()).CreateSchema();
    }
    // The slot outlives the test object, so a feed left in it would reach the next test.
    void TearDown() override { ClearProvider<LedgerOpeningFeedProvider>(); }

    // Returns the owner's id rather than the company's: the other helpers take an owner and find
    // the company themselves. The owner holds 100%, so the company's figures are the owner's
    // figures.
    int AddCompanyWithOwner(const char* company, const char* nip, const char* last, const char* first)
    {
        const int companyId = AddLedgerCompany(Db.Connection(), company, nip);
        TOwner owner = TOwner::Make(companyId, M("100"));
        owner.FirstName = U(first);
        owner.LastName = U(last);
        Repo->Ledger().Owners().Save(owner);
        return owner.Id;
    }
    // Dated 2 January of the year it sets, so a test can give two years different settings. Unless
    // scmAsCost is passed, the social contributions are deducted from income.
    void Settings(int ownerId, int year, TTaxForm form, TSocialContributionMode social = scmFromIncome)
    {
        TOwner owner;
        // ASSERT_TRUE leaves just this helper; the test itself goes on and then fails for lack of
        // settings.
        ASSERT_TRUE(Repo->Ledger().Owners().FindById(ownerId, owner));
        TPitSettings s = NewPitSettings(owner.CompanyId, ownerId, year);
        s.TaxForm = form;
        s.SocialContributions = social;
        if (form == tfLumpSum)
            s.LumpSumRate = M("8.5");
        Repo->Ledger().TaxSettings().SavePit(s, NewTaxContext(QDateTime(QDate(year, 1, 2), QTime(9, 0))));
    }
    // The owner must be saved already; the company found here is the one the entries are booked
    // under.
    int CompanyOf(int ownerId)
    {
        TOwner owner;
        Repo->Ledger().Owners().FindById(ownerId, owner);
        return owner.CompanyId;
    }
    // The asset sale flag covers the whole entry, its revenue as well as its cost.
    void Book(int ownerId, const QDate& day, const char* revenue, const char* cost, bool assetSale = false)
    {
        TLedgerEntry e = NewLedgerEntry(CompanyOf(ownerId), lkBook, day);
        e.DocumentNo = U("K/") + QString::number(++FNumber);
        e.Description = U("Zapis");
        e.SalesRevenue = M(revenue);
        e.OtherCosts = M(cost);
        e.AssetSale = assetSale;
        Repo->Ledger().InTransaction([&] { Repo->Ledger().InsertEntry(e, U("jnowak")); });
    }
    void Record(int ownerId, const QDate& day, const char* amount, bool assetSale = false)
    {
        TLedgerEntry e = NewLedgerEntry(CompanyOf(ownerId), lkRevenueRecord, day);
        e.DocumentNo = U("R/") + QString::number(++FNumber);
        e.Description = U("Sprzedaż");
        // One amount at 8,5%, the same rate that Settings gives to a lump-sum year.
        e.Rates = {TLedgerRateAmount{M("8.5"), M(amount)}};
        e.AssetSale = assetSale;
        Repo->Ledger().InTransaction([&] { Repo->Ledger().InsertEntry(e, U("jnowak")); });
    }
    // A ZUS declaration of 1 000 zł (social 800) paid in full on `paid`.
    void PaidZus(int ownerId, int year, int month, const QDate& paid)
    {
        // Year and month say which declaration it is, while the payment date decides where it
        // counts: December 2024 paid on 10 January 2025 lowers the figures of 2025.
        TLedgerZusDeclaration d;
        d.SocialPart = M("800");
        d.LaborFund = M("50");
        d.HealthPart = M("150");
        d.TotalDue = M("1000");
        Feeds.ZusDeclarations << TFakeZusDeclaration{ownerId, year, month, d};
        // The id comes from the size before the append, so the payments are numbered 1, 2, 3.
        Feeds.ZusPayments << TLedgerZusPayment{int(Feeds.ZusPayments.size()) + 1, ownerId, year, month, paid,
                                               M("1000")};
    }
    void Transition(int ownerId, const QDate& day, const TLedgerOpeningRateArray& rates = {})
    {
        TOpeningBalanceRepository store(&Db.Connection());
        TOpeningBalance balance;
        balance.CompanyId = CompanyOf(ownerId);
        balance.TransitionDate = day;
        store.Save(balance, U("jnowak"));
        // Sums from 1 January up to the transition day, kept for that day's year. An income basis
        // uses the 40 000 and 10 000, an income of 30 000; the lump sum uses the rates instead.
        TLedgerOpening opening = TLedgerOpening::Make(balance.CompanyId, day.year());
        opening.SalesRevenue = M("40000");
        opening.OtherCosts = M("10000");
        opening.Rates = rates;
        store.SaveLedgerOpening(opening, U("jnowak"));
    }

    // Declared before Repo and so destroyed after it, since the repository works on this
    // connection.
    TTempDatabase Db;
    TFakeLedgerFeeds Feeds{{TFakeLedgerFeeds::fOpening}};
    std::unique_ptr<TPitAdvanceRepository> Repo;

private:
    int FNumber = 0;
};

// One scale owner: 2025 a loss in January, then 5 000 in February and 1 000
// in December, with social contributions in costs; 2026 cumulative 10 000,
// 8 000 and 15 000 for January to March.
TEST_F(PitHealthBasisTest, TheScaleBasisIsThePreviousMonthsIncrement)
{
    const int owner = AddCompanyWithOwner("Kowalski", "5260250995", "Nowak", "Anna");
    Settings(owner, 2025, tfScale, scmAsCost);
    // Contributions are deducted from income here, so the texts for 2026 lack the closing sentence
    // about costs that those for 2025 carry.
    Settings(owner, 2026, tfScale);
    Book(owner, QDate(2025, 1, 20), "0", "3000");
    Book(owner, QDate(2025, 2, 10), "5000", "0");
    Book(owner, QDate(2025, 12, 5), "1500", "500");
    PaidZus(owner, 2025, 5, QDate(2025, 6, 10)); // in costs: no deduction
    Book(owner, QDate(2026, 1, 15), "10000", "0");
    Book(owner, QDate(2026, 2, 15), "0", "2000");
    Book(owner, QDate(2026, 3, 15), "7000", "0");

    const QString inCosts = U(" Składki społeczne w kosztach (ustawienia PIT) - bez osobnego odliczenia.");
    struct TCase {
        int Year;
        // The month of the declaration. The basis comes from the month before it, so 1 leads to
        // December of the previous year.
        int Month;
        TTaxForm Form;
        // When set, the whole year counts and the month is not checked, which is why 13 passes
        // below.
        bool Annual;
        const char* Basis;
        QString Details;
    };
    // A month's income is what the cumulative income gains over the amount earlier months already
    // counted, and at least 0. March 2026 lifts it from 8 000 to 15 000, but January had counted
    // 10 000, so the basis for April is 5 000 and not 7 000.
    const std::vector<TCase> cases{
        {2026, 4, tfScale, false, "5000",
         U("Dochód 03.2026: od 1.01.2026 przychód 17 000,00 zł, koszty 2 000,00 zł, zapłacone składki społeczne "
           "0,00 zł - dochód narastająco 15 000,00 zł, dochód wcześniejszych miesięcy 10 000,00 zł; dochód miesiąca: "
           "5 000,00 zł.")},
        {2026, 3, tfScale, false, "0",
         U("Dochód 02.2026: od 1.01.2026 przychód 10 000,00 zł, koszty 2 000,00 zł, zapłacone składki społeczne "
           "0,00 zł - dochód narastająco 8 000,00 zł, dochód wcześniejszych miesięcy 10 000,00 zł; dochód miesiąca: "
           "0,00 zł.")},
        // The linear tax against settings of the scale is accepted.
        {2026, 2, tfLinear, false, "10000",
         U("Dochód 01.2026: od 1.01.2026 przychód 10 000,00 zł, koszty 0,00 zł, zapłacone składki społeczne 0,00 zł "
           "- dochód narastająco 10 000,00 zł, dochód wcześniejszych miesięcy 0,00 zł; dochód miesiąca: 10 000,00 "
           "zł.")},
        // January takes December of the year before.
        {2026, 1, tfScale, false, "1000",
         U("Dochód 12.2025: od 1.01.2025 przychód 6 500,00 zł, koszty 3 500,00 zł, zapłacone składki społeczne "
           "0,00 zł - dochód narastająco 3 000,00 zł, dochód wcześniejszych miesięcy 2 000,00 zł; dochód miesiąca: "
           "1 000,00 zł.") + inCosts},
        // The loss month counts 0; February only what lifts the cumulative income.
        {2025, 2, tfScale, false, "0",
         U("Dochód 01.2025: od 1.01.2025 przychód 0,00 zł, koszty 3 000,00 zł, zapłacone składki społeczne 0,00 zł "
           "- dochód narastająco -3 000,00 zł, dochód wcześniejszych miesięcy 0,00 zł; dochód miesiąca: 0,00 zł.") +
             inCosts},
        {2025, 3, tfScale, false, "2000",
         U("Dochód 02.2025: od 1.01.2025 przychód 5 000,00 zł, koszty 3 000,00 zł, zapłacone składki społeczne "
           "0,00 zł - dochód narastająco 2 000,00 zł, dochód wcześniejszych miesięcy 0,00 zł; dochód miesiąca: "
           "2 000,00 zł.") + inCosts},
        // The year; the month is not used.
        {2026, 13, tfScale, true, "15000",
         U("Dochód 2026: przychód 17 000,00 zł, koszty 2 000,00 zł, zapłacone składki społeczne 0,00 zł; dochód "
           "roczny: 15 000,00 zł.")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Year << "/" << c.Month);
        // Old text that must be gone afterwards: the description is replaced, not added to.
        QString details = U("stary opis");
        EXPECT_EQ(Repo->HealthIncome(owner, c.Year, c.Month, c.Form, c.Annual, details), M(c.Basis));
        EXPECT_EQ(details, c.Details);
    }

    QList<Money> cumulative;
    int first = 0;
    // Both lists run over twelve months, January first. April has no entries, so its income is 0
    // while the cumulative 15 000 carries on to December.
    const QList<Money> months = Repo->HealthYearIncomes(owner, 2026, cumulative, first);
    EXPECT_EQ(first, 1);
    ASSERT_EQ(months.size(), 12);
    ASSERT_EQ(cumulative.size(), 12);
    // The monthly incomes add up to the highest cumulative income, 10 000 + 0 + 5 000 = 15 000;
    // February's drop is not given back in March.
    EXPECT_EQ(months.mid(0, 4), (QList<Money>{M("10000"), M("0"), M("5000"), M("0")}));
    EXPECT_EQ(cumulative.mid(0, 4), (QList<Money>{M("10000"), M("8000"), M("15000"), M("15000")}));
    EXPECT_EQ(cumulative.last(), M("15000"));

    // A correction's simulation: March's revenue left out.
    TPitLedgerSimulation simulation;
    // Collects the ids of March's entries; the ledger itself is not changed.
    for (const TLedgerEntry& e : Repo->Ledger().GetEntries(CompanyOf(owner), lkBook, 2026, 3, 3))
        simulation.Removed << e.Id;
    // Holds for the calls that follow on this repository. Without March's 7 000 the cumulative
    // income stays at 8 000, under the 10 000 counted in January, so March adds 0.
    Repo->SetSimulation(simulation);
    QString details;
    EXPECT_EQ(Repo->HealthIncome(owner, 2026, 4, tfScale, false, details), M("0"));
    EXPECT_EQ(Repo->HealthYearIncomes(owner, 2026, cumulative, first).value(2), M("0"));
}

TEST_F(PitHealthBasisTest, TheRefusals)
{
    // Filled beforehand, so that the check for an empty text shows that a refusal clears it.
    QString details = U("x");
    // The tax card and the month come before anything is read.
    EXPECT_EQ(Raised<EPitAdvanceError>([&] { Repo->HealthIncome(0, 2026, 3, tfTaxCard, false, details); }),
              U("Przy karcie podatkowej składka zdrowotna nie zależy od dochodu (podstawa - minimalne "
                "wynagrodzenie)."));
    EXPECT_TRUE(details.isEmpty());
    // The values just outside 1 to 12. No owner has the id 0, so getting this message shows that
    // the month is tested before the owner is looked up.
    for (int month : {0, 13})
        EXPECT_EQ(Raised<EPitAdvanceError>([&] { Repo->HealthIncome(0, 2026, month, tfScale, false, details); }),
                  U("Nieprawidłowy miesiąc deklaracji: %1.").arg(month));

    const int owner = AddCompanyWithOwner("Kowalski", "5260250995", "Nowak", "Anna");
    const int card = AddCompanyWithOwner("Zieliński", "7740001454", "Zieliński", "Jan");
    Settings(owner, 2026, tfScale);
    Settings(card, 2026, tfTaxCard);
    // The declared form is compared with the settings: a lump-sum declaration needs revenue and
    // cannot take its basis from a scale year. Linear against scale passes, as both rest on
    // income.
    EXPECT_EQ(Raised<EPitAdvanceError>([&] { Repo->HealthIncome(owner, 2026, 5, tfLumpSum, false, details); }),
              U("Nowak Anna w 2026 r. rozlicza się w formie „Skala podatkowa (zasady ogólne)”, a deklaracja dotyczy "
                "formy „Ryczałt od przychodów ewidencjonowanych” - wpisz kwotę ręcznie."));
    // January's basis year has no settings.
    EXPECT_EQ(Raised<EPitAdvanceError>([&] { Repo->HealthIncome(owner, 2026, 1, tfScale, false, details); }),
              U("Nowak Anna nie ma ustawień podatku dochodowego na 2025 r. - ustaw formę opodatkowania w kartotece "
                "właścicieli."));
    // A tax card year gets its own message instead of the one about differing forms, although the
    // forms differ here too.
    EXPECT_EQ(Raised<EPitAdvanceError>([&] { Repo->HealthIncome(card, 2026, 5, tfScale, false, details); }),
              U("Zieliński Jan w 2026 r. rozlicza się kartą podatkową - KPiR nie ma dochodu do składki."));
    EXPECT_EQ(Raised<EPitAdvanceError>([&] { Repo->HealthIncome(9999, 2026, 5, tfScale, false, details); }),
              U("Właściciel o identyfikatorze 9999 nie istnieje."));
    // Stale values in both outputs: a refusal must leave an empty list and month 1, not what the
    // caller passed in.
    QList<Money> cumulative{M("1")};
    int first = 7;
    EXPECT_EQ(Raised<EPitAdvanceError>([&] { Repo->HealthYearIncomes(card, 2026, cumulative, first); }),
              U("Zieliński Jan w 2026 r. rozlicza się w formie „Karta podatkowa” - dochód do składki zdrowotnej z "
                "KPiR dotyczy skali podatkowej i podatku liniowego."));
    EXPECT_TRUE(cumulative.isEmpty());
    EXPECT_EQ(first, 1);
    // The year passed is the one whose revenue is asked for, not the year of the declaration that
    // uses it.
    EXPECT_EQ(Raised<EPitAdvanceError>([&] { Repo->PreviousYearRevenue(card, 2026, details); }),
              U("Zieliński Jan w 2026 r. rozliczał się kartą podatkową - podstawy według przychodu z poprzedniego "
                "roku nie stosuje się (art. 81 ust. 2h ustawy o świadczeniach)."));
    EXPECT_TRUE(details.isEmpty());

    // A database without the ledger's tables.
    TTempDatabase bare;
    // No schema is created for this database, so it has no owner 1 either. Getting the ledger
    // message shows that all three methods look for the ledger before the owner.
    TPitAdvanceRepository empty(&bare.Connection());
    const QString noLedger = U("Brak KPiR i ewidencji przychodów w bazie - otwórz KPiR i zaksięguj okres.");
    EXPECT_EQ(Raised<EPitAdvanceError>([&] { empty.HealthIncome(1, 2026, 5, tfScale, false, details); }), noLedger);
    EXPECT_EQ(Raised<EPitAdvanceError>([&] { empty.HealthYearIncomes(1, 2026, cumulative, first); }), noLedger);
    EXPECT_EQ(Raised<EPitAdvanceError>([&] { empty.PreviousYearRevenue(1, 2026, details); }), noLedger);
}

// A lump-sum owner: January 2025 only an asset sale against December's
// contributions, February a sale; the company goes over on 1 May 2026.
TEST_F(PitHealthBasisTest, TheLumpSumRevenueAndTheTransitionDay)
{
    const int owner = AddCompanyWithOwner("Kowalski", "5260250995", "Nowak", "Anna");
    Settings(owner, 2025, tfLumpSum);
    Settings(owner, 2026, tfLumpSum);
    // Part of the revenue total shown in the text, then taken out of the basis as an asset sale.
    Record(owner, QDate(2025, 1, 20), "3000", true);
    Record(owner, QDate(2025, 2, 10), "20000");
    Record(owner, QDate(2025, 9, 10), "7000");
    // The payment date puts December's contributions into January 2025, where they exceed the
    // revenue that is left.
    PaidZus(owner, 2024, 12, QDate(2025, 1, 10));
    PaidZus(owner, 2025, 1, QDate(2025, 2, 15));
    PaidZus(owner, 2025, 11, QDate(2025, 12, 15));
    // The 12 000 at 8,5% stands for January to April 2026, which have no entries of their own.
    Transition(owner, QDate(2026, 5, 1), {TLedgerRateAmount{M("8.5"), M("12000")}});
    Record(owner, QDate(2026, 5, 6), "3000");

    struct TCase {
        int Year;
        int Month;
        bool Annual;
        const char* Basis;
        QString Details;
    };
    // Unlike the scale, the lump sum takes the declared month itself and everything since 1
    // January. For March 2025 that is 23 000 − 3 000 of asset sales − 2 × 800 = 18 400. In January
    // 3 000 − 3 000 − 800 falls below 0 and counts as 0.
    const std::vector<TCase> cases{
        {2025, 1, false, "0",
         U("Przychód od 1.01.2025 do końca 01.2025: 3 000,00 zł (bez zbycia środków trwałych / WNiP 3 000,00 zł); "
           "zapłacone składki społeczne: 800,00 zł; przychód do składki zdrowotnej: 0,00 zł.")},
        {2025, 3, false, "18400",
         U("Przychód od 1.01.2025 do końca 03.2025: 23 000,00 zł (bez zbycia środków trwałych / WNiP 3 000,00 zł); "
           "zapłacone składki społeczne: 1 600,00 zł; przychód do składki zdrowotnej: 18 400,00 zł.")},
        {2025, 0, true, "24600",
         U("Przychód od 1.01.2025 do końca roku: 30 000,00 zł (bez zbycia środków trwałych / WNiP 3 000,00 zł); "
           "zapłacone składki społeczne: 2 400,00 zł; przychód do składki zdrowotnej: 24 600,00 zł.")},
        // The transition month itself: the opening revenue and May's.
        {2026, 5, false, "15000",
         U("Przychód od 1.01.2026 do końca 05.2026: 15 000,00 zł; zapłacone składki społeczne: 0,00 zł; przychód do "
           "składki zdrowotnej: 15 000,00 zł.")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Year << "/" << c.Month);
        QString details;
        EXPECT_EQ(Repo->HealthIncome(owner, c.Year, c.Month, tfLumpSum, c.Annual, details), M(c.Basis));
        EXPECT_EQ(details, c.Details);
    }
    QString details;
    // April ends before the transition day, and the opening sums cannot be split by month. May
    // passes above because it needs just the total up to its own end.
    EXPECT_EQ(Raised<EPitAdvanceError>([&] { Repo->HealthIncome(owner, 2026, 4, tfLumpSum, false, details); }),
              U("Przychód od początku roku za 04.2026 jest sprzed przejścia do programu (01.05.2026) - KPiR ma za ten "
                "okres tylko sumy od początku roku z Danych początkowych, bez podziału na miesiące. Wpisz kwotę z "
                "dotychczasowego programu."));
    EXPECT_EQ(Raised<EPitAdvanceError>([&] { Repo->HealthIncome(owner, 2026, 5, tfScale, false, details); }),
              U("Nowak Anna w 2026 r. rozlicza się w formie „Ryczałt od przychodów ewidencjonowanych”, a deklaracja "
                "dotyczy formy „Skala podatkowa (zasady ogólne)” - wpisz kwotę ręcznie."));

    // The same 24 600 as in the annual case: for a lump-sum year both take off asset sales and
    // paid contributions. The wording of the two texts differs.
    EXPECT_EQ(Repo->PreviousYearRevenue(owner, 2025, details), M("24600"));
    EXPECT_EQ(details, U("Przychód 2025 (ryczałt od przychodów ewidencjonowanych): 30 000,00 zł (bez zbycia środków "
                         "trwałych / WNiP 3 000,00 zł); zapłacone składki społeczne: 2 400,00 zł; przychód do składki "
                         "zdrowotnej: 24 600,00 zł."));
}

TEST_F(PitHealthBasisTest, TheScaleAfterATransitionAndThePreviousYearsRevenue)
{
    const int owner = AddCompanyWithOwner("Kowalski", "5260250995", "Nowak", "Anna");
    Settings(owner, 2025, tfScale);
    Settings(owner, 2026, tfScale);
    Book(owner, QDate(2025, 4, 10), "9000", "1000");
    // The 800 paid in April 2025 lowers that year's income, yet not its revenue, as the last
    // checks show.
    PaidZus(owner, 2025, 3, QDate(2025, 4, 15));
    Transition(owner, QDate(2026, 5, 1));
    Book(owner, QDate(2026, 5, 10), "6000", "1000");

    QString details;
    // June takes May. The opening income of 30 000 counts as that of earlier months, so 46 000 −
    // 11 000 − 30 000 leaves 5 000.
    EXPECT_EQ(Repo->HealthIncome(owner, 2026, 6, tfScale, false, details), M("5000"));
    EXPECT_EQ(details, U("Dochód 05.2026: od 1.01.2026 przychód 46 000,00 zł, koszty 11 000,00 zł, zapłacone składki "
                         "społeczne 0,00 zł - dochód narastająco 35 000,00 zł, dochód wcześniejszych miesięcy 30 000,00 "
                         "zł; dochód miesiąca: 5 000,00 zł."));
    // May takes April, which lies before the transition. Under the scale June is thus the first
    // month that works, one later than for the lump sum.
    EXPECT_EQ(Raised<EPitAdvanceError>([&] { Repo->HealthIncome(owner, 2026, 5, tfScale, false, details); }),
              U("Dochód za 04.2026 jest sprzed przejścia do programu (01.05.2026) - KPiR ma za ten okres tylko sumy od "
                "początku roku z Danych początkowych, bez podziału na miesiące. Wpisz kwotę z dotychczasowego "
                "programu."));
    // The year is not refused: its figures run from 1 January.
    EXPECT_EQ(Repo->HealthIncome(owner, 2026, 0, tfScale, true, details), M("35000"));
    QList<Money> cumulative;
    int first = 0;
    const QList<Money> months = Repo->HealthYearIncomes(owner, 2026, cumulative, first);
    // The first month with figures of its own is the month of the transition.
    EXPECT_EQ(first, 5);
    // The opening income stands whole in January, so the values before the first month returned
    // are no real split by month.
    EXPECT_EQ(months.value(0), M("30000"));
    EXPECT_EQ(months.value(4), M("5000"));

    // A scale year: the revenue as it is, the contributions not subtracted.
    EXPECT_EQ(Repo->PreviousYearRevenue(owner, 2025, details), M("9000"));
    EXPECT_EQ(details, U("Przychód 2025 (skala podatkowa (zasady ogólne)): 9 000,00 zł; składki społeczne w kosztach "
                         "albo odliczone od dochodu - bez pomniejszenia; przychód do składki zdrowotnej: 9 000,00 "
                         "zł."));
    // The same two calculations as function objects; they must give what the methods give, the
    // description included.
    const THealthIncomeFunc health = HealthIncomeFunc(*Repo);
    const TPreviousYearRevenueFunc previous = PreviousYearRevenueFunc(*Repo);
    details = U("stary");
    EXPECT_EQ(previous(owner, 2025, details), M("9000"));
    EXPECT_TRUE(details.startsWith(U("Przychód 2025 ")));
    // May 2025 takes April: 9 000 − 1 000 − 800 = 7 200.
    EXPECT_EQ(health(owner, 2025, 5, tfScale, false, details), M("7200"));
    EXPECT_TRUE(details.startsWith(U("Dochód 04.2025: ")));
}

// Two partners, a share change, stocktaking sheets, an opening state and ZUS
// payments: the year read once gives, month by month, what BuildInput gives.
TEST_F(PitHealthBasisTest, OneReadingOfTheYearGivesBuildInputsFigures)
{
    const int companyId = AddLedgerCompany(Db.Connection(), "Spółka", "5260250995");
    QList<int> owners;
    for (const char* name : {"Nowak", "Wiśniewski"}) {
        TOwner owner = TOwner::Make(companyId, M("50"));
        owner.FirstName = U("Anna");
        owner.LastName = U(name);
        Repo->Ledger().Owners().Save(owner);
        owners << owner.Id;
        // Tax settings belong to the owner, not the company, so both partners need their own.
        Settings(owner.Id, 2026, tfLinear);
    }
    TOwnerShareChange change;
    change.Kind = sckChange;
    // Changed in mid-year, so that each partner's share differs between the two halves: a reading
    // with one share for the whole year would miss BuildInput's figures.
    change.Date = QDate(2026, 7, 1);
    change.Basis = U("Aneks do umowy spółki");
    change.Shares = {TOwnerPart::Make(owners[0], M("70")), TOwnerPart::Make(owners[1], M("30"))};
    TOwner none;
    Repo->Ledger().Owners().ApplyShareChange(companyId, change, none);
    // The first owner just serves to find the company; the opening state holds for both partners.
    Transition(owners[0], QDate(2026, 3, 1));
    for (int month = 3; month <= 12; ++month) {
        // Uneven amounts make the split by share need rounding: half of 2 500,33 is 1 250,165.
        // Summing and rounding in another order could then show up as a difference.
        Book(owners[0], QDate(2026, month, 5), "10000.10", "2500.33");
        // A cost of 700 that in the even months belongs to an asset sale, which the comparison
        // below has to leave out.
        Book(owners[0], QDate(2026, month, 9), "0", "700", month % 2 == 0);
        // The partners take turns, the first in even months and the second in odd ones. Each
        // payment is for the month before, so the paid contributions differ between the owners.
        PaidZus(owners[month % 2], 2026, month - 1, QDate(2026, month, 12));
    }
    for (const auto& [day, value] : {std::pair{QDate(2026, 1, 1), "300"}, {QDate(2026, 6, 30), "1200"}}) {
        TInventory s;
        s.InitNew(companyId, day, day.month() == 1 ? irYearStart : irMonthly);
        s.CompiledBy = U("Anna Nowak");
        TInventoryItem item;
        item.Kind = iikGoods;
        item.Name = U("Towar");
        item.UnitName = U("szt.");
        // One piece at the given price, so the sheets are worth 300 on 1 January and 1 200 on 30
        // June.
        item.Quantity = M("1");
        item.UnitPrice = M(value);
        s.AppendItem(item);
        Repo->Ledger().SaveInventory(s, U("jnowak"));
    }
    for (int ownerId : owners)
        for (bool socialInCosts : {false, true}) {
            // Filled by the call with the figures of the last month asked for, here December.
            TPitAdvanceInput last;
            const QList<Money> incomes = Repo->HealthMonthIncomes(ownerId, 2026, 2, 12, socialInCosts, last);
            // February to December are eleven months. The list starts at the first month asked
            // for, hence the index month − 2 below.
            ASSERT_EQ(incomes.size(), 11);
            for (int month = 2; month <= 12; ++month) {
                // BuildInput works out each month separately and serves as the measure for the
                // single reading.
                const TPitAdvanceInput in = Repo->BuildInput(ownerId, 2026, month, Money());
                // Contributions kept in costs must not be subtracted a second time.
                const Money social = socialInCosts ? Money() : in.SocialPaid;
                EXPECT_EQ(incomes[month - 2],
                          (in.Revenue - in.AssetSaleRevenue) - (in.Costs - in.AssetSaleCosts) - social)
                    << ownerId << " " << month;
            }
            const TPitAdvanceInput december = Repo->BuildInput(ownerId, 2026, 12, Money());
            EXPECT_EQ(last.Revenue, december.Revenue);
            EXPECT_EQ(last.Costs, december.Costs);
            EXPECT_EQ(last.SocialPaid, december.SocialPaid);
            EXPECT_EQ(last.AssetSaleCosts, december.AssetSaleCosts);
        }
    TPitAdvanceInput untouched;
    untouched.Year = 1999;
    // A range from 5 to 4 holds no month: the list is empty and the output keeps what the caller
    // put there, for which the year 1999 is the marker.
    EXPECT_TRUE(Repo->HealthMonthIncomes(owners[0], 2026, 5, 4, false, untouched).isEmpty());
    EXPECT_EQ(untouched.Year, 1999);
}

} // namespace vendaro::test
