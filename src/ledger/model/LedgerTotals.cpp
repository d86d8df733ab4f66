// Totals, month summaries, income, periods, the kind of records from the
// owners' forms of taxation and the ledger's texts.
#include "base/PolishText.h"
#include "ledger/model/LedgerModel.h"
#include "masterdata/taxsettings/TaxSettings.h"

#include <algorithm>

namespace vendaro {

namespace {

QString L(const char16_t* text) { return QString::fromUtf16(text); }

} // namespace

// ---- totals ----

void TLedgerTotals::Clear() { *this = TLedgerTotals(); }

namespace {

// The eight amounts that an entry and the totals both carry, under the same names.
template <typename TFrom>
void AddAmounts(TLedgerTotals& to, const TFrom& from)
{
    // Works for both an entry and another set of totals because it relies only on matching member
    // names; a new amount has to be added to both structures and here. The entry count is left to
    // the callers, since an entry counts as one and totals bring their own count.
    to.SalesRevenue += from.SalesRevenue;
    to.OtherRevenue += from.OtherRevenue;
    to.GoodsPurchase += from.GoodsPurchase;
    to.IncidentalCosts += from.IncidentalCosts;
    to.Salaries += from.Salaries;
    to.OtherCosts += from.OtherCosts;
    to.FreeAmount += from.FreeAmount;
    to.ResearchAmount += from.ResearchAmount;
    for (const TLedgerRateAmount& item : from.Rates)
        AddRateAmount(to.Rates, item.Rate, item.Amount);
}

} // namespace

void TLedgerTotals::AddEntry(const TLedgerEntry& entry)
{
    AddAmounts(*this, entry);
    ++EntryCount;
}

void TLedgerTotals::AddTotals(const TLedgerTotals& totals)
{
    AddAmounts(*this, totals);
    EntryCount += totals.EntryCount;
}

// One formula serves both kinds of records: entries of the book carry no rate amounts, and entries
// of the revenue record carry no columns 9 and 10.
Money TLedgerTotals::TotalRevenue() const { return SalesRevenue + OtherRevenue + RateAmountsTotal(Rates); }

// Covers columns 14 and 15, that is column 16 of the book. Goods and incidental costs are left out
// because TLedgerIncome takes them separately as purchases, to be set against the inventories.
Money TLedgerTotals::TotalCosts() const { return Salaries + OtherCosts; }

TLedgerTotals TLedgerTotals::FromEntries(const TLedgerEntryArray& entries)
{
    TLedgerTotals totals;
    for (const TLedgerEntry& entry : entries)
        totals.AddEntry(entry);
    // AddEntry leaves the rates as they were accumulated, so they are normalized once, after the
    // last entry.
    totals.Rates = TLedgerRateAmountArrayHelper::Normalized(totals.Rates);
    return totals;
}

TLedgerMonthSummaryArray LedgerMonthSummaries(const TLedgerEntryArray& entries, int months,
                                              const TLedgerTotals& opening)
{
    // A request for 15 months gives 12 rows, and a negative one gives none.
    const int count = std::clamp(months, 0, 12);
    TLedgerTotals running = opening; // its own copy of the rate array
    running.EntryCount = 0;
    TLedgerMonthSummaryArray rows;
    rows.reserve(count);
    for (int m = 1; m <= count; ++m) {
        TLedgerMonthSummary row;
        row.Month = m;
        // The month is the only criterion, so the caller has to pass entries of a single year. A
        // month without entries still gets a row, with zero totals and the running sums carried
        // on.
        row.Totals = TLedgerTotals::FromEntries(LedgerEntriesOfMonth(entries, m));
        running.AddTotals(row.Totals);
        running.Rates = TLedgerRateAmountArrayHelper::Normalized(running.Rates);
        row.FromYearStart = running;
        rows.append(row);
    }
    return rows;
}

// ---- income ----

TLedgerIncome TLedgerIncome::Compute(const TLedgerTotals& totals, Money openingInventory, bool hasClosingInventory,
                                     Money closingInventory)
{
    // The inventories come from the caller, as the totals know only the entries. Rate amounts are
    // not taken into the revenue, because this is the income of the book.
    TLedgerIncome income;
    income.Revenue = totals.SalesRevenue + totals.OtherRevenue;
    income.OpeningInventory = openingInventory;
    income.Purchases = totals.GoodsPurchase + totals.IncidentalCosts;
    income.HasClosingInventory = hasClosingInventory;
    // A closing value passed without the flag is dropped, so a stray amount cannot show up in the
    // result.
    income.ClosingInventory = hasClosingInventory ? closingInventory : Money();
    income.Expenses = totals.TotalCosts();
    income.InKindSalariesInOtherColumns = Money();
    return income;
}

Money TLedgerIncome::Costs() const
{
    // Without a closing stocktaking the opening one does not count either.
    const Money goods = HasClosingInventory ? OpeningInventory + Purchases - ClosingInventory : Purchases;
    // With opening 100, purchases 500, closing 150 and expenses 200, the costs are 450 + 200 =
    // 650; without a closing stocktaking they are 500 + 200 = 700. In-kind salaries already held
    // in other columns are taken off so that they count once.
    return goods + Expenses - InKindSalariesInOtherColumns;
}

// Negative when the costs exceed the revenue, which is a loss.
Money TLedgerIncome::Income() const { return Revenue - Costs(); }

// ---- periods ----

QDate TLedgerPeriod::Deadline() const { return QDate(Year, Month, 1).addMonths(1).addDays(19); }

QString TLedgerPeriod::Caption() const { return PolishMonthName(Month) + u' ' + QString::number(Year); }

bool LedgerPeriodClosed(const TLedgerPeriodArray& periods, int month)
{
    // A month with no row counts as open. Only the month is compared, so the list must hold one
    // company, kind and year.
    return std::any_of(periods.begin(), periods.end(),
                       [month](const TLedgerPeriod& p) { return p.Month == month && p.Closed; });
}

int LastClosedMonth(const TLedgerPeriodArray& periods)
{
    // The list may be in any order, and gaps do not matter: with months 1 and 3 closed and 2 open
    // the result is 3.
    int last = 0;
    for (const TLedgerPeriod& p : periods)
        if (p.Closed && p.Month > last)
            last = p.Month;
    return last;
}

// ---- kind of records ----

bool LedgerKindFromTaxForms(const QList<TTaxForm>& forms, TLedgerKind& kind, QString& message)
{
    // Set before any check, so after a refusal kind still reads lkBook; callers must go by the
    // returned value.
    kind = lkBook;
    message.clear();
    int lumpSum = 0, scaleOrLinear = 0, taxCard = 0;
    for (TTaxForm form : forms) {
        switch (form) {
        case tfLumpSum: ++lumpSum; break;
        case tfScale:
        case tfLinear: ++scaleOrLinear; break;
        case tfTaxCard: ++taxCard; break;
        }
    }
    if (forms.isEmpty()) {
        message = L(u"Właściciele firmy nie mają ustawień podatku dochodowego na ten rok - ustaw formę opodatkowania "
                    u"w kartotece właścicieli.");
        return false;
    }
    // Lump sum must be the form of every owner: one lump-sum owner beside one on the scale is
    // refused here. The later tests can thus take lumpSum > 0 to mean that no owner has another of
    // the counted forms.
    if (lumpSum > 0 && scaleOrLinear + taxCard > 0) {
        message = L(u"Wspólnicy mają różne formy opodatkowania - ryczałt wybiera się dla wszystkich wspólników spółki "
                    u"(art. 9 ust. 3 ustawy o ryczałcie). Popraw ustawienia PIT w kartotece właścicieli.");
        return false;
    }
    // Refused only when nobody is on the scale or linear tax; a tax card beside a scale owner
    // passes and leads to the book.
    if (taxCard > 0 && scaleOrLinear == 0) {
        message = L(u"Karta podatkowa - firma nie prowadzi KPiR ani ewidencji przychodów.");
        return false;
    }
    kind = lumpSum > 0 ? lkRevenueRecord : lkBook;
    return true;
}

// ---- texts ----

QString FormatLedgerMoney(Money value) { return FormatAmountPl(value, 2); }

QString FormatRatePercent(Money rate) { return FormatPercentPl(rate); }

} // namespace vendaro
