/*
 * Works out the tax treatment of a company vehicle: how much of its value and running costs counts
 * for income tax, how much VAT is deductible, the Polish texts that explain both, and the check of
 * a vehicle's data. The rule functions start from NormalizeVehicle, which drops settings that do
 * not fit the kind or ownership, so they accept a record as typed. VehicleCostLimitAt derives the
 * limit and percentages, VehicleVatDeductionAt narrows the VAT percentage by the VAT-26 date, and
 * the texts and the validation build on these two.
 */
#include "purchases/vehicles/Vehicle.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"

#include <QRegularExpression>

namespace vendaro {

namespace {

const int RegistrationMaxLength = 15;
const int TextMaxLength = 50;
const int NotesMaxLength = 1000;
// Expenses up to this many days before the VAT-26 date still count as covered.
const int Vat26Days = 7;
// Exclusive bound in g/km: 49 is low emission, 50 is not.
const int LowEmissionBound = 50;
// Limit dates before 1 January of this year fall under the previous rules.
const int NewRulesYear = 2026;

// This table and the three after it are indexed by the enum value, so their order must follow the
// enums. An entry missing at the end gives an empty caption, one missing in the middle shifts the
// captions after it.
const char16_t* const KindCaptions[] = {
    u"Samochód osobowy",
    u"Samochód ciężarowy / dostawczy do 3,5 t",
    u"Samochód ciężarowy powyżej 3,5 t",
    u"Motocykl lub motorower",
    u"Inny pojazd (np. ciągnik rolniczy, maszyna)",
};

const char16_t* const PowertrainCaptions[] = {
    u"Benzyna",
    u"Olej napędowy (diesel)",
    u"Benzyna + LPG",
    u"Gaz ziemny (CNG / LNG)",
    u"Hybryda (HEV - bez ładowania z sieci)",
    u"Hybryda plug-in (PHEV)",
    u"Elektryczny (BEV)",
    u"Wodorowy (ogniwa paliwowe)",
};

const char16_t* const OwnershipCaptions[] = {
    u"Własny - środek trwały firmy",
    u"Leasing finansowy - środek trwały firmy",
    u"Leasing operacyjny",
    u"Najem lub dzierżawa",
    u"Prywatny - poza ewidencją środków trwałych",
};

const char16_t* const UseCaptions[] = {
    u"Mieszany - także do celów prywatnych",
    u"Wyłącznie w działalności (VAT-26, ewidencja przebiegu)",
};

// N is taken from the table itself, so the bound follows when a caption is added. An index outside
// the table gives an empty text, not an error.
template <std::size_t N>
QString CaptionAt(const char16_t* const (&table)[N], int index)
{
    return index >= 0 && index < int(N) ? QString::fromUtf16(table[index]) : QString();
}

// Codes run from 1 to count and map to enum values from 0, the reverse of the functions that add
// 1. Any other code throws; the message must hold one %d for it.
template <typename E>
E FromCode(int code, int count, const char16_t* message)
{
    if (code < 1 || code > count)
        throw EArgumentOutOfRangeError(Format(QString::fromUtf16(message), code));
    return E(code - 1);
}

// Removes the characters with codes up to 32 at both ends.
QString TrimControl(const QString& text)
{
    // Text made of blanks alone ends with begin equal to end and gives an empty string. The
    // no-break space has code 160 and stays, so NormalizeRegistrationNumber has to remove it
    // itself.
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

const Money ValueMax = Money::FromRaw(999999999900); // 99 999 999,99

TVehicleValidationResult Error(TVehicleField field, const QString& message)
{
    return {skError, field, message};
}

TVehicleValidationResult Warning(TVehicleField field, const QString& message)
{
    return {skWarning, field, message};
}

// An invalid date means the field was left empty and passes; a required date has to be tested
// separately. The reference day itself is still allowed.
bool DateOutOfRange(const QDate& date, const QDate& reference)
{
    return date.isValid() && (date.year() < 1900 || date > reference);
}

// "0.00" of a share in percent, with a decimal comma.
QString PercentFixed(double share)
{
    return QString::number(share * 100, 'f', 2).replace(u'.', u',');
}

// "0.##" of a share in percent, with a decimal comma.
QString PercentShort(double share)
{
    QString text = QString::number(share * 100, 'f', 2);
    // Zeros are cut only while a point is left, so 62.50 becomes 62.5 and 75.00 becomes 75, but
    // 100 keeps its zeros. The point must therefore be replaced by the comma after this loop, not
    // before.
    while (text.contains(u'.') && (text.endsWith(u'0') || text.endsWith(u'.')))
        text.chop(1);
    return text.replace(u'.', u',');
}

// Limits of the car's value in whole zloty; vlNone gives zero, which VehicleCostLimitAt reads as
// no limit to apply.
Money LimitAmountOf(TVehicleLimitKind kind)
{
    switch (kind) {
    case vlZeroEmission: return Money::FromInt(225000);
    case vlLowEmission:
    case vlPreviousRules: return Money::FromInt(150000);
    case vlStandard: return Money::FromInt(100000);
    case vlNone: break;
    }
    return {};
}

} // namespace

// ---- codes and captions ------------------------------------------------------------------------

int VehicleKindCode(TVehicleKind value) { return int(value) + 1; }
int VehiclePowertrainCode(TVehiclePowertrain value) { return int(value) + 1; }
int VehicleOwnershipCode(TVehicleOwnership value) { return int(value) + 1; }
int VehicleUseCode(TVehicleUse value) { return int(value) + 1; }

TVehicleKind VehicleKindFromCode(int code)
{
    // The count comes from the last enumerator; a kind added after vkOther would be refused until
    // this line names it. The three functions below work the same way.
    return FromCode<TVehicleKind>(code, int(vkOther) + 1, u"Nieznany rodzaj pojazdu: %d.");
}

TVehiclePowertrain VehiclePowertrainFromCode(int code)
{
    return FromCode<TVehiclePowertrain>(code, int(vpHydrogen) + 1, u"Nieznany rodzaj napędu: %d.");
}

TVehicleOwnership VehicleOwnershipFromCode(int code)
{
    return FromCode<TVehicleOwnership>(code, int(voPrivate) + 1, u"Nieznana forma władania pojazdem: %d.");
}

TVehicleUse VehicleUseFromCode(int code)
{
    return FromCode<TVehicleUse>(code, int(vuBusinessOnly) + 1, u"Nieznany sposób wykorzystania pojazdu: %d.");
}

QString VehicleKindCaption(TVehicleKind value) { return CaptionAt(KindCaptions, int(value)); }
QString VehiclePowertrainCaption(TVehiclePowertrain value) { return CaptionAt(PowertrainCaptions, int(value)); }
QString VehicleOwnershipCaption(TVehicleOwnership value) { return CaptionAt(OwnershipCaptions, int(value)); }
QString VehicleUseCaption(TVehicleUse value) { return CaptionAt(UseCaptions, int(value)); }

QString VehicleEnergyText(TVehiclePowertrain value)
{
    switch (value) {
    case vpPetrol:
    case vpDiesel:
    case vpLpg:
    case vpCng:
    case vpHybrid: return QStringLiteral("paliwo");
    case vpPlugInHybrid: return QStringLiteral("paliwo i ładowanie");
    case vpElectric: return QStringLiteral("ładowanie");
    case vpHydrogen: return QStringLiteral("wodór");
    }
    return {};
}

// The label follows what the value means: for an operating lease or a rental it is net plus the
// VAT that cannot be deducted, the sum VehicleValueForLimit computes.
QString VehicleValueCaption(TVehicleOwnership value)
{
    switch (value) {
    case voOwn:
    case voFinanceLease: return QStringLiteral("Cena zakupu / wartość początkowa");
    case voOperatingLease:
    case voRental: return QStringLiteral("Wartość do limitu (netto + VAT nieodliczony)");
    case voPrivate: return QStringLiteral("Wartość samochodu");
    }
    return {};
}

// Kinds to which the 50% VAT rule can apply. The others deduct 100% without conditions, and
// NormalizeVehicle clears PrivateUseExcluded for them because it would change nothing.
bool IsVatLimitedVehicleKind(TVehicleKind kind)
{
    return kind == vkPassengerCar || kind == vkVan || kind == vkMotorcycle;
}

bool IsZeroEmissionPowertrain(TVehiclePowertrain powertrain)
{
    return powertrain == vpElectric || powertrain == vpHydrogen;
}

bool HasTractionBattery(TVehiclePowertrain powertrain)
{
    return powertrain == vpHybrid || powertrain == vpPlugInHybrid || IsZeroEmissionPowertrain(powertrain);
}

bool IsFixedAssetOwnership(TVehicleOwnership ownership)
{
    return ownership == voOwn || ownership == voFinanceLease;
}

bool IsLeaseOrRentalOwnership(TVehicleOwnership ownership)
{
    return ownership == voOperatingLease || ownership == voRental;
}

// A finance lease is a fixed asset for the value limit and can still be paid by direct debit, so
// it belongs both here and in IsFixedAssetOwnership.
bool IsDirectDebitOwnership(TVehicleOwnership ownership)
{
    return ownership == voFinanceLease || IsLeaseOrRentalOwnership(ownership);
}

// ---- record helpers --------------------------------------------------------------------------

QString TVehicle::Caption() const
{
    const QString makeModel = (Make.trimmed() + u' ' + Model.trimmed()).trimmed();
    return (RegistrationNumber.trimmed() + u' ' + makeModel).trimmed();
}

bool TVehicle::IsUsedAt(const QDate& date) const
{
    // Both ends count as days of use, and an invalid UsedTo means the use has not ended. An
    // invalid date sorts before every valid one in Qt, so it lies outside a period that has a
    // start.
    return date >= UsedFrom && (!UsedTo.isValid() || date <= UsedTo);
}

bool TVehicle::HasDirectDebit() const
{
    // The ownership is tested again because the record may not have been through NormalizeVehicle,
    // which clears the flag.
    return DirectDebit && IsDirectDebitOwnership(Ownership);
}

bool TVehicle::UsedFromIsDefault() const
{
    // True when the start date says nothing of its own: it is missing, equals the day the record
    // was created, or belongs to a fixed asset without an acquisition date.
    return !UsedFrom.isValid() || (CreatedAt.isValid() && UsedFrom == CreatedAt.date())
        || (IsFixedAssetOwnership(Ownership) && !AcquisitionDate.isValid());
}

QDate TVehicle::LimitDate(const QDate& date) const
{
    // Leases and rentals are judged by the date passed in, or by today if there is none, so the
    // limit can change during a contract. Other vehicles keep the day of acquisition, or else the
    // start of use, whatever date is passed in; the result is invalid if both are missing.
    if (IsLeaseOrRentalOwnership(Ownership))
        return date.isValid() ? date : Clock::Today();
    return AcquisitionDate.isValid() ? AcquisitionDate : UsedFrom;
}

TVehicle NewVehicle(int companyId, const QDate& date)
{
    TVehicle vehicle;
    vehicle.CompanyId = companyId;
    vehicle.UsedFrom = date;
    return vehicle;
}

QString NormalizeRegistrationNumber(const QString& text)
{
    QString result;
    for (QChar c : TrimControl(text)) {
        if (c == u' ' || c == u'-' || c == QChar(0x00A0))
            continue;
        // Only a to z are upper-cased. Polish letters stay as typed and are then refused by the
        // pattern in ValidateVehicle. For example po 12-345 becomes PO12345.
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
        result.append(c);
    }
    return result;
}

// Works on a copy and clears what the kind or ownership rules out, so a setting left from an
// earlier choice cannot influence a result. Running it twice gives the same record, which lets the
// rule functions call each other with records already normalised.
TVehicle NormalizeVehicle(const TVehicle& vehicle)
{
    TVehicle v = vehicle;
    v.RegistrationNumber = NormalizeRegistrationNumber(v.RegistrationNumber);
    v.Vin = NormalizeRegistrationNumber(v.Vin);
    v.Make = TrimControl(v.Make);
    v.Model = TrimControl(v.Model);
    v.ContractNumber = TrimControl(v.ContractNumber);
    v.Notes = TrimControl(v.Notes);
    if (!IsVatLimitedVehicleKind(v.Kind))
        v.PrivateUseExcluded = false;
    if (!IsDirectDebitOwnership(v.Ownership))
        v.DirectDebit = false;
    // Net value belongs to leases and rentals; clearing it keeps the net plus VAT suffix out of
    // VehicleLimitText for other cars.
    if (!IsLeaseOrRentalOwnership(v.Ownership))
        v.NetValue = Money();
    return v;
}

bool IsValidVin(const QString& text)
{
    // The letters I, O and Q do not occur in a VIN. Lower-case letters fail too, so the text has
    // to be normalised first.
    static const QRegularExpression pattern(QStringLiteral("^[A-HJ-NPR-Z0-9]{17}$"));
    return pattern.match(text).hasMatch();
}

void AppendVehicle(TVehicles& list, const TVehicle& vehicle)
{
    list.append(vehicle);
}

// Returns the first match, or -1 if the id is absent. An id of 0 is searched for like any other,
// so a caller for whom 0 means none has to test it first.
int VehicleIndexOf(const TVehicles& list, int id)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].Id == id)
            return i;
    return -1;
}

