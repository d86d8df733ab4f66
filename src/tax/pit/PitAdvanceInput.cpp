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

#include <algorithm>

namespace vendaro {

namespace {

// The owner's part of an amount by the shares on the day; the whole of it when
// the schedule lists one owner or none.
Money OwnerShareOf(const TOwnerShareSchedule& schedule, int ownerId, Money amount, const QDate& day)
{
    if (amount.IsZero())
        return {};
    if (schedule.Owners.size() <= 1)
        return amount;
    Money part;
    for (const TOwnerPart& p : schedule.Allocate(amount, day))
        if (p.OwnerId == ownerId)
            part += p.Value;
    return part;
}

// A lookup that counts a failing one as no value.
bool LookUp(const TZusRateFunc& rateFunc, const QString& key, const QDate& day, Money& value)
{
    try {
        value = rateFunc(key, day);
        return true;
    } catch (...) {
        // Any failure of the catalogue means the default applies.
        return false;
    }
}

QDate LastDayOfMonth(int year, int month) { return QDate(year, month, 1).addMonths(1).addDays(-1); }

} // namespace

TPitRates TPitAdvanceRepository::RatesFor(int year)
{
    TPitRates rates = TPitRates::Defaults2026();
    if (!FRateFunc)
        return rates;
    const QDate day(year, 1, 1);
    const TTaxScale defaults = DefaultTaxScale();
    rates.Scale = ParseTaxScale([&](const QString& code, Money& value) {
        if (LookUp(FRateFunc, code, day, value))
            return true;
        for (int n = 1; n <= int(defaults.Brackets.size()); ++n) {
            const TTaxScaleBracket& bracket = defaults.Brackets[std::size_t(n - 1)];
            if (code == TaxScaleRateCode(n)) {
                value = bracket.Rate;
                return true;
            }
            if (n < int(defaults.Brackets.size()) && n <= TaxScaleMaxThresholds && code == TaxScaleThresholdCode(n)) {
                value = bracket.UpperLimit;
                return true;
            }
        }
        return false;
    });
    Money value;
    if (LookUp(FRateFunc, QStringLiteral("PIT_KWOTA_ZMNIEJSZAJACA"), day, value))
        rates.TaxReduction = value;
    if (LookUp(FRateFunc, QStringLiteral("PIT_LINIOWY"), day, value))
        rates.LinearRate = value;
    if (LookUp(FRateFunc, QStringLiteral("PIT_LINIOWY_LIMIT_ZDROWOTNEJ"), day, value))
        rates.LinearHealthLimit = value;
    return rates;
}

std::span<const TLedgerEntry> TPitAdvanceRepository::LedgerEntriesFor(int companyId, TLedgerKind kind, int year,
                                                                      int lastMonth, TLedgerEntryArray& storage)
{
    TEntryCache& cache = FEntryCache;
    if (cache.RunToMonth > 0 && lastMonth <= cache.RunToMonth && FSimulation.IsEmpty()) {
        if (!cache.Loaded || cache.CompanyId != companyId || cache.Kind != kind || cache.Year != year) {
            cache.Entries = FLedger->GetEntries(companyId, kind, year, 1, cache.RunToMonth);
            // By month, book order kept within it: each period takes a leading part.
            std::stable_sort(cache.Entries.begin(), cache.Entries.end(),
                             [](const TLedgerEntry& a, const TLedgerEntry& b) { return a.Month < b.Month; });
            cache.Loaded = true;
            cache.SharesOwnerId = 0;
            cache.CompanyId = companyId;
            cache.Kind = kind;
            cache.Year = year;
        }
        const auto end = std::partition_point(cache.Entries.cbegin(), cache.Entries.cend(),
                                              [lastMonth](const TLedgerEntry& e) { return e.Month <= lastMonth; });
        return {cache.Entries.constData(), size_t(end - cache.Entries.cbegin())};
    }
    storage = FLedger->GetEntries(companyId, kind, year, 1, lastMonth);
    if (!FSimulation.IsEmpty()) {
        storage.removeIf([this](const TLedgerEntry& e) { return FSimulation.Removed.contains(e.Id); });
        for (const TLedgerEntry& added : FSimulation.Added)
            if (added.CompanyId == companyId && added.Kind == kind && added.Year == year && added.Month >= 1 &&
                added.Month <= lastMonth)
                storage << added;
    }
    return {storage.constData(), size_t(storage.size())};
}

TPitAdvanceRepository::TContributionsPaid TPitAdvanceRepository::OwnerContributionsPaid(const TOwner& owner,
                                                                                       int year, int lastMonth)
{
    TContributionsPaid paid;
    const auto& zus = Provider<LedgerOwnerZusFeedProvider>();
    if (!zus || !zus->SchemaExists || !zus->FindEffective || !zus->GetPayments || !zus->SchemaExists(*FConnection))
        return paid;
    const auto& payroll = Provider<LedgerPayrollFeedProvider>();
    const bool withPayroll = payroll && payroll->ReadZusPayrollPart;
    TCompany company;
    if (withPayroll)
        company = FLedger->Companies().Load(owner.CompanyId);
    const QDate from(year, 1, 1);
    const QDate to = LastDayOfMonth(year, lastMonth);
    // December of the year before is paid in January; earlier months never count.
    for (QDate month(year - 1, 12, 1); month <= QDate(year, lastMonth, 1); month = month.addMonths(1)) {
        TLedgerZusPayments payments = zus->GetPayments(*FConnection, owner.Id, month.year(), month.month());
        TLedgerZusDeclaration declaration;
        if (!zus->FindEffective(*FConnection, owner.Id, month.year(), month.month(), declaration))
            continue;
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
            if (payment.PaymentDate < from || payment.PaymentDate > to)
                continue;
            const Money ownerAmount = OwnerShareOfZusPayment(payment.Amount, declaration.TotalDue, payrollPart);
            const TZusPaymentSplit split = SplitZusPayment(declaration, ownerAmount);
            paid.Social += split.Social;
            paid.Health += split.Health;
            paid.LaborFund += split.LaborFund;
        }
    }
    return paid;
}

