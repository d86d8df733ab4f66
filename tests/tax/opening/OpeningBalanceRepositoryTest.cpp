// The store of the opening data on a real SQLite file: saves, refusals with
// their suffixes, the readers of other modules, a lost update between two
// stations and the KPiR state deleted whole or not at all.
#include "base/Clock.h"
#include "core/Logger.h"
#include "masterdata/taxsettings/TaxSettings.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "sales/invoices/InvoiceTestSupport.h"
#include "support/Raised.h"
#include "support/TestSupport.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "tax/opening/OpeningBalanceLinks.h"
#include "tax/opening/OpeningBalanceRepository.h"
#include "tax/vatregister/JdgVatCompanyData.h"
#include "tax/opening/OpeningBalanceSchema.h"

#include <QFile>
#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

// Reads the log from its beginning, so lines of earlier steps are included. To show that a step
// logged nothing, a test compares the text before and after it. An unreadable file gives an empty
// text.
QString LogText()
{
    QFile f(LogFileName());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class OpeningRepo : public ::testing::Test {
protected:
    // Time stands still from here until a test calls Clock::Advance, which it does between two
    // saves so that the later one carries a later time. The repository borrows the connection of
    // db and works on the company added here.
    void SetUp() override
    {
        Clock::SetFixed(QDateTime(QDate(2026, 2, 10), QTime(9, 0)));
        EnsureOpeningBalanceTables(db.Connection());
        company = AddCompany(db.Connection(), "Kowalski", "5260250995");
        repo = std::make_unique<TOpeningBalanceRepository>(&db.Connection());
    }
    // The fixed time is global and would reach the tests that run next. TearDown also runs when an
    // ASSERT has ended a test early.
    void TearDown() override { Clock::Reset(); }

    // Id stays 0, the mark of data not saved yet; Save fills it in.
    TOpeningBalance Balance(QDate day, Money surplus = Money())
    {
        TOpeningBalance b;
        b.CompanyId = company;
        b.TransitionDate = day;
        b.VatCarryForward = surplus;
        return b;
    }
    TAnnualTurnover Turnover(int year, int sales, int revenue)
    {
        return TAnnualTurnover::Make(company, year, Money::FromInt(sales), Money::FromInt(revenue));
    }

    // Declared before repo on purpose: members are destroyed in reverse order, so the repository
    // goes before the connection it points to.
    TTempDatabase db;
    int company = 0;
    std::unique_ptr<TOpeningBalanceRepository> repo;
};

} // namespace

// Save writes back into its argument: the id and the trimmed user name. An object with Id 0 takes
// over the id of the company's row, so a company keeps one row however many objects are saved.
TEST_F(OpeningRepo, SaveInsertsUpdatesAndLogs)
{
    TOpeningBalance b = Balance(QDate(2025, 7, 1), Money::FromInt(1200));
    repo->Save(b, S("  anna "));
    EXPECT_NE(b.Id, 0);
    EXPECT_EQ(b.ModifiedBy, S("anna"));
    EXPECT_EQ(b.TransitionDate, QDate(2025, 7, 1));
    EXPECT_EQ(b.VatCarryForward, Money::FromInt(1200));
    EXPECT_TRUE(LogText().contains(S("Dane początkowe firmy Kowalski: przejście 2025-07-01, nadwyżka VAT 1 200,00 zł (anna).")));

    // Id 0 while a row exists: that row is updated, no second row.
    TOpeningBalance fresh = Balance(QDate(2025, 8, 1), Money::FromInt(1200));
    Clock::Advance(1000);
    repo->Save(fresh, S("jan"));
    EXPECT_EQ(fresh.Id, b.Id);
    EXPECT_EQ(Text(db.Connection(), S("SELECT COUNT(*) FROM stan_poczatkowy")), S("1"));
    // The line of a change gives old and new values of both fields, the surplus included although
    // it stays at 1 200,00.
    EXPECT_TRUE(LogText().contains(S("Dane początkowe firmy Kowalski zmienione przez jan: dzień przejścia 2025-07-01 -> "
                                     "2025-08-01, nadwyżka VAT 1 200,00 zł -> 1 200,00 zł")));

    // Nothing changed: no line.
    const QString before = LogText();
    // The clock moves on, so the silence of the log comes from equal data and not from an equal
    // time.
    Clock::Advance(1000);
    repo->Save(fresh, S("jan"));
    EXPECT_EQ(LogText(), before);

    // A deleted row's id.
    db.Connection().ExecDirect(S("DELETE FROM stan_poczatkowy"));
    // fresh still has the id of the deleted row. Save doesn't insert it anew but refuses, with the
    // same message as for a lost update.
    EXPECT_EQ(Raised<EOpeningBalanceError>([&] { repo->Save(fresh, S("jan")); }),
              S("Dane początkowe firmy zmieniono na innym stanowisku - otwórz okno ponownie."));
}

