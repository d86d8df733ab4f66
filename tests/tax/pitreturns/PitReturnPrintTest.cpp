// The control print of a PIT return: descriptions and types read from a small
// STAND-IN schema pair in a real schema store (the official XSDs are not in the
// program's tree), the known types' forms, the sections and their failures.
#include "core/schemas/XmlSchemaRepository.h"
#include "masterdata/owners/TaxOffices.h"
#include "support/Raised.h"
#include "support/TestSupport.h"
#include "tax/pitreturns/PitReturnPrint.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

QString U8(const char* text) { return QString::fromUtf8(text); }

const char* const kNs = "http://crd.gov.pl/wzor/test/PIT-36/";
const char* const kEtd = "http://crd.gov.pl/xml/schematy/test/etd/";

// A non-empty structure makes the file a main schema, with a form code and a validity of one year.
// Without one, the file has a name and content alone, as a shared types file that another schema
// imports.
TXmlSchemaFile SchemaFile(const char* name, const QString& content, const char* structure = "")
{
    TXmlSchemaFile f;
    f.FileName = QString::fromLatin1(name);
    f.Structure = QString::fromLatin1(structure);
    f.Code = f.Structure.isEmpty() ? QString() : QStringLiteral("PIT-36 (32)");
    f.Content = content;
    if (!f.Structure.isEmpty()) {
        f.ValidFrom = QDate(2025, 1, 1);
        f.ValidTo = QDate(2025, 12, 31);
    }
    return f;
}

// STAND-IN schemas, not the official ones: only what the print reads.
QString TypesSchema()
{
    // The target namespace is the same constant that MainSchema and Return bind to the prefix etd,
    // so "etd:TKwota2" there means the type declared here. TUdzial, TData and TWybor1 are used by
    // the main schema but declared in neither text, so the print has to know them by name.
    return U8("<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"") + kEtd +
           U8("\">"
              "<xsd:simpleType name=\"TKwota2\"><xsd:restriction base=\"xsd:decimal\"/></xsd:simpleType>"
              "<xsd:simpleType name=\"TKwotaC\"><xsd:restriction base=\"xsd:integer\"/></xsd:simpleType>"
              "</xsd:schema>");
}

// Each position covers one way of finding a description or a type: a type from the imported file,
// a type derived twice, a position nested in a group, one without its own documentation, an
// anonymous restriction, and P_29 declared again under another parent with another type. Changing
// a name or a text here changes the rows expected below.
QString MainSchema()
{
    QString chain;
    // T0 <- T1 <- ... <- T11 <- TKwota2: more than ten steps.
    for (int i = 0; i <= 11; ++i)
        chain += QStringLiteral("<xsd:simpleType name=\"T%1\"><xsd:restriction base=\"%2\"/></xsd:simpleType>")
                     .arg(i)
                     .arg(i == 11 ? QStringLiteral("etd:TKwota2") : QStringLiteral("T%1").arg(i + 1));
    // The last part of the import's schemaLocation, Typy.xsd, has to equal the file name given to
    // the store in SetUp: the message for an absent import names the schema by it.
    return U8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- STAND-IN for tests -->\n"
              "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:etd=\"") +
           kEtd + U8("\" targetNamespace=\"") + kNs +
           U8("\" elementFormDefault=\"qualified\">"
              "<xsd:import namespace=\"") +
           kEtd +
           U8("\" schemaLocation=\"http://crd.gov.pl/xml/schematy/test/Typy.xsd\"/>"
              "<xsd:simpleType name=\"TKwotaPodatku\"><xsd:restriction base=\"etd:TKwota2\"/></xsd:simpleType>"
              "<xsd:simpleType name=\"TKwotaPodatku2\"><xsd:restriction base=\"TKwotaPodatku\"/></xsd:simpleType>") +
           chain +
           U8("<xsd:element name=\"Deklaracja\"><xsd:complexType><xsd:sequence>"
              "<xsd:element name=\"PozycjeSzczegolowe\"><xsd:complexType><xsd:sequence>"
              "<xsd:annotation><xsd:documentation>Dochody</xsd:documentation></xsd:annotation>"
              "<xsd:element name=\"P_29\" type=\"etd:TKwotaC\"><xsd:annotation><xsd:documentation>  Dochód\n"
              "    ze źródła </xsd:documentation></xsd:annotation></xsd:element>"
              "<xsd:element name=\"P_30\" type=\"TKwotaPodatku2\"><xsd:annotation><xsd:documentation>Dochody razem"
              "</xsd:documentation></xsd:annotation></xsd:element>"
              "<xsd:element name=\"P_C\"><xsd:complexType><xsd:sequence>"
              "<xsd:element name=\"P_C1\" type=\"etd:TUdzial\"><xsd:annotation><xsd:documentation>Udział"
              "</xsd:documentation></xsd:annotation></xsd:element>"
              "</xsd:sequence></xsd:complexType></xsd:element>"
              "<xsd:element name=\"P_40\" type=\"etd:TData\"/>"
              "<xsd:element name=\"P_41\" type=\"etd:TWybor1\"/>"
              "<xsd:element name=\"P_42\" type=\"etd:TKwota2\"/>"
              "<xsd:element name=\"P_50\" type=\"T0\"/>"
              "<xsd:element name=\"P_51\"><xsd:simpleType><xsd:restriction base=\"etd:TKwotaC\"/></xsd:simpleType>"
              "</xsd:element>"
              "</xsd:sequence></xsd:complexType></xsd:element>"
              "<xsd:element name=\"Inne\"><xsd:complexType><xsd:sequence>"
              "<xsd:element name=\"P_29\" type=\"xsd:string\"><xsd:annotation><xsd:documentation>Drugi"
              "</xsd:documentation></xsd:annotation></xsd:element>"
              "</xsd:sequence></xsd:complexType></xsd:element>"
              "</xsd:sequence></xsd:complexType></xsd:element></xsd:schema>");
}

