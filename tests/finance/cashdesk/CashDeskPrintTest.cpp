// The cash printouts as print documents, the company header and the people
// source, on records alone.
#include "finance/cashdesk/CashDeskLinks.h"
#include "finance/cashdesk/CashDeskPrint.h"
#include "masterdata/company/Company.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

// Decodes UTF-8, so the Polish letters in the expected texts compare as real characters. Amount
// can use Latin-1 because an amount holds only digits and a dot.
QString U(const char* text) { return QString::fromUtf8(text); }
Money Amount(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// The blanks around the first address line and the NIP without dashes are deliberate: the header
// test expects the line trimmed and the number grouped as 526-104-08-28.
TCompany Company()
{
    TCompany company;
    company.Id = 1;
    company.ShortName = U("Zbożex");
    company.Name = U("Zbożex Sp. z o.o.");
    company.Nip = U("5261040828");
    company.AddressLine1 = U(" ul. Polna 1 ");
    company.AddressLine2 = U("00-001 Warszawa");
    return company;
}

// The Id is set by hand because no database gives one here. Symbol and Name together make the "KG
// - Kasa główna" that the footer is expected to end with.
TCashDesk Desk(const char* currency = "PLN")
{
    TCashDesk desk = TCashDesk::New(1, QDate(2025, 1, 1));
    desk.Id = 3;
    desk.Symbol = U("KG");
    desk.Name = U("Kasa główna");
    desk.CurrencyCode = U(currency);
    return desk;
}

// Builds a document on its own desk in the given currency, so a test in another currency must also
// pass Desk with that currency to the printout. Number and category follow the kind: a receipt is
// KP and a receivable, a payment is KW and other costs.
TCashDocument Document(TCashDocumentKind kind, const char* amount, const char* currency = "PLN")
{
    TCashDocument document = TCashDocument::New(Desk(currency), kind, QDate(2025, 3, 14));
    document.Id = 10;
    document.Number = kind == cdkReceipt ? U("KP/1/2025") : U("KW/1/2025");
    document.Amount = Amount(amount);
    document.CurrencyCode = U(currency);
    document.ContractorName = U("Jan Łęcki");
    document.Category = kind == cdkReceipt ? ccReceivable : ccOtherCosts;
    document.Title = U("Zapłata");
    document.CreatedBy = U("anna");
    return document;
}

// Returns the value of the first pair with this caption. A missing pair gives "<brak>", so a
// failed comparison shows that the pair is absent and not merely empty or "-".
QString Pair(const TPrintSection& section, const char* caption)
{
    for (const TPrintPair& pair : section.Pairs)
        if (pair.Caption == U(caption))
            return pair.Value;
    return U("<brak>");
}

// Keeps the order of the pairs, so comparing the whole list checks their order on paper as well as
// their presence.
QStringList Captions(const TPrintSection& section)
{
    QStringList captions;
    for (const TPrintPair& pair : section.Pairs)
        captions << pair.Caption;
    return captions;
}

} // namespace

TEST(CashDeskPrint, TheCompanyHeaderTakesWhatIsNotBlank)
{
    EXPECT_EQ(CompanyPrintHeader(Company()), U("Zbożex Sp. z o.o., ul. Polna 1 00-001 Warszawa, NIP 526-104-08-28"));
    TCompany company = Company();
    company.Name = U("  ");
    company.Nip = U(" ");
    // A blank full name falls back to the short name, and a blank NIP takes its label and comma
    // with it.
    EXPECT_EQ(CompanyPrintHeader(company), U("Zbożex, ul. Polna 1 00-001 Warszawa"));
    // The company still has the blank name and NIP from the step above, so without an address only
    // the short name is left, with no stray commas.
    company.AddressLine1.clear();
    company.AddressLine2.clear();
    EXPECT_EQ(CompanyPrintHeader(company), U("Zbożex"));
}