// The company is checked on saving. Id 0 and an id without a row get the same kind of message,
// with the number in it.
TEST_F(OpeningRepo, CompanyCheck)
{
    TOpeningBalance b = Balance(QDate(2025, 7, 1));
    b.CompanyId = 0;
    EXPECT_EQ(Raised<EOpeningBalanceError>([&] { repo->Save(b, S("a")); }),
              S("Firma o identyfikatorze 0 nie istnieje - wybierz firmę."));
    b.CompanyId = 999;
    EXPECT_EQ(Raised<EOpeningBalanceError>([&] { repo->Save(b, S("a")); }),
              S("Firma o identyfikatorze 999 nie istnieje - wybierz firmę."));
    // Changes the row directly in the table, into a company without tax office settlements. There
    // is no WHERE because the fixture adds a single company.
    db.Connection().ExecDirect(S("UPDATE firma SET rodzaj = 2, email = 'a@b.pl', nip = NULL"));
    // Back to the existing company, so that its kind is the one reason left for a refusal.
    b.CompanyId = company;
    EXPECT_EQ(Raised<EOpeningBalanceError>([&] { repo->Save(b, S("a")); }),
              S("Kowalski prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - dane początkowe rozliczeń "
                "jej nie dotyczą."));
}

// Both stations read the same row before either writes. The second one saves 300 first, which
// makes the copy held by the first outdated; its 200 is refused and 300 stays in the table.
TEST_F(OpeningRepo, LostUpdateAcrossStationsIsRefused)
{
    TOpeningBalance b = Balance(QDate(2025, 7, 1), Money::FromInt(100));
    repo->Save(b, S("anna"));

    auto other = db.OpenAnother();
    TOpeningBalanceRepository second(other.get());
    TOpeningBalance mine, theirs;
    ASSERT_TRUE(repo->Find(company, mine));
    ASSERT_TRUE(second.Find(company, theirs));
    // Gives the second station's save a later time than the one both copies were read with.
    Clock::Advance(1500);
    theirs.VatCarryForward = Money::FromInt(300);
    second.Save(theirs, S("jan"));

    mine.VatCarryForward = Money::FromInt(200);
    EXPECT_EQ(Raised<EOpeningBalanceError>([&] { repo->Save(mine, S("anna")); }),
              S("Dane początkowe firmy zmieniono na innym stanowisku - otwórz okno ponownie."));
    TOpeningBalance stored;
    ASSERT_TRUE(repo->Find(company, stored));
    EXPECT_EQ(stored.VatCarryForward, Money::FromInt(300));

    // The same for the KPiR state.
    TLedgerOpening o = TLedgerOpening::Make(company, 2025);
    o.SalesRevenue = Money::FromInt(10);
    repo->SaveLedgerOpening(o, S("anna"));
    TLedgerOpening ledgerTheirs;
    ASSERT_TRUE(second.FindLedgerOpening(company, ledgerTheirs));
    Clock::Advance(1500);
    // ledgerTheirs goes back with the values it was read with, and even so the copy in o counts as
    // outdated afterwards.
    second.SaveLedgerOpening(ledgerTheirs, S("jan"));
    o.SalesRevenue = Money::FromInt(20);
    EXPECT_EQ(Raised<EOpeningBalanceError>([&] { repo->SaveLedgerOpening(o, S("anna")); }),
              S("Stan KPiR zmieniono na innym stanowisku - otwórz okno ponownie."));
}

