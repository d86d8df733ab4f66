// The JPK_V7M and JPK_V7K file text: golden files byte for byte, each one
// valid against the program's copy of its official schema, and the rules of
// the layout one by one.
#include "JpkVatTestSupport.h"

namespace vendaro::test {
namespace {

// Keeps TWarsawZone alive for the length of each test, because the CreatedAt values are local
// times and the expected UTC texts hold only when local means Warsaw.
class JpkVatWriter : public ::testing::Test {
protected:
    TWarsawZone Zone;
};

// A month with every kind of mark: a sale with a KSeF number, GTU and
// procedures, an offline sale to an EU buyer, an FP row, an art. 89a
// correction, an import purchase and a farmer's invoice.
TJpkVatRequest RichMonth(TJpkVatVariant variant, int year, int month)
{
    TJpkVatRequest r = JpkRequest(variant, year, month);
    // A reference into the list: it has to be used up before the inserts below, which may move the
    // elements and leave it dangling.
    TVatRegisterEntry& first = r.Entries[0];
    first.KsefMarker = jkmKsefNumber;
    first.KsefNumber = U("5261040828-20260302-0A1B2C-3D4E5F-A1");
    first.DeliveryDate = QDate(year, month, 1);
    first.Gtu.Include(6);
    first.Gtu.Include(12);
    first.Procedures.Include(jprTp);
    first.Procedures.Include(jprMrUz);
    first.Amounts.SetValue(jf10, M("0"));
    first.Amounts.SetValue(jf11, M("200.00"));

    TVatRegisterEntry eu = JpkSale(year, month, "FV/2/2026", 9, "2500.00", "0");
    // JpkSale has already put amounts in jf19 and jf20; an empty set clears them so that the row
    // holds jf21 alone.
    eu.Amounts = TJpkAmounts();
    eu.Amounts.SetValue(jf21, M("2500.00"));
    eu.CounterpartyCountry = U("GR");
    eu.CounterpartyTaxId = U("EL 094259216");
    eu.CounterpartyName = U("Hellas Trading S.A.");
    eu.KsefMarker = jkmOffline;

    TVatRegisterEntry fp = JpkSale(year, month, "FP/1/2026", 12, "81.30", "18.70");
    fp.SalesDocument = jsdReceiptInvoice;
    fp.CounterpartyTaxId = QString();
    fp.CounterpartyName = U("brak");
    fp.KsefMarker = jkmOtherDocument;

    TVatRegisterEntry report = JpkSale(year, month, "RK/03/2026", 28, "4065.04", "934.96");
    report.SalesDocument = jsdCashReport;
    report.CounterpartyTaxId = QString();
    report.CounterpartyName = U("Sprzedaż detaliczna");

    TVatRegisterEntry bad = JpkSale(year, month, "KOR/89a/1", 20, "-406.50", "-93.50");
    bad.Correction89a = true;
    bad.Correction89aDueDate = QDate(2025, 10, 15);

    TVatRegisterEntry import = JpkPurchase(year, month, "SAD/4/2026", 14, "1200.00", "276.00");
    import.Import = true;
    import.CounterpartyCountry = U("CN");
    import.CounterpartyTaxId = U("CN91310000");
    import.CounterpartyName = U("Shenzhen Parts Ltd");
    import.ReceiptDate = QDate();

    TVatRegisterEntry farmer = JpkPurchase(year, month, "VAT RR 3/2026", 16, "1000.00", "70.00");
    farmer.PurchaseDocument = jpdFlatRateFarmer;
    farmer.KsefMarker = jkmKsefNumber;
    farmer.KsefNumber = U("7740001454-20260316-ABCDEF-123456-FF");
    farmer.Amounts.SetValue(jf40, M("15000.00"));
    farmer.Amounts.SetValue(jf41, M("3450.00"));

    // The list starts as sale, purchase. Inserting at 1 to 4 puts the four new sales between them
    // and the appended rows follow the purchase, which gives five sales and then three purchases.
    r.Entries.insert(1, eu);
    r.Entries.insert(2, fp);
    r.Entries.insert(3, report);
    r.Entries.insert(4, bad);
    r.Entries << import << farmer;
    // JpkRequest copied the list while it had two rows, so the declaration needs the eight-row
    // list assigned again.
    r.DeclarationEntries = r.Entries;
    return r;
}

struct TGoldenCase {
    const char* File;
    std::function<TJpkVatRequest()> Request;
};

QStringList SchemaFor(const TJpkVatRequest& r) { return JpkVatSchemaPaths(r.Variant, r.SchemaVersion()); }

// Compares the text with the golden file and then validates it, as a match with the golden file
// says nothing about the schema. SchemaProblems gives an empty text for a valid file, so a failure
// prints the problems themselves.
void CheckGolden(const TGoldenCase& c)
{
    const TJpkVatRequest r = c.Request();
    const QString xml = TJpkVatBuilder::Build(r);
    ExpectGolden(xml, U(c.File));
    EXPECT_EQ(SchemaProblems(xml, SchemaFor(r)), QString()) << c.File;
}

TEST_F(JpkVatWriter, GoldenFiles)
{
    const TGoldenCase cases[] = {
        {"v7m3_filing.xml", [] { return RichMonth(jvMonthly, 2026, 3); }},
        {"v7m3_correction.xml",
         [] {
             TJpkVatRequest r = RichMonth(jvMonthly, 2026, 3);
             r.Purpose = jpCorrection;
             r.CorrectionReason = U("Pominięta faktura zakupu\r\nZK/77/2026 & \"korekta\"");
             r.Flags.Include(jdfArt109b);
             r.Flags.Include(jdfArt108d);
             r.Flags.Include(jdfArt119);
             return r;
         }},
        {"v7k3_may.xml",
         [] {
             TJpkVatRequest r = JpkRequest(jvQuarterly, 2026, 5, JpkPersonCompany());
             r.DeclarationEntries.clear();
             return r;
         }},
        {"v7k3_june.xml",
         [] {
             TJpkVatRequest r = JpkRequest(jvQuarterly, 2026, 6, JpkPersonCompany());
             r.Taxpayer.Phone = U(" 601 200 300 ");
             // The declaration spans the quarter while the register holds June alone, so the April
             // and May rows go into DeclarationEntries only. Tax due adds up to 230 + 690 = 920
             // and deductible tax to 115 + 46 = 161, before the carried 120.
             r.DeclarationEntries << JpkSale(2026, 4, "FV/4/04", 7, "3000.00", "690.00")
                                  << JpkPurchase(2026, 5, "ZK/9/05", 8, "200.00", "46.00");
             r.CarryForward = 120;
             return r;
         }},
        {"v7m3_refund_offset.xml",
         [] {
             TJpkVatRequest r = JpkRequest(jvMonthly, 2026, 3);
             // 23% of 21739.13 rounds to 5000.00. Deductible tax is then 5115 against 230 due, a
             // surplus of 4885; this case claims 3000 of it and the next one the whole.
             r.Entries << JpkPurchase(2026, 3, "FZ/2026/03/881", 20, "21739.13", "5000.00");
             r.DeclarationEntries = r.Entries;
             r.Refund = 3000;
             r.RefundTerm = jrt25DaysVatAccount;
             r.RefundOffset = 500;
             r.RefundOffsetObligation = U("  podatek dochodowy PIT-5 za marzec 2026 ");
             r.CashRegisterRelief = 400;
             return r;
         }},
        {"v7m3_refund.xml",
         [] {
             TJpkVatRequest r = JpkRequest(jvMonthly, 2026, 3);
             r.Entries << JpkPurchase(2026, 3, "FZ/2026/03/881", 20, "21739.13", "5000.00");
             r.DeclarationEntries = r.Entries;
             r.Refund = 4885;
             r.RefundTerm = jrt40Days;
             return r;
         }},
        {"v7m3_escaping.xml",
         [] {
             TJpkVatRequest r = JpkRequest(jvMonthly, 2026, 3);
             // By the rules of the Escaping test, CR and LF become two spaces and the tab one, the
             // control character disappears, and the markup characters turn into entities.
             r.Entries[0].DocumentNumber = U("FV/1\r\nA&B 'X' <\"Y\">\t\x01Z");
             r.Entries[1].CounterpartyName = U("Kowalski & Syn 'Hurt'");
             r.DeclarationEntries = r.Entries;
             return r;
         }},
        {"v7m3_empty.xml",
         [] {
             TJpkVatRequest r = JpkRequest(jvMonthly, 2026, 4);
             r.Entries.clear();
             r.DeclarationEntries.clear();
             // A quarter past midnight in Warsaw summer time is 22:15 UTC on 4 May, so the written
             // date differs from the local one.
             r.CreatedAt = QDateTime(QDate(2026, 5, 5), QTime(0, 15, 0));
             return r;
         }},
        {"v7m2_month.xml",
         [] {
             TJpkVatRequest r = RichMonth(jvMonthly, 2025, 11);
             r.CreatedAt = QDateTime(QDate(2026, 1, 20), QTime(23, 59, 59));
             return r;
         }},
        {"v7k2_december.xml",
         [] {
             TJpkVatRequest r = RichMonth(jvQuarterly, 2025, 12);
             r.Taxpayer = JpkPersonCompany();
             r.CreatedAt = QDateTime(QDate(2026, 1, 20), QTime(12, 0, 0));
             return r;
         }},
    };
    for (const TGoldenCase& c : cases)
        CheckGolden(c);
}

// The program's own road: the schemas the area registers, their imports found by name.
TEST_F(JpkVatWriter, BuiltInSchemasValidateTheFiles)
{
    // The registry of built-in schemas is shared by the whole test program. Emptying it first
    // proves that what is found below came from RegisterJpkVatSchemas; emptying it at the end
    // keeps these entries from later tests.
    ClearBuiltInSchemaFiles();
    RegisterJpkVatSchemas();
    TTempDir cache;
    // Both variants in both versions: March and June 2026 use version 3, November and December
    // 2025 version 2.
    for (const auto& [variant, year, month] :
         {std::tuple{jvMonthly, 2026, 3}, std::tuple{jvQuarterly, 2026, 6}, std::tuple{jvMonthly, 2025, 11},
          std::tuple{jvQuarterly, 2025, 12}}) {
        const TJpkVatRequest r = RichMonth(variant, year, month);
        const TXmlSchemaValidationResult result = TXmlSchemaValidator::ValidateFile(
            TJpkVatBuilder::Build(r), JpkVatSchemaFile(variant, r.SchemaVersion()), nullptr, cache.Path(), true);
        EXPECT_TRUE(result.IsValid()) << result.ErrorList().join(u'\n').toStdString();
        EXPECT_EQ(result.Schema.Code, JpkVatSystemCode(variant, r.SchemaVersion()));
    }
    TXmlSchemaFile file;
    ASSERT_TRUE(FindBuiltInSchemaFile(U("Schemat_JPK_V7K(2)_v1-0E.xsd"), file));
    EXPECT_EQ(file.Structure, U("JPK_V7K"));
    EXPECT_EQ(file.ValidTo, QDate(2026, 1, 31));
    ClearBuiltInSchemaFiles();
}

// JpkRequest fills DeclarationEntries for May too, yet the file has no Deklaracja: the month
// decides, not the list. June is the sixth month, so its quarter is 2.
TEST_F(JpkVatWriter, QuarterlyFilesCarryTheDeclarationInTheLastMonthOnly)
{
    const QString may = TJpkVatBuilder::Build(JpkRequest(jvQuarterly, 2026, 5));
    EXPECT_FALSE(may.contains(U("<tns:Deklaracja>")));
    EXPECT_TRUE(may.contains(U("<tns:Ewidencja>")));
    const QString june = TJpkVatBuilder::Build(JpkRequest(jvQuarterly, 2026, 6));
    // LinesWith gives the matching lines without their indentation; comparing with a list of one
    // also proves that the element occurs once.
    EXPECT_EQ(LinesWith(june, U("tns:Kwartal")), QStringList{U("<tns:Kwartal>2</tns:Kwartal>")});
    EXPECT_EQ(LinesWith(june, U("tns:KodFormularzaDekl")),
              QStringList{U("<tns:KodFormularzaDekl kodSystemowy=\"VAT-7K (17)\" kodPodatku=\"VAT\" "
                            "rodzajZobowiazania=\"Z\" wersjaSchemy=\"1-0E\">VAT-7K</tns:KodFormularzaDekl>")});
}

// In April Warsaw is two hours ahead of UTC, so 10:30 becomes 08:30; in February it is one hour
// ahead, so 10:30 becomes 09:30. The 900 milliseconds are cut off, not rounded: 45 seconds stay
// 45.
TEST_F(JpkVatWriter, CreationTimeIsWrittenInUtc)
{
    TJpkVatRequest r = JpkRequest(jvMonthly, 2026, 3);
    EXPECT_EQ(LinesWith(TJpkVatBuilder::Build(r), U("tns:DataWytworzeniaJPK")),
              QStringList{U("<tns:DataWytworzeniaJPK>2026-04-10T08:30:00Z</tns:DataWytworzeniaJPK>")});
    r.CreatedAt = QDateTime(QDate(2026, 2, 10), QTime(10, 30, 45, 900));
    EXPECT_EQ(LinesWith(TJpkVatBuilder::Build(r), U("tns:DataWytworzeniaJPK")),
              QStringList{U("<tns:DataWytworzeniaJPK>2026-02-10T09:30:45Z</tns:DataWytworzeniaJPK>")});
}

// A base and its tax go out as a pair: K_20 isn't set here, but K_19 has an amount, so K_20 is
// written as 0.00. A zero K_10, by contrast, is left out.
TEST_F(JpkVatWriter, RowAmountsAndPairs)
{
    TJpkVatRequest r = JpkRequest(jvMonthly, 2026, 3);
    TVatRegisterEntry& sale = r.Entries[0];
    sale.Amounts = TJpkAmounts();
    sale.Amounts.SetValue(jf10, M("0"));
    sale.Amounts.SetValue(jf19, M("100.00"));
    r.DeclarationEntries = r.Entries;
    const QString xml = TJpkVatBuilder::Build(r);
    EXPECT_TRUE(LinesWith(xml, U("tns:K_10")).isEmpty());
    EXPECT_EQ(LinesWith(xml, U("tns:K_19")), QStringList{U("<tns:K_19>100.00</tns:K_19>")});
    EXPECT_EQ(LinesWith(xml, U("tns:K_20")), QStringList{U("<tns:K_20>0.00</tns:K_20>")});
    // The delivery date equals the issue date: no DataSprzedazy.
    EXPECT_TRUE(LinesWith(xml, U("tns:DataSprzedazy")).isEmpty());
}

// The receipt invoice adds to the row count, 2, while its 23.00 stays out of the tax: 230.00, not
// 253.00. The purchase totals are written as zeros even when there is no purchase row.
TEST_F(JpkVatWriter, ReceiptInvoiceIsCountedButNotTaxed)
{
    TJpkVatRequest r = JpkRequest(jvMonthly, 2026, 3);
    TVatRegisterEntry fp = JpkSale(2026, 3, "FP/1", 4, "100.00", "23.00");
    fp.SalesDocument = jsdReceiptInvoice;
    r.Entries << fp;
    r.Entries.removeAt(1); // no purchases
    r.DeclarationEntries = r.Entries;
    const QString xml = TJpkVatBuilder::Build(r);
    EXPECT_EQ(LinesWith(xml, U("tns:LiczbaWierszySprzedazy")),
              QStringList{U("<tns:LiczbaWierszySprzedazy>2</tns:LiczbaWierszySprzedazy>")});
    EXPECT_EQ(LinesWith(xml, U("tns:PodatekNalezny")), QStringList{U("<tns:PodatekNalezny>230.00</tns:PodatekNalezny>")});
    EXPECT_EQ(LinesWith(xml, U("tns:LiczbaWierszyZakupow")),
              QStringList{U("<tns:LiczbaWierszyZakupow>0</tns:LiczbaWierszyZakupow>")});
    EXPECT_EQ(LinesWith(xml, U("tns:PodatekNaliczony")),
              QStringList{U("<tns:PodatekNaliczony>0.00</tns:PodatekNaliczony>")});
}

// Declaration amounts are whole zlotys. P_11 appears as 0 because it goes with P_12, which has a
// value, while P_13 is left out. No tax is due, so none of the relief of 100 can be used in P_49
// and all of it lands in P_52. No refund is asked for, hence no P_54.
TEST_F(JpkVatWriter, DeclarationElementRules)
{
    TJpkVatRequest r = JpkRequest(jvMonthly, 2026, 3);
    TVatRegisterEntry sale = JpkSale(2026, 3, "FV/9", 4, "0", "0");
    sale.Amounts = TJpkAmounts();
    sale.Amounts.SetValue(jf12, M("50.00"));
    r.Entries = {sale, JpkPurchase(2026, 3, "ZK/1", 3, "10000", "2300")};
    r.DeclarationEntries = r.Entries;
    r.CashRegisterRelief = 100;
    const QString xml = TJpkVatBuilder::Build(r);
    EXPECT_EQ(LinesWith(xml, U("tns:P_11")), QStringList{U("<tns:P_11>0</tns:P_11>")});
    EXPECT_EQ(LinesWith(xml, U("tns:P_12")), QStringList{U("<tns:P_12>50</tns:P_12>")});
    EXPECT_TRUE(LinesWith(xml, U("tns:P_13")).isEmpty());
    EXPECT_EQ(LinesWith(xml, U("tns:P_49")), QStringList{U("<tns:P_49>0</tns:P_49>")});
    EXPECT_EQ(LinesWith(xml, U("tns:P_52")), QStringList{U("<tns:P_52>100</tns:P_52>")});
    EXPECT_TRUE(LinesWith(xml, U("tns:P_54")).isEmpty());
    EXPECT_EQ(SchemaProblems(xml, SchemaFor(r)), QString());
    // The schema check is no formality: without P_51 the file is refused.
    QString broken = xml;
    // Has to match the file exactly, indentation and CRLF included. If it doesn't, nothing is
    // removed, and the ASSERT_NE below stops the test before it judges an intact file.
    broken.remove(U("      <tns:P_51>0</tns:P_51>\r\n"));
    ASSERT_NE(broken, xml);
    EXPECT_NE(SchemaProblems(broken, SchemaFor(r)), QString());
}

// The same marked sale is written for March 2026 in version 3 and for January in version 2, whose
// file must carry neither the KSeF number nor the marks.
TEST_F(JpkVatWriter, KsefMarksInVersionThreeOnly)
{
    for (const auto& [year, month] : {std::pair{2026, 3}, std::pair{2026, 1}}) {
        TJpkVatRequest r = JpkRequest(jvMonthly, year, month);
        r.Entries[0].KsefMarker = jkmKsefNumber;
        r.Entries[0].KsefNumber = U("5261040828-20260302-0A1B2C-3D4E5F-A1");
        // The sale is issued on the 2nd; an earlier delivery date makes DataSprzedazy appear, and
        // that line is the anchor for the positions checked below.
        r.Entries[0].DeliveryDate = QDate(year, month, 1);
        r.Entries[0].SalesDocument = jsdInternal;
        r.DeclarationEntries = r.Entries;
        const QStringList lines = TJpkVatBuilder::Build(r).split(U("\r\n"));
        const qsizetype dates = lines.indexOf(U("      <tns:DataSprzedazy>") + FormatJpkDate(QDate(year, month, 1)) +
                                              U("</tns:DataSprzedazy>"));
        // indexOf gives -1 for a missing line, and dates + 1 would then point at the first line of
        // the file.
        ASSERT_GE(dates, 0);
        if (month == 3) {
            EXPECT_EQ(lines[dates + 1], U("      <tns:NrKSeF>5261040828-20260302-0A1B2C-3D4E5F-A1</tns:NrKSeF>"));
            EXPECT_EQ(lines[dates + 2], U("      <tns:TypDokumentu>WEW</tns:TypDokumentu>"));
            // The sale has a KSeF number, so BFK comes from the purchase, which JpkPurchase marks
            // jkmOutsideKsef.
            EXPECT_TRUE(lines.contains(U("      <tns:BFK>1</tns:BFK>")));
        } else {
            EXPECT_EQ(lines[dates + 1], U("      <tns:TypDokumentu>WEW</tns:TypDokumentu>"));
            EXPECT_FALSE(lines.join(u'\n').contains(U("KSeF>")));
            EXPECT_FALSE(lines.join(u'\n').contains(U("<tns:BFK>")));
        }
    }
}

TEST_F(JpkVatWriter, Escaping)
{
    EXPECT_EQ(EscapeXmlText(U("A&B <c> \"d\" 'e'")), U("A&amp;B &lt;c&gt; &quot;d&quot; &apos;e&apos;"));
    EXPECT_EQ(EscapeXmlText(U("a\r\nb\tc")), U("a  b c"));
    // The literal is split because b is a hex digit: written together, it would be read as part of
    // the last character code.
    EXPECT_EQ(EscapeXmlText(U("a\x01\x0b\x0c\x1f" "b")), U("ab"));
    EXPECT_EQ(EscapeXmlText(U("zażółć")), U("zażółć"));
    EXPECT_EQ(FormatJpkAmount(M("1234.5")), U("1234.50"));
    EXPECT_EQ(FormatJpkAmount(M("0")), U("0.00"));
    EXPECT_EQ(FormatJpkAmount(M("-12")), U("-12.00"));
    EXPECT_EQ(FormatJpkAmount(M("0.005")), U("0.01"));
    EXPECT_EQ(FormatJpkAmount(M("-0.004")), U("0.00"));
    EXPECT_EQ(FormatJpkDate(QDate(2026, 3, 5)), U("2026-03-05"));
}

} // namespace
} // namespace vendaro::test

