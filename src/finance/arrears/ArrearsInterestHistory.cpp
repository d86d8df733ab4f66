/*
 * Turns two small tables of dated changes into the rate items of a timeline. Fill derives the
 * interest rates from each central bank change, then adds the tax threshold, the half-yearly
 * commercial rates, which it looks up through TryNbpRates, and the minimum wage. Both table walks
 * rely on the rate rows being in date order.
 */
#include "finance/arrears/ArrearsInterestHistory.h"

#include <cstdint>

namespace vendaro {

namespace {

struct TNbpRateChange {
    std::uint16_t Year, Month, Day;
    Money Reference;
    Money Lombard;
};

struct TMinimumWageChange {
    std::uint16_t Year, Month;
    Money Amount;
};

// Takes hundredths, while Money counts ten-thousandths: P(150) is raw 15000, or 1.50, and
// P(185000) is 1850.00.
constexpr Money P(std::int64_t hundredths) { return Money::FromRaw(hundredths * 100); }

// Rows must ascend by date. The first one predates the history so that its opening day already has
// rates.
const TNbpRateChange NbpRateChanges[] = {
    {2015, 3, 5, P(150), P(250)},   {2020, 3, 18, P(100), P(150)},  {2020, 4, 9, P(50), P(100)},
    {2020, 5, 29, P(10), P(50)},    {2021, 10, 7, P(50), P(100)},   {2021, 11, 4, P(125), P(175)},
    {2021, 12, 9, P(175), P(225)},  {2022, 1, 5, P(225), P(275)},   {2022, 2, 9, P(275), P(325)},
    {2022, 3, 9, P(350), P(400)},   {2022, 4, 7, P(450), P(500)},   {2022, 5, 6, P(525), P(575)},
    {2022, 6, 9, P(600), P(650)},   {2022, 7, 8, P(650), P(700)},   {2022, 9, 8, P(675), P(725)},
    {2023, 9, 7, P(600), P(650)},   {2023, 10, 5, P(575), P(625)},
};

const TMinimumWageChange MinimumWageChanges[] = {
    {2016, 1, P(185000)}, {2017, 1, P(200000)}, {2018, 1, P(210000)}, {2019, 1, P(225000)},
    {2020, 1, P(260000)}, {2021, 1, P(280000)}, {2022, 1, P(301000)}, {2023, 1, P(349000)},
    {2023, 7, P(360000)}, {2024, 1, P(424200)}, {2024, 7, P(430000)},
};

QDate DayOf(const TNbpRateChange& row) { return QDate(row.Year, row.Month, row.Day); }

} // namespace

bool TArrearsRateHistory::TryNbpRates(const QDate& date, Money& reference, Money& lombard)
{
    reference = Money();
    lombard = Money();
    if (!date.isValid() || date < FirstDay() || date > LastDay())
        return false;
    // The last row not later than the date wins: 20 March 2020 passes the rows of 2015 and 18
    // March 2020, stops at 9 April, and gives 1.00 and 1.50.
    for (const TNbpRateChange& row : NbpRateChanges) {
        if (DayOf(row) > date)
            break;
        reference = row.Reference;
        lombard = row.Lombard;
    }
    return true;
}

void TArrearsRateHistory::Fill(TArrearsRateTimeline& timeline, const QDate& upTo)
{
    if (!upTo.isValid())
        return;
    // The limit is exclusive, so 31 December 2024 is the last day an item can carry.
    const QDate limit = std::min(upTo, LastDay().addDays(1));
    const auto add = [&](const char* code, const QDate& day, Money value) {
        if (day < limit)
            timeline.Add(QString::fromLatin1(code), day, value);
    };
    for (const TNbpRateChange& row : NbpRateChanges) {
        // Moves the 2015 row to 1 January 2016. A second row from before that day would land on
        // the same date and replace its values.
        const QDate day = std::max(DayOf(row), FirstDay());
        const Money r = row.Reference;
        // Twice the lombard rate plus 2.00, but at least 8.00. Lombard 2.50 gives 7.00, raised to
        // 8.00, hence 4.00 reduced and 12.00 increased; lombard 6.25 gives 14.50, 7.25 and 21.75.
        Money tax = row.Lombard * 2 + P(200);
        if (tax < P(800))
            tax = P(800);
        add("ODSETKI_USTAWOWE", day, r + P(350));
        add("ODSETKI_ZA_OPOZNIENIE", day, r + P(550));
        add("ODSETKI_MAKSYMALNE", day, (r + P(350)) * 2);
        add("ODSETKI_MAKSYMALNE_ZA_OPOZNIENIE", day, (r + P(550)) * 2);
        add("ODSETKI_PODATKOWE", day, tax);
        add("ODSETKI_PODATKOWE_OBNIZONE", day, tax / 2);
        add("ODSETKI_PODATKOWE_PODWYZSZONE", day, tax * 3 / 2);
    }
    add("ODSETKI_PODATKOWE_PROG", FirstDay(), P(870));
    for (int year = 2016; year <= 2024; ++year)
        for (int month : {1, 7}) {
            // Commercial rates use the reference rate of 1 January or 1 July for the whole
            // half-year. The autumn 2023 cuts to 5.75 therefore show only from 1 January 2024, as
            // 15.75 and 13.75.
            const QDate day(year, month, 1);
            Money reference;
            Money lombard;
            if (!TryNbpRates(day, reference, lombard))
                continue;
            add("ODSETKI_HANDLOWE", day, reference + (year < 2020 ? P(800) : P(1000)));
            add("ODSETKI_HANDLOWE_LECZNICZE", day, reference + P(800));
        }
    for (const TMinimumWageChange& row : MinimumWageChanges)
        add("MINIMALNE_WYNAGRODZENIE", QDate(row.Year, row.Month, 1), row.Amount);
}

} // namespace vendaro