// The return uses both namespaces, with the header, person, positions and two attachments in one
// text. The flag swaps a Polish address for a foreign one that has just a country code.
QString Return(bool withAddress = true)
{
    // The text starts with a byte order mark and declares UTF-8 although it is already a decoded
    // QString; the print has to accept both. P_42 holds letters in an amount position and P_99 is
    // in no schema, so both test the fallbacks.
    return QString(QChar(0xFEFF)) + U8("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Deklaracja xmlns=\"") + kNs +
           U8("\" xmlns:etd=\"") + kEtd +
           U8("\"><Naglowek><KodFormularza kodSystemowy=\"PIT-36 (32)\">PIT-36</KodFormularza>"
              "<WariantFormularza>32</WariantFormularza><CelZlozenia poz=\"P_6\">2</CelZlozenia><Rok>2025</Rok>"
              "<KodUrzedu>1206</KodUrzedu></Naglowek>"
              "<Podmiot1><OsobaFizyczna><etd:NIP>5260250995</etd:NIP><etd:ImiePierwsze>Anna</etd:ImiePierwsze>"
              "<etd:Nazwisko>Nowak</etd:Nazwisko><etd:DataUrodzenia>1980-05-17</etd:DataUrodzenia></OsobaFizyczna>") +
           (withAddress ? U8("<AdresZamieszkania><etd:AdresPol><etd:Wojewodztwo>MAŁOPOLSKIE</etd:Wojewodztwo>"
                             "<etd:Powiat>Kraków</etd:Powiat><etd:Gmina>Kraków</etd:Gmina><etd:Ulica>Długa</etd:Ulica>"
                             "<etd:NrDomu>5</etd:NrDomu><etd:NrLokalu>12</etd:NrLokalu>"
                             "<etd:Miejscowosc>Kraków</etd:Miejscowosc><etd:KodPocztowy>31-147</etd:KodPocztowy>"
                             "</etd:AdresPol></AdresZamieszkania>")
                        : U8("<AdresZamieszkania><etd:AdresZagr><etd:KodKraju>DE</etd:KodKraju></etd:AdresZagr>"
                             "</AdresZamieszkania>")) +
           U8("</Podmiot1><PozycjeSzczegolowe><P_29>12345</P_29><P_30>1234.5</P_30><P_C><P_C1>50.00</P_C1></P_C>"
              "<P_40>2025-04-30</P_40><P_41>1</P_41><P_42>abc</P_42><P_50>100.5</P_50><P_51>7000</P_51>"
              "<P_99>x</P_99></PozycjeSzczegolowe>"
              "<Zalaczniki><Zalacznik_B><Naglowek><KodFormularza>PIT/B</KodFormularza>"
              "<WariantFormularza>24</WariantFormularza></Naglowek><PozycjeSzczegolowe><P_1>5</P_1>"
              "</PozycjeSzczegolowe></Zalacznik_B><Zalacznik_X><PozycjeSzczegolowe><P_2>y</P_2></PozycjeSzczegolowe>"
              "</Zalacznik_X></Zalaczniki></Deklaracja>");
}