int VehiclesInUseCount(const TVehicles& list, const QDate& date)
{
    int count = 0;
    for (const TVehicle& v : list)
        if (v.IsUsedAt(date))
            ++count;
    return count;
}

int ZeroEmissionVehiclesInUseCount(const TVehicles& list, const QDate& date)
{
    int count = 0;
    for (const TVehicle& v : list)
        if (v.IsUsedAt(date) && IsZeroEmissionPowertrain(v.Powertrain))
            ++count;
    return count;
}

// ---- rules ---------------------------------------------------------------------------------------

TVehicleCostLimit VehicleCostLimitAt(const TVehicle& vehicle, const QDate& date)
{
    const TVehicle v = NormalizeVehicle(vehicle);
    TVehicleCostLimit limit;
    // A value limit is worked out for passenger cars that are not held as private property. Other
    // vehicles keep a zero LimitAmount and with it a full share.
    if (v.Kind == vkPassengerCar && v.Ownership != voPrivate) {
        const QDate limitDate = v.LimitDate(date);
        // The order matters: zero emission holds in any year, the year decides next, and CO2 is
        // looked at only under the new rules. An emission of 0 means not given and falls to the
        // standard limit, the lowest one; 1 to 49 gives the low-emission limit.
        if (IsZeroEmissionPowertrain(v.Powertrain))
            limit.LimitKind = vlZeroEmission;
        else if (limitDate.isValid() && limitDate.year() < NewRulesYear)
            limit.LimitKind = vlPreviousRules;
        else if (v.Co2Emission >= 1 && v.Co2Emission < LowEmissionBound)
            limit.LimitKind = vlLowEmission;
        else
            limit.LimitKind = vlStandard;
        limit.LimitAmount = LimitAmountOf(limit.LimitKind);
    }
    limit.LimitShare = 1.0;
    // A car worth 160 000 with a limit of 100 000 gets 0.625. Without a limit, or with a value
    // within it, the share stays 1, so a value of 0 does not reach the division.
    if (limit.LimitAmount > Money() && v.Value > limit.LimitAmount)
        limit.LimitShare = double(limit.LimitAmount.Raw()) / double(v.Value.Raw());

    // PrivateUseExcluded gives 100% without further duties, while business-only use gives it on
    // condition of VAT-26 and the mileage log. The percentage here follows the declared use;
    // whether VAT-26 covers a given expense is tested in VehicleVatDeductionAt.
    if (!IsVatLimitedVehicleKind(v.Kind) || v.PrivateUseExcluded) {
        limit.VatPercent = 100;
    } else if (v.Use == vuBusinessOnly) {
        limit.VatPercent = 100;
        limit.MileageRequired = true;
        limit.Vat26Required = true;
    } else {
        limit.VatPercent = 50;
    }

    // Income tax restricts passenger cars alone: 20% for a private car, which is tested first and
    // so wins over business-only use, 75% for mixed use and 100% otherwise.
    if (v.Kind != vkPassengerCar)
        limit.PitPercent = 100;
    else if (v.Ownership == voPrivate)
        limit.PitPercent = 20;
    else if (v.Use == vuBusinessOnly || v.PrivateUseExcluded)
        limit.PitPercent = 100;
    else
        limit.PitPercent = 75;
    return limit;
}

