/*
 * Splits a purchase line into capital, interest, insurance and similar parts and works out how
 * much of its cost counts for a given vehicle. The vehicle is first turned into a rule for the
 * expense date; the parts come from the line itself or from Polish wording in its name. The cost
 * is then shared over the parts, each cut by the limits that apply to its kind, and the result
 * keeps the excluded amounts apart by reason. The note for the user is built from that same rule
 * and result, so the two must belong together.
 */
#include "purchases/invoices/PurchaseLineParts.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "base/TypedNumber.h"
#include "purchases/vehicles/Vehicle.h"

#include <QRegularExpression>
#include <cmath>

namespace vendaro {

namespace {

// The cache is per thread, so it needs no lock. Use the returned reference at once, because a
// later insert may move the entries. Patterns must come from a small fixed set, as nothing is ever
// removed.
const QRegularExpression& Caseless(const QString& pattern)
{
    // The few patterns of this unit, compiled once each.
    static thread_local QHash<QString, QRegularExpression> cache;
    auto it = cache.find(pattern);
    if (it == cache.end())
        it = cache.insert(pattern, QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption));
    return *it;
}

bool Matches(const QString& text, const QString& pattern)
{
    return Caseless(pattern).match(text).hasMatch();
}

} // namespace

TPurchaseVehicleCostRule TPurchaseVehicleCostRule::Neutral()
{
    return TPurchaseVehicleCostRule();
}

TPurchaseVehicleCostRule TPurchaseVehicleCostRule::FromVehicle(const TVehicle& vehicle, const QDate& expenseDate)
{
    const TVehicle v = NormalizeVehicle(vehicle);
    const TVehicleCostLimit limit = VehicleCostLimitAt(v, expenseDate);
    TPurchaseVehicleCostRule rule = Neutral();
    rule.VehicleName = v.Caption();
    rule.PitPercent = limit.PitPercent;
    rule.CapitalShare = limit.LimitShare;
    rule.CapitalNotCost = v.Ownership == voOwn || v.Ownership == voFinanceLease || v.Ownership == voPrivate;
    // Zero stands for no limit, so vehicles other than passenger cars skip the insurance cut.
    rule.InsuranceLimit = v.Kind == vkPassengerCar ? Money::FromInt(150000) : Money();
    rule.VehicleValue = v.Value;
    // Without a car value a capital limit cannot be turned into a share, and the user is told so.
    // Forms of ownership where capital is no cost at all do not need the value.
    rule.ValueMissing = limit.LimitAmount > Money() && v.Value.IsZero()
        && (v.Ownership == voOperatingLease || v.Ownership == voRental);
    return rule;
}

Money TPurchaseLinePartCost::Excluded() const
{
    return CapitalExcluded + InsuranceExcluded + UseExcluded;
}

// Amounts are summed, but one line with an assumed value or with capital is enough to mark the
// whole total.
void TPurchaseLinePartCost::Add(const TPurchaseLinePartCost& other)
{
    Cost += other.Cost;
    CapitalExcluded += other.CapitalExcluded;
    InsuranceExcluded += other.InsuranceExcluded;
    UseExcluded += other.UseExcluded;
    InsuredValueAssumed = InsuredValueAssumed || other.InsuredValueAssumed;
    HasCapital = HasCapital || other.HasCapital;
}

// Rounds halves away from zero, working on the magnitude so that both signs behave alike. The tiny
// addition makes up for binary fractions: 1.005 * 100 falls just under 100.5 and would otherwise
// give 1.00 instead of 1.01. The last factor turns grosze into raw Money units, 100 to a grosz.
Money RoundPartAmount(double value)
{
    const double sign = value < 0 ? -1.0 : 1.0;
    const double grosz = std::trunc(std::fabs(value) * 100 + 0.5 + 0.000000001);
    return Money::FromRaw(std::int64_t(sign * grosz) * 100);
}

QString PartMoneyText(Money amount)
{
    return FormatAmountPl(amount, 2);
}

QString PartPercentText(double share)
{
    QString text = QString::number(share * 100, 'f', 2);
    // Zeros are dropped only while the point is there, so "100.00" ends as "100" and not as "1".
    while (text.contains(u'.') && (text.endsWith(u'0') || text.endsWith(u'.')))
        text.chop(1);
    return text.replace(u'.', u',') + u'%';
}

