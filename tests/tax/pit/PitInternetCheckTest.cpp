// The internet relief judged against the earlier years of one person, branch by
// branch with the exact texts, the year lists and the blood-donation hints.
#include "tax/pit/PitRelief.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// The sentence is left without its closing full stop because the branches continue it differently:
// some with a dash and a reason, others with a full stop and a request for the declaration.
const char* const kLastYearCondition = "Za 2027 r. ulga na internet przysługuje tylko, gdy po raz pierwszy odliczono ją "
                                       "w zeznaniu za 2026 r. (art. 5 ustawy z 22.10.2026)";

QString Condition(const char* rest) { return S(kLastYearCondition) + S(rest); }

// One call of CheckInternetRelief with its expected result. Text is the full message and Note the
// short form, which may be empty as in the last case. Both are compared exactly, so changing a
// message means changing its case here.
struct TCheckCase {
    const char* Name;
    int Year;
    // Years the relief was deducted for. They count as held even when missing from Known: with
    // 2026 here and nothing in Known, the 2027 message reports only 2025 as lacking data.
    TPitYearArray Deducted;
    // Years the program holds data for; a year listed here but not in Deducted is one held without
    // the relief.
    TPitYearArray Known;
    // The taxpayer's statement that the first deduction was for 2026. It decides only the 2027
    // case with no data: it does not lift a denial, and the 2024 case stays piUnverified despite
    // it.
    bool Declared;
    TPitInternetStatus Status;
    QString Text;
    QString Note;
};

} // namespace

