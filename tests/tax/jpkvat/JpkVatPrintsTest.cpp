// The JPK_VAT printouts as print documents: the month's register with its
// totals, FP entries and markings, the declaration from a request and from a
// stored file (the form of the period's schema, the 60-day refund of older
// files), and the UPO with its converted values. Every row is checked to
// have as many cells as its section's columns.
#include "tax/jpkvat/JpkVatPrints.h"
#include "tax/jpkvat/JpkVatTestSupport.h"

#include <QTimeZone>

namespace vendaro::test {
namespace {

// The reference points into the document passed in, so it is good only while that document lives.
// A caller that passes a temporary has to finish with the section in the same expression.
const TPrintSection& SectionOf(const TPrintDocument& d, int index) { return d.Sections.at(index); }

// Gives the value of the first pair with this caption. The fallback text is not empty, so a
// caption that was not printed can be told from one printed with an empty value, and a failed
// comparison shows it in its message.
QString PairOf(const TPrintSection& s, const QString& caption)
{
    for (const TPrintPair& p : s.Pairs)
        if (p.Caption == caption)
            return p.Value;
    return QStringLiteral("(brak)");
}

// Finds a row by the text of its first cell, such as a field's name. value(0) gives an empty
// string for a row without cells where operator[] would be out of range. The result is null when
// nothing matches, and otherwise points into the section, with the same lifetime as SectionOf's
// reference.
const TPrintRow* RowOf(const TPrintSection& s, const QString& first)
{
    for (const TPrintRow& r : s.Rows)
        if (r.Cells.value(0) == first)
            return &r;
    return nullptr;
}

// Run on a whole document before its details are checked. Validate reports a problem as text, so
// an empty string means it found none. The row checks add the section's title to a failure,
// because the line reported is the one in this helper and not the one in the calling test.
void ExpectWellFormed(const TPrintDocument& d)
{
    EXPECT_EQ(d.Validate(), QString());
    EXPECT_EQ(d.Footer, U("Vendaro - Halvo Software"));
    for (const TPrintSection& s : d.Sections) {
        for (const TPrintRow& r : s.Rows)
            EXPECT_EQ(r.Cells.size(), s.Columns.size()) << s.Title.toStdString();
        for (const TPrintRow& r : s.Totals)
            EXPECT_EQ(r.Cells.size(), s.Columns.size()) << s.Title.toStdString();
    }
}

TEST(JpkVatPrints, AnEmptyMonthPrintsZeroTotalsAndItsNotes)
{
    const TPrintDocument d = TJpkVatPrints::Registers(JpkLegalCompany(), 2026, 3, {});
    ExpectWellFormed(d);
    EXPECT_EQ(d.Title, U("Ewidencja VAT"));
    EXPECT_EQ(d.Subtitle, U("Firma Testowa sp. z o.o., NIP 526-104-08-28 - marzec 2026"));
    EXPECT_TRUE(d.Landscape);
    // The document's order is sales, purchases, summary. The check is an ASSERT because the lines
    // below index these three sections.
    ASSERT_EQ(d.Sections.size(), 3);
    EXPECT_EQ(SectionOf(d, 0).Title, U("Ewidencja sprzedaży VAT - marzec 2026"));
    EXPECT_EQ(SectionOf(d, 0).Notes, U("Brak wpisów sprzedaży w okresie."));
    EXPECT_EQ(SectionOf(d, 1).Notes, U("Brak wpisów zakupów w okresie."));
    // Thirteen cells: five for the descriptive columns, with the caption in the fourth, then eight
    // amounts. The total row is printed even when no entry stands above it.
    EXPECT_EQ(SectionOf(d, 0).Totals.first().Cells,
              QStringList({"", "", "", "Razem", "", "0,00", "0,00", "0,00", "0,00", "0,00", "0,00", "0,00", "0,00"}));
    EXPECT_EQ(SectionOf(d, 1).Totals.first().Cells.last(), U("0,00"));
    // With no entries the field table is replaced by a note, while the control pairs checked below
    // are still printed with zeros.
    EXPECT_EQ(SectionOf(d, 2).Notes, U("Wszystkie pola ewidencji mają wartość zero."));
    EXPECT_EQ(PairOf(SectionOf(d, 2), U("Wiersze sprzedaży")), U("0"));
    EXPECT_EQ(PairOf(SectionOf(d, 2), U("Podatek należny (SprzedazCtrl)")), U("0,00 zł"));
}

TEST(JpkVatPrints, AnFpEntryIsListedButNotSummed)
{
    TVatRegisterEntry sale = JpkSale(2026, 3, "FV/1/2026", 2, "1000.00", "230.00");
    TVatRegisterEntry fp = JpkSale(2026, 3, "FP/1/2026", 4, "100.00", "23.00");
    // This document type alone makes the entry an FP one; the number FP/1/2026 is only text.
    fp.SalesDocument = jsdReceiptInvoice;
    // Issued on the 4th and delivered on the 3rd, so the date cell has to show two dates, issue
    // first. The other sale has a single date to show.
    fp.DeliveryDate = QDate(2026, 3, 3);
    TVatRegisterEntry purchase = JpkPurchase(2026, 3, "ZK/7", 5, "500.00", "115.00");
    purchase.ReceiptDate = purchase.IssueDate;
    const TPrintDocument d = TJpkVatPrints::Registers(JpkLegalCompany(), 2026, 3, {sale, fp, purchase});
    ExpectWellFormed(d);
    const TPrintSection& sales = SectionOf(d, 0);
    ASSERT_EQ(sales.Rows.size(), 2);
    EXPECT_EQ(sales.Rows[0].Cells[1], U("2026.03.02")); // issue and delivery on one day
    EXPECT_EQ(sales.Rows[1].Cells[1], U("2026.03.04\r\n2026.03.03"));
    // The FP row keeps its own tax of 23,00 with a mark beside it, but the totals below stay at 1
    // 000,00 and 230,00 instead of 1 100,00 and 253,00.
    EXPECT_EQ(sales.Rows[1].Cells.last(), U("23,00 (FP)"));
    EXPECT_EQ(sales.Totals.first().Cells[5], U("1 000,00"));
    EXPECT_EQ(sales.Totals.first().Cells.last(), U("230,00"));
    EXPECT_EQ(sales.Notes,
              U("FP - faktura do paragonu: wykazana w ewidencji, poza sumą (sprzedaż ujęta w raporcie z kasy)."));
    EXPECT_EQ(SectionOf(d, 1).Rows[0].Cells[1], U("2026.03.05\r\n2026.03.05")); // purchase and receipt both shown
    const TPrintSection& summary = SectionOf(d, 2);
    // The row count includes the FP entry although the tax under it does not: two rows, but 230,00
    // and not 253,00.
    EXPECT_EQ(PairOf(summary, U("Wiersze sprzedaży")), U("2"));
    EXPECT_EQ(PairOf(summary, U("Podatek należny (SprzedazCtrl)")), U("230,00 zł"));
    EXPECT_EQ(PairOf(summary, U("Podatek naliczony (ZakupCtrl)")), U("115,00 zł"));
    ASSERT_NE(RowOf(summary, U("K_19")), nullptr);
    EXPECT_EQ(RowOf(summary, U("K_19"))->Cells[2], U("1 000,00"));
    EXPECT_EQ(RowOf(summary, U("K_43"))->Cells[2], U("115,00"));
    // Two fields come from the sale and two from the purchase, a net and a tax amount each. The FP
    // entry adds no row and changes no value.
    EXPECT_EQ(summary.Rows.size(), 4);
}

TEST(JpkVatPrints, CounterpartyAndMarkingCells)
{
    TVatRegisterEntry e = JpkSale(2026, 3, "FV/2", 2, "10.00", "2.30");
    EXPECT_EQ(TJpkVatPrints::CounterpartyCell(e), U("5260250995\r\nHurtownia Elektronika sp. z o.o."));
    // An empty country is treated like the home country: the tax number is printed with no prefix.
    // Only the foreign code set next is put before the number, with a space.
    e.CounterpartyCountry.clear();
    EXPECT_TRUE(TJpkVatPrints::CounterpartyCell(e).startsWith(U("5260250995\r\n")));
    e.CounterpartyCountry = U("DE");
    e.CounterpartyTaxId = U("811907980");
    EXPECT_TRUE(TJpkVatPrints::CounterpartyCell(e).startsWith(U("DE 811907980\r\n")));
    e.KsefMarker = jkmKsefNumber;
    e.KsefNumber = U("5260250995-20260302-0100A0B1C2D3-4E");
    e.Gtu.Include(6);
    e.Procedures.Include(jprTp);
    // The KSeF number comes first, then the goods code padded to two digits (6 becomes GTU_06),
    // then the procedure, each on its own line of the cell.
    EXPECT_EQ(TJpkVatPrints::MarkingsCell(e), U("5260250995-20260302-0100A0B1C2D3-4E\r\nGTU_06\r\nTP"));
    TVatRegisterEntry p = JpkPurchase(2026, 3, "RR/1", 5, "10.00", "0.70");
    p.PurchaseDocument = jpdFlatRateFarmer;
    p.Import = true;
    // A purchase with no KSeF number prints a text in its place, so the first line of the cell is
    // not left blank. The document type and the import mark follow in that order.
    EXPECT_EQ(TJpkVatPrints::MarkingsCell(p), U("bez KSeF\r\nVAT_RR\r\nIMP"));
}

TEST(JpkVatPrints, TheDeclarationOfARequest)
{
    TJpkVatRequest r = JpkRequest(jvQuarterly, 2026, 3);
    // An entry with tax but no base: it raises the tax of the 23 % fields from 230 to 276 and
    // leaves the base at 1 000.
    TVatRegisterEntry zeroBase = JpkSale(2026, 3, "FV/9", 9, "0.00", "46.00");
    r.DeclarationEntries << zeroBase;
    r.Flags.Include(jdfArt109b);
    const TPrintDocument d = TJpkVatPrints::DeclarationFromRequest(r);
    ExpectWellFormed(d);
    EXPECT_EQ(d.Title, U("Deklaracja VAT-7K (17)"));
    EXPECT_EQ(d.Subtitle, U("Firma Testowa sp. z o.o., NIP 526-104-08-28 - 1 kwartał 2026"));
    EXPECT_FALSE(d.Landscape);
    const TPrintSection& sales = SectionOf(d, 0);
    EXPECT_EQ(sales.Title, U("Deklaracja dla podatku od towarów i usług VAT-7K (17)"));
    EXPECT_EQ(PairOf(sales, U("Cel złożenia")), U("1 - złożenie deklaracji"));
    EXPECT_EQ(PairOf(sales, U("Kod urzędu skarbowego")), U("1471"));
    EXPECT_EQ(PairOf(sales, U("Źródło danych")), U("dane przed utworzeniem pliku JPK_VAT (podgląd)"));
    const TPrintRow* p19 = RowOf(sales, U("P_19/20"));
    ASSERT_NE(p19, nullptr);
    EXPECT_EQ(p19->Cells[2], U("1 000"));
    EXPECT_EQ(p19->Cells[3], U("276"));
    // The row of an unused field is still printed, with an empty cell and not a 0. The zero-base
    // case further down is the opposite: there the 0 has to appear.
    EXPECT_EQ(RowOf(sales, U("P_15/16"))->Cells[2], QString());
    EXPECT_TRUE(RowOf(sales, U("P_38"))->Bold);
    EXPECT_EQ(PairOf(SectionOf(d, 2), U("Oznaczenia (P_63 - P_67)")),
              U("P_660 - Ułatwianie dokonania czynności, o których mowa w art. 109b ust. 4 ustawy"));
    EXPECT_EQ(PairOf(SectionOf(d, 2), U("Termin zwrotu")), U("(brak)"));

    // 23 % tax with a zero base prints the base as 0.
    TJpkVatRequest only = JpkRequest(jvMonthly, 2026, 3);
    only.DeclarationEntries = {zeroBase};
    // The document is a temporary, so the section and the row found in it are gone after this
    // statement. Only the comparison inside it may use them.
    EXPECT_EQ(RowOf(SectionOf(TJpkVatPrints::DeclarationFromRequest(only), 0), U("P_19/20"))->Cells[2], U("0"));

    // February is not the last month of a quarter, so a quarterly request for it has no
    // declaration to print. ADD_FAILURE catches the case where the call returns without throwing.
    const TJpkVatRequest february = JpkRequest(jvQuarterly, 2026, 2);
    try {
        TJpkVatPrints::DeclarationFromRequest(february);
        ADD_FAILURE();
    } catch (const EJpkVatPrintError& e) {
        EXPECT_EQ(e.Message(), U("Plik JPK_V7K za 02.2026 nie zawiera deklaracji (deklaracja za kwartał - w ostatnim "
                                 "miesiącu kwartału)."));
    }
}

TEST(JpkVatPrints, AStoredFileOfAnOlderVersionPrintsItsFormAndTheSixtyDayRefund)
{
    TJpkVatSubmission s;
    s.Year = 2025;
    s.Month = 11;
    s.FileName = U("JPK_V7M_2025-11.xml");
    // The elements carry a namespace prefix and the text names no form version, so fields must be
    // found by their local names and the form chosen from the period: November 2025 gives VAT-7
    // (22).
    s.Xml = U("<tns:JPK xmlns:tns=\"x\"><tns:Naglowek><tns:KodFormularza>JPK_VAT</tns:KodFormularza>"
              "<tns:KodUrzedu>1471</tns:KodUrzedu></tns:Naglowek><tns:Deklaracja><tns:PozycjeSzczegolowe>"
              "<tns:P_38>12345</tns:P_38><tns:P_53>900</tns:P_53><tns:P_54>900</tns:P_54><tns:P_57>1</tns:P_57>"
              "<tns:P_61>PIT &amp; CIT</tns:P_61></tns:PozycjeSzczegolowe></tns:Deklaracja></tns:JPK>");
    const TPrintDocument d = TJpkVatPrints::DeclarationFromSubmission(JpkLegalCompany(), s);
    ExpectWellFormed(d);
    EXPECT_EQ(d.Title, U("Deklaracja VAT-7 (22)"));
    EXPECT_EQ(PairOf(SectionOf(d, 0), U("Kod urzędu skarbowego")), U("1471"));
    EXPECT_EQ(PairOf(SectionOf(d, 0), U("Źródło danych")), U("plik JPK_V7M_2025-11.xml (Niewysłany)"));
    EXPECT_EQ(RowOf(SectionOf(d, 0), U("P_38"))->Cells[3], U("12 345"));
    EXPECT_EQ(PairOf(SectionOf(d, 2), U("Termin zwrotu")), U("P_57 - Zwrot na rachunek rozliczeniowy w terminie 60 dni"));
    // The keys come without the prefix and the values with their XML entities resolved.
    EXPECT_EQ(TJpkVatPrints::ElementValues(s.Xml, U("Deklaracja")).value(U("P_61")), U("PIT & CIT"));
    s.Xml = U("<JPK><Naglowek/></JPK>");
    try {
        TJpkVatPrints::DeclarationFromSubmission(JpkLegalCompany(), s);
        ADD_FAILURE();
    } catch (const EJpkVatPrintError& e) {
        EXPECT_EQ(e.Message(), U("Plik JPK_V7M_2025-11.xml nie zawiera deklaracji."));
    }
}

TEST(JpkVatPrints, TheUpoWithItsConvertedValues)
{
    // Has to live through the whole test: the received time without an offset is read as UTC and
    // printed in Warsaw summer time, two hours later, so 08:15 becomes 10:15.
    TWarsawZone zone;
    TJpkVatSubmission s;
    s.Year = 2026;
    s.Month = 3;
    s.FileName = U("JPK_V7M_2026-03.xml");
    s.ReferenceNumber = U("ref");
    s.StatusCode = 200;
    s.SentAt = QDateTime(QDate(2026, 4, 20), QTime(10, 15));
    s.SentBy = U("anna");
    // The time stamp is stored as Base64 and printed as the text inside it.
    const QString stamp = QString::fromLatin1(QByteArray("2026-04-20 znacznik").toBase64());
    s.Upo = U("<?xml version=\"1.0\"?><Potwierdzenie><NazwaPodmiotuPrzyjmujacego>Ministerstwo Finansów"
              "</NazwaPodmiotuPrzyjmujacego><NumerReferencyjny>ref</NumerReferencyjny><DataWplyniecia>2026-04-20T08:15:00"
              "</DataWplyniecia><CelZlozenia>2</CelZlozenia><StempelCzasu>")
            + stamp + U("</StempelCzasu><Przyjeto>TRUE</Przyjeto><Dodatkowe>x</Dodatkowe></Potwierdzenie>");
    const TPrintDocument d = TJpkVatPrints::Upo(JpkLegalCompany(), s);
    ExpectWellFormed(d);
    const TPrintSection& section = SectionOf(d, 0);
    EXPECT_EQ(PairOf(section, U("Wysłano")), U("2026.04.20 10:15 (anna)"));
    EXPECT_EQ(PairOf(section, U("Stan")), U("Przyjęty (UPO)"));
    EXPECT_EQ(PairOf(section, U("Okres")), U("marzec 2026"));
    EXPECT_EQ(RowOf(section, U("Data wpłynięcia dokumentu"))->Cells[1], U("2026.04.20 10:15:00"));
    EXPECT_EQ(RowOf(section, U("Cel złożenia"))->Cells[1], U("2 - korekta"));
    EXPECT_EQ(RowOf(section, U("Dokument przyjęty"))->Cells[1], U("tak"));
    EXPECT_EQ(RowOf(section, U("Stempel czasu"))->Cells[1], U("2026-04-20 znacznik"));
    // An element with no caption of its own is not dropped: it is printed last under its element
    // name.
    EXPECT_EQ(section.Rows.last().Cells, QStringList({"Dodatkowe", "x"}));

    struct TCase {
        const char* Element;
        const char* Value;
        const char* Printed;
    };
    // Values that cannot be converted are printed as they came: a date in words, text that is not
    // Base64, and Base64 whose bytes are not text. The time with the offset +02:00 keeps its hour,
    // unlike the one without an offset above.
    const TCase cases[] = {
        {"DataWplyniecia", "20 kwietnia 2026", "20 kwietnia 2026"},
        {"DataWplyniecia", "2026-04-20T08:15:00+02:00", "2026.04.20 08:15:00"},
        {"CelZlozenia", "1", "1 - złożenie"},
        {"Przyjeto", "false", "nie"},
        {"StempelCzasu", "not base64!", "not base64!"},
        {"StempelCzasu", "/w==", "/w=="}, // not UTF-8
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TJpkVatPrints::UpoValue(U(c.Element), U(c.Value)), U(c.Printed)) << c.Value;

    // A UPO of blanks counts as none. XML without the confirmation element, tried next, is refused
    // with a different message.
    s.Upo = U(" ");
    try {
        TJpkVatPrints::Upo(JpkLegalCompany(), s);
        ADD_FAILURE();
    } catch (const EJpkVatPrintError& e) {
        EXPECT_EQ(e.Message(), U("Plik JPK_V7M_2026-03.xml nie ma UPO - sprawdź stan wysyłki."));
    }
    s.Upo = U("<Inny/>");
    try {
        TJpkVatPrints::Upo(JpkLegalCompany(), s);
        ADD_FAILURE();
    } catch (const EJpkVatPrintError& e) {
        EXPECT_EQ(e.Message(), U("UPO nie zawiera potwierdzenia (element Potwierdzenie)."));
    }
}

} // namespace
} // namespace vendaro::test
