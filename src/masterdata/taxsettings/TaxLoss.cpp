/*
 * Works out how much of an owner's tax loss has been deducted and how much a given year may still
 * take, and checks a loss before it is stored. TTaxLoss adds up its own Deductions, and the array
 * helpers build on those sums across several losses. ValidateTaxLoss is the only place that
 * enforces the rules; adding a deduction or asking for a limit checks nothing. The window of five
 * years comes from LossYear through FirstYear and LastYear, so changing the loss year moves the
 * window for its deductions too.
 */
#include "masterdata/taxsettings/TaxLoss.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "base/PolishText.h"

#include <algorithm>

namespace vendaro {

namespace {

constexpr int kMinLossYear = 2000;
constexpr int kMaxLossYear = 2100;
constexpr int kMaxNotes = 200;
// Losses of earlier years may not carry a one-off deduction at all, whatever its amount.
constexpr int kOneOffFromYear = 2019;

Money MaxLoss() { return Money::Parse(u"999999999999.99"); }
Money OneOffCap() { return Money::FromInt(5000000); }

} // namespace

void TTaxLossDeductionArrayHelper::Add(TTaxLossDeductionArray& deductions, const TTaxLossDeduction& deduction)
{
    deductions.append(deduction);
}

void TTaxLossDeductionArrayHelper::Delete(TTaxLossDeductionArray& deductions, int index)
{
    // For an empty array the upper bound is -1, so index 0 is refused as well.
    if (index < 0 || index > deductions.size() - 1)
        throw ERangeError(Format("Indeks %d poza zakresem tablicy (0..%d).", index, int(deductions.size()) - 1));
    deductions.removeAt(index);
}

int TTaxLossDeductionArrayHelper::IndexOfYear(const TTaxLossDeductionArray& deductions, int year)
{
    for (int i = 0; i < deductions.size(); ++i)
        if (deductions[i].Year == year)
            return i;
    return -1;
}

Money TTaxLossDeductionArrayHelper::SumBetween(const TTaxLossDeductionArray& deductions, int fromYear, int toYear)
{
    Money sum;
    for (const TTaxLossDeduction& d : deductions)
        if (d.Year >= fromYear && d.Year <= toYear)
            sum += d.Amount;
    return sum;
}

void TTaxLossDeductionArrayHelper::SortByYear(TTaxLossDeductionArray& deductions)
{
    std::stable_sort(deductions.begin(), deductions.end(),
                     [](const TTaxLossDeduction& a, const TTaxLossDeduction& b) { return a.Year < b.Year; });
}

Money TTaxLoss::Deducted() const
{
    Money sum;
    for (const TTaxLossDeduction& d : Deductions)
        sum += d.Amount;
    return sum;
}

Money TTaxLoss::Remaining() const { return Amount - Deducted(); }

// Ignores deductions of the asked year and later ones, unlike YearLimit. With a loss of 10 000
// from 2020 and 5 000 deducted in 2021 and again in 2022, 2022 gives 5 000 and 2023 gives 0.
Money TTaxLoss::RemainingAt(int year) const
{
    if (year < FirstYear() || year > LastYear())
        return Money();
    Money earlier;
    for (const TTaxLossDeduction& d : Deductions)
        if (d.Year < year)
            earlier += d.Amount;
    const Money left = Amount - earlier;
    return left < Money() ? Money() : left;
}

Money TTaxLoss::YearLimit(int year, bool oneOff) const
{
    if (year < FirstYear() || year > LastYear())
        return Money();
    // The year's own deductions are added back, so a year being edited is not limited by its
    // current entry. Later years still count: for a loss of 10 000 with 5 000 in 2021 and 3 000 in
    // 2022, the 2021 limit is min(7 000, 5 000) = 5 000.
    const Money left = Amount - (Deducted() - DeductedIn(year));
    if (left <= Money())
        return Money();
    const Money cap = oneOff ? OneOffCap() : TaxLossHalf(Amount);
    return left < cap ? left : cap;
}

// Sums instead of stopping at the first match, because an unchecked loss may hold the same year
// twice.
Money TTaxLoss::DeductedIn(int year) const
{
    Money sum;
    for (const TTaxLossDeduction& d : Deductions)
        if (d.Year == year)
            sum += d.Amount;
    return sum;
}

QString TTaxLoss::Description() const
{
    return Format("strata %d: %s", LossYear, FormatTaxLossAmount(Amount));
}

Money TaxLossHalf(Money amount)
{
    // Halving is done on whole grosze in integers, so an odd grosz is dropped: 100.01 is 10001
    // grosze, gives 5000, and returns 50.00.
    const std::int64_t grosze = TruncToGrosz(amount).Raw() / (Money::Scale / 100);
    return Money::FromRaw(grosze / 2 * (Money::Scale / 100));
}

QString FormatTaxLossAmount(Money amount)
{
    return FormatAmountPl(amount, 2) + QStringLiteral(" zł");
}

// Stops at the first problem, so the order of checks decides which message the user sees.
QString ValidateTaxLoss(const TTaxLoss& loss)
{
    if (loss.OwnerId == 0)
        return Format("Wybierz właściciela - stratę odlicza właściciel (wspólnik).");
    if (loss.LossYear < kMinLossYear || loss.LossYear > kMaxLossYear)
        return Format("Rok straty musi mieścić się w zakresie %d-%d.", kMinLossYear, kMaxLossYear);
    if (loss.Amount <= Money() || loss.Amount > MaxLoss())
        return Format("Podaj wysokość straty (kwota większa od zera).");
    if (loss.Notes.trimmed().length() > kMaxNotes)
        return Format("Uwagi mogą mieć najwyżej %d znaków.", kMaxNotes);
    const Money half = TaxLossHalf(loss.Amount);
    int oneOffs = 0;
    for (int i = 0; i < loss.Deductions.size(); ++i) {
        const TTaxLossDeduction& d = loss.Deductions[i];
        if (d.Year < loss.FirstYear() || d.Year > loss.LastYear())
            return Format("Stratę z %d r. odlicza się w latach %d-%d (pięć kolejnych lat - art. 9 ust. 3 ustawy o PIT).",
                          loss.LossYear, loss.FirstYear(), loss.LastYear());
        // The year range was checked just above, so at most five different years can get past this
        // loop and a sixth entry must repeat one.
        for (int j = 0; j < i; ++j)
            if (loss.Deductions[j].Year == d.Year)
                return Format("Odliczenie za %d r. jest wpisane dwa razy.", d.Year);
        if (d.Amount <= Money())
            return Format("Odliczenie za %d r. musi być większe od zera.", d.Year);
        if (d.Notes.trimmed().length() > kMaxNotes)
            return Format("Uwagi odliczenia mogą mieć najwyżej %d znaków.", kMaxNotes);
        if (d.OneOff) {
            ++oneOffs;
            if (loss.LossYear < kOneOffFromYear)
                return Format("Jednorazowe odliczenie do 5 000 000 zł dotyczy strat poniesionych od %d r.",
                              kOneOffFromYear);
            if (d.Amount > OneOffCap())
                return Format("Jednorazowe odliczenie nie może przekroczyć 5 000 000 zł.");
        } else if (d.Amount > half) {
            return Format("Odliczenie za %d r. (%s) przekracza 50%% straty (%s) - art. 9 ust. 3 pkt 1.", d.Year,
                          FormatTaxLossAmount(d.Amount), FormatTaxLossAmount(half));
        }
    }
    if (oneOffs > 1)
        return Format("Jednorazowe odliczenie (do 5 000 000 zł) przysługuje tylko w jednym roku.");
    // Needed after the checks per deduction: three deductions of 5 000 each fit half of a 10 000
    // loss, yet together exceed it.
    if (loss.Deducted() > loss.Amount)
        return Format("Suma odliczeń (%s) przekracza wysokość straty (%s).", FormatTaxLossAmount(loss.Deducted()),
                      FormatTaxLossAmount(loss.Amount));
    return {};
}

void TTaxLossArrayHelper::Add(TTaxLossArray& losses, const TTaxLoss& loss) { losses.append(loss); }

int TTaxLossArrayHelper::IndexOfId(const TTaxLossArray& losses, int id)
{
    for (int i = 0; i < losses.size(); ++i)
        if (losses[i].Id == id)
            return i;
    return -1;
}

Money TTaxLossArrayHelper::DeductionIn(const TTaxLossArray& losses, int year)
{
    Money sum;
    for (const TTaxLoss& loss : losses)
        sum += loss.DeductedIn(year);
    return sum;
}

TTaxLossArray TTaxLossArrayHelper::OpenIn(const TTaxLossArray& losses, int year)
{
    TTaxLossArray open;
    // A loss used up during the asked year still counts as open in it, since RemainingAt looks
    // only at earlier years.
    for (const TTaxLoss& loss : losses)
        if (loss.RemainingAt(year) > Money())
            open.append(loss);
    return open;
}

TTaxLoss NewTaxLoss(int companyId, int ownerId, int lossYear, Money amount)
{
    TTaxLoss loss;
    loss.CompanyId = companyId;
    loss.OwnerId = ownerId;
    loss.LossYear = lossYear;
    loss.Amount = amount;
    return loss;
}

Money TaxLossDeductionsFor(const TTaxLossArray& losses, int year) { return TTaxLossArrayHelper::DeductionIn(losses, year); }

} // namespace vendaro