// Each test gets a database of its own with the main schema and its import stored. Print then runs
// the whole path: find the schema by structure and date, load its import, read the return and
// build the document.
class PitReturnPrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The office's caption comes from the code list the program carries, as at the start.
        RegisterBuiltInTaxOfficeSchema();
        // The repository is given the address of the connection, and CreateSchema has to come
        // before AddMissing, which writes into the tables.
        Store = std::make_unique<TXmlSchemaRepository>(&Db.Connection());
        Store->CreateSchema();
        Store->AddMissing({SchemaFile("PIT-36_32.xsd", MainSchema(), "PIT-36"), SchemaFile("Typy.xsd", TypesSchema())});
    }
    TPrintDocument Print(const QString& xml)
    {
        // The structure and the date have to agree with what SchemaFile stored. Another year finds
        // no schema, as the failure test shows.
        return PitReturnPrintDocument(xml, U8("PIT-36"), QDate(2025, 1, 1), Store.get(), U8("Anna Nowak - Kowalski"));
    }

    // Declared before Store so that it is destroyed after it: members go in reverse order, and the
    // repository points to this database's connection.
    TTempDatabase Db;
    std::unique_ptr<TXmlSchemaRepository> Store;
};

// Joining the cells puts number, description and value into one string, so a failed comparison
// shows the whole row and the order of the rows is checked too.
QStringList Rows(const TPrintSection& section)
{
    QStringList rows;
    for (const TPrintRow& r : section.Rows)
        rows << r.Cells.join(u'|');
    return rows;
}

QStringList Pairs(const TPrintSection& section)
{
    QStringList pairs;
    for (const TPrintPair& p : section.Pairs)
        pairs << p.Caption + u'=' + p.Value;
    return pairs;
}

