#pragma once
// Statutory indicators: rates and amounts that change by law (mileage, per
// diems, ZUS, interest, income tax, VAT thresholds, wages). Each has a fixed
// code and a dated series of values; the definitions are built into the program.
#include "base/Exceptions.h"
#include "base/Format.h"
#include "base/Money.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <vector>

namespace vendaro {

VENDARO_EXCEPTION(EIndicatorError, Exception);

enum TIndicatorGroup {
    igMileageRates,
    igMileageLimits,
    igDomesticAllowances,
    igZusRates,
    igZusBases,
    igStatutoryInterest,
    igTaxArrearsInterest,
    igIncomeTaxRates,
    igDeductibleCosts,
    igVatThresholds,
    igMinimumWage,
    igAverageWage,
};
inline constexpr int IndicatorGroupCount = igAverageWage + 1;

enum TIndicatorUnit { iuAmount, iuPercent, iuRatePerKm, iuKilometers };

// Stored as the ordinal plus one: 1 catalogue, 2 manual.
enum TIndicatorSource { isCatalog, isManual };

struct TIndicatorDefinition {
    QString Code;        // upper case, e.g. ZUS_EMERYTALNA
    TIndicatorGroup Group = igMileageRates;
    QString Name;        // the caption
    TIndicatorUnit UnitKind = iuAmount;
    QString LegalBasis;  // the provision it comes from
    bool Optional = false; // may have no value at all

    static TIndicatorDefinition Make(const QString& code, TIndicatorGroup group, const QString& name,
                                     TIndicatorUnit unit, const QString& legalBasis, bool optional);
};
using TIndicatorDefinitions = std::vector<TIndicatorDefinition>;

// The index of the first definition whose code equals the normalised code, case ignored; -1 when none.
int IndexOfIndicator(const TIndicatorDefinitions& definitions, const QString& code);

struct TIndicatorValue {
    int Id = 0;
    QString Code;
    QDate ValidFrom;     // applies until the next value of the same code
    Money Value;         // in the indicator's unit; a percentage as percent (19.52)
    TIndicatorSource Source = isCatalog;
    QString LegalAct;    // at most 200 characters
    QString EnteredBy;   // at most 100 characters
    QDateTime EnteredAt;

    // Code normalised, LegalAct and EnteredBy trimmed.
    TIndicatorValue Normalized() const;
    // The value with its unit ("19,52%"); without a definition "#,##0.00##".
    QString ValueText() const;
    // "Name: value od yyyy-mm-dd".
    QString Description() const;
    // The first failing rule; true when the message is empty.
    bool Validate(QString& message) const;
};
using TIndicatorValues = std::vector<TIndicatorValue>;

// The module's number format: a decimal comma and a space between thousands.
const TFormatSettings& IndicatorFormatSettings();

QString IndicatorGroupCaption(TIndicatorGroup group);
QString IndicatorGroupLegalText(TIndicatorGroup group);
QString IndicatorGroupCalculationText(TIndicatorGroup group);

QString IndicatorUnitSymbol(TIndicatorUnit unit);
QString IndicatorUnitValueText(TIndicatorUnit unit, Money value);
Money IndicatorUnitMaxValue(TIndicatorUnit unit);

int IndicatorSourceCode(TIndicatorSource source);
// Raises EIndicatorError for a code other than 1 and 2.
TIndicatorSource IndicatorSourceFromCode(int code);
QString IndicatorSourceCaption(TIndicatorSource source);

// Every space removed, trimmed, upper case.
QString NormalizeIndicatorCode(const QString& text);

// The value of the code in force on the day: the latest ValidFrom on or before
// it (the earlier of two with one date); false with an empty value when none.
bool TryFindIndicatorValue(const TIndicatorValues& values, const QString& code, const QDate& day,
                           TIndicatorValue& value);

QDate IndicatorCatalogStart(); // 2025-01-01
QDate IndicatorMinDate();      // 1990-01-01
QDate IndicatorMaxDate();      // 2099-12-31

// All built-in definitions, built anew on every call, in their fixed order.
TIndicatorDefinitions BuiltInDefinitions();
TIndicatorDefinitions DefinitionsOfGroup(TIndicatorGroup group);
bool TryGetIndicatorDefinition(const QString& code, TIndicatorDefinition& definition);
// The built-in definition of a code (case ignored) where it stays, nullptr
// when there is none: the look-up of TryGetIndicatorDefinition without a copy.
const TIndicatorDefinition* FindIndicatorDefinition(const QString& code);

// --- built-in values from IndicatorCatalogStart on ---

TIndicatorValues BuiltInValues();
void AddCatalogValue(TIndicatorValues& values, const QString& code, const QDate& day, Money value,
                     const QString& legalAct);
// The values derived from one central-bank rate (percentages).
void AddStatutoryInterest(TIndicatorValues& values, const QDate& day, Money referenceRate, const QString& note);
void AddCommercialInterest(TIndicatorValues& values, const QDate& day, Money referenceRate, const QString& note);
void AddTaxArrearsInterest(TIndicatorValues& values, const QDate& day, Money lombardRate, const QString& note);

} // namespace vendaro
