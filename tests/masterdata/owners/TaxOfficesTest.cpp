// The tax-office dictionary: the built-in code list, a newer one from the
// schema store, and the display, code and warning functions.
#include "OwnerTestSupport.h"

#include "core/schemas/BuiltInSchemas.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "masterdata/owners/OwnersModule.h"
#include "masterdata/owners/TaxOffices.h"

namespace vendaro::test {

namespace {

// Builds a small XSD with a TKodUS type from entries of the form "code|name". An entry without a
// bar gives an enumeration without a name, "|PUSTY" gives one with an empty code, and an empty
// list leaves the type without values. Entries go in unescaped, so they must not hold markup
// characters. The leading TInny type carries the code 0000, which would turn up in the results if
// a reader collected the enumerations of every type.
QString CodeList(const QStringList& entries)
{
    QString text = U("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"urn:test\">\n"
                     "<xsd:simpleType name=\"TInny\"><xsd:restriction base=\"xsd:string\">"
                     "<xsd:enumeration value=\"0000\"/></xsd:restriction></xsd:simpleType>\n"
                     "<xsd:simpleType name=\"TKodUS\"><xsd:restriction base=\"xsd:string\">\n");
    for (const QString& entry : entries) {
        const QStringList parts = entry.split(u'|');
        text += U("<xsd:enumeration value=\"") + parts[0] + U("\">");
        if (parts.size() > 1)
            text += U("<xsd:annotation><xsd:documentation>") + parts[1] + U("</xsd:documentation></xsd:annotation>");
        text += U("</xsd:enumeration>\n");
    }
    return text + U("</xsd:restriction></xsd:simpleType>\n</xsd:schema>\n");
}

// The source set here decides the origin shown by TaxOfficeListSource once the file has been
// loaded from the database.
TXmlSchemaFile File(const char* name, const QString& content)
{
    TXmlSchemaFile f;
    f.FileName = U(name);
    f.Content = content;
    f.Source = xssServer;
    return f;
}

// The tax-office dictionary is state of the whole process, while the database belongs to one test.
// Resetting before and after each test keeps a list loaded from one database from answering in the
// next test.
class TaxOfficesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterOwnersModule();
        ResetTaxOffices();
    }
    void TearDown() override { ResetTaxOffices(); }
    TTempDatabase Db;
};

TEST_F(TaxOfficesTest, TheBuiltInListComesFromTheNewestCodeListOfTheProgram)
{
    const TTaxOfficeList offices = TaxOffices();
    EXPECT_GT(offices.size(), 350);
    EXPECT_EQ(TaxOfficeListSource(), U("KodyUrzedowSkarbowych_v8-0E.xsd (schemat wbudowany w program)"));
    TXmlSchemaFile builtIn;
    EXPECT_TRUE(FindBuiltInSchemaFile(U("KodyUrzedowSkarbowych_v8-0E.xsd"), builtIn));
    EXPECT_EQ(TaxOfficeDisplayText(U(" 1471 ")), U("1471 - Pierwszy Mazowiecki Urząd Skarbowy w Warszawie"));
    EXPECT_EQ(TaxOfficeName(U("1471")), U("Pierwszy Mazowiecki Urząd Skarbowy w Warszawie"));
    EXPECT_EQ(TaxOfficeName(U("9999")), QString());
    EXPECT_EQ(TaxOfficeIndex(offices, U("0202")), 0);
    // The old item shows that filling replaces the contents: appending would give one item more
    // than there are offices.
    QStringList items{U("stare")};
    FillTaxOfficeItems(items);
    EXPECT_EQ(items.size(), offices.size());
    EXPECT_EQ(items.first(), U("0202 - Urząd Skarbowy w Bolesławcu"));
}

TEST_F(TaxOfficesTest, DisplayCodeAndWarningFunctions)
{
    struct TCase {
        const char* Input;
        const char* Display;
        const char* CodeOf;
    } cases[]{
        {"", "", ""},
        {"   ", "", ""},
        {"9999", "9999", "9999"},
        {" 3021 ", "3021 - Urząd Skarbowy Poznań-Jeżyce", "3021"},
    };
    // Text and code must survive the round trip: " 3021 " is trimmed and gains its name, and the
    // code is then cut out again. The unknown 9999 is shown as the bare code and still comes back
    // as 9999.
    for (const TCase& c : cases) {
        EXPECT_EQ(TaxOfficeDisplayText(U(c.Input)), U(c.Display)) << c.Input;
        EXPECT_EQ(TaxOfficeCodeOf(TaxOfficeDisplayText(U(c.Input))), U(c.CodeOf)) << c.Input;
    }
    EXPECT_EQ(TaxOfficeCodeOf(U("  abc ")), U("abc"));
    // Runs of spaces collapse, the part after a hyphen gets its own capital, and short words such
    // as "W" turn lower case except at the start, as the next line shows.
    EXPECT_EQ(TaxOfficeNameText(U("  URZĄD SKARBOWY  W  KĘDZIERZYNIE-KOŹLU ")), U("Urząd Skarbowy w Kędzierzynie-Koźlu"));
    EXPECT_EQ(TaxOfficeNameText(U("W POD I NAD")), U("W pod i nad"));
    // An empty text, a malformed code and a known code all stay silent; only a well-formed code
    // absent from the list is reported, here after trimming its leading space.
    EXPECT_EQ(TaxOfficeCodeWarning(U("")), QString());
    EXPECT_EQ(TaxOfficeCodeWarning(U("12a4")), QString());
    EXPECT_EQ(TaxOfficeCodeWarning(U("1471")), QString());
    EXPECT_EQ(TaxOfficeCodeWarning(U(" 9999")),
              U("Kodu urzędu skarbowego 9999 nie ma w słowniku urzędów MF (KodyUrzedowSkarbowych_v8-0E.xsd (schemat wbudowany w program)) - sprawdź kod; plik JPK i deklaracje z nieznanym kodem urzędu zostaną odrzucone."));
}

