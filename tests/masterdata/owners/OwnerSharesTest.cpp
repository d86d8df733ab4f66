// Shares over time: the schedule's answers, stretches of equal shares, the
// division of amounts to the grosz and the check of a proposed change.
#include "OwnerTestSupport.h"

#include "masterdata/owners/OwnerShares.h"

namespace vendaro::test {

namespace {

// The share of 50 on the owner is not what the schedule answers with; only the versions count.
// Empty dates mean a partner from the beginning and without an end.
TOwner Partner(int id, const char* last, QDate join = {}, QDate exit = {})
{
    TOwner o = Person(1, "Jan", last, "50");
    o.Id = id;
    o.JoinDate = join;
    o.ExitDate = exit;
    return o;
}

// An empty start date makes the version valid from the beginning. It holds until the same owner's
// next version starts.
TOwnerShare Version(int ownerId, QDate from, const char* share)
{
    TOwnerShare s;
    s.OwnerId = ownerId;
    s.ValidFrom = from;
    s.Share = M(share);
    return s;
}

// Writes parts as "id:value" in their given order, so a comparison checks the order as well as the
// values.
QString PartsText(const TOwnerParts& parts)
{
    QStringList out;
    for (const TOwnerPart& p : parts)
        out << QString::number(p.OwnerId) + u':' + p.Value.ToFixed(2);
    return out.join(u' ');
}

// Each part is first cut down to whole grosze, then the grosze left over go to the parts with the
// largest remainders. On a tie the earlier part comes first.
TEST(OwnerShares, SplitDividesToTheGroszByLargestRemainder)
{
    const TOwnerParts thirds{{1, M("33.3333")}, {2, M("33.3333")}, {3, M("33.3334")}};
    // Weights need not add up to 100: here they total 3. An amount of 100 gives 33.33 each, and
    // the one grosz left goes to the first part, making 33.34.
    const TOwnerParts equal{{1, M("1")}, {2, M("1")}, {3, M("1")}};
    const TOwnerParts halves{{1, M("50")}, {2, M("50")}};
    struct TCase {
        const char* Amount;
        TOwnerParts Shares;
        const char* Expected;
    } cases[]{
        {"100", thirds, "1:33.33 2:33.33 3:33.34"},
        {"100", equal, "1:33.34 2:33.33 3:33.33"},
        {"-100", equal, "1:-33.34 2:-33.33 3:-33.33"},
        {"0.01", halves, "1:0.01 2:0.00"},
        {"0.005", halves, "1:0.00 2:0.00"}, // half to even: no grosz at all
        {"1000000.01", thirds, "1:333333.00 2:333333.00 3:333334.01"},
        {"100", {}, ""},
    };
    for (const TCase& c : cases) {
        const TOwnerParts parts = TOwnerShareSchedule::Split(M(c.Amount), c.Shares);
        EXPECT_EQ(PartsText(parts), U(c.Expected)) << c.Amount;
        // The parts must add up to the rounded amount, with nothing lost or gained. Without shares
        // there is nobody to take the amount, so the sum cannot match and is not compared.
        if (!c.Shares.isEmpty())
            EXPECT_EQ(PartsTotal(parts), RoundTo(M(c.Amount), 2, TRoundingMode::HalfEven)) << c.Amount;
    }
}

TEST(OwnerShares, ShareOfFollowsVersionsAndPartnership)
{
    // Partner 2 is in the company only for the first half of 2024 and gets a version of 0 from the
    // day after the exit. Partner 3 has no version at all.
    const TOwnerShareSchedule s = TOwnerShareSchedule::Make(
        {Partner(1, "A"), Partner(2, "B", D(2024, 1, 1), D(2024, 6, 30)), Partner(3, "C")},
        {Version(1, D(2024, 1, 1), "60"), Version(1, D(2024, 7, 1), "50"), Version(2, D(2024, 1, 1), "40"),
         Version(2, D(2024, 7, 1), "0")});
    // A version counts from its start day inclusive, so 30 June still has 60 and 1 July already
    // 50.
    EXPECT_EQ(s.ShareOf(1, D(2024, 6, 30)), M("60"));
    EXPECT_EQ(s.ShareOf(1, D(2024, 7, 1)), M("50"));
    // Before the first version the share is zero, even for a partner without a join date.
    EXPECT_EQ(s.ShareOf(1, D(2023, 12, 31)), Money());
    EXPECT_EQ(s.ShareOf(3, D(2024, 7, 1)), Money()); // no versions at all
    EXPECT_EQ(s.ShareOf(9, D(2024, 7, 1)), Money());
    // The latest version says 0, but for a former partner the answer is taken on the exit day, 30
    // June, where it is 40.
    EXPECT_EQ(s.CurrentShare(2, D(2025, 1, 1)), M("40")); // the share held on the exit day
    // Partner 3 is active on this day but has no share, so SharesAt leaves him out, while
    // ActiveOwners below counts him.
    EXPECT_EQ(PartsText(s.SharesAt(D(2024, 3, 1))), U("1:60.00 2:40.00"));
    EXPECT_EQ(s.ActiveOwners(D(2024, 7, 1)).size(), 2); // 1 and 3, with or without a share
    // Two partners changing on one day give one date; the list is sorted and has no repeats.
    EXPECT_EQ(s.ChangeDates(), (QList<QDate>{D(2024, 1, 1), D(2024, 7, 1)}));
    EXPECT_EQ(s.LastChangeDate(), D(2024, 7, 1));
}

TEST(OwnerShares, SegmentsCoverThePeriodWithoutRepeats)
{
    const TOwnerShareSchedule s = TOwnerShareSchedule::Make(
        {Partner(1, "A"), Partner(2, "B")},
        {Version(1, {}, "50"), Version(2, {}, "50"), Version(1, D(2024, 7, 1), "60"), Version(2, D(2024, 7, 1), "40"),
         // a restatement of the same shares makes no boundary
         Version(1, D(2024, 10, 1), "60"), Version(2, D(2024, 10, 1), "40")});
    // The cases cover a period across a boundary, one before it, one starting exactly on it, and
    // one whose end precedes its start, which gives no segments.
    struct TCase {
        QDate Start, End;
        const char* Expected;
    } cases[]{
        {D(2024, 1, 1), D(2024, 12, 31), "2024-01-01..2024-06-30 [1:50.00 2:50.00] | 2024-07-01..2024-12-31 [1:60.00 2:40.00]"},
        {D(2024, 1, 1), D(2024, 3, 31), "2024-01-01..2024-03-31 [1:50.00 2:50.00]"},
        {D(2024, 7, 1), D(2024, 8, 31), "2024-07-01..2024-08-31 [1:60.00 2:40.00]"},
        {D(2024, 2, 1), D(2024, 1, 31), ""},
    };
    for (const TCase& c : cases) {
        QStringList out;
        for (const TOwnerShareSegment& seg : s.Segments(c.Start, c.End))
            out << seg.StartDate.toString(Qt::ISODate) + QStringLiteral("..") + seg.EndDate.toString(Qt::ISODate)
                    + QStringLiteral(" [") + PartsText(seg.Shares) + u']';
        EXPECT_EQ(out.join(QStringLiteral(" | ")), U(c.Expected)) << c.Start.toString(Qt::ISODate).toStdString();
    }
    // Both ends count: January to June of the leap year 2024 has 31 + 29 + 31 + 30 + 31 + 30 = 182
    // days.
    EXPECT_EQ(s.Segments(D(2024, 1, 1), D(2024, 12, 31)).first().Days(), 182);
    // A stretch without any share is a segment with no parts.
    const TOwnerShareSchedule late = TOwnerShareSchedule::Make({Partner(1, "A", D(2024, 3, 1))}, {Version(1, D(2024, 3, 1), "100")});
    // The first stretch runs from January to the end of February, before the partner joins. It is
    // kept so that the segments cover the period without a gap.
    EXPECT_EQ(late.Segments(D(2024, 1, 1), D(2024, 3, 31)).first().Shares.size(), 0);
}

// The check stops at the first broken rule, so the sequence of rules decides which message the
// user sees. Several cases break more than one rule and fix that sequence.
TEST(OwnerShares, ChangeCheckInOrder)
{
    // Kowalski and Nowak, 50/50 from the start; Nowak last changed on 2024-07-01.
    const TOwnerShareSchedule s = TOwnerShareSchedule::Make(
        {Partner(1, "Kowalski"), Partner(2, "Nowak"), Partner(3, "Zielony", D(2020, 1, 1), D(2022, 12, 31))},
        {Version(1, {}, "50"), Version(2, {}, "50"), Version(3, D(2020, 1, 1), "10")});
    const auto change = [](TOwnerShareChangeKind kind, QDate date, TOwnerParts parts, int exitId = 0) {
        TOwnerShareChange c;
        c.Kind = kind;
        c.Date = date;
        c.Shares = parts;
        c.ExitOwnerId = exitId;
        return c;
    };
    // Zielony's last day is 31 December 2022, which makes 1 January 2023 the last change day. This
    // date is later, so the cases using it get past the date checks.
    const QDate d = D(2024, 7, 1);
    // The two cases with a wrong set of joining parts still total 100 (10 + 10 + 40 + 40 and 50 +
    // 50), so the sum cannot be what refuses them. The total is compared exactly: 49.9999 + 50 =
    // 99.9999 is not rounded up to 100.
    struct TCase {
        const char* Name;
        TOwnerShareChange Change;
        TStatusKind Kind;
        const char* Message;
    } cases[]{
        {"no exit day", change(sckExit, {}, {}), skError, "Podaj ostatni dzień, w którym występujący był wspólnikiem."},
        {"no day", change(sckChange, {}, {}), skError, "Podaj dzień, od którego obowiązują nowe udziały."},
        {"1989", change(sckChange, D(1989, 5, 1), {}), skError, "Data zmiany jest niepoprawna."},
        {"on the last change day", change(sckChange, D(2023, 1, 1), {}), skError, "Ostatnia zmiana wspólników lub udziałów obowiązuje od 01.01.2023 - nowa zmiana musi być późniejsza. Aby poprawić wcześniejszą zmianę, najpierw ją cofnij."},
        {"unknown leaver", change(sckExit, d, {{1, M("100")}}, 9), skError, "Wybierz wspólnika, który występuje ze spółki (wspólnika w dniu wystąpienia)."},
        {"former partner leaves", change(sckExit, d, {{1, M("100")}}, 3), skError, "Wybierz wspólnika, który występuje ze spółki (wspólnika w dniu wystąpienia)."},
        {"leaver keeps a share", change(sckExit, d, {{1, M("50")}, {2, M("50")}}, 2), skError, "Nowak Jan występuje ze spółki - nie ma udziału po wystąpieniu."},
        {"new partner outside a join", change(sckChange, d, {{0, M("10")}}), skError, "Udział nowego wspólnika podaje się tylko przy przystąpieniu do spółki."},
        {"not a partner", change(sckChange, d, {{3, M("10")}}), skError, "Zielony Jan nie jest wspólnikiem w dniu 01.07.2024."},
        {"twice", change(sckChange, d, {{1, M("10")}, {1, M("10")}}), skError, "Udział wspólnika Kowalski Jan podano dwa razy."},
        {"zero", change(sckChange, d, {{1, M("0")}}), skError, "Udział - Kowalski Jan musi być większy od 0%."},
        {"above 100", change(sckChange, d, {{1, M("100.0001")}}), skError, "Udział - Kowalski Jan może wynosić najwyżej 100%."},
        {"two joiners", change(sckJoin, d, {{0, M("10")}, {0, M("10")}, {1, M("40")}, {2, M("40")}}), skError, "Podaj udział przystępującego wspólnika."},
        {"join omits a partner", change(sckJoin, d, {{0, M("50")}, {1, M("50")}}), skError, "Podaj nowy udział wspólnika Nowak Jan."},
        {"total 99.9999", change(sckChange, d, {{1, M("49.9999")}, {2, M("50")}}), skError, "Suma udziałów po zmianie wynosi 99,9999% - musi wynosić 100%."},
        {"same shares", change(sckChange, d, {{1, M("50")}, {2, M("50")}}), skError, "Udziały się nie zmieniają - wpisz nowe udziały wspólników."},
        {"one partner left", change(sckExit, d, {{1, M("100")}}, 2), skWarning, "Od 01.07.2024 w spółce zostaje jeden wspólnik - spółka cywilna ustaje, a wspólnik może kontynuować działalność jako jednoosobowa firma (zmień dane firmy i zgłoszenia)."},
        {"join", change(sckJoin, d, {{1, M("40")}, {2, M("40")}, {0, M("20")}}), skSuccess, "Przystąpienie wspólnika od 01.07.2024: Kowalski Jan 40%, Nowak Jan 40%, nowy wspólnik 20%."},
        {"change", change(sckChange, d, {{1, M("60")}, {2, M("40")}}), skSuccess, "Zmiana udziałów od 01.07.2024: Kowalski Jan 60%, Nowak Jan 40%."},
    };
    for (const TCase& c : cases) {
        // The schedule is only read, so all cases can share it. A warning is not a refusal: an
        // exit that leaves one partner with 100 is reported but can be carried out.
        const TOwnerValidationResult r = ValidateShareChange(s, c.Change);
        EXPECT_EQ(r.Kind, c.Kind) << c.Name;
        EXPECT_EQ(r.Message, U(c.Message)) << c.Name;
    }
    // The last partner cannot leave: that ends the business.
    const TOwnerShareSchedule alone = TOwnerShareSchedule::Make({Partner(1, "Kowalski")}, {Version(1, {}, "100")});
    // No shares are given, as nobody remains to hold them; this message has to come before any
    // complaint about a total of 0.
    EXPECT_EQ(ValidateShareChange(alone, change(sckExit, d, {}, 1)).Message,
              U("Wystąpienie ostatniego wspólnika oznacza zakończenie działalności, a nie zmianę udziałów."));

    // The change takes effect on 1 July, but the last day in the company is 30 June, so June is
    // the first month it touches. The lock on settled months needs that earlier month for an exit.
    TOwnerShareChange exit = change(sckExit, D(2024, 7, 1), {}, 2);
    EXPECT_EQ(exit.ExitLastDay(), D(2024, 6, 30));
    EXPECT_EQ(exit.FirstAffectedMonth(), D(2024, 6, 1));
    EXPECT_EQ(ShareChangeKindCaption(sckJoin), U("Przystąpienie wspólnika"));
}

} // namespace

} // namespace vendaro::test
