// The annual settlement of an owner's year: the whole year's computation with
// the reliefs, joint settlement, other incomes, the B+R relief and the IP Box,
// then the tax by form and the advances of the year. Reads only; stores nothing.
#include "tax/pit/PitAdvanceRepository.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "core/db/DbDialect.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/owners/OwnerShares.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "tax/pit/PitAdvanceCompute.h"
#include "tax/pit/PitAnnual.h"

#include <algorithm>

namespace vendaro {

namespace {

QString T(const char* text) { return QString::fromUtf8(text); }

Money NotBelowZero(Money amount) { return std::max(amount, Money()); }

// A share "0.##" without its percent sign, in the program's Polish form.
QString ShareNumber(Money share)
{
    // The percent sign is cut off because the only text using this number, in ShareTextOf, adds
    // its own.
    QString text = FormatPercentPl(share);
    text.chop(1);
    return text;
}

QString ShareTextOf(const TOwner& owner, const TOwnerShareSchedule& schedule, int year)
{
    // The year is narrowed to the days the owner was in the company, so the share is not looked up
    // before he joined or after he left.
    QDate first(year, 1, 1);
    if (owner.JoinDate.isValid() && owner.JoinDate > first)
        first = owner.JoinDate;
    QDate last(year, 12, 31);
    if (owner.ExitDate.isValid() && owner.ExitDate < last)
        last = owner.ExitDate;
    // Only the two end days are compared. An owner who joins on 1 April with 25% and ends the year
    // with 40% gets "zmienny: 01.04 - 25%, 31.12 - 40%"; equal shares give the single percentage.
    const Money firstShare = schedule.ShareOf(owner.Id, first);
    const Money lastShare = schedule.ShareOf(owner.Id, last);
    if (firstShare == lastShare)
        return FormatPercentPl(firstShare);
    return Format(T("zmienny: %s - %s%%, %s - %s%%"), first.toString(QStringLiteral("dd.MM")),
                  ShareNumber(firstShare), last.toString(QStringLiteral("dd.MM")), ShareNumber(lastShare));
}

TPitAdvanceResult ComputeOrRefuse(const TPitAdvanceInput& input)
{
    // A case the computation cannot handle comes back as a text in the result, not as an
    // exception; turning it into one here keeps a half-filled settlement from reaching the caller.
    TPitAdvanceResult result = ComputePitAdvance(input);
    if (!result.Unsupported.isEmpty())
        throw EPitAdvanceError(result.Unsupported);
    return result;
}

// The twice-the-tax-of-half settlement under the scale, with the spouse's base
// or (a single parent) without one.
Money JointScaleTax(TPitAnnualSettlement& s, const TPitAdvanceInput& input, bool withSpouse)
{
    const TPitAdvanceResult& c = s.Calculation;
    // The base is put together from the computation's parts, so rounding to whole złoty is left to
    // the half below. The inner floor keeps a business loss from eating other income: income -5000
    // with other income 20000 starts from 20000, not 15000.
    const Money ownerBase = NotBelowZero(NotBelowZero(c.Income) + c.OtherIncome - c.SocialDeduction -
                                         c.HealthDeduction - c.LossDeduction - c.OtherDeduction -
                                         c.ResearchDeduction);
    Money spouseBase;
    if (withSpouse) {
        spouseBase = NotBelowZero(s.Spouse.TaxableIncome() - s.Reliefs.SpouseIncomeDeductions);
        // The rounded base is kept for display; the sum below uses the exact one.
        s.SpouseBase = RoundToZloty(spouseBase);
        s.SpouseAdvances = s.Spouse.AdvancesPaid;
    }
    // Bases of 100000.40 and 60000.20 give a half of 80000.30, rounded to 80000, and the tax on
    // 80000 is doubled. For a single parent the spouse's base stays zero, so the half is 50000.20,
    // rounded to 50000.
    const Money half = RoundToZloty((ownerBase + spouseBase) / 2);
    return 2 * RoundToGrosz(ScaleTaxAfterReduction(half, input.Rates));
}

Money TaxBeforeReliefsOf(TPitAnnualSettlement& s, const TPitAdvanceInput& input, bool jointWithSpouse)
{
    // Needs the calculation, the reliefs, the spouse and the joint flag already in `s`. The
    // default branch serves the scale, since the tax card is refused at the start of
    // AnnualSettlement.
    switch (s.TaxForm) {
    case tfLumpSum:
        return s.Calculation.Tax;
    case tfLinear:
        // The rate is a percentage: a base of 100000 at a rate of 19 gives 19000.
        return RoundToGrosz(s.Calculation.Base * input.Rates.LinearRate / 100);
    default:
        if (s.Joint)
            return JointScaleTax(s, input, jointWithSpouse);
        return RoundToGrosz(ScaleTaxAfterReduction(s.Calculation.Base, input.Rates));
    }
}

// The deductions from the tax, the child relief and its refund. The minima are
// taken on the exact amounts.
void ApplyTaxDeductions(TPitAnnualSettlement& s, bool jointWithSpouse)
{
    // Each deduction takes at most what the one before it left. Tax 1000 with other deductions of
    // 300 leaves 700; a child relief of 2000 uses those 700 and leaves 1300 unused. With
    // contributions of 900 the refund is 900 and the tax due 0.
    Money tax = s.TaxBeforeReliefs;
    s.OtherTaxDeduction = std::min(s.Reliefs.OtherTaxDeductions, tax);
    tax -= s.OtherTaxDeduction;
    s.ChildRelief = std::min(s.Reliefs.ChildRelief, tax);
    tax -= s.ChildRelief;
    const Money rest = s.Reliefs.ChildRelief - s.ChildRelief;
    if (rest > Money()) {
        // The unused child relief is paid out only up to the contributions paid; the spouse's
        // count only in a joint settlement with a spouse.
        Money limit = s.ContributionsPaid;
        if (jointWithSpouse)
            limit += s.Spouse.Contributions;
        s.ChildRefund = std::min(rest, limit);
    }
    s.TaxDue = RoundToZloty(tax);
}

// The settlement's figures taken over from the year's input and settings.
TPitAnnualSettlement SettlementOf(int ownerId, int year, const TPitSettings& settings, const TPitAdvanceInput& input,
                                  bool scaleOrLinear)
{
    TPitAnnualSettlement s;
    s.OwnerId = ownerId;
    s.Year = year;
    s.TaxForm = settings.TaxForm;
    // Copied before ApplyIpBox lowers the input, so the settlement shows the ledger's full revenue
    // and costs.
    s.Revenue = settings.TaxForm == tfLumpSum ? RateAmountsTotal(input.RevenueByRate) : input.Revenue;
    s.Costs = input.Costs;
    s.RevenueByRate = TLedgerRateAmountArrayHelper::Normalized(input.RevenueByRate);
    s.OtherDeductionsDescription = settings.OtherDeductionsDescription;
    s.AssetSaleRevenue = input.AssetSaleRevenue;
    s.AssetSaleCosts = input.AssetSaleCosts;
    // Remembered so that contributions already booked as costs can be taken out of
    // ContributionsPaid, which limits the child refund.
    if (scaleOrLinear && settings.SocialContributions == scmAsCost)
        s.SocialInCosts = input.SocialPaid;
    s.AdvancePeriod = settings.AdvancePeriod;
    return s;
}

// The IP Box income leaves the ledger's year and is taxed apart.
void ApplyIpBox(TPitAnnualSettlement& s, TPitAdvanceInput& input, IResearchService* research,
                const TPitSettings& settings, int ownerId, int year)
{
    if (research && settings.IpBox) {
        s.IpBox = research->IpBox(ownerId, year);
        s.IpBoxApplied = s.IpBox.HasData();
        if (s.IpBoxApplied) {
            // With revenue 200000 and costs 80000, an IP Box part of 50000 and 10000 leaves 150000
            // and 70000. A non-qualified income of 5000 comes back through the adjustment, so
            // 85000 stays under the ordinary tax.
            input.Revenue -= s.IpBox.Revenue;
            input.Costs -= s.IpBox.Costs;
            input.IpIncomeAdjustment = s.IpBox.NonQualified;
            s.IpTax = s.IpBox.Tax;
        }
    }
}

// The owner's incomes outside the business, when the database has their table.
void ReadOtherIncome(TDbConnection* connection, TTaxSettingsRepository& taxSettings, TPitAnnualSettlement& s,
                     int ownerId, int year)
{
    if (TableExists(connection, QStringLiteral("pit_inne_zrodla"))) {
        s.HasOtherIncome = taxSettings.FindOtherIncome(ownerId, year, s.OtherIncome);
        // Clears whatever the failed search may have left, so later steps see an empty record.
        if (!s.HasOtherIncome)
            s.OtherIncome = TPitOtherIncome();
    }
}

// What the reliefs are reckoned from: the entries, the limits of the preliminary
// year and the family's income.
TPitReliefInput ReliefInputOf(TTaxSettingsRepository& taxSettings, const TPitSettings& settings, int ownerId,
                              int year, const TPitReliefArray& reliefEntries, const TPitAdvanceResult& preliminary,
                              const TPitSpouse& spouse, bool hasSpouse, bool spouseIncomeCounts,
                              bool jointWithSpouse)
{
    TPitReliefInput reliefInput;
    reliefInput.TaxForm = settings.TaxForm;
    reliefInput.Reliefs = reliefEntries;
    reliefInput.LimitBase = preliminary.Base;
    // The spouse's income counts towards the limit only in a joint settlement, while the family
    // income below includes a real spouse's income in either case.
    reliefInput.SpouseLimitBase = jointWithSpouse ? spouse.TaxableIncome() : Money();
    // The inner floor stops a loss from lowering the family's income: income -3000, other income
    // 10000 and social contributions 1000 give 9000.
    reliefInput.FamilyIncome =
        NotBelowZero(NotBelowZero(preliminary.Income) + preliminary.OtherIncome - preliminary.SocialDeduction);
    if (spouseIncomeCounts)
        reliefInput.FamilyIncome += spouse.TaxableIncome();
    reliefInput.HasSpouse = hasSpouse;
    reliefInput.SpouseKind = spouse.Kind;
    reliefInput.Joint = jointWithSpouse;
    reliefInput.Year = year;
    // The history is read only for a person who has an internet relief entered, and stored at the
    // index of that person's enum value.
    for (TPitReliefPerson person : {prpTaxpayer, prpSpouse})
        if (HasPitRelief(reliefEntries, prkInternet, person))
            reliefInput.InternetHistory[std::size_t(person)] = taxSettings.InternetHistory(ownerId, year, person);
    return reliefInput;
}

// The B+R relief, when the research module has one for the year.
void ApplyResearch(TPitAnnualSettlement& s, TPitAdvanceInput& input, IResearchService* research, int ownerId,
                   int year)
{
    if (research) {
        // The limit is the income left after the IP Box has been taken out, so ApplyIpBox must
        // have run on `input` before.
        s.Research = research->Relief(ownerId, year, input.Revenue - input.Costs + input.IpIncomeAdjustment);
        s.HasResearch = s.Research.HasRelief();
        input.ResearchDeduction = s.Research.Deduction;
        if (s.HasResearch) {
            s.ResearchProfile = research->GetProfile(ownerId, year);
            s.ResearchUnsavedYears = research->UnsavedReliefYears(ownerId, year);
        }
    }
}

// The advances of the year by the owner's period.
void CountAdvances(TPitAnnualSettlement& s, const TPitSettings& settings, const TPitAdvanceArray& advances)
{
    s.PeriodsExpected = int(PeriodMonths(settings.AdvancePeriod).size());
    const bool quarterly = settings.AdvancePeriod == apQuarterly;
    // Rows of the other period kind may exist for the same year, as the table's unique key allows
    // both. Adding them in would count the same months twice.
    for (const TPitAdvance& advance : advances)
        if (advance.Quarterly == quarterly) {
            ++s.PeriodsCalculated;
            s.AdvancesDue += advance.Advance;
            s.AdvancesPaid += advance.PaidAmount;
        }
}

} // namespace

// The order of the steps matters. The IP Box leaves the input first, then other incomes join it; a
// preliminary computation sets the relief limits, and the reliefs and the B+R deduction feed the
// final one. Only then are the tax by form, the deductions from it and the advances worked out.
TPitAnnualSettlement TPitAdvanceRepository::AnnualSettlement(int ownerId, int year)
{
    const TOwner owner = RequireOwner(ownerId);
    const TPitSettings settings = RequirePitSettings(owner, year);
    if (settings.TaxForm == tfTaxCard)
        throw EPitAdvanceError(
            Format(T("%s w %d r. rozlicza się kartą podatkową - zeznanie PIT-16A, bez obliczenia z ewidencji."),
                   owner.DisplayName(), year));

    // Period 12 covers the whole year. Previous advances are passed as zero because Balance
    // subtracts the paid ones from the tax later.
    TPitAdvanceInput input = BuildInput(ownerId, year, 12, Money());
    input.AdvancePeriod = apMonthly;
    // The annual tax takes the reduction and the settings' full other deductions, whatever the
    // input was given for an advance.
    input.WithoutTaxReduction = false;
    input.OtherDeductions = settings.OtherDeductions;

    const bool scaleOrLinear = settings.TaxForm == tfScale || settings.TaxForm == tfLinear;
    TPitAnnualSettlement s = SettlementOf(ownerId, year, settings, input, scaleOrLinear);

    // The research module, when the program has it and the database its tables.
    std::unique_ptr<IResearchService> research;
    // When the form, the table or the factory rules the module out, `research` stays null and the
    // IP Box and B+R steps do nothing.
    if (scaleOrLinear && TableExists(FConnection, QStringLiteral("prawo_ip")))
        if (const auto& factory = Provider<PitResearchServiceProvider>())
            research = factory(*FConnection, *FLedger);
    ApplyIpBox(s, input, research.get(), settings, ownerId, year);

    const TOwnerShareSchedule schedule = FLedger->Owners().GetSchedule(owner.CompanyId);
    s.IsPartner = schedule.Owners.size() > 1;
    if (s.IsPartner)
        s.ShareText = ShareTextOf(owner, schedule, year);

    TTaxSettingsRepository& taxSettings = FLedger->TaxSettings();
    TPitReliefArray reliefEntries;
    TPitSpouse spouse;
    bool hasSpouse = false;
    // The one table check guards both the reliefs and the spouse; without the table the settlement
    // goes on as for an owner with neither.
    if (TableExists(FConnection, QStringLiteral("pit_ulga"))) {
        reliefEntries = taxSettings.GetReliefs(ownerId, year);
        hasSpouse = taxSettings.FindSpouse(ownerId, year, spouse);
        if (!hasSpouse)
            spouse = TPitSpouse();
    }
    ReadOtherIncome(FConnection, taxSettings, s, ownerId, year);
    // Under another form the incomes stay in the record for the explanation but do not enter the
    // tax, and their advances are not credited.
    const bool otherIncomeCounts = s.HasOtherIncome && settings.TaxForm == tfScale;
    if (otherIncomeCounts) {
        input.OtherIncome = s.OtherIncome.TotalIncome();
        input.OtherSocial = s.OtherIncome.SocialDeduction;
        s.OtherAdvances = s.OtherIncome.TotalAdvance();
    }

    // The reliefs' limits come from the year without the other deductions.
    TPitAdvanceInput preliminaryInput = input;
    preliminaryInput.OtherDeductions = Money();
    // The reliefs depend on the base and the base on the reliefs; computing once without them
    // breaks the circle. Other incomes are already in the input, so they raise the limits.
    const TPitAdvanceResult preliminary = ComputeOrRefuse(preliminaryInput);

    const bool spouseIncomeCounts = hasSpouse && IsRealSpouse(spouse.Kind);
    // A single parent is settled jointly without a spouse's income, which is why the flag with a
    // spouse and the general one are kept apart. Both require the scale.
    const bool jointWithSpouse = spouseIncomeCounts && spouse.Joint && settings.TaxForm == tfScale;
    const bool joint = jointWithSpouse || (hasSpouse && spouse.Kind == pskSingleParent && spouse.Joint &&
                                           settings.TaxForm == tfScale);

    const TPitReliefInput reliefInput = ReliefInputOf(taxSettings, settings, ownerId, year, reliefEntries, preliminary,
                                                      spouse, hasSpouse, spouseIncomeCounts, jointWithSpouse);
    s.Reliefs = ApplyPitReliefs(reliefInput);
    // The income deductions of the reliefs are added to those from the settings, so the final
    // computation subtracts them together.
    input.OtherDeductions = settings.OtherDeductions + s.Reliefs.IncomeDeductions;

    ApplyResearch(s, input, research.get(), ownerId, year);

    s.Calculation = ComputeOrRefuse(input);
    // The computation may use less of the B+R deduction than it was offered. If 10000 was offered
    // and 6000 used, the relief is asked for again with 6000, so that its figures match the tax.
    if (s.HasResearch && s.Calculation.ResearchDeduction < s.Research.Deduction)
        s.Research = research->Relief(ownerId, year, s.Calculation.ResearchDeduction);

    s.ReliefsApplied = true;
    s.ReliefEntries = reliefEntries;
    s.HasSpouse = hasSpouse;
    s.Spouse = spouse;
    s.Joint = joint;
    s.TaxBeforeReliefs = TaxBeforeReliefsOf(s, input, jointWithSpouse);
    // Contributions counted as costs are left out: social 12000 booked in costs and health 4000
    // give 4000, but 16000 when they are not in costs.
    s.ContributionsPaid = input.SocialPaid - s.SocialInCosts + input.HealthPaid;
    if (otherIncomeCounts)
        s.ContributionsPaid += s.OtherIncome.Contributions;
    // Must follow the tax before reliefs and the paid contributions, as it reads both from `s`.
    ApplyTaxDeductions(s, jointWithSpouse);

    // The stored advances are taken as they stand; none is recalculated here, so PeriodsCalculated
    // may be lower than PeriodsExpected.
    CountAdvances(s, settings, GetAdvances(ownerId, year));
    return s;
}

} // namespace vendaro