Money VehicleValueForLimit(Money netValue, int vatDeductionPercent)
{
    // The percentage of VAT that cannot be deducted, held within 0 to 100. With net 100 000 and
    // 50% deducted, half of the 23% adds 11 500 and the result is 111 500.
    const int p = std::clamp(100 - vatDeductionPercent, 0, 100);
    // net x 23 % x p / 100 in grosze, halves away from zero
    const __int128 scaled = __int128(netValue.Raw()) * 23 * p; // ten-thousandths x 10 000
    // The divisor is 10 000 for the two percentages times 100 to get from ten-thousandths to
    // grosze. Net 0,05 with p = 50 gives 500 x 23 x 50 = 575 000, which is 0 grosze and a rest of
    // 575 000, rounded up to 1 grosz. The rest of a negative amount is negative in C++, hence the
    // second test.
    __int128 grosz = scaled / 1000000;
    const __int128 rest = scaled % 1000000;
    if (rest >= 500000)
        ++grosz;
    else if (rest <= -500000)
        --grosz;
    return netValue + Money::FromRaw(std::int64_t(grosz) * 100);
}

int VehicleVatDeductionAt(const TVehicle& vehicle, const QDate& expenseDate)
{
    const TVehicle v = NormalizeVehicle(vehicle);
    // An empty date is enough, because VatPercent and Vat26Required do not depend on it.
    const TVehicleCostLimit limit = VehicleCostLimitAt(v, QDate());
    // VAT-26 filed on 10 March covers expenses from 3 March; one of 2 March gives 50. Without a
    // filing date a business-only vehicle gets 50 for every expense, and an invalid expense date
    // gives 50 as well.
    if (limit.Vat26Required && (!v.Vat26Date.isValid() || v.Vat26Date.addDays(-Vat26Days) > expenseDate))
        return 50;
    return limit.VatPercent;
}