TEST(CashDeskPrint, AReceiptWithSettlementsPrintsItsPairsTableAndNotes)
{
    TCashDocument document = Document(cdkReceipt, "1234.56");
    document.Notes = U(" gotówka ");
    // The two settlements add up to the document: 1000 + 234.56 = 1234.56. The total row below is
    // expected to show that same sum.
    document.Settlements = {TCashSettlement::New(cskSale, 5, U("FV/1"), Amount("1000")),
                            TCashSettlement::New(cskSale, 6, U("FV/2"), Amount("234.56"))};
    const TPrintDocument print = CashDocumentPrint(Company(), Desk(), document, U(" Ewa Nowak "));
    // Validate gives a text that is empty when the document is in order; otherwise the text itself
    // is printed with the failure.
    EXPECT_TRUE(print.Validate().isEmpty()) << print.Validate().toStdString();
    EXPECT_EQ(print.Title, U("KP - Kasa przyjmie nr KP/1/2025"));
    EXPECT_EQ(print.Subtitle, CompanyPrintHeader(Company()));
    EXPECT_FALSE(print.Landscape);
    EXPECT_EQ(print.Footer, U("Kasa gotówkowa - KG - Kasa główna"));
    // Stops the test here if the count is wrong, since the next line indexes the list.
    ASSERT_EQ(print.Sections.size(), 1);
    const TPrintSection& section = print.Sections[0];
    EXPECT_EQ(section.Title, U("Dowód kasowy KP"));
    // The brackets around the list are needed: without them the macro would take the commas inside
    // the braces as separators of its own arguments.
    EXPECT_EQ(Captions(section), (QStringList{U("Kasa"), U("Numer"), U("Data"), U("Od kogo (wpłacający)"),
                                             U("Pracownik"), U("Kategoria"), U("Tytułem"), U("Kwota"), U("Słownie")}));
    EXPECT_EQ(Pair(section, "Data"), U("2025.03.14"));
    EXPECT_EQ(Pair(section, "Pracownik"), U("Ewa Nowak"));
    EXPECT_EQ(Pair(section, "Kwota"), U("1 234,56 PLN"));
    EXPECT_EQ(Pair(section, "Słownie"), U("jeden tysiąc dwieście trzydzieści cztery złote 56/100"));
    ASSERT_EQ(section.Columns.size(), 3);
    // The currency stands in the column caption, so the cells and the total carry bare amounts
    // such as 234,56, while the "Kwota" pair has to name it.
    EXPECT_EQ(section.Columns[2].Caption, U("Kwota (PLN)"));
    EXPECT_EQ(section.Columns[0].Width, 60);
    EXPECT_EQ(section.Columns[2].Align, paRight);
    ASSERT_EQ(section.Rows.size(), 2);
    EXPECT_EQ(section.Rows[1].Cells, (QStringList{U("FV/2"), U("faktura sprzedaży"), U("234,56")}));
    ASSERT_EQ(section.Totals.size(), 1);
    EXPECT_EQ(section.Totals[0].Cells, (QStringList{U("Razem rozliczono"), QString(), U("1 234,56")}));
    const QString dots = U("....................");
    // The trimmed notes follow the author on the first line. The signature lines come after it,
    // separated by blank lines, and for a receipt the last one is for the payer and the cashier.
    EXPECT_EQ(section.Notes, U("Wystawił: anna. Uwagi: gotówka\r\n\r\nWystawił: ") + dots + U("   Sprawdził: ") +
                                 dots + U("   Zatwierdził: ") + dots + U("\r\n\r\nWpłacający: ") + dots +
                                 U("   Kasjer (przyjąłem): ") + dots);
}

TEST(CashDeskPrint, APaymentWithoutSettlementsHasNoTableAndEndsWithTheReceiver)
{
    TCashDocument document = Document(cdkPayment, "5");
    // Blank and empty fields are not all treated alike: contractor, title and author print as "-",
    // while a blank employee name passed below drops the whole "Pracownik" pair.
    document.ContractorName = U("  ");
    document.Title.clear();
    document.CreatedBy.clear();
    const TPrintDocument print = CashDocumentPrint(Company(), Desk(), document, U("  "));
    const TPrintSection& section = print.Sections[0];
    EXPECT_EQ(print.Title, U("KW - Kasa wypłaci nr KW/1/2025"));
    EXPECT_FALSE(section.HasTable());
    EXPECT_FALSE(Captions(section).contains(U("Pracownik")));
    EXPECT_EQ(Pair(section, "Komu (odbierający)"), U("-"));
    EXPECT_EQ(Pair(section, "Tytułem"), U("-"));
    // The noun follows the number: 5 gives "złotych" where 1234 in the receipt test gives "złote".
    // The grosze are printed even when they are 00.
    EXPECT_EQ(Pair(section, "Słownie"), U("pięć złotych 00/100"));
    const QStringList lines = section.Notes.split(U("\r\n"));
    EXPECT_EQ(lines.first(), U("Wystawił: -."));
    EXPECT_EQ(lines.last(), U("Odebrał (kwotę wymienioną wyżej): ....................   Kasjer (wypłaciłem): "
                              "...................."));
}

