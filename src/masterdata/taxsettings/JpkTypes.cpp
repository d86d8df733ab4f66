/*
 * Holds the arithmetic of the JPK amount set and the conversions between its enums and their
 * codes, names and editor choices. Several conversions compute from enum ordinals, so the
 * declaration order in the header is part of their logic. Parsing reuses the functions that
 * produce the texts, which keeps both directions in step.
 */
#include "masterdata/taxsettings/JpkTypes.h"

#include <cmath>

#include "base/Exceptions.h"
#include "base/Format.h"

namespace vendaro {

void TJpkAmounts::Add(const TJpkAmounts& other)
{
    // Summed for every entry of a month or quarter: plain additions, and
    // Money's own (which reports the overflow) only when one overflows.
    for (std::size_t i = 0; i < Values.size(); ++i) {
        std::int64_t sum;
        // The builtin reports overflow without changing Values[i], so Money's operator starts from
        // the original amounts. A sum of exactly INT64_MIN fits but has no positive counterpart,
        // and it takes that path too.
        if (__builtin_add_overflow(Values[i].Raw(), other.Values[i].Raw(), &sum) || sum == INT64_MIN)
            Values[i] += other.Values[i];
        else
            Values[i] = Money::FromRaw(sum);
    }
}

bool TJpkAmounts::IsEmpty() const
{
    // Looks at each field, not at a total: K_10 = 100 with K_11 = -100 is not empty.
    for (const Money& value : Values)
        if (!value.IsZero())
            return false;
    return true;
}

Money TJpkAmounts::OutputTax() const
{
    Money sum;
    for (TJpkField f : {jf16, jf18, jf20, jf24, jf26, jf28, jf30, jf32, jf33, jf34})
        sum += GetValue(f);
    // These three reduce the tax: K_20 = 230 and K_35 = 30 give 200.
    return sum - GetValue(jf35) - GetValue(jf36) - GetValue(jf360);
}

Money TJpkAmounts::InputTax() const
{
    Money sum;
    for (TJpkField f : {jf41, jf43, jf44, jf45, jf46, jf47})
        sum += GetValue(f);
    return sum;
}

int JpkKsefMarkerCode(TJpkKsefMarker marker)
{
    // Saved codes depend on the enum order; inserting a marker in the middle would change the
    // meaning of stored entries.
    return int(marker) + 1;
}

bool TryJpkKsefMarkerFromCode(int code, TJpkKsefMarker& marker)
{
    // The upper bound follows the last enumerator, so a marker added after it must replace it
    // here. On false, marker is left as it was.
    if (code < 1 || code > int(jkmOtherDocument) + 1)
        return false;
    marker = TJpkKsefMarker(code - 1);
    return true;
}

QString JpkKsefMarkerElement(TJpkKsefMarker marker)
{
    switch (marker) {
    case jkmKsefNumber: return QStringLiteral("NrKSeF");
    case jkmOffline: return QStringLiteral("OFF");
    case jkmOutsideKsef: return QStringLiteral("BFK");
    case jkmOtherDocument: return QStringLiteral("DI");
    }
    return {};
}

QString JpkPurchaseDocumentCode(TJpkPurchaseDocument document)
{
    switch (document) {
    case jpdNone: return {};
    case jpdCashMethod: return QStringLiteral("MK");
    case jpdFlatRateFarmer: return QStringLiteral("VAT_RR");
    case jpdInternal: return QStringLiteral("WEW");
    }
    return {};
}

TJpkPurchaseDocument JpkPurchaseDocumentFromCode(const QString& code)
{
    const QString text = code.trimmed();
    // The code of jpdNone is empty, so blank input matches it first. A new mark must be added to
    // this list to be recognised.
    for (TJpkPurchaseDocument d : {jpdNone, jpdCashMethod, jpdFlatRateFarmer, jpdInternal})
        if (text.compare(JpkPurchaseDocumentCode(d), Qt::CaseInsensitive) == 0)
            return d;
    throw EArgumentOutOfRangeError(Format(QStringLiteral("Nieznane oznaczenie dowodu zakupu: %s."), code));
}

QString JpkFieldName(TJpkField field)
{
    // jf10 to jf36 have ordinals 0 to 26: jf16 is 6 and gives K_16. K_360 and the margins break
    // the sequence and are named one by one.
    if (field <= jf36)
        return QStringLiteral("K_%1").arg(10 + int(field));
    switch (field) {
    case jf360: return QStringLiteral("K_360");
    case jfSalesMargin: return QStringLiteral("SprzedazVAT_Marza");
    case jfPurchaseMargin: return QStringLiteral("ZakupVAT_Marza");
    default: break;
    }
    // jf40 has ordinal 29, so jf44 with 33 gives 40 + 33 - 29 = 44.
    if (field >= jf40 && field <= jf47)
        return QStringLiteral("K_%1").arg(40 + int(field) - int(jf40));
    return {};
}

bool TryJpkFieldOf(const QString& name, TJpkField& field)
{
    const QString text = name.trimmed();
    for (int i = 0; i < JpkFieldCount; ++i)
        if (text.compare(JpkFieldName(TJpkField(i)), Qt::CaseInsensitive) == 0) {
            field = TJpkField(i);
            return true;
        }
    return false;
}

QStringList KsefMarkerChoices()
{
    // The order is a contract with the two functions below, which work with the positions 0, 1 and
    // 2.
    return {QStringLiteral("KSeF"), QStringLiteral("bez KSeF"), QStringLiteral("inny dokument")};
}

int KsefMarkerChoiceIndex(TJpkKsefMarker marker)
{
    switch (marker) {
    case jkmKsefNumber:
    case jkmOffline: return 0;
    case jkmOutsideKsef: return 1;
    case jkmOtherDocument: return 2;
    }
    return 1;
}

TJpkKsefMarker KsefMarkerFromChoice(int index, const QString& ksefNumber)
{
    switch (index) {
    // Undoes the merging of two markers into choice 0: the presence of a number tells them apart.
    case 0: return ksefNumber.trimmed().isEmpty() ? jkmOffline : jkmKsefNumber;
    case 2: return jkmOtherDocument;
    default: return jkmOutsideKsef;
    }
}

Money TJpkAmounts::RoundCents(double amount)
{
    // The tolerance points away from zero, so -0.005 rounds like 0.005.
    const double magnitude = std::floor((std::fabs(amount) + 1e-7) * 100.0 + 0.5);
    // For 2.675 the magnitude is floor(268.00001) = 268 grosze, and times 100 this is the raw
    // 26800, in ten-thousandths. The amount must be finite and fit the integer, or the cast is
    // undefined.
    const Money cents = Money::FromRaw(std::int64_t(magnitude) * 100);
    return amount < 0 ? -cents : cents;
}

} // namespace vendaro
