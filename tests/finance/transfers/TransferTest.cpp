// The transfer model: normalisation, the rules in their order, the white-list
// limit, texts and codes, company accounts and the recipients of contractors.
#include "finance/transfers/Transfer.h"
#include "TransferTestSupport.h"
#include "masterdata/whitelist/WhiteList.h"
#include "finance/transfers/TransferRecipients.h"
#include "finance/transfers/TransferTitles.h"

#include <functional>

namespace vendaro::test {

namespace {

// Checks the transfer model in memory, without a database. The builders start from ValidTransfer
// and fill what a split payment or a tax transfer needs; the validation table then changes one
// such record per row and compares the message and field of the first broken rule. Other tests
// pass loosely typed records through NormalizeTransfer and look at the stored form, or check
// codes, texts, totals and account rules against tables. Validation and normalisation belong
// together here: several rows are valid only because spaces, case or a PL prefix do not count.
QString Repeat(char c, int count) { return QString(count, QChar::fromLatin1(c)); }

// A split payment that passes validation: VAT of 230 lies below the amount of 1230 taken from
// ValidTransfer. The NIP, the VAT amount and the invoice number all enter the composed bank title,
// so changing any of their lengths shifts the title limits tested below.
TTransfer SplitPayment()
{
    TTransfer t = ValidTransfer();
    t.Kind = tkSplitPayment;
    t.RecipientNip = S(kNipA);
    t.InvoiceNumber = S("FV1");
    t.VatAmount = M("230");
    t.Title = S("Zakup towaru");
    return t;
}

// A tax transfer that passes validation. Identifier type N makes the identifier subject to the NIP
// check, so it has to be a valid NIP; the period and the form stay within their limits of 7
// characters.
TTransfer TaxTransfer()
{
    TTransfer t = ValidTransfer();
    t.Kind = tkTax;
    t.TaxIdentifierType = S("N");
    t.TaxIdentifier = S(kNipB);
    t.TaxPeriod = S("26M09");
    t.TaxForm = S("VAT-7");
    t.Title = S("VAT za wrzesień");
    return t;
}

// One row of the validation table. Message and Field are what identify the broken rule; the test
// compares both exactly.
struct TRuleCase {
    const char* Name;
    // Only zero or non-zero is checked, against IsValid(). The number itself just appears in the
    // failure text, so a wrong one does not fail the test and has to be kept in step by hand.
    int Rule; // 0: valid
    // A factory, not a record, so each row builds its own transfer and no change leaks into
    // another row.
    std::function<TTransfer()> Make;
    TTransferField Field;
    const char* Message;
};

TEST(TransferValidation, RulesInTheirOrder)
{
    // Builds a factory that makes a fresh base record and then applies one change to it. The inner
    // lambda captures both functions by value because the parameters are gone by the time Make is
    // called.
    const auto with = [](std::function<TTransfer()> base, std::function<void(TTransfer&)> change) {
        return [base, change] {
            TTransfer t = base();
            change(t);
            return t;
        };
    };
    const std::function<TTransfer()> standard = ValidTransfer;
    const std::function<TTransfer()> split = SplitPayment;
    const std::function<TTransfer()> tax = TaxTransfer;
    // The rows follow the order of the rules, and only the first broken rule is reported. Limits
    // come in pairs where the edge matters: a name of 70 passes and one of 71 fails, an amount of
    // 9999999999.99 passes and one grosz more fails. An empty recipient NIP gets past the check at
    // 7, which is why a split payment without it is stopped at 17.
    const TRuleCase cases[] = {
        {"ordinary", 0, standard, tfNone, ""},
        {"split payment", 0, split, tfNone, ""},
        {"tax", 0, tax, tfNone, ""},
        {"no payer account", 1, with(standard, [](TTransfer& t) { t.PayerAccount.clear(); }), tfPayerAccount,
         "Wybierz rachunek firmy, z którego ma być wykonany przelew."},
        {"blank name", 2, with(standard, [](TTransfer& t) { t.RecipientName = S("   "); }), tfRecipientName,
         "Podaj nazwę odbiorcy."},
        {"name of 70", 0, with(standard, [](TTransfer& t) { t.RecipientName = Repeat('a', 70); }), tfNone, ""},
        {"name of 71", 3, with(standard, [](TTransfer& t) { t.RecipientName = Repeat('a', 71); }), tfRecipientName,
         "Nazwa odbiorcy może mieć najwyżej 70 znaków (2 wiersze po 35)."},
        {"address line of 36", 4, with(standard, [](TTransfer& t) { t.RecipientAddress2 = Repeat('a', 36); }),
         tfRecipientAddress, "Wiersz adresu odbiorcy może mieć najwyżej 35 znaków."},
        {"wrong check digits", 5,
         with(standard, [](TTransfer& t) { t.RecipientAccount = S("11") + kRecipientNrb.mid(2); }), tfRecipientAccount,
         "Podaj polski numer rachunku odbiorcy NRB (26 cyfr) z poprawną sumą kontrolną."},
        {"account typed PL with spaces", 0,
         with(standard, [](TTransfer& t) { t.RecipientAccount = S(" PL ") + FormatNrb(kRecipientNrb); }),
         tfNone, ""},
        {"payer's account typed with spaces", 6,
         with(standard, [](TTransfer& t) { t.RecipientAccount = S("PL") + FormatNrb(kPayerNrb); }),
         tfRecipientAccount, "Rachunek odbiorcy jest taki sam jak rachunek firmy."},
        {"wrong NIP", 7, with(standard, [](TTransfer& t) { t.RecipientNip = S("1234567890"); }), tfRecipientNip,
         "Nieprawidłowy NIP odbiorcy."},
        {"NIP typed PL with dashes", 0, with(standard, [](TTransfer& t) { t.RecipientNip = S("PL 526-104-08-28"); }),
         tfNone, ""},
        {"zero amount", 8, with(standard, [](TTransfer& t) { t.Amount = Money(); }), tfAmount,
         "Podaj kwotę przelewu większą od zera."},
        {"negative amount", 8, with(standard, [](TTransfer& t) { t.Amount = M("-1"); }), tfAmount,
         "Podaj kwotę przelewu większą od zera."},
        {"largest amount", 0, with(standard, [](TTransfer& t) { t.Amount = M("9999999999.99"); }), tfNone, ""},
        {"amount too large", 9, with(standard, [](TTransfer& t) { t.Amount = M("10000000000.00"); }), tfAmount,
         "Kwota przelewu jest za duża."},
        {"currency typed in lower case", 0, with(standard, [](TTransfer& t) { t.CurrencyCode = S(" pln "); }), tfNone,
         ""},
        {"euro", 10, with(standard, [](TTransfer& t) { t.CurrencyCode = S("EUR"); }), tfCurrency,
         "Przelew krajowy wykonuje się w złotych (PLN)."},
        {"no date", 11, with(standard, [](TTransfer& t) { t.ExecutionDate = QDate(); }), tfExecutionDate,
         "Podaj datę realizacji przelewu."},
        {"the zero date", 11, with(standard, [](TTransfer& t) { t.ExecutionDate = QDate(1899, 12, 30); }),
         tfExecutionDate, "Podaj datę realizacji przelewu."},
        {"invoices not adding up", 12,
         with(standard,
              [](TTransfer& t) {
                  // The invoices add up to 1000 + 2000.50 = 3000.50, not 1250. Two documents are
                  // needed to reach this rule, because a single document takes over the transfer's
                  // amount in normalisation.
                  t.Amount = M("1250");
                  t.Documents = {MakeTransferDocument(1, S("FV 1"), {}, M("1000"), {}),
                                 MakeTransferDocument(2, S("FV 2"), {}, M("2000.5"), {})};
              }),
         tfAmount,
         "Kwota przelewu za kilka faktur (1 250,00) musi być równa sumie kwot faktur (3 000,50) - inną kwotę zapłać "
         "przelewem za jedną fakturę."},
        {"collective id of 36", 13,
         with(standard,
              [](TTransfer& t) {
                  // One character over the limit of 35. The title repeats the identifier, so the
                  // rule that the title must begin with it is not broken as well.
                  t.CollectiveId = Repeat('A', 36);
                  t.Title = Repeat('A', 36);
              }),
         tfTitle, "Identyfikator zbiorczy KSeF może mieć najwyżej 35 znaków."},
        {"no title", 14, with(standard, [](TTransfer& t) { t.Title.clear(); }), tfTitle, "Podaj tytuł przelewu."},
        {"title without the collective id", 15,
         with(standard,
              [](TTransfer& t) {
                  // Typed in lower case, yet the expected message shows it in upper case: the rule
                  // works on the normalised identifier.
                  t.CollectiveId = S("5265877635-iz202610-0123456789ab-c7");
                  t.Title = S("Zapłata za faktury");
              }),
         tfTitle,
         "Tytuł przelewu za kilka faktur z KSeF musi zaczynać się od identyfikatora zbiorczego KSeF "
         "5265877635-IZ202610-0123456789AB-C7."},
        {"title beginning with the collective id in another case", 0,
         with(standard,
              [](TTransfer& t) {
                  // The title begins with the identifier in lower case and more text follows it,
                  // which is accepted: the comparison ignores case and looks only at the start.
                  t.CollectiveId = S("5265877635-IZ202610-0123456789AB-C7");
                  t.Title = S("5265877635-iz202610-0123456789ab-c7 faktury");
              }),
         tfNone, ""},
        {"INV other than the collective id", 16,
         with(split,
              [](TTransfer& t) {
                  // The title is still "Zakup towaru", which does not begin with the identifier,
                  // and yet rule 16 answers, not 15. In a split payment the identifier belongs in
                  // INV, so the title is free of that demand.
                  t.CollectiveId = S("5265877635-IZ202610-0123456789AB-C7");
                  t.InvoiceNumber = S("FV1");
              }),
         tfInvoiceNumber,
         "W podzielonej płatności za kilka faktur z KSeF pole INV musi zawierać identyfikator zbiorczy KSeF "
         "5265877635-IZ202610-0123456789AB-C7."},
        {"split payment without NIP fails at 17, not 7", 17, with(split, [](TTransfer& t) { t.RecipientNip.clear(); }),
         tfRecipientNip, "Podzielona płatność wymaga NIP dostawcy (odbiorcy przelewu)."},
        {"split payment without INV", 18, with(split, [](TTransfer& t) { t.InvoiceNumber = S(" "); }),
         tfInvoiceNumber, "Podaj numer KSeF faktury albo numer faktury spoza KSeF (INV)."},
        {"INV of 36", 19, with(split, [](TTransfer& t) { t.InvoiceNumber = Repeat('1', 36); }), tfInvoiceNumber,
         "Numer KSeF / faktury może mieć najwyżej 35 znaków."},
        {"no VAT", 20, with(split, [](TTransfer& t) { t.VatAmount = Money(); }), tfVatAmount,
         "Podaj kwotę VAT większą od zera."},
        {"VAT above the amount", 21, with(split, [](TTransfer& t) { t.VatAmount = M("1230.01"); }), tfVatAmount,
         "Kwota VAT nie może być większa od kwoty przelewu."},
        {"unknown identifier type", 22, with(tax, [](TTransfer& t) { t.TaxIdentifierType = S("X"); }),
         tfTaxIdentifier, "Wybierz typ identyfikatora zobowiązanego."},
        {"identifier type in lower case", 0, with(tax, [](TTransfer& t) { t.TaxIdentifierType = S("n"); }), tfNone,
         ""},
        {"no identifier", 23, with(tax, [](TTransfer& t) { t.TaxIdentifier = S(" - "); }), tfTaxIdentifier,
         "Podaj identyfikator zobowiązanego (np. NIP)."},
        {"identifier NIP typed with dashes", 0, with(tax, [](TTransfer& t) { t.TaxIdentifier = S("526-025-09 95"); }),
         tfNone, ""},
        {"wrong identifier NIP", 24, with(tax, [](TTransfer& t) { t.TaxIdentifier = S("526-025-09-96"); }),
         tfTaxIdentifier, "Nieprawidłowy NIP zobowiązanego."},
        {"identifier of 15", 25,
         with(tax,
              [](TTransfer& t) {
                  // A type other than N leaves out the NIP check. With N, 15 letters would already
                  // fail at rule 24 and the length limit of 14 would not be reached.
                  t.TaxIdentifierType = S("3");
                  t.TaxIdentifier = Repeat('A', 15);
              }),
         tfTaxIdentifier, "Identyfikator może mieć najwyżej 14 znaków."},
        {"period of 2", 26, with(tax, [](TTransfer& t) { t.TaxPeriod = S("26"); }), tfTaxPeriod,
         "Podaj okres w formacie przelewu podatkowego, np. 26M10, 26K03, 26R."},
        {"period of 3", 0, with(tax, [](TTransfer& t) { t.TaxPeriod = S("26M"); }), tfNone, ""},
        {"period of 8", 26, with(tax, [](TTransfer& t) { t.TaxPeriod = S("26M10ABC"); }), tfTaxPeriod,
         "Podaj okres w formacie przelewu podatkowego, np. 26M10, 26K03, 26R."},
        {"no form", 27, with(tax, [](TTransfer& t) { t.TaxForm.clear(); }), tfTaxForm,
         "Podaj symbol formularza lub płatności (do 7 znaków), np. VAT-7, PIT-5L, PPL."},
        {"form of 8", 27, with(tax, [](TTransfer& t) { t.TaxForm = S("VAT-7KXY"); }), tfTaxForm,
         "Podaj symbol formularza lub płatności (do 7 znaków), np. VAT-7, PIT-5L, PPL."},
        {"title of 140", 0, with(standard, [](TTransfer& t) { t.Title = Repeat('t', 140); }), tfNone, ""},
        {"title of 141", 28, with(standard, [](TTransfer& t) { t.Title = Repeat('t', 141); }), tfTitle,
         "Tytuł przelewu (razem z polami komunikatu) może mieć najwyżej 140 znaków - skróć opis."},
        // /VAT/230,00/IDC/5261040828/INV/FV1/TXT/ is 39 characters.
        {"MPP title of 140", 0, with(split, [](TTransfer& t) { t.Title = Repeat('t', 101); }), tfNone, ""},
        {"MPP title of 141 with every field in its limit", 28,
         with(split, [](TTransfer& t) { t.Title = Repeat('t', 102); }), tfTitle,
         "Tytuł przelewu (razem z polami komunikatu) może mieć najwyżej 140 znaków - skróć opis."},
    };
    for (const TRuleCase& c : cases) {
        const TTransfer transfer = c.Make();
        // Kept to prove that validation leaves the caller's record as typed. Rows such as " pln "
        // or "PL 526-104-08-28" pass without being rewritten, so a caller who wants the clean form
        // has to call NormalizeTransfer.
        const TTransfer before = transfer;
        const TTransferValidationResult result = ValidateTransfer(transfer);
        // The whole message is compared, so it also pins the amounts and identifiers inserted into
        // it. Non-fatal checks let one run report every failing row.
        EXPECT_EQ(result.Message, S(c.Message)) << c.Name << " (rule " << c.Rule << ")";
        EXPECT_EQ(result.Field, c.Field) << c.Name;
        EXPECT_EQ(result.IsValid(), c.Rule == 0) << c.Name;
        EXPECT_EQ(transfer, before) << c.Name << ": the caller's record changed";
    }
}

TEST(TransferValidation, SplitPaymentTitleLengthCountsTheComposedTitle)
{
    // Shows where the limit of the free text comes from: the fields before it take 39 characters,
    // so 101 more give exactly 140 and 102 give 141. The text alone is far below the limit in both
    // cases.
    TTransfer t = SplitPayment();
    t.Title = Repeat('t', 101);
    EXPECT_EQ(t.BankTitle().size(), 140);
    t.Title = Repeat('t', 102);
    EXPECT_EQ(t.BankTitle().size(), 141);
}

TEST(TransferNormalization, AccountsNipTextsAndFieldsOfOtherKinds)
{
    // The record is filled with loosely typed values and with fields that belong to other kinds,
    // so one call shows both the cleaning and the clearing.
    TTransfer t = ValidTransfer();
    t.Kind = tkStandard;
    // Lower-case prefix, outer spaces and grouping all have to go; the result is the bare 26
    // digits. The recipient's account below does the same with "PL-".
    t.PayerAccount = S(" pl ") + FormatNrb(kPayerNrb);
    t.RecipientAccount = S("PL-") + kRecipientNrb;
    t.RecipientNip = S(" pl 526-104-08-28 ");
    t.RecipientName = S("  Hurtownia  ");
    t.Notes = S(" uwagi ");
    // A blank currency is not an error: it becomes PLN.
    t.CurrencyCode = S("  ");
    // An invoice number and a VAT amount on a standard transfer. They are dropped silently, so
    // changing the kind of a transfer and normalising it loses them.
    t.InvoiceNumber = S("FV1");
    t.VatAmount = M("10");
    t.TaxIdentifier = S("526-025-09-95");
    t.CollectiveId = S(" abc ");
    // The amount of 5 and VAT of 1 disagree with the transfer on purpose, to show that they are
    // overwritten and not checked.
    t.Documents = {MakeTransferDocument(7, S(" FV 1 "), S(" ksef-1 "), M("5"), M("1"))};

    // The result is a new record; t keeps its typed values.
    const TTransfer n = NormalizeTransfer(t);
    EXPECT_EQ(n.PayerAccount, kPayerNrb);
    EXPECT_EQ(n.RecipientAccount, kRecipientNrb);
    EXPECT_EQ(n.RecipientNip, S(kNipA));
    EXPECT_EQ(n.RecipientName, S("Hurtownia"));
    EXPECT_EQ(n.Notes, S("uwagi"));
    EXPECT_EQ(n.CurrencyCode, S("PLN"));
    // Trimmed and put in upper case. A standard transfer keeps the collective identifier, unlike a
    // tax transfer.
    EXPECT_EQ(n.CollectiveId, S("ABC"));
    // Not a split payment: no INV, no VAT; not a tax transfer: no tax fields.
    EXPECT_TRUE(n.InvoiceNumber.isEmpty());
    EXPECT_EQ(n.VatAmount, Money());
    EXPECT_TRUE(n.TaxIdentifierType.isEmpty());
    EXPECT_TRUE(n.TaxIdentifier.isEmpty());
    // One document follows the transfer's amount, its VAT becomes 0.
    ASSERT_EQ(n.Documents.size(), 1);
    EXPECT_EQ(n.Documents[0].Amount, M("1230"));
    EXPECT_EQ(n.Documents[0].VatAmount, Money());
    EXPECT_EQ(n.Documents[0].Number, S("FV 1"));
    EXPECT_EQ(n.Documents[0].KsefNumber, S("KSEF-1"));
}

TEST(TransferNormalization, SplitPaymentAndTaxKinds)
{
    TTransfer split = SplitPayment();
    // VAT of 2 on an amount of 1 makes no sense by itself. A split payment's only document takes
    // both figures from the transfer, 1230 and 230, whereas a standard one gets a VAT of 0.
    split.Documents = {MakeTransferDocument(1, S("A"), {}, M("1"), M("2"))};
    const TTransfer s = NormalizeTransfer(split);
    EXPECT_EQ(s.Documents[0].Amount, M("1230"));
    EXPECT_EQ(s.Documents[0].VatAmount, M("230"));
    EXPECT_EQ(s.InvoiceNumber, S("FV1"));

    // Type and period are trimmed and put in upper case, and the NIP loses its dashes and inner
    // spaces.
    TTransfer tax = TaxTransfer();
    tax.TaxIdentifierType = S(" n ");
    tax.TaxIdentifier = S(" 526-025 09 95 ");
    tax.TaxPeriod = S(" 26m09 ");
    // A collective identifier and documents concern invoices, so normalising a tax transfer
    // removes both, even though they were filled in.
    tax.CollectiveId = S("X");
    tax.Documents = {MakeTransferDocument(1, S("A"), {}, M("1"), {})};
    const TTransfer t = NormalizeTransfer(tax);
    EXPECT_EQ(t.TaxIdentifierType, S("N"));
    EXPECT_EQ(t.TaxIdentifier, S(kNipB)); // stored as its 10 digits
    EXPECT_EQ(t.TaxPeriod, S("26M09"));
    EXPECT_TRUE(t.CollectiveId.isEmpty());
    EXPECT_TRUE(t.Documents.isEmpty());
}

TEST(TransferWhiteList, RequiredAboveTheLimitInZlotyExceptTaxTransfers)
{
    // The limit itself is still free of the check: 15000.00 does not need it and 15000.01 does. A
    // tax transfer is exempt at any of the amounts tried, and 20000 EUR is exempt because the
    // limit applies to zlotys.
    const struct {
        TTransferKind Kind;
        const char* Amount;
        const char* Currency;
        bool Required;
    } cases[] = {
        {tkStandard, "15000.00", "PLN", false}, {tkStandard, "15000.01", "PLN", true},
        {tkSplitPayment, "15000.01", "PLN", true}, {tkTax, "1000000", "PLN", false},
        {tkStandard, "20000", "pln", true},       {tkStandard, "20000", "EUR", false},
    };
    // The transfer is not normalised first, so RequiresWhiteList has to recognise "pln" by itself.
    for (const auto& c : cases) {
        TTransfer t = ValidTransfer();
        t.Kind = c.Kind;
        t.Amount = M(c.Amount);
        t.CurrencyCode = S(c.Currency);
        EXPECT_EQ(t.RequiresWhiteList(), c.Required) << c.Amount << ' ' << c.Currency << ' ' << int(c.Kind);
    }
}

TEST(TransferTexts, CodesTextsAndRangeErrors)
{
    // Each row is checked in both directions, from kind to code and back, so a code changed on one
    // side only is caught. The Elixir code is a separate text and not derived from the number:
    // kind 2 gives "53".
    const struct {
        TTransferKind Kind;
        int Code;
        const char* Text;
        const char* Elixir;
    } kinds[] = {{tkStandard, 1, "Przelew zwykły", "51"},
                 {tkSplitPayment, 2, "Podzielona płatność (MPP)", "53"},
                 {tkTax, 3, "Przelew podatkowy (US)", "71"}};
    for (const auto& k : kinds) {
        EXPECT_EQ(TransferKindToCode(k.Kind), k.Code);
        EXPECT_EQ(TransferKindFromCode(k.Code), k.Kind);
        EXPECT_EQ(TransferKindText(k.Kind), S(k.Text));
        EXPECT_EQ(TransferKindElixirCode(k.Kind), S(k.Elixir));
    }
    // These codes start at 1, like those of the kinds, so 0 is not a status.
    const struct {
        TTransferStatus Status;
        int Code;
        const char* Text;
    } states[] = {{tsDraft, 1, "roboczy"}, {tsApproved, 2, "do wysłania"}, {tsExported, 3, "wyeksportowany"},
                  {tsCancelled, 4, "anulowany"}};
    for (const auto& s : states) {
        EXPECT_EQ(TransferStatusToCode(s.Status), s.Code);
        EXPECT_EQ(TransferStatusFromCode(s.Code), s.Status);
        EXPECT_EQ(TransferStatusText(s.Status), S(s.Text));
    }
    // Unlike the two tables above, these codes start at 0, which means that no check is required.
    // A zero is therefore a real value here.
    const struct {
        TTransferWhiteListStatus Status;
        int Code;
        const char* Text;
    } lists[] = {{twsNotRequired, 0, "nie dotyczy"},
                 {twsNotChecked, 1, "nie sprawdzono"},
                 {twsListed, 2, "rachunek na wykazie"},
                 {twsNotListed, 3, "rachunek spoza wykazu"}};
    for (const auto& l : lists) {
        EXPECT_EQ(TransferWhiteListStatusToCode(l.Status), l.Code);
        EXPECT_EQ(TransferWhiteListStatusFromCode(l.Code), l.Status);
        EXPECT_EQ(TransferWhiteListStatusText(l.Status), S(l.Text));
    }
    // Each call is just outside its range: kinds run from 1 to 3, statuses from 1 to 4 and
    // white-list statuses from 0 to 3. An unknown code raises an error that names it and is not
    // replaced by a default.
    EXPECT_EQ(Raised<EArgumentOutOfRangeError>([] { TransferKindFromCode(0); }), S("Nieznany rodzaj przelewu: 0."));
    EXPECT_EQ(Raised<EArgumentOutOfRangeError>([] { TransferStatusFromCode(5); }), S("Nieznany stan przelewu: 5."));
    EXPECT_EQ(Raised<EArgumentOutOfRangeError>([] { TransferWhiteListStatusFromCode(-1); }),
              S("Nieznany status białej listy przelewu: -1."));
}

TEST(TransferTexts, DescriptionsAndHelpers)
{
    TTransfer t = ValidTransfer();
    EXPECT_EQ(t.Describe(), S("1 230,00 PLN - Hurtownia Elektronika Sp. z o.o."));
    // With a blank name the separator " - " disappears too, and a cleared currency is shown as
    // PLN. The amount 1234567.891 is shown with two decimals, but the record keeps the third.
    t.RecipientName = S("  ");
    t.CurrencyCode.clear();
    t.Amount = M("1234567.891");
    EXPECT_EQ(t.Describe(), S("1 234 567,89 PLN"));
    // An amount below one keeps its leading zero and its sign.
    EXPECT_EQ(FormatTransferAmount(M("-0.5")), S("-0,50"));

    // A new transfer starts as an editable standard draft in PLN. Its identifier type is already N
    // although the kind is not tax; normalisation clears it for a standard transfer.
    const TTransfer made = TTransfer::MakeNew(3, QDate(2026, 1, 2));
    EXPECT_EQ(made.CompanyId, 3);
    EXPECT_EQ(made.Kind, tkStandard);
    EXPECT_EQ(made.Status, tsDraft);
    EXPECT_EQ(made.CurrencyCode, S("PLN"));
    EXPECT_EQ(made.TaxIdentifierType, S("N"));
    EXPECT_EQ(made.WhiteListStatus, twsNotRequired);
    EXPECT_TRUE(made.CanEdit());
    TTransfer exported = made;
    exported.Status = tsExported;
    EXPECT_FALSE(exported.CanEdit());

    // The first number carries outer spaces that must not show up in the joined text. No document
    // has an id, so the helpers cannot depend on one.
    const TTransferDocuments documents{MakeTransferDocument(0, S(" FV 1 "), {}, M("1.5"), {}),
                                       MakeTransferDocument(0, S("FV 2"), {}, M("2"), {})};
    EXPECT_EQ(TransferDocumentsTotal(documents), M("3.5"));
    EXPECT_EQ(TransferDocumentNumbers(documents, S(", ")), S("FV 1, FV 2"));
    // Two documents make a transfer a multi-invoice one, which is the case where the sum of the
    // invoices is compared with the amount.
    t.Documents = documents;
    EXPECT_TRUE(t.IsMultiInvoice());
    TTransfer second = ValidTransfer();
    second.Id = 9;
    // The total adds the exact amounts, including the third decimal that Describe leaves out.
    EXPECT_EQ(TransfersTotal({t, second}), M("1234567.891") + M("1230"));
    // The search goes by Id and returns the position in the list, 1 for the second transfer; -1
    // means that no transfer has that Id.
    EXPECT_EQ(IndexOfTransfer({t, second}, 9), 1);
    EXPECT_EQ(IndexOfTransfer({t, second}, 10), -1);
}

TEST(TransferRecipient, ApplyCutsToTheBankLines)
{
    TTransfer t = ValidTransfer();
    t.Amount = M("5");
    TTransferRecipient r;
    r.ContractorId = 4;
    // Spaces are removed before the cut. In the opposite order the 70 characters would hold the
    // two spaces and only 68 letters.
    r.Name = S("  ") + Repeat('n', 80);
    // Contractor data may be longer than a bank line. It is shortened to 35 characters without an
    // error, so the applied transfer passes the length rules.
    r.Address1 = Repeat('a', 40);
    r.Address2 = S(" 00-001 Warszawa ");
    r.Nip = S("PL 526-104-08-28");
    // The account and the NIP are reduced to digits when the recipient is applied, without waiting
    // for NormalizeTransfer.
    r.AccountNumber = S("PL ") + FormatNrb(kOtherNrb);
    t.ApplyRecipient(r);
    EXPECT_EQ(t.ContractorId, 4);
    EXPECT_EQ(t.RecipientName, Repeat('n', 70));
    EXPECT_EQ(t.RecipientAddress1, Repeat('a', 35));
    EXPECT_EQ(t.RecipientAddress2, S("00-001 Warszawa"));
    EXPECT_EQ(t.RecipientNip, S(kNipA));
    EXPECT_EQ(t.RecipientAccount, kOtherNrb);
    EXPECT_EQ(t.Amount, M("5")); // other fields stay
}

TEST(CompanyBankAccount, ValidationNormalisationAndText)
{
    // Each row gives the typed account, the message expected from Validate and the currency after
    // normalisation. An empty message means valid.
    const struct {
        const char* Name;
        int CompanyId;
        QString Number;
        const char* Currency;
        QString AccountName;
        const char* Message;
        // Checked for rejected rows too: normalisation does not judge, so "EU" stays "EU" although
        // validation refuses it, while a blank currency becomes PLN.
        const char* StoredCurrency;
    } cases[] = {
        {"usd", 1, kPayerNrb, "usd", S("Walutowy"), "", "USD"},
        {"empty currency", 1, kPayerNrb, "  ", {}, "", "PLN"},
        {"1AB", 1, kPayerNrb, "1AB", {}, "Podaj kod waluty ISO 4217, np. PLN.", "1AB"},
        {"two letters", 1, kPayerNrb, "EU", {}, "Podaj kod waluty ISO 4217, np. PLN.", "EU"},
        {"only the first character is a letter", 1, kPayerNrb, "E12", {}, "", "E12"},
        {"no company", 0, kPayerNrb, "PLN", {}, "Rachunek musi należeć do firmy.", "PLN"},
        {"wrong number", 1, S("12") + kPayerNrb.mid(2), "PLN", {},
         "Podaj polski numer rachunku NRB (26 cyfr) z poprawną sumą kontrolną.", "PLN"},
        {"IBAN PL with spaces", 1, S("PL") + FormatNrb(kPayerNrb), "PLN", {}, "", "PLN"},
        {"description of 101", 1, kPayerNrb, "PLN", QString(101, u'x'), "Opis rachunku może mieć najwyżej 100 znaków.",
         "PLN"},
    };
    for (const auto& c : cases) {
        TCompanyBankAccount a = TCompanyBankAccount::MakeNew(c.CompanyId);
        a.AccountNumber = c.Number;
        a.CurrencyCode = S(c.Currency);
        a.Name = c.AccountName;
        // Validate gets the account as typed, so "usd" and a number with PL and spaces have to
        // pass without prior normalisation.
        EXPECT_EQ(a.Validate(), S(c.Message)) << c.Name;
        EXPECT_EQ(NormalizeCompanyBankAccount(a).CurrencyCode, S(c.StoredCurrency)) << c.Name;
    }

    TCompanyBankAccount a = TCompanyBankAccount::MakeNew(1);
    EXPECT_EQ(a.CurrencyCode, S("PLN"));
    EXPECT_TRUE(a.Active);
    EXPECT_FALSE(a.IsDefault);
    // Describe shows the number in groups and without PL, although the record still holds the
    // prefix; the name is trimmed as well.
    a.AccountNumber = S("PL") + kPayerNrb;
    a.Name = S(" Rachunek główny ");
    EXPECT_EQ(a.Describe(), S("Rachunek główny - ") + FormatNrb(kPayerNrb));
    a.Name.clear();
    // A currency other than PLN is added in brackets, and without a name the text starts with the
    // number itself.
    a.CurrencyCode = S("EUR");
    EXPECT_EQ(a.Describe(), FormatNrb(kPayerNrb) + S(" (EUR)"));
    EXPECT_EQ(NormalizeCompanyBankAccount(a).AccountNumber, kPayerNrb);
}

TEST(TransferAccountNumbers, TheWhiteListRulesTransfersRelyOn)
{
    EXPECT_TRUE(IsValidNrb(kPayerNrb));
    EXPECT_FALSE(IsValidNrb(kPayerNrb.left(25)));
    // The prefix and 24 digits also make 26 characters, so this shows that the length alone is not
    // enough: all of them have to be digits.
    EXPECT_FALSE(IsValidNrb(S("PL") + kPayerNrb.mid(2)));
    // WhiteListAccount only strips the prefix, spaces and dashes. It returns 10 digits here
    // without complaint, so validity has to be checked separately with IsValidNrb.
    EXPECT_EQ(WhiteListAccount(S(" pl 61 1090-1014 ")), S("6110901014"));
    // The groups are 2 digits and then six times 4, which makes 26. A text that is not a full
    // number comes back unchanged, as "123" does below.
    EXPECT_EQ(FormatNrb(S("61109010140000071219812874")), S("61 1090 1014 0000 0712 1981 2874"));
    EXPECT_EQ(FormatNrb(S("123")), S("123"));
}

TEST(TransferRecipients, ActiveContractorsDomesticZlotyAccountsDefaultFirst)
{
    const auto account = [](const QString& number, const char* currency, bool isDefault) {
        TContractorBankAccount a;
        a.AccountNumber = number;
        a.Currency = S(currency);
        a.IsDefault = isDefault;
        return a;
    };
    TContractor euroDefault;
    euroDefault.Id = 1;
    euroDefault.Name = S("Alfa");
    euroDefault.IsActive = true;
    euroDefault.TaxIdType = tiNip;
    euroDefault.TaxId = S(kNipA);
    euroDefault.Address.Line1 = S("ul. Polna 1");
    euroDefault.Address.Line2 = S("00-001 Warszawa");
    // The default account is in euro and cannot be used for a domestic transfer, so the other one
    // is offered although it is not the default.
    euroDefault.BankAccounts = {account(kOtherNrb, "EUR", true), account(kRecipientNrb, "PLN", false)};

    TContractor several;
    several.Id = 2;
    several.Name = S("Beta");
    several.IsActive = true;
    // The tax number is of another type than NIP, so the recipient gets an empty NIP and not these
    // digits.
    several.TaxIdType = tiEuVat;
    several.TaxId = S("123456789");
    // Two of the four accounts remain. "pln " counts as PLN; the German IBAN is left out in spite
    // of its currency, and the account with no currency is not assumed to be in PLN. The default
    // one stands last here, to show that it is moved to the front.
    several.BankAccounts = {account(kPayerNrb, "pln ", false), account(S("DE89370400440532013000"), "PLN", false),
                            account(kRecipientNrb, "", false), account(S("PL") + kOtherNrb, "PLN", true)};

    // The same data as the first contractor, so being inactive is the only reason why it gives no
    // recipient.
    TContractor inactive = euroDefault;
    inactive.Id = 3;
    inactive.IsActive = false;

    const TTransferRecipients recipients = TransferRecipientsFromContractors({euroDefault, several, inactive});
    // One recipient from the first contractor, two from the second and none from the inactive one.
    // The check is fatal because the lines below index the list.
    ASSERT_EQ(recipients.size(), 3);
    // A default EUR account and a PLN account give one recipient.
    EXPECT_EQ(recipients[0], (TTransferRecipient{1, S("Alfa"), S("ul. Polna 1"), S("00-001 Warszawa"), S(kNipA),
                                                 kRecipientNrb}));
    // Default first; a foreign IBAN and an account without currency are not offered; no NIP for an EU VAT number.
    EXPECT_EQ(recipients[1].AccountNumber, S("PL") + kOtherNrb);
    // The number still has its PL prefix in the recipient above; it is removed only when
    // ApplyRecipient copies it to a transfer.
    EXPECT_EQ(recipients[2].AccountNumber, kPayerNrb);
    EXPECT_TRUE(recipients[1].Nip.isEmpty());
    EXPECT_EQ(recipients[1].ContractorId, 2);
}

} // namespace

} // namespace vendaro::test