TEST(CashDeskPrint, AForeignDocumentPrintsItsRateOnlyWhenItHasOne)
{
    struct TCase {
        double Rate;
        const char* Table;
        QDate RateDate;
        const char* Expected; // null: no rate pairs
    };
    // The rate prints with four decimals, so 4.3 becomes 4,3000, followed by a date or a trimmed
    // table number. The last case has a date but a rate of 0, which leaves out both rate pairs.
    const TCase cases[] = {
        {4.3, "", QDate(2025, 3, 13), "4,3000 z dnia 2025.03.13"},
        {4.2675, " 051/A/NBP/2025 ", QDate(), "4,2675, tabela 051/A/NBP/2025"},
        {0, "", QDate(2025, 3, 13), nullptr},
    };
    for (const TCase& c : cases) {
        TCashDocument document = Document(cdkReceipt, "100", "EUR");
        document.ExchangeRate = c.Rate;
        document.RateTable = U(c.Table);
        document.RateDate = c.RateDate;
        // The section is copied, not bound by reference, because the printout it comes from is a
        // temporary destroyed at the end of this statement.
        const TPrintSection section = CashDocumentPrint(Company(), Desk("EUR"), document, QString()).Sections[0];
        EXPECT_EQ(Pair(section, "Kwota"), U("100,00 EUR"));
        // A foreign amount is followed by its currency code, not by a declined noun as with złote.
        EXPECT_EQ(Pair(section, "Słownie"), U("sto EUR 00/100"));
        if (!c.Expected) {
            EXPECT_FALSE(Captions(section).contains(U("Kurs")));
            EXPECT_FALSE(Captions(section).contains(U("Kwota w zł")));
            continue;
        }
        EXPECT_EQ(Pair(section, "Kurs"), U(c.Expected));
        // The expected value comes from the document's own AmountPln, so this ties the printout to
        // that method and fixes no rounding of its own.
        EXPECT_EQ(Pair(section, "Kwota w zł"), FormatAmount(document.AmountPln()) + U(" PLN"));
    }
}

