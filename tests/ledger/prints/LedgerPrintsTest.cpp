// The printouts of the KPiR, the revenue record, the stocktaking sheet and
// the income, built from records: titles, columns, rows, total rows and their
// conditions, notes, and every section of a large document valid.
#include "ledger/LedgerTestSupport.h"
#include "ledger/prints/LedgerPrints.h"
#include "ledger/stocktaking/InventoryTestSupport.h"
#include "masterdata/company/Company.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// Builds small ledger, stocktaking and income records by hand and compares the printed documents
// built from them with exact Polish text, cell by cell. The helpers here make the company and
// entries with fixed defaults, and two of them reduce a section to its captions or its total-row
// labels for comparison. The tests then add amounts, call one print builder and read its sections
// by index. Cell positions are therefore part of what is checked, and adding or moving a column
// shifts many expectations. No state is shared between tests.
TCompany Company(const char* nip = "5260250995")
{
    TCompany c;
    c.Clear(ckBusiness);
    c.ShortName = U("Kowalski");
    c.Nip = U(nip);
    return c;
}

// Sets no amounts, so each test adds just the ones it needs. The tax identifier is filled in by
// default, and a test that wants the name and address printed must clear it first.
TLedgerEntry BookEntry(int month, int day, int no, const char* number)
{
    TLedgerEntry e = NewLedgerEntry(1, lkBook, QDate(2025, month, day));
    e.OrdinalNo = no;
    e.DocumentNo = U(number);
    e.Description = U("Sprzedaż towarów");
    e.ContractorTaxId = U("PL7740001454");
    return e;
}

// The revenue date is the 5th and the entry date the 6th, so a printout that swapped the two date
// columns would fail the row comparison.
TLedgerEntry RegisterEntry(int month, int no, const char* rate, const char* amount)
{
    TLedgerEntry e = NewLedgerEntry(1, lkRevenueRecord, QDate(2025, month, 5));
    e.EntryDate = QDate(2025, month, 6);
    e.OrdinalNo = no;
    e.DocumentNo = U("FV ") + QString::number(no);
    AddRateAmount(e.Rates, M(rate), M(amount));
    return e;
}

QStringList Captions(const TPrintSection& s)
{
    QStringList captions;
    for (const TPrintColumn& c : s.Columns)
        captions << c.Caption;
    return captions;
}

// The label of a total row sits in cell 3, under the contractor or document number column.
// value(3) yields an empty string for a short row instead of asserting, so a malformed row shows
// up as a failed comparison.
QStringList TotalLabels(const TPrintSection& s)
{
    QStringList labels;
    for (const TPrintRow& r : s.Totals)
        labels << r.Cells.value(3);
    return labels;
}