TEST(PitInternetCheck, EveryBranchWithItsTextAndNote)
{
    // The order of the branches matters. For 2028 the history and the declaration are ignored. For
    // 2027 a deduction before 2026 denies first, then 2026 held without the relief; a known 2026
    // deduction with 2025 held allows, and what remains depends on the declaration. For earlier
    // years only the years before the checked one count: for 2025 with 2022, 2024 and 2026
    // deducted, the message names 2022 and 2024 but not 2026. A deduction for the previous year
    // alone makes it the second year, and the year before that must be held to confirm it.
    const TCheckCase cases[] = {
        {"abolished from 2028", 2028, {2026, 2027}, {}, true, piAbolished,
         S("Ulga na internet zniesiona od 2027 r. - ustawa z 22.10.2026. Za 2028 r. nie ma możliwości jej odliczenia - "
           "zapisana kwota nie jest uwzględniana."),
         S("ulga na internet zniesiona od 2027 r. - ustawa z 22.10.2026")},
        {"2027: deducted before 2026", 2027, {2024, 2026}, {2025}, true, piDenied,
         Condition(" - według danych programu odliczono ją już za 2024 r."),
         S("odliczona już za 2024 r. - art. 5 ustawy z 22.10.2026")},
        {"2027: 2026 held without the relief", 2027, {}, {2026}, true, piDenied,
         Condition(" - według danych programu za 2026 r. jej nie odliczono."),
         S("nieodliczona za 2026 r. - art. 5 ustawy z 22.10.2026")},
        {"2027: deducted for 2026, 2025 held", 2027, {2026}, {2025}, false, piAllowed,
         S("Ulga na internet za 2027 r. - drugi rok ulgi odliczonej po raz pierwszy za 2026 r. (art. 5 ustawy z "
           "22.10.2026)."),
         S("drugi rok ulgi odliczonej za 2026 r. (art. 5 ustawy z 22.10.2026)")},
        {"2027: the declaration", 2027, {}, {}, true, piDeclared,
         S("Ulga na internet za 2027 r. - według oświadczenia odliczona po raz pierwszy w zeznaniu za 2026 r. (art. 5 "
           "ustawy z 22.10.2026)."),
         S("oświadczenie: po raz pierwszy odliczona za 2026 r. (art. 5 ustawy z 22.10.2026)")},
        {"2027: no data, no declaration", 2027, {}, {}, false, piNeedsDeclaration,
         Condition(". Program nie ma danych za 2025 i 2026 r. - jeżeli tak było, zaznacz „Ulgę na internet odliczyłem "
                   "po raz pierwszy w zeznaniu za 2026 r.”."),
         S("brak oświadczenia o pierwszym odliczeniu za 2026 r. (art. 5 ustawy z 22.10.2026)")},
        {"2027: deducted for 2026, 2025 not held", 2027, {2026}, {}, false, piNeedsDeclaration,
         Condition(". Program nie ma danych za 2025 r. - jeżeli tak było, zaznacz „Ulgę na internet odliczyłem po raz "
                   "pierwszy w zeznaniu za 2026 r.”."),
         S("brak oświadczenia o pierwszym odliczeniu za 2026 r. (art. 5 ustawy z 22.10.2026)")},
        {"earlier: deducted two years before", 2025, {2022, 2024, 2026}, {2023}, false, piDenied,
         S("Ulgę na internet odliczono już za 2022 i 2024 r. - przysługuje tylko w dwóch kolejnych latach (art. 26 ust. "
           "6h ustawy o PIT), za 2025 r. nie ma możliwości jej odliczenia."),
         S("odliczona już za 2022 i 2024 r. - najwyżej dwa kolejne lata (art. 26 ust. 6h)")},
        {"earlier: second year, the year before held", 2025, {2024}, {2023}, false, piAllowed,
         S("Ulga na internet: drugi, ostatni rok odliczenia (pierwszy - 2024 r.; art. 26 ust. 6h ustawy o PIT)."),
         S("drugi, ostatni rok ulgi (art. 26 ust. 6h)")},
        {"earlier: second year, the year before not held", 2025, {2024}, {}, false, piUnverified,
         S("Ulga na internet: drugi rok odliczenia, jeżeli za 2024 r. odliczono ją po raz pierwszy - program nie ma "
           "danych za 2023 r., warunek sprawdza podatnik (art. 26 ust. 6h ustawy o PIT)."),
         S("warunek dwóch kolejnych lat sprawdza podatnik (art. 26 ust. 6h)")},
        {"earlier: nothing deducted, one year not held", 2025, {}, {2024}, false, piUnverified,
         S("Ulga na internet przysługuje najwyżej w dwóch kolejnych latach (art. 26 ust. 6h ustawy o PIT) - program nie "
           "ma danych za 2023 r., warunek sprawdza podatnik."),
         S("warunek dwóch kolejnych lat sprawdza podatnik (art. 26 ust. 6h)")},
        {"earlier: nothing deducted, nothing held", 2024, {}, {}, true, piUnverified,
         S("Ulga na internet przysługuje najwyżej w dwóch kolejnych latach (art. 26 ust. 6h ustawy o PIT) - program nie "
           "ma danych za 2022 i 2023 r., warunek sprawdza podatnik."),
         S("warunek dwóch kolejnych lat sprawdza podatnik (art. 26 ust. 6h)")},
        {"earlier: first year, both held", 2025, {2026}, {2023, 2024}, false, piAllowed,
         S("Ulga na internet: pierwszy rok odliczenia (za 2023 i 2024 r. bez tej ulgi w programie); przysługuje "
           "najwyżej w dwóch kolejnych latach (art. 26 ust. 6h ustawy o PIT)."),
         QString()},
    };
    for (const TCheckCase& c : cases) {
        // A new history for each case, so no years carry over from the one before.
        TPitInternetHistory history;
        history.DeductedYears = c.Deducted;
        history.KnownYears = c.Known;
        const TPitInternetCheck check = CheckInternetRelief(c.Year, history, c.Declared);
        // The case name is added to each failure, since the loop would otherwise not show which
        // row broke.
        EXPECT_EQ(check.Status, c.Status) << c.Name;
        EXPECT_EQ(check.Text, c.Text) << c.Name;
        EXPECT_EQ(check.Note, c.Note) << c.Name;
    }
}