TEST(CashDeskPrint, AReportPrintsItsLinesTotalsAndClosing)
{
    // State is not set, and the printout is expected to call such a report open.
    TCashReport report;
    report.Number = U("RK/3/2025");
    report.DateFrom = QDate(2025, 3, 1);
    report.DateTo = QDate(2025, 3, 31);
    report.OpeningBalance = Amount("100");
    report.ReceiptCount = 1;
    report.PaymentCount = 1;
    TCashDocument receipt = Document(cdkReceipt, "50");
    // With no title the line falls back to the settled invoice numbers in brackets: "(FV/1,
    // FV/2)".
    receipt.Title.clear();
    receipt.Settlements = {TCashSettlement::New(cskSale, 5, U("FV/1"), Amount("20")),
                           TCashSettlement::New(cskSale, 6, U("FV/2"), Amount("30"))};
    TCashDocument payment = Document(cdkPayment, "30.5");
    // Each line pairs a document with the balance after it: 100 + 50 = 150, then 150 - 30.5 =
    // 119.5.
    const TCashReportLines lines = {{receipt, Amount("150")}, {payment, Amount("119.5")}};
    TPrintDocument print = CashReportPrint(Company(), Desk(), report, lines);
    EXPECT_TRUE(print.Validate().isEmpty()) << print.Validate().toStdString();
    EXPECT_EQ(print.Title, U("Raport kasowy nr RK/3/2025"));
    EXPECT_TRUE(print.Landscape);
    const TPrintSection& section = print.Sections[0];
    EXPECT_EQ(section.Title, U("Raport kasowy RK/3/2025"));
    EXPECT_EQ(Pair(section, "Okres"), U("2025.03.01 - 2025.03.31"));
    EXPECT_EQ(Pair(section, "Stan raportu"), U("otwarty"));
    EXPECT_EQ(Pair(section, "Stan początkowy"), U("100,00 PLN"));
    ASSERT_EQ(section.Columns.size(), 8);
    EXPECT_EQ(section.Columns[3].Caption, U("Wpłacający / odbierający"));
    EXPECT_EQ(section.Columns[4].Width, 30);
    // The bold opening balance takes row 0, so the two documents are rows 1 and 2, which matches
    // their printed ordinals.
    ASSERT_EQ(section.Rows.size(), 3);
    EXPECT_TRUE(section.Rows[0].Bold);
    EXPECT_EQ(section.Rows[0].Cells[4], U("Stan początkowy"));
    EXPECT_EQ(section.Rows[0].Cells[7], U("100,00"));
    EXPECT_EQ(section.Rows[1].Cells, (QStringList{U("1"), U("2025.03.14"), U("KP/1/2025"), U("Jan Łęcki"),
                                                  U("(FV/1, FV/2)"), U("50,00"), QString(), U("150,00")}));
    EXPECT_EQ(section.Rows[2].Cells[0], U("2"));
    EXPECT_EQ(section.Rows[2].Cells[5], QString());
    EXPECT_EQ(section.Rows[2].Cells[6], U("30,50"));
    // Receipts and payments are summed, but the last cell is the closing balance of 119,50, not a
    // sum of the balance column.
    EXPECT_EQ(section.Totals[0].Cells, (QStringList{QString(), QString(), QString(), QString(), U("Razem"),
                                                    U("50,00"), U("30,50"), U("119,50")}));
    EXPECT_TRUE(section.Notes.startsWith(U("Dowodów: KP 1, KW 1. Stan końcowy: 119,50 PLN, słownie: sto dziewiętnaście "
                                           "złotych 50/100. Raport otwarty - dowody z okresu można jeszcze zmieniać.")));

    report.State = crsClosed;
    report.ClosedBy = U("kasjer");
    report.ClosedAt = QDateTime(QDate(2025, 4, 1), QTime(8, 5));
    // Assigning a new printout replaces the sections that the reference above points into, so the
    // check below reads print.Sections[0] afresh.
    print = CashReportPrint(Company(), Desk(), report, lines);
    EXPECT_TRUE(print.Sections[0].Notes.contains(U(" Raport zamknął kasjer 2025.04.01 08:05.\r\n\r\nSporządził "
                                                   "(kasjer): ....................   Sprawdził: ")));
}

TEST(CashDeskPeople, TheSlotIsEmptyUntilAModuleFillsIt)
{
    // Uses the company id as a person's id, so finding that id in the list proves that the
    // argument reached the source.
    class TTwo : public ICashDeskPeople {
    public:
        TCashPeople Employees(int companyId) override
        {
            TCashPeople people;
            AddCashPerson(people, CashPerson(-7, U("Jan Nowak (właściciel)")));
            AddCashPerson(people, CashPerson(companyId, U("Ewa")));
            return people;
        }
    };
    // The registration outlives a single test, so the slot is emptied first and again at the end;
    // otherwise the result would depend on which tests ran before.
    UnregisterCashDeskPeople();
    EXPECT_FALSE(HasCashDeskPeople());
    TTempDatabase db;
    TDbConnection& connection = db.Connection();
    EXPECT_TRUE(CreateCashDeskPeople(connection)->Employees(1).isEmpty());

    // A factory that returns a null pointer still counts as registered, yet the caller gets a
    // source it can call without checking for null.
    RegisterCashDeskPeople([](TDbConnection&) { return std::shared_ptr<ICashDeskPeople>(); });
    EXPECT_TRUE(HasCashDeskPeople());
    EXPECT_TRUE(CreateCashDeskPeople(connection)->Employees(1).isEmpty()) << "a factory giving nothing: an empty source";

    RegisterCashDeskPeople([](TDbConnection&) { return std::make_shared<TTwo>(); });
    const TCashPeople people = CreateCashDeskPeople(connection)->Employees(4);
    // Company 4 gives Ewa the id 4, behind the owner, so her index is 1. An unknown id gives -1
    // here, and an empty name when the name is asked for.
    EXPECT_EQ(IndexOfCashPerson(people, 4), 1);
    EXPECT_EQ(IndexOfCashPerson(people, 5), -1);
    EXPECT_EQ(CashPersonName(people, -7), U("Jan Nowak (właściciel)"));
    EXPECT_EQ(CashPersonName(people, 0), QString());
    UnregisterCashDeskPeople();
    EXPECT_FALSE(HasCashDeskPeople());
}

} // namespace vendaro::test
