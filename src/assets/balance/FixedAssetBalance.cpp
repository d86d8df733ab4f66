/*
 * Turns stored codes into depreciation methods and event kinds, cleans and checks plans and
 * events, and reads totals out of a calculated result. A plan passes through NormalizedBalancePlan
 * before it is checked, so values its method does not use are cleared rather than refused. The
 * checks hand back a Polish message, or an empty text when all is well, while the two functions
 * that decode stored codes throw. Event and unit lists are filtered, sorted and summed by small
 * helpers that the month-by-month calculation also uses. Nothing here keeps state between calls.
 */
#include "assets/balance/FixedAssetBalance.h"

#include "assets/DepreciationRecords.h"
#include "base/Format.h"
#include "base/MulDiv.h"
#include "base/PolishText.h"

#include <algorithm>

namespace vendaro {

namespace {

// Shared upper limit for a plan's own initial value, an event's amount and the planned number of
// units; the limit itself still passes.
const Money kMaxAmount = Money::Parse(u"999999999.99");
// Applies to the plan's notes and to an event's description, both measured after trimming; QString
// counts UTF-16 units.
constexpr int kNotesMax = 500;
constexpr int kDocumentMax = 100;
constexpr int kMaxCoefficient = 3;

bool ValidMonth(int month) { return month >= 1 && month <= 12; }

// The decimals of a fixed text without their trailing zeros (and the comma when none stay).
QString DropTrailingZeros(QString text, int keep)
{
    const int comma = int(text.indexOf(u','));
    // Without a comma the zeros belong to the whole number, so "100" must come back untouched.
    if (comma < 0)
        return text;
    // At least `keep` decimals survive: "1,2500" with keep 0 gives "1,25", while "2,00" with keep
    // 1 stops at "2,0".
    while (text.size() > comma + 1 + keep && text.endsWith(u'0'))
        text.chop(1);
    // With keep 0 all decimals can go, as in "3,0000", and the comma left behind goes too.
    if (text.endsWith(u','))
        text.chop(1);
    return text;
}

} // namespace

// ---- stored codes and captions ----------------------------------------------------------------

int BalanceMethodCode(TBalanceMethod method) { return int(method) + 1; }

TBalanceMethod BalanceMethodOfCode(int code)
{
    // The upper bound hangs on bmNone being the last enumerator: a method added after it would be
    // refused here, and one inserted before it would shift the codes already stored.
    if (code < 1 || code > int(bmNone) + 1)
        throw EFixedAssetBalanceError(Format("Nieznana metoda amortyzacji bilansowej: %d.", code));
    return TBalanceMethod(code - 1);
}

QString BalanceMethodText(TBalanceMethod method)
{
    switch (method) {
    case bmTax: return QStringLiteral("Jak w planie podatkowym");
    case bmLinear: return QStringLiteral("Liniowa");
    case bmDegressive: return QStringLiteral("Degresywna");
    case bmOneOff: return QStringLiteral("Jednorazowa");
    case bmUnits: return QStringLiteral("Naturalna (jednostki)");
    default: break;
    }
    return QStringLiteral("Bez amortyzacji");
}

int BalanceEventKindCode(TBalanceEventKind kind) { return int(kind) + 1; }

TBalanceEventKind BalanceEventKindOfCode(int code)
{
    // bekReversal must stay the last kind, for the same reason as bmNone among the methods.
    if (code < 1 || code > int(bekReversal) + 1)
        throw EFixedAssetBalanceError(Format("Nieznany rodzaj zdarzenia planu bilansowego: %d.", code));
    return TBalanceEventKind(code - 1);
}

QString BalanceEventKindText(TBalanceEventKind kind)
{
    return kind == bekReversal ? QStringLiteral("Rozwiązanie odpisu aktualizującego")
                               : QStringLiteral("Odpis aktualizujący");
}

// ---- the plan --------------------------------------------------------------------------------

TFixedAssetBalancePlan NewBalancePlan(int assetId)
{
    // Starts in the form NormalizedBalancePlan gives a tax-following plan, coefficient 1 included,
    // so normalizing a new plan changes nothing.
    TFixedAssetBalancePlan plan;
    plan.AssetId = assetId;
    plan.Method = bmTax;
    plan.Coefficient = Money::FromInt(1);
    return plan;
}

// Clears what the method does not use, so leftovers from an earlier choice of method can neither
// fail a check nor reach the calculation.
TFixedAssetBalancePlan NormalizedBalancePlan(const TFixedAssetBalancePlan& plan)
{
    TFixedAssetBalancePlan p = plan;
    p.Notes = p.Notes.trimmed();
    p.StartMonth = MonthStart(p.StartMonth);
    p.OpeningMonth = MonthStart(p.OpeningMonth);
    // A degressive plan with no coefficient gets 1; a negative one is kept for the validation to
    // refuse.
    if (p.Coefficient.IsZero() || p.Method != bmDegressive)
        p.Coefficient = Money::FromInt(1);
    // A linear plan keeps its rate even when a useful life is given; the life then takes
    // precedence wherever the amount is worked out.
    if (p.Method != bmLinear && p.Method != bmDegressive)
        p.Rate = Money();
    if (p.Method != bmLinear)
        p.UsefulLifeMonths = 0;
    if (p.Method != bmUnits)
        p.TotalUnits = Money();
    // A plan that follows the tax plan takes its base, start and take-over balance from the tax
    // side, so its own copies are wiped.
    if (p.Method == bmTax) {
        p.ResidualValue = Money();
        p.InitialValue = Money();
        p.StartMonth = QDate();
        p.OpeningAccumulated = Money();
        p.OpeningMonth = QDate();
    }
    // A take-over balance counts only together with its month.
    if (!p.OpeningMonth.isValid())
        p.OpeningAccumulated = Money();
    return p;
}

// bmNone counts as an own method: such a plan has no depreciation at all instead of following the
// tax one.
bool HasOwnBalanceMethod(const TFixedAssetBalancePlan& plan) { return plan.Method != bmTax; }

Money BalanceInitialBase(const TFixedAssetBalancePlan& plan, const TFixedAsset& asset)
{
    if (plan.Method == bmTax)
        return asset.BusinessValue();
    // Zero in the plan means "use the card's value"; improvements are not included here, the
    // calculation adds them month by month.
    return plan.InitialValue.Sign() > 0 ? plan.InitialValue : asset.InitialValue;
}

QDate BalanceFirstMonth(const TFixedAssetBalancePlan& plan, const TFixedAsset& asset)
{
    // An explicit start month wins over the date of use for every method.
    if (plan.StartMonth.isValid())
        return MonthStart(plan.StartMonth);
    if (!asset.UseDate.isValid())
        return {};
    const QDate useMonth = MonthStart(asset.UseDate);
    // An asset taken into use on 15 March starts in April, but a one-off write-off falls in March
    // itself.
    return plan.Method == bmOneOff ? useMonth : useMonth.addMonths(1);
}

Money BalanceAnnualRate(const TFixedAssetBalancePlan& plan)
{
    switch (plan.Method) {
    case bmLinear:
        // A useful life overrides the rate: 60 months give 120000 / 60 = 2000 hundredths, that is
        // 20.00%. The result is for whole hundredths only, so the calculation divides by the
        // months instead of using this rate.
        if (plan.UsefulLifeMonths > 0) // 1200 / months in hundredths of a per cent
            return Money::FromRaw(MulDiv(1200 * 100, 1, plan.UsefulLifeMonths) * (Money::Scale / 100));
        return plan.Rate;
    case bmDegressive: return plan.Rate;
    case bmOneOff: return Money::FromInt(100);
    // The tax, units and no-depreciation methods have no annual rate of their own and yield zero.
    default: break;
    }
    return Money();
}

QString BalanceMoneyText(Money value) { return MoneyText(value); }

QString BalanceUnitsText(Money value) { return DropTrailingZeros(FormatAmountPl(value, 4), 0); }

QString BalanceCoefficientText(Money value) { return DropTrailingZeros(value.ToFixed(2, u','), 1); }

QString BalancePlanText(const TFixedAssetBalancePlan& plan)
{
    const QString caption = BalanceMethodText(plan.Method);
    QString text;
    switch (plan.Method) {
    case bmLinear:
        text = plan.UsefulLifeMonths > 0 ? Format("%s - %d mies.", caption, plan.UsefulLifeMonths)
                                         : caption + u' ' + FormatPercentPl(plan.Rate);
        break;
    case bmDegressive:
        text = Format("%s %s × %s", caption, FormatPercentPl(plan.Rate), BalanceCoefficientText(plan.Coefficient));
        break;
    case bmUnits: text = Format("%s - %s jedn.", caption, BalanceUnitsText(plan.TotalUnits)); break;
    default: text = caption; break;
    }
    // Added for any method with a residual value, since only tax-following plans have it cleared
    // by normalization.
    if (plan.ResidualValue.Sign() > 0)
        text += QStringLiteral(", wartość rezydualna ") + BalanceMoneyText(plan.ResidualValue);
    return text;
}

namespace {

// Expects a normalized plan: a missing degressive coefficient has already become 1 and would
// otherwise fail the range check below.
QString ValidateMethodValues(const TFixedAssetBalancePlan& p)
{
    const Money hundred = Money::FromInt(100);
    switch (p.Method) {
    case bmLinear:
        if (p.UsefulLifeMonths < 0 || p.UsefulLifeMonths > BalanceMaxMonths)
            return Format("Okres ekonomicznej użyteczności - od 1 do %d miesięcy.", BalanceMaxMonths);
        // The rate is looked at only when no useful life is given, because a life makes it
        // irrelevant.
        if (p.UsefulLifeMonths == 0 && (p.Rate.Sign() <= 0 || p.Rate > hundred))
            return QStringLiteral("Metoda liniowa - podaj okres ekonomicznej użyteczności (miesiące) albo stawkę "
                                  "roczną (od 0,01 do 100%).");
        break;
    case bmDegressive:
        if (p.Rate.Sign() <= 0 || p.Rate > hundred)
            return QStringLiteral("Metoda degresywna - podaj stawkę roczną (od 0,01 do 100%).");
        if (p.Coefficient < Money::FromInt(1) || p.Coefficient > Money::FromInt(kMaxCoefficient))
            return Format("Współczynnik metody degresywnej - od 1 do %d.", kMaxCoefficient);
        break;
    case bmUnits:
        if (p.TotalUnits.Sign() <= 0 || p.TotalUnits > kMaxAmount)
            return QStringLiteral("Metoda naturalna - podaj planowaną liczbę jednostek (produkcji, godzin pracy, "
                                  "kilometrów).");
        break;
    default: break;
    }
    return {};
}

} // namespace

// The order of checks decides which message the user sees first, and later checks rely on earlier
// ones: the take-over limit needs a residual value already known to be below the base.
QString ValidateBalancePlan(const TFixedAssetBalancePlan& plan, const TFixedAsset& asset)
{
    const TFixedAssetBalancePlan p = NormalizedBalancePlan(plan);
    if (p.Notes.size() > kNotesMax)
        return QStringLiteral("Uwagi planu bilansowego są za długie.");
    // Normalization has emptied every value tested below, so only the notes can be wrong in a
    // tax-following plan.
    if (p.Method == bmTax)
        return {};
    if (p.InitialValue.Sign() < 0 || p.InitialValue > kMaxAmount)
        return QStringLiteral("Wartość początkowa bilansowa nie może być ujemna.");
    const Money base = BalanceInitialBase(p, asset);
    // A zero residual value passes even when the base is zero; a positive one must be strictly
    // smaller, so something is left to depreciate.
    if (p.ResidualValue.Sign() < 0 || (p.ResidualValue.Sign() > 0 && p.ResidualValue >= base))
        return QStringLiteral("Wartość rezydualna musi być mniejsza od wartości początkowej (art. 32 ust. 1 UoR).");
    if (p.ResidualValue.Sign() > 0 && p.Method == bmNone)
        return QStringLiteral("Wartość rezydualna dotyczy środków amortyzowanych.");
    if (const QString message = ValidateMethodValues(p); !message.isEmpty())
        return message;
    // The month of use itself is allowed, one month earlier than the default start: for use on 15
    // March a chosen start of March passes and February does not.
    if (p.StartMonth.isValid() && asset.UseDate.isValid() && MonthStart(asset.UseDate) > p.StartMonth)
        return QStringLiteral("Amortyzacja bilansowa zaczyna się nie wcześniej niż w miesiącu przyjęcia do "
                              "używania (art. 32 ust. 1 UoR).");
    // With a base of 10 000 and a residual value of 1 000, up to 9 000 may already have been
    // written off.
    if (p.OpeningAccumulated.Sign() < 0 || p.OpeningAccumulated > base - p.ResidualValue)
        return QStringLiteral("Umorzenie bilansowe przed przejściem musi mieścić się w wartości do umorzenia.");
    return {};
}

// ---- events ----------------------------------------------------------------------------------

QString ValidateBalanceEvent(const TFixedAssetBalanceEvent& event, const TFixedAsset& asset,
                             const TFixedAssetBalanceEvents& events)
{
    // The date comes first because the comparisons and the impairment balance below depend on it.
    if (!event.Date.isValid())
        return QStringLiteral("Podaj datę odpisu aktualizującego.");
    // Both limits are inclusive, so an event on the very day of acquisition or disposal is
    // accepted; an unset date sets no limit.
    if (asset.AcquisitionDate.isValid() && event.Date < asset.AcquisitionDate)
        return QStringLiteral("Odpis aktualizujący nie może być wcześniejszy niż nabycie środka.");
    if (asset.DisposalDate.isValid() && event.Date > asset.DisposalDate)
        return QStringLiteral("Odpis aktualizujący nie może być późniejszy niż zbycie lub likwidacja.");
    if (event.Amount.Sign() <= 0 || event.Amount > kMaxAmount)
        return QStringLiteral("Podaj kwotę odpisu aktualizującego (większą od 0).");
    if (event.Description.trimmed().size() > kNotesMax)
        return QStringLiteral("Opis odpisu aktualizującego jest za długi.");
    if (event.Document.trimmed().size() > kDocumentMax)
        return QStringLiteral("Numer dokumentu jest za długi.");
    if (event.Kind == bekReversal) {
        // Events of the same day count as well. With 500 written down and 200 reversed, a further
        // reversal of 300 passes and 301 is refused.
        const Money balance = ImpairmentBalanceAt(EventsOfAsset(events, asset.Id), event.Date);
        if (balance < event.Amount)
            return Format("Rozwiązanie odpisu (%s) przekracza odpisy aktualizujące do tego dnia (%s).",
                          BalanceMoneyText(event.Amount), BalanceMoneyText(balance));
    }
    return {};
}

// Amounts are stored positive and the kind carries the sign; sums of events go through here so
// that reversals are subtracted.
Money BalanceEventSignedAmount(const TFixedAssetBalanceEvent& event)
{
    return event.Kind == bekReversal ? -event.Amount : event.Amount;
}

QString BalanceEventText(const TFixedAssetBalanceEvent& event)
{
    QString text = Format("%s %s: %s", BalanceEventKindText(event.Kind), FormatDatePl(event.Date),
                          BalanceMoneyText(event.Amount));
    const QString description = event.Description.trimmed();
    if (!description.isEmpty())
        text += QStringLiteral(" - ") + description;
    return text;
}

// ---- helpers over lists ----------------------------------------------------------------------

void AppendBalanceEvent(TFixedAssetBalanceEvents& list, const TFixedAssetBalanceEvent& event) { list.append(event); }

void AppendFixedAssetUnits(TFixedAssetUnitsList& list, const TFixedAssetUnits& units) { list.append(units); }

int BalanceEventIndexOf(const TFixedAssetBalanceEvents& list, int id)
{
    // Returns the first match, so among events not yet stored, which share the id 0, it finds only
    // the earliest in the list.
    for (int i = 0; i < list.size(); ++i)
        if (list[i].Id == id)
            return i;
    return -1;
}

TFixedAssetBalanceEvents EventsOfAsset(const TFixedAssetBalanceEvents& events, int assetId)
{
    TFixedAssetBalanceEvents result;
    for (const TFixedAssetBalanceEvent& e : events)
        if (e.AssetId == assetId)
            result.append(e);
    return result;
}

TFixedAssetBalanceEvents SortedBalanceEvents(const TFixedAssetBalanceEvents& events)
{
    TFixedAssetBalanceEvents sorted = events;
    // Stability keeps events of one day in their given order, which matters because the
    // calculation rescales depreciation event by event. Undated events sort to the front.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TFixedAssetBalanceEvent& a, const TFixedAssetBalanceEvent& b) { return a.Date < b.Date; });
    return sorted;
}

// Does not look at the asset, so a list covering several assets has to go through EventsOfAsset
// first.
Money ImpairmentBalanceAt(const TFixedAssetBalanceEvents& events, const QDate& day)
{
    Money sum;
    for (const TFixedAssetBalanceEvent& e : events)
        if (e.Date.isValid() && e.Date <= day)
            sum += BalanceEventSignedAmount(e);
    return sum;
}

Money UnitsInMonth(const TFixedAssetUnitsList& units, int year, int month)
{
    Money sum;
    // Several records for one month add up rather than replace each other.
    for (const TFixedAssetUnits& u : units)
        if (u.Year == year && u.Month == month)
            sum += u.Units;
    return sum;
}

QDate LastUnitsMonth(const TFixedAssetUnitsList& units)
{
    QDate last;
    for (const TFixedAssetUnits& u : units) {
        // Zero records are skipped so that an empty trailing month does not prolong a units plan.
        if (u.Units.IsZero() || !ValidMonth(u.Month))
            continue;
        const QDate month(u.Year, u.Month, 1);
        if (month.isValid() && (!last.isValid() || month > last))
            last = month;
    }
    return last;
}

// ---- queries over a result -------------------------------------------------------------------

int BalanceIndexOf(const TBalancePlanResult& result, int year, int month)
{
    for (int i = 0; i < result.Entries.size(); ++i)
        if (result.Entries[i].Year == year && result.Entries[i].Month == month)
            return i;
    return -1;
}

Money BalanceAccumulatedAt(const TBalancePlanResult& result, const QDate& day)
{
    // A day anywhere in a month includes that whole month's entry; an invalid day leaves just the
    // take-over balance.
    const QDate month = MonthStart(day);
    Money sum = result.OpeningAccumulated;
    for (const TBalanceEntry& e : result.Entries)
        if (month.isValid() && e.MonthDate() <= month)
            sum += e.Amount;
    return sum;
}

Money BalanceImpairmentAt(const TBalancePlanResult& result, const QDate& day)
{
    // Unlike ImpairmentBalanceAt, this works in whole months: asked for the 10th, it already
    // includes an event of the 20th.
    const QDate month = MonthStart(day);
    Money sum = result.OpeningImpairment;
    for (const TBalanceEntry& e : result.Entries)
        if (month.isValid() && e.MonthDate() <= month)
            sum += e.Impairment - e.Reversal;
    return sum;
}

Money BalanceBaseAt(const TBalancePlanResult& result, const QDate& day)
{
    const QDate month = MonthStart(day);
    Money base = result.InitialBase;
    for (const TBalanceEntry& e : result.Entries)
        if (month.isValid() && e.MonthDate() <= month)
            base = e.Base;
    return base;
}

Money BalanceNetValueAt(const TBalancePlanResult& result, const QDate& day)
{
    // All three parts use the same month rule, so they describe the same month end.
    return BalanceBaseAt(result, day) - BalanceAccumulatedAt(result, day) - BalanceImpairmentAt(result, day);
}

// Both end months count in full, and the take-over balance is left out because it was written off
// before the plan's first month.
Money BalanceAmountBetween(const TBalancePlanResult& result, const QDate& from, const QDate& to)
{
    const QDate first = MonthStart(from);
    const QDate last = MonthStart(to);
    Money sum;
    if (!first.isValid() || !last.isValid())
        return sum;
    for (const TBalanceEntry& e : result.Entries)
        if (e.MonthDate() >= first && e.MonthDate() <= last)
            sum += e.Amount;
    return sum;
}

} // namespace vendaro
