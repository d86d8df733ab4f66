// The stocktaking sheet without a database: codes and texts, values,
// checks in their order, warnings, the lookups of opening and closing sheets,
// the incidental-costs index and the sheet's KPiR entry.
#include "ledger/stocktaking/InventoryTestSupport.h"
#include "ledger/stocktaking/InventoryPosting.h"
#include "support/Raised.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// Exercises stocktaking sheets built wholly in memory, so no store is needed and no state passes
// from one test to the next. Item and Sheet supply the smallest usable line and sheet; a test then
// changes fields directly and compares values, messages or lookup results. Amounts go through
// decimal text and M, which keeps the expected roundings exact. Larger rules are tables of cases
// run by one loop, with the case streamed into the failure message. Messages are compared letter
// by letter, so rewording one in the ledger code means changing it here too.
TInventoryItem Item(TInventoryItemKind kind, const char* name, const char* quantity, const char* price)
{
    return InventoryLine(kind, name, quantity, price);
}

// Builds a sheet for company 7, the same company the posting test puts in its context. The id is
// assigned after InitNew because InitNew sets it back to 0; in the other order the lookup tests
// could not tell their sheets apart.
TInventory Sheet(const QDate& day, TInventoryReason reason, int id = 0)
{
    TInventory s;
    s.InitNew(7, day, reason);
    s.Id = id;
    return s;
}

TEST(InventoryTest, CodesAndTexts)
{
    EXPECT_EQ(InventoryReasonCode(irYearStart), 1);
    EXPECT_EQ(InventoryReasonCode(irTaxOffice), 9);
    EXPECT_EQ(InventoryReasonOfCode(3), irActivityStart);
    EXPECT_EQ(InventoryReasonText(irTaxOffice), U("zarządzony przez naczelnika urzędu skarbowego"));
    EXPECT_EQ(InventoryItemKindCode(iikWaste), 7);
    EXPECT_EQ(InventoryItemKindOfCode(2), iikMaterials);
    EXPECT_EQ(InventoryItemKindText(iikMaterials), U("Materiały (surowce)"));
    EXPECT_EQ(InventoryValuationCode(ivAcquisitionPrice), 2);
    EXPECT_EQ(InventoryValuationOfCode(2), ivAcquisitionPrice);
    // Valuation codes are read leniently: 0, 3 and -5 fall back to the purchase price instead of
    // raising. Reason and item kind codes are strict, as the raising checks below show.
    for (int other : {0, 1, 3, -5})
        EXPECT_EQ(InventoryValuationOfCode(other), ivPurchasePrice) << other;
    EXPECT_EQ(InventoryValuationText(ivAcquisitionPrice), U("Ceny nabycia (zakup + wskaźnik kosztów ubocznych)"));
    // 10 and 0 lie just outside the reason codes 1 to 9 used above, and 8 just past the waste code
    // 7. The rejected code is repeated in the message.
    EXPECT_EQ(Raised<EInventoryError>([] { InventoryReasonOfCode(10); }), U("Nieznana przyczyna spisu z natury: 10."));
    EXPECT_EQ(Raised<EInventoryError>([] { InventoryReasonOfCode(0); }), U("Nieznana przyczyna spisu z natury: 0."));
    EXPECT_EQ(Raised<EInventoryError>([] { InventoryItemKindOfCode(8); }), U("Nieznany rodzaj składnika spisu: 8."));
    // The index applies to bought goods and materials alone; the other five kinds keep their own
    // price even when the sheet is valued at acquisition prices.
    const std::vector<std::pair<TInventoryItemKind, bool>> index = {
        {iikGoods, true},        {iikMaterials, true}, {iikSemiFinished, false}, {iikInProgress, false},
        {iikFinished, false},    {iikDefects, false},  {iikWaste, false},
    };
    for (const auto& [kind, uses] : index)
        EXPECT_EQ(InventoryKindUsesIndex(kind), uses) << kind;
}