TEST(LedgerPrintsTest, SupportingFunctions)
{
    EXPECT_EQ(PrintCompanyCaption(Company()), U("Kowalski (NIP 526-025-09-95)"));
    // With an empty tax number the whole bracketed part disappears, not just the digits.
    EXPECT_EQ(PrintCompanyCaption(Company("")), U("Kowalski"));
    // Equal first and last months print as one month; different ones print as a range with the
    // year once at the end.
    EXPECT_EQ(PrintPeriodText(2026, 3, 3), U("marzec 2026"));
    EXPECT_EQ(PrintPeriodText(2026, 1, 3), U("styczeń - marzec 2026"));
    // Zero prints as nothing, not as 0,00. Comparing with QString() accepts both a null and an
    // empty string.
    EXPECT_EQ(PrintAmountOrBlank(Money()), QString());
    EXPECT_EQ(PrintAmountOrBlank(M("-1234.5")), U("-1 234,50"));
    TLedgerEntry e = BookEntry(1, 2, 1, "A");
    // The tax identifier is preferred. Without it the name and address are joined, and the
    // trailing space in the address below must not reach the printout.
    EXPECT_EQ(PrintContractorText(e), U("PL7740001454"));
    e.ContractorTaxId.clear();
    e.ContractorName = U("Jan Nowak");
    e.ContractorAddress = U("ul. Leśna 2 ");
    EXPECT_EQ(PrintContractorText(e), U("Jan Nowak ul. Leśna 2"));
    e.ContractorName.clear();
    EXPECT_EQ(PrintContractorText(e), U("ul. Leśna 2"));

    TLedgerTotals opening;
    // FreeAmount alone does not count as an opening balance. Each amount in the list below does,
    // even when it is the only one set.
    opening.FreeAmount = M("10");
    EXPECT_FALSE(OpeningTotalsNonEmpty(opening));
    using TSet = std::function<void(TLedgerTotals&)>;
    for (const TSet& set : std::vector<TSet>{[](TLedgerTotals& t) { t.SalesRevenue = M("1"); },
                                             [](TLedgerTotals& t) { AddRateAmount(t.Rates, M("3"), M("1")); },
                                             [](TLedgerTotals& t) { t.GoodsPurchase = M("1"); },
                                             [](TLedgerTotals& t) { t.IncidentalCosts = M("1"); },
                                             [](TLedgerTotals& t) { t.Salaries = M("1"); },
                                             [](TLedgerTotals& t) { t.ResearchAmount = M("1"); }}) {
        // A fresh record for each setter makes sure that one field alone is enough; reusing it
        // would let the first setter hide a failure of the later ones.
        TLedgerTotals t;
        set(t);
        EXPECT_TRUE(OpeningTotalsNonEmpty(t));
    }
    TLedgerTotals zero;
    // Total rows print zeros in cells 5 to 12, unlike entry rows, where zero is blank. Cells 13
    // and 14, the free and research amounts, stay blank at zero even here.
    EXPECT_EQ(LedgerBookTotalsRow(zero, U("Razem")),
              (QStringList{"", "", "", "Razem", "", "0,00", "0,00", "0,00", "0,00", "0,00", "0,00", "0,00", "0,00", "", "",
                           ""}));
}