QString VehicleMoneyText(Money amount)
{
    return FormatIntegerPl(RoundToZloty(amount).Raw() / Money::Scale) + QStringLiteral(" zł");
}

QString VehicleVatDeductionText(const TVehicle& vehicle, const QDate& expenseDate)
{
    // The tests follow the order in VehicleCostLimitAt, so the text states the same percentage as
    // VehicleVatDeductionAt. Strings passed through Format write %% for one percent sign, plain
    // literals a single %; moving a text from one form to the other needs that changed.
    const TVehicle v = NormalizeVehicle(vehicle);
    if (!IsVatLimitedVehicleKind(v.Kind))
        return Format(QStringLiteral("100%% - %s bez ograniczenia odliczenia (art. 86a ustawy o VAT)"),
                      VehicleKindCaption(v.Kind).toLower());
    if (v.PrivateUseExcluded)
        return QStringLiteral("100% - konstrukcja wyklucza użytek prywatny (art. 86a ust. 4 pkt 2 ustawy o VAT)");
    if (v.Use != vuBusinessOnly)
        return QStringLiteral("50% - użytek mieszany (art. 86a ust. 1 ustawy o VAT)");
    // At this point 100 requires a filed VAT-26, so the date printed is valid.
    if (VehicleVatDeductionAt(v, expenseDate) == 100)
        return Format(QStringLiteral("100%% - wyłącznie w działalności (VAT-26 z %s, ewidencja przebiegu)"),
                      FormatDatePl(v.Vat26Date));
    if (v.Vat26Date.isValid())
        return Format(QStringLiteral("50%% - wydatek sprzed zgłoszenia VAT-26 z %s (art. 86a ust. 12 ustawy o VAT)"),
                      FormatDatePl(v.Vat26Date));
    return QStringLiteral(
        "50% - pojazd wyłącznie w działalności, ale bez złożonego VAT-26 (uzupełnij datę w kartotece pojazdów)");
}