TEST(InventoryTest, ValuationPricesAndValues)
{
    struct TCase {
        TInventoryItemKind Kind;
        TInventoryValuation Valuation;
        bool Foreign;
        const char* Quantity;
        const char* Price;
        const char* ExpectedPrice;
        const char* ExpectedValue;
    };
    // The price is raised and rounded to 0.01 first, then multiplied: 10.00 raised by 5.5% gives
    // 10.55, and 3 × 10.55 = 31.65. A foreign line is worth 0 although it carries a price of
    // 10.00, since goods of another owner do not belong to the sheet's value.
    const std::vector<TCase> cases = {
        {iikGoods, ivAcquisitionPrice, false, "3", "10.00", "10.55", "31.65"},
        {iikMaterials, ivAcquisitionPrice, false, "1", "10.00", "10.55", "10.55"},
        {iikSemiFinished, ivAcquisitionPrice, false, "3", "10.00", "10.00", "30.00"},
        {iikGoods, ivPurchasePrice, false, "3", "10.00", "10.00", "30.00"},
        {iikSemiFinished, ivPurchasePrice, false, "3", "10.00", "10.00", "30.00"},
        {iikGoods, ivAcquisitionPrice, true, "3", "10.00", "0", "0"},
        // 0.1 × 0.25 = 0.025: the half goes away from zero, to 0.03.
        {iikGoods, ivPurchasePrice, false, "0.1", "0.25", "0.25", "0.03"},
        // 1.0 × 0.05 raised by 5.5% = 0.05275 -> 0.05.
        {iikGoods, ivAcquisitionPrice, false, "1", "0.05", "0.05", "0.05"},
    };
    for (const TCase& c : cases) {
        TInventoryItem item = Item(c.Kind, "Towar", c.Quantity, c.Price);
        item.Foreign = c.Foreign;
        // The index of 5.5 is passed in each case, including those at purchase prices, so an
        // unchanged price there proves that the valuation or the kind switched the index off.
        EXPECT_EQ(item.ValuationPrice(c.Valuation, M("5.5")), M(c.ExpectedPrice)) << c.Kind << ' ' << c.Price;
        EXPECT_EQ(item.Value(c.Valuation, M("5.5")), M(c.ExpectedValue)) << c.Kind << ' ' << c.Quantity;
    }
    // A zero index leaves the price alone.
    EXPECT_EQ(Item(iikGoods, "Towar", "1", "10").ValuationPrice(ivAcquisitionPrice, Money()), M("10"));
}

// Lines are rounded before they are summed. A and B give 0.03 each, which with 20.00 makes 20.06;
// adding the unrounded 0.026 twice would give 0.052 and a sheet of 20.05.
TEST(InventoryTest, SheetValuesEachLineRoundedByItself)
{
    TInventory s = Sheet(QDate(2025, 12, 31), irYearEnd);
    s.Valuation = ivAcquisitionPrice;
    s.IncidentalIndex = M("5.5");
    s.AppendItem(Item(iikGoods, "A", "0.1", "0.25"));        // 0.0264 -> 0.03 (price 0.26)
    s.AppendItem(Item(iikGoods, "B", "0.1", "0.25"));        // 0.03
    s.AppendItem(Item(iikSemiFinished, "C", "2", "10.00"));  // 20.00
    // The owner and the zero price matter for the last check of this test: a foreign line lacking
    // an owner, or having a price, would fail ValidateInventory.
    TInventoryItem foreign = Item(iikGoods, "D", "5", "0");
    foreign.Foreign = true;
    foreign.ForeignOwner = U("Nowak");
    s.AppendItem(foreign);
    EXPECT_EQ(s.ItemsValue(), M("20.06"));
    EXPECT_EQ(s.NetValue(), M("20.06"));
    // Both reductions count together: 10 + 10.06 = 20.06 uses up the whole value and leaves
    // exactly 0, which is still accepted.
    s.Reduction22p = M("10");
    s.ReductionUnpaid = M("10.06");
    EXPECT_EQ(s.NetValue(), Money());
    // One grosz too much. NetValue stops at 0 instead of going to -0.01, so the net value alone
    // does not reveal the excess; ValidateInventory has to report it.
    s.ReductionUnpaid = M("10.07");
    EXPECT_EQ(s.NetValue(), Money());
    EXPECT_EQ(ValidateInventory(s), U("Zmniejszenia są większe niż wartość spisanych składników."));
    s.ReductionUnpaid = M("10.06");
    EXPECT_EQ(ValidateInventory(s), QString());
}

