#pragma once
// The tax register of fixed assets and intangible assets: a card, a change of a
// card and a disposal, with the small pure operations every part of the module
// shares: stored codes and captions, the cleaned copy of a card, the values
// depreciation starts from, the season, the VAT of a disposal and the one-line
// texts of lists and prints. No database, no windows.
#include "base/Exceptions.h"
#include "base/Money.h"
#include "masterdata/contractors/ContractorValidation.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace vendaro {

// The module's failure; the repository raises it with the message of a failed check.
VENDARO_EXCEPTION(EFixedAssetError, Exception);

enum TFixedAssetKind : unsigned char { fakTangible, fakIntangible };
enum TIntangibleKind : unsigned char { ikSoftware, ikFilmLicense, ikDevelopment, ikOther };
enum TAssetSource : unsigned char { asPurchase, asProduction, asDonation, asContribution, asDisclosure, asOther };
enum TDepreciationMethod : unsigned char {
    dmLinear, dmDegressive, dmIndividual, dmOneOffLowValue, dmOneOffDeMinimis, dmOneOffNew, dmNone
};
enum TIndividualBasis : unsigned char { ibNone, ibUsed, ibImproved, ibForeignInvestment };
enum TDepreciationFrequency : unsigned char { dfMonthly, dfQuarterly, dfYearly };
enum TDisposalKind : unsigned char {
    dkNone, dkSale, dkLiquidation, dkShortage, dkDonation, dkWithdrawal, dkOther, dkReturn
};
enum TFixedAssetChangeKind : unsigned char { fckImprovement, fckValueCorrection, fckRateChange, fckVatUseChange };

// The field a window focuses for a validation result (not stored).
enum TFixedAssetField : unsigned char {
    fafNone, fafInventoryNumber, fafName, fafKst, fafIntangibleKind, fafAcquisitionDate, fafUseDate, fafEntryDate,
    fafDocument, fafValue, fafBusinessUse, fafMethod, fafRate, fafCoefficient, fafIndividual, fafOneOffAmount,
    fafVehicle, fafOpening, fafDisposal, fafNotes, fafSeason, fafVat,
};

// One card. Percentages and rates hold the number of per cent (50 is 50%);
// a null date is "no date".
struct TFixedAsset {
    int Id = 0; // 0 until saved
    int CompanyId = 0;
    TFixedAssetKind Kind = fakTangible;
    QString InventoryNumber;
    QString Name;
    QString KstSymbol; // empty for an intangible
    TIntangibleKind IntangibleKind = ikSoftware;
    QDate AcquisitionDate;
    QDate UseDate;
    QDate EntryDate;
    QString Document;
    TAssetSource Source = asPurchase;
    int PurchaseInvoiceId = 0;
    Money InitialValue;
    Money BusinessUsePercent; // 0 stands for 100
    TDepreciationMethod Method = dmLinear;
    Money Rate; // for the one-off methods: the rate of the rest
    Money Coefficient;
    int IndividualMonths = 0;
    TIndividualBasis IndividualBasis = ibNone;
    bool ShortBuilding = false;
    int YearsUsedBefore = 0; // -1 when unknown
    TDepreciationFrequency Frequency = dfMonthly;
    Money OneOffAmount; // 0: the whole business value
    int VehicleId = 0;
    Money CostLimit; // 0: no limit
    Money OpeningAccumulated;
    Money OpeningYearDepreciation;
    QDate DisposalDate; // null while the asset is held
    TDisposalKind DisposalKind = dkNone;
    QString DisposalReason;
    bool DisposalVatExempt = false;
    Money DisposalValue;
    QString DisposalVatRate;
    Money DisposalVat;
    int DisposalInvoiceId = 0;
    int DisposalVatEntryId = 0;
    int SeasonMonths = 0; // bit 0 January .. bit 11 December; 0 when not seasonal
    Money InputVat;
    Money VatDeductionPercent;
    bool VatProportion = false;
    int ProjectId = 0;
    QString Notes;
    int Version = 0;
    QDateTime CreatedAt;
    QDateTime ModifiedAt;

    bool operator==(const TFixedAsset&) const = default;

    static TFixedAsset New(int companyId, TFixedAssetKind kind, const QDate& day);
    // The cleaned copy that the checks, the plan and the save compute from.
    TFixedAsset Normalized() const;

    bool IsDisposed() const;
    bool IsDisposedAt(const QDate& day) const;
    bool DisposalHasVat() const;
    bool HasDeductedInputVat() const;
    QString InternalDocumentNumber() const;

    Money BusinessValue() const;
    QDate FirstDepreciationMonth() const;
    Money OneOffPart() const;

    bool IsSeasonal() const;
    bool InSeason(int month) const;
    int SeasonMonthCount() const;
    QString SeasonText() const;

    QString Caption() const;
    QString MethodText() const;
    QString DisposalText() const;
};
using TFixedAssets = QList<TFixedAsset>;

