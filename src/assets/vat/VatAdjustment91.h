#pragma once
// The corrections of deducted input VAT that a fixed asset needs in the years
// after it is put to use: the annual correction when the taxed share differs
// from the share deducted at purchase, the one-off correction for the rest of
// the period at a sale or other supply, and for vehicles the correction when
// their use changes. Computes only; reads and writes nothing.
#include "assets/FixedAsset.h"
#include "purchases/vehicles/Vehicle.h"

#include <functional>

namespace vendaro {

enum TVatAdjustmentKind : unsigned char { vakAnnual, vakSale, vakVehicle };

struct TVatAdjustment {
    int AssetId = 0;
    TVatAdjustmentKind Kind = vakAnnual;
    int Year = 0;  // the year corrected, of the sale, or of the change of use
    int Years = 0; // 1 (annual), years left with the sale's, months left with the change's
    int RecordYear = 0;
    int RecordMonth = 0;
    Money Percent; // deducted share after the correction (100 = full)
    Money Amount;  // above 0: more VAT deducted; below 0: VAT to return
    QString Description;
    QString DocumentNumber;

    bool operator==(const TVatAdjustment&) const = default;
    // "01.2026".
    QString PeriodText() const;
};
using TVatAdjustments = QList<TVatAdjustment>;

// The final deduction proportion of a year in whole per cent; negative when the year has none.
using TFinalProportionFunc = std::function<int(int year)>;

// The value up to which an asset is corrected over one year (12 months for a vehicle).
inline const Money VatAdjustmentValueLimit = Money::FromRaw(150000000);

// The corrections of one card in the order computed; `finalProportion` may be empty.
TVatAdjustments ComputeVatAdjustments(const TFixedAsset& card, const TFixedAssetChanges& changes, bool isVehicle,
                                      const TFinalProportionFunc& finalProportion);
// The corrections of a vehicle whose use changes.
TVatAdjustments VehicleVatAdjustments(const TFixedAsset& card, const TFixedAssetChanges& changes);
bool IsVatVehicleAsset(const TFixedAsset& card, const TVehicles& vehicles);
// Years of the correction period; 0 when nothing is corrected.
int VatAdjustmentYears(const TFixedAsset& card);
// Months of the vehicle correction period; 0 when nothing is corrected.
int VehicleAdjustmentMonths(const TFixedAsset& card);
bool IsRealEstateAsset(const TFixedAsset& card);
// The deducted share on the day: the card's, or the latest change of use by then.
Money VatDeductionPercentAt(const TFixedAsset& card, const TFixedAssetChanges& changes, const QDate& day);

int VatAdjustmentCount(const TVatAdjustments& list);
Money VatAdjustmentTotal(const TVatAdjustments& list);
void AppendVatAdjustment(TVatAdjustments& list, const TVatAdjustment& adjustment);
// year × 12 + month − 1 of the day.
int VatMonthNumber(const QDate& day);

} // namespace vendaro
