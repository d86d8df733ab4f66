// The input of one PIT advance computation: the owner's settings and the rates
// of the year, the losses and ZUS contributions he deducts, and his share of
// the ledger's revenue and costs with the opening state and the stocktaking.
#include "tax/pit/PitAdvanceRepository.h"

#include "core/Providers.h"
#include "ledger/feeds/LedgerFeeds.h"
#include "ledger/repository/LedgerRepository.h"
#include "ledger/stocktaking/Inventory.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/owners/OwnerShares.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"

namespace vendaro {

namespace {

// The owner's part of an amount by the shares on the day; the whole of it when
// the schedule lists one owner or none.
Money OwnerShareOf(const TOwnerShareSchedule& schedule, int ownerId, Money amount, const QDate& day)
{
    // Zero returns before the schedule is asked, so empty columns cost no allocation.
    if (amount.IsZero())
        return {};
    // With at most one owner listed, ownerId is not compared: the whole amount comes back even if
    // the one listed is someone else.
    if (schedule.Owners.size() <= 1)
        return amount;
    Money part;
    // The amount is divided among all owners and this owner's parts are picked out and summed. An
    // owner missing from the allocation of that day gets zero.
    for (const TOwnerPart& p : schedule.Allocate(amount, day))
        if (p.OwnerId == ownerId)
            part += p.Value;
    return part;
}

// A lookup that counts a failing one as no value.
bool LookUp(const TZusRateFunc& rateFunc, const QString& key, const QDate& day, Money& value)
{
    // The value is assigned only after rateFunc has returned, so on failure it keeps what the
    // caller had in it.
    try {
        value = rateFunc(key, day);
        return true;
    } catch (...) {
        // Any failure of the catalogue means the default applies.
        return false;
    }
}

// Steps to the first day of the next month and one day back, which settles leap years: February
// 2028 goes to 1 March and back to 29 February.
QDate LastDayOfMonth(int year, int month) { return QDate(year, month, 1).addMonths(1).addDays(-1); }

} // namespace

// Starts from a full set of defaults, whatever the year, and replaces the values the catalogue can
// give one by one. One missing key therefore leaves only its own default in place.
TPitRates TPitAdvanceRepository::RatesFor(int year)
{
    TPitRates rates = TPitRates::Defaults2026();
    if (!FRateFunc)
        return rates;
    // Every key is looked up as of 1 January, so one set of rates serves all periods of the year.
    const QDate day(year, 1, 1);
    const TTaxScale defaults = DefaultTaxScale();
    // The scale is asked for code by code. The catalogue answers first and the default scale fills
    // the gaps, so a scale may mix both sources.
    rates.Scale = ParseTaxScale([&](const QString& code, Money& value) {
        if (LookUp(FRateFunc, code, day, value))
            return true;
        // Codes are numbered from 1 and the brackets from 0, hence the n - 1.
        for (int n = 1; n <= int(defaults.Brackets.size()); ++n) {
            const TTaxScaleBracket& bracket = defaults.Brackets[std::size_t(n - 1)];
            if (code == TaxScaleRateCode(n)) {
                value = bracket.Rate;
                return true;
            }
            // The last bracket has no upper threshold to offer: of two brackets, only the first
            // answers to a threshold code.
            if (n < int(defaults.Brackets.size()) && n <= TaxScaleMaxThresholds && code == TaxScaleThresholdCode(n)) {
                value = bracket.UpperLimit;
                return true;
            }
        }
        // A code found neither in the catalogue nor in the default scale is reported as absent.
        return false;
    });
    // One variable serves the three lookups below; each reads it only after its own success, so a
    // value left from an earlier key is never taken over.
    Money value;
    if (LookUp(FRateFunc, QStringLiteral("PIT_KWOTA_ZMNIEJSZAJACA"), day, value))
        rates.TaxReduction = value;
    if (LookUp(FRateFunc, QStringLiteral("PIT_LINIOWY"), day, value))
        rates.LinearRate = value;
    if (LookUp(FRateFunc, QStringLiteral("PIT_LINIOWY_LIMIT_ZDROWOTNEJ"), day, value))
        rates.LinearHealthLimit = value;
    return rates;
}

// The returned span owns nothing. It points either into the repository's cache or into the
// caller's storage, so it must not be used after the cache is reloaded or the storage changes or
// goes out of scope.
std::span<const TLedgerEntry> TPitAdvanceRepository::LedgerEntriesFor(int companyId, TLedgerKind kind, int year,
                                                                      int lastMonth, TLedgerEntryArray& storage)
{
    TEntryCache& cache = FEntryCache;
    // The cache serves only a run that has set RunToMonth, and only for months within it. A
    // simulation bypasses it, so hypothetical entries never get into the cached ones.
    if (cache.RunToMonth > 0 && lastMonth <= cache.RunToMonth && FSimulation.IsEmpty()) {
        // Company, ledger kind and year together identify the cached entries; a change of any of
        // them reloads the list.
        if (!cache.Loaded || cache.CompanyId != companyId || cache.Kind != kind || cache.Year != year) {
            // Reads to the end of the run rather than to lastMonth, so that later periods of the
            // same run need no further query.
            cache.Entries = FLedger->GetEntries(companyId, kind, year, 1, cache.RunToMonth);
            // By month, book order kept within it: each period takes a leading part.
            std::stable_sort(cache.Entries.begin(), cache.Entries.end(),
                             [](const TLedgerEntry& a, const TLedgerEntry& b) { return a.Month < b.Month; });
            cache.Loaded = true;
            // The month shares were worked out from the entries just replaced. Clearing their
            // owner makes LedgerMonthShares compute them again.
            cache.SharesOwnerId = 0;
            cache.CompanyId = companyId;
            cache.Kind = kind;
            cache.Year = year;
        }
        // The binary search relies on the sorting by month above. With entries of months 1, 1, 2
        // and 3 and lastMonth 2, the end falls before the fourth, and the span holds three.
        const auto end = std::partition_point(cache.Entries.cbegin(), cache.Entries.cend(),
                                              [lastMonth](const TLedgerEntry& e) { return e.Month <= lastMonth; });
        return {cache.Entries.constData(), size_t(end - cache.Entries.cbegin())};
    }
    storage = FLedger->GetEntries(companyId, kind, year, 1, lastMonth);
    if (!FSimulation.IsEmpty()) {
        // Removal comes before adding, so an added entry stays even when its id is among the
        // removed ones.
        storage.removeIf([this](const TLedgerEntry& e) { return FSimulation.Removed.contains(e.Id); });
        // Added entries pass the same company, kind, year and month limits as the query. They go
        // to the end of the list whatever their month, so the simulated list is not sorted by
        // month.
        for (const TLedgerEntry& added : FSimulation.Added)
            if (added.CompanyId == companyId && added.Kind == kind && added.Year == year && added.Month >= 1 &&
                added.Month <= lastMonth)
                storage << added;
    }
    return {storage.constData(), size_t(storage.size())};
}

namespace {

struct TContributionsPaid {
    Money Social;
    Money Health;
    Money LaborFund;
};

// One ZUS payment's part of the owner, split, with the month it pays for.
struct TContributionPart {
    QDate Month; // first day of the declaration's month
    QDate PaymentDate;
    TZusPaymentSplit Split;
};

} // namespace

// Everything read once for a year, from which InputOfMonth cuts the input of any month up to the
// last one read. This lets HealthMonthIncomes go through many months with a single reading.
struct TPitInputYear {
    int Year = 0;
    TOwner Owner;
    TPitSettings Settings;
    TPitRates Rates;
    // One amount for the year, passed unchanged to the input of each period.
    Money LossDeduction;
    // Holds the payments up to the last month read; ContributionsPaidTo narrows them to a single
    // period.
    QList<TContributionPart> Contributions;
    bool ReadsLedger = false; // not for a tax card
    TLedgerKind Kind = lkBook;
    TOwnerShareSchedule Schedule;
    bool PartnerOwnContributions = false; // his own contributions are his cost
    QList<TPitLedgerShares> MonthShares; // the owner's part of each month's entries, index 0: January
    TLedgerTotals Opening;
    QDate OpeningDay; // the day whose shares divide the opening state
    // Filled only for the book; it stays empty for a lump sum or a tax card.
    TInventoryArray Inventories;
};

namespace {

// What was paid for the months up to `month` from 1 January to its end.
TContributionsPaid ContributionsPaidTo(const QList<TContributionPart>& parts, int year, int month)
{
    TContributionsPaid paid;
    const QDate from(year, 1, 1);
    const QDate to = LastDayOfMonth(year, month);
    for (const TContributionPart& part : parts) {
        // Both the month paid for and the payment day must fit. April's contribution paid on 28
        // March is left out of the March period, because its month is still to come, and so is
        // March's paid on 15 April. Both count from the April period on.
        if (part.Month > QDate(year, month, 1) || part.PaymentDate < from || part.PaymentDate > to)
            continue;
        paid.Social += part.Split.Social;
        paid.Health += part.Split.Health;
        paid.LaborFund += part.Split.LaborFund;
    }
    return paid;
}

// Adds the owner's part of one entry. A revenue record fills only the amounts by rate and the
// asset sales, leaving Revenue and Costs at zero; the book fills the plain totals.
void AddEntryShares(TPitLedgerShares& shares, const TLedgerEntry& entry, const TOwner& owner,
                    const TOwnerShareSchedule& schedule, TLedgerKind kind)
{
    // The event date decides the shares, while the month the entry is added to comes from its
    // Month, chosen by the caller.
    const QDate day = entry.EventDate;
    if (kind == lkRevenueRecord) {
        for (const TLedgerRateAmount& rate : entry.Rates) {
            const Money part = OwnerShareOf(schedule, owner.Id, rate.Amount, day);
            AddRateAmount(shares.RevenueByRate, rate.Rate, part);
            // Asset sales are a subset: the same part is already within the revenue by rate.
            if (entry.AssetSale)
                shares.AssetSaleRevenue += part;
        }
        return;
    }
    const Money revenuePart = OwnerShareOf(schedule, owner.Id, entry.Revenue(), day);
    shares.Revenue += revenuePart;
    Money cost = entry.PurchaseCosts() + entry.Expenses();
    // Revenue is divided in every case, but a cost may belong to one owner. With a 40% share, a
    // cost of 1000 gives 400 when OwnerId is 0, the full 1000 when it is this owner's, and nothing
    // when it is another's.
    if (entry.OwnerId == 0)
        cost = OwnerShareOf(schedule, owner.Id, cost, day);
    else if (entry.OwnerId != owner.Id)
        cost = Money();
    shares.Costs += cost;
    // Kept beside the totals, not taken out of them, so that HealthMonthIncomes can subtract asset
    // sales on both sides.
    if (entry.AssetSale) {
        shares.AssetSaleRevenue += revenuePart;
        shares.AssetSaleCosts += cost;
    }
}

void AddShares(TPitLedgerShares& total, const TPitLedgerShares& part)
{
    total.Revenue += part.Revenue;
    total.Costs += part.Costs;
    total.AssetSaleRevenue += part.AssetSaleRevenue;
    total.AssetSaleCosts += part.AssetSaleCosts;
    for (const TLedgerRateAmount& rate : part.RevenueByRate)
        AddRateAmount(total.RevenueByRate, rate.Rate, rate.Amount);
}

} // namespace

// Gathers the owner's payments made from 1 January to the end of lastMonth. Owner and Year must be
// set in the data before the call.
void TPitAdvanceRepository::ReadContributionsPaid(TPitInputYear& data, int lastMonth)
{
    const TOwner& owner = data.Owner;
    const int year = data.Year;
    const auto& zus = Provider<LedgerOwnerZusFeedProvider>();
    // Without the ZUS feed, one of its functions or its tables, the list stays empty and the
    // contributions paid come out as zero.
    if (!zus || !zus->SchemaExists || !zus->FindEffective || !zus->GetPayments || !zus->SchemaExists(*FConnection))
        return;
    const auto& payroll = Provider<LedgerPayrollFeedProvider>();
    // The payroll feed is optional, and the company is loaded only when that feed will need it.
    const bool withPayroll = payroll && payroll->ReadZusPayrollPart;
    TCompany company;
    if (withPayroll)
        company = FLedger->Companies().Load(owner.CompanyId);
    // December of the year before is paid in January; earlier months never count.
    for (QDate month(year - 1, 12, 1); month <= QDate(year, lastMonth, 1); month = month.addMonths(1)) {
        TLedgerZusPayments payments = zus->GetPayments(*FConnection, owner.Id, month.year(), month.month());
        TLedgerZusDeclaration declaration;
        // A payment can be split only by a declaration, so a month without an effective one adds
        // nothing, even if payments exist.
        if (!zus->FindEffective(*FConnection, owner.Id, month.year(), month.month(), declaration))
            continue;
        // A declaration marked PreviousProgram with no payment recorded counts as paid in full on
        // its due date, or on the general one when it has none. A single recorded payment is
        // enough to turn this off.
        if (payments.isEmpty() && declaration.PreviousProgram && declaration.Total > Money()) {
            TLedgerZusPayment taken;
            taken.OwnerId = owner.Id;
            taken.Year = month.year();
            taken.Month = month.month();
            taken.Amount = declaration.Total;
            taken.PaymentDate = declaration.DueDate.isValid() ? declaration.DueDate
                                                               : ZusDueDate(month.year(), month.month());
            payments << taken;
        }
        const TZusPayrollPart payrollPart =
            withPayroll ? payroll->ReadZusPayrollPart(*FConnection, owner, company, month.year(), month.month())
                        : TZusPayrollPart();
        for (const TLedgerZusPayment& payment : payments) {
            // The payment day decides the year: December's contribution counts here if paid on 15
            // January, but not if paid on 28 December.
            if (payment.PaymentDate < QDate(year, 1, 1) || payment.PaymentDate > LastDayOfMonth(year, lastMonth))
                continue;
            // The owner's amount is worked out first, with the payroll part taken into account,
            // and only that amount is split into kinds of contributions.
            const Money ownerAmount = OwnerShareOfZusPayment(payment.Amount, declaration.TotalDue, payrollPart);
            data.Contributions << TContributionPart{month, payment.PaymentDate,
                                                    SplitZusPayment(declaration, ownerAmount)};
        }
    }
}

// Returns twelve months of the owner's parts. Within a run the list may reach beyond lastMonth, so
// callers must add up only the months they need.
QList<TPitLedgerShares> TPitAdvanceRepository::LedgerMonthShares(const TOwner& owner,
                                                                 const TOwnerShareSchedule& schedule,
                                                                 TLedgerKind kind, int year, int lastMonth)
{
    TEntryCache& cache = FEntryCache;
    // A recalculation works out the owner's part of each month once, for all
    // its months; every period adds up its own.
    const bool inRun = cache.RunToMonth > 0 && lastMonth <= cache.RunToMonth && FSimulation.IsEmpty();
    TLedgerEntryArray storage;
    // This call must come before the check of SharesOwnerId, because reloading the entries resets
    // it. In a run it asks for all the run's months, so the shares kept below are complete for
    // every later period.
    const auto entries =
        LedgerEntriesFor(owner.CompanyId, kind, year, inRun ? cache.RunToMonth : lastMonth, storage);
    if (inRun && cache.SharesOwnerId == owner.Id)
        return cache.MonthShares;
    QList<TPitLedgerShares> shares(12);
    // The check of the month guards the index into the list of twelve.
    for (const TLedgerEntry& entry : entries)
        if (entry.Month >= 1 && entry.Month <= 12)
            AddEntryShares(shares[entry.Month - 1], entry, owner, schedule, kind);
    // Shares worked out outside a run, or under a simulation, are not kept.
    if (inRun) {
        cache.MonthShares = shares;
        cache.SharesOwnerId = owner.Id;
    }
    return shares;
}

// Fills the data in order of need: owner, settings, then what depends on them. A missing owner or
// missing tax settings raise an exception.
void TPitAdvanceRepository::ReadInputYear(TPitInputYear& data, int ownerId, int year, int lastMonth)
{
    data.Year = year;
    data.Owner = RequireOwner(ownerId);
    data.Settings = RequirePitSettings(data.Owner, year);
    data.Rates = RatesFor(year);
    data.LossDeduction = FLedger->TaxSettings().LossDeductionFor(data.Owner.Id, year);
    ReadContributionsPaid(data, lastMonth);
    // A tax card stops here, after the contributions have been read, so its input still carries
    // them but no revenue or costs.
    if (data.Settings.TaxForm == tfTaxCard)
        return;
    data.ReadsLedger = true;
    const TOwner& owner = data.Owner;
    const bool lumpSum = data.Settings.TaxForm == tfLumpSum;
    data.Kind = lumpSum ? lkRevenueRecord : lkBook;
    data.Schedule = FLedger->Owners().GetSchedule(owner.CompanyId);
    // A partner's own contributions are his cost when the company's book does not carry them.
    data.PartnerOwnContributions = !lumpSum && FLedger->Owners().GetOwners(owner.CompanyId).size() > 1 &&
                                   FLedger->PartnerContributionMode(owner.CompanyId) == pcmPartner;
    data.MonthShares = LedgerMonthShares(owner, data.Schedule, data.Kind, year, lastMonth);
    data.Opening = FLedger->OpeningTotals(owner.CompanyId, data.Kind, year);
    const auto& opening = Provider<LedgerOpeningFeedProvider>();
    const QDate transition =
        opening && opening->TransitionDate ? opening->TransitionDate(*FConnection, owner.CompanyId) : QDate();
    // The opening state is divided by the shares of its last day: a transition on 1 July gives 30
    // June. Without a transition date, 1 January is used.
    data.OpeningDay = transition.isValid() ? transition.addDays(-1) : QDate(year, 1, 1);
    if (!lumpSum)
        data.Inventories = FLedger->GetInventories(owner.CompanyId);
}

namespace {

// The opening state, by the shares of the day before the transition.
void AddOpeningShares(TPitAdvanceInput& input, const TOwner& owner, const TOwnerShareSchedule& schedule,
                      TLedgerKind kind, const TLedgerTotals& totals, const QDate& day)
{
    if (kind == lkRevenueRecord) {
        for (const TLedgerRateAmount& rate : totals.Rates)
            AddRateAmount(input.RevenueByRate, rate.Rate, OwnerShareOf(schedule, owner.Id, rate.Amount, day));
        // Assigned, not added: the revenue of a revenue record is the total over its rates, which
        // by now hold both the entries and the opening state.
        input.Revenue = RateAmountsTotal(input.RevenueByRate);
        return;
    }
    input.Revenue += OwnerShareOf(schedule, owner.Id, totals.TotalRevenue(), day);
    input.Costs +=
        OwnerShareOf(schedule, owner.Id, totals.GoodsPurchase + totals.IncidentalCosts + totals.TotalCosts(), day);
}

// The stock at the start of the year in costs, the stock of a sheet closing
// the period out of them.
void AddStocktaking(TPitAdvanceInput& input, const TOwner& owner, const TOwnerShareSchedule& schedule,
                    const TInventoryArray& inventories)
{
    TInventory closing;
    // Costs change only when a sheet is dated on the last day of the period. The sheet that opens
    // this year is not a closing one, so it changes nothing here.
    if (!FindInventoryOn(inventories, LastDayOfMonth(input.Year, input.PeriodMonth), closing) ||
        closing.IsOpeningOf(input.Year))
        return;
    TInventory opening;
    // A sheet from before the year, such as one of 31 December, is divided by the shares of 1
    // January. With 10000 at the opening and 7000 at the closing, the costs rise by 3000; with no
    // opening sheet, only the closing stock is subtracted.
    if (FindOpeningInventory(inventories, input.Year, opening))
        input.Costs += OwnerShareOf(schedule, owner.Id, opening.NetValue(),
                                    std::max(opening.Date, QDate(input.Year, 1, 1)));
    input.Costs -= OwnerShareOf(schedule, owner.Id, closing.NetValue(), closing.Date);
}

// Builds the input of one period. The ledger shares must already be summed from January to the
// given month, since nothing is added up over months here.
TPitAdvanceInput InputOfMonth(const TPitInputYear& data, const TPitLedgerShares& ledger, int month, Money previousAdvances)
{
    const TPitSettings& settings = data.Settings;
    TPitAdvanceInput input;
    input.TaxForm = settings.TaxForm;
    input.AdvancePeriod = settings.AdvancePeriod;
    input.Year = data.Year;
    input.PeriodMonth = month;
    input.SocialContributions = settings.SocialContributions;
    input.PreviousAdvances = previousAdvances;
    input.SimplifiedIncome = settings.SimplifiedIncome;
    input.SimplifiedIncomeYear = settings.SimplifiedIncomeYear;
    input.WithoutTaxReduction = settings.AdvancesWithoutTaxReduction;
    input.Rates = data.Rates;
    input.LossDeduction = data.LossDeduction;
    const TContributionsPaid paid = ContributionsPaidTo(data.Contributions, data.Year, month);
    input.SocialPaid = paid.Social;
    input.HealthPaid = paid.Health;
    if (!data.ReadsLedger)
        return input;
    // The labour fund goes into the partner's costs whatever his settings; the social
    // contributions only when he counts them as a cost.
    if (data.PartnerOwnContributions)
        input.Costs = paid.LaborFund + (input.SocialContributions == scmAsCost ? paid.Social : Money());
    input.Revenue += ledger.Revenue;
    input.Costs += ledger.Costs;
    input.RevenueByRate = ledger.RevenueByRate;
    input.AssetSaleRevenue = ledger.AssetSaleRevenue;
    input.AssetSaleCosts = ledger.AssetSaleCosts;
    // Must follow the copying of RevenueByRate, because for a revenue record the opening amounts
    // are added to those rates and Revenue is taken from their total.
    AddOpeningShares(input, data.Owner, data.Schedule, data.Kind, data.Opening, data.OpeningDay);
    if (data.Kind == lkBook)
        AddStocktaking(input, data.Owner, data.Schedule, data.Inventories);
    return input;
}

} // namespace

// Input for a single period, cumulative from January: a periodMonth of 6 adds up months 1 to 6.
// The previous advances are passed through as the caller gives them.
TPitAdvanceInput TPitAdvanceRepository::BuildInput(int ownerId, int year, int periodMonth, Money previousAdvances)
{
    TPitInputYear data;
    ReadInputYear(data, ownerId, year, periodMonth);
    TPitLedgerShares ledger;
    if (data.ReadsLedger)
        for (int month = 1; month <= periodMonth; ++month)
            AddShares(ledger, data.MonthShares[month - 1]);
    return InputOfMonth(data, ledger, periodMonth, previousAdvances);
}

// Gives one income for each month from firstMonth to lastMonth, each cumulative from January and
// not that month's alone. lastInput ends up as the input of lastMonth.
QList<Money> TPitAdvanceRepository::HealthMonthIncomes(int ownerId, int year, int firstMonth, int lastMonth,
                                                       bool socialInCosts, TPitAdvanceInput& lastInput)
{
    QList<Money> result;
    // An empty range gives an empty list, reads nothing and leaves lastInput as it was.
    if (lastMonth < firstMonth)
        return result;
    TPitInputYear data;
    ReadInputYear(data, ownerId, year, lastMonth);
    TPitLedgerShares ledger;
    // Starts from January even when firstMonth is later, as the earlier months belong to the
    // running total.
    for (int month = 1; month <= lastMonth; ++month) {
        if (data.ReadsLedger)
            AddShares(ledger, data.MonthShares[month - 1]);
        if (month < firstMonth)
            continue;
        lastInput = InputOfMonth(data, ledger, month, Money());
        // Social contributions already within the costs must not be subtracted a second time.
        const Money social = socialInCosts ? Money() : lastInput.SocialPaid;
        // Asset sales leave both sides. Revenue 10000 with 2000 from assets, costs 6000 with 500
        // for assets and social contributions of 1000 give 8000 - 5500 - 1000 = 1500.
        result << (lastInput.Revenue - lastInput.AssetSaleRevenue) - (lastInput.Costs - lastInput.AssetSaleCosts) -
                      social;
    }
    return result;
}

} // namespace vendaro