TEST_F(TaxOfficesTest, TheNewestStoredCodeListReplacesTheBuiltInOne)
{
    TXmlSchemaRepository schemas(&Db.Connection());
    EXPECT_EQ(Raised<EArgumentError>([] { LoadTaxOfficesFromSchemas(nullptr); }),
              U("Lista urzędów skarbowych wymaga repozytorium schematów XSD."));
    // With no code list stored, loading returns false and the built-in list stays in use.
    EXPECT_FALSE(LoadTaxOfficesFromSchemas(&schemas));
    EXPECT_TRUE(TaxOfficeListSource().endsWith(U(" (schemat wbudowany w program)")));

    // Versions must compare as numbers: as text "v2" would sort after "v10" and the list with 0002
    // would win. Of the repeated 9999 the first entry counts, so its name is the one expected
    // below.
    schemas.AddMissing({File("KodyUrzedowSkarbowych_v10-0E.xsd", CodeList({U("9999|URZĄD SKARBOWY W NOWYM MIEŚCIE"), U("0001|A"), U("9999|DUPLIKAT"), U("|PUSTY")})),
                        File("KodyUrzedowSkarbowych_v2-0E.xsd", CodeList({U("0002|B")}))});
    EXPECT_TRUE(TaxOfficesOutdated(&schemas));
    EXPECT_TRUE(LoadTaxOfficesFromSchemas(&schemas));
    EXPECT_FALSE(TaxOfficesOutdated(&schemas));
    EXPECT_EQ(TaxOfficeListSource(), U("KodyUrzedowSkarbowych_v10-0E.xsd (baza danych, źródło: serwer Halvo)"));
    const TTaxOfficeList offices = TaxOffices();
    ASSERT_EQ(offices.size(), 2); // without the repeated and the empty code, by code
    EXPECT_EQ(offices[0].Code, U("0001"));
    EXPECT_EQ(offices[1].Caption(), U("9999 - Urząd Skarbowy w Nowym Mieście"));
    // 1471 is in the built-in list but not in the stored one, so a warning about it proves that
    // the lists are replaced, not merged.
    EXPECT_EQ(TaxOfficeCodeWarning(U("1471")).contains(U("(KodyUrzedowSkarbowych_v10-0E.xsd (baza danych, źródło: serwer Halvo))")), true);

    // A broken newer list: the stored dictionary is emptied and the error passes on.
    schemas.AddMissing({File("KodyUrzedowSkarbowych_v11-0E.xsd", U("<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"/>"))});
    EXPECT_EQ(Raised<EXmlSchemaError>([&] { LoadTaxOfficesFromSchemas(&schemas); }),
              U("Schemat nie zawiera słownika kodów urzędów skarbowych (typ TKodUS)."));
    // After the failure the built-in list answers again, not the v10 list loaded before it.
    EXPECT_TRUE(TaxOfficeListSource().endsWith(U(" (schemat wbudowany w program)")));
    // A TKodUS type without values has its own message, distinct from that of a missing type.
    EXPECT_EQ(Raised<EXmlSchemaError>([] { ReadTaxOfficeCodeList(CodeList({})); }),
              U("Słownik kodów urzędów skarbowych (typ TKodUS) jest pusty."));
}

TEST_F(TaxOfficesTest, WithoutABuiltInListTheFunctionsSaySo)
{
    // The registered schema files are shared by the whole process, so they are kept here and put
    // back at the end; otherwise later tests would find no built-in list. The checks in between
    // are EXPECTs, which go on after a mismatch, whereas a failed ASSERT would leave the test
    // before the files are restored.
    const TXmlSchemaFiles before = BuiltInSchemaFiles();
    ClearBuiltInSchemaFiles();
    ResetTaxOffices();
    EXPECT_EQ(Raised<EXmlSchemaError>([] { TaxOffices(); }),
              U("Brak wbudowanego słownika kodów urzędów skarbowych w programie."));
    EXPECT_EQ(TaxOfficeCodeWarning(U("9999")), QString()); // nothing to compare with: no warning, no failure
    RegisterBuiltInSchemaFiles(before);
    // Each change of the registered files is followed by a reset, so that the next call works from
    // the current set.
    ResetTaxOffices();
    EXPECT_GT(TaxOffices().size(), 350);
}

} // namespace

} // namespace vendaro::test