QString VehicleLimitText(const TVehicle& vehicle)
{
    const TVehicle v = NormalizeVehicle(vehicle);
    // With no date a lease is judged by today's limit, an owned car by its acquisition.
    const TVehicleCostLimit limit = VehicleCostLimitAt(v, QDate());
    if (limit.LimitKind == vlNone)
        return QStringLiteral("nie dotyczy - bez limitu wartości");
    // Value 0 counts as not given; without this test it would be reported as lying within the
    // limit.
    if (v.Value.IsZero())
        return Format(QStringLiteral("podaj wartość - limit %s"), VehicleMoneyText(limit.LimitAmount));
    QString suffix;
    if (v.NetValue > Money() && v.NetValue != v.Value)
        suffix = Format(QStringLiteral(" = netto %s + VAT nieodliczony %s"), VehicleMoneyText(v.NetValue),
                        VehicleMoneyText(v.Value - v.NetValue));
    if (limit.LimitShare < 1)
        return Format(QStringLiteral("%s%% (limit %s / wartość %s%s)"), PercentFixed(limit.LimitShare),
                      VehicleMoneyText(limit.LimitAmount), VehicleMoneyText(v.Value), suffix);
    return Format(QStringLiteral("100%% - wartość %s%s w limicie %s"), VehicleMoneyText(v.Value), suffix,
                  VehicleMoneyText(limit.LimitAmount));
}