TEST(LedgerPrintsTest, BookMarchToMayWithAnOpening)
{
    TLedgerEntryArray entries;
    TLedgerEntry sale = BookEntry(3, 4, 1, "FV 1/2025");
    sale.KsefNumber = U("5260250995-20250304-0100A0B1C2-3D");
    sale.SalesRevenue = M("1000");
    sale.Notes = U("uwaga");
    sale.FreeText = U("wolna");
    sale.FreeAmount = M("5");
    sale.ResearchDescription = U("badania");
    sale.ResearchAmount = M("7");
    entries << sale;
    TLedgerEntry cost = BookEntry(3, 10, 2, "R 5");
    cost.ContractorTaxId.clear();
    cost.ContractorName = U("Jan Nowak");
    cost.ContractorAddress = U("Warszawa");
    cost.OtherCosts = M("200");
    cost.Salaries = M("50");
    entries << cost;
    entries << BookEntry(5, 2, 3, "FV 2/2025");
    entries.last().OtherRevenue = M("30");
    // The opening stands for the part of the year before the first printed month, so it feeds the
    // year-to-date rows but not the month totals.
    TLedgerTotals opening;
    opening.SalesRevenue = M("500");
    opening.OtherCosts = M("100");

    const TPrintDocument d = LedgerBookPrintDocument(Company(), entries, 2025, 3, 5, opening);
    EXPECT_EQ(d.Title, U("Podatkowa księga przychodów i rozchodów"));
    EXPECT_EQ(d.Subtitle, U("Kowalski (NIP 526-025-09-95) - marzec - maj 2025"));
    EXPECT_TRUE(d.Landscape);
    EXPECT_EQ(d.Validate(), QString());
    // ASSERT stops the test here, because the indexing below would go out of range with fewer
    // sections. April has no entries but still gets its own section.
    ASSERT_EQ(d.Sections.size(), 3);
    EXPECT_EQ(d.Sections[0].Title, U("marzec 2025"));
    EXPECT_EQ(d.Sections[2].Title, U("maj 2025"));

    const TPrintSection& march = d.Sections[0];
    // Sixteen printed columns carry caption numbers up to 19, so a cell index is not the number in
    // the caption: index 15 is captioned 19.
    EXPECT_EQ(Captions(march).size(), 16);
    EXPECT_EQ(march.Columns[0].Caption, U("1 Lp."));
    EXPECT_EQ(march.Columns[0].Align, paRight);
    EXPECT_EQ(march.Columns[4].Width, 14);
    EXPECT_EQ(march.Columns[15].Caption, U("19 Uwagi"));
    ASSERT_EQ(march.Rows.size(), 2);
    // The KSeF number comes before the document number, joined by a slash. Cell 7 sums the revenue
    // cells before it, and the last cell puts the column 18 text before the column 17 text, then
    // the notes.
    EXPECT_EQ(march.Rows[0].Cells,
              (QStringList{"1", "2025.03.04", "5260250995-20250304-0100A0B1C2-3D / FV 1/2025", "PL7740001454",
                           U("Sprzedaż towarów"), "1 000,00", "", "1 000,00", "", "", "", "", "", "5,00", "7,00",
                           "18: badania 17: wolna uwaga"}));
    EXPECT_EQ(march.Rows[1].Cells[2], U("R 5"));
    EXPECT_EQ(march.Rows[1].Cells[3], U("Jan Nowak Warszawa"));
    // Cell 12 sums the expenses: 200 of other costs plus 50 of salaries.
    EXPECT_EQ(march.Rows[1].Cells[12], U("250,00"));
    EXPECT_EQ(TotalLabels(march), (QStringList{U("Razem miesiąc"), U("Przed przejściem"), U("Od początku roku")}));
    // Opening plus March: 500 + 1000 = 1500 in revenue, and in expenses 100 + 250 = 350.
    EXPECT_EQ(march.Totals[2].Cells[7], U("1 500,00"));
    EXPECT_EQ(march.Totals[2].Cells[12], U("350,00"));
    EXPECT_EQ(march.Totals[0].Cells[13], U("5,00"));
    const QString openingNote = U("Od początku roku obejmuje stan z dotychczasowej księgi (od 1 stycznia do dnia przed "
                                  "przejściem do programu - dane początkowe).");
    EXPECT_EQ(march.Notes, openingNote);

    const TPrintSection& april = d.Sections[1];
    EXPECT_TRUE(april.Rows.isEmpty());
    // The row with the opening amounts appears in the first printed month only; later months carry
    // it inside the year-to-date row.
    EXPECT_EQ(TotalLabels(april), (QStringList{U("Razem miesiąc"), U("Od początku roku")}));
    EXPECT_EQ(april.Totals[0].Cells[5], U("0,00"));
    EXPECT_EQ(april.Totals[0].Cells[13], QString());
    EXPECT_EQ(april.Totals[1].Cells[7], U("1 500,00"));
    // The note on an empty month comes first, and the explanation of the opening is repeated in
    // each section it affects.
    EXPECT_EQ(april.Notes, U("W miesiącu nie ma zapisów. ") + openingNote);
    // April adds nothing, so May gives 1500 + 30 = 1530.
    EXPECT_EQ(d.Sections[2].Totals[1].Cells[7], U("1 530,00"));
}

TEST(LedgerPrintsTest, BookWithoutOpeningAndAnEmptyRange)
{
    const TPrintDocument d = LedgerBookPrintDocument(Company(), {}, 2025, 2, 2, TLedgerTotals());
    EXPECT_EQ(d.Subtitle, U("Kowalski (NIP 526-025-09-95) - luty 2025"));
    ASSERT_EQ(d.Sections.size(), 1);
    EXPECT_EQ(TotalLabels(d.Sections[0]), (QStringList{U("Razem miesiąc"), U("Od początku roku")}));
    EXPECT_EQ(d.Sections[0].Notes, U("W miesiącu nie ma zapisów."));
    // A first month later than the last one gives a document without sections.
    EXPECT_TRUE(LedgerBookPrintDocument(Company(), {}, 2025, 5, 4, TLedgerTotals()).Sections.isEmpty());
}

