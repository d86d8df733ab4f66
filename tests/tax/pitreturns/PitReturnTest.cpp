// The return's small rules (address split, refund account, the 1.5 % limit,
// form code, schema files, file name, the forms of a year) and the XML writer
// with its formatters, byte for byte.
#include "core/schemas/SchemaTestData.h"
#include "support/Raised.h"
#include "tax/pitreturns/PitReturn.h"
#include "tax/pitreturns/PitReturnXml.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <libxml/parser.h>

namespace vendaro::test {

namespace {

// Tables of inputs and expected results are run through the return's rules, and the XML writer is
// driven through Open, Element and Close until Text hands back the finished document. Amount
// parses plain ASCII figures into Money, while U8 decodes UTF-8, so Polish letters in the literals
// compare correctly. The tests share only the constant Declaration and can run in any order. The
// two namespace tests complement each other: one pins the built-in table to literals, the other
// compares it with the XSD files when these are present.
Money Amount(const char* text) { return Money::Parse(QString::fromLatin1(text)); }
QString U8(const char* text) { return QString::fromUtf8(text); }
// A writer's text starts with this line, CRLF included, so the expected documents below are built
// as Declaration plus the body.
const QString Declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");

} // namespace

TEST(PitReturnAddress, FromLinesSplitsStreetAndPostalLine)
{
    struct Case {
        const char *street, *postal, *wantStreet, *wantHouse, *wantFlat, *wantCode, *wantCity;
    };
    // The last number on the street line is the house, so "Aleje 3 Maja 12" keeps the 3 in the
    // street. A lone letter after it joins the number ("5 A" gives "5A"), while "/", "m." and
    // "lok." introduce the flat. A postal code is split off only in the form 00-000: "310-01
    // Kraków" does not fit and goes whole into the city.
    const Case cases[] = {
        {"ul. Długa 5/12", "00-950 Warszawa", "Długa", "5", "12", "00-950", "Warszawa"},
        {"  UL. Długa 5/12 ", " 00-950   Warszawa ", "Długa", "5", "12", "00-950", "Warszawa"},
        {"Rynek Główny", "Kraków", "Rynek Główny", "", "", "", "Kraków"},
        {"Polna 7 m. 4", "31-001 Kraków", "Polna", "7", "4", "31-001", "Kraków"},
        {"Polna 7 lok. 3", "31-001 Kraków", "Polna", "7", "3", "31-001", "Kraków"},
        {"Polna 5 A", "31-001 Kraków", "Polna", "5A", "", "31-001", "Kraków"},
        {"Aleje 3 Maja 12", "310-01 Kraków", "Aleje 3 Maja", "12", "", "", "310-01 Kraków"},
    };
    for (const Case& c : cases) {
        // Names the row in the failure text, as the checks below carry no message of their own.
        SCOPED_TRACE(c.street);
        const auto a = TPitReturnAddress::FromLines(U8(c.street), U8(c.postal));
        EXPECT_EQ(a.Street, U8(c.wantStreet));
        EXPECT_EQ(a.HouseNumber, U8(c.wantHouse));
        EXPECT_EQ(a.FlatNumber, U8(c.wantFlat));
        EXPECT_EQ(a.PostalCode, U8(c.wantCode));
        EXPECT_EQ(a.City, U8(c.wantCity));
        // The two lines say nothing of these three fields, so they stay empty and a caller has to
        // fill them separately.
        EXPECT_TRUE(a.Voivodeship.isEmpty() && a.County.isEmpty() && a.Commune.isEmpty());
    }
}

TEST(PitReturnRules, RefundAccountIban)
{
    // Spaces and hyphens go and letters become upper case. PL is put in front only of a bare
    // 26-digit number: "1234" is too short and stays as it is, and text that already starts with a
    // country code gets no second one.
    const std::pair<const char*, const char*> cases[] = {
        {"12 1020 1026 0000 0402 0187 5811", "PL12102010260000040201875811"},
        {"12-1020-1026-0000-0402-0187-5811", "PL12102010260000040201875811"},
        {"pl12 1020 1026 0000 0402 0187 5811", "PL12102010260000040201875811"},
        {"de 12-34 ab", "DE1234AB"},
        {"1234", "1234"},
        {"", ""},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(RefundAccountIban(QString::fromLatin1(in)), QString::fromLatin1(want)) << in;
}

TEST(PitReturnRules, OppLimitCutsToWholeTensOfGrosze)
{
    // The product is cut down, not rounded: 1239.00 gives 18.585 and so 18.50, where rounding
    // would give 18.60. The cut has to work on the unrounded product too: 6.66 gives 0.0999, which
    // rounded to grosze first would become 0.10 instead of 0.
    const std::pair<const char*, const char*> cases[] = {
        {"0", "0"}, {"1234.00", "18.50"}, {"1239.00", "18.50"}, {"1240.00", "18.60"}, {"6.66", "0"},
        {"100000.99", "1500.00"},
    };
    for (const auto& [tax, want] : cases)
        EXPECT_EQ(OppLimit(Amount(tax)), Amount(want)) << tax;
}

TEST(PitReturnRules, FormCodeAndSchemaFiles)
{
    // The tax card has no code of its own here and shares PIT-36 with the scale.
    const std::pair<TTaxForm, const char*> forms[] = {
        {tfScale, "PIT-36"}, {tfLinear, "PIT-36L"}, {tfLumpSum, "PIT-28"}, {tfTaxCard, "PIT-36"}};
    for (const auto& [form, code] : forms) {
        TPitReturnData data;
        data.Settlement.TaxForm = form;
        EXPECT_EQ(TPitReturnBuilder::FormCode(data), QString::fromLatin1(code));
    }
    // The code is matched without regard to case. The 2025 file comes before the 2026 one, an
    // order that ForYearMatchesTheShippedSchemas relies on when it pairs files with years.
    EXPECT_EQ(TPitReturnBuilder::SchemaFiles(QStringLiteral("pit-28")),
              (QStringList{QStringLiteral("PIT-28_27.xsd"), QStringLiteral("PIT-28_28.xsd")}));
    EXPECT_EQ(TPitReturnBuilder::SchemaFiles(QStringLiteral("Pit-36l")),
              (QStringList{QStringLiteral("PIT-36L_21.xsd"), QStringLiteral("PIT-36L_21_2026.xsd")}));
    // A code outside the three known ones falls back to the PIT-36 files instead of an empty list.
    EXPECT_EQ(TPitReturnBuilder::SchemaFiles(QStringLiteral("PIT-37")),
              (QStringList{QStringLiteral("PIT-36_32.xsd"), QStringLiteral("PIT-36_32_2026.xsd")}));
}

TEST(PitReturnRules, FileNameReplacesForbiddenCharacters)
{
    struct Case {
        TTaxForm form;
        const char *last, *first, *want;
    };
    // Names are trimmed first, then each inner space, tab or forbidden character becomes one
    // underscore, without merging runs. In the last row eight forbidden characters and the
    // separator before the first name make nine underscores. Polish letters are kept.
    const Case cases[] = {
        {tfScale, " Nowak ", "Anna Maria", "PIT-36_2025_Nowak_Anna_Maria.xml"},
        {tfScale, "No\twak", "Anna", "PIT-36_2025_No_wak_Anna.xml"},
        {tfLinear, "Kowalska/Nowak", "Ewa", "PIT-36L_2025_Kowalska_Nowak_Ewa.xml"},
        {tfLumpSum, "Żak:<>?*|\"\\", "Ola", "PIT-28_2025_Żak_________Ola.xml"},
    };
    for (const Case& c : cases) {
        TPitReturnData data;
        data.Settlement.TaxForm = c.form;
        data.Settlement.Year = 2025;
        data.LastName = U8(c.last);
        data.FirstName = U8(c.first);
        EXPECT_EQ(TPitReturnBuilder::FileName(data), U8(c.want));
    }
}

TEST(PitReturnRules, IssuesTextAndBlocking)
{
    // The first argument of PitIssue says whether the issue blocks. One blocking issue is enough
    // for the whole list, and an empty list does not block.
    const TPitReturnIssueArray issues{PitIssue(false, U8("Brak e-maila.")), PitIssue(true, U8("Brak NIP."))};
    EXPECT_TRUE(HasBlockingIssues(issues));
    EXPECT_FALSE(HasBlockingIssues({issues.first()}));
    EXPECT_FALSE(HasBlockingIssues({}));
    // The text holds both kinds of issue in list order, with CRLF between them and none at the
    // end.
    EXPECT_EQ(PitIssuesText(issues), U8("Brak e-maila.\r\nBrak NIP."));
}

TEST(PitReturnSchemas, ForYearTakesTheSetOfTheYear)
{
    const auto y25 = TPitReturnSchemas::ForYear(2025);
    // Years without a set of their own borrow the nearest one: 2024 takes the namespaces of 2025
    // and 2027 those of 2026. Year still holds the year asked for, as the check on y27 shows.
    const auto y24 = TPitReturnSchemas::ForYear(2024);
    const auto y26 = TPitReturnSchemas::ForYear(2026);
    const auto y27 = TPitReturnSchemas::ForYear(2027);
    EXPECT_EQ(y25.Year, 2025);
    EXPECT_EQ(y27.Year, 2027);
    EXPECT_EQ(y25.Pit36, QStringLiteral("http://crd.gov.pl/wzor/2025/09/24/13871/"));
    EXPECT_EQ(y24.Pit36, y25.Pit36);
    EXPECT_EQ(y25.PitB, QStringLiteral("http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2025/08/27/eD/PITB36/"));
    // An attachment's namespace carries its own date, here 2023 within the 2025 set, so it cannot
    // be derived from the tax year.
    EXPECT_EQ(y25.PitBR36X,
              QStringLiteral("http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2023/11/06/eD/PITBR36X/"));
    EXPECT_EQ(y25.Pit28Code, QStringLiteral("PIT-28 (27)"));
    EXPECT_FALSE(y25.DonationRecipientId);
    EXPECT_EQ(y26.Pit36, QStringLiteral("http://crd.gov.pl/wzor/2026/10/13/14405/"));
    EXPECT_EQ(y26.Pit36Version, QStringLiteral("3-1E"));
    EXPECT_EQ(y26.Pit36L, QStringLiteral("http://crd.gov.pl/wzor/2026/09/17/14379/"));
    EXPECT_EQ(y26.Pit28, QStringLiteral("http://crd.gov.pl/wzor/2026/09/14/14369/"));
    EXPECT_EQ(y26.Pit28Variant, QStringLiteral("28"));
    EXPECT_EQ(y26.PitO36LX, QStringLiteral("http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2026/08/24/eD/PITO36LX/"));
    EXPECT_EQ(y26.PitIPVersion, QStringLiteral("2-0E"));
    EXPECT_TRUE(y26.DonationRecipientId);
    EXPECT_EQ(y27.Pit36, y26.Pit36);
    EXPECT_EQ(PitCommonTypesNamespace(),
              QStringLiteral("http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/09/13/eD/DefinicjeTypy/"));
}

// The built-in namespaces against the targetNamespace of the official XSDs the
// writers are made for, once those files are in the tree.
TEST(PitReturnSchemas, ForYearMatchesTheShippedSchemas)
{
    static const QRegularExpression target(QStringLiteral("targetNamespace=\"([^\"]+)\""));
    // Counts real comparisons, so that a run without any schema file is reported as skipped rather
    // than passed.
    int compared = 0;
    for (const QString& code : {QStringLiteral("PIT-36"), QStringLiteral("PIT-36L"), QStringLiteral("PIT-28")}) {
        const QStringList files = TPitReturnBuilder::SchemaFiles(code);
        const int years[] = {2025, 2026};
        // The index ties files[i] to years[i]; changing the order in SchemaFiles would compare a
        // file with the wrong year's namespace.
        for (int i = 0; i < 2; ++i) {
            const QString path = SchemasPath(QStringLiteral("edek/") + files[i]);
            if (!QFileInfo::exists(path))
                continue;
            const auto s = TPitReturnSchemas::ForYear(years[i]);
            const QString want = code == u"PIT-36L" ? s.Pit36L : (code == u"PIT-28" ? s.Pit28 : s.Pit36);
            EXPECT_EQ(target.match(ReadSchemaText(QStringLiteral("edek/") + files[i])).captured(1), want) << path.toStdString();
            ++compared;
        }
    }
    if (compared == 0)
        GTEST_SKIP() << "the PIT XSDs are not in schemas/edek yet: the namespaces are tested against the table only";
}

TEST(PitXmlWriter, NewWriterHoldsTheDeclarationLine)
{
    TPitXmlWriter w;
    EXPECT_EQ(w.Text(), Declaration);
}

TEST(PitXmlWriter, RootElementAndCloseByteForByte)
{
    TPitXmlWriter w;
    // The attribute text is placed right behind the element name, so it has to bring its own
    // leading space.
    w.Open(QStringLiteral("Deklaracja"), QStringLiteral(" xmlns=\"http://x/\""));
    w.Open(QStringLiteral("Naglowek"));
    w.Element(QStringLiteral("KodFormularza"), QStringLiteral("PIT-36"), QStringLiteral(" kodSystemowy=\"PIT-36 (32)\""));
    // An empty value still gives an opening and a closing tag on one line, not a self-closing tag.
    w.Element(QStringLiteral("Pusty"), QString());
    w.Close();
    w.Close();
    const QString want = Declaration + QStringLiteral("<Deklaracja xmlns=\"http://x/\">\r\n"
                                                      "  <Naglowek>\r\n"
                                                      "    <KodFormularza kodSystemowy=\"PIT-36 (32)\">PIT-36</KodFormularza>\r\n"
                                                      "    <Pusty></Pusty>\r\n"
                                                      "  </Naglowek>\r\n"
                                                      "</Deklaracja>\r\n");
    EXPECT_EQ(w.Text(), want);
    // libxml2 reads the text as a well-formed document.
    const QByteArray utf8 = w.Text().toUtf8();
    xmlDocPtr doc = xmlReadMemory(utf8.constData(), int(utf8.size()), "pit.xml", nullptr, XML_PARSE_NONET);
    EXPECT_NE(doc, nullptr);
    xmlFreeDoc(doc);
}

TEST(PitXmlWriter, EscapesFourEntitiesAgainEveryTime)
{
    // The ampersand has to be replaced before the other characters, or "<" would end as
    // "&amp;lt;". Text that already looks escaped is escaped again, and the apostrophe stays as it
    // is.
    const std::pair<const char*, const char*> cases[] = {
        {"A & B <\"x\"> it's", "A &amp; B &lt;&quot;x&quot;&gt; it's"},
        {"&amp;", "&amp;amp;"},
        {"Łódź", "Łódź"},
    };
    for (const auto& [in, want] : cases)
        EXPECT_EQ(TPitXmlWriter::Escape(U8(in)), U8(want)) << in;
    TPitXmlWriter w;
    // Element escapes its value itself, so callers pass raw text; escaping beforehand would double
    // the entities.
    w.Element(QStringLiteral("N"), U8("Kowalski & Syn"));
    EXPECT_EQ(w.Text(), Declaration + QStringLiteral("<N>Kowalski &amp; Syn</N>\r\n"));
}

TEST(PitXmlWriter, RefusesUnbalancedDocuments)
{
    TPitXmlWriter w;
    w.Open(QStringLiteral("A"));
    // Text refuses while an element is open and names the innermost one, first A and then B. The
    // refusal leaves the writer usable: after two Close calls the same object gives the whole
    // document.
    EXPECT_EQ(Raised<EPitXmlError>([&] { (void)w.Text(); }), U8("Niezamknięty element XML: A"));
    w.Open(QStringLiteral("B"));
    EXPECT_EQ(Raised<EPitXmlError>([&] { (void)w.Text(); }), U8("Niezamknięty element XML: B"));
    w.Close();
    w.Close();
    EXPECT_EQ(w.Text(), Declaration + QStringLiteral("<A>\r\n  <B>\r\n  </B>\r\n</A>\r\n"));
    // Raised returns "(nic)" when nothing is thrown, so this asks only that a surplus Close raises
    // the error, whatever its text.
    EXPECT_NE(Raised<EPitXmlError>([&] { w.Close(); }), QStringLiteral("(nic)"));
}

TEST(PitXmlWriter, Formatters)
{
    const std::pair<const char*, const char*> amounts[] = {
        {"0", "0.00"}, {"7", "7.00"}, {"1234.5", "1234.50"}, {"-0.5", "-0.50"}, {"1234567.891", "1234567.89"}};
    for (const auto& [in, want] : amounts) {
        EXPECT_EQ(PitAmountText(Amount(in)), QString::fromLatin1(want)) << in;
        EXPECT_EQ(PitPercentText(Amount(in)), QString::fromLatin1(want)) << in;
    }
    // Halves go away from zero, so 0.50 gives 1 and -0.50 gives -1. A negative amount that rounds
    // to nothing is written "0", without a minus sign.
    const std::pair<const char*, const char*> wholes[] = {
        {"0.49", "0"}, {"0.50", "1"}, {"-0.50", "-1"}, {"1234.50", "1235"}, {"-0.49", "0"}};
    for (const auto& [in, want] : wholes)
        EXPECT_EQ(PitWholeAmountText(Amount(in)), QString::fromLatin1(want)) << in;
    // Halves of a grosz also go away from zero: 2.345 gives 2.35, where rounding to the even digit
    // would give 2.34.
    const std::pair<const char*, const char*> grosze[] = {
        {"0.005", "0.01"}, {"-0.005", "-0.01"}, {"0.0049", "0"}, {"2.345", "2.35"}, {"-2.3449", "-2.34"}};
    for (const auto& [in, want] : grosze)
        EXPECT_EQ(PitRoundGrosz(Amount(in)), Amount(want)) << in;
    // The last character is an Arabic-Indic digit three. It is dropped, so only the digits 0 to 9
    // count and a general Unicode digit test would not do.
    EXPECT_EQ(PitDigitsOnly(U8("526-025-09-95 ٣")), QStringLiteral("5260250995"));
}

} // namespace vendaro::test