bool TryParsePartAmount(const QString& text, Money& amount)
{
    const std::optional<Money> parsed = ParseTypedAmount(text, TTypedAmountRules{Money::Places});
    if (!parsed)
        return false;
    amount = *parsed;
    return true;
}

// The amount pattern is appended straight to the label, so a label with alternatives needs a
// non-capturing group, and a capturing one would shift the amount out of group 1. Non-breaking
// spaces become plain ones first, so that "1 234,56 zł" is read whole. On failure the amount must
// not be relied on.
bool TryFindLabelledAmount(const QString& text, const QString& labelPattern, Money& amount)
{
    QString plain = text;
    plain.replace(QChar(0x00A0), u' ');
    const QRegularExpressionMatch match =
        Caseless(labelPattern + QStringLiteral(R"(\s*:?\s*(-?\d[\d ]*(?:[.,]\d{1,2})?)\s*(?:PLN|zł))")).match(plain);
    return match.hasMatch() && TryParsePartAmount(match.captured(1), amount);
}

TPurchaseLineParts DetectLineParts(const QString& lineName, Money lineNet)
{
    TPurchaseLineParts parts;
    const QString name = lineName.trimmed();
    if (lineNet.IsZero() || name.isEmpty())
        return parts;

    Money capital;
    if (TryFindLabelledAmount(name, QStringLiteral("Kapita[łl]"), capital)) {
        Money interest, extras;
        if (!TryFindLabelledAmount(name, QStringLiteral("Odsetki"), interest))
            interest = Money();
        if (!TryFindLabelledAmount(name, QStringLiteral("Dodatki"), extras))
            extras = Money();
        // The labelled amounts are trusted only when they add up to the net exactly. Capital
        // 800.00 and interest 200.00 split a net of 1000.00, but on a net of 1230.00 the line gets
        // no parts.
        if (capital + interest + extras != lineNet)
            return parts;
        if (!capital.IsZero())
            parts.append(TPurchaseLinePart::Make(plpCapital, capital));
        if (!interest.IsZero())
            parts.append(TPurchaseLinePart::Make(plpInterest, interest));
        if (!extras.IsZero())
            parts.append(TPurchaseLinePart::Make(plpGap, extras));
        return parts;
    }
    // With no amounts in the name, the wording decides for the whole net: a name ending in "-
    // Kapitał", a first instalment or an initial fee is all capital.
    if (Matches(name, QStringLiteral(R"(-\s*Kapita[łl]\s*$)"))
        || Matches(name, QStringLiteral(R"(^Pierwsza\s+rata\b|op[łl]ata\s+wst[ęe]pna|czynsz\s+inicjalny)"))) {
        parts.append(TPurchaseLinePart::Make(plpCapital, lineNet));
        return parts;
    }
    if (Matches(name, QStringLiteral(R"(-\s*Odsetki\s*$)")))
        parts.append(TPurchaseLinePart::Make(plpInterest, lineNet));
    return parts;
}

TPurchaseLineParts PurchaseLineParts(const TPurchaseLine& line)
{
    return line.Parts.isEmpty() ? DetectLineParts(line.Name, line.Net) : line.Parts;
}

