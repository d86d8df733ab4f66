/*
 * Holds the rules for an owner's yearly PIT settings: which fields apply to a form of taxation,
 * which notices a change calls for and when they fall due. Comparisons and deadlines work on
 * Normalized copies, so values left over from another form do not look like a change. The free
 * functions below supply the codes, captions, limits and message texts for these settings. Filing
 * and payment dates pass through WorkingDayDeadline, which takes a year, a month and a day.
 */
#include "masterdata/taxsettings/TaxSettings.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/WorkingDays.h"
#include "core/users/User.h"

#include <QRegularExpression>

namespace vendaro {

namespace {

// The forms that keep simplified advances and a choice of cost method in Normalized.
bool IsScaleOrLinear(TTaxForm form) { return form == tfScale || form == tfLinear; }

} // namespace

// Returns a cleaned copy and leaves the object as it was. Fields the chosen form does not use go
// back to neutral values, so two settings that mean the same compare equal. A new field that
// depends on the form needs its reset here, or stale input will count in comparisons.
TPitSettings TPitSettings::Normalized() const
{
    TPitSettings r = *this;
    // Dates are whole days already (QDate carries no time of day).
    r.UnlockReason = r.UnlockReason.trimmed();
    r.OtherDeductionsDescription = r.OtherDeductionsDescription.trimmed();
    if (r.TaxForm != tfLumpSum)
        r.LumpSumRate = Money();
    if (r.TaxForm == tfLumpSum)
        r.SocialContributions = scmFromIncome;
    // Both conditions must hold: moving from simplified to monthly advances clears the income and
    // its year even when the form stays linear.
    if (!(r.AdvancePeriod == apSimplified && IsScaleOrLinear(r.TaxForm))) {
        r.SimplifiedIncome = Money();
        r.SimplifiedIncomeYear = 0;
    }
    if (r.TaxForm != tfScale)
        r.AdvancesWithoutTaxReduction = false;
    if (!IsScaleOrLinear(r.TaxForm))
        r.CostMethod = cmSimplified;
    // The tax card drops the most, including choices the earlier steps left alone, such as the
    // cash method and other deductions.
    if (r.TaxForm == tfTaxCard) {
        r.AdvancePeriod = apMonthly;
        r.IpBox = false;
        r.CashMethod = false;
        r.SocialContributions = scmFromIncome;
        r.OtherDeductions = Money();
        r.OtherDeductionsDescription.clear();
    }
    return r;
}

// Compares only the fields listed here; a different cash method or cost method does not count. A
// lump-sum rate left on a scale year is zeroed on both sides first, so it makes no difference.
bool TPitSettings::FormChanged(const TPitSettings& other) const
{
    const TPitSettings a = Normalized();
    const TPitSettings b = other.Normalized();
    return a.TaxForm != b.TaxForm || a.AdvancePeriod != b.AdvancePeriod || a.IpBox != b.IpBox
        || a.LumpSumRate != b.LumpSumRate || a.FirstRevenueDate != b.FirstRevenueDate;
}

QDate TPitSettings::StatementDeadline(const TPitSettings& previous) const
{
    const TPitSettings n = Normalized();
    // Exists() comes first so that an empty previous year, whatever form it holds by default,
    // cannot trigger the tax card deadline.
    const bool previousTaxCard = previous.Exists() && previous.Normalized().TaxForm == tfTaxCard;
    return TaxFormStatementDeadline(n.Year, n.FirstRevenueDate, previousTaxCard);
}

QDate TPitSettings::CashMethodNoticeDeadline(const TTaxContext& context) const
{
    const TPitSettings n = Normalized();
    const QDate start = IsNewBusinessInYear(n.Year, context) ? context.BusinessStartDate : QDate();
    // A known start date, or a business that is not new, takes the cash-method dates. Only a
    // business marked as new without a start date falls through to the statement deadline, counted
    // from its first revenue.
    if (!context.IsNewBusiness || !start.isNull())
        return CashMethodNoticeDeadlineFrom(n.Year, start);
    return TaxFormStatementDeadline(n.Year, n.FirstRevenueDate, false);
}

// With a previous year, a notice follows from a difference, so giving up the cash method needs one
// as much as choosing it. Without one, only a new business has anything to report, and the scale
// needs no statement. An existing business with no previous settings gets neither notice, as there
// is nothing to compare.
TPitRequiredNotices TPitSettings::RequiredNotices(const TPitSettings& previous, const TTaxContext& context) const
{
    const TPitSettings n = Normalized();
    TPitRequiredNotices r;
    if (previous.Exists()) {
        const TPitSettings p = previous.Normalized();
        r.Statement = n.TaxForm != p.TaxForm;
        r.CashMethodNotice = n.CashMethod != p.CashMethod;
    } else if (IsNewBusinessInYear(n.Year, context)) {
        r.Statement = n.TaxForm == tfLinear || n.TaxForm == tfLumpSum;
        r.CashMethodNotice = n.CashMethod;
    }
    return r;
}

TPitSettings NewPitSettings(int companyId, int ownerId, int year)
{
    TPitSettings r;
    r.CompanyId = companyId;
    r.OwnerId = ownerId;
    r.Year = year;
    r.TaxForm = tfScale;
    r.AdvancePeriod = apMonthly;
    return r;
}

void AddPitSettings(TPitSettingsArray& array, const TPitSettings& settings) { array.append(settings); }

// The code is the enumerator's value plus one, and TaxFormFromCode reverses it. Reordering the
// enumerators would change the meaning of codes already in use.
int TaxFormCode(TTaxForm form) { return int(form) + 1; }

TTaxForm TaxFormFromCode(int code)
{
    if (code < 1 || code > 4)
        throw EArgumentOutOfRangeError(Format("Nieznana forma opodatkowania: %d.", code));
    return TTaxForm(code - 1);
}

QString TaxFormCaption(TTaxForm form)
{
    switch (form) {
    case tfScale: return QStringLiteral("Skala podatkowa (zasady ogólne)");
    case tfLinear: return QStringLiteral("Podatek liniowy 19%");
    case tfLumpSum: return QStringLiteral("Ryczałt od przychodów ewidencjonowanych");
    case tfTaxCard: return QStringLiteral("Karta podatkowa");
    }
    // Reached only by a value outside the listed enumerators, for example one made by a cast; the
    // caption is then empty.
    return QString();
}

int AdvancePeriodCode(TAdvancePeriod period) { return int(period) + 1; }

TAdvancePeriod AdvancePeriodFromCode(int code)
{
    if (code < 1 || code > 3)
        throw EArgumentOutOfRangeError(Format("Nieznany sposób wpłaty zaliczek: %d.", code));
    return TAdvancePeriod(code - 1);
}

QString AdvancePeriodCaption(TAdvancePeriod period)
{
    switch (period) {
    case apMonthly: return QStringLiteral("Miesięcznie");
    case apQuarterly: return QStringLiteral("Kwartalnie");
    case apSimplified: return QStringLiteral("Uproszczone (miesięcznie)");
    }
    return QString();
}

int SocialContributionsCode(TSocialContributionMode mode) { return int(mode) + 1; }
// Unlike tax form and advance period codes, an unknown code raises nothing here: 0 or 9 gives
// scmFromIncome.
TSocialContributionMode SocialContributionsFromCode(int code) { return code == 2 ? scmAsCost : scmFromIncome; }
QString SocialContributionsCaption(TSocialContributionMode mode)
{
    return mode == scmAsCost ? QStringLiteral("W kosztach (KPiR kol. 15)") : QStringLiteral("Odliczane od dochodu");
}

int CostMethodCode(TCostMethod method) { return int(method) + 1; }
TCostMethod CostMethodFromCode(int code) { return code == 2 ? cmAccrual : cmSimplified; }
QString CostMethodCaption(TCostMethod method)
{
    return method == cmAccrual ? QStringLiteral("memoriałowa (art. 22 ust. 5-5c)")
                               : QStringLiteral("uproszczona (art. 22 ust. 6b)");
}

int StatementChannelCode(TPitStatementChannel channel) { return int(channel); }
TPitStatementChannel StatementChannelFromCode(int code)
{
    // Channel codes are the enumerator values themselves, without the shift by one; anything
    // outside 1 to 3 reads as not filed.
    return code >= 1 && code <= 3 ? TPitStatementChannel(code) : pscNone;
}
QString StatementChannelCaption(TPitStatementChannel channel)
{
    switch (channel) {
    case pscNone: return QStringLiteral("Nie złożono");
    case pscCeidg: return QStringLiteral("CEIDG (wniosek o zmianę wpisu)");
    case pscEUrzad: return QStringLiteral("e-Urząd Skarbowy (INF-FO)");
    case pscTaxOffice: return QStringLiteral("Pismo w urzędzie skarbowym");
    }
    return QString();
}

const QList<Money>& LumpSumRates()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<Money> rates{Money::FromRaw(170000), Money::FromRaw(150000), Money::FromRaw(140000),
                                    Money::FromRaw(125000), Money::FromRaw(120000), Money::FromRaw(100000),
                                    Money::FromRaw(85000),  Money::FromRaw(55000),  Money::FromRaw(30000),
                                    Money::FromRaw(20000)};
    return rates;
}