// The day can't move away from data that depends on it. Turnover of 2024 is accepted with a day in
// 2024, the transition year itself, but not with one in 2023, as 2024 would then lie after the
// transition.
TEST_F(OpeningRepo, MovingTheDayChecksTurnoversAndLedgerState)
{
    TOpeningBalance b = Balance(QDate(2025, 7, 1));
    repo->Save(b, S("a"));
    TAnnualTurnover t = Turnover(2024, 1000, 900);
    repo->SaveTurnover(t, S("a"));

    b.TransitionDate = QDate(2024, 3, 1);
    Clock::Advance(10);
    repo->Save(b, S("a"));
    b.TransitionDate = QDate(2023, 3, 1);
    const QString refused = Raised<EOpeningBalanceError>([&] { repo->Save(b, S("a")); });
    // Only the ending and the year are compared: the repository adds this advice to a message that
    // begins with the rule that was broken.
    EXPECT_TRUE(refused.endsWith(S(" Usuń obroty tego roku albo zmień dzień przejścia."))) << refused.toStdString();
    EXPECT_TRUE(refused.contains(S("2024"))) << refused.toStdString();

    repo->DeleteTurnover(t.Id);
    // b still holds the refused day in 2023, so the stored data is read again before the next
    // attempts.
    ASSERT_TRUE(repo->Find(company, b));
    TLedgerOpening o = TLedgerOpening::Make(company, 2024);
    o.SalesRevenue = Money::FromInt(5);
    repo->SaveLedgerOpening(o, S("a"));
    // The same year as the ledger state, yet refused: the state covers the year up to the
    // transition day, and 1 January leaves no days before it. The attempt after this one fails on
    // the year, 2025 against 2024.
    b.TransitionDate = QDate(2024, 1, 1);
    QString ledger = Raised<EOpeningBalanceError>([&] { repo->Save(b, S("a")); });
    EXPECT_TRUE(ledger.endsWith(S(" Usuń stan KPiR albo zmień dzień przejścia."))) << ledger.toStdString();
    b.TransitionDate = QDate(2025, 3, 1);
    ledger = Raised<EOpeningBalanceError>([&] { repo->Save(b, S("a")); });
    EXPECT_EQ(ledger, S("Stan KPiR wpisuje się za rok przejścia (2025). Usuń stan KPiR albo zmień dzień przejścia."));
}

TEST_F(OpeningRepo, TurnoversAndReaders)
{
    TOpeningBalance b = Balance(QDate(2025, 5, 1), Money::FromInt(77));
    repo->Save(b, S("a"));
    TAnnualTurnover t24 = Turnover(2024, 1000, 900);
    t24.HasTaxReturnRevenue = true;
    t24.TaxReturnRevenue = Money::Parse(u"850.55");
    repo->SaveTurnover(t24, S("a"));
    TAnnualTurnover t23 = Turnover(2023, 500, 400);
    repo->SaveTurnover(t23, S("a"));
    // Id 0 and a year that is already there. Unlike Save for the opening data, SaveTurnover
    // doesn't take over the existing row but refuses the duplicate.
    TAnnualTurnover again = Turnover(2023, 1, 1);
    EXPECT_EQ(Raised<EOpeningBalanceError>([&] { repo->SaveTurnover(again, S("a")); }),
              S("Obroty roku 2023 są już wpisane - zmień je."));
    repo->SaveTurnover(t23, S("a")); // unchanged, under its own id
    const TAnnualTurnoverArray all = repo->GetTurnovers(company);
    ASSERT_EQ(all.size(), 2);
    // The years come back newest first.
    EXPECT_EQ(all[0].Year, 2024);
    EXPECT_EQ(all[0].TaxReturnRevenue, Money::Parse(u"850.55"));
    EXPECT_FALSE(all[1].HasTaxReturnRevenue);
    // Missing tax return revenue is stored as NULL, which keeps it apart from a revenue of zero.
    EXPECT_EQ(Text(db.Connection(), S("SELECT przychod_zeznanie FROM obrot_roczny WHERE rok = 2023")), S("(null)"));

    // Starts at 1 so that the check after the second call proves the amount is cleared when
    // nothing is found.
    Money amount = Money::FromInt(1);
    EXPECT_TRUE(repo->TaxReturnRevenue(company, 2024, amount));
    EXPECT_EQ(amount, Money::Parse(u"850.55"));
    EXPECT_FALSE(repo->TaxReturnRevenue(company, 2023, amount));
    EXPECT_TRUE(amount.IsZero());

    // The transition day is 1 May 2025. A monthly payer gets the surplus in May alone, month 5; a
    // quarterly one in June, month 6, the last of the quarter that contains May. In the other
    // cases the answer is false and the amount is zero.
    struct Case { int month; bool quarterly; bool expected; };
    for (const Case c : {Case{5, false, true}, Case{4, false, false}, Case{6, false, false}, Case{6, true, true},
                         Case{4, true, false}}) {
        EXPECT_EQ(repo->CarryForwardFor(company, 2025, c.month, c.quarterly, amount), c.expected) << c.month;
        EXPECT_EQ(amount, c.expected ? Money::FromInt(77) : Money());
    }

    TTaxContext ctx;
    // For 2025 the turnover of 2024 is used: sales 1000 and revenue 900, not the 850.55 of the tax
    // return.
    EXPECT_TRUE(repo->ApplyPreviousYear(company, 2025, ctx));
    EXPECT_EQ(ctx.PreviousYearSales, Money::FromInt(1000));
    EXPECT_EQ(ctx.PreviousYearRevenue, Money::FromInt(900));
    EXPECT_FALSE(repo->ApplyPreviousYear(company, 2025, ctx)); // already set by the caller
    // The previous year is the transition year: a part year is never used.
    TOpeningBalance stored;
    ASSERT_TRUE(repo->Find(company, stored));
    // With the transition in May 2024 the turnover row of 2024 is still stored, but it no longer
    // stands for a full year before 2025.
    stored.TransitionDate = QDate(2024, 5, 1);
    Clock::Advance(10);
    repo->Save(stored, S("a"));
    TTaxContext partial;
    EXPECT_FALSE(repo->ApplyPreviousYear(company, 2025, partial));
    EXPECT_FALSE(partial.HasPreviousYearData);

    repo->DeleteTurnover(t23.Id);
    EXPECT_EQ(Raised<EOpeningBalanceError>([&] { repo->DeleteTurnover(t23.Id); }),
              Format("Obroty o identyfikatorze %d nie istnieją.", t23.Id));
    // t23 keeps its id after the deletion, so this is an update of a missing row; it is refused
    // instead of being inserted again.
    EXPECT_EQ(Raised<EOpeningBalanceError>([&] { repo->SaveTurnover(t23, S("a")); }),
              Format("Obroty o identyfikatorze %d nie istnieją - mogły zostać usunięte.", t23.Id));
}

