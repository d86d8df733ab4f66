/*
 * Tests the FA(3) XML of an invoice in both directions. The first part checks the text builder and
 * value formats; then variants of one sample invoice are written, validated against the schema,
 * searched for fragments and read back. A golden file fixes the exact bytes, and the official
 * examples go through parse, write and parse again. The last part feeds the reader damaged,
 * oversized and unusual files, mostly made by replacing pieces of the sample's own text, so a
 * change to that sample can affect tests far from it.
 */
#include "InvoiceXmlTestSupport.h"
#include "support/Raised.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <functional>

namespace vendaro {
namespace {

using namespace test;
using fa::TXmlWriter;

// --- the text builder and the value formats --------------------------------------

TEST(FaXmlWriter, IndentsEscapesAndDropsBlankPieces)
{
    TXmlWriter w;
    w.Open(u"Faktura");
    w.Open(u"Fa");
    w.Element(u"Nazwa", U("A & B <C> \"x\" 'y'"));
    // Three treatments of blank text meet here: Optional drops a value of spaces only, the next
    // call trims the spaces around a real one, and Element writes an empty element even without
    // content.
    w.Optional(u"P_1M", U("  "));
    w.Optional(u"P_1M", U(" Kraków "));
    w.Element(u"P_2", U(""));
    // Raw text is indented again from the current level. Two elements are open, so four spaces go
    // in front: <A> lands at 4 and <B>, which brings 2 of its own, at 6. The line holding only
    // spaces disappears.
    w.Raw(U("<A>\r\n   \r\n  <B>1</B>\r\n</A>"));
    w.Close(u"Fa");
    w.Close(u"Faktura");
    w.Close(u"Extra"); // below level 0: no indentation, no failure
    EXPECT_EQ(w.Text(), U("<Faktura>\r\n"
                          "  <Fa>\r\n"
                          "    <Nazwa>A &amp; B &lt;C&gt; &quot;x&quot; &apos;y&apos;</Nazwa>\r\n"
                          "    <P_1M>Kraków</P_1M>\r\n"
                          "    <P_2></P_2>\r\n"
                          "    <A>\r\n"
                          "      <B>1</B>\r\n"
                          "    </A>\r\n"
                          "  </Fa>\r\n"
                          "</Faktura>\r\n"
                          "</Extra>\r\n"));
    // Two opens and three closes leave the level one below zero, so the writer does not check that
    // tags are balanced; the caller has to.
    EXPECT_EQ(w.Level(), -1);
}

TEST(FaXmlWriter, ValueFormats)
{
    struct TCase {
        QString Got;
        const char* Expected;
    };
    // Amounts always show two decimals and round halves away from zero, so 1.005 gives 1.01 and
    // -1.005 gives -1.01. Prices keep up to 8 decimals and quantities up to 6, without trailing
    // zeros or an exponent, and a tiny negative price becomes 0 rather than -0. A false flag is
    // written as 2, not 0.
    const std::vector<TCase> cases{
        {fa::FormatXmlAmount(Money::Parse(u"1234.5")), "1234.50"},
        {fa::FormatXmlAmount(Money::Parse(u"-12")), "-12.00"},
        {fa::FormatXmlAmount(Money()), "0.00"},
        {fa::FormatXmlAmount(Money::Parse(u"1.005")), "1.01"},
        {fa::FormatXmlAmount(Money::Parse(u"-1.005")), "-1.01"},
        {fa::FormatXmlPrice(12.5), "12.5"},
        {fa::FormatXmlPrice(3), "3"},
        {fa::FormatXmlPrice(0.123456789), "0.12345679"},
        {fa::FormatXmlPrice(-0.000000001), "0"},
        {fa::FormatXmlQuantity(4.1234567), "4.123457"},
        {fa::FormatXmlQuantity(2.345), "2.345"},
        {fa::FormatXmlQuantity(1e-7), "0"},
        {fa::FormatXmlQuantity(1234567.5), "1234567.5"},
        {fa::FormatXmlDate(QDate(2025, 3, 7)), "2025-03-07"},
        {fa::FormatXmlCreationTime(QDateTime(QDate(2025, 1, 31), QTime(14, 5, 9), Qt::UTC)),
         "2025-01-31T14:05:09Z"},
        {fa::XmlFlag(true), "1"},
        {fa::XmlFlag(false), "2"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.Got, U(c.Expected));
}

// --- the writer against the schema --------------------------------------------------

struct TWriterCase {
    const char* Name;
    // Works on a fresh sample invoice. Totals are stored in the invoice, so a change to lines,
    // rates or calculation mode has to run the calculator again itself.
    std::function<void(TInvoice&)> Change;
    QStringList Present;
    // Pieces without angle brackets rule out any element or text that contains them, which is a
    // wider ban than a full tag.
    QStringList Absent;
};

// Returns a reference into the party list, so it must not be kept while parties are added. The
// index is used as it comes, which means the invoice has to hold a party of that kind.
TInvoiceParty& PartyOfKind(TInvoice& inv, TInvoicePartyKind kind)
{
    return inv.Parties[IndexOfPartyKind(inv.Parties, kind)].Party;
}

// The changes start from a sample with 1000.00 net at 23 % and 300.00 exempt: 1000 + 230 tax + 300
// gives the 1530.00 that the reader tests find in P_15. Each row names what its change must bring
// into the text and what must stay out.
std::vector<TWriterCase> WriterCases()
{
    return {
        {"PLN at 23 % and zw", [](TInvoice&) {},
         {U("<P_13_1>1000.00</P_13_1>"), U("<P_14_1>230.00</P_14_1>"), U("<P_13_7>300.00</P_13_7>"),
          U("<KodWaluty>PLN</KodWaluty>"), U("<P_19A>art. 43 ust. 1 pkt 29 lit. c ustawy o VAT</P_19A>")},
         {U("P_14_1W"), U("<Platnosc>"), U("KursWalutyZ")}},
        {"EUR",
         [](TInvoice& inv) {
             // Given in small letters although the file must say EUR, so the writer's conversion
             // to capitals is tested too.
             inv.CurrencyCode = U("eur");
             inv.ExchangeRate = 4.2537;
             for (TInvoiceLine& l : inv.Lines)
                 l.ExchangeRate = 4.2537;
             // Runs after the currency and the rates are set, because the tax amounts it works out
             // depend on them. The P_14_1W expected here must be absent from the zloty case.
             TInvoiceCalculator::Calculate(inv, {});
         },
         {U("<KodWaluty>EUR</KodWaluty>"), U("<P_14_1W>"), U("<KursWaluty>4.2537</KursWaluty>")},
         {U("<P_14_7"), U("KursWalutyZ>")}},
        {"gross",
         [](TInvoice& inv) {
             inv.Calculation = icGross;
             // The net price stays 0 and the gross price leads: 3 pieces at 12.30 give 36.90 in
             // P_11A. The exempt line is gone with the old list, so the exemption is cleared as
             // well and P_19N appears.
             inv.Lines = {FaLine(1, "Kubek", 3, 0)};
             inv.Lines[0].GrossPrice = 12.3;
             inv.Exemption = ebNone;
             TInvoiceCalculator::Calculate(inv, {});
         },
         {U("<P_9B>12.3</P_9B>"), U("<P_11A>36.90</P_11A>"), U("<P_19N>1</P_19N>")},
         {U("<P_9A>"), U("<P_11>")}},
        {"correction with lines before and the buyer before",
         [](TInvoice& inv) {
             inv.Kind = ikCorrection;
             inv.Number = U("FK/1/03/2026");
             inv.CorrectionReason = U("Zwrot towaru");
             inv.CorrectionType = ctCorrectionDate;
             // The KSeF number is stored in small letters and expected in capitals. Because a
             // number is present, the NrKSeFN mark for an invoice without one must not appear.
             inv.Corrected.append({0, U("FV/7/02/2026"), QDate(2026, 2, 10), U("5261040828-20260210-0a1b2c3d4e5f-00")});
             TInvoiceLine after = FaLine(1, "Monitor", 1, 500);
             TInvoiceLine before = FaLine(1, "Monitor", 2, 500);
             // The flag, not the position, makes this the state before the correction. It is
             // second in the list here, yet the writer puts such lines first and marks them with
             // StanPrzed.
             before.Before = true;
             inv.Lines = {after, before};
             inv.Exemption = ebNone;
             TInvoiceCalculator::Calculate(inv, {});
             TInvoiceParty old = FaParty("Hurtownia (stara nazwa)", "5260250995");
             old.BuyerKey = U("K-1");
             inv.Parties.append(MakePartyEntry(ipkBuyerBefore, old));
             inv.Parties.append(MakePartyEntry(ipkSellerBefore, FaParty("Firma (dawniej)", "5261040828")));
         },
         {U("<RodzajFaktury>KOR</RodzajFaktury>"), U("<TypKorekty>2</TypKorekty>"),
          U("<NrKSeFFaKorygowanej>5261040828-20260210-0A1B2C3D4E5F-00</NrKSeFFaKorygowanej>"), U("<Podmiot2K>"),
          U("<Podmiot1K>"), U("<StanPrzed>1</StanPrzed>")},
         {U("NrKSeFN")}},
        {"advance with order lines",
         [](TInvoice& inv) {
             inv.Kind = ikAdvance;
             inv.Exemption = ebNone;
             // The order comes to 2000 net plus 460 tax for the shelves and 1600 net plus 128 tax
             // for the desks, together the 4188.00 set below as the order value.
             inv.OrderLines = {FaLine(1, "Regał", 10, 200), FaLine(2, "Biurko", 2, 800, "8")};
             inv.Lines.clear();
             TInvoiceCalculator::Calculate(inv, {});
             // Set after Calculate on purpose: the invoice has no lines of its own, so nothing
             // could be summed up to these amounts.
             inv.OrderValue = Money::Parse(u"4188.00");
             inv.AmountDue = Money::Parse(u"1000.00");
             // With no invoice lines, the tax summary comes from the advance and the order's
             // summary by rate, here 23 % and 8 %.
             inv.Summary = TInvoiceCalculator::AdvanceSummary(inv.AmountDue, TInvoiceCalculator::BuildSummary(
                                                                                    inv.OrderLines, icNet, false, 0),
                                                              0);
             inv.AdvancePayments.append({QDate(2026, 3, 1), inv.AmountDue, 0});
         },
         {U("<RodzajFaktury>ZAL</RodzajFaktury>"), U("<Zamowienie>"), U("<P_9AZ>200</P_9AZ>"),
          U("<P_11NettoZ>2000.00</P_11NettoZ>"), U("<ZaliczkaCzesciowa>")},
         {U("<FaWiersz>")}},
        {"settlement of advances",
         [](TInvoice& inv) {
             inv.Kind = ikSettlement;
             // An advance without a KSeF number is written with the NrKSeFZN mark, while the next
             // one has its number and goes out in capitals.
             inv.Advances.append({0, U("FZ/1/2026"), U("")});
             inv.Advances.append({0, U("FZ/2/2026"), U("5261040828-20260210-0a1b2c3d4e5f-00")});
             // There is a deduction but no charge, so only the sum of deductions is written; the
             // sum of charges is left out rather than shown as zero.
             inv.Settlements.append({sekDeduction, Money::Parse(u"100"), U("Zaliczka FZ/1/2026")});
             inv.ToPay = Money::Parse(u"1469");
         },
         {U("<RodzajFaktury>ROZ</RodzajFaktury>"), U("<NrKSeFZN>1</NrKSeFZN>"),
          U("<NrKSeFFaZaliczkowej>5261040828-20260210-0A1B2C3D4E5F-00</NrKSeFFaZaliczkowej>"),
          U("<SumaOdliczen>100.00</SumaOdliczen>"), U("<DoZaplaty>1469.00</DoZaplaty>")},
         {U("SumaObciazen")}},
        {"OSS line with VAT 0",
         [](TInvoice& inv) {
             TInvoiceLine oss = FaLine(1, "E-book", 1, 50, "");
             oss.OssRate = 19;
             inv.Lines = {oss};
             inv.Exemption = ebNone;
             TInvoiceCalculator::Calculate(inv, {});
             // The calculated tax is overwritten, and the summary with it, so both lines have to
             // follow Calculate. The net amount then stays as P_13_5 while P_14_5 is left out, and
             // the rate goes to P_12_XII in place of P_12.
             inv.Lines[0].VatAmount = Money();
             inv.Summary = {{vsc5, Money::Parse(u"50"), Money(), Money()}};
         },
         {U("<P_13_5>50.00</P_13_5>"), U("<P_12_XII>19</P_12_XII>")},
         {U("P_14_5"), U("<P_12>")}},
        {"margin",
         [](TInvoice& inv) {
             inv.Margin = mpUsedGoods;
             inv.Exemption = ebNone;
             inv.Lines = {FaLine(1, "Rower używany", 1, 900, "")};
             TInvoiceCalculator::Calculate(inv, {});
         },
         {U("<P_PMarzy_3_1>1</P_PMarzy_3_1>"), U("<P_13_11>")},
         {U("P_PMarzyN")}},
        {"five seller contacts",
         [](TInvoice& inv) {
             TInvoiceParty& seller = PartyOfKind(inv, ipkSeller);
             for (int i = 1; i <= 5; ++i)
                 seller.Contacts.append({QStringLiteral("biuro%1@firma.pl").arg(i), QString()});
             // Puts a blank contact second. The file takes three contacts at most, and the blank
             // one must not use up a place: addresses 1, 2 and 3 are written, 4 and 5 are not.
             seller.Contacts.insert(1, {U(" "), U(" ")});
         },
         {U("biuro3@firma.pl")},
         {U("biuro4@firma.pl"), U("biuro5@firma.pl")}},
        {"internal-id buyer",
         [](TInvoice& inv) {
             TInvoiceParty& buyer = PartyOfKind(inv, ipkBuyer);
             // A buyer cannot carry an internal identifier in the file, so BrakID is written in
             // its place. The reader test further down shows a third party that does keep its
             // IDWew.
             buyer.TaxIdType = tiInternal;
             buyer.TaxId = U("5260250995-00001");
         },
         {U("<BrakID>1</BrakID>")},
         {U("IDWew")}},
        {"buyer without a country",
         [](TInvoice& inv) { PartyOfKind(inv, ipkBuyer).Address.CountryCode.clear(); },
         {U("<KodKraju>PL</KodKraju>")},
         {U("<KodKraju></KodKraju>")}},
        {"name with markup characters",
         [](TInvoice& inv) { PartyOfKind(inv, ipkBuyer).Name = U("A & B <C>"); },
         {U("<Nazwa>A &amp; B &lt;C&gt;</Nazwa>")},
         {}},
        {"paid, with terms, accounts and transaction terms",
         [](TInvoice& inv) {
             inv.PaymentStatus = psPaid;
             inv.PaymentDate = QDate(2026, 3, 5);
             inv.PaymentForm = pfTransfer;
             inv.PaymentTerms.append({QDate(2026, 3, 19), 0, {}, {}});
             inv.BankAccounts.append({true, U("PL61109010140000071219812874"), {}, 0, U("Faktor"), {}});
             inv.BankAccounts.append({false, U("61109010140000071219812874"), U("WBKPPLPP"), 0, U("Bank"), {}});
             // Documents of different kinds share one list here but go to separate elements, the
             // delivery note to WZ and the order to NrZamowienia. The missing date of the first is
             // allowed.
             inv.Documents.append({idkDeliveryNote, U("WZ/5/2026"), {}});
             inv.Documents.append({idkOrder, U("ZAM/9"), QDate(2026, 2, 20)});
             inv.DeliveryTerms = U("FCA");
             inv.Footer = U("Dziękujemy");
             inv.Krs = U("0000123456");
         },
         {U("<Zaplacono>1</Zaplacono>"), U("<FormaPlatnosci>6</FormaPlatnosci>"), U("<WZ>WZ/5/2026</WZ>"),
          U("<NrZamowienia>ZAM/9</NrZamowienia>"), U("<KRS>0000123456</KRS>")},
         {}},
    };
}

TEST(FaXmlWriter, EveryCaseValidatesAgainstTheSchema)
{
    for (const TWriterCase& c : WriterCases()) {
        TInvoice inv = FaInvoice();
        c.Change(inv);
        const QString xml = FaText(inv);
        // An empty result means the schema found nothing wrong. A failure does not stop the case,
        // so the fragment checks below still show what is missing.
        EXPECT_EQ(FaSchemaProblems(xml), QString()) << c.Name;
        for (const QString& s : c.Present)
            EXPECT_TRUE(xml.contains(s)) << c.Name << ": no " << s.toStdString();
        for (const QString& s : c.Absent)
            EXPECT_FALSE(xml.contains(s)) << c.Name << ": has " << s.toStdString();
        // What the file holds reads back and writes the same text again.
        EXPECT_EQ(FaText(TInvoiceXml::Parse(xml)).toStdString(), xml.toStdString()) << c.Name;
    }
}

TEST(FaXmlWriter, OrderOfLinesAndBlocks)
{
    TInvoice inv = FaInvoice();
    inv.Lines[1].Before = true; // not a correction: first, without StanPrzed
    TInvoiceParty five = FaParty("Pełnomocnik", "1234563218");
    inv.Parties.append(MakePartyEntry(ipkAuthorized, five));
    // Two authorised parties are given, but the file has room for one: the first is written and
    // this one is dropped.
    inv.Parties.append(MakePartyEntry(ipkAuthorized, FaParty("Drugi", "5260250995")));
    inv.Parties.last().AuthorizedRole = 2;
    // A footer of spaces only is skipped, so the two footers counted below are Footer2 and the
    // program's own attribution line.
    inv.Footer = U("   ");
    inv.Footer2 = U("Linia 1\r\nLinia 2");
    const QString xml = FaText(inv);
    EXPECT_LT(xml.indexOf(U("<P_7>Szkolenie</P_7>")), xml.indexOf(U("<P_7>Monitor")));
    EXPECT_FALSE(xml.contains(U("StanPrzed")));
    EXPECT_EQ(xml.count(U("<PodmiotUpowazniony>")), 1);
    EXPECT_FALSE(xml.contains(U("Drugi")));
    EXPECT_EQ(xml.count(U("<StopkaFaktury>")), 2);
    // The line break inside a footer is written as character references, so
    // that it reads back as CR LF and the file's own lines all end in CR LF.
    EXPECT_TRUE(xml.contains(U("<StopkaFaktury>Linia 1&#13;&#10;Linia 2</StopkaFaktury>")));
    EXPECT_TRUE(xml.contains(U("<StopkaFaktury>") + fa::XmlEscape(ProgramAttributionText()) + U("</StopkaFaktury>")));
    EXPECT_TRUE(xml.endsWith(U("</Faktura>\r\n")));
    // Looks for a line feed that does not follow a carriage return; a single one means that some
    // piece bypassed the common line ending.
    EXPECT_FALSE(xml.contains(QRegularExpression(U("[^\\r]\\n"))));
}

TEST(FaXmlWriter, BuiltInSchemaSetChecksTheFile)
{
    // Has to come before the lookup, since it is what makes the schema files known by name.
    RegisterInvoiceXmlSchemas();
    TXmlSchemaFile main;
    ASSERT_TRUE(FindBuiltInSchemaFile(FaSchemaFile, main));
    EXPECT_EQ(main.Namespace, FaNamespace);
    EXPECT_EQ(main.Code, U("FA (3)"));
    // An empty cache folder of its own keeps files left by other runs from influencing the result.
    TTempDir cache;
    const TXmlSchemaValidationResult r =
        TXmlSchemaValidator::ValidateFile(FaText(FaInvoice()), FaSchemaFile, nullptr, cache.Path(), true);
    EXPECT_TRUE(r.IsValid()) << r.ErrorList().join(U("\n")).toStdString();
}

// --- one file byte for byte --------------------------------------------------------

TEST(FaXmlWriter, GoldenFile)
{
    TInvoice inv = FaInvoice();
    TInvoicePartyEntry& seller = inv.Parties[IndexOfPartyKind(inv.Parties, ipkSeller)];
    seller.Party.Contacts.append({U("biuro@firma.pl"), U("22 100 20 30")});
    seller.TaxpayerStatus = 1;
    // A third party without a tax number and with a role described in words, which brings the less
    // common branches into the golden file; the ampersand in the name covers escaping there too.
    TInvoiceParty agent = FaParty("Agent & syn", "");
    agent.TaxIdType = tiNone;
    agent.Role = rlOther;
    agent.OtherRoleDescription = U("pełnomocnik");
    inv.Parties.append(MakePartyEntry(ipkThirdParty, agent));
    inv.Lines[0].Gtu = U("GTU_06");
    inv.Lines[0].Index = U("MON-24");
    inv.SplitPayment = true;
    inv.PaymentForm = pfTransfer;
    inv.PaymentTerms.append({QDate(2026, 3, 19), 0, {}, {}});
    inv.BankAccounts.append({false, U("61109010140000071219812874"), {}, 0, U("Bank Przykładowy"), {}});
    inv.Descriptions.append({1, U("Kolor"), U("czarny")});
    inv.Footer = U("Dziękujemy za zakupy");
    inv.Bdo = U("000012345");
    const QString xml = FaText(inv);
    // Stops here when the text is not valid, so a difference from the golden file is only reported
    // for an invoice that the schema accepts.
    ASSERT_EQ(FaSchemaProblems(xml), QString());

    QFile golden(QStringLiteral(VENDARO_TEST_DATA_DIR) + U("/sales/fa3_golden.xml"));
    // Opened without text mode, so CR LF stays as it is on disk and the comparison below really
    // covers the bytes.
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << golden.fileName().toStdString();
    // The maker's page is a build setting; the file holds the default one.
    QByteArray expected = golden.readAll();
    expected.replace("https://www.halvosoftware.pl", ProgramWebAddress().toUtf8());
    EXPECT_EQ(xml.toUtf8().toStdString(), expected.toStdString());
}

// --- the official examples ----------------------------------------------------------

// The writer puts the lines marked as before the correction first.
TInvoice BeforeLinesFirst(TInvoice inv)
{
    // Goes over pointers so that both lists are rewritten in place. They belong to the copy taken
    // as the parameter, and the caller's invoice keeps its order.
    for (TInvoiceLines* lines : {&inv.Lines, &inv.OrderLines})
        *lines = LinesByBeforeFlag(*lines, true) + LinesByBeforeFlag(*lines, false);
    return inv;
}

TEST(FaXmlReader, OfficialExamplesRoundTrip)
{
    // What the invoice record does not hold, and so does not come back: the
    // transport data of example 4, the attachments, the buyer's JST and GV marks.
    const QDir folder(SchemasPath(U("examples/fa3")));
    const QStringList files = folder.entryList({U("*.xml")}, QDir::Files, QDir::Name);
    // An empty or misplaced folder would leave the loop with nothing to do and the test green, so
    // a minimum is demanded.
    ASSERT_GE(files.size(), 10);
    for (const QString& name : files) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString original = QString::fromUtf8(f.readAll());
        const TInvoice first = TInvoiceXml::Parse(original);
        const QString written = FaText(first);
        EXPECT_EQ(FaSchemaProblems(written), QString()) << name.toStdString();
        const TInvoice second = TInvoiceXml::Parse(written);
        // Compares the two records, not the texts, because an official file may be laid out
        // differently from what the writer produces. The first record is reordered before that, as
        // the written file has already moved its lines.
        EXPECT_EQ(FaDump(second).toStdString(), FaDump(BeforeLinesFirst(first)).toStdString()) << name.toStdString();
    }
    const QString example4 = ReadSchemaText(U("examples/fa3/FA_3_Przykład_4.xml"));
    // Makes sure the example really has transport data; without this the next check would also
    // pass for a file that never had any.
    ASSERT_TRUE(example4.contains(U("<Transport>")));
    EXPECT_FALSE(FaText(TInvoiceXml::Parse(example4)).contains(U("<Transport>")));
}

// --- the reader ---------------------------------------------------------------------

QString Base() { return FaText(FaInvoice()); }

// Replaces all occurrences and reports when there is none. Otherwise a change in the sample
// invoice would leave the text untouched, and a test would go on with an undamaged file.
QString Replaced(QString text, const char* from, const char* to)
{
    EXPECT_TRUE(text.contains(U(from))) << from;
    return text.replace(U(from), U(to));
}

TEST(FaXmlReader, Refusals)
{
    struct TCase {
        const char* Name;
        QString Xml;
        const char* Message;
    };
    const QString base = Base();
    // The messages also show how strict the reader is. A comma or a space inside a number is
    // refused, not guessed at, while the payment block placed before P_2, out of schema order, is
    // read far enough to reject its code 9. The DOCTYPE is refused at column 19 of its line, the
    // opening bracket, before the entity declared behind it is reached.
    const std::vector<TCase> cases{
        {"FA(2) namespace", Replaced(base, "http://crd.gov.pl/wzor/2025/06/25/13775/", "http://crd.gov.pl/wzor/2023/06/29/12648/"),
         "Plik nie jest fakturą w formacie FA(3)."},
        {"another root", U("<?xml version=\"1.0\"?><Faktury xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"/>"),
         "Plik nie jest fakturą w formacie FA(3)."},
        {"no Fa", U("<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"><Naglowek/></Faktura>"),
         "Brak elementu Fa w pliku faktury."},
        {"Polish date", Replaced(base, "<P_1>2026-03-05</P_1>", "<P_1>07.03.2025</P_1>"),
         "Nieprawidłowa data w elemencie P_1: \"07.03.2025\"."},
        {"decimal comma", Replaced(base, "<P_8B>2</P_8B>", "<P_8B>1,5</P_8B>"),
         "Nieprawidłowa liczba w elemencie P_8B: \"1,5\"."},
        {"bad amount", Replaced(base, "<P_15>1530.00</P_15>", "<P_15>1 530,00</P_15>"),
         "Nieprawidłowa kwota w elemencie P_15: \"1 530,00\"."},
        {"unknown kind", Replaced(base, "<RodzajFaktury>VAT</RodzajFaktury>", "<RodzajFaktury>XYZ</RodzajFaktury>"),
         "Nieznany rodzaj faktury: \"XYZ\"."},
        {"payment form out of range", Replaced(base, "<P_2>", "<Platnosc><FormaPlatnosci>9</FormaPlatnosci></Platnosc><P_2>"),
         "Nieznany kod (forma płatności): 9."},
        {"not well-formed", U("<Faktura>\n  <Fa>\n</Faktura>"),
         "Nieprawidłowy plik XML (wiersz 3, kolumna 11): Opening and ending tag mismatch: Fa line 2 and Faktura"},
        {"external entity",
         U("<?xml version=\"1.0\"?>\n<!DOCTYPE Faktura [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
           "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"><Fa><P_2>&x;</P_2></Fa></Faktura>"),
         "Nieprawidłowy plik XML (wiersz 2, kolumna 19): dokument zawiera deklarację DOCTYPE, której program nie "
         "przyjmuje."},
    };
    for (const TCase& c : cases) {
        try {
            TInvoiceXml::Parse(c.Xml);
            // Reached only when Parse returns, so a file that is read despite its damage fails the
            // test instead of passing quietly.
            ADD_FAILURE() << c.Name << ": read";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message().toStdString(), c.Message) << c.Name;
        }
    }
}

TEST(FaXmlReader, BillionLaughsEndsUnexpanded)
{
    QString xml = U("<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n");
    // Each entity holds ten references to the one before, and the first refers to lol itself.
    // Expanding lol9 would give 10^9 copies of three letters, so the reader has to refuse the file
    // before it resolves any reference.
    for (int i = 1; i <= 9; ++i)
        xml += QStringLiteral("<!ENTITY lol%1 \"%2\">\n")
                   .arg(i)
                   .arg(QStringLiteral("&lol%1;").arg(i == 1 ? QString() : QString::number(i - 1)).repeated(10));
    xml += U("]>\n<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"><Fa><P_2>&lol9;</P_2></Fa></Faktura>");
    const QString message = Raised<EInvoiceXml>([&] { TInvoiceXml::Parse(xml); });
    EXPECT_TRUE(message.contains(U("DOCTYPE"))) << message.toStdString();
    // Expanded text would contain the word twice in a row; the declarations have characters
    // between the repeats, so this tells the two apart.
    EXPECT_FALSE(message.contains(U("lollol")));
    // An outside DTD is refused the same way, before anything is fetched.
    const QString dtd = U("<?xml version=\"1.0\"?>\n<!DOCTYPE Faktura SYSTEM \"http://127.0.0.1:9/x.dtd\">\n"
                          "<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\"><Fa/></Faktura>");
    EXPECT_TRUE(Raised<EInvoiceXml>([&] { TInvoiceXml::Parse(dtd); }).contains(U("DOCTYPE")));
}

TEST(FaXmlReader, TooLargeIsRefusedBeforeParsing)
{
    // Padding as long as the whole limit puts the text over it by the length of the sample,
    // whatever the limit is. Spaces after the root element are legal XML, so size is the only
    // ground for refusal.
    const QString xml = Base() + QString(int(MaxInvoiceXmlBytes), u' ');
    EXPECT_TRUE(Raised<EInvoiceXml>([&] { TInvoiceXml::Parse(xml); }).startsWith(U("Plik faktury jest za duży")));
}

TEST(FaXmlReader, TolerantReadings)
{
    const QString base = Base();
    // A prefix bound to the namespace, a date with a time, a letter for a status.
    QString prefixed = base;
    // Puts a prefix into opening and closing tags alike. The XML declaration stays as it is,
    // because a question mark and not a letter follows its bracket.
    prefixed.replace(QRegularExpression(U("<(/?)([A-Za-z])")), U("<\\1f:\\2"));
    // Needs the prefixed tag from the step above. It turns the default namespace into one bound to
    // f; without it the prefix would be undeclared.
    prefixed.replace(U("<f:Faktura xmlns="), U("<f:Faktura xmlns:f="));
    prefixed.replace(U("<f:P_1>2026-03-05</f:P_1>"), U("<f:P_1>2026-03-05T00:00:00</f:P_1>"));
    prefixed.replace(U("</f:Adres>\r\n  </f:Podmiot1>"),
                     U("</f:Adres>\r\n    <f:StatusInfoPodatnika>X</f:StatusInfoPodatnika>\r\n  </f:Podmiot1>"));
    const TInvoice inv = TInvoiceXml::Parse(prefixed);
    EXPECT_EQ(inv.IssueDate, QDate(2026, 3, 5));
    // The letter X put into the status element is read as 0, no status, and does not make the file
    // unreadable.
    EXPECT_EQ(inv.Parties[0].TaxpayerStatus, 0);
    EXPECT_EQ(inv.State, isIssued);
    EXPECT_EQ(inv.Lines.size(), 2);
    EXPECT_EQ(inv.TotalGross, Money::Parse(u"1530"));
    EXPECT_EQ(inv.Footer, QString()); // the attribution is dropped

    // Three footers, one of them an attribution of another program name.
    QString footers = Replaced(base, "<Stopka>",
                               "<Stopka><Informacje><StopkaFaktury> Pierwsza </StopkaFaktury></Informacje>"
                               "<Informacje><StopkaFaktury>Faktura wystawiona w programie Inny</StopkaFaktury></Informacje>");
    // Both foreign footers open with the same words, but only the one with the web address and the
    // closing phrase is taken for an attribution and dropped. The shorter one stays as the second
    // footer, and the first comes back without its outer spaces.
    footers.replace(fa::XmlEscape(ProgramAttributionText()),
                    U("Faktura wystawiona w programie Inny - ") + ProgramWebAddress() + U(" w sekcji &quot;Programy&quot;"));
    const TInvoice withFooters = TInvoiceXml::Parse(footers);
    EXPECT_EQ(withFooters.Footer, U("Pierwsza"));
    EXPECT_EQ(withFooters.Footer2, U("Faktura wystawiona w programie Inny"));

    // Gross only when a line has P_11A without P_11.
    const QString both = Replaced(base, "<P_11>1000.00</P_11>", "<P_11>1000.00</P_11><P_11A>1230.00</P_11A>");
    EXPECT_EQ(TInvoiceXml::Parse(both).Calculation, icNet);
    // Only the monitor line is changed, so one line with a gross value alone is enough to switch
    // the whole invoice to gross.
    const QString grossOnly = Replaced(base, "<P_11>1000.00</P_11>", "<P_11A>1230.00</P_11A>");
    EXPECT_EQ(TInvoiceXml::Parse(grossOnly).Calculation, icGross);

    // A third party with an empty share, and one with an unknown role.
    const QString third = base;
    QString parties = Replaced(third, "  <Fa>\r\n",
                               "  <Podmiot3><DaneIdentyfikacyjne><BrakID>1</BrakID></DaneIdentyfikacyjne>"
                               "<Rola>4</Rola><Udzial></Udzial></Podmiot3>\r\n"
                               "  <Podmiot3><DaneIdentyfikacyjne><IDWew>5260250995-00001</IDWew></DaneIdentyfikacyjne>"
                               "<Rola>99</Rola></Podmiot3>\r\n  <Fa>\r\n");
    const TInvoice withThird = TInvoiceXml::Parse(parties);
    const TInvoicePartyEntries thirds = PartiesOfKind(withThird.Parties, ipkThirdParty);
    // Stops the test when a party is missing, since the checks below index both entries.
    ASSERT_EQ(thirds.size(), 2);
    // The element being there is what counts: an empty Udzial sets HasShare with a share of 0,
    // which differs from a party without a share.
    EXPECT_TRUE(thirds[0].Party.HasShare);
    EXPECT_EQ(thirds[0].Party.Share, 0);
    EXPECT_EQ(thirds[0].Party.Role, rlAdditionalBuyer);
    // Role 99 is not a known code, yet the party is kept as another role with no description. A
    // payment form out of range, by contrast, makes the reader refuse the file.
    EXPECT_EQ(thirds[1].Party.Role, rlOther);
    EXPECT_EQ(thirds[1].Party.OtherRoleDescription, QString());
    EXPECT_EQ(thirds[1].Party.TaxIdType, tiInternal);
}

} // namespace
} // namespace vendaro
