// The JPK_PKPIR(3) and JPK_EWP(4) files: the check of a request, golden files
// byte for byte (valid against the program's copies of the official schemas)
// and the edge cases of the layout.
#include "ledger/jpk/JpkIncome.h"
#include "support/JpkFileTestSupport.h"

#include <functional>

namespace vendaro::test {
namespace {

// PersonYear starts from this taxpayer and CheckInOrder breaks one thing at a time in it, so it
// has to pass the check as it stands. The blanks round the first name go through the builder into
// the golden file.
TJpkIncomeTaxpayer Person()
{
    TJpkIncomeTaxpayer t;
    t.Nip = U("7740001454");
    t.FirstName = U(" Anna ");
    t.LastName = U("Nowak-Wiśniewska");
    t.BirthDate = QDate(1985, 11, 3);
    t.Email = U("anna.nowak@poczta.pl");
    t.Phone = U("+48 601 200 300");
    return t;
}

// First name, last name and birth date stay unset: the check asks a company for its full name and
// NIP instead.
TJpkIncomeTaxpayer Company()
{
    TJpkIncomeTaxpayer t;
    t.IsCompany = true;
    t.FullName = U("Kowalski i Wspólnicy spółka jawna");
    t.Nip = U("5261040828");
    t.Email = U("biuro@kowalski.pl");
    return t;
}

// The date is the event date; the entry date stays unset unless the caller fills it. Pairs are
// appended as given, so two at the same rate stay two in the entry, and joining them is left to
// the builder.
TLedgerEntry Record(int ordinal, const QDate& date, const char* number, std::initializer_list<std::pair<const char*, const char*>> rates)
{
    TLedgerEntry e = NewLedgerEntry(1, lkRevenueRecord, date);
    e.OrdinalNo = ordinal;
    e.DocumentNo = U(number);
    for (const auto& [rate, amount] : rates)
        e.Rates.append(TLedgerRateAmount::Make(M(rate), M(amount)));
    return e;
}

// The entry comes without amounts. Until the caller sets one it gives no row in the file, and its
// ordinal number may then be 0.
TLedgerEntry Book(int ordinal, const QDate& date, const char* number, const char* description)
{
    TLedgerEntry e = NewLedgerEntry(1, lkBook, date);
    e.OrdinalNo = ordinal;
    e.DocumentNo = U(number);
    e.Description = U(description);
    return e;
}

TJpkIncomeRequest Request(TLedgerKind kind, const TJpkIncomeTaxpayer& taxpayer)
{
    TJpkIncomeRequest r;
    r.Kind = kind;
    r.Purpose = jipFirst;
    // A fixed creation time keeps the golden files the same on each run. It is Warsaw time, and
    // the file states UTC: in February 09:05:30 becomes 08:05:30Z.
    r.CreatedAt = QDateTime(QDate(2027, 2, 15), QTime(9, 5, 30));
    r.DateFrom = QDate(2026, 1, 1);
    r.DateTo = QDate(2026, 12, 31);
    r.TaxOfficeCode = U("1435");
    r.Taxpayer = taxpayer;
    return r;
}

// A person's revenue record of 2026: a sale with a KSeF number, an entry at
// two rates, two pairs at one rate, a foreign buyer, notes.
TJpkIncomeRequest PersonYear()
{
    TJpkIncomeRequest r = Request(lkRevenueRecord, Person());
    // With the document number empty, the check names this entry by its KSeF number, as
    // CheckInOrder expects.
    TLedgerEntry a = Record(1, QDate(2026, 1, 15), "", {{"8.5", "1200.00"}});
    a.KsefNumber = U("7740001454-20260115-0A1B2C-3D4E5F-A1");
    a.ContractorTaxId = U("pl 526-025-09-95");
    // The lower rate comes first here, while the file puts 8.5 before 3. RevenueRecordRows relies
    // on that to show that the builder sorts the rates.
    TLedgerEntry b = Record(2, QDate(2026, 2, 28), "R 2/02/2026", {{"3", "50.00"}, {"8.5", "100.00"}});
    // The entry date differs from the event date of 28 February, and the row has to show 2 March.
    b.EntryDate = QDate(2026, 3, 2);
    b.Notes = U("Sprzedaż \"detaliczna\" & usługi <serwis>");
    // Two pairs at 15 % become one row of 300.00 + 200.50 = 500.50.
    TLedgerEntry c = Record(3, QDate(2026, 6, 30), "FV 3/06/2026", {{"15", "300.00"}, {"15", "200.50"}});
    c.ContractorTaxId = U("DE 123456789");
    TLedgerEntry d = Record(4, QDate(2026, 12, 31), "FV 4/12/2026", {{"12.5", "-40.00"}});
    // The line break, the double blank and the apostrophes test how notes are put into one line
    // and written to XML.
    d.Notes = U("Korekta\r\nfaktury  FV 4/11/2026 'rabat'");
    r.Entries = {a, b, c, d};
    return r;
}

// A partnership's book of 2026 with two stocktakings inside the year.
TJpkIncomeRequest CompanyBook()
{
    TJpkIncomeRequest r = Request(lkBook, Company());
    r.Purpose = jipCorrection;
    TLedgerEntry sale = Book(1, QDate(2026, 1, 10), "FV 1/01/2026", "Sprzedaż towarów");
    sale.ContractorTaxId = U("5260250995");
    sale.ContractorName = U("Hurtownia Elektronika sp. z o.o.");
    sale.ContractorAddress = U("ul. Prosta 1, 00-001 Warszawa");
    sale.SalesRevenue = M("10000.00");
    sale.OtherRevenue = M("150.25");
    TLedgerEntry goods = Book(2, QDate(2026, 1, 12), "FZ 77/2026", "Zakup towarów handlowych");
    goods.KsefNumber = U("5213017228-20260112-ABCDEF-123456-FF");
    goods.ContractorTaxId = U("5213017228");
    goods.ContractorName = U("Dostawca S.A.");
    goods.GoodsPurchase = M("4000.00");
    goods.IncidentalCosts = M("120.00");
    // This entry has neither amounts nor an ordinal number. It gives no row and does not stop the
    // file, but with an amount the check would refuse it for the missing number.
    TLedgerEntry empty = Book(0, QDate(2026, 1, 20), "", "Zapis bez kwot");
    TLedgerEntry pay = Book(3, QDate(2026, 1, 31), "LP 01/2026", "Wynagrodzenia za styczeń");
    pay.Salaries = M("6500.00");
    pay.OtherCosts = M("1300.40");
    pay.FreeText = U(" Koszty reprezentacji ");
    pay.FreeAmount = M("250.00");
    pay.Notes = U("  zapłacono przelewem ");
    TLedgerEntry research = Book(4, QDate(2026, 2, 3), "WB 2/2026", "Prace rozwojowe");
    research.ResearchDescription = U("Prototyp urządzenia");
    research.ResearchAmount = M("2100.00");
    r.Entries = {sale, goods, empty, pay, research};
    // The totals are taken from r.Entries, so the entries have to be set first. The result is a
    // snapshot: a test that replaces the entries later keeps this income unless it computes it
    // again.
    r.Income = TLedgerIncome::Compute(TLedgerTotals::FromEntries(r.Entries), M("15000.00"), true, M("17250.50"));
    r.Inventories = {{QDate(2026, 5, 31), M("12000.00")}, {QDate(2026, 9, 30), M("9800.75")}};
    return r;
}

class JpkIncome : public ::testing::Test {
protected:
    // The creation time is turned from local time into UTC, so the expected texts hold just in the
    // Warsaw zone, whatever the zone of the machine.
    TWarsawZone Zone;
};

TEST_F(JpkIncome, CodesAndCaptions)
{
    TJpkIncomeRequest r;
    r.Kind = lkBook;
    EXPECT_EQ(r.FormCode(), U("JPK_PKPIR"));
    EXPECT_EQ(r.SystemCode(), U("JPK_PKPIR (3)"));
    r.Kind = lkRevenueRecord;
    EXPECT_EQ(r.FormCode(), U("JPK_EWP"));
    EXPECT_EQ(r.SystemCode(), U("JPK_EWP (4)"));
    EXPECT_EQ(JpkIncomePurposeCaption(jipOnDemand), U("na żądanie organu"));
    EXPECT_EQ(JpkIncomePurposeCaption(jipFirst), U("złożenie po raz pierwszy"));
    EXPECT_EQ(JpkIncomePurposeCaption(jipCorrection), U("korekta"));
    // A value outside the enumeration gets the caption of the on-demand purpose and not an empty
    // text.
    EXPECT_EQ(JpkIncomePurposeCaption(TJpkIncomePurpose(7)), U("na żądanie organu"));
    // The empty text for 2 % marks a rate that the form does not list; the check refuses an entry
    // with an amount at such a rate.
    const char* rates[][2] = {{"17", "17"}, {"15", "15"}, {"14", "14"},  {"12.5", "12.5"}, {"12", "12"},
                              {"10", "10"}, {"8.5", "8.5"}, {"5.5", "5.5"}, {"3", "3"},       {"2", ""}};
    for (const auto& [rate, text] : rates)
        EXPECT_EQ(JpkIncomeRateText(M(rate)), U(text)) << rate;
    EXPECT_EQ(TJpkIncomeBuilder::FileName(PersonYear()), U("JPK_EWP_7740001454_2026-01-01_2026-12-31.xml"));
}

// The namespaces the files declare are those of the official schemas.
TEST_F(JpkIncome, NamespacesAreTheOfficialSchemas)
{
    for (TLedgerKind kind : {lkBook, lkRevenueRecord}) {
        TJpkIncomeRequest r;
        r.Kind = kind;
        // The order of the paths matters: the form's own schema comes first and the schema of the
        // common types second.
        const QStringList paths = JpkIncomeSchemaPaths(kind);
        const QString schema = ReadSchemaText(paths.first());
        EXPECT_EQ(r.Namespace(), XmlSchemaTargetNamespace(schema));
        // The quotes belong to the searched text, so the code has to be a whole quoted value in
        // the schema and not a part of a longer one.
        EXPECT_TRUE(schema.contains(U("\"") + r.SystemCode() + U("\"")));
        EXPECT_EQ(XmlSchemaTargetNamespace(ReadSchemaText(paths[1])),
                  U("http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/01/05/eD/DefinicjeTypy/"));
    }
}

TEST_F(JpkIncome, GoldenFiles)
{
    const struct {
        const char* File;
        TJpkIncomeRequest Request;
    } cases[] = {{"ewp_person_2026.xml", PersonYear()}, {"pkpir_company_2026.xml", CompanyBook()}};
    for (const auto& c : cases) {
        // The same text is compared with the golden file and then checked against the schema, so a
        // golden file renewed from a wrong layout would still fail. A change to PersonYear or
        // CompanyBook needs its golden file renewed as well.
        const QString xml = TJpkIncomeBuilder::Build(c.Request);
        ExpectGolden(xml, U(c.File));
        EXPECT_EQ(SchemaProblems(xml, JpkIncomeSchemaPaths(c.Request.Kind)), QString()) << c.File;
    }
}

// The program's own road: the schemas the ledger area registers, their imports found by name.
TEST_F(JpkIncome, BuiltInSchemasValidateTheFiles)
{
    // Clearing first makes sure that the schemas found are those registered on the next line, not
    // leftovers of another test.
    ClearBuiltInSchemaFiles();
    RegisterJpkIncomeSchemas();
    TTempDir cache;
    for (const TJpkIncomeRequest& r : {PersonYear(), CompanyBook()}) {
        const TXmlSchemaValidationResult result =
            TXmlSchemaValidator::ValidateFile(TJpkIncomeBuilder::Build(r), JpkIncomeSchemaPaths(r.Kind).first().mid(4),
                                              nullptr, cache.Path(), true);
        // These are EXPECT and not ASSERT checks, so a failure still lets the test reach the
        // clearing of the schemas at its end.
        EXPECT_TRUE(result.IsValid()) << result.ErrorList().join(u'\n').toStdString();
        EXPECT_EQ(result.Schema.Code, r.SystemCode());
        EXPECT_EQ(result.Schema.Structure, r.FormCode());
    }
    ClearBuiltInSchemaFiles();
}

TEST_F(JpkIncome, CheckInOrder)
{
    using TChange = std::function<void(TJpkIncomeRequest&)>;
    // This swaps the taxpayer alone; the request stays PersonYear's revenue record with its tax
    // office. It replaces the whole taxpayer, so a case has to call it before changing one of the
    // fields.
    const auto company = [](TJpkIncomeRequest& r) { r.Taxpayer = Company(); };
    // Each change is applied to a fresh, valid request. The start date of 2027-01-01 is refused
    // because the period still ends on 2026-12-31, and 2025-12-31 is one day before both forms
    // come into force.
    const struct {
        const char* Message;
        TChange Change;
    } cases[] = {
        {"Podaj okres pliku (data początkowa nie późniejsza niż końcowa).", [](TJpkIncomeRequest& r) { r.DateFrom = QDate(); }},
        {"Podaj okres pliku (data początkowa nie późniejsza niż końcowa).",
         [](TJpkIncomeRequest& r) { r.DateFrom = QDate(2027, 1, 1); }},
        {"JPK_EWP (4) obowiązuje od 1 stycznia 2026 r. - okres pliku zaczyna się wcześniej.",
         [](TJpkIncomeRequest& r) { r.DateFrom = QDate(2025, 12, 31); }},
        {"JPK_PKPIR (3) obowiązuje od 1 stycznia 2026 r. - okres pliku zaczyna się wcześniej.",
         [](TJpkIncomeRequest& r) {
             // The book replaces the whole request, so the date is set after it.
             r = CompanyBook();
             r.DateFrom = QDate(2025, 12, 31);
         }},
        {"Wpisz kod urzędu skarbowego podatnika (4 cyfry) w danych właściciela.",
         [](TJpkIncomeRequest& r) { r.TaxOfficeCode = U("14350"); }},
        {"Wpisz kod urzędu skarbowego spółki (4 cyfry) w ustawieniach VAT firmy.",
         [&](TJpkIncomeRequest& r) {
             company(r);
             r.TaxOfficeCode = QString();
         }},
        {"Podatnik nie ma NIP (10 cyfr) - uzupełnij dane właściciela.", [](TJpkIncomeRequest& r) { r.Taxpayer.Nip = U("774000145"); }},
        {"Spółka nie ma NIP (10 cyfr) - uzupełnij dane firmy.",
         [&](TJpkIncomeRequest& r) {
             company(r);
             // Ten digits with dashes between them are refused: the check takes the NIP as it
             // stands and does not strip it.
             r.Taxpayer.Nip = U("526-104-08-28");
         }},
        {"Podaj pełną nazwę spółki w danych firmy.",
         [&](TJpkIncomeRequest& r) {
             company(r);
             r.Taxpayer.FullName = U("  ");
         }},
        {"Podaj imię i nazwisko podatnika.", [](TJpkIncomeRequest& r) { r.Taxpayer.LastName = U(" "); }},
        {"Podaj datę urodzenia podatnika (wymagana w JPK) - w danych właściciela.",
         [](TJpkIncomeRequest& r) { r.Taxpayer.BirthDate = QDate(); }},
        {"Zapis 3 (FV 3/06/2026): stawka 2% nie występuje w słowniku stawek JPK_EWP(4) - zmień stawkę zapisu.",
         [](TJpkIncomeRequest& r) { r.Entries[2].Rates.append(TLedgerRateAmount::Make(M("2"), M("10"))); }},
        {"Zapis 7740001454-20260115-0A1B2C-3D4E5F-A1 nie ma liczby porządkowej - zaksięguj miesiąc.",
         [](TJpkIncomeRequest& r) { r.Entries[0].OrdinalNo = 0; }},
        {"Zapis FV 1/01/2026 nie ma liczby porządkowej - zaksięguj miesiąc.",
         [](TJpkIncomeRequest& r) {
             r = CompanyBook();
             r.Entries[0].OrdinalNo = 0;
         }},
        {"W okresie nie ma zapisów z kwotami - JPK_EWP wymaga co najmniej jednego wiersza.",
         [](TJpkIncomeRequest& r) { r.Entries.clear(); }},
        {"W okresie nie ma zapisów z kwotami - JPK_PKPIR wymaga co najmniej jednego wiersza.",
         [](TJpkIncomeRequest& r) {
             r = CompanyBook();
             // The first entry also lacks its ordinal number, yet the message is about missing
             // rows: entries without amounts are passed over before their number is looked at.
             r.Entries = {Book(0, QDate(2026, 1, 3), "X", "bez kwot"), Book(5, QDate(2026, 1, 4), "Y", "bez kwot")};
         }},
    };
    for (const auto& c : cases) {
        TJpkIncomeRequest r = PersonYear();
        c.Change(r);
        EXPECT_EQ(TJpkIncomeBuilder::Check(r), U(c.Message));
        // Build runs the check itself and throws, so a caller that skips Check cannot get a file
        // from a bad request.
        EXPECT_THROW(TJpkIncomeBuilder::Build(r), EJpkIncomeError) << c.Message;
    }
    // A company needs no names nor birth date; a zero amount at an unlisted
    // rate and an empty entry without an ordinal number are passed over.
    TJpkIncomeRequest r = CompanyBook();
    r.Taxpayer.FirstName.clear();
    r.Taxpayer.BirthDate = QDate();
    EXPECT_EQ(TJpkIncomeBuilder::Check(r), QString());
    r = PersonYear();
    // The same rate with an amount of 10 is refused in the table above; with zero it gives no row
    // and needs no place in the form's list of rates.
    r.Entries[0].Rates.append(TLedgerRateAmount::Make(M("2"), M("0")));
    r.Entries.append(Record(0, QDate(2026, 5, 5), "pusty", {}));
    EXPECT_EQ(TJpkIncomeBuilder::Check(r), QString());
}

// The lines of the first row element.
QStringList FirstRow(const QString& xml, const QString& row)
{
    // The builder ends its lines with CR LF and puts each element on a line of its own, which this
    // reading depends on. The opening tag has to match whole, without attributes. Reading stops at
    // the first closing tag, and a file without such a row gives an empty list.
    const QStringList lines = xml.split(U("\r\n"));
    QStringList out;
    bool inside = false;
    for (const QString& line : lines) {
        const QString t = line.trimmed();
        if (t == u'<' + row + u'>') {
            inside = true;
            continue;
        }
        if (t == U("</") + row + u'>')
            break;
        if (inside)
            out << t;
    }
    return out;
}

TEST_F(JpkIncome, BookRows)
{
    TJpkIncomeRequest r = CompanyBook();
    // The blank document number makes K_3B repeat the KSeF number, trimmed, from K_3A. The missing
    // contractor name, address and research description become "brak".
    TLedgerEntry research = Book(1, QDate(2026, 3, 1), "  ", "Badania");
    research.KsefNumber = U(" 5213017228-20260301-ABCDEF-123456-FF ");
    research.ResearchAmount = M("10.00");
    research.ContractorTaxId = U("P1234");
    r.Entries = {research};
    const QString xml = TJpkIncomeBuilder::Build(r);
    // The whole row is compared, so it also shows what is left out: no element for the country of
    // the contractor's number and none for the amounts that are zero.
    EXPECT_EQ(FirstRow(xml, U("tns:PKPIRWiersz")),
              (QStringList{U("<tns:K_1>1</tns:K_1>"), U("<tns:K_2>2026-03-01</tns:K_2>"),
                           U("<tns:K_3A>5213017228-20260301-ABCDEF-123456-FF</tns:K_3A>"),
                           U("<tns:K_3B>5213017228-20260301-ABCDEF-123456-FF</tns:K_3B>"),
                           U("<tns:K_4B>P1234</tns:K_4B>"), U("<tns:K_5A>brak</tns:K_5A>"),
                           U("<tns:K_5B>brak</tns:K_5B>"), U("<tns:K_6>Badania</tns:K_6>"),
                           U("<tns:K_16A>brak</tns:K_16A>"), U("<tns:K_16B>10.00</tns:K_16B>")}));
    // The sum comes from the rows. The income still held in the request was computed from
    // CompanyBook's own entries and does not show here.
    EXPECT_EQ(LinesWith(xml, U("tns:SumaPrzychodow")), QStringList{U("<tns:SumaPrzychodow>0.00</tns:SumaPrzychodow>")});
    EXPECT_EQ(SchemaProblems(xml, JpkIncomeSchemaPaths(lkBook)), QString());
}

TEST_F(JpkIncome, RevenueRecordRows)
{
    const QString xml = TJpkIncomeBuilder::Build(PersonYear());
    // Entry 2: two rates, 8.5 % first, one K_1; entry 3: two pairs at 15 % in one row.
    EXPECT_EQ(LinesWith(xml, U("tns:K_1")), (QStringList{U("<tns:K_1>1</tns:K_1>"), U("<tns:K_1>2</tns:K_1>"),
                                                         U("<tns:K_1>2</tns:K_1>"), U("<tns:K_1>3</tns:K_1>"),
                                                         U("<tns:K_1>4</tns:K_1>")}));
    EXPECT_EQ(LinesWith(xml, U("tns:K_9")), (QStringList{U("<tns:K_9>8.5</tns:K_9>"), U("<tns:K_9>8.5</tns:K_9>"),
                                                         U("<tns:K_9>3</tns:K_9>"), U("<tns:K_9>15</tns:K_9>"),
                                                         U("<tns:K_9>12.5</tns:K_9>")}));
    EXPECT_EQ(LinesWith(xml, U("tns:K_8")), (QStringList{U("<tns:K_8>1200.00</tns:K_8>"), U("<tns:K_8>100.00</tns:K_8>"),
                                                         U("<tns:K_8>50.00</tns:K_8>"), U("<tns:K_8>500.50</tns:K_8>"),
                                                         U("<tns:K_8>-40.00</tns:K_8>")}));
    // Four entries give five rows, as entry 2 is split by its two rates and entry 3 is joined into
    // one.
    EXPECT_EQ(LinesWith(xml, U("tns:LiczbaWierszy")), QStringList{U("<tns:LiczbaWierszy>5</tns:LiczbaWierszy>")});
    // The correction is subtracted: 1200.00 + 100.00 + 50.00 + 500.50 - 40.00 = 1810.50.
    EXPECT_EQ(LinesWith(xml, U("tns:SumaPrzychodow")), QStringList{U("<tns:SumaPrzychodow>1810.50</tns:SumaPrzychodow>")});
    // The entry date, else the event date.
    EXPECT_EQ(LinesWith(xml, U("tns:K_2"))[1], U("<tns:K_2>2026-03-02</tns:K_2>"));
    EXPECT_EQ(LinesWith(xml, U("tns:K_2"))[0], U("<tns:K_2>2026-01-15</tns:K_2>"));
}

TEST_F(JpkIncome, ContractorIds)
{
    // Two leading letters followed by a number are taken as the country and put in capitals;
    // blanks and dashes are dropped. One letter, as in P1234, stays in the number, and so does a
    // bare PL with nothing after it.
    const struct {
        const char* Id;
        const char* Country;
        const char* Number;
    } cases[] = {{"pl 123-456-78-90", "PL", "1234567890"}, {"1234567890", "", "1234567890"},
                 {"P1234", "", "P1234"},                   {"", "", ""},
                 {" de\t12 34 ", "DE", "1234"},            {"PL", "", "PL"}};
    for (const auto& c : cases) {
        TJpkIncomeRequest r = PersonYear();
        // A single row means that each of the two elements can occur at most once.
        r.Entries = {Record(1, QDate(2026, 1, 2), "FV 1", {{"17", "1"}})};
        r.Entries[0].ContractorTaxId = U(c.Id);
        const QString xml = TJpkIncomeBuilder::Build(r);
        const QStringList country = LinesWith(xml, U("tns:K_6"));
        const QStringList number = LinesWith(xml, U("tns:K_7"));
        // An empty text in the table stands for an element left out, not for one written without
        // content.
        EXPECT_EQ(country, *c.Country ? QStringList{U("<tns:K_6>") + U(c.Country) + U("</tns:K_6>")} : QStringList()) << c.Id;
        EXPECT_EQ(number, *c.Number ? QStringList{U("<tns:K_7>") + U(c.Number) + U("</tns:K_7>")} : QStringList()) << c.Id;
    }
}

TEST_F(JpkIncome, TextsContactsAndTime)
{
    TJpkIncomeRequest r = PersonYear();
    TLedgerEntry e = Record(1, QDate(2026, 1, 2), "  FV\r\n1/01   A&B<C> 'x'  ", {{"17", "1"}});
    // The escape \x07 ends at the z because z is not a hexadecimal digit; a letter from a to f
    // there would be read as part of it.
    e.Notes = U("Opis\x07z dzwonkiem\ti tabulatorem");
    r.Entries = {e, Record(2, QDate(2026, 1, 3), "", {{"17", "1"}})};
    // An address with nothing before the @ is left out of the file instead of stopping it.
    r.Taxpayer.Email = U("@poczta.pl");
    // Twenty digits are cut to the first sixteen.
    r.Taxpayer.Phone = U("12345678901234567890");
    // In July Warsaw is two hours ahead of UTC, so 10:00 is written as 08:00:00Z.
    r.CreatedAt = QDateTime(QDate(2026, 7, 1), QTime(10, 0, 0));
    QString xml = TJpkIncomeBuilder::Build(r);
    // Line breaks and runs of blanks become one blank, the markup characters are escaped and the
    // apostrophes stay. The second entry has neither a document number nor a KSeF number, so it
    // gets "brak".
    EXPECT_EQ(LinesWith(xml, U("tns:K_4")), (QStringList{U("<tns:K_4>FV 1/01 A&amp;B&lt;C&gt; 'x'</tns:K_4>"),
                                                         U("<tns:K_4>brak</tns:K_4>")}));
    // One element for two entries: an entry without notes gets no K_10 and no default text.
    EXPECT_EQ(LinesWith(xml, U("tns:K_10")), QStringList{U("<tns:K_10>Opis z dzwonkiem i tabulatorem</tns:K_10>")});
    EXPECT_TRUE(LinesWith(xml, U("tns:Email")).isEmpty());
    EXPECT_EQ(LinesWith(xml, U("tns:Telefon")), QStringList{U("<tns:Telefon>1234567890123456</tns:Telefon>")});
    EXPECT_EQ(LinesWith(xml, U("tns:DataWytworzeniaJPK")),
              QStringList{U("<tns:DataWytworzeniaJPK>2026-07-01T08:00:00Z</tns:DataWytworzeniaJPK>")});
    EXPECT_TRUE(xml.endsWith(U("</tns:JPK>\r\n")));
    // After all this tidying the file still has to fit the schema.
    EXPECT_EQ(SchemaProblems(xml, JpkIncomeSchemaPaths(lkRevenueRecord)), QString());
    r.Taxpayer.Email = U("a@poczta.pl ");
    xml = TJpkIncomeBuilder::Build(r);
    EXPECT_EQ(LinesWith(xml, U("tns:Email")), QStringList{U("<tns:Email>a@poczta.pl</tns:Email>")});
    // The text rule: control characters as blanks, blanks folded, the default, 256 characters.
    EXPECT_EQ(JpkIncomeText(U("\x01 a \x1f\x1f b\n"), U("brak")), U("a b"));
    // A text of blanks alone counts as empty and gives way to the default.
    EXPECT_EQ(JpkIncomeText(U(" \t "), U("brak")), U("brak"));
    EXPECT_EQ(JpkIncomeText(QString(300, u'x'), U("brak")).size(), 256);
}

} // namespace
} // namespace vendaro::test
