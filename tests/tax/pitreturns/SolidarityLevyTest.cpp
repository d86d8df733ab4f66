// The solidarity levy: the calculation at and above the threshold, the checks
// before a file, the DSF-1 written byte for byte and read back, and the names
// of its files.
#include "tax/pitreturns/SolidarityLevy.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

// These tests check the levy without a database or a gateway: entered figures go through the
// calculation, its result goes into a document, and the document is checked, written as XML and
// read back. The document helper builds a complete declaration whose business income is the single
// variable, so a test can spoil one field and see one effect. One literal holds the full expected
// XML and also serves as the input for the reading tests. The rule behind most figures is that the
// levy is due strictly above the threshold, with the base and the payment in whole złoty and the
// levy itself to the grosz.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
// PrintTo has to stand in the namespace of QString, because the test framework finds it by
// argument-dependent lookup; elsewhere a failed comparison would not show the texts in this
// readable form.
QT_END_NAMESPACE

namespace vendaro {
namespace {

// The literals hold Polish letters in UTF-8, so a Latin-1 conversion would spoil the expected
// messages.
QString U(const char* text) { return QString::fromUtf8(text); }
// Latin-1 is enough here, as amounts are written with digits, a point and a sign.
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// The parameters follow the order in which Validate checks the fields. The defaults of zero let a
// case name just the figures up to the one it needs.
TSolidarityLevyEntered Entered(
    const char* other, const char* contributions = "0", const char* cfc = "0", const char* foreign = "0")
{
    TSolidarityLevyEntered e;
    e.OtherIncome = M(other);
    e.OtherContributions = M(contributions);
    e.CfcDeduction = M(cfc);
    e.ForeignTax = M(foreign);
    return e;
}

// A valid declaration for the incomes of 2023 when businessIncome is above 1 000 000. Both a tax
// number and a PESEL are given, so tests can see which of them the writer picks.
TSolidarityLevyDocument Document(const char* businessIncome)
{
    TSolidarityLevyDocument d;
    d.IncomeYear = 2023;
    d.Taxpayer.Nip = U("5260250995");
    d.Taxpayer.Pesel = U("75030812345");
    d.Taxpayer.FirstName = U("Ewa");
    d.Taxpayer.LastName = U("Nowak");
    d.Taxpayer.BirthDate = QDate(1975, 3, 8);
    d.Taxpayer.TaxOfficeCode = U("1438");
    TPitReturnAddress& a = d.Taxpayer.Address;
    a.Voivodeship = U("mazowieckie");
    a.County = U("Warszawa");
    a.Commune = U("Warszawa");
    a.Street = U("Marszałkowska");
    a.HouseNumber = U("10");
    a.FlatNumber = U("5");
    a.City = U("Warszawa");
    a.PostalCode = U("00-590");
    // Calculated here once with no deductions and the default rates. A test that needs other
    // amounts must replace Calculation as a whole, whereas taxpayer fields can be changed freely
    // afterwards.
    d.Calculation = CalculateSolidarityLevy(M(businessIncome), Money(), {}, TSolidarityLevyRates::Defaults());
    return d;
}

// Checks syntax alone, not the schema. The parser returns null for text it cannot read as XML.
bool WellFormed(const QString& xml)
{
    const QByteArray utf8 = xml.toUtf8();
    // The length is in bytes of the UTF-8 form, which is longer than the text in characters as
    // soon as it has Polish letters. The NONET option keeps the parser off the network.
    xmlDocPtr doc = xmlReadMemory(utf8.constData(), int(utf8.size()), "dsf.xml", nullptr, XML_PARSE_NONET);
    const bool ok = doc != nullptr;
    // Accepts null, so the failed case needs no branch of its own.
    xmlFreeDoc(doc);
    return ok;
}

// The declaration for Document("1250000"): 1 250 000 - 1 000 000 = 250 000 and 4% of it is 10 000.
// The year is 2024 for incomes of 2023. P_24 and P_27 are whole złoty without decimals, while the
// others have two places. P_21, P_22 and P_26 are absent because they are zero. Lines end in CRLF,
// and since the comparison is exact, any change of spacing or order in the writer shows up here.
const char* const Golden
    = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<Deklaracja xmlns=\"http://crd.gov.pl/wzor/2024/01/31/13222/\" "
      "xmlns:etd=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/09/13/eD/DefinicjeTypy/\">\r\n"
      "  <Naglowek>\r\n"
      "    <KodFormularza kodSystemowy=\"DSF-1 (2)\" kodPodatku=\"DSF\" rodzajZobowiazania=\"Z\" "
      "wersjaSchemy=\"2-0E\">DSF-1</KodFormularza>\r\n"
      "    <WariantFormularza>2</WariantFormularza>\r\n"
      "    <CelZlozenia poz=\"P_6\">1</CelZlozenia>\r\n"
      "    <Rok>2024</Rok>\r\n"
      "    <KodUrzedu>1438</KodUrzedu>\r\n"
      "  </Naglowek>\r\n"
      "  <Podmiot1 rola=\"Składający\">\r\n"
      "    <OsobaFizyczna>\r\n"
      "      <etd:NIP>5260250995</etd:NIP>\r\n"
      "      <etd:ImiePierwsze>Ewa</etd:ImiePierwsze>\r\n"
      "      <etd:Nazwisko>Nowak</etd:Nazwisko>\r\n"
      "      <etd:DataUrodzenia>1975-03-08</etd:DataUrodzenia>\r\n"
      "    </OsobaFizyczna>\r\n"
      "    <AdresZamieszkania rodzajAdresu=\"RAD\">\r\n"
      "      <AdresPol>\r\n"
      "        <KodKraju>PL</KodKraju>\r\n"
      "        <Wojewodztwo>mazowieckie</Wojewodztwo>\r\n"
      "        <Powiat>Warszawa</Powiat>\r\n"
      "        <Gmina>Warszawa</Gmina>\r\n"
      "        <Ulica>Marszałkowska</Ulica>\r\n"
      "        <NrDomu>10</NrDomu>\r\n"
      "        <NrLokalu>5</NrLokalu>\r\n"
      "        <Miejscowosc>Warszawa</Miejscowosc>\r\n"
      "        <KodPocztowy>00-590</KodPocztowy>\r\n"
      "      </AdresPol>\r\n"
      "    </AdresZamieszkania>\r\n"
      "  </Podmiot1>\r\n"
      "  <PozycjeSzczegolowe>\r\n"
      "    <P_20>1250000.00</P_20>\r\n"
      "    <P_23>1250000.00</P_23>\r\n"
      "    <P_24>250000</P_24>\r\n"
      "    <P_25>10000.00</P_25>\r\n"
      "    <P_27>10000</P_27>\r\n"
      "  </PozycjeSzczegolowe>\r\n"
      "  <Pouczenia>1</Pouczenia>\r\n"
      "</Deklaracja>\r\n";

// Walks the rounding steps: sums to the grosz, base to a whole złoty, levy to the grosz, payment
// to a whole złoty and not below zero.
TEST(SolidarityLevy, TheLevyAtAndAboveTheThreshold)
{
    // The second case shows each step on a small excess: 0.50 rounds up to a base of 1, 4% of it
    // is 0.04, and the payment rounds to 0 although the levy is due. In the fourth the
    // contributions 20 000.005 + 10 000 round to 30 000.01, which leaves 1 300 000 - 30 000.01 -
    // 20 000 = 1 249 999.99. Its foreign tax of 1000.499 becomes 1000.50, and 10 000 - 1000.50 =
    // 8999.50 is paid as 9000.
    const struct {
        const char* Business;
        const char* BusinessContributions;
        TSolidarityLevyEntered Entered;
        bool Required;
        const char *IncomeAfter, *Base, *Levy, *ToPay;
    } cases[] = {
        {"1000000", "0", {}, false, "1000000", "0", "0", "0"},
        {"1000000.50", "0", {}, true, "1000000.50", "1", "0.04", "0"},
        {"1250000", "0", {}, true, "1250000", "250000", "10000", "10000"},
        // The other incomes and deductions enter the base; the grosze of the sums round away from zero.
        {"900000", "20000.005", Entered("400000", "10000", "20000", "1000.499"), true, "1249999.99", "250000", "10000",
            "9000"},
        // Foreign tax above the levy: nothing to pay.
        {"1100000", "0", Entered("0", "0", "0", "5000"), true, "1100000", "100000", "4000", "0"},
        // A business loss counts as nothing.
        {"-50000", "-100", Entered("1200000"), true, "1200000", "200000", "8000", "8000"},
        // Above the threshold by less than half a złoty: due, but a base of 0.
        {"1000100.49", "100", {}, true, "1000000.49", "0", "0", "0"},
    };
    // The business income labels the failures, as it differs in every case.
    for (const auto& c : cases) {
        const TSolidarityLevyCalculation r = CalculateSolidarityLevy(
            M(c.Business), M(c.BusinessContributions), c.Entered, TSolidarityLevyRates::Defaults());
        // Being required depends on the income after deductions and not on the base or the
        // payment: the last case is required with both at 0.
        EXPECT_EQ(r.Required(), c.Required) << c.Business;
        EXPECT_EQ(r.IncomeAfter, M(c.IncomeAfter)) << c.Business;
        EXPECT_EQ(r.Base, M(c.Base)) << c.Business;
        EXPECT_EQ(r.Levy, M(c.Levy)) << c.Business;
        EXPECT_EQ(r.ToPay, M(c.ToPay)) << c.Business;
        // Holds for the loss case as well: -50 000 and -100 are cut to zero before they are added,
        // so they lower neither the income nor the contributions.
        EXPECT_GE(r.BusinessIncome, Money());
        EXPECT_GE(r.BusinessContributions, Money());
    }
    // A rate of one and a half percent keeps four places before the grosz: 333 × 1,5 / 100 = 4,995 → 5,00.
    const TSolidarityLevyCalculation odd = CalculateSolidarityLevy(M("1000333"), Money(), {}, {M("1.5"), M("1000000")});
    EXPECT_EQ(odd.Levy, M("5"));
}

// Negative business figures are cut to zero, but negative entered ones are an error of the user
// and must be reported.
TEST(SolidarityLevy, ANegativeEnteredFigureIsRefusedFirst)
{
    // Most cases hold a second negative figure in a later field, so the message also proves the
    // order of the checks: other incomes, contributions, the art. 30f amounts, foreign tax.
    const struct {
        TSolidarityLevyEntered Entered;
        const char* Message;
    } cases[] = {
        {Entered("-0.01", "-1"), "Inne dochody nie mogą być ujemne (stratę ze źródła wpisuje się jako 0)."},
        {Entered("0", "-1", "-1"), "Składki odliczone od innych dochodów nie mogą być ujemne."},
        {Entered("0", "0", "-1", "-1"), "Kwoty z art. 30f ust. 5 ustawy o PIT nie mogą być ujemne."},
        {Entered("0", "0", "0", "-1"), "Podatek zapłacony za granicą nie może być ujemny."},
    };
    for (const auto& c : cases) {
        // Validate returns the message, and the calculation throws the same one, so the dialog
        // text and the exception cannot drift apart.
        EXPECT_EQ(c.Entered.Validate(), U(c.Message));
        try {
            CalculateSolidarityLevy(M("2000000"), Money(), c.Entered, TSolidarityLevyRates::Defaults());
            // Reached only when nothing was thrown; without it a calculation that accepts the
            // figure would pass unnoticed.
            ADD_FAILURE() << c.Message;
        } catch (const ESolidarityLevyError& e) {
            EXPECT_EQ(e.Message(), U(c.Message));
        }
    }
    // All fields at zero are valid, and an empty text means no error.
    EXPECT_EQ(TSolidarityLevyEntered().Validate(), QString());
}

// Rows feed a table and Lines a plain text from the same calculation, and both end differently
// when no levy is due.
TEST(SolidarityLevy, RowsAndLinesWithAndWithoutTheLevy)
{
    const TSolidarityLevyCalculation none = Document("1000000").Calculation;
    const TSolidarityLevyCalculationRows rows = none.Rows();
    // At exactly the threshold the rows for positions 24 to 27 give way to one closing sentence,
    // which makes seven. The first row and the two about contributions explain why the index does
    // not follow the position.
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[1].Position, 20);
    EXPECT_EQ(rows[3].Caption, U("w tym składki z działalności"));
    // Position 0 and no amount mark the closing row as a sentence, so Lines gives its caption
    // unchanged.
    EXPECT_EQ(rows.last().Position, 0);
    EXPECT_FALSE(rows.last().HasAmount);
    EXPECT_EQ(rows.last().Caption, U("Dochody po pomniejszeniach nie przekraczają 1 000 000,00 zł - danina nie "
                                     "występuje, deklaracji DSF-1 się nie składa."));
    EXPECT_EQ(none.Lines().last(), rows.last().Caption);

