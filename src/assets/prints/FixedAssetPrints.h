#pragma once
// The printouts of the fixed-asset register: the register of a year, the
// depreciation table of a year, the receipt-into-use card (OT) and the
// disposal card (LT). The callers hand in each card with its tax plan and
// changes; nothing here reads the database.
#include "assets/Depreciation.h"
#include "assets/FixedAsset.h"
#include "core/print/PrintDocument.h"
#include "masterdata/company/BusinessSuspension.h"

namespace vendaro {

struct TCompany;

// A card with its tax depreciation plan and its changes, as the caller prepared them.
struct TFixedAssetPlanned {
    TFixedAsset Asset;
    TDepreciationPlan Plan;
    TFixedAssetChanges Changes;

    static TFixedAssetPlanned Make(const TFixedAsset& asset, const TDepreciationPlan& plan,
                                   const TFixedAssetChanges& changes);
    // The plan's total of the year, plus the depreciation of the take-over year
    // booked before the program took the card over.
    Money YearAmount(int year) const;
    // Improvements and value corrections effective by December of the year, since acquisition.
    Money ValueChanges(int year) const;
};

using TFixedAssetPlannedList = QList<TFixedAssetPlanned>;

// "I" .. "XII".
const QStringList& RomanMonths();

// "Name (NIP 123-456-78-90)", the short name alone without a NIP.
QString AssetPrintCompanyHeader(const TCompany& company);

TPrintDocument AssetRegisterDocument(const TCompany& company, const TFixedAssetPlannedList& items, int year);
TPrintDocument DepreciationTableDocument(const TCompany& company, const TFixedAssetPlannedList& items, int year,
                                         const TBusinessSuspensions& suspensions);
// The months of the year in which a suspension stops depreciation, as runs:
// "I-II, IX"; empty when none.
QString SuspendedMonthsText(const TBusinessSuspensions& suspensions, int year);
TPrintDocument AssetReceiptDocument(const TCompany& company, const TFixedAssetPlanned& item);
// Raises EFixedAssetError for a card without a disposal date.
TPrintDocument AssetDisposalDocument(const TCompany& company, const TFixedAssetPlanned& item);

} // namespace vendaro
