// The split-payment and tax titles, written exactly as banks and the statement
// reader expect them.
#include "finance/transfers/TransferTitles.h"
#include "TransferTestSupport.h"

namespace vendaro::test {

namespace {

TEST(TransferTitles, TheThreeFormsFromATransfer)
{
    // Kind selects the form BankTitle writes; Title itself then only supplies the part after
    // /TXT/.
    TTransfer split = ValidTransfer();
    split.Kind = tkSplitPayment;
    split.VatAmount = M("3450.00");
    split.RecipientNip = S("5261040828");
    split.InvoiceNumber = S("FV/2026/10/0451");
    split.Title = S("Zakup towaru");
    // The amount gets a decimal comma, while the slashes inside the invoice number stay as they
    // are, unescaped.
    EXPECT_EQ(split.BankTitle(), S("/VAT/3450,00/IDC/5261040828/INV/FV/2026/10/0451/TXT/Zakup towaru"));

    TTransfer tax = ValidTransfer();
    tax.Kind = tkTax;
    tax.TaxIdentifierType = S("N");
    tax.TaxIdentifier = S("5260250995");
    tax.TaxPeriod = S("26M09");
    tax.TaxForm = S("VAT-7");
    tax.Title = S("VAT za wrzesień");
    EXPECT_EQ(tax.BankTitle(), S("/TI/N5260250995/OKR/26M09/SFP/VAT-7/TXT/VAT za wrzesień"));

    TTransfer ordinary = ValidTransfer();
    // An ordinary transfer gets no tags at all: only the outer spaces go.
    ordinary.Title = S("  Faktura FV 12/10/2026 - usługi księgowe za wrzesień 2026  ");
    EXPECT_EQ(ordinary.BankTitle(), S("Faktura FV 12/10/2026 - usługi księgowe za wrzesień 2026"));
}

TEST(TransferTitles, SplitPaymentEdges)
{
    // Blank text drops the whole /TXT/ part, but /VAT/, /IDC/ and /INV/ stay even when their
    // values are empty, as the last row shows. The NIP loses its PL prefix, spaces and dashes: "PL
    // 526-104-08 28" becomes 5261040828.
    const struct {
        const char* Vat;
        const char* Nip;
        const char* Invoice;
        const char* Text;
        const char* Title;
    } cases[] = {
        {"100", "5261040828", "FV 1", "  ", "/VAT/100,00/IDC/5261040828/INV/FV 1"},
        {"1234567.8", "5261040828", "A", "", "/VAT/1234567,80/IDC/5261040828/INV/A"},
        {"0.5", "PL 526-104-08 28", " A ", " x ", "/VAT/0,50/IDC/5261040828/INV/A/TXT/x"},
        {"0", "", "", "", "/VAT/0,00/IDC//INV/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitPaymentTitle(M(c.Vat), S(c.Nip), S(c.Invoice), S(c.Text)), S(c.Title)) << c.Title;
    EXPECT_EQ(FormatSplitPaymentAmount(M("3450")), S("3450,00"));
}

TEST(TransferTitles, TaxEdges)
{
    // The obligation comes before the free text, joined by one space after both are trimmed; /TXT/
    // disappears only when both are empty.
    const struct {
        const char* Type;
        const char* Obligation;
        const char* Text;
        const char* Title;
    } cases[] = {
        {"n", "ZOB 1", "", "/TI/N5260250995/OKR/26M09/SFP/VAT-7/TXT/ZOB 1"},
        {"N", "", "", "/TI/N5260250995/OKR/26M09/SFP/VAT-7"},
        {"N", " ZOB 1 ", " za wrzesień ", "/TI/N5260250995/OKR/26M09/SFP/VAT-7/TXT/ZOB 1 za wrzesień"},
        {"N", "", " tylko tekst ", "/TI/N5260250995/OKR/26M09/SFP/VAT-7/TXT/tylko tekst"},
    };
    // The period and form are passed as " 26m09 " and "vat-7" on purpose, so every row also checks
    // trimming and upper-casing.
    for (const auto& c : cases)
        EXPECT_EQ(TaxTransferTitle(S(c.Type), S("5260250995"), S(" 26m09 "), S("vat-7"), S(c.Obligation), S(c.Text)),
                  S(c.Title))
            << c.Title;
}

TEST(TransferTitles, IdentifierTypes)
{
    EXPECT_EQ(TaxIdentifierTypes(), (QStringList{S("N"), S("R"), S("P"), S("1"), S("2"), S("3")}));
    EXPECT_TRUE(IsValidTaxIdentifierType(S("N")));
    // This check is exact, although TaxTransferTitle accepts "n" and writes N. Input has to be
    // normalised before it is asked.
    EXPECT_FALSE(IsValidTaxIdentifierType(S("n")));
    EXPECT_FALSE(IsValidTaxIdentifierType(S(" N")));
    EXPECT_EQ(TaxIdentifierTypeText(S("1")), S("1 - dowód osobisty"));
    EXPECT_EQ(TaxIdentifierTypeText(S("3")), S("3 - inny dokument tożsamości"));
    // An unknown code comes back unchanged instead of raising an error.
    EXPECT_EQ(TaxIdentifierTypeText(S("x")), S("x"));
}

} // namespace

} // namespace vendaro::test