QString VehicleTaxNotes(const TVehicle& vehicle)
{
    const TVehicle v = NormalizeVehicle(vehicle);
    const TVehicleCostLimit limit = VehicleCostLimitAt(v, QDate());
    QStringList lines;
    const QString limitText = VehicleMoneyText(limit.LimitAmount);

    // The first line is a headline naming the limit and its ground, plus a tail with the effect on
    // costs. Each tail starts with its own punctuation, so a headline must end without any.
    if (limit.LimitKind != vlNone) {
        QString headline;
        switch (limit.LimitKind) {
        case vlZeroEmission:
            headline = Format(QStringLiteral("Samochód %s - limit %s (art. 23 ust. 1 pkt 4 lit. a ustawy o PIT)"),
                              v.Powertrain == vpHydrogen ? QStringLiteral("napędzany wodorem")
                                                         : QStringLiteral("elektryczny"),
                              limitText);
            break;
        case vlLowEmission:
            headline = Format(QStringLiteral("Emisja CO2 %d g/km (poniżej %d g/km) - limit %s"), v.Co2Emission,
                              LowEmissionBound, limitText);
            break;
        case vlStandard:
            headline = v.Co2Emission == 0
                ? Format(QStringLiteral("Brak emisji CO2 w danych - przyjęto limit %s"), limitText)
                : Format(QStringLiteral("Emisja CO2 %d g/km (%d g/km lub więcej) - limit %s"), v.Co2Emission,
                         LowEmissionBound, limitText);
            break;
        case vlPreviousRules:
            // Leases come here by the date of the expense, owned cars by the date of acquisition
            // or start of use, as LimitDate tells them apart.
            headline = IsLeaseOrRentalOwnership(v.Ownership)
                ? Format(QStringLiteral("Raty i opłaty przed %d rokiem - limit %s (przepisy dotychczasowe)"),
                         NewRulesYear, limitText)
                : Format(QStringLiteral("Nabycie przed %d rokiem - limit %s (przepisy dotychczasowe)"), NewRulesYear,
                         limitText);
            break;
        case vlNone: break;
        }
        QString costNoun;
        if (v.Ownership == voOperatingLease)
            costNoun = QStringLiteral("części rat leasingu spłacającej wartość samochodu (odsetki w całości)");
        else if (v.Ownership == voRental)
            costNoun = QStringLiteral("opłat z umowy najmu");
        else
            costNoun = QStringLiteral("odpisów amortyzacyjnych");
        QString tail;
        if (v.Value.IsZero())
            tail = QStringLiteral(" - podaj wartość samochodu, aby wyliczyć część kosztów.");
        else if (limit.LimitShare < 1)
            tail = Format(QStringLiteral(": wartość %s, do kosztów %s%% %s."), VehicleMoneyText(v.Value),
                          PercentShort(limit.LimitShare), costNoun);
        else
            tail = Format(QStringLiteral(": wartość %s mieści się w limicie - %s w całości w kosztach."),
                          VehicleMoneyText(v.Value), costNoun);
        lines << headline + tail;
    } else if (v.Kind == vkPassengerCar && v.Ownership == voPrivate) {
        lines << QStringLiteral("Samochód prywatny poza ewidencją środków trwałych - bez amortyzacji.");
    }

    // This 150 000 is a fixed bound for the insurance line and does not follow the car's own
    // limit, so a zero-emission car gets it as well.
    if (v.Kind == vkPassengerCar)
        lines << Format(QStringLiteral("Składka AC i GAP - w proporcji %s do wartości samochodu z polisy (art. 23 ust. 1 "
                                       "pkt 47); OC, NNW i assistance - bez limitu wartości."),
                        VehicleMoneyText(Money::FromInt(150000)));

    // The cases come in the order of VehicleVatDeductionText, but no expense date is involved: a
    // business-only vehicle is shown with 100% and the conditions it has to meet.
    if (!IsVatLimitedVehicleKind(v.Kind))
        lines << Format(QStringLiteral("VAT: odliczenie 100%% - %s nie podlega ograniczeniu art. 86a ustawy o VAT."),
                        VehicleKindCaption(v.Kind).toLower());
    else if (v.PrivateUseExcluded)
        lines << QStringLiteral("VAT: odliczenie 100% - konstrukcja wyklucza użytek prywatny (art. 86a ust. 4 pkt 2 "
                                "ustawy o VAT), bez VAT-26 i ewidencji przebiegu.");
    else if (v.Use == vuBusinessOnly)
        lines << QStringLiteral("VAT: odliczenie 100% - pojazd wyłącznie w działalności: ")
                + (v.Vat26Date.isValid()
                       ? Format(QStringLiteral("VAT-26 złożony %s"), FormatDatePl(v.Vat26Date))
                       : Format(QStringLiteral("złóż VAT-26 w ciągu %d dni od pierwszego wydatku"), Vat26Days))
                + QStringLiteral(" i prowadź ewidencję przebiegu.");
    else
        lines << QStringLiteral(
            "VAT: odliczenie 50% od wydatków na pojazd (użytek mieszany, art. 86a ust. 1 ustawy o VAT).");

    const QString energy = VehicleEnergyText(v.Powertrain);
    if (limit.PitPercent == 20)
        lines << Format(QStringLiteral("PIT: wydatki na używanie (%s, naprawy, OC) - 20%% (art. 23 ust. 1 pkt 46a "
                                       "lit. b ustawy o PIT)."),
                        energy);
    else if (limit.PitPercent == 75)
        lines << Format(QStringLiteral("PIT: wydatki na używanie (%s, naprawy, OC) - 75%% (użytek mieszany, art. 23 "
                                       "ust. 1 pkt 46a lit. a ustawy o PIT)."),
                        energy);
    else
        lines << Format(QStringLiteral("PIT: wydatki na używanie (%s, naprawy, OC) - w całości%s."), energy,
                        v.Kind == vkPassengerCar && limit.MileageRequired ? QStringLiteral(" (z ewidencją przebiegu)")
                                                                          : QString());

    if (v.UsedTo.isValid())
        lines << Format(QStringLiteral("Pojazd używany w firmie do %s."), FormatDatePl(v.UsedTo));
    return lines.join(QStringLiteral("\r\n"));
}

