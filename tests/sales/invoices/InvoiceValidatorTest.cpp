/*
 * Checks the invoice validator in memory, without a database. Most tests start from ValidInvoice,
 * damage one thing and compare the Polish messages that ValidateInvoice returns; its second
 * argument says whether a missing number counts as an issue. The last test reads the official
 * FA(3) schema and holds the hand-written rules against it, so that the limits and patterns used
 * in the table of rules do not drift away from the standard.
 */
#include "sales/invoices/InvoiceSchemaTestSupport.h"
#include "sales/invoices/InvoiceTestSupport.h"
#include "sales/invoices/InvoiceValidator.h"

namespace vendaro::test {
namespace {

// Fills in by hand what a repository and calculator would supply: the seller and the net value of
// the line. It has no number, so validation with the number required reports exactly one issue,
// and without that requirement none.
TInvoice ValidInvoice()
{
    TInvoice inv = NewInvoice(1, ikVat, QDate(2026, 3, 5));
    TInvoiceParty seller = Buyer("Firma testowa sp. z o.o.", "5261040828");
    inv.SetParty(ipkSeller, seller);
    inv.SetParty(ipkBuyer, Buyer());
    inv.Lines.append(SaleLine(1, "Usługa", 1, 100));
    inv.Lines[0].NetValue = M("100");
    return inv;
}

QStringList Messages(const TInvoiceIssues& issues)
{
    QStringList out;
    for (const auto& i : issues)
        out << i.Message;
    return out;
}

TEST(InvoiceValidation, ChecksRunInOrderAndCollectEverything)
{
    // A default invoice with only a currency breaks many rules at once. The comparison takes the
    // first four messages, which fixes their order and leaves later ones open.
    TInvoice empty;
    empty.CurrencyCode = S("PLN");
    const QStringList first = Messages(ValidateInvoice(empty, true)).mid(0, 4);
    EXPECT_EQ(first, (QStringList{S("Brak danych sprzedawcy."), S("Brak danych nabywcy."), S("Brak daty wystawienia."),
                                  S("Brak numeru faktury i serii numeracji.")}));
    EXPECT_TRUE(ValidateInvoice(ValidInvoice(), true).size() == 1); // the number, only when required
    EXPECT_TRUE(ValidateInvoice(ValidInvoice(), false).isEmpty());
}

TEST(InvoiceValidation, TableOfRules)
{
    // A row with a message passes when that message is among the results, so further issues may
    // stand beside it. A row without one is stricter: the validator has to return nothing, not
    // even a warning.
    struct Case {
        const char* What;
        std::function<void(TInvoice&)> Change;
        const char* Message; // empty: no issue at all
    };
    const std::vector<Case> cases = {
        {"NIP with dashes", [](TInvoice& i) { i.Parties[0].Party.TaxId = S("526-104-08-28"); },
         "NIP sprzedawcy musi mieć 10 cyfr."},
        {"annex 15 at 15 000 exactly",
         [](TInvoice& i) { i.Lines[0].Annex15 = true; i.AmountDue = M("15000"); }, ""},
        {"annex 15 above 15 000",
         [](TInvoice& i) { i.Lines[0].Annex15 = true; i.AmountDue = M("15000.01"); },
         "Faktura na towary lub usługi z załącznika 15 powyżej 15 000 zł wymaga adnotacji „mechanizm podzielonej "
         "płatności”."},
        {"annex 15 in euro",
         [](TInvoice& i) {
             // The limit is measured in zloty: 4000 EUR at 4.0 is 16 000 zł, above 15 000,
             // although the amount on the invoice is far below it.
             i.Lines[0].Annex15 = true;
             i.CurrencyCode = S("EUR");
             i.ExchangeRate = 4.0;
             i.AmountDue = M("4000");
         },
         "Faktura na towary lub usługi z załącznika 15 powyżej 15 000 zł wymaga adnotacji „mechanizm podzielonej "
         "płatności”."},
        {"margin invoice, any rate", [](TInvoice& i) { i.Margin = mpArt; i.Lines[0].VatRate = S("xx"); }, ""},
        {"OSS line outside the list", [](TInvoice& i) { i.Lines[0].OssRate = 19; i.Lines[0].VatRate = S("19"); }, ""},
        {"payment link in the query",
         [](TInvoice& i) { i.PaymentLink = S("https://bank.pl/pay?x=1&IPKSeF=123ABCDEFGHIJ"); }, ""},
        {"payment link parameter before the query",
         [](TInvoice& i) { i.PaymentLink = S("https://bank.pl/IPKSeF=123ABCDEFGHIJ?x=1"); },
         "Link do płatności musi być adresem http(s) z parametrem IPKSeF (identyfikator płatności KSeF)."},
        {"payment link in capitals", [](TInvoice& i) { i.PaymentLink = S("HTTPS://bank.pl/?IPKSeF=123ABCDEFGHIJ"); },
         "Link do płatności musi być adresem http(s) z parametrem IPKSeF (identyfikator płatności KSeF)."},
        {"payment link without a host name the structure accepts",
         [](TInvoice& i) { i.PaymentLink = S("https://localhost/?IPKSeF=123ABCDEFGHIJ"); },
         "Link do płatności nie ma postaci wymaganej przez strukturę FA(3) (adres serwera, parametr IPKSeF w części "
         "zapytania, najwyżej 512 znaków)."},
        {"payment term with a date only", [](TInvoice& i) { i.PaymentTerms.append({QDate(2026, 3, 19), 0, {}, {}}); },
         ""},
        {"seller before correction without address",
         [](TInvoice& i) {
             i.Kind = ikCorrection;
             i.Corrected.append({0, S("FV/1"), QDate(2026, 3, 1), {}});
             i.CorrectionReason = S("rabat");
             // Copies the seller and blanks just the address, so the name and tax number stay good
             // and the address rule is what the row meets.
             TInvoiceParty old = i.Parties[0].Party;
             old.Address = {};
             i.Parties.append(MakePartyEntry(ipkSellerBefore, old));
         },
         "Dane sprzedawcy przed korektą wymagają adresu."},
        {"currency outside the dictionary", [](TInvoice& i) { i.CurrencyCode = S("XYZ"); },
         "Kod waluty \"XYZ\" nie występuje w słowniku walut struktury FA(3)."},
        {"contract currency outside the dictionary",
         [](TInvoice& i) { i.ContractRate = 4.2; i.ContractCurrency = S("ABC"); },
         "Waluta umowna \"ABC\" nie występuje w słowniku walut struktury FA(3)."},
        {"contract currency without rate is not written", [](TInvoice& i) { i.ContractCurrency = S("ABC"); }, ""},
        {"new vehicle line 0",
         [](TInvoice& i) {
             i.NewVehiclesFlag = true;
             i.NewVehicles.append(TInvoiceNewVehicle{});
         },
         "Nowy środek transportu musi wskazywać numer pozycji faktury (od 1)."},
        {"32 advance payments",
         [](TInvoice& i) {
             // One entry more than the 31 the rule allows. The schema test below reads the same 31
             // from maxOccurs.
             for (int n = 0; n < 32; ++n)
                 i.AdvancePayments.append({QDate(2026, 3, 1), M("1"), 0});
         },
         "Faktura może wykazać najwyżej 31 zaliczek częściowych."},
        {"advance KSeF number off the pattern",
         [](TInvoice& i) {
             i.Kind = ikSettlement;
             // Differs from the accepted number in the next row by its first ten digits, the tax
             // number part, as well as by letter case; it is that part which makes it fail.
             i.Advances.append({0, {}, S("0123456789-20260301-0100001AF629-AF")});
         },
         "Numer KSeF faktury zaliczkowej \"0123456789-20260301-0100001AF629-AF\" ma niewłaściwą postać."},
        {"advance KSeF number in lower case",
         [](TInvoice& i) {
             i.Kind = ikSettlement;
             // Lower case is no error here, because the XML writer puts such numbers into
             // capitals; its correction and settlement cases show that.
             i.Advances.append({0, {}, S("5265877635-20260301-0100001af629-af")});
         },
         ""},
        {"KRS of 9 digits", [](TInvoice& i) { i.Krs = S("000012345"); }, "Numer KRS musi mieć 10 cyfr."},
        {"REGON of 14 digits", [](TInvoice& i) { i.Regon = S("12345678901234"); }, ""},
        {"REGON of 10 digits", [](TInvoice& i) { i.Regon = S("1234567890"); }, "Numer REGON musi mieć 9 albo 14 cyfr."},
        {"own transfer without an account", [](TInvoice& i) { i.PaymentForm = pfTransfer; },
         "Płatność przelewem wymaga rachunku bankowego sprzedawcy - wybierz rachunek firmy (rachunki firmy dodaje się "
         "w module Przelewy)."},
    };
    for (const Case& c : cases) {
        // A fresh invoice for each row keeps one row's damage out of the next.
        TInvoice inv = ValidInvoice();
        c.Change(inv);
        // The number is not required here. ValidInvoice has none, so asking for it would add an
        // issue to the rows that expect an empty result.
        const QStringList messages = Messages(ValidateInvoice(inv, false));
        if (*c.Message == 0)
            EXPECT_TRUE(messages.isEmpty()) << c.What << ": " << messages.join(S(" | ")).toStdString();
        else
            EXPECT_TRUE(messages.contains(S(c.Message))) << c.What << ": " << messages.join(S(" | ")).toStdString();
    }
}

TEST(InvoiceValidation, LineLimitDuplicatesAndWarnings)
{
    TInvoice inv = ValidInvoice();
    inv.Lines.clear();
    for (int n = 1; n <= 10000; ++n)
        inv.Lines.append(SaleLine(n, "x", 1, 1));
    EXPECT_FALSE(HasErrors(ValidateInvoice(inv, false)));
    inv.Lines.append(SaleLine(10001, "x", 1, 1));
    EXPECT_TRUE(Messages(ValidateInvoice(inv, false)).contains(S("Faktura może mieć najwyżej 10000 pozycji.")));

    inv = ValidInvoice();
    // Duplicates are reported per pair, not per line: the second line clashes with the first, the
    // third with both, which makes three messages for three equal numbers.
    inv.Lines = {SaleLine(5, "a", 1, 1), SaleLine(5, "b", 1, 1), SaleLine(5, "c", 1, 1)};
    EXPECT_EQ(Messages(ValidateInvoice(inv, false)).count(S("Numer pozycji 5 powtarza się.")), 3); // 1 + 2 earlier

    TInvoice kor = ValidInvoice();
    kor.Kind = ikCorrection;
    // With no lines and no changed parties the correction corrects nothing. That is a warning, so
    // HasErrors stays false and the invoice could still be issued.
    kor.Lines.clear();
    kor.Corrected.append({0, S("FV/1"), QDate(2026, 3, 1), {}});
    TInvoiceIssues issues = ValidateInvoice(kor, false);
    EXPECT_FALSE(HasErrors(issues));
    EXPECT_TRUE(Messages(issues).contains(S("Korekta nie zmienia pozycji ani danych stron.")));
    // The same empty content under the advance correction kind does not bring the warning, so the
    // rule depends on the kind and not just on the missing lines.
    kor.Kind = ikAdvanceCorrection;
    EXPECT_FALSE(Messages(ValidateInvoice(kor, false)).contains(S("Korekta nie zmienia pozycji ani danych stron.")));

    kor.Kind = ikCorrection;
    kor.Corrected.clear();
    issues = ValidateInvoice(kor, false);
    // The exception text is the heading and one issue joined by CR LF, while Issues() keeps all
    // three. Code that needs the other two has to read the list, since the text leaves them out.
    const EInvoiceValidation e(issues, S("Faktury nie można wystawić:"));
    EXPECT_EQ(e.Message(), S("Faktury nie można wystawić:\r\nWskaż fakturę korygowaną."));
    EXPECT_EQ(e.Issues().size(), 3);
}

// ---- the added rules against the official FA(3) schema ---------------------------------

TEST(InvoiceValidationSchema, AddedRulesAgreeWithTheOfficialSchema)
{
    const TSchema schema;
    ASSERT_NE(schema.Doc, nullptr);
    const QStringList currencies =
        schema.Values("//xsd:simpleType[@name='TKodWaluty']/xsd:restriction/xsd:enumeration/@value");
    // Guards the loop below: a query that found nothing would let it pass without checking a
    // single code.
    ASSERT_GT(currencies.size(), 150);
    for (const QString& c : currencies)
        EXPECT_TRUE(IsFa3CurrencyCode(c)) << c.toStdString();
    // The loop proves only that no schema code is refused; this line covers the other direction,
    // that a code outside the list is not accepted.
    EXPECT_FALSE(IsFa3CurrencyCode(S("XYZ")));
    EXPECT_EQ(schema.Values("//xsd:element[@name='ZaliczkaCzesciowa']/@maxOccurs"), QStringList{S("31")});
    // The type of natural numbers is what backs the rule that a new vehicle has to name a line
    // from 1 upwards.
    EXPECT_EQ(schema.Values("//xsd:element[@name='P_NrWierszaNST']/@type"), QStringList{S("tns:TNaturalny")});
    // An absent minOccurs means 1 in XML Schema, so finding no such attribute shows that the
    // address of the seller before correction is mandatory.
    EXPECT_EQ(schema.Values("//xsd:element[@name='Podmiot1K']//xsd:element[@name='Adres']/@minOccurs").size(), 0);

    const QStringList ksef = schema.Values("//xsd:simpleType[@name='TNumerKSeF']//xsd:pattern/@value");
    // Exactly one pattern is expected because only the first is compared below; a second one would
    // go unnoticed.
    ASSERT_EQ(ksef.size(), 1);
    // No expected result is written down: the validator and the schema pattern only have to agree.
    // The samples mix a regular number with a split middle part, a tax number starting with 0,
    // lower case, a leading letter and month 13.
    for (const char* n : {"5265877635-20260301-0100001AF629-AF", "5265877635-20260301-0100001-AF629A-AF",
                          "0123456789-20260301-0100001AF629-AF", "5265877635-20260301-0100001af629-af",
                          "M123456789-20260301-0100001AF629-AF", "5265877635-20261301-0100001AF629-AF"})
        EXPECT_EQ(MatchesFa3KsefNumber(S(n)), SchemaPatternAccepts(ksef[0], S(n))) << n;

    const QStringList link = schema.Values("//xsd:element[@name='LinkDoPlatnosci']//xsd:pattern/@value");
    ASSERT_EQ(link.size(), 1);
    // Compared in the same way. The samples vary the host name, a port, a fragment after the
    // parameter, the length of the digit and letter parts, and a second parameter after IPKSeF.
    for (const char* l : {"https://bank.pl/pay?x=1&IPKSeF=123ABCDEFGHIJ", "https://localhost/?IPKSeF=123ABCDEFGHIJ",
                          "http://a.bank.com.pl:8080/p/q?IPKSeF=123abcdefghij#k", "https://bank.pl/?IPKSeF=12ABCDEFGHIJK",
                          "https://bank.pl/pay?IPKSeF=123ABCDEFGHIJ&y=2"})
        EXPECT_EQ(MatchesFa3PaymentLink(S(l)), SchemaPatternAccepts(link[0], S(l))) << l;
}

} // namespace
} // namespace vendaro::test
