/*
 * Cleans, sums and checks the income lines a taxpayer has besides the business, together with the
 * spouse entry, and maps sources and spouse kinds to stored codes and Polish captions. Both entry
 * validators first normalize a copy, so their checks run on trimmed text and recomputed totals
 * rather than on what was typed. The caller's object stays as it was, so whoever wants the cleaned
 * values has to call the matching normalizer as well. A check returns the first problem as text,
 * and an empty string means that none was found.
 */
#include "masterdata/taxsettings/PitIncome.h"

#include "base/Format.h"
#include "masterdata/taxsettings/PitRelief.h"

#include <stdexcept>

namespace vendaro {

namespace {

// Payer and notes longer than this are refused, while the derived spouse address is cut to it.
constexpr int kMaxText = 200;
constexpr int kMaxLines = 50;

Money MaxAmount() { return Money::Parse(u"999999999.99"); }
// Both ends are included: 0 and 999999999.99 pass, 1000000000.00 does not.
bool InRange(Money v) { return v >= Money() && v <= MaxAmount(); }

// Keeps the number and order of the lines. A blank line is not dropped here, so the line check can
// still report it.
TPitIncomeLineArray NormalizeLines(const TPitIncomeLineArray& lines)
{
    TPitIncomeLineArray result = lines;
    for (TPitIncomeLine& line : result) {
        line.Payer = line.Payer.trimmed();
        // A source without costs loses whatever was typed there, so such costs can neither lower
        // the income nor fail the range check.
        if (!PitIncomeSourceHasCosts(line.Source))
            line.Costs = Money();
    }
    return result;
}

QString ValidateLines(const TPitIncomeLineArray& lines, const QString& whose)
{
    for (const TPitIncomeLine& line : lines) {
        const QString message = ValidatePitIncomeLine(line, whose);
        if (!message.isEmpty())
            return message;
    }
    return {};
}

} // namespace

// The code follows the position in the enum, so reordering the sources would change the meaning of
// codes already stored.
int PitIncomeSourceCode(TPitIncomeSource source) { return int(source) + 1; }

TPitIncomeSource PitIncomeSourceOfCode(int code)
{
    // The upper bound is written by hand. A further source needs it raised, and also a caption and
    // a new end for the loop in PitIncomeTotal.
    if (code < 1 || code > 5)
        throw std::out_of_range(Format("Nieznane źródło przychodów: %d.", code).toStdString());
    return TPitIncomeSource(code - 1);
}

QString PitIncomeSourceText(TPitIncomeSource source)
{
    switch (source) {
    case pisEmployment: return QStringLiteral("Wynagrodzenia i inne przychody ze stosunku pracy");
    case pisPension: return QStringLiteral("Emerytury - renty krajowe");
    case pisPersonalActivity: return QStringLiteral("Działalność wykonywana osobiście (np. umowy zlecenia)");
    case pisCopyright: return QStringLiteral("Prawa autorskie i inne prawa (art. 18)");
    case pisOther: return QStringLiteral("Inne źródła");
    }
    // Reached only by a value that matches none of the enumerators.
    return {};
}

bool PitIncomeSourceHasCosts(TPitIncomeSource source) { return source != pisPension; }

int PitSpouseKindCode(TPitSpouseKind kind) { return int(kind) + 1; }

TPitSpouseKind PitSpouseKindOfCode(int code)
{
    // An unknown code does not raise here, unlike a source code: 0 or 9 reads as the married
    // spouse.
    return code == 2 ? pskSingleParent : code == 3 ? pskWidowed : pskMarried;
}

QString PitSpouseKindText(TPitSpouseKind kind)
{
    switch (kind) {
    case pskMarried: return QStringLiteral("Małżonek (związek małżeński przez cały rok)");
    case pskSingleParent: return QStringLiteral("Osoba samotnie wychowująca dziecko");
    case pskWidowed: return QStringLiteral("Wdowa / wdowiec (rozliczenie z małżonkiem zmarłym)");
    }
    return {};
}

// The widowed kind counts as real, so its personal data and incomes are kept and checked. Only the
// single parent is reduced to a bare entry.
bool IsRealSpouse(TPitSpouseKind kind) { return kind != pskSingleParent; }

// At most one of Income and Loss is above zero: revenue 100 with costs 130 gives income 0 and loss
// 30.
Money TPitIncomeLine::Income() const
{
    const Money income = Revenue - Costs;
    return income > Money() ? income : Money();
}

Money TPitIncomeLine::Loss() const
{
    const Money loss = Costs - Revenue;
    return loss > Money() ? loss : Money();
}

// The raw amounts are summed before any cut at zero, so a loss on one line reduces a gain on
// another line of the same source. Lines of 1000 less 200 and 100 less 400 sum to 1100 less 600,
// an income of 500 and not 800. Payer stays empty, and a source without lines gives zero amounts.
TPitIncomeLine PitIncomeBySource(const TPitIncomeLineArray& lines, TPitIncomeSource source)
{
    TPitIncomeLine sum;
    sum.Source = source;
    for (const TPitIncomeLine& line : lines)
        if (line.Source == source) {
            sum.Revenue += line.Revenue;
            sum.Costs += line.Costs;
            sum.Advance += line.Advance;
        }
    return sum;
}

Money PitIncomeTotal(const TPitIncomeLineArray& lines)
{
    Money total;
    // Walks the enum by number, so the sources must stay consecutive from pisEmployment to
    // pisOther. The cut at zero happens per source in Income(): 1000 from employment and a loss of
    // 300 from other sources total 1000.
    for (int s = pisEmployment; s <= pisOther; ++s)
        total += PitIncomeBySource(lines, TPitIncomeSource(s)).Income();
    return total;
}

Money PitIncomeAdvanceTotal(const TPitIncomeLineArray& lines)
{
    Money total;
    for (const TPitIncomeLine& line : lines)
        total += line.Advance;
    return total;
}

QString ValidatePitIncomeLine(const TPitIncomeLine& line, const QString& whose)
{
    const QString source = PitIncomeSourceText(line.Source);
    if (!InRange(line.Revenue) || !InRange(line.Costs) || !InRange(line.Advance))
        return Format("Przychody %s (%s): kwoty nie mogą być ujemne.", whose, source);
    // One non-zero amount is enough, so a line with only an advance or only costs is accepted.
    if (line.Revenue == Money() && line.Costs == Money() && line.Advance == Money())
        return Format("Przychody %s (%s): podaj przychód (koszty, zaliczkę) z tego źródła.", whose, source);
    // Trimmed again because this check can also be called directly, on a line that was not
    // normalized.
    if (line.Payer.trimmed().length() > kMaxText)
        return Format("Przychody %s: płatnik / opis - najwyżej %d znaków.", whose, kMaxText);
    return {};
}

// Notes do not count as data, so a note alone is accepted under every form of taxation. A line
// with zero amounts does count.
bool TPitOtherIncome::HasData() const
{
    return !Incomes.isEmpty() || SocialDeduction != Money() || Contributions != Money();
}

TPitOtherIncome NormalizePitOtherIncome(const TPitOtherIncome& income)
{
    TPitOtherIncome n = income;
    n.Notes = n.Notes.trimmed();
    n.Incomes = NormalizeLines(n.Incomes);
    return n;
}

QString ValidatePitOtherIncome(const TPitOtherIncome& income, TTaxForm form)
{
    const TPitOtherIncome n = NormalizePitOtherIncome(income);
    // Comes before the line checks, so under another form the user learns that the incomes do not
    // belong here at all, instead of being asked to correct them one by one.
    if (n.HasData() && form != tfScale)
        return Format("Inne przychody podatnika (wynagrodzenia, emerytury, umowy zlecenia...) wpisuje się tylko przy "
                      "skali podatkowej - przy formie „%s” wykazuje się je w osobnym zeznaniu PIT-37 albo PIT-36.",
                      TaxFormCaption(form));
    if (n.Incomes.size() > kMaxLines)
        return Format("Inne przychody podatnika: najwyżej %d wierszy.", kMaxLines);
    const QString line = ValidateLines(n.Incomes, QStringLiteral("podatnika"));
    if (!line.isEmpty())
        return line;
    if (!InRange(n.SocialDeduction) || !InRange(n.Contributions))
        return Format("Składki pobrane przez płatników nie mogą być ujemne.");
    if (n.Notes.length() > kMaxText)
        return Format("Uwagi mogą mieć najwyżej %d znaków.", kMaxText);
    return {};
}

// Builds text such as "ul. Długa 5/3, 00-001 Warszawa" and leaves out the parts that are empty.
// With SameAddress set, the single parts are not looked at.
QString TPitSpouse::AddressText() const
{
    if (SameAddress)
        return QStringLiteral("jak podatnika");
    QString street = (Street + u' ' + HouseNumber).trimmed();
    if (!FlatNumber.trimmed().isEmpty())
        street += u'/' + FlatNumber.trimmed();
    QString text;
    if (!street.isEmpty())
        text = QStringLiteral("ul. ") + street;
    const QString town = (PostalCode + u' ' + City).trimmed();
    // The comma is added only when a street part stands before the town.
    if (!town.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(", ")) + town;
    return text;
}

// Works from the derived Income field. After a change to Incomes the entry must go through
// NormalizePitSpouse first, or the old total is used.
Money TPitSpouse::TaxableIncome() const
{
    const Money taxable = Income - SocialDeduction;
    return taxable > Money() ? taxable : Money();
}

// Setting a non-zero year is what makes IsPresent() true for the new entry.
TPitSpouse NewPitSpouse(int companyId, int ownerId, int year)
{
    TPitSpouse s;
    s.CompanyId = companyId;
    s.OwnerId = ownerId;
    s.Year = year;
    return s;
}

TPitSpouse NormalizePitSpouse(const TPitSpouse& spouse)
{
    TPitSpouse n = spouse;
    // The list holds pointers into the copy, so each text is trimmed in place.
    for (QString* text : {&n.FirstName, &n.LastName, &n.Pesel, &n.Voivodeship, &n.County, &n.Commune, &n.Street,
                          &n.HouseNumber, &n.FlatNumber, &n.City, &n.PostalCode, &n.Notes})
        *text = text->trimmed();
    // The NIP check accepts exactly ten digits, so the usual dashes and spaces have to go first.
    n.Nip = n.Nip.trimmed().remove(u'-').remove(u' ');
    // Must run before the totals below, because it removes costs from sources that have none, and
    // those costs would lower the income.
    n.Incomes = NormalizeLines(n.Incomes);
    if (IsRealSpouse(n.Kind)) {
        n.Income = PitIncomeTotal(n.Incomes);
        n.AdvancesDue = PitIncomeAdvanceTotal(n.Incomes);
        // Both advance fields come from the amounts withheld by payers, so typed values are
        // overwritten.
        n.AdvancesPaid = n.AdvancesDue;
        n.Address = n.AddressText().left(kMaxText);
        return n;
    }
    // A single parent starts from a blank entry and gets back only the fields copied here. A field
    // added to TPitSpouse is dropped for this kind unless it is copied too.
    TPitSpouse single = NewPitSpouse(n.CompanyId, n.OwnerId, n.Year);
    single.Id = n.Id;
    single.Kind = n.Kind;
    single.Joint = n.Joint;
    single.Notes = n.Notes;
    single.ModifiedBy = n.ModifiedBy;
    single.ModifiedAt = n.ModifiedAt;
    return single;
}

QString ValidatePitSpouse(const TPitSpouse& spouse, TTaxForm form)
{
    const TPitSpouse n = NormalizePitSpouse(spouse);
    if (IsRealSpouse(n.Kind)) {
        if (n.FirstName.isEmpty() || n.LastName.isEmpty())
            return Format("Podaj imię i nazwisko małżonka.");
        if (n.FirstName.length() > 50 || n.LastName.length() > 100 || n.Address.length() > kMaxText)
            return Format("Imię małżonka może mieć najwyżej 50 znaków, nazwisko - 100, adres - 200.");
        if (!n.Pesel.isEmpty() && !IsValidPitPesel(n.Pesel))
            return Format("PESEL małżonka jest niepoprawny (11 cyfr z cyfrą kontrolną).");
        if (!n.Nip.isEmpty() && !IsValidPitNip(n.Nip))
            return Format("NIP małżonka jest niepoprawny.");
        // One identifier is enough, and without joint settlement both may be missing.
        if (n.Joint && n.Pesel.isEmpty() && n.Nip.isEmpty())
            return Format("Wspólne rozliczenie: podaj PESEL albo NIP małżonka.");
        if (!n.SameAddress) {
            if (n.Voivodeship.length() > 36 || n.County.length() > 36 || n.Commune.length() > 36
                || n.Street.length() > 65 || n.HouseNumber.length() > 9 || n.FlatNumber.length() > 10
                || n.City.length() > 56)
                return Format("Adres małżonka: województwo, powiat i gmina - najwyżej 36 znaków, ulica - 65, nr domu - "
                              "9, nr lokalu - 10, miejscowość - 56.");
            // The length is tested first, so the third character exists when it is read.
            if (!n.PostalCode.isEmpty() && (n.PostalCode.length() != 6 || n.PostalCode[2] != u'-'))
                return Format("Adres małżonka: kod pocztowy w postaci 00-000.");
        }
        if (n.Incomes.size() > kMaxLines)
            return Format("Małżonek: najwyżej %d wierszy przychodów.", kMaxLines);
        const QString line = ValidateLines(n.Incomes, QStringLiteral("małżonka"));
        if (!line.isEmpty())
            return line;
    }
    // Stands outside the spouse block because a single parent keeps the Joint flag and falls under
    // the same condition.
    if (n.Joint && form != tfScale)
        return Format("Wspólne rozliczenie z małżonkiem przysługuje tylko przy skali podatkowej - nie przy podatku "
                      "liniowym, ryczałcie ani karcie podatkowej (art. 6 ust. 8 ustawy o PIT).");
    // The derived totals need their own check: two lines of 999999999.99 each pass singly, but
    // their sum exceeds the limit.
    for (const Money amount : {n.Income, n.SocialDeduction, n.Contributions, n.AdvancesDue, n.AdvancesPaid})
        if (!InRange(amount))
            return Format("Kwoty małżonka nie mogą być ujemne.");
    if (n.Notes.length() > kMaxText)
        return Format("Uwagi mogą mieć najwyżej %d znaków.", kMaxText);
    return {};
}

} // namespace vendaro