// Needs an exact match; the zero rate that Normalized sets for other forms is not on the list.
bool IsLumpSumRate(Money rate) { return LumpSumRates().contains(rate); }

// Checks the shape only, so four digits that belong to no office pass, while an empty code does
// not.
bool IsTaxOfficeCode(const QString& code)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{4}$"));
    return pattern.match(code).hasMatch();
}

bool IsNewBusinessInYear(int year, const TTaxContext& context)
{
    // The flag alone is enough, even with no start date or one from another year.
    return context.IsNewBusiness || (!context.BusinessStartDate.isNull() && context.BusinessStartDate.year() == year);
}

TTaxContext NewTaxContext(const QDateTime& day)
{
    TTaxContext r;
    r.Today = day;
    return r;
}

TTaxLimit MakeTaxLimit(int year, TTaxLimitKind kind, Money amount, const QString& description)
{
    return {year, kind, amount, description};
}

bool FindTaxLimit(const TTaxLimitArray& limits, int year, TTaxLimitKind kind, Money& amount)
{
    for (const TTaxLimit& l : limits)
        if (l.Year == year && l.Kind == kind) {
            amount = l.Amount;
            return true;
        }
    // Callers must look at the result, since a zero amount here means no entry, not a limit of
    // zero. Another year's limit is not used instead.
    amount = Money();
    return false;
}