TEST(LedgerPrintsTest, RegisterRateColumns)
{
    TLedgerEntryArray entries{RegisterEntry(1, 1, "8.5", "100"), RegisterEntry(2, 2, "3", "50")};
    const TPrintDocument nine = RevenueRecordPrintDocument(Company(), entries, 2025, 1, 2, TLedgerTotals());
    EXPECT_EQ(nine.Title, U("Ewidencja przychodów"));
    ASSERT_EQ(nine.Sections.size(), 2);
    // Nine rate columns are printed although the entries use just two rates, so the layout does
    // not depend on which of these nine occur.
    const QStringList expected{U("Lp."), U("Data wpisu"), U("Data przychodu"), U("Nr KSeF / dowodu"),
                               U("Identyfikator"), U("17%"), U("15%"), U("14%"), U("12,5%"), U("12%"), U("10%"),
                               U("8,5%"), U("5,5%"), U("3%"), U("Ogółem"), U("Uwagi")};
    EXPECT_EQ(Captions(nine.Sections[0]), expected);
    EXPECT_EQ(nine.Sections[0].Rows[0].Cells,
              (QStringList{"1", "2025.01.06", "2025.01.05", "FV 1", "", "", "", "", "", "", "", "100,00", "", "",
                           "100,00", ""}));
    // The second section's year-to-date row keeps January's 100 at 8,5%, while its month row shows
    // 0,00 for the same rate.
    EXPECT_EQ(nine.Sections[1].Totals[1].Cells[11], U("100,00"));
    EXPECT_EQ(nine.Sections[1].Totals[1].Cells[13], U("50,00"));
    EXPECT_EQ(nine.Sections[1].Totals[0].Cells[11], U("0,00"));

    // The 2% rate comes from a February entry and 1,5% only from the opening. Both must add a
    // column in every section, January included, so that the sections share one layout.
    entries << RegisterEntry(2, 3, "2", "10");
    TLedgerTotals opening;
    AddRateAmount(opening.Rates, M("1.5"), M("20"));
    const TPrintDocument eleven = RevenueRecordPrintDocument(Company(), entries, 2025, 1, 2, opening);
    for (const TPrintSection& s : eleven.Sections) {
        ASSERT_EQ(s.Columns.size(), 18);
        EXPECT_EQ(s.Columns[14].Caption, U("2%"));
        EXPECT_EQ(s.Columns[15].Caption, U("1,5%"));
    }
    EXPECT_EQ(TotalLabels(eleven.Sections[0]),
              (QStringList{U("Razem miesiąc"), U("Przed przejściem"), U("Od początku roku")}));
    EXPECT_EQ(eleven.Sections[0].Totals[1].Cells[15], U("20,00"));
    // The two extra columns move the overall total from index 14 to 16. It holds 100 + 50 + 10
    // from the entries plus 20 from the opening.
    EXPECT_EQ(eleven.Sections[1].Totals[1].Cells[16], U("180,00"));
}

