/*
 * Computes from a card and its changes which corrections of deducted input VAT fall due, for how
 * much and in which VAT month. ComputeVatAdjustments is the entry point: a vehicle goes to
 * VehicleVatAdjustments, which counts in months from the acquisition, and other assets go to
 * Article91Adjustments, which counts in calendar years from the start of use. The latter sets the
 * limits of the period, then collects the annual corrections and, after them, the one for a sale.
 * Each path gets its amounts from CorrectionAmount and drops those that come to zero.
 */
#include "assets/vat/VatAdjustment91.h"

#include "base/Format.h"
#include "base/MulDiv.h"
#include "base/PolishText.h"

#include <algorithm>

namespace vendaro {

namespace {

constexpr int kRealEstateYears = 10;
constexpr int kYears = 5;
constexpr int kVehicleMonths = 60;
constexpr int kVehicleShortMonths = 12;

// input VAT × periods × (percent − deducted) / (all periods × 100), rounded once
// to the grosz, halves away from zero.
Money CorrectionAmount(Money inputVat, int periods, Money newPercent, Money oldPercent, int allPeriods)
{
    // The sign comes from here: a higher new percent gives a positive amount. For input VAT of
    // 2,300.00, one of 5 years and a change from 100 to 60, it is 2,300 × -40 / 500 = -184.00.
    const std::int64_t difference = (newPercent - oldPercent).Raw() * periods;
    // (raw / 10^4) × (raw / 10^4) / 100 złoty, times 100 in grosze: raw × raw / 10^8
    const std::int64_t grosz = MulDiv(inputVat.Raw(), difference, allPeriods, Money::Scale * Money::Scale);
    // One grosz is 100 raw units, so the result has no fractions of a grosz.
    return Money::FromRaw(grosz * (Money::Scale / 100));
}

// A sale counts as a supply even with no VAT rate on the card; a donation or withdrawal counts
// only with one. Other kinds of disposal do not end the period with a one-off correction.
bool IsVatSupply(const TFixedAsset& card)
{
    if (card.DisposalKind == dkSale)
        return true;
    return (card.DisposalKind == dkDonation || card.DisposalKind == dkWithdrawal) && !card.DisposalVatRate.isEmpty();
}

QString SupplyText(const TFixedAsset& card)
{
    const QString status = card.DisposalVatExempt ? QStringLiteral("zwolniona") : QStringLiteral("opodatkowana");
    if (card.DisposalKind == dkSale)
        return Format("sprzedaż %s %s", status, card.Caption());
    return Format("%s %s, dostawa %s", DisposalKindCaption(card.DisposalKind).toLower(), card.Caption(), status);
}

// Fills only what identifies the correction; the caller still has to set the record period,
// percent, amount and texts.
TVatAdjustment NewAdjustment(const TFixedAsset& card, TVatAdjustmentKind kind, int year, int years)
{
    TVatAdjustment a;
    a.AssetId = card.Id;
    a.Kind = kind;
    a.Year = year;
    a.Years = years;
    return a;
}

void AnnualAdjustments(const TFixedAsset& card, const TFixedAssetChanges& changes, int years, int lastYear,
                       int saleYear, const TFinalProportionFunc& finalProportion, TVatAdjustments& result)
{
    const int firstYear = card.UseDate.year();
    const QString number = card.InventoryNumber.trimmed();
    // A saleYear of 0 means no supply within the period. Otherwise the loop stops before that
    // year, because the one-off correction covers it and the years after it.
    for (int y = firstYear; y <= lastYear && (saleYear == 0 || y < saleYear); ++y) {
        // The share in force on 31 December decides for the whole year, whatever applied earlier
        // in it.
        Money percent = VatDeductionPercentAt(card, changes, QDate(y, 12, 31));
        // For a card deducted by proportion, the final proportion of the year replaces the share
        // found from the changes. A year without one is skipped, not taken as 0 per cent, which
        // would return VAT wrongly.
        if (card.VatProportion) {
            const int proportion = finalProportion ? finalProportion(y) : -1;
            if (proportion < 0)
                continue;
            percent = Money::FromInt(proportion);
        }
        // Each year is measured against the share deducted at purchase, not against the previous
        // year, and corrects one year's part of the tax.
        const Money amount = CorrectionAmount(card.InputVat, 1, percent, card.VatDeductionPercent, years);
        if (amount.IsZero())
            continue;
        TVatAdjustment a = NewAdjustment(card, vakAnnual, y, 1);
        // The correction for a year is recorded in January of the next one.
        a.RecordYear = y + 1;
        a.RecordMonth = 1;
        a.Percent = percent;
        a.Amount = amount;
        a.DocumentNumber = Format("KOR-91/%s/%d", number, y);
        a.Description = Format("Korekta art. 91 za %d r. (%d/%d podatku %s): odliczenie %s zamiast %s", y, 1, years,
                               card.Caption(), FormatPercentPl(percent), FormatPercentPl(card.VatDeductionPercent));
        result.append(a);
    }
}

void SaleAdjustment(const TFixedAsset& card, int years, int saleYear, int endYear, TVatAdjustments& result)
{
    // A supply settles all remaining years at once, as if fully taxed use (100) or fully exempt
    // use (0) went on to the end.
    const Money target = Money::FromInt(card.DisposalVatExempt ? 0 : 100);
    // The year of sale counts as remaining. In a period of 2022-2026 a sale in 2024 leaves 3
    // years; with input VAT of 2,300.00 and 60 per cent deducted, a taxed sale gives 2,300 × 40 ×
    // 3 / 500 = 552.00.
    const int left = endYear - saleYear + 1;
    const Money amount = CorrectionAmount(card.InputVat, left, target, card.VatDeductionPercent, years);
    if (amount.IsZero())
        return;
    TVatAdjustment a = NewAdjustment(card, vakSale, saleYear, left);
    a.RecordYear = card.DisposalDate.year();
    a.RecordMonth = card.DisposalDate.month();
    a.Percent = target;
    a.Amount = amount;
    // The suffix keeps this number apart from that of an annual correction for the same year.
    a.DocumentNumber = Format("KOR-91/%s/%d", card.InventoryNumber.trimmed(), saleYear) + QStringLiteral("/S");
    a.Description = Format("Korekta art. 91 ust. 4-6 - %s (%d/%d podatku za lata %d-%d)", SupplyText(card), left,
                           years, saleYear, endYear);
    result.append(a);
}

TVatAdjustments Article91Adjustments(const TFixedAsset& card, const TFixedAssetChanges& changes,
                                     const TFinalProportionFunc& finalProportion)
{
    TVatAdjustments result;
    const int years = VatAdjustmentYears(card);
    if (years == 0)
        return result;
    // The year of first use is the first of the period: use from 2022 over 5 years ends in 2026.
    const int endYear = card.UseDate.year() + years - 1;
    int saleYear = 0;
    int lastYear = endYear;
    if (card.DisposalDate.isValid()) {
        // A supply within the period leads to the one-off correction. Any other disposal only
        // shortens the annual ones, with the year of disposal still included.
        if (IsVatSupply(card) && card.DisposalDate.year() <= endYear)
            saleYear = card.DisposalDate.year();
        else
            lastYear = std::min(endYear, card.DisposalDate.year());
    }
    AnnualAdjustments(card, changes, years, lastYear, saleYear, finalProportion, result);
    if (saleYear != 0)
        SaleAdjustment(card, years, saleYear, endYear, result);
    return result;
}

} // namespace

QString TVatAdjustment::PeriodText() const { return Format("%.2d.%d", RecordMonth, RecordYear); }

TVatAdjustments ComputeVatAdjustments(const TFixedAsset& card, const TFixedAssetChanges& changes, bool isVehicle,
                                      const TFinalProportionFunc& finalProportion)
{
    const TFixedAsset c = card.Normalized();
    // A card with Id 0 has no id to select its changes by, so the list is taken as passed and must
    // hold only changes of this card.
    const TFixedAssetChanges own = c.Id != 0 ? ChangesOfAsset(changes, c.Id) : changes;
    return isVehicle ? VehicleVatAdjustments(c, own) : Article91Adjustments(c, own, finalProportion);
}

TVatAdjustments VehicleVatAdjustments(const TFixedAsset& card, const TFixedAssetChanges& changes)
{
    TVatAdjustments result;
    const int months = VehicleAdjustmentMonths(card);
    if (months == 0)
        return result;
    // The acquisition month is the first of the period. From March 2024, number 24290, 60 months
    // run to 24349, February 2029.
    const int first = VatMonthNumber(card.AcquisitionDate);
    const int last = first + months - 1;
    TFixedAssetChanges uses;
    for (const TFixedAssetChange& change : changes)
        if (change.Kind == fckVatUseChange)
            uses.append(change);
    // The changes must run by date because each is measured against the one before; those of the
    // same day keep their list order.
    std::stable_sort(uses.begin(), uses.end(),
                     [](const TFixedAssetChange& a, const TFixedAssetChange& b) { return a.Date < b.Date; });
    Money previous = card.VatDeductionPercent;
    const QString number = card.InventoryNumber.trimmed();
    for (const TFixedAssetChange& change : uses) {
        const int month = VatMonthNumber(change.Date);
        const bool counted = change.Date.isValid() && month >= first && month <= last &&
                             (!card.DisposalDate.isValid() || change.Date <= card.DisposalDate);
        // The month of the change counts as remaining. In the period above, a change in January
        // 2026 leaves 38 months; from 50 to 100 per cent with input VAT of 6,000.00 it gives 6,000
        // × 50 × 38 / 6,000 = 1,900.00.
        const int left = last - month + 1;
        const Money amount = counted ? CorrectionAmount(card.InputVat, left, change.Rate, previous, months) : Money();
        if (!amount.IsZero()) {
            TVatAdjustment a = NewAdjustment(card, vakVehicle, change.Date.year(), left);
            a.RecordYear = change.Date.year();
            a.RecordMonth = change.Date.month();
            a.Percent = change.Rate;
            a.Amount = amount;
            a.DocumentNumber = Format("KOR-90b/%s/%d-%.2d", number, change.Date.year(), change.Date.month());
            a.Description = Format(
                "Korekta art. 90b - zmiana wykorzystania pojazdu %s: odliczenie %s zamiast %s (%d/%d podatku)",
                card.Caption(), FormatPercentPl(change.Rate), FormatPercentPl(previous), left, months);
            result.append(a);
        }
        // Moves on even when no correction arose, so a change dated before the first month still
        // sets the share that the next one is compared with.
        previous = change.Rate;
    }
    return result;
}

bool IsVatVehicleAsset(const TFixedAsset& card, const TVehicles& vehicles)
{
    if (card.Kind == fakIntangible)
        return false;
    // A linked vehicle found in the list decides by its kind alone, whatever the card's symbol
    // says. Without a link, or when the list lacks that vehicle, the symbol decides.
    if (card.VehicleId != 0) {
        for (const TVehicle& vehicle : vehicles)
            if (vehicle.Id == card.VehicleId)
                return vehicle.Kind == vkPassengerCar || vehicle.Kind == vkVan || vehicle.Kind == vkMotorcycle;
    }
    return card.KstSymbol.trimmed().startsWith(QStringLiteral("741"));
}

int VatAdjustmentYears(const TFixedAsset& card)
{
    if (card.InputVat.Sign() <= 0 || !card.UseDate.isValid())
        return 0;
    // The limit belongs to the short period: a value of exactly 15,000.00 gives one year, for real
    // estate too.
    if (card.InitialValue <= VatAdjustmentValueLimit)
        return 1;
    return IsRealEstateAsset(card) ? kRealEstateYears : kYears;
}

int VehicleAdjustmentMonths(const TFixedAsset& card)
{
    if (card.InputVat.Sign() <= 0 || !card.AcquisitionDate.isValid())
        return 0;
    // Compares with the same limit, so exactly 15,000.00 gives 12 months.
    return card.InitialValue > VatAdjustmentValueLimit ? kVehicleMonths : kVehicleShortMonths;
}

bool IsRealEstateAsset(const TFixedAsset& card)
{
    if (card.Kind != fakTangible)
        return false;
    const QString symbol = card.KstSymbol.trimmed();
    // The test for an empty symbol must come first, as symbol[0] needs a character to read.
    return !symbol.isEmpty() && (symbol[0] == u'0' || symbol[0] == u'1' || symbol[0] == u'2');
}

Money VatDeductionPercentAt(const TFixedAsset& card, const TFixedAssetChanges& changes, const QDate& day)
{
    // Stays the result when no change of use is dated on or before the day. The list need not be
    // sorted, since the loop tracks the latest date itself.
    Money percent = card.VatDeductionPercent;
    QDate latest;
    for (const TFixedAssetChange& change : changes) {
        if (change.Kind != fckVatUseChange || !change.Date.isValid() || change.Date > day)
            continue;
        // of two changes on one day the later in the list wins
        if (!latest.isValid() || change.Date >= latest) {
            latest = change.Date;
            percent = change.Rate;
        }
    }
    return percent;
}

int VatAdjustmentCount(const TVatAdjustments& list) { return int(list.size()); }

Money VatAdjustmentTotal(const TVatAdjustments& list)
{
    Money sum;
    for (const TVatAdjustment& a : list)
        sum += a.Amount;
    return sum;
}

void AppendVatAdjustment(TVatAdjustments& list, const TVatAdjustment& adjustment) { list.append(adjustment); }

// Numbers months without a break at the turn of the year, so a difference is a count of months:
// December 2025 is 24311 and January 2026 is 24312.
int VatMonthNumber(const QDate& day) { return day.year() * 12 + day.month() - 1; }

} // namespace vendaro