// Rates go in as 3, 17, 8.5 and come out in falling order: 17, 8.5, 3. The 12 with a zero amount
// isn't kept, and asking for it gives zero, the same as for a rate that was not entered.
TEST_F(OpeningRepo, LedgerStateRatesAndDelete)
{
    TOpeningBalance b = Balance(QDate(2025, 7, 1));
    repo->Save(b, S("a"));
    TLedgerOpening o = TLedgerOpening::Make(company, 2025);
    o.SetRateAmount(Money::FromInt(3), Money::FromInt(100));
    o.SetRateAmount(Money::FromInt(17), Money::FromInt(50));
    o.SetRateAmount(Money::Parse(u"8.5"), Money::FromInt(70));
    o.SetRateAmount(Money::FromInt(12), Money());
    repo->SaveLedgerOpening(o, S("a"));
    ASSERT_EQ(o.Rates.size(), 3);
    EXPECT_EQ(o.Rates[0].Rate, Money::FromInt(17));
    EXPECT_EQ(o.Rates[1].Rate, Money::Parse(u"8.5"));
    EXPECT_EQ(o.Rates[2].Rate, Money::FromInt(3));
    EXPECT_TRUE(o.RateAmount(Money::FromInt(12)).IsZero());
    EXPECT_TRUE(LogText().contains(S("Stan KPiR firmy Kowalski za 2025 (do dnia przejścia) zapisany przez a:")));

    // The second statement fails: the rates stay with their state.
    db.Connection().ExecDirect(S("CREATE TRIGGER stop BEFORE DELETE ON stan_poczatkowy_ksiega BEGIN "
                                 "SELECT RAISE(ABORT, 'nie teraz'); END"));
    EXPECT_THROW(repo->DeleteLedgerOpening(company), EDatabaseError);
    EXPECT_EQ(Text(db.Connection(), S("SELECT COUNT(*) FROM stan_poczatkowy_ksiega_stawka")), S("3"));
    EXPECT_EQ(Text(db.Connection(), S("SELECT COUNT(*) FROM stan_poczatkowy_ksiega")), S("1"));
    db.Connection().ExecDirect(S("DROP TRIGGER stop"));
    repo->DeleteLedgerOpening(company);
    EXPECT_EQ(Text(db.Connection(), S("SELECT COUNT(*) FROM stan_poczatkowy_ksiega_stawka")), S("0"));
    EXPECT_TRUE(LogText().contains(S("Usunięto stan KPiR firmy Kowalski za 2025.")));
    TLedgerOpening none;
    EXPECT_FALSE(repo->FindLedgerOpening(company, none));
    repo->DeleteLedgerOpening(company); // nothing there: nothing happens
}