// One return is printed and checked from the title down to the attachments, so this test also
// fixes the order of sections, pairs and rows.
TEST_F(PitReturnPrintTest, PositionsDescribedByTheSchemas)
{
    const TPrintDocument doc = Print(Return());
    // An empty text from Validate means that it found nothing wrong with the document.
    EXPECT_EQ(doc.Validate(), QString());
    EXPECT_EQ(doc.Title, U8("Zeznanie PIT-36 (32) za 2025 r."));
    EXPECT_EQ(doc.Subtitle, U8("Anna Nowak - Kowalski"));
    EXPECT_FALSE(doc.Landscape);
    // One section is for the return itself and one for each of the two attachments.
    ASSERT_EQ(doc.Sections.size(), 3);
    const TPrintSection& main = doc.Sections[0];
    EXPECT_EQ(main.Title, U8("PIT-36 (32) - 2025 r."));
    // The office caption is computed with the same function the program uses, so a changed code
    // list does not break the test. The purpose code 2 prints as a correction, and the birth date
    // gets dots instead of hyphens.
    EXPECT_EQ(Pairs(main),
              (QStringList{U8("Urząd skarbowy=") + TaxOfficeDisplayText(U8("1206")), U8("Cel złożenia=korekta zeznania"),
                           U8("NIP=5260250995"), U8("Podatnik=Anna Nowak"), U8("Data urodzenia=1980.05.17"),
                           U8("Adres zamieszkania=Długa 5/12, 31-147 Kraków"),
                           U8("Gmina, powiat, województwo=Kraków, Kraków, MAŁOPOLSKIE")}));
    ASSERT_EQ(main.Columns.size(), 3);
    EXPECT_EQ(main.Columns[0].Caption, U8("Poz."));
    // The three widths, 9, 68 and 23, add up to 100.
    EXPECT_EQ(main.Columns[0].Width, 9);
    EXPECT_EQ(main.Columns[0].Align, paRight);
    EXPECT_EQ(main.Columns[1].Width, 68);
    EXPECT_EQ(main.Columns[2].Caption, U8("Wartość"));
    EXPECT_EQ(main.Columns[2].Width, 23);
    // Rows follow the order of the XML, and the group P_C gives no row of its own. The group's
    // text "Dochody" is put before "Dochód ze źródła", but not before "Dochody razem", which
    // already begins with it. A position without documentation prints the group's text alone. The
    // second P_29 is a plain string described "Drugi"; had it won, the row would have kept 12345
    // ungrouped.
    EXPECT_EQ(Rows(main), (QStringList{
                              U8("29|Dochody - Dochód ze źródła|12 345"), // the first declaration wins
                              U8("30|Dochody razem|1 234,50"),            // derived twice from TKwota2
                              U8("1|Udział|50,00%"),                      // "P_C1" under "P_C"
                              U8("40|Dochody|2025.04.30"),
                              U8("41|Dochody|tak"),
                              U8("42|Dochody|abc"),                       // no amount: unchanged
                              U8("50|Dochody|100.5"),                     // a chain beyond ten steps
                              U8("51|Dochody|7 000"),                     // the type of a nested restriction
                              U8("99|P_99|x"),                            // not declared
                          }));
    EXPECT_TRUE(main.Notes.startsWith(U8("Wydruk kontrolny pliku XML zeznania")));
    // The title takes form and variant from the attachment's own header. The second attachment has
    // no header, so its element name stands in the title instead.
    EXPECT_EQ(doc.Sections[1].Title, U8("Załącznik PIT/B (24)"));
    // The main schema does not declare the attachment's P_1, so its name serves as the description
    // and its value stays as written.
    EXPECT_EQ(Rows(doc.Sections[1]), QStringList{U8("1|P_1|5")});
    EXPECT_EQ(doc.Sections[2].Title, U8("Załącznik Zalacznik_X"));
    EXPECT_EQ(doc.Sections[2].Notes, QString());

    // A foreign address prints no address pairs.
    EXPECT_EQ(Pairs(Print(Return(false)).Sections[0]).size(), 5);
}

