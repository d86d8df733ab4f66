// The income basis of the owner's health contribution, measured on the KPiR
// or the revenue record: the previous month's income under the scale and the
// linear tax, the revenue from 1 January under the lump sum, the year's
// income for the annual settlement of the contribution and the previous
// year's revenue. Each amount comes with one paragraph that explains it; the
// contribution's own rates and thresholds belong to the ZUS declarations.
#include "tax/pit/PitAdvanceRepository.h"

#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/Owner.h"
#include "tax/opening/OpeningBalanceRepository.h"
#include "tax/pit/PitAdvanceCompute.h"
#include "tax/pit/PitTexts.h"

#include <algorithm>

namespace vendaro {

namespace {

// Lump sum and tax card both fail this test; HealthYearIncomes uses it to refuse years that have
// no income to report.
bool IsIncomeForm(TTaxForm form) { return form == tfScale || form == tfLinear; }

// The social contributions the basis is reduced by: none when they are costs.
Money SocialDeducted(const TPitAdvanceInput& input, bool socialInCosts)
{
    // Contributions booked as costs have already lowered the income through the costs, so
    // deducting SocialPaid again would count them twice.
    return socialInCosts ? Money() : input.SocialPaid;
}

} // namespace

void TPitAdvanceRepository::RequireLedgerTables()
{
    // The test comes before CreateSchema, so a database without ksiega_zapis ends in the error and
    // gets no ledger schema from a mere query.
    if (!TableExists(*FConnection, QStringLiteral("ksiega_zapis")))
        throw EPitAdvanceError(
            QStringLiteral("Brak KPiR i ewidencji przychodów w bazie - otwórz KPiR i zaksięguj okres."));
    FLedger->CreateSchema();
}

// The months before a transition day in `year` carry only the opening totals
// of the year, never monthly figures.
bool TPitAdvanceRepository::MonthsBeforeTransition(const TOwner& owner, int year, int month, QDate& transition)
{
    // `transition` is filled as soon as the company has a transition day, even when the answer is
    // then false, so callers may read it only after true.
    TOpeningBalance balance;
    if (!TOpeningBalanceRepository(FConnection).Find(owner.CompanyId, balance) || !balance.HasTransition())
        return false;
    transition = balance.TransitionDate;
    // The month of the transition day itself does not count as before it. With a transition on 15
    // May, month 4 passes on to the ledger check and month 5 returns false. Month 0 lets through a
    // transition in any month of the year, which HealthYearIncomes relies on.
    if (transition.year() != year || transition.month() <= month)
        return false;
    // Only the existence of the opening entry matters here; its amounts are not used.
    TLedgerOpening opening;
    return FLedger->FindOpening(owner.CompanyId, year, opening);
}

// Picks the basis period first, then checks the owner's settings and the transition day for that
// period, and only then reads the records. The lump sum is settled from one cumulative input, the
// income forms from a series of cumulative monthly incomes. `details` is cleared at the start and
// filled only once all checks have passed, so after an exception it is empty.
Money TPitAdvanceRepository::HealthIncome(int ownerId, int year, int month, TTaxForm taxForm, bool annual,
                                          QString& details)
{
    details.clear();
    if (taxForm == tfTaxCard)
        throw EPitAdvanceError(QStringLiteral("Przy karcie podatkowej składka zdrowotna nie zależy od dochodu "
                                              "(podstawa - minimalne wynagrodzenie)."));
    // The annual settlement ignores `month`, so callers may pass any value with it.
    if (!annual && (month < 1 || month > 12))
        throw EPitAdvanceError(Format(QStringLiteral("Nieprawidłowy miesiąc deklaracji: %d."), month));
    RequireLedgerTables();
    const TOwner owner = RequireOwner(ownerId);
    // For a declaration of May 2025 the lump sum takes January to May 2025, while scale and linear
    // take April 2025. For January 2025 the income forms go back to December 2024. The annual
    // settlement keeps the defaults, month 12 of the given year.
    int basisYear = year;
    int basisMonth = 12;
    if (!annual && taxForm == tfLumpSum)
        basisMonth = month;
    else if (!annual && month > 1)
        basisMonth = month - 1;
    else if (!annual)
        basisYear = year - 1;

    // The settings are those of the basis year, not of the declaration's year: a January
    // declaration under the scale is checked against the form used in the previous year.
    const TPitSettings settings = RequirePitSettings(owner, basisYear);
    // Only lump sum against the rest matters, because scale and linear share the same income
    // calculation. An owner who moved from linear to scale in January still gets December's
    // income, but one who moved from the lump sum is refused.
    if ((settings.TaxForm == tfLumpSum) != (taxForm == tfLumpSum))
        throw EPitAdvanceError(Format(QStringLiteral("%s w %d r. rozlicza się w formie „%s”, a deklaracja dotyczy "
                                                     "formy „%s” - wpisz kwotę ręcznie."),
                                      owner.DisplayName(), basisYear, TaxFormCaption(settings.TaxForm),
                                      TaxFormCaption(taxForm)));
    // A tax card year passes the test above, since neither side is then the lump sum, so it needs
    // a refusal of its own.
    if (settings.TaxForm == tfTaxCard)
        throw EPitAdvanceError(Format(QStringLiteral("%s w %d r. rozlicza się kartą podatkową - KPiR nie ma dochodu "
                                                     "do składki."),
                                      owner.DisplayName(), basisYear));
    const QString period = Format(QStringLiteral("%.2d.%d"), basisMonth, basisYear);
    QDate transition;
    // The annual settlement skips this check because it needs the year's total, not a split into
    // months.
    if (!annual && MonthsBeforeTransition(owner, basisYear, basisMonth, transition))
        throw EPitAdvanceError(Format(
            QStringLiteral("%s za %s jest sprzed przejścia do programu (%s) - KPiR ma za ten okres tylko sumy od "
                           "początku roku z Danych początkowych, bez podziału na miesiące. Wpisz kwotę z "
                           "dotychczasowego programu."),
            taxForm == tfLumpSum ? QStringLiteral("Przychód od początku roku") : QStringLiteral("Dochód"), period,
            TaxDateText(transition)));

    const bool socialInCosts = settings.SocialContributions == scmAsCost;
    if (taxForm == tfLumpSum) {
        const TPitAdvanceInput input = BuildInput(owner.Id, basisYear, basisMonth, Money());
        const Money revenue = RateAmountsTotal(input.RevenueByRate);
        const Money social = SocialDeducted(input, socialInCosts);
        // With revenue of 50 000, asset sales of 8 000 and social contributions of 6 000 the basis
        // is 36 000. Deductions larger than the revenue give zero, never a negative basis.
        const Money basis = std::max(Money(), revenue - input.AssetSaleRevenue - social);
        details = Format(QStringLiteral("Przychód od 1.01.%d do końca %s: %s"), basisYear,
                         annual ? QStringLiteral("roku") : period, FormatPitMoney(revenue));
        if (!input.AssetSaleRevenue.IsZero())
            details += Format(QStringLiteral(" (bez zbycia środków trwałych / WNiP %s)"),
                              FormatPitMoney(input.AssetSaleRevenue));
        details += Format(QStringLiteral("; zapłacone składki społeczne: %s; przychód do składki zdrowotnej: %s."),
                          FormatPitMoney(social), FormatPitMoney(basis));
        return basis;
    }

    TPitAdvanceInput last;
    // The annual call asks for month 12 alone, so its result is at index 0. The monthly call
    // starts at January, so month m is at index m - 1. `last` supplies the amounts quoted in the
    // paragraph.
    const QList<Money> cumulative =
        HealthMonthIncomes(owner.Id, basisYear, annual ? 12 : 1, basisMonth, socialInCosts, last);
    const Money social = SocialDeducted(last, socialInCosts);
    // Either amount is enough: an asset sale cost without revenue must be shown too, as it is
    // taken out of the quoted costs.
    const bool assetSale = !last.AssetSaleRevenue.IsZero() || !last.AssetSaleCosts.IsZero();
    const QString assetNote =
        assetSale ? Format(QStringLiteral(" (bez zbycia środków trwałych / WNiP: przychód %s, koszt %s)"),
                           FormatPitMoney(last.AssetSaleRevenue), FormatPitMoney(last.AssetSaleCosts))
                  : QString();
    const QString revenue = FormatPitMoney(last.Revenue - last.AssetSaleRevenue);
    const QString costs = FormatPitMoney(last.Costs - last.AssetSaleCosts);
    Money basis;
    if (annual) {
        // A loss for the whole year gives a zero basis.
        basis = std::max(Money(), cumulative.value(0));
        details = Format(QStringLiteral("Dochód %d: przychód %s, koszty %s%s, zapłacone składki społeczne %s; dochód "
                                        "roczny: %s."),
                         basisYear, revenue, costs, assetNote, FormatPitMoney(social), FormatPitMoney(basis));
    } else {
        // For an April basis the month's income is at index 3 and `earlier` adds indexes 0 to 2.
        // In January the loop does not run and `earlier` stays zero.
        const QList<Money> increments = CumulativeToPeriods(cumulative);
        basis = increments.value(basisMonth - 1);
        Money earlier;
        for (int i = 0; i < basisMonth - 1; ++i)
            earlier += increments.value(i);
        details = Format(QStringLiteral("Dochód %s: od 1.01.%d przychód %s, koszty %s%s, zapłacone składki "
                                        "społeczne %s - dochód narastająco %s, dochód wcześniejszych miesięcy %s; "
                                        "dochód miesiąca: %s."),
                         period, basisYear, revenue, costs, assetNote, FormatPitMoney(social),
                         FormatPitMoney(cumulative.value(basisMonth - 1)), FormatPitMoney(earlier),
                         FormatPitMoney(basis));
    }
    // Shared by the annual and the monthly paragraph, to explain why the contributions quoted
    // there are zero; the lump sum branch has already returned.
    if (socialInCosts)
        details += QStringLiteral(" Składki społeczne w kosztach (ustawienia PIT) - bez osobnego odliczenia.");
    return basis;
}

// Returns the incomes of the separate months and hands back the cumulative series they come from.
// The series is requested from January even when `firstMonth` is later, so callers must use
// `firstMonth` to skip the months that have no figures of their own.
QList<Money> TPitAdvanceRepository::HealthYearIncomes(int ownerId, int year, QList<Money>& cumulative,
                                                      int& firstMonth)
{
    cumulative.clear();
    firstMonth = 1;
    RequireLedgerTables();
    const TOwner owner = RequireOwner(ownerId);
    const TPitSettings settings = RequirePitSettings(owner, year);
    if (!IsIncomeForm(settings.TaxForm))
        throw EPitAdvanceError(Format(QStringLiteral("%s w %d r. rozlicza się w formie „%s” - dochód do składki "
                                                     "zdrowotnej z KPiR dotyczy skali podatkowej i podatku "
                                                     "liniowego."),
                                      owner.DisplayName(), year, TaxFormCaption(settings.TaxForm)));
    QDate transition;
    // A transition on 1 May with an opening entry in the ledger gives `firstMonth` 5; without that
    // entry it stays 1.
    if (MonthsBeforeTransition(owner, year, 0, transition))
        firstMonth = transition.month();
    TPitAdvanceInput last;
    cumulative = HealthMonthIncomes(owner.Id, year, 1, 12, settings.SocialContributions == scmAsCost, last);
    return CumulativeToPeriods(cumulative);
}

// `year` is the year whose revenue is measured; the caller has already stepped back from the
// declaration's year, and nothing is subtracted here.
Money TPitAdvanceRepository::PreviousYearRevenue(int ownerId, int year, QString& details)
{
    details.clear();
    RequireLedgerTables();
    const TOwner owner = RequireOwner(ownerId);
    const TPitSettings settings = RequirePitSettings(owner, year);
    if (settings.TaxForm == tfTaxCard)
        throw EPitAdvanceError(Format(QStringLiteral("%s w %d r. rozliczał się kartą podatkową - podstawy według "
                                                     "przychodu z poprzedniego roku nie stosuje się (art. 81 ust. 2h "
                                                     "ustawy o świadczeniach)."),
                                      owner.DisplayName(), year));
    const TPitAdvanceInput input = BuildInput(owner.Id, year, 12, Money());
    const bool lumpSum = settings.TaxForm == tfLumpSum;
    // The lump sum adds up the revenue of its rates and deducts the paid social contributions. The
    // income forms take the KPiR revenue without that deduction, so 300 000 with 20 000 from asset
    // sales gives 280 000.
    const Money revenue = lumpSum ? RateAmountsTotal(input.RevenueByRate) : input.Revenue;
    const Money social =
        lumpSum ? SocialDeducted(input, settings.SocialContributions == scmAsCost) : Money();
    const Money basis = std::max(Money(), revenue - input.AssetSaleRevenue - social);
    details = Format(QStringLiteral("Przychód %d (%s): %s"), year, TaxFormCaption(settings.TaxForm).toLower(),
                     FormatPitMoney(revenue));
    if (!input.AssetSaleRevenue.IsZero())
        details += Format(QStringLiteral(" (bez zbycia środków trwałych / WNiP %s)"),
                          FormatPitMoney(input.AssetSaleRevenue));
    if (lumpSum)
        details += Format(QStringLiteral("; zapłacone składki społeczne: %s"), FormatPitMoney(social));
    else
        details += QStringLiteral("; składki społeczne w kosztach albo odliczone od dochodu - bez pomniejszenia");
    details += Format(QStringLiteral("; przychód do składki zdrowotnej: %s."), FormatPitMoney(basis));
    return basis;
}

THealthIncomeFunc HealthIncomeFunc(TPitAdvanceRepository& repository)
{
    // The repository is captured by reference, so it must outlive the returned function.
    return [&repository](int ownerId, int year, int month, TTaxForm taxForm, bool annual, QString& details) {
        details.clear();
        return repository.HealthIncome(ownerId, year, month, taxForm, annual, details);
    };
}

TPreviousYearRevenueFunc PreviousYearRevenueFunc(TPitAdvanceRepository& repository)
{
    // The same lifetime rule holds here: the function keeps a reference, not a copy of the
    // repository.
    return [&repository](int ownerId, int year, QString& details) {
        details.clear();
        return repository.PreviousYearRevenue(ownerId, year, details);
    };
}

} // namespace vendaro