TEST(LedgerPrintsTest, InventorySheet)
{
    TInventory s;
    s.InitNew(1, QDate(2025, 12, 31), irYearEnd);
    s.Valuation = ivAcquisitionPrice;
    // A percentage added to the price of the goods: 2,00 x 1,055 = 2,11, and 1234,5 x 2,11 =
    // 2604,795, printed as 2 604,80.
    s.IncidentalIndex = M("5.5");
    s.CompiledBy = U("Jan Kowalski");
    s.AppendItem(InventoryLine(iikGoods, "Mąka", "1234.5", "2.00", "kg"));
    // Goods owned by someone else are listed with a quantity but with blank price and value, and
    // the owner is named in the notes. They still take a position, so the list ends at 3.
    TInventoryItem foreign = InventoryLine(iikGoods, "Cudzy towar", "3", "0");
    foreign.Foreign = true;
    foreign.ForeignOwner = U("Nowak");
    foreign.Notes = U("w komisie");
    s.AppendItem(foreign);
    TInventoryItem lower = InventoryLine(iikSemiFinished, "Półwyrób", "2", "5");
    // The purchase price of 6 differs from the valuation price of 5 and is therefore shown in the
    // notes. The 5,5% is not added to this semi-finished item, so its value is 2 x 5 = 10.
    lower.PurchasePrice = M("6");
    s.AppendItem(lower);
    s.Renumber();
    s.ReductionUnpaid = M("100");

    const TPrintDocument d = InventorySheetPrintDocument(Company(), s, {});
    EXPECT_EQ(d.Title, U("Spis z natury"));
    EXPECT_EQ(d.Subtitle, U("Kowalski (NIP 526-025-09-95) - na dzień 2025.12.31"));
    EXPECT_FALSE(d.Landscape);
    EXPECT_EQ(d.Validate(), QString());
    ASSERT_EQ(d.Sections.size(), 4);
    const TPrintSection& data = d.Sections[0];
    EXPECT_EQ(data.Pairs[2].Value, U("koniec roku"));
    EXPECT_EQ(data.Pairs[3].Value, U("Ceny nabycia (zakup + wskaźnik kosztów ubocznych), wskaźnik kosztów ubocznych 5,5%"));
    EXPECT_EQ(data.Pairs[4].Caption, U("Data wyceny"));
    EXPECT_EQ(data.Pairs[5].Value, U("Jan Kowalski"));

    const TPrintSection& lines = d.Sections[1];
    EXPECT_EQ(lines.Rows[0].Cells, (QStringList{"1", U("Mąka (Towary handlowe)"), "kg", "1 234,5", "2,11", "2 604,80", ""}));
    EXPECT_EQ(lines.Rows[1].Cells[4], QString());
    EXPECT_EQ(lines.Rows[1].Cells[5], QString());
    EXPECT_EQ(lines.Rows[1].Cells[6], U("Towar obcy - własność: Nowak. w komisie"));
    EXPECT_EQ(lines.Rows[2].Cells[4], U("5,00"));
    EXPECT_EQ(lines.Rows[2].Cells[6], U("Cena zakupu 6,00 zł."));
    // 2604,80 + 10,00, with nothing from the foreign goods. The unpaid costs do not lower this
    // total; they are deducted in the next section, giving 2514,80.
    EXPECT_EQ(lines.Totals[0].Cells[5], U("2 614,80"));
    EXPECT_EQ(lines.Notes, U("Spis zakończono na pozycji 3."));

    const TPrintSection& value = d.Sections[2];
    QStringList captions;
    for (const TPrintPair& p : value.Pairs)
        captions << p.Caption + u'=' + p.Value;
    EXPECT_EQ(captions, (QStringList{U("Wartość spisanych składników=2 614,80 zł"),
                                     U("Niezapłacone koszty nabycia (art. 22 ust. 4a / 4b)=- 100,00 zł"),
                                     U("Wartość spisu wpisana do księgi=2 514,80 zł")}));
    // With no signatories passed, one signature line for the owner is printed. Names passed in, as
    // in the second document below, become the captions instead.
    ASSERT_EQ(d.Sections[3].Pairs.size(), 1);
    EXPECT_EQ(d.Sections[3].Pairs[0].Caption, U("Właściciel"));
    EXPECT_EQ(d.Sections[3].Pairs[0].Value, QString(48, u'.'));

    s.Valuation = ivPurchasePrice;
    // A null valuation date removes its pair, leaving five instead of six. The percentage is still
    // set on the sheet but is not mentioned under the purchase price method.
    s.ValuationDate = QDate();
    const TPrintDocument two = InventorySheetPrintDocument(Company(), s, {U("Jan Kowalski"), U("Anna Nowak")});
    EXPECT_EQ(two.Sections[0].Pairs.size(), 5);
    EXPECT_EQ(two.Sections[0].Pairs[3].Value, U("Ceny zakupu"));
    EXPECT_EQ(two.Sections[3].Pairs[1].Caption, U("Anna Nowak"));
}

