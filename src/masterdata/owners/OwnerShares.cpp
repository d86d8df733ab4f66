/*
 * Works out which percentage of a company each partner holds on a given day, from dated share
 * versions and the partners' join and exit dates. A version holds from its start date until a
 * later one of the same owner begins, and a share counts only while the owner is active. ShareOf
 * applies both rules, and the day views, the segments and the allocation of amounts are built on
 * it. ValidateShareChange tests a planned change against such a schedule and expects its date to
 * lie after everything already recorded.
 */
#include "masterdata/owners/OwnerShares.h"

#include "base/Format.h"

#include <algorithm>

namespace vendaro {

namespace {

// Shares are percentages from 0 to 100, not fractions of one.
const Money kHundred = Money::FromInt(100);

} // namespace

TOwnerShares SharesOfOwner(const TOwnerShares& shares, int ownerId)
{
    // The sort is stable, so versions starting on the same day keep their incoming order.
    TOwnerShares own;
    for (const TOwnerShare& s : shares)
        if (s.OwnerId == ownerId)
            own.append(s);
    // A null date (from the beginning) sorts first.
    std::stable_sort(own.begin(), own.end(),
                     [](const TOwnerShare& a, const TOwnerShare& b) { return a.ValidFrom < b.ValidFrom; });
    return own;
}

// Finds the owner's version with the latest start that is not after the day, or -1. The list need
// not be sorted. With 50% from the beginning and 40% from 2024-04-01, 31 March gives the first and
// 1 April the second. If two versions start on the same day, the earlier one in the list wins.
int ShareIndexAt(const TOwnerShares& shares, int ownerId, const QDate& day)
{
    int best = -1;
    for (int i = 0; i < shares.size(); ++i) {
        const TOwnerShare& s = shares[i];
        if (s.OwnerId != ownerId || (!s.ValidFrom.isNull() && s.ValidFrom > day))
            continue;
        if (best < 0 || s.ValidFrom > shares[best].ValidFrom)
            best = i;
    }
    return best;
}

int IndexOfPart(const TOwnerParts& parts, int ownerId)
{
    for (int i = 0; i < parts.size(); ++i)
        if (parts[i].OwnerId == ownerId)
            return i;
    return -1;
}

Money PartValueOf(const TOwnerParts& parts, int ownerId)
{
    // A missing owner yields zero, so the result does not tell "not listed" from "listed with
    // zero". Owner 0 looks up a joining partner's part.
    const int index = IndexOfPart(parts, ownerId);
    return index < 0 ? Money() : parts[index].Value;
}

Money PartsTotal(const TOwnerParts& parts)
{
    Money total;
    for (const TOwnerPart& p : parts)
        total += p.Value;
    return total;
}

// Order does not matter. The size test plus a one-way lookup is enough as long as no owner appears
// twice in a list.
bool SameParts(const TOwnerParts& a, const TOwnerParts& b)
{
    if (a.size() != b.size())
        return false;
    for (const TOwnerPart& p : a) {
        const int index = IndexOfPart(b, p.OwnerId);
        if (index < 0 || b[index].Value != p.Value)
            return false;
    }
    return true;
}

QString ShareChangeKindCaption(TOwnerShareChangeKind kind)
{
    switch (kind) {
    case sckChange: return QStringLiteral("Zmiana udziałów");
    case sckJoin: return QStringLiteral("Przystąpienie wspólnika");
    case sckExit: return QStringLiteral("Wystąpienie wspólnika");
    }
    return {};
}

// The change date is the first day under the new shares, so the leaving partner's last day is the
// one before it.
QDate TOwnerShareChange::ExitLastDay() const { return Date.isNull() ? QDate() : Date.addDays(-1); }

QDate TOwnerShareChange::FirstAffectedMonth() const
{
    // An exit dated 2024-04-01 affects March, because 31 March was the last day, while a join on
    // the same date starts with April. An exit dated 2024-04-16 stays in April.
    const QDate day = Kind == sckExit ? ExitLastDay() : Date;
    return day.isNull() ? QDate() : QDate(day.year(), day.month(), 1);
}

// ---- schedule -----------------------------------------------------------------------------

TOwnerShareSchedule TOwnerShareSchedule::Make(const TOwners& owners, const TOwnerShares& shares)
{
    // The lists are taken as they are, neither checked nor sorted; the lookups do not depend on
    // their order, though results follow the order of the owners.
    TOwnerShareSchedule schedule;
    schedule.Owners = owners;
    schedule.Shares = shares;
    return schedule;
}

// Membership comes before versions: an unknown or inactive owner has a zero share even if a
// version covers the day.
Money TOwnerShareSchedule::ShareOf(int ownerId, const QDate& day) const
{
    const int owner = OwnerIndex(ownerId);
    if (owner < 0 || !Owners[owner].IsActiveOn(day))
        return {};
    const int index = ShareIndexAt(Shares, ownerId, day);
    return index < 0 ? Money() : Shares[index].Share;
}

// Moves the day into the owner's membership period before asking ShareOf, so a future partner
// shows the share they start with and a former one the share they last held. With an exit on
// 2024-03-31 and today 2024-06-10, the share of 31 March is returned instead of zero.
Money TOwnerShareSchedule::CurrentShare(int ownerId, const QDate& today) const
{
    const int index = OwnerIndex(ownerId);
    if (index < 0)
        return {};
    const TOwner& owner = Owners[index];
    QDate day = today;
    if (!owner.JoinDate.isNull() && day < owner.JoinDate)
        day = owner.JoinDate;
    if (!owner.ExitDate.isNull() && day > owner.ExitDate)
        day = owner.ExitDate;
    return ShareOf(ownerId, day);
}

TOwnerParts TOwnerShareSchedule::SharesAt(const QDate& day) const
{
    TOwnerParts parts;
    for (const TOwner& owner : Owners) {
        const Money share = ShareOf(owner.Id, day);
        // Owners without a positive share are left out, so an active partner can be missing from
        // the result.
        if (share.Sign() > 0)
            parts.append(TOwnerPart::Make(owner.Id, share));
    }
    return parts;
}

Money TOwnerShareSchedule::TotalAt(const QDate& day) const { return PartsTotal(SharesAt(day)); }

TOwners TOwnerShareSchedule::ActiveOwners(const QDate& day) const
{
    TOwners active;
    for (const TOwner& owner : Owners)
        if (owner.IsActiveOn(day))
            active.append(owner);
    return active;
}

// Lists the distinct days on which the partners or shares change, in ascending order. A version
// without a start date is no change. An exit counts on the following day, the first one without
// the partner, which makes it fall together with the share versions written for it.
QList<QDate> TOwnerShareSchedule::ChangeDates() const
{
    QList<QDate> days;
    const auto add = [&days](const QDate& day) {
        if (!day.isNull() && !days.contains(day))
            days.append(day);
    };
    for (const TOwnerShare& s : Shares)
        add(s.ValidFrom);
    for (const TOwner& owner : Owners) {
        add(owner.JoinDate);
        if (!owner.ExitDate.isNull())
            add(owner.ExitDate.addDays(1));
    }
    std::sort(days.begin(), days.end());
    return days;
}

QDate TOwnerShareSchedule::LastChangeDate() const
{
    const QList<QDate> days = ChangeDates();
    return days.isEmpty() ? QDate() : days.last();
}

// Cuts the period, both ends included, into stretches with constant shares. An unset or reversed
// range gives an empty list.
TOwnerShareSegments TOwnerShareSchedule::Segments(const QDate& start, const QDate& end) const
{
    TOwnerShareSegments segments;
    if (start.isNull() || end.isNull() || start > end)
        return segments;
    QList<QDate> boundaries;
    // A change on the start day itself needs no boundary, because the first SharesAt call already
    // sees it.
    for (const QDate& day : ChangeDates())
        if (day > start && day <= end)
            boundaries.append(day);
    // The day after the end closes the last stretch. For the year 2024 with a change on 1 April,
    // the boundaries are 2024-04-01 and 2025-01-01, giving January to March and April to December.
    boundaries.append(end.addDays(1));
    QDate cursor = start;
    for (const QDate& boundary : boundaries) {
        const TOwnerParts parts = SharesAt(cursor);
        // A change day that leaves the parts equal extends the previous stretch instead of
        // starting a new one.
        if (!segments.isEmpty() && SameParts(segments.last().Shares, parts))
            segments.last().EndDate = boundary.addDays(-1);
        else
            segments.append({cursor, boundary.addDays(-1), parts});
        cursor = boundary;
    }
    return segments;
}

TOwnerParts TOwnerShareSchedule::Allocate(Money amount, const QDate& day) const { return Split(amount, SharesAt(day)); }

// Divides an amount in proportion to the shares so that the parts add up exactly to the amount
// rounded to grosze. Each part is first rounded down, then the leftover grosze go to the largest
// remainders. The weights are relative and need not total 100%.
TOwnerParts TOwnerShareSchedule::Split(Money amount, const TOwnerParts& shares)
{
    // The share's four decimals make an integer weight.
    QList<qint64> weights;
    qint64 totalWeight = 0;
    for (const TOwnerPart& p : shares) {
        weights.append(p.Value.Raw());
        totalWeight += p.Value.Raw();
    }
    TOwnerParts result;
    // Without any weight there is nobody to give the amount to, and the result is empty rather
    // than a list of zeros.
    if (totalWeight < 1)
        return result;
    // Raw values have four decimals, so dividing by 100 leaves whole grosze: 12.34 is 123400 raw
    // and becomes 1234.
    const qint64 grosze = RoundTo(amount, 2, TRoundingMode::HalfEven).Raw() / 100;
    const int sign = grosze < 0 ? -1 : 1;
    // The split works on the absolute amount and puts the sign back at the end, so a negative
    // amount splits as the mirror image of the positive one. The 128-bit type keeps the product of
    // amount and weight from overflowing.
    const __int128 g = grosze < 0 ? -__int128(grosze) : __int128(grosze);
    QList<qint64> quotients;
    QList<qint64> remainders;
    __int128 allocated = 0;
    for (qint64 w : weights) {
        const __int128 product = g * w;
        quotients.append(qint64(product / totalWeight));
        remainders.append(qint64(product % totalWeight));
        allocated += product / totalWeight;
    }
    // Rounding down loses less than one grosz per part, so the leftover is smaller than the number
    // of parts and -1 keeps a part from being chosen twice. Splitting 0.05 at 50/50 gives 2 and 2
    // with equal remainders; the tie goes to the first, so the result is 0.03 and 0.02.
    while (allocated < g) {
        int best = 0;
        for (int i = 1; i < remainders.size(); ++i)
            if (remainders[i] > remainders[best])
                best = i;
        ++quotients[best];
        remainders[best] = -1;
        ++allocated;
    }
    for (int i = 0; i < shares.size(); ++i)
        result.append(TOwnerPart::Make(shares[i].OwnerId, Money::FromRaw(sign * quotients[i] * 100)));
    return result;
}

// ---- change check -------------------------------------------------------------------------

TOwnerValidationResult ValidateShareChange(const TOwnerShareSchedule& schedule, const TOwnerShareChange& change)
{
    // The checks run in order and the first failure is returned, so later ones can rely on those
    // before them.
    const auto error = [](TOwnerField field, const QString& message) {
        return TOwnerValidationResult::Make(skError, field, message);
    };
    const auto nameOf = [&schedule](int ownerId) {
        // Owner 0 is not in the schedule, so a joining partner is named by the general wording.
        const int index = schedule.OwnerIndex(ownerId);
        return index < 0 ? QStringLiteral("nowy wspólnik") : schedule.Owners[index].DisplayName();
    };
    const QDate d = change.Date;
    const bool exit = change.Kind == sckExit;

    if (d.isNull())
        return exit ? error(ofJoinDate, QStringLiteral("Podaj ostatni dzień, w którym występujący był wspólnikiem."))
                    : error(ofJoinDate, QStringLiteral("Podaj dzień, od którego obowiązują nowe udziały."));
    if (d.year() < 1990)
        return error(ofJoinDate, QStringLiteral("Data zmiany jest niepoprawna."));
    // The new date must be strictly later than the last one, so two changes never share a day.
    // Undoing a change depends on this, since it selects by date.
    const QDate last = schedule.LastChangeDate();
    if (!last.isNull() && d <= last)
        return error(ofJoinDate, Format("Ostatnia zmiana wspólników lub udziałów obowiązuje od %s - nowa zmiana musi być późniejsza. Aby poprawić wcześniejszą zmianę, najpierw ją cofnij.",
                                        OwnerDateText(last)));
    if (change.Basis.trimmed().size() > kShareBasisMax)
        return error(ofNone, Format("Podstawa zmiany może mieć najwyżej %d znaków.", kShareBasisMax));

    // The leaving partner has no exit date yet and would still count as active, so they are taken
    // out by hand. What remains are the existing partners who must each be given a share.
    TOwners partners = schedule.ActiveOwners(d);
    if (exit) {
        const int index = schedule.OwnerIndex(change.ExitOwnerId);
        if (index < 0 || !schedule.Owners[index].ExitDate.isNull()
            || !schedule.Owners[index].IsActiveOn(change.ExitLastDay()))
            return error(ofNone, QStringLiteral("Wybierz wspólnika, który występuje ze spółki (wspólnika w dniu wystąpienia)."));
        const int own = IndexOfOwner(partners, change.ExitOwnerId);
        if (own >= 0)
            partners.removeAt(own);
        if (partners.isEmpty())
            return error(ofNone, QStringLiteral("Wystąpienie ostatniego wspólnika oznacza zakończenie działalności, a nie zmianę udziałów."));
    }

    int joining = 0;
    QList<int> seen;
    for (const TOwnerPart& part : change.Shares) {
        // Parts for owner 0 are counted rather than put into the duplicate list; the test after
        // the loop then requires exactly one for a join.
        if (part.OwnerId == 0) {
            if (change.Kind != sckJoin)
                return error(ofShare, QStringLiteral("Udział nowego wspólnika podaje się tylko przy przystąpieniu do spółki."));
            ++joining;
        } else {
            if (exit && part.OwnerId == change.ExitOwnerId)
                return error(ofShare, Format("%s występuje ze spółki - nie ma udziału po wystąpieniu.", nameOf(part.OwnerId)));
            if (IndexOfOwner(partners, part.OwnerId) < 0)
                return error(ofShare, Format("%s nie jest wspólnikiem w dniu %s.", nameOf(part.OwnerId), OwnerDateText(d)));
            if (seen.contains(part.OwnerId))
                return error(ofShare, Format("Udział wspólnika %s podano dwa razy.", nameOf(part.OwnerId)));
            seen.append(part.OwnerId);
        }
        if (part.Value.Sign() <= 0)
            return error(ofShare, Format("Udział - %s musi być większy od 0%%.", nameOf(part.OwnerId)));
        if (part.Value > kHundred)
            return error(ofShare, Format("Udział - %s może wynosić najwyżej 100%%.", nameOf(part.OwnerId)));
    }
    if (change.Kind == sckJoin && joining != 1)
        return error(ofShare, QStringLiteral("Podaj udział przystępującego wspólnika."));
    // Together with the loop above this makes the parts match the partners one to one, plus the
    // newcomer in a join.
    for (const TOwner& partner : partners)
        if (IndexOfPart(change.Shares, partner.Id) < 0)
            return error(ofShare, Format("Podaj nowy udział wspólnika %s.", partner.DisplayName()));
    // The comparison is exact, with no tolerance: three times 33.3333 gives 99.9999 and is
    // refused, so one partner has to take 33.3334.
    const Money total = PartsTotal(change.Shares);
    if (total != kHundred)
        return error(ofShare, Format("Suma udziałów po zmianie wynosi %s - musi wynosić 100%%.", SharePercentText(total)));
    // Only a plain change can turn out to change nothing; a join or an exit alters the set of
    // partners even when the remaining shares stay as they were.
    if (change.Kind == sckChange) {
        bool same = true;
        for (const TOwnerPart& part : change.Shares)
            if (part.Value != schedule.ShareOf(part.OwnerId, d))
                same = false;
        if (same)
            return error(ofShare, QStringLiteral("Udziały się nie zmieniają - wpisz nowe udziały wspólników."));
    }
    // One partner left is a warning and not an error, so ApplyShareChange still stores the change.
    if (change.Shares.size() == 1)
        return TOwnerValidationResult::Make(
            skWarning, ofShare,
            Format("Od %s w spółce zostaje jeden wspólnik - spółka cywilna ustaje, a wspólnik może kontynuować działalność jako jednoosobowa firma (zmień dane firmy i zgłoszenia).",
                   OwnerDateText(d)));
    QStringList parts;
    for (const TOwnerPart& part : change.Shares)
        parts << nameOf(part.OwnerId) + u' ' + SharePercentText(part.Value);
    return TOwnerValidationResult::Make(
        skSuccess, ofNone,
        Format("%s od %s: %s.", ShareChangeKindCaption(change.Kind), OwnerDateText(d), parts.join(QStringLiteral(", "))));
}

} // namespace vendaro