TVehicleValidationResult ValidateVehicle(const TVehicle& vehicle, const QDate& referenceDate)
{
    // Validation stops at the first finding and names its field. Errors come before warnings, so a
    // warning means that the record passed every error test. Upper bounds on past dates use the
    // reference date, or today when it is invalid.
    const QDate reference = referenceDate.isValid() ? referenceDate : Clock::Today();
    const TVehicle v = NormalizeVehicle(vehicle);

    // The pattern accepts 2 to 15 letters or digits and is applied to the normalised number, so
    // blanks and hyphens typed by the user do not matter.
    static const QRegularExpression registration(QStringLiteral("^[A-Z0-9]{2,%1}$").arg(RegistrationMaxLength));
    if (v.RegistrationNumber.isEmpty())
        return Error(vfRegistrationNumber, QStringLiteral("Podaj numer rejestracyjny pojazdu."));
    if (!registration.match(v.RegistrationNumber).hasMatch())
        return Error(vfRegistrationNumber, QStringLiteral("Numer rejestracyjny może zawierać tylko litery (bez polskich "
                                                          "znaków) i cyfry, np. PO 12345."));
    if (v.Make.isEmpty())
        return Error(vfMake, QStringLiteral("Podaj markę pojazdu."));
    if (v.Make.size() > TextMaxLength)
        return Error(vfMake, Format(QStringLiteral("Marka może mieć najwyżej %d znaków."), TextMaxLength));
    if (v.Model.size() > TextMaxLength)
        return Error(vfModel, Format(QStringLiteral("Model może mieć najwyżej %d znaków."), TextMaxLength));
    if (!v.Vin.isEmpty() && !IsValidVin(v.Vin))
        return Error(vfVin, QStringLiteral("Numer VIN ma 17 znaków - cyfry i litery bez I, O i Q."));
    // Year 0 means not given; the year after the reference year is still accepted.
    if (v.ProductionYear != 0 && (v.ProductionYear < 1900 || v.ProductionYear > reference.year() + 1))
        return Error(vfProductionYear, QStringLiteral("Rok produkcji jest niepoprawny."));
    if (DateOutOfRange(v.FirstRegistrationDate, reference))
        return Error(vfFirstRegistration, QStringLiteral("Data pierwszej rejestracji jest niepoprawna."));
    if (v.FirstRegistrationDate.isValid() && v.ProductionYear != 0
        && v.FirstRegistrationDate.year() < v.ProductionYear)
        return Error(vfFirstRegistration,
                     QStringLiteral("Pierwsza rejestracja nie może być wcześniejsza niż rok produkcji."));
    if (v.GrossWeight < 0 || v.GrossWeight > 60000)
        return Error(vfGrossWeight, QStringLiteral("Dopuszczalna masa całkowita jest niepoprawna."));
    // The weight has to agree with the kind on both sides of 3500 kg: 3500 still belongs to a van,
    // 3501 does not. The kind decides whether VAT is limited, so a wrong choice would change the
    // tax result. A weight of 0 means not given.
    if (v.GrossWeight > 3500 && IsVatLimitedVehicleKind(v.Kind))
        return Error(vfGrossWeight,
                     Format(QStringLiteral("Dopuszczalna masa całkowita %d kg przekracza 3,5 t - wybierz rodzaj „%s”."),
                            v.GrossWeight, VehicleKindCaption(vkTruck)));
    if (v.GrossWeight >= 1 && v.GrossWeight <= 3500 && v.Kind == vkTruck)
        return Error(vfGrossWeight, Format(QStringLiteral("Dopuszczalna masa całkowita %d kg nie przekracza 3,5 t - "
                                                          "wybierz rodzaj „%s”."),
                                           v.GrossWeight, VehicleKindCaption(vkVan)));
    // This test and the next come before the general ranges, so a zero-emission vehicle gets the
    // message that explains why the field must be empty.
    if (IsZeroEmissionPowertrain(v.Powertrain) && v.EngineCapacity != 0)
        return Error(vfEngineCapacity, Format(QStringLiteral("Pojazd z napędem „%s” nie ma silnika spalinowego - "
                                                             "pojemność skokowa musi być pusta."),
                                              VehiclePowertrainCaption(v.Powertrain)));
    if (IsZeroEmissionPowertrain(v.Powertrain) && v.Co2Emission != 0)
        return Error(vfCo2Emission,
                     Format(QStringLiteral("Pojazd z napędem „%s” nie emituje CO2 - pole emisji musi być puste."),
                            VehiclePowertrainCaption(v.Powertrain)));
    if (v.EngineCapacity < 0 || v.EngineCapacity > 20000)
        return Error(vfEngineCapacity, QStringLiteral("Pojemność skokowa silnika jest niepoprawna."));
    if (v.EnginePower < 0 || v.EnginePower > 2000)
        return Error(vfEnginePower, QStringLiteral("Moc silnika jest niepoprawna."));
    if (v.Co2Emission < 0 || v.Co2Emission > 1000)
        return Error(vfCo2Emission, QStringLiteral("Emisja CO2 jest niepoprawna."));
    if (!v.BatteryCapacity.IsZero() && !HasTractionBattery(v.Powertrain))
        return Error(vfBatteryCapacity, QStringLiteral("Pojemność baterii trakcyjnej podaje się tylko dla pojazdów "
                                                       "elektrycznych, wodorowych i hybrydowych."));
    if (v.BatteryCapacity < Money() || v.BatteryCapacity > Money::FromInt(500))
        return Error(vfBatteryCapacity, QStringLiteral("Pojemność baterii jest niepoprawna."));
    // Required, unlike the other dates: IsUsedAt needs a start, and LimitDate falls back on it
    // when there is no acquisition date.
    if (!v.UsedFrom.isValid())
        return Error(vfUsedFrom, QStringLiteral("Podaj datę, od której pojazd jest używany w firmie."));
    if (v.UsedFrom.year() < 1900)
        return Error(vfUsedFrom, QStringLiteral("Data rozpoczęcia używania jest niepoprawna."));
    if (v.UsedTo.isValid() && v.UsedTo < v.UsedFrom)
        return Error(vfUsedTo, QStringLiteral("Koniec używania nie może być wcześniejszy niż jego początek."));
    if (DateOutOfRange(v.AcquisitionDate, reference))
        return Error(vfAcquisitionDate, QStringLiteral("Data nabycia (zawarcia umowy) jest niepoprawna."));
    if (v.Value < Money() || v.Value > ValueMax)
        return Error(vfValue, QStringLiteral("Wartość samochodu jest niepoprawna."));
    if (v.NetValue < Money() || v.NetValue > ValueMax)
        return Error(vfNetValue, QStringLiteral("Wartość netto z umowy jest niepoprawna."));
    if (DateOutOfRange(v.Vat26Date, reference))
        return Error(vfVat26Date, QStringLiteral("Data złożenia VAT-26 jest niepoprawna."));
    if (v.ContractNumber.size() > TextMaxLength)
        return Error(vfContractNumber,
                     Format(QStringLiteral("Numer umowy może mieć najwyżej %d znaków."), TextMaxLength));
    if (v.Notes.size() > NotesMaxLength)
        return Error(vfNotes, Format(QStringLiteral("Uwagi mogą mieć najwyżej %d znaków."), NotesMaxLength));

    const TVehicleCostLimit limit = VehicleCostLimitAt(v, QDate());
    if (v.Ownership == voPrivate && v.Use == vuBusinessOnly)
        return Warning(vfOwnership, QStringLiteral("Samochód prywatny spoza ewidencji środków trwałych zwykle nie jest "
                                                   "używany wyłącznie w działalności - sprawdź formę władania."));
    // While this date is missing, VehicleVatDeductionAt gives 50 for the vehicle.
    if (limit.Vat26Required && !v.Vat26Date.isValid())
        return Warning(vfVat26Date, Format(QStringLiteral("Złóż VAT-26 w ciągu %d dni od pierwszego wydatku na pojazd i "
                                                          "prowadź ewidencję przebiegu - inaczej odliczysz 50%% VAT."),
                                           Vat26Days));
    // For a lease the net value is the field to fill, since the value for the limit is net plus
    // the VAT that cannot be deducted; otherwise the value itself is asked for.
    if (limit.LimitKind != vlNone && v.Value.IsZero()) {
        const bool lease = IsLeaseOrRentalOwnership(v.Ownership);
        return Warning(lease ? vfNetValue : vfValue,
                       Format(QStringLiteral("Uzupełnij pole „%s” - od wartości zależy, jaka część %s trafi do kosztów "
                                             "(limit %s)."),
                              lease ? QStringLiteral("Wartość netto z umowy") : VehicleValueCaption(v.Ownership),
                              lease ? QStringLiteral("rat (spłaty wartości)") : QStringLiteral("odpisów"),
                              VehicleMoneyText(limit.LimitAmount)));
    }
    // Cars under the previous rules and zero-emission cars have another LimitKind and are not
    // asked, because CO2 would not change their limit.
    if (limit.LimitKind == vlStandard && v.Co2Emission == 0)
        return Warning(vfCo2Emission,
                       QStringLiteral("Podaj emisję CO2 z dowodu rejestracyjnego (pole V.7) - bez niej przyjęto limit "
                                      "100 000 zł; emisja poniżej 50 g/km daje limit 150 000 zł."));
    return {skSuccess, vfNone, QStringLiteral("Dane pojazdu poprawne.")};
}

} // namespace vendaro