TEST(InventoryTest, InitNewListAndTexts)
{
    // The sheet is filled with an old id, note and line first, to prove that InitNew clears a used
    // object and does not merely set the fields it is given.
    TInventory s;
    s.Id = 5;
    s.Notes = U("stare");
    s.AppendItem(Item(iikGoods, "A", "1", "1"));
    s.InitNew(3, QDate(2025, 3, 31), irActivityStart);
    EXPECT_EQ(s.Id, 0);
    EXPECT_EQ(s.CompanyId, 3);
    EXPECT_EQ(s.Date, QDate(2025, 3, 31));
    // InitNew takes the sheet's day as the valuation day as well; a later valuation has to be set
    // separately.
    EXPECT_EQ(s.ValuationDate, QDate(2025, 3, 31));
    EXPECT_EQ(s.Valuation, ivPurchasePrice);
    EXPECT_EQ(s.ItemCount(), 0);
    EXPECT_TRUE(s.Notes.isEmpty());

    for (const char* name : {"A", "B", "C"})
        s.AppendItem(Item(iikGoods, name, "1", "1"));
    EXPECT_EQ(s.Renumber(), 3);
    // Indexes count from 0 and line numbers from 1. Removing index 1 takes out B, C moves into its
    // place, and Renumber gives C number 2 and returns the new count.
    s.RemoveItemAt(1);
    EXPECT_EQ(s.Renumber(), 2);
    EXPECT_EQ(s.Items[1].Name, U("C"));
    EXPECT_EQ(s.Items[1].No, 2);
    // Two lines are left, so 2 is the first index past the end. The message names the range valid
    // at that moment.
    EXPECT_EQ(Raised<ERangeError>([&] { s.RemoveItemAt(2); }), U("Indeks 2 poza zakresem tablicy (0..1)."));
    EXPECT_EQ(Raised<ERangeError>([&] { s.RemoveItemAt(-1); }), U("Indeks -1 poza zakresem tablicy (0..1)."));

    // The flag chooses the date format: year first when true, day first with dots when false.
    EXPECT_EQ(s.Caption(true), U("Spis z natury na 2025-03-31 (rozpoczęcie działalności)"));
    EXPECT_EQ(s.Caption(false), U("Spis z natury na 31.03.2025 (rozpoczęcie działalności)"));
    EXPECT_EQ(s.ClosingText(), U("Spis zakończono na pozycji 2."));
}