// The nets of the parts serve only as weights, so the amount may differ from their sum, for
// example when it includes undeducted VAT. For each part, its cost and its excluded amounts add up
// to its share. A line without parts counts in full.
TPurchaseLinePartCost ComputeLinePartCost(const TPurchaseLineParts& parts, Money amount,
                                          const TPurchaseVehicleCostRule& rule)
{
    TPurchaseLinePartCost result;
    if (parts.isEmpty()) {
        result.Cost = amount;
        return result;
    }
    QList<Money> weights;
    for (const TPurchaseLinePart& part : parts)
        weights.append(part.Net);
    const QList<Money> shares = AllocateProportionally(amount, weights);

    for (int i = 0; i < parts.size(); ++i) {
        const TPurchaseLinePart& part = parts[i];
        const Money s = shares[i];
        if (part.Kind == plpCapital) {
            result.HasCapital = true;
            Money cost = s;
            if (rule.CapitalNotCost)
                cost = Money();
            else if (rule.CapitalShare < 1)
                cost = RoundPartAmount(s.ToDouble() * rule.CapitalShare);
            result.CapitalExcluded += s - cost;
            result.Cost += cost;
            continue;
        }
        // Interest skips both the insurance limit and the percentage for running costs.
        if (part.Kind == plpInterest) {
            result.Cost += s;
            continue;
        }
        Money v = s;
        if (IsValueLimitedPart(part.Kind) && rule.InsuranceLimit > Money()) {
            Money base = part.InsuredValue;
            if (base.IsZero()) {
                base = rule.VehicleValue;
                result.InsuredValueAssumed = true;
            }
            // Only a value above the positive limit gets here, so the division is never by zero.
            // If the vehicle's value is missing too, nothing is cut.
            if (rule.InsuranceLimit < base) {
                const Money counted =
                    RoundPartAmount(s.ToDouble() * rule.InsuranceLimit.ToDouble() / base.ToDouble());
                result.InsuranceExcluded += s - counted;
                v = counted;
            }
        }
        // The percentage applies to what the insurance limit left. A share of 3000.00 with limit
        // 150000 and value 200000 counts as 2250.00, and 75% of that is 1687.50; 750.00 and 562.50
        // are excluded under separate reasons.
        if (rule.PitPercent < 100) {
            const Money counted = RoundPartAmount(v.ToDouble() * rule.PitPercent / 100);
            result.UseExcluded += v - counted;
            v = counted;
        }
        result.Cost += v;
    }
    return result;
}

QString LinePartsText(const TPurchaseLineParts& parts)
{
    QStringList items;
    for (const TPurchaseLinePart& part : parts) {
        QString item = PurchaseLinePartKindCaption(part.Kind) + u' ' + PartMoneyText(part.Net);
        if (IsValueLimitedPart(part.Kind) && part.InsuredValue > Money())
            item += QStringLiteral(" (suma ubezpieczenia ") + PartMoneyText(part.InsuredValue) + u')';
        items << item;
    }
    return items.join(QStringLiteral("; "));
}

QString LinePartCostNote(const TPurchaseVehicleCostRule& rule, const TPurchaseLinePartCost& result)
{
    QStringList items;
    if (!result.CapitalExcluded.IsZero())
        items << (rule.CapitalNotCost
                      ? Format(QStringLiteral("kapitał %s zł (spłata wartości - amortyzacja)"),
                               PartMoneyText(result.CapitalExcluded))
                      : Format(QStringLiteral("kapitał ponad limit wartości %s zł (w kosztach %s)"),
                               PartMoneyText(result.CapitalExcluded), PartPercentText(rule.CapitalShare)));
    if (!result.InsuranceExcluded.IsZero())
        items << Format(QStringLiteral("AC / GAP ponad limit %s zł - %s zł"), PartMoneyText(rule.InsuranceLimit),
                        PartMoneyText(result.InsuranceExcluded));
    if (!result.UseExcluded.IsZero())
        items << Format(QStringLiteral("%d%% wydatków na używanie (art. 23 ust. 1 pkt 46a) - poza kosztami %s zł"),
                        rule.PitPercent, PartMoneyText(result.UseExcluded));

    QString note;
    if (!items.isEmpty())
        note = Format(QStringLiteral("Samochód %s: poza kosztami %s zł - %s."), rule.VehicleName,
                      PartMoneyText(result.Excluded()), items.join(QStringLiteral("; ")))
                   .trimmed();
    // This remark and the next can appear even when nothing is excluded; trimming then removes
    // their leading space.
    if (result.InsuredValueAssumed)
        note = (note + QStringLiteral(" Bez sumy ubezpieczenia AC / GAP - przyjęto wartość samochodu z kartoteki."))
                   .trimmed();
    if (rule.ValueMissing && result.HasCapital && !rule.CapitalNotCost)
        note = (note + Format(QStringLiteral(" Samochód %s bez wartości w kartotece pojazdów - kapitał rat w całości "
                                             "(uzupełnij wartość netto z umowy)."),
                              rule.VehicleName))
                   .trimmed();
    return note;
}

// Word stems catch inflected forms such as "polisa" or "ubezpieczenie", while "rata" must end the
// word, so "ratalny" does not match.
bool LooksLikeVehicleFinanceLine(const QString& lineName)
{
    return Matches(lineName, QStringLiteral(R"(leasing|rata\b|polis|ubezpiecz|czynsz)"));
}

} // namespace vendaro