TEST(LedgerPrintsTest, Income)
{
    TLedgerIncome income;
    income.Revenue = M("1000");
    income.OpeningInventory = M("300");
    income.Purchases = M("500");
    income.ClosingInventory = M("200");
    income.HasClosingInventory = true;
    income.Expenses = M("250");
    // Costs are 300 + 500 - 200 + 250 = 850, so the income is 1000 - 850 = 150.
    const TPrintDocument d = LedgerIncomePrintDocument(Company(), income, 2025, 3);
    EXPECT_EQ(d.Title, U("Dochód z KPiR"));
    EXPECT_EQ(d.Subtitle, U("Kowalski (NIP 526-025-09-95) - styczeń - marzec 2025"));
    QStringList pairs;
    for (const TPrintPair& p : d.Sections[0].Pairs)
        pairs << p.Caption + u'=' + p.Value;
    EXPECT_EQ(pairs, (QStringList{U("1) Przychód (kolumna 11)=1 000,00 zł"),
                                  U("2a) Spis z natury na początek roku=300,00 zł"),
                                  U("2b) Zakup towarów i materiałów, koszty uboczne (kolumny 12 i 13)=+ 500,00 zł"),
                                  U("2c) Spis z natury na koniec okresu=- 200,00 zł"),
                                  U("2d) Pozostałe wydatki (kolumna 16)=+ 250,00 zł"),
                                  U("Koszty uzyskania przychodu=850,00 zł"), U("Dochód=150,00 zł")}));
    EXPECT_TRUE(d.Sections[0].Notes.isEmpty());

    // Without a closing count the opening one is left out as well, although it still holds 300.
    // Costs are 500 + 250 = 750, and 100 - 750 prints as a loss of 650 without a minus sign.
    income.HasClosingInventory = false;
    income.Revenue = M("100");
    const TPrintDocument loss = LedgerIncomePrintDocument(Company(), income, 2025, 1);
    const QList<TPrintPair>& p = loss.Sections[0].Pairs;
    ASSERT_EQ(p.size(), 5);
    // Purchases are now the first cost component, so they lose the plus sign they had above.
    EXPECT_EQ(p[1].Value, U("500,00 zł"));
    EXPECT_EQ(p[4].Caption, U("Strata"));
    EXPECT_EQ(p[4].Value, U("650,00 zł"));
    EXPECT_EQ(loss.Sections[0].Notes,
              U("Bez spisu z natury na koniec okresu - koszty zakupu bez korekty o różnicę remanentów."));
}

TEST(LedgerPrintsTest, LargeDocumentsAreValidInEverySection)
{
    TLedgerEntryArray book;
    // The trailing underscore is needed because register is a reserved word in C++.
    TLedgerEntryArray register_;
    // Integer division puts 200 entries in each of the 12 months, and i % 28 keeps the day between
    // 1 and 28, which is valid in February too.
    for (int i = 0; i < 2400; ++i) {
        TLedgerEntry e = BookEntry(1 + i / 200, 1 + i % 28, i + 1, "FV");
        e.SalesRevenue = Money::FromInt(i);
        book << e;
        // Every third entry uses 2% and the opening uses 1,5%, so the record is checked at its
        // wider layout.
        register_ << RegisterEntry(1 + i / 200, i + 1, i % 3 == 0 ? "2" : "8.5", "10");
    }
    TLedgerTotals opening;
    AddRateAmount(opening.Rates, M("1.5"), M("20"));
    opening.SalesRevenue = M("1");
    for (const TPrintDocument& d : {LedgerBookPrintDocument(Company(), book, 2025, 1, 12, opening),
                                    RevenueRecordPrintDocument(Company(), register_, 2025, 1, 12, opening)}) {
        EXPECT_EQ(d.Validate(), QString()) << d.Title.toStdString();
        ASSERT_EQ(d.Sections.size(), 12);
        for (const TPrintSection& s : d.Sections) {
            EXPECT_EQ(s.Rows.size(), 200);
            // Entry and total rows must both have one cell per column. ASSERT ends the test at the
            // first mismatch instead of reporting up to thousands of rows.
            for (const TPrintRow& r : s.Rows + s.Totals)
                ASSERT_EQ(r.Cells.size(), s.Columns.size()) << s.Title.toStdString();
        }
    }
}

} // namespace
} // namespace vendaro::test