QString TaxLimitKindCaption(TTaxLimitKind kind)
{
    switch (kind) {
    case tlSmallTaxpayer: return QStringLiteral("Mały podatnik (2 000 000 euro sprzedaży brutto)");
    case tlLumpSum: return QStringLiteral("Ryczałt (2 000 000 euro przychodu)");
    case tlLumpSumQuarterly: return QStringLiteral("Ryczałt kwartalny (200 000 euro przychodu)");
    case tlVatExemption: return QStringLiteral("Zwolnienie podmiotowe z VAT (sprzedaż netto)");
    case tlPitCashMethod: return QStringLiteral("Metoda kasowa PIT (przychód z poprzedniego roku)");
    }
    return QString();
}

QString TaxLimitKindIndicatorCode(TTaxLimitKind kind)
{
    switch (kind) {
    case tlSmallTaxpayer: return QStringLiteral("VAT_MALY_PODATNIK");
    case tlLumpSum: return QStringLiteral("RYCZALT_LIMIT_PRZYCHODU");
    case tlLumpSumQuarterly: return QStringLiteral("RYCZALT_KWARTALNY_LIMIT");
    case tlVatExemption: return QStringLiteral("VAT_ZWOLNIENIE_PODMIOTOWE");
    case tlPitCashMethod: return QStringLiteral("PIT_KASOWY_LIMIT");
    }
    return QString();
}