TEST_F(PitReturnPrintTest, KnownTypesAndValues)
{
    // The schemas are passed straight to the reader, without the store, so type lookup is tested
    // apart from finding files. Here the main schema has no structure, code or validity, and the
    // lookup works without them.
    const TPitSchemaDocs docs({SchemaFile("PIT-36_32.xsd", MainSchema()), SchemaFile("Typy.xsd", TypesSchema())});
    // Two steps lead there: TKwotaPodatku2 restricts TKwotaPodatku, which restricts TKwota2.
    EXPECT_EQ(docs.KnownType(U8("TKwotaPodatku2")), U8("TKwota2"));
    // Case is ignored in the lookup, but the name comes back in its proper spelling.
    EXPECT_EQ(docs.KnownType(U8("tkwotac")), U8("TKwotaC"));
    // The walk stops after ten steps and returns the type reached, here T10, so a long or circular
    // chain cannot hold it up. T3 needs nine steps and still arrives at TKwota2.
    EXPECT_EQ(docs.KnownType(U8("T0")), U8("T10"));
    EXPECT_EQ(docs.KnownType(U8("T3")), U8("TKwota2"));
    EXPECT_EQ(docs.KnownType(U8("Nieznany")), U8("Nieznany"));
    TPitSchemaItem item;
    // A failed Find leaves the item without a description, which lets the caller fall back to the
    // element name.
    EXPECT_FALSE(docs.Find(QString::fromLatin1(kNs), U8("P_99"), item));
    EXPECT_EQ(item.Description, QString());
    struct TCase {
        const char* Value;
        const char* Type;
        const char* Printed;
    };
    // A value that does not fit its type's format is returned unchanged, so the paper shows what
    // the file holds: "12.5" is no whole amount, "1,5" has a comma, and "2025-4-30" lacks a digit
    // in the month. The format is checked but not the range, as a negative number passes for
    // TKwotaCNieujemna. A percentage keeps the decimals it came with: 50.00 gives 50,00% and 19
    // gives 19%.
    for (const TCase& c : std::vector<TCase>{{"12345", "TKwotaC", "12 345"},
                                             {"-12345", "TKwotaCNieujemna", "-12 345"},
                                             {"12.5", "TKwotaC", "12.5"},
                                             {"1234.5", "TKwota2", "1 234,50"},
                                             {"1234567.89", "TKwota2Nieujemna", "1 234 567,89"},
                                             {"1,5", "TKwota2", "1,5"},
                                             {"50.00", "TUdzial", "50,00%"},
                                             {"19", "TProcentowy", "19%"},
                                             {"pół", "TProcentowy", "pół"},
                                             {"2025-04-30", "TData", "2025.04.30"},
                                             {"2025-4-30", "TData", "2025-4-30"},
                                             {"1", "TWybor1", "tak"},
                                             {"2", "TWybor1", "2"},
                                             {"2025-04-30", "xsd:string", "2025-04-30"}})
        EXPECT_EQ(PitPrintValue(U8(c.Value), U8(c.Type)), U8(c.Printed)) << c.Value << " " << c.Type;
}

TEST_F(PitReturnPrintTest, Failures)
{
    // A null store is reported with the same message as a schema that is not found, not by a
    // crash.
    EXPECT_EQ(Raised<EPitReturnPrintError>([] {
                  PitReturnPrintDocument(U8("<a/>"), U8("PIT-36"), QDate(2025, 1, 1), nullptr, QString());
              }),
              U8("Brak schematu PIT-36 z dnia 01.01.2025 - opisy pozycji wydruku są w schemacie MF."));
    EXPECT_EQ(Raised<EPitReturnPrintError>([&] {
                  PitReturnPrintDocument(Return(), U8("PIT-36"), QDate(2024, 1, 1), Store.get(), QString());
              }),
              U8("Brak schematu PIT-36 z dnia 01.01.2024 - opisy pozycji wydruku są w schemacie MF."));
    // Just the beginning is compared, since the rest of the message is the parser's own text.
    EXPECT_TRUE(Raised<EPitReturnPrintError>([&] { Print(U8("<Deklaracja><a></Deklaracja>")); })
                    .startsWith(U8("Plik zeznania nie jest poprawnym XML: ")));
    // This XML is well formed, yet it is refused because it declares an entity in a document type.
    EXPECT_TRUE(Raised<EPitReturnPrintError>([&] { Print(U8("<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>")); })
                    .startsWith(U8("Plik zeznania nie jest poprawnym XML: ")));
    // The constructor parses at once, so a broken schema raises there, and the message names the
    // file at fault.
    EXPECT_TRUE(Raised<EPitReturnPrintError>([] { TPitSchemaDocs({SchemaFile("Zly.xsd", U8("<xsd:schema"))}); })
                    .startsWith(U8("Nie można wczytać schematu Zly.xsd: ")));

    // A schema the main one uses is missing from the store.
    TTempDatabase other;
    TXmlSchemaRepository alone(&other.Connection());
    alone.CreateSchema();
    alone.AddMissing({SchemaFile("PIT-36_32.xsd", MainSchema(), "PIT-36")});
    EXPECT_EQ(Raised<Exception>([&] {
                  PitReturnPrintDocument(Return(), U8("PIT-36"), QDate(2025, 1, 1), &alone, QString());
              }),
              U8("Brak schematu Typy.xsd potrzebnego do PIT-36_32.xsd."));
}

} // namespace
} // namespace vendaro::test
