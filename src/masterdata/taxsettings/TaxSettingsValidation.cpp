/*
 * Decides whether a year's income tax settings or a dated VAT settings version may be saved or
 * deleted, and returns one result with a severity, the field concerned and a message for the user.
 * Each validator runs its checks in a fixed order. A check returns std::nullopt to pass control
 * on, and the first one that returns a result ends the run, so blocking errors come before
 * warnings and the success text comes last. Later checks rely on what earlier ones have
 * established, such as a valid start date. Settings are compared in normalized form for the most
 * part, the date of today comes from the caller, and nothing is stored here.
 */
#include "masterdata/taxsettings/TaxSettingsValidation.h"

#include "base/Format.h"
#include "core/WorkingDays.h"
#include "masterdata/owners/TaxOffices.h"

#include <optional>

namespace vendaro {

namespace {

// The raw value counts ten-thousandths of a zloty: 9999999999900 / 10000 = 999999999.99. Both
// amount checks in CheckPitFields accept exactly this value and refuse anything above it.
const Money MaxAmount = Money::FromRaw(9999999999900LL); // 999 999 999,99

// These two forms share the right to IP Box and simplified advances, and their quarterly advances
// are measured against the small-taxpayer limit instead of the lump sum one.
bool IsScaleOrLinear(TTaxForm form) { return form == tfScale || form == tfLinear; }

// Builds a result that blocks saving. The lock flag and the deadline date are left out here;
// results about a missed deadline call MakeTaxValidationResult directly to pass both.
TTaxValidationResult Error(TTaxSettingsField field, const QString& message)
{
    return MakeTaxValidationResult(skError, field, message);
}

// Builds a result that leaves saving possible. Because a validator stops at its first result, a
// warning also hides any warnings after it.
TTaxValidationResult Warning(TTaxSettingsField field, const QString& message)
{
    return MakeTaxValidationResult(skWarning, field, message);
}

// The first day of the quarter that starts on or after the day.
QDate QuarterStartOnOrAfter(const QDate& day)
{
    // Three months later is in the next quarter whatever the day, since addMonths shortens the day
    // when the month is too short. 2 May gives 2 August and so 1 July; 30 November gives the end
    // of February and so 1 January.
    return IsFirstDayOfQuarter(day) ? day : FirstDayOfQuarter(day.addMonths(3));
}

} // namespace

// Names the form that applies when the statement is missing or late: last year's form if there is
// a record of that year, otherwise the tax scale. The text is placed in the middle of the
// PitStatementHint sentences, so it has no capital letter or full stop.
QString FallbackTaxFormText(const TPitSettings& previous)
{
    if (previous.Exists())
        return Format("forma z %d r. (%s)", previous.Year, TaxFormCaption(previous.Normalized().TaxForm));
    return QStringLiteral("skala podatkowa (zasady ogólne)");
}

// Finds the one notice the user should deal with next. The statement on the form of taxation comes
// first, and the cash method notice is looked at only when the statement is not required or was
// filed on time. An empty Text means there is nothing to do; PitWarnings turns any other text into
// a warning on the returned field.
TPitStatementHintResult PitStatementHint(const TPitSettings& settings, const TPitSettings& previous,
                                         const TTaxContext& context)
{
    const TPitSettings n = settings.Normalized();
    const QDate today = context.TodayDate();
    const TPitRequiredNotices needed = n.RequiredNotices(previous, context);
    if (needed.Statement) {
        const QDate d = n.StatementDeadline(previous);
        // The deadline day still counts as in time. With a deadline of 20 February, the user is
        // asked to file on the 20th and is told from the 21st that the term has passed.
        if (n.StatementDate.isNull() && d >= today)
            return {Format("Zmiana formy opodatkowania na %d r. (%s) wymaga oświadczenia do %s: wniosek o zmianę "
                           "wpisu w CEIDG albo oświadczenie w urzędzie skarbowym (INF-FO w e-Urzędzie Skarbowym "
                           "albo pismo - przycisk „Oświadczenie...”). Po złożeniu wpisz sposób i datę złożenia.",
                           n.Year, TaxFormCaption(n.TaxForm), TaxDateText(d)),
                    tsfStatement};
        // Only a passed deadline gets here without a date, because the branch above has taken the
        // days up to and including d.
        if (n.StatementDate.isNull())
            return {Format("Wpisz sposób i datę złożenia oświadczenia o formie opodatkowania na %d r. (%s; termin "
                           "minął %s) - bez oświadczenia złożonego w terminie obowiązuje %s.",
                           n.Year, TaxFormCaption(n.TaxForm), TaxDateText(d), FallbackTaxFormText(previous)),
                    tsfStatement};
        // A statement dated on the deadline is effective. In that case no branch returns, and
        // control goes on to the cash method notice, which may be required as well.
        if (n.StatementDate > d)
            return {Format("Oświadczenie o formie opodatkowania na %d r. złożono %s - po terminie %s, więc wybór "
                           "jest nieskuteczny: obowiązuje %s.",
                           n.Year, TaxDateText(n.StatementDate), TaxDateText(d), FallbackTaxFormText(previous)),
                    tsfStatement};
    }
    if (needed.CashMethodNotice) {
        const QDate d = n.CashMethodNoticeDeadline(context);
        const QString subject = n.CashMethod ? QStringLiteral("wyborze metody kasowej PIT")
                                             : QStringLiteral("rezygnacji z metody kasowej PIT");
        // A notice that is late or missing leaves the earlier state in force, so the consequence
        // is the opposite of what the user chose: a new choice does not take effect, and a
        // resignation leaves the method running.
        const QString consequence = n.CashMethod ? QStringLiteral("metody kasowej nie stosuje się")
                                                 : QStringLiteral("metoda kasowa obowiązuje nadal");
        // Once a date is entered, only its relation to the deadline matters and today's date plays
        // no part. A notice filed in time ends the function with an empty hint.
        if (!n.CashMethodNoticeDate.isNull()) {
            if (n.CashMethodNoticeDate > d)
                return {Format("Zawiadomienie o %s na %d r. złożono %s - po terminie %s, więc %s.", subject, n.Year,
                               TaxDateText(n.CashMethodNoticeDate), TaxDateText(d), consequence),
                        tsfPitCashMethodNotice};
            return {};
        }
        if (d >= today)
            return {Format("Zawiadomienie o %s od %d r. składa się na piśmie naczelnikowi urzędu skarbowego do %s "
                           "(art. 14c - nie przez CEIDG; wydruk - przycisk „Oświadczenie...”). Po złożeniu wpisz "
                           "datę zawiadomienia.",
                           subject, n.Year, TaxDateText(d)),
                    tsfPitCashMethodNotice};
        return {Format("Wpisz datę zawiadomienia o %s na %d r. (termin minął %s) - bez zawiadomienia złożonego w "
                       "terminie %s.",
                       subject, n.Year, TaxDateText(d), consequence),
                tsfPitCashMethodNotice};
    }
    return {};
}

// Lists the required notices that already have a date, for the end of the success message. Each
// sentence starts with a space because PitSuccess appends the text directly after a full stop.
// When PitSuccess calls it, PitWarnings has already returned for missing or late notices, so the
// dates shown are timely ones.
QString PitStatementInfo(const TPitSettings& settings, const TPitSettings& previous, const TTaxContext& context)
{
    const TPitSettings n = settings.Normalized();
    const TPitRequiredNotices needed = n.RequiredNotices(previous, context);
    QString text;
    if (needed.Statement && !n.StatementDate.isNull())
        text += Format(" Oświadczenie o formie opodatkowania złożone %s (%s).", TaxDateText(n.StatementDate),
                       StatementChannelCaption(n.StatementChannel));
    if (needed.CashMethodNotice && !n.CashMethodNoticeDate.isNull())
        text += Format(" Zawiadomienie o metodzie kasowej PIT złożone %s.", TaxDateText(n.CashMethodNoticeDate));
    return text;
}

namespace {

// The settings themselves: ranges, the choices that exclude each other, dates.
std::optional<TTaxValidationResult> CheckPitFields(const TPitSettings& n, const TPitSettings& previous,
                                                   const TTaxContext& context)
{
    // The input must be normalized already, as ValidatePitSettings does. The order of the checks
    // decides which single error the user sees first.
    const QDate today = context.TodayDate();
    const int year = n.Year;
    // The year is checked before anything else because the checks below calculate with it and
    // quote it in their messages. Both ends of the range are accepted.
    if (year < 2000 || year > 2100)
        return Error(tsfYear, Format("Rok podatkowy musi mieścić się w zakresie %d-%d.", 2000, 2100));
    if (!n.FirstRevenueDate.isNull() && n.FirstRevenueDate.year() != year)
        return Error(tsfFirstRevenueDate, Format("Data pierwszego przychodu musi przypadać w roku %d.", year));
    // The tax card is refused only when the previous year is recorded with a different form.
    // Without a record of that year there is nothing to compare with, and the choice is accepted.
    if (n.TaxForm == tfTaxCard && previous.Exists() && previous.Normalized().TaxForm != tfTaxCard)
        return Error(tsfTaxForm, QStringLiteral("Karty podatkowej nie można wybrać od nowa (od 2022 r.) - może ją "
                                                "kontynuować tylko podatnik, który rozliczał się nią w poprzednim roku."));
    if (n.TaxForm == tfLumpSum && !IsLumpSumRate(n.LumpSumRate))
        return Error(tsfLumpSumRate,
                     QStringLiteral("Wybierz stawkę ryczałtu: 17, 15, 14, 12,5, 12, 10, 8,5, 5,5, 3 lub 2%."));
    if (n.IpBox && !IsScaleOrLinear(n.TaxForm))
        return Error(tsfIpBox,
                     QStringLiteral("IP Box (5%) przysługuje tylko przy skali podatkowej lub podatku liniowym."));
    if (n.AdvancePeriod == apSimplified && !IsScaleOrLinear(n.TaxForm))
        return Error(tsfAdvancePeriod, QStringLiteral("Zaliczki uproszczone przysługują tylko przy skali podatkowej "
                                                      "lub podatku liniowym."));
    if (n.CashMethod && context.HasPartners)
        return Error(tsfPitCashMethod, QStringLiteral("Metoda kasowa PIT przysługuje tylko przy działalności "
                                                      "prowadzonej samodzielnie (art. 14c ust. 1 ustawy o PIT) - "
                                                      "nie wspólnikom spółki."));
    // For 2025 the accepted years are 2023 and 2022. The year is checked before the income because
    // the next message quotes it as the return the income should come from.
    if (n.AdvancePeriod == apSimplified && n.SimplifiedIncomeYear != year - 2 && n.SimplifiedIncomeYear != year - 3)
        return Error(tsfSimplifiedIncome,
                     Format("Zaliczki uproszczone: podaj rok zeznania, z którego pochodzi dochód - %d, a gdy dochód "
                            "z tego roku nie przekroczył kwoty zmniejszającej podatek - %d.",
                            year - 2, year - 3));
    // Money() is zero, so an income of zero is refused here, while a zero in the other deductions
    // below is a normal value.
    if (n.AdvancePeriod == apSimplified && (n.SimplifiedIncome <= Money() || n.SimplifiedIncome > MaxAmount))
        return Error(tsfSimplifiedIncome,
                     Format("Zaliczki uproszczone: podaj dochód z działalności wykazany w zeznaniu za %d (większy od "
                            "zera). Bez dochodu w zeznaniu za %d ani %d zaliczki uproszczone nie przysługują.",
                            n.SimplifiedIncomeYear, year - 2, year - 3));
    if (n.OtherDeductions < Money() || n.OtherDeductions > MaxAmount)
        return Error(tsfOtherDeductions,
                     QStringLiteral("Inne odliczenia nie mogą być ujemne ani większe niż 999 999 999,99 zł."));
    // Exactly 200 characters pass. QString::size counts UTF-16 units, so a character outside the
    // basic plane counts as two.
    if (n.OtherDeductionsDescription.size() > 200)
        return Error(tsfOtherDeductions, Format("Opis odliczenia może mieć najwyżej %d znaków.", 200));
    // The date and the channel of the statement belong together. This check and the next one
    // refuse either of them alone, so after both the pair is completely filled or completely
    // empty.
    if (!n.StatementDate.isNull() && n.StatementChannel == pscNone)
        return Error(tsfStatement, QStringLiteral("Wybierz sposób złożenia oświadczenia o formie opodatkowania "
                                                  "(CEIDG, e-Urząd Skarbowy albo pismo)."));
    if (n.StatementChannel != pscNone && n.StatementDate.isNull())
        return Error(tsfStatement, QStringLiteral("Podaj datę złożenia oświadczenia o formie opodatkowania."));
    // A date of today is accepted. Refusing later dates lets PitStatementHint and PitStatementInfo
    // treat an entered date as a notice that has really been filed.
    if (!n.StatementDate.isNull() && n.StatementDate > today)
        return Error(tsfStatement, QStringLiteral("Data złożenia oświadczenia o formie opodatkowania nie może być "
                                                  "późniejsza niż dzisiejsza."));
    if (!n.CashMethodNoticeDate.isNull() && n.CashMethodNoticeDate > today)
        return Error(tsfPitCashMethodNotice, QStringLiteral("Data zawiadomienia o metodzie kasowej PIT nie może być "
                                                            "późniejsza niż dzisiejsza."));
    return std::nullopt;
}

// The limits of the previous year's revenue and sales.
std::optional<TTaxValidationResult> CheckPitLimits(const TPitSettings& n, const TTaxContext& context)
{
    // Meaningful only with figures for the previous year, which ValidatePitSettings makes sure of
    // before the call. Where no limit is recorded for the year, the comparison is skipped instead
    // of failing; PitWarnings reports missing limits for the lump sum and for quarterly advances.
    const int year = n.Year;
    Money limit;
    // FindTaxLimit has to stand before the comparison, because it fills the limit that the
    // comparison reads. The checks below reuse the same variable in the same way. An amount equal
    // to the limit still qualifies.
    if (n.TaxForm == tfLumpSum && FindTaxLimit(context.Limits, year, tlLumpSum, limit)
        && context.PreviousYearRevenue > limit)
        return Error(tsfTaxForm, Format("Przychód z poprzedniego roku (%s) przekroczył limit ryczałtu %s - w roku "
                                        "%d ryczałt nie przysługuje.",
                                        TaxMoneyText(context.PreviousYearRevenue), TaxMoneyText(limit), year));
    // This limit is measured against gross sales, while the lump sum and cash method limits are
    // measured against revenue. The two figures of the context must not be swapped.
    if (n.AdvancePeriod == apQuarterly && IsScaleOrLinear(n.TaxForm)
        && FindTaxLimit(context.Limits, year, tlSmallTaxpayer, limit) && context.PreviousYearSales > limit)
        return Error(tsfAdvancePeriod, Format("Sprzedaż brutto z poprzedniego roku (%s) przekroczyła limit małego "
                                              "podatnika %s - zaliczki kwartalne nie przysługują.",
                                              TaxMoneyText(context.PreviousYearSales), TaxMoneyText(limit)));
    if (n.AdvancePeriod == apQuarterly && n.TaxForm == tfLumpSum
        && FindTaxLimit(context.Limits, year, tlLumpSumQuarterly, limit) && context.PreviousYearRevenue > limit)
        return Error(tsfAdvancePeriod, Format("Przychód z poprzedniego roku (%s) przekroczył %s - ryczałt "
                                              "kwartalny nie przysługuje.",
                                              TaxMoneyText(context.PreviousYearRevenue), TaxMoneyText(limit)));
    if (n.CashMethod && FindTaxLimit(context.Limits, year, tlPitCashMethod, limit)
        && context.PreviousYearRevenue > limit)
        return Error(tsfPitCashMethod,
                     Format("Przychód z poprzedniego roku (%s) przekroczył limit metody kasowej %s - w roku %d "
                            "metoda kasowa PIT nie przysługuje (art. 14c ust. 1 pkt 1 ustawy o PIT).",
                            TaxMoneyText(context.PreviousYearRevenue), TaxMoneyText(limit), year));
    return std::nullopt;
}

// A change of the stored settings after its deadline.
std::optional<TTaxValidationResult> CheckPitLocks(const TPitSettings& n, const TPitSettings& stored,
                                                  const TPitSettings& previous, const TTaxContext& context)
{
    const QDate today = context.TodayDate();
    const int year = n.Year;
    // Both deadlines are calculated from the stored settings, not from the edited ones, so a value
    // just typed into the form cannot move the deadline that locks it.
    const TPitSettings s = stored.Normalized();
    const QDate g = s.CashMethodNoticeDeadline(context);
    // Locked only when the choice really changes and the deadline day is over. Saving again with
    // the same choice passes at any time.
    const bool cashLocked = n.CashMethod != s.CashMethod && today > g;
    // The form and the cash method have separate deadlines. If both are locked, one message covers
    // both, since only one result can be returned; the sentence is left without its ending here
    // and completed below.
    if (n.FormChanged(s)) {
        const QDate h = s.StatementDeadline(previous);
        if (h < today) {
            QString sentence = Format("Formy opodatkowania i sposobu wpłaty zaliczek za %d nie można już zmienić",
                                      year);
            sentence += cashLocked
                ? Format(", metody kasowej PIT - też nie (termin zawiadomienia minął %s).", TaxDateText(g))
                : QStringLiteral(".");
            // The true marks the result as locked by a deadline, and h is that deadline. Each
            // result in this file built with TaxSettingsLockedMessage carries this pair.
            return MakeTaxValidationResult(skError, tsfTaxForm, TaxSettingsLockedMessage(sentence, h), true, h);
        }
    }
    // Reached when the form is unchanged or can still be changed, so the cash method is the only
    // locked part and gets its own message.
    if (cashLocked)
        return MakeTaxValidationResult(
            skError, tsfPitCashMethod,
            TaxSettingsLockedMessage(Format("Metody kasowej PIT za %d nie można już zmienić (termin zawiadomienia "
                                            "naczelnika urzędu skarbowego o wyborze albo rezygnacji - art. 14c "
                                            "ustawy o PIT).",
                                            year),
                                     g),
            true, g);
    return std::nullopt;
}

// What the user should confirm or fill in although the settings can be saved.
std::optional<TTaxValidationResult> PitWarnings(const TPitSettings& n, const TPitSettings& previous,
                                                const TTaxContext& context)
{
    const int year = n.Year;
    // An outstanding or late notice goes before the questions about limits, because it can decide
    // which form applies at all.
    const TPitStatementHintResult hint = PitStatementHint(n, previous, context);
    if (!hint.Text.isEmpty())
        return Warning(hint.Field, hint.Text);

    // Without figures for the previous year CheckPitLimits did not run, so the user has to confirm
    // the turnover. A new business is not asked.
    if (n.AdvancePeriod == apQuarterly && !context.IsNewBusiness && !context.HasPreviousYearData) {
        Money limit;
        QString amount;
        // The amount shown is the one CheckPitLimits would compare: revenue for the lump sum,
        // gross sales for the other forms. If the year has no recorded limit, the amount in euro
        // is shown instead.
        if (n.TaxForm == tfLumpSum)
            amount = FindTaxLimit(context.Limits, year, tlLumpSumQuarterly, limit)
                ? TaxMoneyText(limit) + QStringLiteral(" przychodu")
                : QStringLiteral("200 000 euro przychodu");
        else
            amount = FindTaxLimit(context.Limits, year, tlSmallTaxpayer, limit)
                ? TaxMoneyText(limit) + QStringLiteral(" sprzedaży brutto")
                : QStringLiteral("2 000 000 euro sprzedaży brutto");
        return Warning(tsfAdvancePeriod, Format("Zaliczki kwartalne: potwierdź, że obroty z poprzedniego roku nie "
                                                "przekroczyły %s. O wyborze informuje się w zeznaniu rocznym.",
                                                amount));
    }

    {
        Money limit;
        // Looks only for the limits that the chosen settings need. Monthly advances on the tax
        // scale need none of them and give no warning; a quarterly lump sum needs both the lump
        // sum limit and the quarterly one. The limit value itself is not used here.
        bool missing = n.TaxForm == tfLumpSum && !FindTaxLimit(context.Limits, year, tlLumpSum, limit);
        if (n.AdvancePeriod == apQuarterly)
            missing = missing
                || !FindTaxLimit(context.Limits, year, n.TaxForm == tfLumpSum ? tlLumpSumQuarterly : tlSmallTaxpayer,
                                 limit);
        if (missing)
            return Warning(tsfNone, Format("Brak limitów kwotowych na rok %d - uzupełnij je, aby program sprawdzał "
                                           "prawo do wybranej formy.",
                                           year));
    }
    return std::nullopt;
}

// The settings pass: until when they can still be changed.
TTaxValidationResult PitSuccess(const TPitSettings& n, const TPitSettings& previous, const TTaxContext& context)
{
    const QDate today = context.TodayDate();
    const int year = n.Year;
    const QDate d = n.StatementDeadline(previous);
    const QString info = PitStatementInfo(n, previous, context);
    // Without the first revenue date the deadline is provisional, so the result is informational
    // and points to that field instead of reporting full success.
    if (n.FirstRevenueDate.isNull())
        return MakeTaxValidationResult(
            skInfo, tsfFirstRevenueDate,
            Format("Ustawienia poprawne. Uzupełnij datę pierwszego przychodu w %d r. - od niej zależy termin zmiany "
                   "formy opodatkowania (20. dzień następnego miesiąca).",
                   year) + info,
            false, d);
    // As in the other deadline checks, the last day is still open for changes.
    if (d >= today)
        return MakeTaxValidationResult(
            skSuccess, tsfNone,
            Format("Ustawienia poprawne. Formę opodatkowania i sposób wpłaty zaliczek można zmienić do %s (forma - "
                   "oświadczenie w CEIDG albo w urzędzie skarbowym, np. INF-FO w e-Urzędzie Skarbowym; zaliczki - "
                   "informacja w zeznaniu rocznym).",
                   TaxDateText(d)) + info,
            false, d);
    // A passed deadline is no error at this point. Only new settings, or stored ones whose form
    // and way of paying advances stay the same, get this far, because CheckPitLocks has stopped
    // the rest.
    return MakeTaxValidationResult(
        skSuccess, tsfNone, Format("Ustawienia poprawne. Termin zmiany formy opodatkowania minął %s.", TaxDateText(d)) + info,
        false, d);
}

} // namespace

// Here settings is what the user wants to save, stored is the saved state of the same year, and
// previous is the record of the year before. The checks go from the values themselves through the
// limits and the locks to the warnings.
TTaxValidationResult ValidatePitSettings(const TPitSettings& settings, const TPitSettings& stored,
                                         const TPitSettings& previous, const TTaxContext& context)
{
    const TPitSettings n = settings.Normalized();
    if (std::optional<TTaxValidationResult> r = CheckPitFields(n, previous, context))
        return *r;
    // Limits are tested only against real figures. A new business has no previous year to measure,
    // and without data the comparison would prove nothing.
    if (context.HasPreviousYearData && !context.IsNewBusiness)
        if (std::optional<TTaxValidationResult> r = CheckPitLimits(n, context))
            return *r;
    // Settings saved for the first time have no earlier choice to protect, so the locks do not
    // apply to them.
    if (stored.Exists())
        if (std::optional<TTaxValidationResult> r = CheckPitLocks(n, stored, previous, context))
            return *r;
    if (std::optional<TTaxValidationResult> r = PitWarnings(n, previous, context))
        return *r;
    return PitSuccess(n, previous, context);
}

// Deleting follows the same statement deadline as changing the form: allowed up to and including
// that day and locked afterwards.
TTaxValidationResult CanDeletePitSettings(const TPitSettings& stored, const TPitSettings& previous,
                                          const QDate& today)
{
    const TPitSettings s = stored.Normalized();
    const QDate d = s.StatementDeadline(previous);
    if (d < today)
        return MakeTaxValidationResult(
            skError, tsfYear,
            TaxSettingsLockedMessage(Format("Ustawień podatku dochodowego za %d nie można już usunąć.", s.Year), d),
            true, d);
    return MakeTaxValidationResult(skSuccess, tsfNone, Format("Ustawienia za %d można usunąć.", s.Year));
}

// Finds the first day of the unbroken run of cash method versions that ends with versions[index].
// It steps back from version to version by asking which one was in force the day before. The
// caller must pass the index of a cash method version, since that one is not checked. For cash
// versions from 1 January 2023 and 1 January 2024, the index of the second gives 1 January 2023.
QDate VatCashMethodStart(const TVatSettingsArray& versions, int index, int idToSkip)
{
    if (index < 0 || index >= versions.size())
        return QDate();
    QDate start = versions[index].ValidFrom;
    // The guard limits the walk to one pass more than there are versions, so the loop ends
    // whatever the list contains.
    for (int guard = 0; guard <= versions.size(); ++guard) {
        // The version being edited may still be in the list with its old data. Skipping its Id
        // keeps those data out of the run.
        const int i = TVatSettingsArrayHelper::IndexAt(versions, start.addDays(-1), idToSkip);
        if (i < 0)
            break;
        const TVatSettings& v = versions[i];
        if (!v.IsActiveVatPayer() || !v.CashMethod)
            break;
        start = v.ValidFrom;
    }
    return start;
}

// Walks back like VatCashMethodStart, but for quarterly settlement without the cash method. A null
// date means that the start is unknown or the index is out of range. With monthly settlement from
// 1 January 2023 and quarterly from 1 April 2024, the index of the second version gives 1 April
// 2024.
QDate VatQuarterlyStart(const TVatSettingsArray& versions, int index, int idToSkip)
{
    if (index < 0 || index >= versions.size())
        return QDate();
    QDate start = versions[index].ValidFrom;
    for (int guard = 0; guard <= versions.size(); ++guard) {
        const int i = TVatSettingsArrayHelper::IndexAt(versions, start.addDays(-1), idToSkip);
        if (i < 0)
            return QDate(); // the run began before the first recorded version
        const TVatSettings v = versions[i].Normalized();
        // Cash method versions end the run although they are settled quarterly too, so their
        // quarters do not count towards the four that CheckVatPeriodNotices asks for.
        if (!v.IsActiveVatPayer() || v.Period != vpQuarterly || v.CashMethod)
            return start;
        start = v.ValidFrom;
    }
    return start;
}

namespace {

// What every check of a VAT version looks at: the version, the one before
// it, and the small-taxpayer limit of its year.
struct TVatCheck {
    // The normalized version under test. Its CashMethodNoticeDate serves four changes: choosing
    // the cash method, giving it up, moving to quarterly settlement and going back to monthly.
    // Which deadline it must meet depends on the change.
    TVatSettings n;
    int y = 0;
    // Kept as an index, not only as the copy in p, because VatCashMethodStart and
    // VatQuarterlyStart walk back through the list from this position. It is negative when no
    // version comes before.
    int pi = -1;
    bool hasP = false;
    TVatSettings p;
    bool pCash = false;
    Money smallLimit;
    bool hasSmallLimit = false;
    // True only when both the limit and last year's sales are known. False can therefore also mean
    // that nothing is known, which VatWarnings covers by asking the user.
    bool smallExceeded = false;
    bool active = false;
    QDate today;
};

// Needs a valid ValidFrom, since the year, the predecessor and the limit are all derived from it.
// ValidateVatSettings refuses a null date before calling this.
TVatCheck MakeVatCheck(const TVatSettings& version, const TVatSettingsArray& versions, const TTaxContext& context)
{
    TVatCheck c;
    c.today = context.TodayDate();
    c.n = version.Normalized();
    c.y = c.n.ValidFrom.year();
    // The predecessor is the version in force on the day before. The version's own Id is skipped:
    // if it is moved from 1 January to 1 April, its stored copy would otherwise be found on 31
    // March and taken for its own predecessor.
    c.pi = TVatSettingsArrayHelper::IndexAt(versions, c.n.ValidFrom.addDays(-1), c.n.Id);
    c.hasP = c.pi >= 0;
    c.p = c.hasP ? versions[c.pi].Normalized() : TVatSettings();
    c.pCash = c.hasP && c.p.IsActiveVatPayer() && c.p.CashMethod;
    c.hasSmallLimit = FindTaxLimit(context.Limits, c.y, tlSmallTaxpayer, c.smallLimit);
    c.smallExceeded = c.hasSmallLimit && context.HasPreviousYearData && context.PreviousYearSales > c.smallLimit;
    c.active = c.n.IsActiveVatPayer();
    return c;
}

// The version itself: its date, the tax office, the registration date and the quarterly period.
std::optional<TTaxValidationResult> CheckVatFields(const TVatCheck& c, const TVatSettingsArray& versions,
                                                   const TTaxContext& context)
{
    // The same Id means the stored copy of this very version, which may of course keep its date.
    for (const TVatSettings& other : versions)
        if (other.Id != c.n.Id && other.ValidFrom == c.n.ValidFrom)
            return Error(tsfValidFrom, Format("Ustawienia VAT od %s już istnieją - zmień je zamiast dodawać nowe.",
                                              TaxDateText(c.n.ValidFrom)));
    // The format is checked for every status once a code is entered, but only an active payer has
    // to enter one.
    if (!c.n.TaxOfficeCode.isEmpty() && !IsTaxOfficeCode(c.n.TaxOfficeCode))
        return Error(tsfTaxOfficeCode, QStringLiteral("Kod urzędu skarbowego to 4 cyfry, np. 1471."));
    if (c.active && c.n.TaxOfficeCode.isEmpty())
        return Error(tsfTaxOfficeCode,
                     QStringLiteral("Podaj kod urzędu skarbowego - jest wymagany w pliku JPK_V7 (KodUrzedu)."));
    // Registration may fall anywhere in the first month of the version. For a version from 1 March
    // the last accepted date is 31 March, and 1 April is refused. The calculation relies on
    // ValidFrom being the first of a month.
    if (c.active && !c.n.VatRegistrationDate.isNull()
        && c.n.VatRegistrationDate > c.n.ValidFrom.addMonths(1).addDays(-1))
        return Error(tsfVatRegistrationDate, Format("Data rejestracji VAT (%s) jest późniejsza niż początek "
                                                    "obowiązywania ustawień czynnego podatnika.",
                                                    TaxDateText(c.n.VatRegistrationDate)));
    if (c.active && c.n.Period == vpQuarterly) {
        if (!IsFirstDayOfQuarter(c.n.ValidFrom))
            return Error(tsfValidFrom, QStringLiteral("Rozliczenie kwartalne zaczyna się od pierwszego dnia kwartału "
                                                      "(1 stycznia, kwietnia, lipca lub października)."));
        if (!c.n.VatRegistrationDate.isNull()) {
            // The twelve months run from the start of the registration month. Registration on 15
            // February 2024 gives 1 February 2025, so a version from 1 January 2025 is refused and
            // the message names 1 April 2025, the next start of a quarter.
            const QDate k = FirstDayOfMonth(c.n.VatRegistrationDate).addMonths(12);
            if (k > c.n.ValidFrom)
                return Error(tsfVatPeriod,
                             Format("Przez 12 miesięcy od miesiąca rejestracji VAT (%s) rozlicza się miesięcznie - "
                                    "rozliczenie kwartalne najwcześniej od %s, a ustawienia obowiązują od %s.",
                                    TaxDateText(c.n.VatRegistrationDate), TaxDateText(QuarterStartOnOrAfter(k)),
                                    TaxDateText(c.n.ValidFrom)));
        }
        if (c.smallExceeded)
            return Error(tsfVatPeriod, Format("Sprzedaż brutto z poprzedniego roku (%s) przekroczyła limit małego "
                                              "podatnika %s - rozliczenie kwartalne nie przysługuje.",
                                              TaxMoneyText(context.PreviousYearSales), TaxMoneyText(c.smallLimit)));
    }
    // The start of a quarter is required only when quarterly settlement came before, because that
    // quarter has to be finished. Otherwise a monthly version may start in any month.
    if (c.active && c.n.Period == vpMonthly && c.hasP && c.p.IsActiveVatPayer() && c.p.Period == vpQuarterly
        && !IsFirstDayOfQuarter(c.n.ValidFrom))
        return Error(tsfValidFrom, QStringLiteral("Powrót do rozliczenia miesięcznego jest możliwy od początku "
                                                  "kwartału - kwartał rozliczony kwartalnie musi zostać zakończony."));
    return std::nullopt;
}

// Choosing the cash method, and giving it up.
std::optional<TTaxValidationResult> CheckVatCashMethod(const TVatCheck& c, const TVatSettingsArray& versions)
{
    if (c.active && c.n.CashMethod) {
        // A quarterly version has already passed CheckVatFields, so from here on a cash method
        // version is known to start with a quarter and not to exceed the small-taxpayer limit.
        if (c.n.Period == vpMonthly)
            return Error(tsfVatPeriod, QStringLiteral("Przy metodzie kasowej deklaracja VAT jest kwartalna - wybierz "
                                                      "okres kwartalny (JPK_V7K)."));
        // The notice is needed only when the method begins. A later version that continues it
        // passes without a date.
        if (!c.pCash && c.n.CashMethodNoticeDate.isNull())
            return Error(tsfCashMethodNoticeDate, QStringLiteral("Podaj datę pisemnego zawiadomienia urzędu "
                                                                 "skarbowego o wyborze metody kasowej."));
        // The notice must come before the first day of the version: for 1 April the last accepted
        // date is 31 March. A null date has been dealt with just above.
        if (!c.pCash && c.n.CashMethodNoticeDate >= c.n.ValidFrom)
            return Error(tsfCashMethodNoticeDate,
                         Format("Zawiadomienie o metodzie kasowej trzeba złożyć najpóźniej %s (ostatni dzień miesiąca "
                                "przed okresem) - metody nie stosuje się wstecz.",
                                TaxDateText(c.n.ValidFrom.addDays(-1))));
    }
    // Ceasing to be an active payer counts as giving up the method, just like clearing the choice.
    if (c.pCash && !(c.active && c.n.CashMethod)) {
        if (!IsFirstDayOfQuarter(c.n.ValidFrom))
            return Error(tsfValidFrom, QStringLiteral("Rezygnacja z metody kasowej obowiązuje od początku kwartału."));
        // A taxpayer over the limit loses the right to the method, so neither the twelve months
        // nor the notice of resignation is asked for.
        if (!c.smallExceeded) {
            // The walk starts at the predecessor, so the months are counted over the whole run and
            // not only from its last version. With the method used since 1 April 2024, a
            // resignation from 1 January 2025 is refused and one from 1 April 2025 passes.
            const QDate m = VatCashMethodStart(versions, c.pi, c.n.Id);
            if (m.addMonths(12) > c.n.ValidFrom)
                return Error(tsfCashMethod, Format("Z metody kasowej można zrezygnować po 12 miesiącach stosowania "
                                                   "(stosowana od %s) - najwcześniej od %s.",
                                                   TaxDateText(m), TaxDateText(QuarterStartOnOrAfter(m.addMonths(12)))));
            if (c.n.CashMethodNoticeDate.isNull())
                return Error(tsfCashMethodNoticeDate, QStringLiteral("Podaj datę pisemnego zawiadomienia urzędu "
                                                                     "skarbowego o rezygnacji z metody kasowej."));
            if (c.n.CashMethodNoticeDate >= c.n.ValidFrom)
                return Error(tsfCashMethodNoticeDate,
                             Format("Zawiadomienie o rezygnacji z metody kasowej trzeba złożyć do końca kwartału, w "
                                    "którym ją stosowano (najpóźniej %s).",
                                    TaxDateText(c.n.ValidFrom.addDays(-1))));
        }
    }
    return std::nullopt;
}

// A settled period cannot be changed backwards, except for the company's only version.
std::optional<TTaxValidationResult> CheckVatSettledPeriod(const TVatCheck& c, const TVatSettings& stored,
                                                          const TVatSettingsArray& versions)
{
    // Counts the versions other than the one being edited. With none left the check is skipped, so
    // a company can still correct its only version.
    int others = int(versions.size());
    if (stored.IsSet() && TVatSettingsArrayHelper::IndexOf(versions, stored.Id) >= 0)
        --others;
    if (others > 0 && (!stored.IsSet() || c.n.DiffersFrom(stored))) {
        // Takes the earlier of the old and the new start, because a move in either direction
        // affects the periods between them. Moving a version from 1 January to 1 April changes the
        // settings of January, so January decides.
        QDate a = c.n.ValidFrom;
        if (stored.IsSet() && stored.ValidFrom < a)
            a = stored.ValidFrom;
        const QDate e = VatReturnDeadlineOf(a);
        // The period counts as settled from the day after its return deadline. Saving unchanged
        // data does not get this far.
        if (e < c.today)
            return MakeTaxValidationResult(
                skError, tsfValidFrom,
                TaxSettingsLockedMessage(
                    Format("Okres od %s jest już rozliczony - ustawień VAT nie można zmienić wstecz.",
                           TaxDateText(a)),
                    e),
                true, e);
    }
    return std::nullopt;
}

// The notices of a change between the monthly and the quarterly period.
std::optional<TTaxValidationResult> CheckVatPeriodNotices(const TVatCheck& c, const TVatSettingsArray& versions)
{
    // Covers only the change from monthly to quarterly without the cash method; with that method,
    // CheckVatCashMethod has already checked the notice. Here the notice may be dated after the
    // start of the version, as its deadline falls within the quarter.
    if (c.active && c.n.Period == vpQuarterly && !c.n.CashMethod && c.hasP && c.p.IsActiveVatPayer()
        && c.p.Period == vpMonthly) {
        const QDate e = VatQuarterlyNoticeDeadline(c.n.ValidFrom);
        if (c.n.CashMethodNoticeDate.isNull())
            return Error(tsfCashMethodNoticeDate,
                         Format("Podaj datę zawiadomienia urzędu skarbowego o wyborze rozliczenia kwartalnego (VAT-R "
                                "aktualizacyjny) - najpóźniej %s (art. 99 ust. 3).",
                                TaxDateText(e)));
        if (c.n.CashMethodNoticeDate > e)
            return Error(tsfCashMethodNoticeDate,
                         Format("Zawiadomienie o rozliczeniu kwartalnym trzeba złożyć najpóźniej %s (25. dzień "
                                "drugiego miesiąca kwartału - art. 99 ust. 3) - po terminie kwartał rozlicza się "
                                "miesięcznie.",
                                TaxDateText(e)));
    }
    // Going back to monthly settlement gives warnings, not errors. Leaving the cash method has its
    // own rules in CheckVatCashMethod, and exceeding the small-taxpayer limit removes the waiting
    // time, so both are left out.
    if (c.active && c.n.Period == vpMonthly && c.hasP && c.p.IsActiveVatPayer() && c.p.Period == vpQuarterly
        && !c.p.CashMethod && !c.smallExceeded) {
        const QDate q = VatQuarterlyStart(versions, c.pi, c.n.Id);
        // A null q means that the quarterly run began before the recorded versions, so its length
        // cannot be judged and no warning is given. With q on 1 April 2024, a return from 1
        // January 2025 gives a warning and one from 1 April 2025 does not.
        if (!q.isNull() && q.addMonths(12) > c.n.ValidFrom)
            return Warning(tsfVatPeriod,
                           Format("Do rozliczenia miesięcznego można wrócić po 4 kwartałach rozliczanych kwartalnie "
                                  "(od %s) - najwcześniej od %s (art. 99 ust. 4). Wcześniej tylko po utracie prawa do "
                                  "rozliczenia kwartalnego (art. 99 ust. 3a).",
                                  TaxDateText(q), TaxDateText(q.addMonths(12))));
        const QDate e = VatReturnDeadlineOf(c.n.ValidFrom);
        if (c.n.CashMethodNoticeDate.isNull())
            return Warning(tsfCashMethodNoticeDate,
                           Format("Powrót do rozliczenia miesięcznego wymaga zawiadomienia urzędu skarbowego (VAT-R "
                                  "aktualizacyjny) najpóźniej %s - w terminie JPK_V7M za pierwszy miesiąc (art. 99 "
                                  "ust. 4). Podaj datę zawiadomienia.",
                                  TaxDateText(e)));
        if (c.n.CashMethodNoticeDate > e)
            return Warning(tsfCashMethodNoticeDate,
                           Format("Zawiadomienie o powrocie do rozliczenia miesięcznego złożono %s - po terminie %s "
                                  "(art. 99 ust. 4).",
                                  TaxDateText(c.n.CashMethodNoticeDate), TaxDateText(e)));
    }
    return std::nullopt;
}

// What the user should check although the version can be saved.
std::optional<TTaxValidationResult> VatWarnings(const TVatCheck& c, const TTaxContext& context)
{
    {
        const QString warning = TaxOfficeCodeWarning(c.n.TaxOfficeCode);
        if (!warning.isEmpty())
            return Warning(tsfTaxOfficeCode, warning);
    }
    {
        Money limit;
        // Only a warning, because the total of last year's sales may include amounts that do not
        // count towards the exemption limit, and the program cannot separate them here.
        if (c.n.Status == vpsExemptSubjective && context.HasPreviousYearData
            && FindTaxLimit(context.Limits, c.y, tlVatExemption, limit) && context.PreviousYearSales > limit)
            return Warning(tsfVatStatus,
                           Format("Sprzedaż z poprzedniego roku (%s) przekroczyła limit zwolnienia z VAT %s - "
                                  "zwolnienie podmiotowe w roku %d nie przysługuje (art. 113 ust. 1). Sprawdź, czy "
                                  "kwota nie obejmuje sprzedaży niewliczanej do limitu (WDT, środki trwałe, sprzedaż "
                                  "zwolniona z art. 43).",
                                  TaxMoneyText(context.PreviousYearSales), TaxMoneyText(limit), c.y));
    }
    // Without last year's sales smallExceeded stays false and the earlier checks let the version
    // through, so the user is asked to confirm the status. The amount in euro stands in when the
    // year has no recorded limit.
    if (c.active && (c.n.Period == vpQuarterly || c.n.CashMethod) && !context.HasPreviousYearData)
        return Warning(tsfVatPeriod, Format("Potwierdź status małego podatnika: sprzedaż brutto z poprzedniego roku "
                                            "nie większa niż %s.",
                                            c.hasSmallLimit ? TaxMoneyText(c.smallLimit)
                                                            : QStringLiteral("równowartość 2 000 000 euro")));
    return std::nullopt;
}

// The version passes: what it means for the JPK_V7 files.
TTaxValidationResult VatSuccess(const TVatCheck& c)
{
    // The cash method must be tested before the quarterly period: CheckVatCashMethod lets it
    // through only with quarterly settlement, so the other order would never show its own message.
    QString message;
    if (!c.active)
        message = Format("Ustawienia poprawne: od %s %s - bez JPK_V7.", TaxDateText(c.n.ValidFrom),
                         VatStatusCaption(c.n.Status));
    else if (c.n.CashMethod)
        message = Format("Ustawienia poprawne: od %s metoda kasowa, JPK_V7K - ewidencja co miesiąc, deklaracja za "
                         "kwartał do 25. dnia po kwartale.",
                         TaxDateText(c.n.ValidFrom));
    else if (c.n.Period == vpQuarterly)
        message = Format("Ustawienia poprawne: od %s JPK_V7K - ewidencja co miesiąc, deklaracja za kwartał do 25. "
                         "dnia po kwartale.",
                         TaxDateText(c.n.ValidFrom));
    else
        message = Format("Ustawienia poprawne: od %s JPK_V7M - ewidencja i deklaracja do 25. dnia następnego "
                         "miesiąca.",
                         TaxDateText(c.n.ValidFrom));
    return MakeTaxValidationResult(skSuccess, tsfNone, message);
}

} // namespace

// The date is checked first because every later step builds on it. After that come the fields, the
// cash method, the settled period and the notices. CheckVatPeriodNotices can return a warning, but
// only warnings follow it, so no error is hidden.
TTaxValidationResult ValidateVatSettings(const TVatSettings& version, const TVatSettings& stored,
                                         const TVatSettingsArray& versions, const TTaxContext& context)
{
    if (version.ValidFrom.isNull())
        return Error(tsfValidFrom, QStringLiteral("Podaj datę, od której obowiązują ustawienia VAT."));
    // The checks below count whole months from ValidFrom, for example to find the end of its first
    // month, so any other day would shift their results.
    if (version.ValidFrom.day() != 1)
        return Error(tsfValidFrom, QStringLiteral("Ustawienia VAT obowiązują od pierwszego dnia miesiąca - okres "
                                                  "rozliczeniowy zaczyna się od początku miesiąca."));
    const TVatCheck c = MakeVatCheck(version, versions, context);
    if (std::optional<TTaxValidationResult> r = CheckVatFields(c, versions, context))
        return *r;
    if (std::optional<TTaxValidationResult> r = CheckVatCashMethod(c, versions))
        return *r;
    if (std::optional<TTaxValidationResult> r = CheckVatSettledPeriod(c, stored, versions))
        return *r;
    if (std::optional<TTaxValidationResult> r = CheckVatPeriodNotices(c, versions))
        return *r;
    if (std::optional<TTaxValidationResult> r = VatWarnings(c, context))
        return *r;
    return VatSuccess(c);
}

// A version can be deleted up to and including the return deadline of its first month. The only
// version in the list can be deleted at any time.
TTaxValidationResult CanDeleteVatSettings(const TVatSettings& stored, const TVatSettingsArray& versions,
                                          const QDate& today)
{
    const QDate first = FirstDayOfMonth(stored.ValidFrom);
    const QDate e = VatReturnDeadlineOf(first);
    if (versions.size() > 1 && e < today)
        return MakeTaxValidationResult(
            skError, tsfValidFrom,
            TaxSettingsLockedMessage(
                Format("Okres od %s jest już rozliczony - ustawień VAT nie można usunąć.", TaxDateText(first)), e),
            true, e);
    return MakeTaxValidationResult(skSuccess, tsfNone,
                                   Format("Ustawienia VAT od %s można usunąć.", TaxDateText(stored.ValidFrom)));
}

// Returns an empty text when there is nothing to warn about: no partners, or no mix of the lump
// sum with another form. Otherwise the message lists the owner first and then each partner with
// their form.
QString PartnerTaxFormsWarning(const QString& ownerName, TTaxForm ownerForm, int year,
                               const TPartnerTaxFormArray& partners)
{
    if (partners.isEmpty())
        return QString();
    QStringList list{ownerName + QStringLiteral(": ") + TaxFormCaption(ownerForm)};
    bool lumpSum = ownerForm == tfLumpSum;
    bool other = ownerForm != tfLumpSum;
    for (const TPartnerTaxForm& p : partners) {
        // The conditional expression chooses which flag is set, so after the loop the two flags
        // show whether each group has at least one member, the owner included.
        list << p.Name + QStringLiteral(": ") + TaxFormCaption(p.TaxForm);
        (p.TaxForm == tfLumpSum ? lumpSum : other) = true;
    }
    // Only a mix with the lump sum matters. An owner on the tax scale and a partner on the linear
    // tax give no warning, while a partner on the lump sum beside either of them does.
    if (!(lumpSum && other))
        return QString();
    return Format("Wspólnicy spółki mają różne formy opodatkowania na rok %d (%s) - ryczałt stosuje się tylko, gdy "
                  "wybiorą go wszyscy wspólnicy (art. 9 ust. 3 ustawy o zryczałtowanym podatku dochodowym); do czasu "
                  "ujednolicenia program nie ustali rodzaju ewidencji (KPiR albo ewidencja przychodów).",
                  year, list.join(QStringLiteral(", ")));
}

} // namespace vendaro
