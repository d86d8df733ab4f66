/*
 * Handles versioned VAT settings: it normalises and compares records, turns enums into stored
 * codes and captions, and finds the version in force on a date. Comparison works on normalised
 * copies, so the records passed in stay unchanged. The lookups return array positions, not ids.
 */
#include "masterdata/taxsettings/VatSettings.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "core/WorkingDays.h"

namespace vendaro {

TVatSettings TVatSettings::Normalized() const
{
    TVatSettings r = *this;
    if (!r.ValidFrom.isNull())
        r.ValidFrom = FirstDayOfMonth(r.ValidFrom);
    r.TaxOfficeCode = r.TaxOfficeCode.trimmed();
    r.UnlockReason = r.UnlockReason.trimmed();
    // The notice and registration dates are kept for exempt payers too; the period and the cash
    // method alone are forced.
    if (r.Status != vpsActive) {
        r.Period = vpMonthly;
        r.CashMethod = false;
    }
    return r;
}

QString TVatSettings::JpkName() const
{
    return IsActiveVatPayer() ? VatPeriodJpkName(Period) : QString();
}

// Two exempt records that differ just in period or cash method count as equal, since normalising
// levels both. A change of the unlock reason is not a difference.
bool TVatSettings::DiffersFrom(const TVatSettings& other) const
{
    const TVatSettings a = Normalized();
    const TVatSettings b = other.Normalized();
    return a.ValidFrom != b.ValidFrom || a.Status != b.Status || a.Period != b.Period
        || a.CashMethod != b.CashMethod || a.CashMethodNoticeDate != b.CashMethodNoticeDate
        || a.VatRegistrationDate != b.VatRegistrationDate || a.TaxOfficeCode != b.TaxOfficeCode;
}

// An invalid date leaves ValidFrom null, so IsSet() answers false for the new record.
TVatSettings NewVatSettings(int companyId, const QDate& date)
{
    TVatSettings r;
    r.CompanyId = companyId;
    r.ValidFrom = date.isValid() ? FirstDayOfMonth(date) : QDate();
    r.Status = vpsActive;
    r.Period = vpMonthly;
    return r;
}

// Codes start at 1 and enum values at 0, so the order of the enum fixes the codes:
// vpsExemptObjective is 2 and gives 3.
int VatStatusCode(TVatPayerStatus status) { return int(status) + 1; }

TVatPayerStatus VatStatusFromCode(int code)
{
    // The check comes before the cast, so a code out of range never becomes an enum value.
    if (code < 1 || code > 3)
        throw EArgumentOutOfRangeError(Format("Nieznany status podatnika VAT: %d.", code));
    return TVatPayerStatus(code - 1);
}

QString VatStatusCaption(TVatPayerStatus status)
{
    switch (status) {
    case vpsActive: return QStringLiteral("Czynny podatnik VAT");
    case vpsExemptSubjective: return QStringLiteral("Zwolniony podmiotowo (art. 113)");
    case vpsExemptObjective: return QStringLiteral("Zwolniony przedmiotowo");
    }
    return QString();
}

int VatPeriodCode(TVatPeriod period) { return int(period) + 1; }

TVatPeriod VatPeriodFromCode(int code)
{
    if (code < 1 || code > 2)
        throw EArgumentOutOfRangeError(Format("Nieznany okres rozliczeniowy VAT: %d.", code));
    return TVatPeriod(code - 1);
}

QString VatPeriodCaption(TVatPeriod period)
{
    return period == vpQuarterly ? QStringLiteral("Kwartalny") : QStringLiteral("Miesięczny");
}

QString VatPeriodJpkName(TVatPeriod period)
{
    return period == vpQuarterly ? QStringLiteral("JPK_V7K") : QStringLiteral("JPK_V7M");
}

int TVatSettingsArrayHelper::IndexOf(const TVatSettingsArray& array, int id)
{
    for (int i = 0; i < array.size(); ++i)
        if (array[i].Id == id)
            return i;
    return -1;
}

int TVatSettingsArrayHelper::IndexAt(const TVatSettingsArray& array, const QDate& date, int idToSkip)
{
    int best = -1;
    for (int i = 0; i < array.size(); ++i) {
        const TVatSettings& v = array[i];
        if (idToSkip != 0 && v.Id == idToSkip)
            continue;
        // Versions without a start date, or starting after the date, cannot be in force on it.
        if (v.ValidFrom.isNull() || v.ValidFrom > date)
            continue;
        // With versions from 1 January and 1 April, 15 March finds January and 1 April finds
        // April. The strict comparison keeps the earlier entry on a tie.
        if (best < 0 || v.ValidFrom > array[best].ValidFrom)
            best = i;
    }
    return best;
}

} // namespace vendaro