void TPitAdvanceRepository::AddEntryShares(TLedgerShares& shares, const TLedgerEntry& entry, const TOwner& owner,
                                           const TOwnerShareSchedule& schedule, TLedgerKind kind)
{
    const QDate day = entry.EventDate;
    if (kind == lkRevenueRecord) {
        for (const TLedgerRateAmount& rate : entry.Rates) {
            const Money part = OwnerShareOf(schedule, owner.Id, rate.Amount, day);
            AddRateAmount(shares.RevenueByRate, rate.Rate, part);
            if (entry.AssetSale)
                shares.AssetSaleRevenue += part;
        }
        return;
    }
    const Money revenuePart = OwnerShareOf(schedule, owner.Id, entry.Revenue(), day);
    shares.Revenue += revenuePart;
    Money cost = entry.PurchaseCosts() + entry.Expenses();
    if (entry.OwnerId == 0)
        cost = OwnerShareOf(schedule, owner.Id, cost, day);
    else if (entry.OwnerId != owner.Id)
        cost = Money();
    shares.Costs += cost;
    if (entry.AssetSale) {
        shares.AssetSaleRevenue += revenuePart;
        shares.AssetSaleCosts += cost;
    }
}

void TPitAdvanceRepository::AddLedgerShares(TPitAdvanceInput& input, const TOwner& owner,
                                            const TOwnerShareSchedule& schedule, TLedgerKind kind)
{
    TLedgerEntryArray storage;
    QList<TLedgerShares> parts;
    TEntryCache& cache = FEntryCache;
    if (cache.RunToMonth > 0 && input.PeriodMonth <= cache.RunToMonth && FSimulation.IsEmpty()) {
        // A recalculation works out the owner's part of each month once; every
        // period adds up its months.
        const auto entries = LedgerEntriesFor(owner.CompanyId, kind, input.Year, cache.RunToMonth, storage);
        if (cache.SharesOwnerId != owner.Id) {
            cache.MonthShares = QList<TLedgerShares>(13);
            for (const TLedgerEntry& entry : entries)
                if (entry.Month >= 1 && entry.Month <= 12)
                    AddEntryShares(cache.MonthShares[entry.Month], entry, owner, schedule, kind);
            cache.SharesOwnerId = owner.Id;
        }
        parts = cache.MonthShares.mid(1, input.PeriodMonth);
    } else {
        TLedgerShares total;
        for (const TLedgerEntry& entry :
             LedgerEntriesFor(owner.CompanyId, kind, input.Year, input.PeriodMonth, storage))
            AddEntryShares(total, entry, owner, schedule, kind);
        parts << total;
    }
    for (const TLedgerShares& part : parts) {
        input.Revenue += part.Revenue;
        input.Costs += part.Costs;
        input.AssetSaleRevenue += part.AssetSaleRevenue;
        input.AssetSaleCosts += part.AssetSaleCosts;
        for (const TLedgerRateAmount& rate : part.RevenueByRate)
            AddRateAmount(input.RevenueByRate, rate.Rate, rate.Amount);
    }
}