namespace vendaro::test {
namespace {

// The register's own rules that every row of a file goes through, written as
// plain loops for speed: the same results as the patterns they replace.
TEST(JpkVatRegisterRules, TaxIdsAndCountries)
{
    // With PL or no country, blanks and hyphens go, and the PL prefix goes when a number follows:
    // "PL 526..." ends as 5260250995, while "PL" and "PLPL1" stay whole. A DE number loses its
    // space but keeps prefix and hyphen. A no-break space isn't treated as a blank, and an id of
    // blanks alone becomes "brak".
    const struct {
        const char* Country;
        const char* TaxId;
        const char* Normalised;
    } ids[] = {{"PL", "PL\t526 025\r\n09 95", "5260250995"}, {"", "526-025-09-95", "5260250995"},
               {"PL", "PL", "PL"},                          {"PL", "PLPL1", "PLPL1"},
               {"DE", "DE 123-456", "DE123-456"},            {"PL", "526\u00a0025", "526\u00a0025"},
               {"PL", " \t ", "brak"}};
    for (const auto& c : ids) {
        TVatRegisterEntry e = JpkSale(2026, 3, "FV/1", 2, "1", "0.23");
        e.CounterpartyCountry = U(c.Country);
        e.CounterpartyTaxId = U(c.TaxId);
        EXPECT_EQ(NormalizeVatRegisterEntry(e).CounterpartyTaxId, U(c.Normalised)) << c.TaxId;
    }
    // Accepted are an empty code or exactly two capital letters. The "DE\n" case matters for a
    // loop that replaces a pattern: a closing $ would match before a final line break and let it
    // through.
    const struct {
        const char* Country;
        bool Valid;
    } countries[] = {{"DE", true}, {"", true}, {"de", false}, {"DEU", false}, {"D", false}, {"DE\n", false}};
    for (const auto& c : countries) {
        TVatRegisterEntry e = JpkSale(2026, 3, "FV/1", 2, "1", "0.23");
        e.CounterpartyCountry = U(c.Country);
        EXPECT_EQ(ValidateVatRegisterEntry(e).HasError(), !c.Valid) << c.Country;
    }
    TVatRegisterEntry fraction = JpkSale(2026, 3, "FV/1", 2, "1", "0.23");
    // SetValue keeps the third decimal, so it is the validation that has to refuse it, naming the
    // field as K_20.
    fraction.Amounts.SetValue(jf20, M("0.231"));
    EXPECT_EQ(ValidateVatRegisterEntry(fraction).Message,
              U("Kwota K_20 może mieć najwyżej 2 miejsca po przecinku (pole DECIMAL(18,2))."));
}

} // namespace
} // namespace vendaro::test
