#include "masterdata/taxsettings/TaxLoss.h"

#include "base/Format.h"
#include "base/PolishText.h"

#include <algorithm>

namespace vendaro {

namespace {

constexpr int kMinLossYear = 2000;
constexpr int kMaxLossYear = 2100;
constexpr int kMaxNotes = 200;
constexpr int kOneOffFromYear = 2019;

Money MaxLoss() { return Money::Parse(u"999999999999.99"); }
Money OneOffCap() { return Money::FromInt(5000000); }

} // namespace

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
    const std::int64_t grosze = TruncToGrosz(amount).Raw() / (Money::Scale / 100);
    return Money::FromRaw(grosze / 2 * (Money::Scale / 100));
}

QString FormatTaxLossAmount(Money amount)
{
    return FormatAmountPl(amount, 2) + QStringLiteral(" zł");
}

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
    if (loss.Deducted() > loss.Amount)
        return Format("Suma odliczeń (%s) przekracza wysokość straty (%s).", FormatTaxLossAmount(loss.Deducted()),
                      FormatTaxLossAmount(loss.Amount));
    return {};
}

Money TaxLossDeductionsFor(const TTaxLossArray& losses, int year)
{
    Money sum;
    for (const TTaxLoss& loss : losses)
        sum += loss.DeductedIn(year);
    return sum;
}

} // namespace vendaro
