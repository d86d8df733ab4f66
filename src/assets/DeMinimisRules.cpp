/*
 * Works out de minimis aid figures and the Polish texts built on them, without touching the
 * database: callers pass in the aids, and only the base-rate list is taken from shared state. Aids
 * are built here as estimates, one kind from a fixed asset and one from a contribution holiday,
 * and both take their grant day from the same payment-date rule. That day matters twice, since it
 * picks the discount rate of a one-off aid and places the aid in the three-year window. The limit
 * text and the reminders then read the stored aids and change none of them.
 */
#include "assets/DeMinimis.h"

#include "assets/DeMinimisRates.h"
#include "assets/FixedAsset.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/db/DbParams.h"

#include <cmath>

namespace vendaro {

namespace {

// The ceiling of de minimis aid in any three years (Commission Regulation (EU) 2023/2831).
constexpr int kCeilingEur = 300000;
// Three years counted in months back from the day examined, not in calendar years.
constexpr int kWindowMonths = 36;
// The income-tax rate assumed for a proposed one-off aid: the upper rate of the scale.
constexpr int kProposedTaxRate = 32;
// Contributions and tax advances fall due on this day of the next month.
constexpr int kDueDay = 20;
// A certificate is asked for once this many days have passed since the grant.
constexpr int kCertificateGraceDays = 30;

const QString CrLf = QStringLiteral("\r\n");

// The aid counts in the window of the day: granted after the window's start and not after the day.
bool InWindow(const TDeMinimisAid& aid, const QDate& day)
{
    // The start day itself is outside: for 20 March 2026 the window opens on 20 March 2023, so a
    // grant of that day has dropped out and one of 21 March 2023 still counts.
    return aid.GrantDate.isValid() && day.isValid() && aid.GrantDate > TDeMinimisRules::WindowStart(day)
           && aid.GrantDate <= day;
}

// The present value of the ordinary linear path: n equal monthly write-offs.
double OrdinaryPathValue(double initial, double standardRate, double monthlyRate)
{
    // 1200 / rate months, halves to the even number (37.5 gives 38).
    const int n = std::max(1, int(std::nearbyint(1200.0 / standardRate)));
    // Write-off k is discounted by k months, so the first one already loses a month against an
    // amount taken at once. At a rate of 0 the sum is simply the initial value.
    double value = 0;
    for (int k = 1; k <= n; ++k)
        value += initial / n * std::pow(1 + monthlyRate, -k);
    return value;
}

// The write-off taken at once, then the rest along the ordinary path from the
// January after the one-off month.
double OneOffPathValue(double initial, double taken, int oneOffMonth, double standardRate, double monthlyRate)
{
    double value = taken;
    double rest = initial - taken;
    const double monthly = initial * standardRate / 1200;
    // Months from the one-off month to the next January: March gives 10, December gives 1.
    int index = 13 - oneOffMonth;
    // The bound is below half a grosz, so a remainder left by floating-point subtraction adds no
    // extra month. The loop ends only because `monthly` is above zero, which OneOffAidValue
    // ensures by its check of the rate and the initial value.
    while (rest > 0.004) {
        const double amount = std::min(monthly, rest);
        rest -= amount;
        value += amount * std::pow(1 + monthlyRate, -index);
        ++index;
    }
    return value;
}

QString MonthText(const QDate& day)
{
    return FormatMonthYearPl(day);
}

} // namespace

// The aid is the tax on the gain in present value from writing off early. For 1200 zł taken whole
// at a standard rate of 100, tax 32 and discount 12, the ordinary path is worth about 1125.51, the
// gain is 74.49 and the aid 23.84 zł. With a discount rate of 0 both paths are worth the same and
// the aid comes out as zero.
Money TDeMinimisRules::OneOffAidValue(Money initialValue, Money oneOffAmount, const QDate& oneOffMonth,
                                      double standardRate, double taxRate, double discountRate)
{
    if (initialValue.Sign() <= 0 || oneOffAmount.Sign() <= 0 || standardRate <= 0 || taxRate <= 0)
        return {};
    const double initial = initialValue.ToDouble();
    // A write-off above the initial value is capped, otherwise the rest would be negative and the
    // excess would count as aid.
    const double taken = std::min(oneOffAmount, initialValue).ToDouble();
    const double monthlyRate = discountRate / 1200;
    const double ordinary = OrdinaryPathValue(initial, standardRate, monthlyRate);
    const double oneOff = OneOffPathValue(initial, taken, oneOffMonth.month(), standardRate, monthlyRate);
    const double value = taxRate / 100 * (oneOff - ordinary);
    return value < 0 ? Money() : RoundMoney(value);
}

// QDate cuts the day to the length of the month: 29 February 2024 gives 28 February 2021.
QDate TDeMinimisRules::WindowStart(const QDate& day)
{
    return day.isValid() ? day.addMonths(-kWindowMonths) : QDate();
}

// Sums the euro values of the counted aids in the window ending on `day`; aids granted later are
// left out. `excludedId` lets a caller leave out a stored aid it adds itself, while 0 excludes
// nothing.
Money TDeMinimisRules::UsedEur(const TDeMinimisAids& aids, const QDate& day, int excludedId)
{
    Money total;
    for (const TDeMinimisAid& aid : aids)
        if (CountsTowardLimit(aid) && InWindow(aid, day) && (excludedId == 0 || aid.Id != excludedId))
            total += EuroValue(aid);
    return total;
}

// The window ends on the grant day of `aid`, so an aid without a valid grant date gets an empty
// list. The aid itself is left out by its id.
TDeMinimisAids TDeMinimisRules::AidsInWindow(const TDeMinimisAids& aids, const TDeMinimisAid& aid)
{
    TDeMinimisAids result;
    for (const TDeMinimisAid& other : aids)
        if (CountsTowardLimit(other) && InWindow(other, aid.GrantDate) && other.Id != aid.Id)
            result.append(other);
    return result;
}

// Looks at neither the window nor the source, so an aid of any age or kind tied to the same asset
// is returned unless cancelled. Without the early return, aids with no asset would all match each
// other through the empty asset id.
TDeMinimisAids TDeMinimisRules::AidsOfAsset(const TDeMinimisAids& aids, const TDeMinimisAid& aid)
{
    TDeMinimisAids result;
    if (aid.AssetId <= 0)
        return result;
    for (const TDeMinimisAid& other : aids)
        if (other.AssetId == aid.AssetId && other.Id != aid.Id && other.State != dmtCancelled)
            result.append(other);
    return result;
}

QDate TDeMinimisRules::DefaultPaymentDate(const QDate& day)
{
    if (!day.isValid())
        return {};
    // Going through the first of the month keeps the day from affecting the step: 31 January gives
    // 20 February, and any day of December gives 20 January of the next year.
    const QDate next = MonthStart(day).addMonths(1);
    return QDate(next.year(), next.month(), kDueDay);
}

// In first-day mode the payment date is ignored. Otherwise it decides, and until one is known the
// due day stands in: November 2024 gives 20 December 2024.
QDate TDeMinimisRules::HolidayGrantDate(const QDate& month, TDeMinimisGrantDateMode mode, const QDate& paymentDate)
{
    if (!month.isValid())
        return {};
    const QDate first = MonthStart(month);
    if (mode == gdmFirstDay)
        return first;
    return paymentDate.isValid() ? paymentDate : DefaultPaymentDate(first);
}

QString TDeMinimisRules::HolidayAidName(const QDate& month, const QString& ownerName)
{
    QString text = QStringLiteral("Wakacje składkowe - składki społeczne za ") + MonthText(month);
    const QString owner = TrimControl(ownerName);
    if (!owner.isEmpty())
        text += QStringLiteral(" (") + owner + u')';
    return text;
}

// Fills a new estimated aid without storing it. The payment date is kept even when the mode does
// not use it, and an invalid month leaves the grant date invalid, which keeps the aid out of every
// window.
TDeMinimisAid TDeMinimisRules::NewHolidayAid(int companyId, int ownerId, const QString& ownerName, const QDate& month,
                                             Money amount, TDeMinimisGrantDateMode mode, const QDate& paymentDate)
{
    TDeMinimisAid aid;
    aid.CompanyId = companyId;
    aid.Source = dmsContributionHoliday;
    aid.State = dmtEstimated;
    aid.HolidayOwnerId = ownerId;
    aid.HolidayMonth = MonthStart(month);
    aid.DateMode = mode;
    aid.PaymentDate = paymentDate;
    aid.GrantDate = HolidayGrantDate(month, mode, paymentDate);
    aid.Grantor = QStringLiteral("Zakład Ubezpieczeń Społecznych");
    aid.LegalBasis = QStringLiteral("art. 17a ustawy z dnia 13 października 1998 r. o systemie ubezpieczeń "
                                    "społecznych; rozporządzenie Komisji (UE) 2023/2831 z dnia 13 grudnia 2023 r.");
    aid.AidForm = QStringLiteral("zwolnienie z obowiązku opłacania składek na ubezpieczenia społeczne (wakacje "
                                 "składkowe)");
    aid.AssetName = HolidayAidName(month, ownerName);
    aid.ValuePln = RoundToGrosz(amount);
    return aid;
}

// The fields depend on each other in this order: the one-off month gives the grant date, that date
// picks the discount rate, and the rate enters the value. The euro rate is not set here and is
// left to the caller.
TDeMinimisAid TDeMinimisRules::AidFromAsset(const TFixedAsset& asset, double fallbackDiscountRate)
{
    TDeMinimisAid aid;
    aid.CompanyId = asset.CompanyId;
    aid.Source = dmsOneOffDepreciation;
    aid.State = dmtEstimated;
    aid.AssetId = asset.Id;
    aid.AssetName = asset.Caption();
    aid.InitialValue = asset.BusinessValue();
    aid.OneOffAmount = asset.OneOffPart();
    aid.OneOffMonth = asset.FirstDepreciationMonth();
    aid.StandardRate = asset.Rate;
    aid.TaxRate = Money::FromInt(kProposedTaxRate);
    aid.GrantDate = DefaultPaymentDate(aid.OneOffMonth);
    double rate = DiscountRateFor(CurrentBaseRates(), aid.GrantDate);
    if (rate == 0)
        rate = fallbackDiscountRate;
    // The value below is computed from the rounded rate, so repeating the calculation from the
    // aid's own fields gives the same amount.
    aid.DiscountRate = RoundTo(Money::FromDouble(rate), 4, TRoundingMode::HalfAwayFromZero);
    aid.Grantor = QStringLiteral("Naczelnik Urzędu Skarbowego właściwy dla podatku dochodowego");
    aid.LegalBasis = QStringLiteral("art. 22k ust. 7-13 ustawy z dnia 26 lipca 1991 r. o podatku dochodowym od osób "
                                    "fizycznych; rozporządzenie Komisji (UE) 2023/2831 z dnia 13 grudnia 2023 r.");
    aid.AidForm = QStringLiteral("ulga podatkowa - jednorazowy odpis amortyzacyjny");
    aid.ValuePln = OneOffAidValue(aid.InitialValue, aid.OneOffAmount, aid.OneOffMonth, aid.StandardRate.ToDouble(),
                                  aid.TaxRate.ToDouble(), aid.DiscountRate.ToDouble());
    return aid;
}

// Gives the limit text for one asset, or an empty text when it has no one-off de minimis write-off
// to speak of or was returned. A counted aid from the register replaces the estimate, the first
// match in list order winning; an asset not saved yet has only the estimate.
QString TDeMinimisRules::OneOffInfo(const TDeMinimisAids& aids, const TFixedAsset& asset,
                                    const TEuroRateFunc& euroRate, const QDate& today)
{
    if (asset.Method != dmOneOffDeMinimis || asset.DisposalKind == dkReturn || asset.BusinessValue().Sign() <= 0
        || !asset.FirstDepreciationMonth().isValid())
        return {};
    // With a fallback of 0 the estimate shows a value of zero when no base rate covers the grant
    // date.
    TDeMinimisAid aid = AidFromAsset(asset, 0);
    QString source = QStringLiteral("ok.");
    if (asset.Id > 0) {
        for (const TDeMinimisAid& stored : aids) {
            if (stored.Source == dmsOneOffDepreciation && stored.AssetId == asset.Id && CountsTowardLimit(stored)) {
                aid = stored;
                source = QStringLiteral("z rejestru");
                break;
            }
        }
    }
    QString suffix;
    if (aid.EuroRate <= 0 && euroRate) {
        aid.EuroRate = euroRate(aid.GrantDate);
        // A grant day still ahead has no published rate yet, so today's rate is used and the text
        // says so. For a past day the missing rate is not replaced.
        if (aid.EuroRate <= 0 && today.isValid() && today < aid.GrantDate) {
            aid.EuroRate = euroRate(today);
            suffix = QStringLiteral(", kurs euro z dziś");
        }
    }
    // The aid's own id keeps a stored aid from being counted twice, as its value is added to this
    // sum below. An estimate has id 0 and excludes nothing.
    const Money other = UsedEur(aids, aid.GrantDate, aid.Id);
    const Money ceiling = Money::FromInt(kCeilingEur);
    QString text = Format("De minimis: pomoc z odpisu %s %s zł (dzień udzielenia %s%s)", source,
                          AmountText(aid.ValuePln), FormatDatePl(aid.GrantDate), suffix);
    if (aid.EuroRate <= 0)
        return text + Format("; inna pomoc w 3 latach: %s euro z %s euro limitu (wartość tej pomocy w euro - po "
                             "podaniu kursu).",
                             AmountText(other), AmountText(ceiling));
    const Money value = EuroValue(aid);
    const Money total = value + other;
    text += Format(" = %s euro; w 3 latach z tą pomocą %s euro z %s euro, pozostanie %s euro.", AmountText(value),
                   AmountText(total), AmountText(ceiling), AmountText(ceiling - total));
    // Reaching the ceiling exactly is still within the limit; 300000.01 euro brings the warning.
    if (total > ceiling)
        text += QStringLiteral(" PRZEKROCZONY LIMIT - odpis jednorazowy de minimis w tej wysokości nie przysługuje.");
    return text;
}

TDeMinimisReminders TDeMinimisRules::Reminders(const TDeMinimisAids& aids, const QDate& today)
{
    TDeMinimisReminders result;
    QString certificates;
    QString notices;
    for (const TDeMinimisAid& aid : aids) {
        // The grace days must be fully over: a grant of 1 March is listed from 1 April, not on 31
        // March. An aid falls into one group at most, since the notice test runs only when this
        // one fails.
        if (aid.Source != dmsNonDeMinimis && aid.State == dmtEstimated && aid.GrantDate.isValid()
            && aid.GrantDate.addDays(kCertificateGraceDays) < today) {
            ++result.CertificateCount;
            const QString action = IsHoliday(aid)
                                       ? QStringLiteral("wpisz numer i datę zaświadczenia o pomocy de minimis z ZUS "
                                                        "(PUE/eZUS)")
                                       : QStringLiteral("wniosek o zaświadczenie do urzędu skarbowego");
            certificates += CrLf + Format("- %s (udzielona %s, ok. %s zł) - %s", aid.AssetName,
                                          FormatDatePl(aid.GrantDate), AmountText(aid.ValuePln), action);
        } else if (NeedsOfficeNotice(aid)) {
            ++result.NoticeCount;
            notices += CrLf + Format("- %s - pomoc anulowana (np. zwrot środka trwałego), a urząd wydał zaświadczenie "
                                     "nr %s - powiadom urząd o korekcie",
                                     aid.AssetName, aid.CertificateNo);
        }
    }
    // Notices come before certificates whatever the order of the aids. Each entry opens with its
    // own line break, so the two groups join without a separator.
    result.Text = TrimControl(notices + certificates);
    return result;
}

int TDeMinimisReminders::Count() const
{
    return CertificateCount + NoticeCount;
}

// Names the subject once: counts of 2 and 1 give "de minimis bez zaświadczenia: 2, anulowana -
// powiadom urząd: 1", a lone notice gives "de minimis: anulowana - powiadom urząd: 1". Empty when
// there is nothing to report.
QString TDeMinimisReminders::StatusText() const
{
    QString text;
    if (CertificateCount > 0)
        text = Format("de minimis bez zaświadczenia: %d", CertificateCount);
    if (NoticeCount > 0)
        text += (text.isEmpty() ? QStringLiteral("de minimis: ") : QStringLiteral(", "))
                + Format("anulowana - powiadom urząd: %d", NoticeCount);
    return text;
}

} // namespace vendaro