TEST(PitInternetCheck, GroupsOfStatuses)
{
    // MayDeduct and IsBlocked are opposites in each row. NeedsAttention is separate: piUnverified
    // may be deducted and still needs attention, while piDeclared may be deducted without it. A
    // new status needs a row here with all three answers.
    struct {
        TPitInternetStatus Status;
        bool MayDeduct, NeedsAttention, IsBlocked;
    } const cases[] = {
        {piNone, true, false, false},        {piAllowed, true, false, false},
        {piUnverified, true, true, false},   {piDeclared, true, false, false},
        {piNeedsDeclaration, false, true, true}, {piDenied, false, true, true},
        {piAbolished, false, true, true},
    };
    for (const auto& c : cases) {
        // The same neutral texts are used for each status, which shows that they are passed
        // through unchanged and that the three answers follow from the status.
        const TPitInternetCheck check = MakePitInternetCheck(c.Status, S("tekst"), S("uwaga"));
        EXPECT_EQ(check.Text, S("tekst"));
        EXPECT_EQ(check.Note, S("uwaga"));
        EXPECT_EQ(check.MayDeduct(), c.MayDeduct) << int(c.Status);
        EXPECT_EQ(check.NeedsAttention(), c.NeedsAttention) << int(c.Status);
        EXPECT_EQ(check.IsBlocked(), c.IsBlocked) << int(c.Status);
    }
}

TEST(PitInternetCheck, YearLists)
{
    // The last two years are joined by "i" and earlier ones by commas; a single year stands alone.
    EXPECT_EQ(PitYearsText({2025, 2026}), S("2025 i 2026"));
    EXPECT_EQ(PitYearsText({2023, 2024, 2025}), S("2023, 2024 i 2025"));
    EXPECT_EQ(PitYearsText({2024}), S("2024"));
    // QString equality treats null and empty strings as equal, so this accepts either.
    EXPECT_EQ(PitYearsText({}), QString());
    EXPECT_TRUE(PitYearsContain({2024, 2026}, 2026));
    // Membership is exact, not a range: 2025 lies between the two listed years and is still not
    // contained.
    EXPECT_FALSE(PitYearsContain({2024, 2026}, 2025));
    // The limit itself is excluded: of the four years 2025 and 2026 drop out, leaving 2023 and
    // 2024.
    EXPECT_EQ(PitYearsBefore({2026, 2023, 2025, 2024}, 2025), (TPitYearArray{2023, 2024}));
    EXPECT_TRUE(PitYearsBefore({2025}, 2025).isEmpty());
}

TEST(PitInternetCheck, BloodDonationHints)
{
    // The flag picks the short text, and without it the full one with the legal basis is returned.
    EXPECT_EQ(BloodDonationHint(2026, true), S("Kwota: ekwiwalent pieniężny za 1 litr × liczba litrów"));
    EXPECT_EQ(BloodDonationHint(2026, false),
              S("Krwiodawstwo - wartość darowizny: kwota ekwiwalentu pieniężnego za 1 litr krwi (lub jej składników) × "
                "liczba oddanych litrów (art. 26 ust. 1 pkt 9 lit. c ustawy o PIT; ekwiwalent z przepisów wykonawczych "
                "do ustawy o publicznej służbie krwi)."));
    // The wording changes with the year: 2026 still speaks of the equivalent, while 2027 and later
    // use the doubled compensation.
    EXPECT_EQ(BloodDonationHint(2027, true), S("Kwota: podwojona rekompensata za 1 litr × liczba litrów"));
    EXPECT_EQ(BloodDonationHint(2028, false),
              S("Krwiodawstwo od 2027 r. - wartość darowizny: podwojona kwota rekompensaty za 1 litr krwi (lub jej "
                "składników) z przepisów wykonawczych do ustawy o publicznej służbie krwi × liczba oddanych litrów "
                "(art. 26 ust. 1 pkt 9 lit. c ustawy o PIT w brzmieniu z ustawy z 22.10.2026)."));
}

} // namespace vendaro::test
