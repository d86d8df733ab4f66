/*
 * Decides whether the internet relief may be deducted for a year and supplies the texts, list
 * operations and sums for the other reliefs. CheckInternetRelief sends a year to one of three
 * checks: abolished, the last year with its special condition, or the general rule of two
 * consecutive years. Each check compares the deducted years with the years the program has data
 * for, and returns a status with a long text and a short note. The status methods then tell
 * callers whether to deduct, warn or block. Nothing is stored between calls.
 */
#include "tax/pit/PitRelief.h"

#include "base/Format.h"

namespace vendaro {

namespace {

const char* const kInternetLaw = "ustawa z 22.10.2026";
const char* const kInternetArticle = "art. 26 ust. 6h ustawy o PIT";
const char* const kInternetStatement = "Ulgę na internet odliczyłem po raz pierwszy w zeznaniu za 2026 r.";
// The last year of the internet relief, allowed only as the second year of one first deducted a year before.
constexpr int kInternetLastYear = 2027;
// Must stay one year before kInternetLastYear, because the last year is allowed only as the second
// of two.
constexpr int kInternetFirstOfLast = 2026;

// Keeps the order in which the years are passed, so callers list them from the oldest for the text
// to read properly.
TPitYearArray NotKnown(const TPitInternetHistory& history, std::initializer_list<int> years)
{
    TPitYearArray result;
    for (int year : years)
        if (!history.IsKnown(year))
            result.append(year);
    return result;
}

TPitInternetCheck CheckAbolished(int year)
{
    return MakePitInternetCheck(
        piAbolished,
        Format("Ulga na internet zniesiona od 2027 r. - %s. Za %d r. nie ma możliwości jej odliczenia - zapisana kwota "
               "nie jest uwzględniana.",
               kInternetLaw, year),
        QStringLiteral("ulga na internet zniesiona od 2027 r. - ustawa z 22.10.2026"));
}

// The program's own data come before the owner's statement: `declared` is looked at only when the
// data neither deny nor confirm the condition.
TPitInternetCheck CheckLastYear(const TPitInternetHistory& history, bool declared)
{
    const int year = kInternetLastYear;
    const int first = kInternetFirstOfLast;
    const QString condition = Format("Za %d r. ulga na internet przysługuje tylko, gdy po raz pierwszy odliczono ją w "
                                     "zeznaniu za %d r. (art. 5 ustawy z 22.10.2026)",
                                     year, first);
    // One deduction before 2026 is enough to deny 2027, even if 2026 was deducted too, since 2026
    // was then not the first year.
    const TPitYearArray earlier = PitYearsBefore(history.DeductedYears, first);
    const bool firstDeducted = PitYearsContain(history.DeductedYears, first);
    if (!earlier.isEmpty()) {
        const QString years = PitYearsText(earlier);
        return MakePitInternetCheck(piDenied,
                                    Format("%s - według danych programu odliczono ją już za %s r.", condition, years),
                                    Format("odliczona już za %s r. - art. 5 ustawy z 22.10.2026", years));
    }
    // Known data for 2026 without a deduction settle the matter, and a statement to the contrary
    // does not change it.
    if (!firstDeducted && history.IsKnown(first))
        return MakePitInternetCheck(piDenied,
                                    Format("%s - według danych programu za %d r. jej nie odliczono.", condition, first),
                                    Format("nieodliczona za %d r. - art. 5 ustawy z 22.10.2026", first));
    // A deduction in 2026 counts as the first only when 2025 is known as well; a gap there could
    // hide an earlier one. In that case the statement decides.
    if (firstDeducted && history.IsKnown(first - 1))
        return MakePitInternetCheck(piAllowed,
                                    Format("Ulga na internet za %d r. - drugi rok ulgi odliczonej po raz pierwszy za "
                                           "%d r. (art. 5 ustawy z 22.10.2026).",
                                           year, first),
                                    Format("drugi rok ulgi odliczonej za %d r. (art. 5 ustawy z 22.10.2026)", first));
    if (declared)
        return MakePitInternetCheck(piDeclared,
                                    Format("Ulga na internet za %d r. - według oświadczenia odliczona po raz pierwszy "
                                           "w zeznaniu za %d r. (art. 5 ustawy z 22.10.2026).",
                                           year, first),
                                    Format("oświadczenie: po raz pierwszy odliczona za %d r. (art. 5 ustawy z "
                                           "22.10.2026)",
                                           first));
    // At least one of 2025 and 2026 is missing here, so the list of years in the text is not
    // empty.
    return MakePitInternetCheck(
        piNeedsDeclaration,
        Format("%s. Program nie ma danych za %s r. - jeżeli tak było, zaznacz „%s”.", condition,
               PitYearsText(NotKnown(history, {first - 1, first})), kInternetStatement),
        Format("brak oświadczenia o pierwszym odliczeniu za %d r. (art. 5 ustawy z 22.10.2026)", first));
}

// For 2026 a deduction in 2024 or earlier denies the relief, one in 2025 alone makes 2026 the
// second year, and none makes it the first. Missing data for the two preceding years lower the
// answer to unverified but do not block it.
TPitInternetCheck CheckTwoYears(int year, const TPitInternetHistory& history)
{
    const QString twoYearsNote = QStringLiteral("warunek dwóch kolejnych lat sprawdza podatnik (art. 26 ust. 6h)");
    const TPitYearArray deducted = PitYearsBefore(history.DeductedYears, year);
    // One old year is enough, also with a gap after it: 2023 alone denies 2025, because the two
    // years must be consecutive. The text names all earlier deducted years.
    for (int earlier : deducted)
        if (earlier < year - 1) {
            const QString years = PitYearsText(deducted);
            return MakePitInternetCheck(
                piDenied,
                Format("Ulgę na internet odliczono już za %s r. - przysługuje tylko w dwóch kolejnych latach (%s), "
                       "za %d r. nie ma możliwości jej odliczenia.",
                       years, kInternetArticle, year),
                Format("odliczona już za %s r. - najwyżej dwa kolejne lata (art. 26 ust. 6h)", years));
        }
    // No deduction older than the previous year is left at this point. If the year before that is
    // unknown, this could already be a third year, so the result is only unverified.
    if (PitYearsContain(deducted, year - 1)) {
        if (history.IsKnown(year - 2))
            return MakePitInternetCheck(
                piAllowed,
                Format("Ulga na internet: drugi, ostatni rok odliczenia (pierwszy - %d r.; %s).", year - 1,
                       kInternetArticle),
                QStringLiteral("drugi, ostatni rok ulgi (art. 26 ust. 6h)"));
        return MakePitInternetCheck(piUnverified,
                                    Format("Ulga na internet: drugi rok odliczenia, jeżeli za %d r. odliczono ją po "
                                           "raz pierwszy - program nie ma danych za %d r., warunek sprawdza podatnik "
                                           "(%s).",
                                           year - 1, year - 2, kInternetArticle),
                                    twoYearsNote);
    }
    // No earlier deduction is recorded, but that proves a first year only when both preceding
    // years are known.
    const TPitYearArray unknown = NotKnown(history, {year - 2, year - 1});
    if (!unknown.isEmpty())
        return MakePitInternetCheck(piUnverified,
                                    Format("Ulga na internet przysługuje najwyżej w dwóch kolejnych latach (%s) - "
                                           "program nie ma danych za %s r., warunek sprawdza podatnik.",
                                           kInternetArticle, PitYearsText(unknown)),
                                    twoYearsNote);
    return MakePitInternetCheck(piAllowed,
                                Format("Ulga na internet: pierwszy rok odliczenia (za %d i %d r. bez tej ulgi w "
                                       "programie); przysługuje najwyżej w dwóch kolejnych latach (%s).",
                                       year - 2, year - 1, kInternetArticle),
                                QString());
}

} // namespace

// Together with IsBlocked this splits the statuses in two. A new status must be added to one of
// them, or it would be neither deductible nor blocked.
bool TPitInternetCheck::MayDeduct() const
{
    return Status == piNone || Status == piAllowed || Status == piUnverified || Status == piDeclared;
}

// An unverified relief is still deducted but shown with a warning, so this overlaps with
// MayDeduct.
bool TPitInternetCheck::NeedsAttention() const
{
    return Status == piUnverified || IsBlocked();
}

bool TPitInternetCheck::IsBlocked() const
{
    return Status == piNeedsDeclaration || Status == piDenied || Status == piAbolished;
}

TPitInternetCheck MakePitInternetCheck(TPitInternetStatus status, const QString& text, const QString& note)
{
    TPitInternetCheck check;
    check.Status = status;
    check.Text = text;
    check.Note = note;
    return check;
}

bool PitYearsContain(const TPitYearArray& years, int year) { return years.contains(year); }

// The given year itself is left out, so a deduction already saved for the year being checked does
// not count against it.
TPitYearArray PitYearsBefore(const TPitYearArray& years, int year)
{
    TPitYearArray result;
    for (int y : years)
        if (y < year)
            result.append(y);
    return result;
}

// Years 2023, 2024 and 2025 give "2023, 2024 i 2025", a single year stands alone and an empty list
// gives an empty text.
QString PitYearsText(const TPitYearArray& years)
{
    QString text;
    for (int i = 0; i < years.size(); ++i) {
        if (i > 0)
            text += i == years.size() - 1 ? QStringLiteral(" i ") : QStringLiteral(", ");
        text += QString::number(years[i]);
    }
    return text;
}

// The abolition test must come first, as the two-year rule has no upper limit of its own.
// `declared` matters only for 2027.
TPitInternetCheck CheckInternetRelief(int year, const TPitInternetHistory& history, bool declared)
{
    if (!InternetReliefExists(year))
        return CheckAbolished(year);
    if (year == kInternetLastYear)
        return CheckLastYear(history, declared);
    return CheckTwoYears(year, history);
}

QString BloodDonationHint(int year, bool shortText)
{
    // The wording changes with the 2027 settlement, from the equivalent for a litre to the doubled
    // compensation. Both hints only explain the amount; nothing is calculated here.
    if (year < 2027)
        return shortText ? QStringLiteral("Kwota: ekwiwalent pieniężny za 1 litr × liczba litrów")
                         : QStringLiteral("Krwiodawstwo - wartość darowizny: kwota ekwiwalentu pieniężnego za 1 litr "
                                          "krwi (lub jej składników) × liczba oddanych litrów (art. 26 ust. 1 pkt 9 "
                                          "lit. c ustawy o PIT; ekwiwalent z przepisów wykonawczych do ustawy o "
                                          "publicznej służbie krwi).");
    if (shortText)
        return QStringLiteral("Kwota: podwojona rekompensata za 1 litr × liczba litrów");
    return Format("Krwiodawstwo od %d r. - wartość darowizny: podwojona kwota rekompensaty za 1 litr krwi (lub jej "
                  "składników) z przepisów wykonawczych do ustawy o publicznej służbie krwi × liczba oddanych litrów "
                  "(art. 26 ust. 1 pkt 9 lit. c ustawy o PIT w brzmieniu z ustawy z 22.10.2026).",
                  2027);
}

// Duplicates are not checked; a caller that wants one entry for each kind and person must ask
// HasPitRelief first.
void AddPitRelief(TPitReliefArray& reliefs, const TPitRelief& relief) { reliefs.append(relief); }

bool HasPitRelief(const TPitReliefArray& reliefs, TPitReliefKind kind, TPitReliefPerson person)
{
    for (const TPitRelief& relief : reliefs)
        if (relief.Kind == kind && relief.Person == person)
            return true;
    return false;
}

// Adds up all lines of the kind and person, as one person may have several, and gives zero when
// there are none.
Money TPitReliefResult::AppliedOf(TPitReliefKind kind, TPitReliefPerson person) const
{
    Money total;
    for (const TPitReliefLine& item : Items)
        if (item.Kind == kind && item.Person == person)
            total += item.Applied;
    return total;
}

// Each child line holds both shares, and any person other than prpSpouse gets the taxpayer's.
Money TPitReliefResult::ChildReliefOf(TPitReliefPerson person) const
{
    Money total;
    for (const TPitChildLine& child : Children)
        total += person == prpSpouse ? child.SpouseAmount : child.TaxpayerAmount;
    return total;
}

} // namespace vendaro