TEST(InventoryTest, ChecksInTheirOrder)
{
    // Builds a new sheet for each case, so one change cannot leak into the next. Its value is 10 ×
    // 2.50 = 25.00, which is why a reduction of 25 passes below and 25.01 does not.
    const auto valid = [] {
        TInventory s = Sheet(QDate(2025, 12, 31), irYearEnd);
        s.AppendItem(Item(iikGoods, "Mąka", "10", "2.50"));
        return s;
    };
    using TChange = std::function<void(TInventory&)>;
    // Each case pairs a change with the first message expected, an empty text meaning the sheet
    // passes. Where a change breaks two rules, the text fixes their order: with neither company
    // nor date, the company is reported. Limits are tested on both sides, such as an index of 1000
    // against 1000.0001. Name length ignores outer spaces: 200 letters between two spaces pass.
    const std::vector<std::pair<TChange, const char*>> cases = {
        {[](TInventory&) {}, ""},
        {[](TInventory& s) { s.CompanyId = 0; s.Date = QDate(); }, "Wybierz firmę - spis należy do firmy."},
        {[](TInventory& s) { s.Date = QDate(); }, "Podaj datę, na którą sporządzono spis z natury."},
        {[](TInventory& s) { s.Reason = irYearStart; }, "Spis na początek roku sporządza się na 1 stycznia."},
        {[](TInventory& s) { s.Date = QDate(2025, 12, 30); s.ValuationDate = s.Date; },
         "Spis na koniec roku sporządza się na 31 grudnia."},
        {[](TInventory& s) { s.Reason = irMonthly; s.Date = QDate(2025, 12, 30); s.ValuationDate = s.Date; }, ""},
        {[](TInventory& s) { s.ValuationDate = QDate(2025, 12, 30); },
         "Data wyceny nie może być wcześniejsza niż data spisu."},
        {[](TInventory& s) { s.ValuationDate = QDate(); }, ""},
        {[](TInventory& s) { s.CountStart = QDateTime(QDate(1999, 12, 31), QTime(8, 0)); },
         "Początek albo koniec spisu ma nieprawidłową datę."},
        {[](TInventory& s) { s.IncidentalIndex = M("1000.0001"); },
         "Wskaźnik kosztów ubocznych musi wynosić od 0 do 1000%."},
        {[](TInventory& s) { s.IncidentalIndex = M("-0.01"); }, "Wskaźnik kosztów ubocznych musi wynosić od 0 do 1000%."},
        {[](TInventory& s) { s.IncidentalIndex = M("1000"); }, ""},
        {[](TInventory& s) { s.ReductionUnpaid = M("-1"); }, "Zmniejszenia wartości spisu nie mogą być ujemne."},
        {[](TInventory& s) { s.Reduction22p = M("25"); }, ""},
        {[](TInventory& s) { s.Reduction22p = M("25.01"); }, "Zmniejszenia są większe niż wartość spisanych składników."},
        {[](TInventory& s) { s.CompiledBy = QString(201, u'x'); }, "Osoby sporządzające spis - najwyżej 200 znaków."},
        {[](TInventory& s) { s.CompiledBy = QString(200, u'x'); }, ""},
        {[](TInventory& s) { s.Items[0].Name = U("  "); }, "Pozycja 1: podaj nazwę składnika."},
        {[](TInventory& s) { s.Items[0].Name = QString(201, u'x'); }, "Pozycja 1: nazwa może mieć najwyżej 200 znaków."},
        {[](TInventory& s) { s.Items[0].Name = U(" ") + QString(200, u'x') + U(" "); }, ""},
        {[](TInventory& s) { s.Items[0].UnitName = QString(); }, "Pozycja 1: podaj jednostkę miary."},
        {[](TInventory& s) { s.Items[0].UnitName = QString(21, u'x'); },
         "Pozycja 1: jednostka miary może mieć najwyżej 20 znaków."},
        {[](TInventory& s) { s.Items[0].Quantity = Money(); }, "Pozycja 1: ilość musi być większa od zera."},
        {[](TInventory& s) { s.Items[0].Quantity = M("999999999.0001"); }, "Pozycja 1: ilość musi być większa od zera."},
        {[](TInventory& s) { s.Items[0].Quantity = M("999999999"); s.Items[0].UnitPrice = M("0.01"); }, ""},
        // A negative line that leaves the sheet's value below 0 fails the reductions first.
        {[](TInventory& s) { s.Items[0].UnitPrice = M("-0.01"); },
         "Zmniejszenia są większe niż wartość spisanych składników."},
        {[](TInventory& s) {
             // The value of this line is 10 × -0.01 = -0.10, which alone would stop at the
             // reductions check.
             s.Items[0].UnitPrice = M("-0.01");
             // Adds 5.00, bringing the sheet to 4.90. The reductions of 0 now fit, and checking
             // gets as far as the negative price.
             s.AppendItem(Item(iikGoods, "Cukier", "1", "5"));
         },
         "Pozycja 1: cena nie może być ujemna."},
        {[](TInventory& s) { s.Items[0].Foreign = true; s.Items[0].UnitPrice = Money(); },
         "Pozycja 1: towar obcy - podaj, czyją stanowi własność."},
        {[](TInventory& s) { s.Items[0].Foreign = true; s.Items[0].ForeignOwner = U("Nowak"); },
         "Pozycja 1: towarów obcych nie wycenia się - cena musi być pusta."},
        {[](TInventory& s) { s.Items[0].Foreign = true; s.Items[0].ForeignOwner = U("Nowak"); s.Items[0].UnitPrice = Money(); },
         ""},
        {[](TInventory& s) { s.Items[0].PurchasePrice = M("2.49"); },
         "Pozycja 1: cena zakupu podaje się przy wycenie niższej niż cena zakupu (§ 22 ust. 8)."},
        {[](TInventory& s) { s.Items[0].PurchasePrice = M("3"); }, ""},
        // Only the first failing line, with its place in the array.
        {[](TInventory& s) {
             s.AppendItem(Item(iikGoods, "", "1", "1"));
             s.AppendItem(Item(iikGoods, "X", "0", "1"));
         },
         "Pozycja 2: podaj nazwę składnika."},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        TInventory s = valid();
        cases[i].first(s);
        EXPECT_EQ(ValidateInventory(s), U(cases[i].second)) << "case " << i;
    }
}