const QList<TTaxLimitKind>& AllTaxLimitKinds()
{
    static const QList<TTaxLimitKind> kinds{tlSmallTaxpayer, tlLumpSum, tlLumpSumQuarterly, tlVatExemption,
                                            tlPitCashMethod};
    return kinds;
}

TTaxSettingsUnlock MakeTaxSettingsUnlock(const TUser& user, const QString& reason)
{
    TTaxSettingsUnlock r;
    r.UserLogin = user.Login;
    r.IsAdmin = user.IsAdmin;
    r.Reason = reason;
    return r;
}

TTaxValidationResult MakeTaxValidationResult(TStatusKind kind, TTaxSettingsField field, const QString& message,
                                             bool locked, const QDate& deadline)
{
    TTaxValidationResult r;
    r.Kind = kind;
    r.Field = field;
    r.Message = message;
    r.Locked = locked;
    r.Deadline = deadline;
    return r;
}

QString TaxDateText(const QDate& date) { return date.isNull() ? QString() : FormatDatePl(date); }

QString TaxSettingsLockedMessage(const QString& message, const QDate& deadline)
{
    // The message goes in front as a full sentence, so it should bring its own full stop.
    return Format("%s Termin minął %s - zmianę może odblokować administrator, podając powód.", message,
                  TaxDateText(deadline));
}

QString TaxMoneyText(Money amount)
{
    return FormatAmountPl(RoundToZloty(amount), 0) + QStringLiteral(" zł");
}

QString ZusMoneyText(Money amount)
{
    return FormatAmountPl(RoundToGrosz(amount), 2) + QStringLiteral(" zł");
}

// The previous year's tax card wins over the revenue date. Otherwise first revenue on 14 March
// asks for 20 April, while no revenue date in the year, or one in December, asks for 31 December.
QDate TaxFormStatementDeadline(int year, const QDate& firstRevenueDate, bool previousYearTaxCard)
{
    if (previousYearTaxCard)
        return WorkingDayDeadline(year, 1, 20);
    if (firstRevenueDate.isNull() || firstRevenueDate.year() != year || firstRevenueDate.month() == 12)
        return WorkingDayDeadline(year, 12, 31);
    return WorkingDayDeadline(year, firstRevenueDate.month() + 1, 20);
}

// Without a start in the year the date is 20 February; a start on 10 May gives 20 June, and one in
// December gives 31 December, which keeps the deadline in the same year.
QDate CashMethodNoticeDeadlineFrom(int year, const QDate& startDate)
{
    if (startDate.isNull() || startDate.year() != year)
        return WorkingDayDeadline(year, 2, 20);
    if (startDate.month() == 12)
        return WorkingDayDeadline(year, 12, 31);
    return WorkingDayDeadline(year, startDate.month() + 1, 20);
}

// For December this passes month 13, so WorkingDayDeadline has to accept a month past 12; the VAT
// return and ZUS dates below rely on the same.
QDate PitAdvanceDueDate(int year, int month) { return WorkingDayDeadline(year, month + 1, 20); }

QDate VatReturnDeadline(int year, int month) { return WorkingDayDeadline(year, month + 1, 25); }

QDate VatReturnDeadlineOf(const QDate& date) { return VatReturnDeadline(date.year(), date.month()); }

// Counts from the quarter's first month, not from the date itself: 30 May belongs to the quarter
// starting in April and gives 25 May, so the result may lie before the given date.
QDate VatQuarterlyNoticeDeadline(const QDate& date)
{
    const QDate q = FirstDayOfQuarter(date);
    return WorkingDayDeadline(q.year(), q.month() + 1, 25);
}

QDate ZusDueDate(int year, int month) { return WorkingDayDeadline(year, month + 1, 20); }

} // namespace vendaro