// Works on a database without the opening tables, hence outside the fixture, whose SetUp creates
// them. Reading finds nothing and raises no error, while saving is refused with a message that
// points to CreateSchema.
TEST(OpeningRepoNoTables, ReadsFindNothingAndProvidersRefused)
{
    TTempDatabase db;
    const int company = AddCompany(db.Connection(), "Nowak", "5260250995");
    TOpeningBalanceRepository repo(&db.Connection());
    EXPECT_FALSE(repo.SchemaExists());
    TOpeningBalance b;
    EXPECT_FALSE(repo.Find(company, b));
    EXPECT_TRUE(repo.GetTurnovers(company).isEmpty());
    TLedgerOpening o = TLedgerOpening::Make(company, 2025);
    EXPECT_FALSE(repo.FindLedgerOpening(company, o));
    // Made afresh, so that the find that failed has no say in what is saved.
    o = TLedgerOpening::Make(company, 2025);
    EXPECT_EQ(Raised<EOpeningBalanceError>([&] { repo.SaveLedgerOpening(o, S("a")); }),
              S("Brak tabel stanu KPiR - zaktualizuj bazę danych (CreateSchema)."));
    repo.CreateSchema();
    EXPECT_TRUE(repo.SchemaExists());

    EXPECT_TRUE(TOpeningBalanceRepository::IsSupportedProvider(S("sqlite")));
    EXPECT_TRUE(TOpeningBalanceRepository::IsSupportedProvider(S("sql server")));
    EXPECT_FALSE(TOpeningBalanceRepository::IsSupportedProvider(S("Firebird")));
    EXPECT_THROW(TOpeningBalanceRepository(nullptr), EArgumentNilError);
}

} // namespace vendaro::test

namespace vendaro::test {

// Once RegisterOpeningBalanceLinks has run, the tax settings and the VAT company data answer from
// the opening tables without being handed the repository. The numbers differ per source, 40,
// 120000 and 9000, so a mix-up of years or fields would show.
TEST_F(OpeningRepo, SlotsAnswerFromTheOpeningData)
{
    TOpeningBalance b = Balance(QDate(2026, 3, 1), Money::FromInt(40));
    repo->Save(b, S("a"));
    TAnnualTurnover t25 = Turnover(2025, 120000, 100000);
    repo->SaveTurnover(t25, S("a"));
    TAnnualTurnover t26 = Turnover(2026, 9000, 8000);
    repo->SaveTurnover(t26, S("a"));

    RegisterOpeningBalanceLinks();
    TTaxSettingsRepository settings(&db.Connection());
    // CompanyContext belongs to the tax settings, which have tables of their own to create first.
    settings.CreateSchema();
    const TTaxContext ctx = settings.CompanyContext(company, 2026, QDateTime(QDate(2026, 3, 5), QTime(8, 0)));
    EXPECT_TRUE(ctx.HasPreviousYearData);
    EXPECT_EQ(ctx.PreviousYearSales, Money::FromInt(120000));
    EXPECT_EQ(ctx.PreviousYearRevenue, Money::FromInt(100000));

    TJdgVatCompanyData data(db.Connection());
    EXPECT_EQ(data.TransitionDate(company), QDate(2026, 3, 1));
    Money amount;
    EXPECT_TRUE(data.CarryForwardFor(company, 2026, 3, false, amount));
    EXPECT_EQ(amount, Money::FromInt(40));
    QDate transition;
    // The turnover of the transition year itself, 9000 for 2026, counts as the sales before 1
    // March. The year before it goes into the tax context above instead.
    EXPECT_EQ(data.SalesBeforeTransition(company, 2026, transition, amount), vosTurnover);
    EXPECT_EQ(transition, QDate(2026, 3, 1));
    EXPECT_EQ(amount, Money::FromInt(9000));
    repo->DeleteTurnover(t26.Id);
    // Without its row the transition year gives vosNoTurnover, meaning the figure is missing. For
    // 2025, where no transition takes place, the answer is vosNone.
    EXPECT_EQ(data.SalesBeforeTransition(company, 2026, transition, amount), vosNoTurnover);
    EXPECT_EQ(data.SalesBeforeTransition(company, 2025, transition, amount), vosNone);
}

} // namespace vendaro::test