void TPitAdvanceRepository::AddOpeningShares(TPitAdvanceInput& input, const TOwner& owner,
                                             const TOwnerShareSchedule& schedule, TLedgerKind kind)
{
    const TLedgerTotals totals = FLedger->OpeningTotals(owner.CompanyId, kind, input.Year);
    const auto& opening = Provider<LedgerOpeningFeedProvider>();
    const QDate transition =
        opening && opening->TransitionDate ? opening->TransitionDate(*FConnection, owner.CompanyId) : QDate();
    const QDate day = transition.isValid() ? transition.addDays(-1) : QDate(input.Year, 1, 1);
    if (kind == lkRevenueRecord) {
        for (const TLedgerRateAmount& rate : totals.Rates)
            AddRateAmount(input.RevenueByRate, rate.Rate, OwnerShareOf(schedule, owner.Id, rate.Amount, day));
        input.Revenue = RateAmountsTotal(input.RevenueByRate);
        return;
    }
    input.Revenue += OwnerShareOf(schedule, owner.Id, totals.TotalRevenue(), day);
    input.Costs +=
        OwnerShareOf(schedule, owner.Id, totals.GoodsPurchase + totals.IncidentalCosts + totals.TotalCosts(), day);
}

void TPitAdvanceRepository::AddStocktaking(TPitAdvanceInput& input, const TOwner& owner,
                                           const TOwnerShareSchedule& schedule)
{
    const TInventoryArray inventories = FLedger->GetInventories(owner.CompanyId);
    TInventory closing;
    if (!FindInventoryOn(inventories, LastDayOfMonth(input.Year, input.PeriodMonth), closing) ||
        closing.IsOpeningOf(input.Year))
        return;
    TInventory opening;
    if (FindOpeningInventory(inventories, input.Year, opening))
        input.Costs += OwnerShareOf(schedule, owner.Id, opening.NetValue(),
                                    std::max(opening.Date, QDate(input.Year, 1, 1)));
    input.Costs -= OwnerShareOf(schedule, owner.Id, closing.NetValue(), closing.Date);
}

TPitAdvanceInput TPitAdvanceRepository::BuildInput(int ownerId, int year, int periodMonth, Money previousAdvances)
{
    const TOwner owner = RequireOwner(ownerId);
    const TPitSettings settings = RequirePitSettings(owner, year);
    TPitAdvanceInput input;
    input.TaxForm = settings.TaxForm;
    input.AdvancePeriod = settings.AdvancePeriod;
    input.Year = year;
    input.PeriodMonth = periodMonth;
    input.SocialContributions = settings.SocialContributions;
    input.PreviousAdvances = previousAdvances;
    input.SimplifiedIncome = settings.SimplifiedIncome;
    input.SimplifiedIncomeYear = settings.SimplifiedIncomeYear;
    input.WithoutTaxReduction = settings.AdvancesWithoutTaxReduction;
    input.Rates = RatesFor(year);
    input.LossDeduction = FLedger->TaxSettings().LossDeductionFor(owner.Id, year);
    const TContributionsPaid paid = OwnerContributionsPaid(owner, year, periodMonth);
    input.SocialPaid = paid.Social;
    input.HealthPaid = paid.Health;
    if (input.TaxForm == tfTaxCard)
        return input;

    const bool lumpSum = input.TaxForm == tfLumpSum;
    const TLedgerKind kind = lumpSum ? lkRevenueRecord : lkBook;
    const TOwnerShareSchedule schedule = FLedger->Owners().GetSchedule(owner.CompanyId);
    // A partner's own contributions are his cost when the company's book does not carry them.
    if (!lumpSum && FLedger->Owners().GetOwners(owner.CompanyId).size() > 1 &&
        FLedger->PartnerContributionMode(owner.CompanyId) == pcmPartner)
        input.Costs = paid.LaborFund + (input.SocialContributions == scmAsCost ? paid.Social : Money());
    AddLedgerShares(input, owner, schedule, kind);
    AddOpeningShares(input, owner, schedule, kind);
    if (!lumpSum)
        AddStocktaking(input, owner, schedule);
    return input;
}

} // namespace vendaro