TEST(InventoryTest, CountTimes)
{
    // A fixed moment shared by the cases, so that an end equal to the start and one a minute
    // earlier differ in nothing else.
    const QDateTime start(QDate(2025, 12, 31), QTime(8, 0));
    struct TCase {
        QDateTime Start;
        QDateTime End;
        const char* Expected;
    };
    // Either time may be missing, and an end equal to the start is allowed. Given times must fall
    // in the years 2000 to 2099, both included: 1 January 2000 at 0:00 and 31 December 2099 at
    // 23:59 pass, while 31 December 1999 and 1 January 2100 do not.
    const std::vector<TCase> cases = {
        {QDateTime(), QDateTime(), ""},
        {start, QDateTime(), ""},
        {QDateTime(), start, ""},
        {start, start, ""},
        {start, start.addSecs(-60), "Koniec spisu jest wcześniejszy niż jego początek."},
        {QDateTime(QDate(1999, 12, 31), QTime(8, 0)), QDateTime(), "Początek albo koniec spisu ma nieprawidłową datę."},
        {start, QDateTime(QDate(2100, 1, 1), QTime(8, 0)), "Początek albo koniec spisu ma nieprawidłową datę."},
        {QDateTime(QDate(2000, 1, 1), QTime(0, 0)), QDateTime(QDate(2099, 12, 31), QTime(23, 59)), ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ValidateCountTimes(c.Start, c.End), U(c.Expected)) << c.Start.toString().toStdString();
}

TEST(InventoryTest, Warnings)
{
    TInventory s = Sheet(QDate(2025, 12, 31), irYearEnd);
    // 14 January is exactly 14 days after 31 December and still in time, so the empty sheet is the
    // only warning. The next day, set below, is the fifteenth and brings the late valuation
    // warning.
    s.ValuationDate = QDate(2026, 1, 14);
    EXPECT_EQ(InventoryWarnings(s), QStringList{U("Spis nie ma pozycji - wartość spisu wynosi 0 zł.")});
    s.ValuationDate = QDate(2026, 1, 15);
    TInventoryItem foreign = Item(iikGoods, "Obcy", "1", "0");
    foreign.Foreign = true;
    s.AppendItem(foreign);
    s.AppendItem(Item(iikGoods, "Mąka", "1", "0"));
    s.AppendItem(Item(iikGoods, "Cukier", "1", "0"));
    s.Renumber();
    // The foreign line has price 0 without a warning, because foreign goods are not valued. Of the
    // two own lines at 0 zł only the first is named; it is position 2 since the foreign line comes
    // before it.
    EXPECT_EQ(InventoryWarnings(s), (QStringList{U("Wycena później niż 14 dni od zakończenia spisu (§ 22 ust. 7 "
                                                   "rozporządzenia)."),
                                                 U("Pozycja 2 (Mąka) ma cenę 0 zł.")}));
}

TEST(InventoryTest, OpeningAndClosingSheets)
{
    const TInventory yearEnd = Sheet(QDate(2024, 12, 31), irYearEnd, 1);
    const TInventory yearStart = Sheet(QDate(2025, 1, 1), irYearStart, 2);
    const TInventory activity = Sheet(QDate(2025, 3, 31), irActivityStart, 3);
    // A year-end sheet opens the following year, not its own, while an activity start opens the
    // year of its date. The monthly sheet below has the same day as the activity start yet opens
    // nothing: the reason decides, not the date alone.
    EXPECT_TRUE(yearEnd.IsOpeningOf(2025));
    EXPECT_FALSE(yearEnd.IsOpeningOf(2024));
    EXPECT_TRUE(activity.IsOpeningOf(2025));
    EXPECT_FALSE(Sheet(QDate(2025, 3, 31), irMonthly).IsOpeningOf(2025));

    TInventory found;
    // The 31.12.2024 sheet closes 2024 and opens 2025.
    EXPECT_TRUE(FindInventoryOn({yearEnd}, QDate(2024, 12, 31), found));
    EXPECT_EQ(found.Id, 1);
    EXPECT_TRUE(FindOpeningInventory({yearEnd}, 2025, found));
    EXPECT_EQ(found.Id, 1);
    // A 1 January sheet is preferred, wherever it stands in the list.
    EXPECT_TRUE(FindOpeningInventory({activity, yearEnd, yearStart}, 2025, found));
    EXPECT_EQ(found.Id, 2);
    // The start of the activity opens the year but closes no month.
    EXPECT_TRUE(FindOpeningInventory({activity}, 2025, found));
    EXPECT_EQ(found.Id, 3);
    // On the last day of March it is found, but it opens the year, which is
    // what keeps the income of January to March from taking it as closing.
    EXPECT_TRUE(FindInventoryOn({activity}, QDate(2025, 3, 31), found));
    EXPECT_TRUE(found.IsOpeningOf(2025));
    // A failed search also resets the result. It still held sheet 3 from the search above, so
    // without the reset a caller who ignored the return value would go on with an old sheet.
    EXPECT_FALSE(FindOpeningInventory({activity}, 2026, found));
    EXPECT_EQ(found.Id, 0);
    EXPECT_EQ(found.CompanyId, 0);

    // Two sheets of one day in the order of the store (highest id first).
    const TInventoryArray sameDay = {Sheet(QDate(2025, 1, 1), irYearStart, 9), Sheet(QDate(2025, 1, 1), irYearStart, 4)};
    EXPECT_TRUE(FindOpeningInventory(sameDay, 2025, found));
    EXPECT_EQ(found.Id, 9);
    EXPECT_TRUE(FindInventoryOn(sameDay, QDate(2025, 1, 1), found));
    EXPECT_EQ(found.Id, 4);
    EXPECT_FALSE(FindInventoryOn(sameDay, QDate(2025, 1, 2), found));
    EXPECT_EQ(found.Id, 0);

    TInventoryArray list;
    AppendInventory(list, yearEnd);
    AppendInventory(list, yearStart);
    EXPECT_EQ(InventoryCount(list), 2);
    // The search goes by sheet id and returns a position: id 2 stands at index 1, and an unknown
    // id gives -1.
    EXPECT_EQ(IndexOfInventory(list, 2), 1);
    EXPECT_EQ(IndexOfInventory(list, 5), -1);
}

TEST(InventoryTest, IncidentalCostIndex)
{
    struct TCase {
        const char* Purchases;
        const char* Costs;
        const char* Expected;
    };
    // The index is costs as a percentage of purchases, kept to four places: 550 / 10000 gives 5.5.
    // Purchases of zero or below give 0, which avoids the division. Halves go to the even digit
    // here, so 0.00125 falls to 0.0012 while 0.00375 rises to 0.0038; line values round halves
    // away from zero instead.
    const std::vector<TCase> cases = {
        {"0", "500", "0"},
        {"-100", "5", "0"},
        {"10000", "550", "5.5"},
        {"3", "1", "33.3333"},
        {"3", "2", "66.6667"},
        // 0.00125 × 100 / 1 ... 1 / 80000 × 100 = 0.00125: halves to even -> 0.0012.
        {"80000", "1", "0.0012"},
        {"80000", "3", "0.0038"}, // 0.00375 -> 0.0038
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IncidentalCostIndex(M(c.Purchases), M(c.Costs)), M(c.Expected)) << c.Purchases << ' ' << c.Costs;
}

TEST(InventoryTest, PostingOfTheSheet)
{
    TLedgerPostingContext context;
    context.CompanyId = 7;
    context.Kind = lkBook;
    TInventory s = Sheet(QDate(2025, 12, 31), irYearEnd, 12);
    s.AppendItem(Item(iikGoods, "Mąka", "1000", "2.50"));
    // Makes the net value differ from the sum of lines: 2500.00 - 0.50 = 2499.50, the amount
    // expected in the notes.
    s.Reduction22p = M("0.50");
    const TLedgerPosting posting = InventoryPosting(context, s);
    // Stops the test when nothing was built, as the checks below would then be reading an unfilled
    // entry.
    ASSERT_TRUE(posting.Built);
    const TLedgerEntry& e = posting.Entry;
    EXPECT_EQ(e.Source, lsInventory);
    EXPECT_EQ(e.SourceId, 12);
    EXPECT_EQ(e.EventDate, QDate(2025, 12, 31));
    EXPECT_EQ(e.Month, 12);
    EXPECT_EQ(e.DocumentNo, U("Spis z natury"));
    EXPECT_EQ(e.Description, U("Spis z natury na 31.12.2025 (koniec roku)"));
    EXPECT_EQ(e.Notes, U("Wartość spisu z natury: 2 499,50 zł."));
    // The sheet's value stands in the notes text only. The entry counts as empty and must still
    // pass ValidateLedgerEntry.
    EXPECT_TRUE(e.IsEmptyEntry());
    // Recomputing the hash from the finished entry must give the stored one, so a field the hash
    // covers cannot be altered after the hash is taken.
    EXPECT_EQ(e.SourceHash, LedgerSourceHash(e));
    EXPECT_EQ(ValidateLedgerEntry(e), QString());

    // Revenue records and sheets from before the transition day make none, silently.
    context.TransitionDate = QDate(2026, 1, 1);
    EXPECT_FALSE(InventoryPosting(context, s).Built);
    EXPECT_TRUE(InventoryPosting(context, s).SkipReason.isEmpty());
    // The transition day itself is included: a sheet dated that very day is posted, while one
    // dated the day before is not.
    context.TransitionDate = QDate(2025, 12, 31);
    EXPECT_TRUE(InventoryPosting(context, s).Built);
    // The date still qualifies from the step above, so the refusal here comes from the ledger kind
    // alone.
    context.Kind = lkRevenueRecord;
    EXPECT_FALSE(InventoryPosting(context, s).Built);
    EXPECT_TRUE(InventoryPosting(context, s).SkipReason.isEmpty());
}

} // namespace
} // namespace vendaro::test