    // Uses a rate other than the default to show that the captions take the rate and the threshold
    // from the calculation. The levy is 1.5% of 248 766, that is 3731.49, and 3731 is to be paid.
    const TSolidarityLevyCalculation levy
        = CalculateSolidarityLevy(M("1250000"), M("1234.5"), {}, {M("1.5"), M("1000000")});
    QStringList captions;
    for (const TSolidarityLevyCalculationRow& r : levy.Rows())
        captions << QString::number(r.Position) + u' ' + r.Caption;
    // Skips the first six rows, which are there with or without the levy.
    EXPECT_EQ(captions.mid(6), (QStringList{U("24 Podstawa - nadwyżka ponad 1 000 000,00 zł"), U("25 Danina 1,5%"),
                                   U("26 Podatek zapłacony za granicą"), U("27 Do zapłaty")}));
    // The row with the contributions from the business has no line of its own: its amount is
    // joined to the line for position 21. The base is 248 765.50 rounded up to 248 766.
    EXPECT_EQ(levy.Lines(),
        (QStringList{U("Dochód z działalności (roczne rozliczenie): 1 250 000,00 zł"),
            U("Łączne dochody (poz. 20): 1 250 000,00 zł"),
            U("Składki odliczone od dochodów (poz. 21): 1 234,50 zł, w tym z działalności 1 234,50 zł"),
            U("Kwoty z art. 30f ust. 5 (poz. 22): 0,00 zł"), U("Dochody po pomniejszeniach (poz. 23): 1 248 765,50 zł"),
            U("Podstawa - nadwyżka ponad 1 000 000,00 zł (poz. 24): 248 766,00 zł"),
            U("Danina 1,5% (poz. 25): 3 731,49 zł"), U("Podatek zapłacony za granicą (poz. 26): 0,00 zł"),
            U("Do zapłaty (poz. 27): 3 731,00 zł")}));
    // A whole rate is written without decimals.
    EXPECT_EQ(Document("1250000").Calculation.Rows()[7].Caption, U("Danina 4%"));
}

// Check returns all findings at once, and Build throws when at least one of them blocks.
TEST(SolidarityLevy, TheChecksBeforeAFile)
{
    // Puts the severity in front of the text, so that the list comparison covers the wording, the
    // severity and the order.
    const auto texts = [](const TSolidarityLevyDocument& d) {
        QStringList list;
        for (const TPitReturnIssue& i : TSolidarityLevyXml::Check(d))
            list << (i.Blocking ? U("! ") : U("? ")) + i.Text;
        return list;
    };
    EXPECT_TRUE(texts(Document("1250000")).isEmpty());

    // Spoils as much as possible in one document; the seven findings must all come out in a fixed
    // order. A first name of one space counts as empty, three digits are too few for the tax
    // office, and a postal code without its dash is enough to reject the whole address.
    TSolidarityLevyDocument d = Document("1000000");
    d.IncomeYear = 2020;
    d.Taxpayer.Nip = U("123");
    d.Taxpayer.Pesel = U("");
    d.Taxpayer.FirstName = U(" ");
    d.Taxpayer.BirthDate = QDate();
    d.Taxpayer.TaxOfficeCode = U("143");
    d.Taxpayer.Address.PostalCode = U("00590");
    EXPECT_EQ(
        texts(d), (QStringList{
                      U("! Program tworzy deklarację DSF-1 (2) od dochodów 2021 r. (termin zapłaty od 2022)."),
                      U("! Dochody po pomniejszeniach (1 000 000,00 zł) nie przekraczają 1 000 000,00 zł - deklaracji "
                        "DSF-1 się nie składa."),
                      U("! Uzupełnij NIP (albo PESEL) właściciela w kartotece właścicieli."),
                      U("! Uzupełnij imię i nazwisko właściciela w kartotece właścicieli."),
                      U("! Uzupełnij datę urodzenia właściciela w kartotece właścicieli."),
                      U("! Uzupełnij kod urzędu skarbowego (4 cyfry) - w oknie „Zeznanie PIT” albo w kartotece "
                        "właściciela."),
                      U("! Uzupełnij adres zamieszkania (województwo, powiat, gmina, numer domu, miejscowość, kod "
                        "pocztowy) w oknie „Zeznanie PIT” i zapisz dane zeznania za ten rok."),
                  }));
    try {
        // A single blocking finding becomes the message of the exception as it is, without the
        // prefix that this test adds.
        TSolidarityLevyXml::Build(Document("1000000"));
        ADD_FAILURE() << "built at the threshold";
    } catch (const ESolidarityLevyError& e) {
        EXPECT_EQ(e.Message(), U("Dochody po pomniejszeniach (1 000 000,00 zł) nie przekraczają 1 000 000,00 zł - "
                                 "deklaracji DSF-1 się nie składa."));
    }
    // Two blocking findings in one message, a line each.
    TSolidarityLevyDocument two = Document("1250000");
    two.Taxpayer.BirthDate = QDate();
    two.Taxpayer.TaxOfficeCode = QString();
    try {
        TSolidarityLevyXml::Build(two);
        ADD_FAILURE() << "built without a birth date";
    } catch (const ESolidarityLevyError& e) {
        // Two findings have one line break between them and none after the last.
        EXPECT_EQ(e.Message().count(U("\r\n")), 1);
    }

    // Foreign tax above the levy only warns: the file is still made.
    TSolidarityLevyDocument foreign = Document("1100000");
    // The levy on an excess of 100 000 is 4000, so a foreign tax of 4000.01 is one grosz above it,
    // the smallest amount that gives the warning.
    foreign.Calculation = CalculateSolidarityLevy(
        M("1100000"), Money(), Entered("0", "0", "0", "4000.01"), TSolidarityLevyRates::Defaults());
    EXPECT_EQ(
        texts(foreign), QStringList{U("? Podatek zapłacony za granicą jest wyższy od daniny - do zapłaty 0 zł.")});
    const QString xml = TSolidarityLevyXml::Build(foreign);
    // The file states the foreign tax in full, although the payment stops at zero.
    EXPECT_TRUE(xml.contains(U("<P_26>4000.01</P_26>")));
    EXPECT_TRUE(xml.contains(U("<P_27>0</P_27>")));
}

// Writes the file and reads it back, which also shows what a stored file can no longer tell.
TEST(SolidarityLevy, TheGoldenFile)
{
    const TSolidarityLevyDocument d = Document("1250000");
    const QString xml = TSolidarityLevyXml::Build(d);
    EXPECT_EQ(xml, U(Golden));
    EXPECT_TRUE(WellFormed(xml));
    EXPECT_EQ(TSolidarityLevyXml::FileName(d, 1), U("DSF-1_2023_Nowak_Ewa.xml"));
    // The file name above carries the income year 2023, while the XML and this value carry the
    // year of payment, 2024.
    EXPECT_EQ(d.DeclarationYear(), 2024);

    const TSolidarityLevyXmlHeader h = TSolidarityLevyXml::ParseHeader(xml);
    EXPECT_EQ(h.DeclarationYear, 2024);
    EXPECT_FALSE(h.Correction);
    EXPECT_EQ(h.Nip, U("5260250995"));
    // The document has a PESEL, but the writer gave the tax number instead, so the header reads it
    // as empty.
    EXPECT_EQ(h.Pesel, QString());
    EXPECT_EQ(h.TaxOfficeCode, U("1438"));
    EXPECT_EQ(h.ToPay, M("10000"));
    // The rates are passed in because the file holds amounts and no rates. Whoever reads an old
    // file has to supply the ones of its year.
    const TSolidarityLevyCalculation c = TSolidarityLevyXml::ParseCalculation(xml, TSolidarityLevyRates::Defaults());
    EXPECT_EQ(c.Income, M("1250000"));
    EXPECT_EQ(c.IncomeAfter, M("1250000"));
    EXPECT_EQ(c.Base, M("250000"));
    EXPECT_EQ(c.Levy, M("10000"));
    EXPECT_EQ(c.ToPay, M("10000"));
    // Zero amounts are not written, and an absent element is read as zero.
    EXPECT_EQ(c.Contributions, Money());
    // The whole 1 250 000 was business income, but the file has just the total, so this part does
    // not survive the reading.
    EXPECT_EQ(c.BusinessIncome, Money());
    EXPECT_EQ(c.Rates.Threshold, M("1000000"));
}

// The official XSD is not in schemas/edek yet: the golden file is checked
// byte for byte and for well-formedness above; this runs once it is shipped.
TEST(SolidarityLevy, TheGoldenFileAgainstTheOfficialSchema)
{
    const QString xsd = QStringLiteral(VENDARO_SCHEMAS_DIR "/edek/") + TSolidarityLevyXml::SchemaFiles().first();
    if (!QFileInfo::exists(xsd))
        GTEST_SKIP() << "DSF-1_2.xsd is not in schemas/edek yet";
    // The schema library takes the path as bytes, so it is given in the encoding of the local file
    // system.
    const QByteArray path = xsd.toLocal8Bit();
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(path.constData());
    xmlSchemaPtr schema = xmlSchemaParse(parser);
    // Fatal, because the validation context below is made from this schema.
    ASSERT_NE(schema, nullptr);
    xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(schema);
    // The bytes of the literal are already UTF-8 and go to the parser without a detour through
    // QString.
    const QByteArray utf8 = QByteArray(Golden);
    xmlDocPtr doc = xmlReadMemory(utf8.constData(), int(utf8.size()), "dsf.xml", nullptr, XML_PARSE_NONET);
    // Zero means valid; a positive result is a validation error and a negative one an internal
    // error.
    EXPECT_EQ(xmlSchemaValidateDoc(valid, doc), 0);
    xmlFreeDoc(doc);
    // The validation context refers to the schema, so it is released before the schema is.
    xmlSchemaFreeValidCtxt(valid);
    xmlSchemaFree(schema);
    xmlSchemaFreeParserCtxt(parser);
}

// Optional elements are left out when empty or zero, not written empty, and the person is named by
// one identifier and one first name.
TEST(SolidarityLevy, WhatTheWriterLeavesOutAndHowItNamesThePerson)
{
    // A correction with untidy input: dashes in the tax number, two first names with spaces around
    // them, a street of one space and no flat number.
    TSolidarityLevyDocument d = Document("1000000.50");
    d.Correction = true;
    d.Taxpayer.Nip = U("526-025-09-95");
    d.Taxpayer.FirstName = U(" Anna Maria ");
    d.Taxpayer.Address.Street = U(" ");
    d.Taxpayer.Address.FlatNumber = QString();
    QString xml = TSolidarityLevyXml::Build(d);
    EXPECT_TRUE(WellFormed(xml));
    EXPECT_TRUE(xml.contains(U("<etd:NIP>5260250995</etd:NIP>")));
    // The PESEL is still set on the document; it is dropped because the tax number without its
    // dashes has ten digits.
    EXPECT_FALSE(xml.contains(U("PESEL")));
    EXPECT_TRUE(xml.contains(U("<etd:ImiePierwsze>Anna</etd:ImiePierwsze>")));
    for (const char* absent : {"<Ulica>", "<NrLokalu>", "<P_21>", "<P_22>", "<P_26>"})
        EXPECT_FALSE(xml.contains(U(absent))) << absent;
    // A correction shows in two places, as the purpose 2 in the header and as P_7, which an
    // original does not have.
    EXPECT_TRUE(xml.contains(U("<CelZlozenia poz=\"P_6\">2</CelZlozenia>")));
    // The order is checked along with the values: P_7 comes before the amounts. The levy of 0.04
    // is stated although 0 is to be paid.
    EXPECT_TRUE(xml.contains(U("  <PozycjeSzczegolowe>\r\n    <P_7>1</P_7>\r\n    <P_20>1000000.50</P_20>\r\n"
                               "    <P_23>1000000.50</P_23>\r\n    <P_24>1</P_24>\r\n    <P_25>0.04</P_25>\r\n"
                               "    <P_27>0</P_27>\r\n")));
    EXPECT_TRUE(TSolidarityLevyXml::ParseHeader(xml).Correction);

    // No ten-digit NIP: the PESEL's digits.
    d.Taxpayer.Nip = U("52602509");
    d.Taxpayer.Pesel = U("75030812345");
    xml = TSolidarityLevyXml::Build(d);
    EXPECT_TRUE(xml.contains(U("<etd:PESEL>75030812345</etd:PESEL>")));
    EXPECT_FALSE(xml.contains(U("etd:NIP")));
    EXPECT_EQ(TSolidarityLevyXml::ParseHeader(xml).Pesel, U("75030812345"));

    // Contributions, art. 30f amounts and foreign tax are written when there are any; names are escaped.
    TSolidarityLevyDocument full = Document("1250000");
    full.Taxpayer.LastName = U("Nowak & <Syn>");
    // The deductions 100 and 200 leave 1 249 700, the base is 249 700, 4% of it is 9988, and after
    // the foreign tax of 50 there remain 9938.
    full.Calculation = CalculateSolidarityLevy(
        M("1250000"), M("100"), Entered("0", "0", "200", "50"), TSolidarityLevyRates::Defaults());
    xml = TSolidarityLevyXml::Build(full);
    EXPECT_TRUE(WellFormed(xml));
    // An unescaped ampersand or angle bracket in a surname would break the XML.
    EXPECT_TRUE(xml.contains(U("<etd:Nazwisko>Nowak &amp; &lt;Syn&gt;</etd:Nazwisko>")));
    EXPECT_TRUE(
        xml.contains(U("    <P_21>100.00</P_21>\r\n    <P_22>200.00</P_22>\r\n    <P_23>1249700.00</P_23>\r\n")));
    EXPECT_TRUE(xml.contains(U("    <P_25>9988.00</P_25>\r\n    <P_26>50.00</P_26>\r\n    <P_27>9938</P_27>\r\n")));
}

// The reader must refuse other documents instead of returning zeros, but it is lenient about
// single values within a right one.
TEST(SolidarityLevy, OnlyADsf1OfThisVersionIsRead)
{
    const QString message = U("Plik nie jest deklaracją DSF-1 (2) (schemat 2-0E).");
    const QString golden = U(Golden);
    // Three kinds of wrong input: another form, the right form under another namespace, and text
    // that is not XML. All get the same message. The second has the right form code, so the
    // namespace must be checked too.
    const QString others[] = {
        U("<?xml version=\"1.0\"?><Deklaracja xmlns=\"http://crd.gov.pl/wzor/2025/10/01/13905/\"><Naglowek>"
          "<KodFormularza kodSystemowy=\"PIT-36 (32)\">PIT-36</KodFormularza><Rok>2025</Rok></Naglowek></Deklaracja>"),
        QString(golden).replace(U("/wzor/2024/01/31/13222/"), U("/wzor/2022/02/08/11223/")),
        U("nie XML"),
    };
    for (const QString& xml : others) {
        try {
            TSolidarityLevyXml::ParseHeader(xml);
            ADD_FAILURE() << xml.left(60).toStdString();
        } catch (const ESolidarityLevyError& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
    // Read without a parser: a prefix or attributes do not matter, a missing element is empty.
    EXPECT_EQ(TSolidarityLevyXml::ElementText(U("<a><etd:NIP x=\"1\"> 123 </etd:NIP></a>"), U("NIP")), U("123"));
    // The name has to match in full, so a longer name that starts with it does not count; the next
    // check has the opposite case, where a shorter name comes first.
    EXPECT_EQ(TSolidarityLevyXml::ElementText(U("<a><NIPX>1</NIPX></a>"), U("NIP")), QString());
    EXPECT_EQ(TSolidarityLevyXml::ElementText(U("<P_2>1</P_2><P_20>7</P_20>"), U("P_20")), U("7"));
    // A year or amount that is no number reads as 0; a year before 2022 is refused.
    const QString odd = QString(golden).replace(U("<P_27>10000</P_27>"), U("<P_27>dużo</P_27>"));
    EXPECT_EQ(TSolidarityLevyXml::ParseHeader(odd).ToPay, Money());
    const QString early = QString(golden).replace(U("<Rok>2024</Rok>"), U("<Rok>2021</Rok>"));
    try {
        // The amounts in this file are all good, so the year alone is the reason for the refusal.
        TSolidarityLevyXml::ParseCalculation(early, TSolidarityLevyRates::Defaults());
        ADD_FAILURE() << "read a year before 2022";
    } catch (const ESolidarityLevyError& e) {
        EXPECT_EQ(e.Message(), U("Plik nie zawiera roku deklaracji DSF-1 (od 2022)."));
    }
}

// The names and dates are worked out from the document or the year alone, so no calculation is
// needed here.
TEST(SolidarityLevy, FileNamesDeadlineAndSchemaDate)
{
    // A run of spaces, tabs or characters not allowed in file names becomes one underscore, and
    // spaces at the ends are dropped. Polish letters stay. The third case turns " / " into a
    // single underscore, and the correction adds its sequence number, which the originals do not
    // show.
    const struct {
        const char* LastName;
        const char* FirstName;
        bool Correction;
        int Sequence;
        const char* Name;
    } cases[] = {
        {"Nowak", "Ewa", false, 1, "DSF-1_2023_Nowak_Ewa.xml"},
        {"Nowak", "Ewa", true, 3, "DSF-1_2023_Nowak_Ewa_korekta_3.xml"},
        {" Nowak / Kowalska ", "Anna  Maria", false, 1, "DSF-1_2023_Nowak_Kowalska_Anna_Maria.xml"},
        {"A:*?\"<>|\\B", "C\tD", false, 1, "DSF-1_2023_A_B_C_D.xml"},
        {"Żółć", "Ąna", false, 1, "DSF-1_2023_Żółć_Ąna.xml"},
    };
    for (const auto& c : cases) {
        TSolidarityLevyDocument d;
        d.IncomeYear = 2023;
        d.Correction = c.Correction;
        d.Taxpayer.LastName = U(c.LastName);
        d.Taxpayer.FirstName = U(c.FirstName);
        EXPECT_EQ(TSolidarityLevyXml::FileName(d, c.Sequence), U(c.Name));
    }
    // 30 April 2024 is a Tuesday; 30 April 2022 a Saturday, then 1 and 3 May are holidays.
    EXPECT_EQ(TSolidarityLevyXml::Deadline(2023), QDate(2024, 4, 30));
    // Moves to the next working day: the Saturday and the Sunday are skipped, and Monday 2 May is
    // the first day that counts, so the holiday on 3 May is not reached.
    EXPECT_EQ(TSolidarityLevyXml::Deadline(2021), QDate(2022, 5, 2));
    EXPECT_EQ(TSolidarityLevyXml::Deadline(2026), QDate(2027, 4, 30));
    // The schema is chosen by 1 January of the given year.
    EXPECT_EQ(TSolidarityLevyXml::SchemaDate(2024), QDate(2024, 1, 1));
    EXPECT_EQ(TSolidarityLevyXml::SchemaFiles(), QStringList{U("DSF-1_2.xsd")});
    EXPECT_EQ(TSolidarityLevyXml::FormCode(), U("DSF-1"));
    // The other expectations in this file rest on these two defaults; a change here would shift
    // nearly all of their amounts.
    EXPECT_EQ(TSolidarityLevyRates::Defaults().Rate, M("4"));
    EXPECT_EQ(TSolidarityLevyRates::Defaults().Threshold, M("1000000"));
}

} // namespace
} // namespace vendaro