struct TFixedAssetChange {
    int Id = 0;
    int AssetId = 0;
    QDate Date;
    TFixedAssetChangeKind Kind = fckImprovement;
    Money Amount; // improvement (above 0) or correction of the initial value (either sign)
    Money Rate;   // new depreciation rate, or the new deducted share of input VAT
    QString Description;
    QString Document;
    QDateTime CreatedAt;

    bool operator==(const TFixedAssetChange&) const = default;

    // The first day of the month from which the change acts.
    QDate EffectiveMonth() const;
    QString Text() const;
};
using TFixedAssetChanges = QList<TFixedAssetChange>;

// One disposal as the KPiR posting and the disposal lists see it.
struct TFixedAssetDisposal {
    int AssetId = 0;
    QString InventoryNumber;
    QString Name;
    QDate Date;
    TDisposalKind Kind = dkNone;
    QString Reason;
    Money NetValue;           // not yet depreciated at disposal
    Money DeductibleNetValue; // the part of NetValue within the vehicle cost limit
    Money ReturnedCosts;      // return to the seller: depreciation already in costs
    Money Value;
    QString VatRate;
    Money Vat;
    int InvoiceId = 0;
    int VatEntryId = 0;

    bool operator==(const TFixedAssetDisposal&) const = default;
};
using TFixedAssetDisposals = QList<TFixedAssetDisposal>;

struct TFixedAssetValidationResult {
    TStatusKind Kind = skSuccess;
    TFixedAssetField Field = fafNone;
    QString Message;

    static TFixedAssetValidationResult Make(TStatusKind kind, TFixedAssetField field, const QString& message);
    static TFixedAssetValidationResult Error(TFixedAssetField field, const QString& message);
    bool IsError() const { return Kind == skError; }
};

// Stored codes: ordinal + 1, except the individual basis and the disposal kind,
// stored as the bare ordinal. A code outside the range raises EArgumentOutOfRangeError.
int FixedAssetKindCode(TFixedAssetKind value);
int IntangibleKindCode(TIntangibleKind value);
int AssetSourceCode(TAssetSource value);
int DepreciationMethodCode(TDepreciationMethod value);
int IndividualBasisCode(TIndividualBasis value);
int DepreciationFrequencyCode(TDepreciationFrequency value);
int DisposalKindCode(TDisposalKind value);
int FixedAssetChangeKindCode(TFixedAssetChangeKind value);

TFixedAssetKind FixedAssetKindFromCode(int code);
TIntangibleKind IntangibleKindFromCode(int code);
TAssetSource AssetSourceFromCode(int code);
TDepreciationMethod DepreciationMethodFromCode(int code);
TIndividualBasis IndividualBasisFromCode(int code);
TDepreciationFrequency DepreciationFrequencyFromCode(int code);
TDisposalKind DisposalKindFromCode(int code);
TFixedAssetChangeKind FixedAssetChangeKindFromCode(int code);

QString FixedAssetKindCaption(TFixedAssetKind value);
QString IntangibleKindCaption(TIntangibleKind value);
QString AssetSourceCaption(TAssetSource value);
QString DepreciationMethodCaption(TDepreciationMethod value);
QString IndividualBasisCaption(TIndividualBasis value);
QString DepreciationFrequencyCaption(TDepreciationFrequency value);
QString DisposalKindCaption(TDisposalKind value);
QString FixedAssetChangeKindCaption(TFixedAssetChangeKind value);

// The shortest depreciation period of an intangible kind, in months.
int IntangibleKindMinMonths(TIntangibleKind kind);
bool IsOneOffMethod(TDepreciationMethod method);
bool MethodUsesRate(TDepreciationMethod method);
// A sale, a donation or a withdrawal: the disposal has a price or a market value.
bool DisposalKindHasValue(TDisposalKind kind);
bool DisposalKindIsFreeTransfer(TDisposalKind kind);

// "23", "8", "5", "0 KR", "zw".
QStringList DisposalVatRates();
bool IsDisposalVatRate(const QString& rate);
// "zw" as is, "0 KR" as "0%", any other rate followed by "%".
QString DisposalVatRateCaption(const QString& rate);
// Value × whole rate / 100, grosz halves away from zero; 0 for "0 KR", "zw" and empty.
Money DisposalVatAmount(Money value, const QString& rate);

void AppendFixedAsset(TFixedAssets& list, const TFixedAsset& asset);
void AppendFixedAssetChange(TFixedAssetChanges& list, const TFixedAssetChange& change);
TFixedAssetChanges ChangesOfAsset(const TFixedAssetChanges& changes, int assetId);
// The improvements and value corrections acting in the day's month.
Money ImprovementsUntil(const TFixedAssetChanges& changes, const QDate& day);
// The months from `from` to `to` (1..12), wrapping from December to January; 0
// when either is outside 1..12.
int SeasonMonthsMask(int from, int to);
// The first day of the day's month; null for null.
QDate MonthStart(const QDate& day);

} // namespace vendaro
