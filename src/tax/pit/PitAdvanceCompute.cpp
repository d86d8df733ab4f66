/*
 * Computes one income-tax advance from prepared amounts, without a database, and explains each
 * step in the result's lines. ComputePitAdvance refuses the tax card, hands simplified advances to
 * their own method, and otherwise takes the book or the lump-sum path. Figures run from 1 January,
 * and the advance is the tax so far less the previous advances, so periods must be computed in
 * order. A refusal is returned in Unsupported, not thrown, and callers have to check it before
 * using the amounts.
 */
#include "tax/pit/PitAdvanceCompute.h"

#include "base/Format.h"
#include "base/MulDiv.h"
#include "tax/pit/PitTexts.h"

#include <algorithm>

namespace vendaro {

namespace {

QString T(const char* text) { return QString::fromUtf8(text); }
QString Zl(Money amount) { return FormatPitMoney(amount); }
QString Pct(Money percent) { return FormatPitPercent(percent); }

const Money kHundred = Money::FromInt(100);

// amount × rate %, carried to 0.0001 zł like every product of the program.
Money RateProduct(Money amount, Money rate) { return amount * rate / 100; }

Money NotBelowZero(Money amount) { return std::max(amount, Money()); }

// Reads both amounts from the result, so it may be called only once Advance is set.
QString AdvancesLine(const TPitAdvanceResult& result)
{
    return Format(T("Zaliczki należne za poprzednie okresy: %s; zaliczka za okres: %s"),
                  Zl(result.PreviousAdvances), Zl(result.Advance));
}

// Scale and linear tax from the book's revenue and costs.
void ComputeBookForm(const TPitAdvanceInput& input, Money social, Money otherSocial, TPitAdvanceResult& r)
{
    QStringList& lines = r.Lines;
    // May be negative; a loss is reported as such and only the deductions below treat it as 0.
    r.Income = input.Revenue - input.Costs + input.IpIncomeAdjustment;
    if (!input.IpIncomeAdjustment.IsZero())
        lines << Format(T("Przychód %s - koszty %s (bez kwalifikowanych praw IP) + dochód z praw IP "
                          "niepodlegający stawce 5%% %s = dochód %s"),
                        Zl(input.Revenue), Zl(input.Costs), Zl(input.IpIncomeAdjustment), Zl(r.Income));
    else
        lines << Format(T("Przychód %s - koszty %s = dochód %s"), Zl(input.Revenue), Zl(input.Costs),
                        Zl(r.Income));
    if (!r.OtherIncome.IsZero() || !otherSocial.IsZero())
        lines << Format(T("Inne źródła przychodów (PIT-36 część E): dochód %s, składki społeczne pobrane "
                          "przez płatników %s"),
                        Zl(r.OtherIncome), Zl(otherSocial));

    // What is left to deduct from. A business loss doesn't reduce the other income: a loss of 500
    // and other income of 2000 leave 2000. Each deduction below is capped at this remainder and
    // then lowers it, so the order decides which one is cut short when income runs out.
    Money remaining = NotBelowZero(r.Income) + r.OtherIncome;

    r.SocialDeduction = std::min(social + otherSocial, remaining);
    remaining -= r.SocialDeduction;
    if (!social.IsZero() && !otherSocial.IsZero())
        lines << Format(T("Składki społeczne zapłacone od 1 stycznia: %s, pobrane przez płatników: %s "
                          "(odliczono %s)"),
                        Zl(social), Zl(otherSocial), Zl(r.SocialDeduction));
    else if (!(social + otherSocial).IsZero())
        lines << Format(T("Składki społeczne %s: %s (odliczono %s)"),
                        social.IsZero() ? T("pobrane przez płatników") : T("zapłacone od 1 stycznia"),
                        Zl(social + otherSocial), Zl(r.SocialDeduction));
    // Explains to the user why no contributions were deducted: in this mode they are already among
    // the costs.
    if (social.IsZero() && input.SocialContributions == scmAsCost)
        lines << T("Składki społeczne w kosztach (KPiR kol. 15) - bez odliczenia od dochodu");

    if (input.TaxForm == tfLinear) {
        r.HealthDeduction = std::min({input.HealthPaid, input.Rates.LinearHealthLimit, remaining});
        remaining -= r.HealthDeduction;
        lines << Format(T("Składka zdrowotna zapłacona %s, limit roczny %s - odliczono %s"),
                        Zl(input.HealthPaid), Zl(input.Rates.LinearHealthLimit), Zl(r.HealthDeduction));
    }

    // A loss of earlier years is deducted from business income only.
    r.LossDeduction = std::min({input.LossDeduction, remaining, NotBelowZero(r.Income)});
    // With business income of 1000, other income of 5000 and 200 of contributions, 5800 remains,
    // but a loss of 3000 is deducted only up to 1000, leaving 4800.
    remaining -= r.LossDeduction;
    if (!input.LossDeduction.IsZero())
        lines << Format(T("Strata z lat ubiegłych: %s (odliczono %s)"), Zl(input.LossDeduction),
                        Zl(r.LossDeduction));

    r.OtherDeduction = std::min(input.OtherDeductions, remaining);
    remaining -= r.OtherDeduction;
    if (!input.OtherDeductions.IsZero())
        lines << Format(T("Inne odliczenia: %s (odliczono %s)"), Zl(input.OtherDeductions),
                        Zl(r.OtherDeduction));

    r.ResearchDeduction = std::min(input.ResearchDeduction, remaining);
    remaining -= r.ResearchDeduction;
    if (!input.ResearchDeduction.IsZero())
        lines << Format(T("Ulga B+R (art. 26e): %s (odliczono %s)"), Zl(input.ResearchDeduction),
                        Zl(r.ResearchDeduction));

    // The base is rounded to whole złoty before the tax is taken from it, and the tax is rounded
    // again.
    r.Base = RoundToZloty(remaining);
    if (input.TaxForm == tfScale) {
        r.Tax = RoundToZloty(ScaleTaxAfterReduction(r.Base, EffectiveRates(input)));
        lines << Format(T("Podstawa %s, podatek według skali (%s; %s): %s"), Zl(r.Base),
                        TaxScaleText(input.Rates.Scale), TaxReductionText(input), Zl(r.Tax));
    } else {
        r.Tax = RoundToZloty(RateProduct(r.Base, input.Rates.LinearRate));
        lines << Format(T("Podstawa %s × %s = podatek %s"), Zl(r.Base), Pct(input.Rates.LinearRate), Zl(r.Tax));
    }
}

// The lump sum on recorded revenue, each rate on its own base.
void ComputeLumpSum(const TPitAdvanceInput& input, Money social, TPitAdvanceResult& r)
{
    QStringList& lines = r.Lines;
    const TLedgerRateAmountArray rates = TLedgerRateAmountArrayHelper::Normalized(input.RevenueByRate);
    r.Income = RateAmountsTotal(rates);
    lines << Format(T("Przychód od 1 stycznia: %s"), Zl(r.Income));

    // Only half of the paid health contribution is deductible under the lump sum, with no yearly
    // limit applied here.
    const Money halfHealth = MulDivToGrosz(input.HealthPaid, Money::FromInt(1), Money::FromInt(2));
    Money remaining = NotBelowZero(r.Income);
    r.SocialDeduction = std::min(social, remaining);
    remaining -= r.SocialDeduction;
    r.HealthDeduction = std::min(halfHealth, remaining);
    remaining -= r.HealthDeduction;
    r.LossDeduction = std::min(input.LossDeduction, remaining);
    remaining -= r.LossDeduction;
    r.OtherDeduction = std::min(input.OtherDeductions, remaining);
    remaining -= r.OtherDeduction;
    // Uses the capped amounts, so the total to spread never exceeds the revenue.
    const Money total = r.SocialDeduction + r.HealthDeduction + r.LossDeduction + r.OtherDeduction;

    QString deductions = Format(T("Odliczenia: składki społeczne %s, 50%% składki zdrowotnej %s, strata %s"),
                                Zl(r.SocialDeduction), Zl(r.HealthDeduction), Zl(r.LossDeduction));
    if (!r.OtherDeduction.IsZero())
        deductions += T(", inne ") + Zl(r.OtherDeduction);
    lines << deductions;

    // Deductions spread in proportion to revenue; the last rate takes the rest,
    // so the shares always add up. A total revenue of 0 (amounts of both signs
    // that cancel out) leaves nothing to deduct, so every share is 0.
    Money allocated;
    Money taxSum;
    // With 6000 at 17 %, 4000 at 8.5 % and deductions of 1000, the first share is 1000 × 6000 /
    // 10000 = 600 and the last takes the remaining 400. The bases are 5400 and 3600, the tax 918 +
    // 306 = 1224. A single rate takes the whole total at once.
    for (qsizetype i = 0; i < rates.size(); ++i) {
        const TLedgerRateAmount& item = rates[i];
        Money share;
        if (i + 1 == rates.size())
            share = total - allocated;
        else if (!r.Income.IsZero())
            share = MulDivToGrosz(total, item.Amount, r.Income);
        allocated += share;
        // Cut off at 0 because a rate's amount can be negative after corrections; such a rate
        // yields no tax and doesn't lower that of the others.
        const Money base = RoundToZloty(NotBelowZero(item.Amount - share));
        const Money tax = RateProduct(base, item.Rate);
        r.Base += base;
        taxSum += tax;
        lines << Format(T("Stawka %s: przychód %s - odliczenia %s = podstawa %s, ryczałt %s"), Pct(item.Rate),
                        Zl(item.Amount), Zl(share), Zl(base), Zl(tax));
    }
    // The tax per rate keeps its fractions and only the sum is rounded, so rounding errors don't
    // add up across rates.
    r.Tax = RoundToZloty(taxSum);
    lines << Format(T("Ryczałt od początku roku: %s"), Zl(r.Tax));
}

} // namespace

Money ScaleTaxAfterReduction(Money base, const TPitRates& rates)
{
    // The reduction can bring the tax down to 0 but never produces a refund.
    return NotBelowZero(rates.Scale.TaxScaleTax(base) - rates.TaxReduction);
}

// Works on a copy, so the input keeps the statutory reduction. TaxReductionText tests the same
// condition; change both together, or the explanation will no longer match the tax.
TPitRates EffectiveRates(const TPitAdvanceInput& input)
{
    TPitRates rates = input.Rates;
    if (input.WithoutTaxReduction && input.TaxForm == tfScale)
        rates.TaxReduction = Money();
    return rates;
}

QString TaxReductionText(const TPitAdvanceInput& input)
{
    if (input.WithoutTaxReduction && input.TaxForm == tfScale)
        return T("bez kwoty zmniejszającej (ustawienia PIT)");
    return T("kwota zmniejszająca ") + Zl(input.Rates.TaxReduction);
}

// The income at which the tax at the first rate just equals the reduction: 3600 × 100 / 12 = 30000
// for a first rate of 12 %. A first rate of 0 or less gives 0, which avoids the division.
Money SimplifiedAdvanceThreshold(const TPitRates& rates)
{
    const Money firstRate = rates.Scale.TaxScaleFirstRate();
    if (firstRate.Sign() <= 0)
        return Money();
    return MulDivToGrosz(rates.TaxReduction, kHundred, firstRate);
}

// Takes the tax on the income of an earlier return and spreads it over twelve months; this year's
// revenue and costs aren't used. PreviousAdvances must already be set in the result. On a refusal
// the method returns with only Unsupported filled in.
void ComputeSimplifiedAdvance(const TPitAdvanceInput& input, TPitAdvanceResult& r)
{
    if (input.TaxForm != tfScale && input.TaxForm != tfLinear) {
        r.Unsupported = T("Zaliczki uproszczone przysługują tylko przy skali podatkowej lub podatku liniowym.");
        return;
    }
    const Money threshold = SimplifiedAdvanceThreshold(input.Rates);
    if (input.SimplifiedIncomeYear == 0 || input.SimplifiedIncome.Sign() <= 0) {
        r.Unsupported = T("Zaliczki uproszczone: w ustawieniach PIT właściciela brak dochodu z zeznania ")
                        + Format(T("za %d (albo %d) - uzupełnij go."), input.Year - 2, input.Year - 3);
        return;
    }
    // An income equal to the threshold is refused too, since it would give no tax after the
    // reduction.
    if (input.SimplifiedIncome <= threshold) {
        QString text = Format(T("Zaliczki uproszczone: dochód z zeznania za %d (%s) nie przekracza %s. "),
                              input.SimplifiedIncomeYear, Zl(input.SimplifiedIncome), Zl(threshold));
        // The return of two years ago is tried first. If its income is too low, the user is asked
        // for the one from a year earlier; if that was the one entered, the refusal is final.
        if (input.SimplifiedIncomeYear == input.Year - 2)
            text += Format(T("Wpisz w ustawieniach PIT dochód z zeznania za %d; gdy i on nie przekracza tej kwoty, "),
                           input.Year - 3)
                    + T("zaliczki uproszczone nie przysługują.");
        else
            text += T("Zaliczki uproszczone nie przysługują.");
        r.Unsupported = text;
        return;
    }

    QStringList& lines = r.Lines;
    r.Income = input.SimplifiedIncome;
    r.Base = RoundToZloty(input.SimplifiedIncome);
    Money yearly;
    if (input.TaxForm == tfScale) {
        yearly = RoundToZloty(ScaleTaxAfterReduction(r.Base, EffectiveRates(input)));
        lines << Format(T("Zaliczki uproszczone: dochód z działalności z zeznania za %d: %s, podatek według "
                          "skali %d (%s; %s): %s"),
                        input.SimplifiedIncomeYear, Zl(r.Base), input.Year, TaxScaleText(input.Rates.Scale),
                        TaxReductionText(input), Zl(yearly));
    } else {
        yearly = RoundToZloty(RateProduct(r.Base, input.Rates.LinearRate));
        lines << Format(T("Zaliczki uproszczone: dochód z działalności z zeznania za %d: %s × %s = %s"),
                        input.SimplifiedIncomeYear, Zl(r.Base), Pct(input.Rates.LinearRate), Zl(yearly));
    }
    // The twelfth is rounded before it is multiplied: a yearly tax of 10000 gives 833 a month,
    // 4998 by June and 9996 for the whole year.
    const Money monthly = RoundToZloty(yearly / 12);
    Money due = monthly * input.PeriodMonth;
    lines << Format(T("Zaliczka miesięczna 1/12: %s; za %d mies. od 1 stycznia: %s"), Zl(monthly),
                    input.PeriodMonth, Zl(due));
    if (input.TaxForm == tfLinear) {
        const Money health = std::min(input.HealthPaid, input.Rates.LinearHealthLimit);
        r.HealthDeduction = health;
        // Health contributions lower the advance itself here, not the base: 5000 paid at 19 %
        // takes off 950. The cap at the amount due keeps the result from going below 0.
        const Money reduction = std::min(MulDivToGrosz(health, input.Rates.LinearRate, kHundred), due);
        due -= reduction;
        lines << Format(T("Składka zdrowotna zapłacona od 1 stycznia %s (limit roczny %s) × %s - zmniejszenie "
                          "zaliczek %s"),
                        Zl(input.HealthPaid), Zl(input.Rates.LinearHealthLimit), Pct(input.Rates.LinearRate),
                        Zl(reduction));
    }
    r.Tax = RoundToZloty(due);
    // The amount due covers all months since January, so what earlier periods already owed is
    // taken off.
    r.Advance = NotBelowZero(r.Tax - r.PreviousAdvances);
    lines << AdvancesLine(r);
    lines << T("Dochód bieżącego roku nie zmienia zaliczek uproszczonych - podatek rozlicza się w zeznaniu "
               "rocznym.");
}

TPitAdvanceResult ComputePitAdvance(const TPitAdvanceInput& input)
{
    TPitAdvanceResult r;
    r.PreviousAdvances = input.PreviousAdvances;
    if (input.TaxForm == tfTaxCard) {
        r.Unsupported = T("Karta podatkowa - podatek w stałej kwocie z decyzji urzędu, bez zaliczek.");
        return r;
    }
    if (input.AdvancePeriod == apSimplified) {
        ComputeSimplifiedAdvance(input, r);
        return r;
    }
    // Contributions booked as costs have already lowered the income and must not be deducted a
    // second time. The lump sum ignores costs, so there they are deducted in either mode.
    const Money social =
        input.SocialContributions == scmAsCost && input.TaxForm != tfLumpSum ? Money() : input.SocialPaid;
    Money otherSocial;
    // For the other forms both amounts stay 0, even if the input carries them.
    if (input.TaxForm == tfScale) {
        r.OtherIncome = NotBelowZero(input.OtherIncome);
        otherSocial = NotBelowZero(input.OtherSocial);
    }
    if (input.TaxForm == tfLumpSum)
        ComputeLumpSum(input, social, r);
    else
        ComputeBookForm(input, social, otherSocial, r);
    // If costs push the tax from 1 January down to 5000 after advances of 5600, this advance is 0;
    // the surplus isn't paid back but offsets tax in later periods.
    r.Advance = NotBelowZero(r.Tax - r.PreviousAdvances);
    r.Lines << AdvancesLine(r);
    return r;
}

// Lists the last month of each period in ascending order, which the callers rely on when they stop
// at the first month past their limit. Simplified advances fall under the twelve months.
QList<int> PeriodMonths(TAdvancePeriod period)
{
    if (period == apQuarterly)
        return {3, 6, 9, 12};
    return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
}

// Turns running totals into amounts per period that are never negative. The totals 100, 80 and 150
// give 100, 0 and 50: the drop is skipped, and the next amount counts from the 100 already given,
// not from 80.
QList<Money> CumulativeToPeriods(const QList<Money>& cumulative)
{
    QList<Money> result;
    result.reserve(cumulative.size());
    Money given;
    for (Money value : cumulative) {
        const Money period = NotBelowZero(value - given);
        result.append(period);
        given += period;
    }
    return result;
}

} // namespace vendaro
