// The advice for bank operations: classification, ZUS and tax periods, owner
// names, pairing with payments recorded in the program, and the actions offered.
#include "finance/statements/BankOperationAdvice.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

QString S(const char* text) { return QString::fromUtf8(text); }
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// The sign of the amount gives the direction, and an omitted account stays empty, so
// classification has only the name and title to go by.
TBankOperation Op(const char* amount, const char* name, const char* title, const char* account = "")
{
    TBankOperation o;
    o.Amount = M(amount);
    o.CounterpartyName = S(name);
    o.Title = S(title);
    o.CounterpartyAccount = S(account);
    // One day before the booking date. Both fall in April 2024, so a ZUS payment without a stated
    // period is taken as March.
    o.ValueDate = QDate(2024, 4, 9);
    o.BookingDate = QDate(2024, 4, 10);
    return o;
}

TBankAdviceContext Context()
{
    TBankAdviceContext c;
    // Written with PL and blanks; tests pass the same account with other separators and letter
    // case, so the comparison must clean both sides.
    c.OwnAccounts = {S("PL 61 1090 1014 0000 0712 1981 2874")};
    c.OwnerNames = {S("Adam Przykładowy")};
    // All three switches are on, so the expected action lists show what is offered when nothing is
    // turned off. Known stays empty until a test fills it.
    c.CanAddPurchase = c.CanLedger = c.CanZus = true;
    return c;
}

TEST(BankOperationAdvice, Classification)
{
    // Signs are tried on account, name and title. ZUS must be a whole word, so Zusmann is an
    // ordinary supplier, while an account number is enough for ZUS or tax whatever the name says.
    // The owner is recognized with the words of the name in either order. A fee needs money going
    // out: the same title with +10 is income. With no sign left the amount decides, and zero
    // counts as an expense.
    const struct {
        TBankOperation Operation;
        TBankOperationKind Kind;
    } cases[] = {
        {Op("500", "Jan", "przelew", "pl61 1090-1014 0000 0712 1981 2874"), bokOwnTransfer},
        {Op("-500", "ZUS", "składki"), bokZus},
        {Op("-500", "ZUS  Oddział w Krakowie", "składki"), bokZus},
        {Op("-500", "Zusmann sp. z o.o.", "towar"), bokExpense},
        {Op("-500", "Zakład Ubezpieczeń Społecznych", "x"), bokZus},
        {Op("-500", "Firma", "x", "83 6000 0002 0260 1234 5678 9012"), bokZus},
        {Op("-500", "Firma", "x", "83 1010 0071 2221 2345 6789 0123"), bokTax},
        {Op("-500", "Firma", "/TI/N5260250995/OKR/24M03/sfp/VAT7/"), bokTax},
        {Op("-500", "Urząd Skarbowy Kraków", "x"), bokTax},
        {Op("1000", "Jan", "Wpłata własna na rachunek"), bokOwner},
        {Op("-1000", "PRZYKŁADOWY ADAM", "przelew"), bokOwner},
        {Op("-10", "Bank", "Opłata za prowadzenie rachunku"), bokBankFee},
        {Op("10", "Bank", "Opłata za prowadzenie rachunku"), bokIncome},
        {Op("-10", "Bank", "PROWIZJA od przelewu"), bokBankFee},
        {Op("0", "Ktoś", "x"), bokExpense},
        {Op("10", "Ktoś", "x"), bokIncome},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyBankOperation(c.Operation, Context()), c.Kind)
            << c.Operation.CounterpartyName.toStdString() << " / " << c.Operation.Title.toStdString();
    EXPECT_TRUE(IsZusAccount(S("PL83 6000 0002 0260 1234 5678 9012")));
    // One digit short of the accepted number above, so the length is checked and not just the
    // beginning.
    EXPECT_FALSE(IsZusAccount(S("83 6000 0002 0260 1234 5678 901")));
    // Differs from the tax account in the table by one digit in the fourth group, which is enough
    // to refuse it.
    EXPECT_FALSE(IsTaxMicroAccount(S("83 1010 0071 2231 2345 6789 0123")));
    // The same digits as the accepted account, but under a foreign country prefix.
    EXPECT_FALSE(IsZusAccount(S("DE83600000020260123456789012")));
}

TEST(BankOperationAdvice, TaxAndZusPeriods)
{
    // The symbol comes after /SFP/ and the period after /OKR/, in either order and letter case.
    // 24M03 reads as year 2024, month 03; K stands for a quarter, R for a whole year and P for a
    // half-year. Without a period the symbol stands alone, and without either the text is empty.
    const struct {
        const char* Title;
        const char* Text;
    } taxes[] = {
        {"/TI/N1/OKR/24M03/SFP/VAT7/TXID/x", "VAT7 za 03.2024"},
        {"/SFP/VAT7/OKR/24K02", "VAT7 za 2. kwartał 2024"},
        {"/SFP/VAT7/OKR/24K2", "VAT7 za 0. kwartał 2024"},
        {"/sfp/vat7/okr/24r", "VAT7 za 2024"},
        {"/SFP/PIT-4R/OKR/24P01", "PIT-4R za 1. półrocze 2024"},
        {"/SFP/PIT4R", "PIT4R"},
        {"podatek", ""},
    };
    for (const auto& t : taxes)
        EXPECT_EQ(TaxPeriodText(S(t.Title)), S(t.Text)) << t.Title;

    // The month may be written 03/2024, 3.2024 or 202402. The six digits must stand alone, so
    // 1202402 is not read as February 2024.
    const struct {
        const char* Title;
        bool Found;
        int Year, Month;
    } zus[] = {
        {"składki za 03/2024", true, 2024, 3},
        {"składki 3.2024", true, 2024, 3},
        {"deklaracja 202402 ZUS", true, 2024, 2},
        {"1202402", false, 2024, 3},
        {"składki", false, 2024, 3},
    };
    for (const auto& z : zus) {
        // Start at zero so the fallback is visible: when no period is found the function returns
        // false but still fills in the month before the given date, 3/2024 for 10 April.
        int year = 0, month = 0;
        EXPECT_EQ(ZusPeriodFromText(S(z.Title), QDate(2024, 4, 10), year, month), z.Found) << z.Title;
        EXPECT_EQ(year, z.Year) << z.Title;
        EXPECT_EQ(month, z.Month) << z.Title;
    }
}

TEST(BankOperationAdvice, TextsAndOwnerNames)
{
    // Polish letters lose their marks and the text turns to lower case, so later searches can use
    // plain ASCII phrases.
    EXPECT_EQ(NormalizeAdviceText(S("  ZAŻÓŁĆ\t gęślą   JAŹŃ ")), S("zazolc gesla jazn"));
    // Letters outside the Polish set stay untouched, even their case.
    EXPECT_EQ(NormalizeAdviceText(S("ÄÖ ß")), S("ÄÖ ß"));
    // Only ASCII blanks are runs to fold; a no-break space inside stays, at the ends it goes.
    EXPECT_EQ(NormalizeAdviceText(S("a\r\n\v\f\t b  \tC")), S("a b c"));
    EXPECT_EQ(NormalizeAdviceText(S("\u00A0a\u00A0\u00A0b \u00A0")), S("a\u00A0\u00A0b"));
    EXPECT_EQ(NormalizeAdviceText(S(" \t ")), QString());
    // The words are compared as a set without regard to case, and one matching owner in the list
    // is enough.
    EXPECT_TRUE(MatchesOwnerName(S("PRZYKŁADOWY  ADAM"), {S("Jan Kowalski"), S("Adam Przykładowy")}));
    // The owner has a word that the counterparty lacks, so it is no match; the next check has the
    // opposite case, where a surname alone would catch other people.
    EXPECT_FALSE(MatchesOwnerName(S("Adam Przykładowy"), {S("Adam P Przykładowy")}));
    EXPECT_FALSE(MatchesOwnerName(S("Adam Przykładowy"), {S("Przykładowy")}));
    EXPECT_FALSE(MatchesOwnerName(S("Adam Przykładowski"), {S("Adam Przykładowy")}));
    EXPECT_FALSE(MatchesOwnerName(S("Adam"), {}));
    EXPECT_TRUE(ContainsAnyText(S("abc"), {S("x"), S("b")}));
    // The search respects letter case, so both the text and the phrases should be normalized
    // beforehand.
    EXPECT_FALSE(ContainsAnyText(S("abc"), {S("B")}));
    // The find begins at the second character, after a false start at the first; a search that
    // skipped past the partial match would miss it.
    EXPECT_TRUE(ContainsAnyText(S("aaab"), {S("aab")}));
    EXPECT_TRUE(ContainsAnyText(S("oplata za konto"), {S("za konto")}));
    EXPECT_FALSE(ContainsAnyText(S("za kont"), {S("za konto")}));
    // An empty phrase is contained in any text, even an empty one, so a blank entry in a phrase
    // list would match everything.
    EXPECT_TRUE(ContainsAnyText(QString(), {S("x"), QString()}));
    EXPECT_FALSE(ContainsAnyText(QString(), {S("x")}));
    EXPECT_EQ(BankOperationKindText(bokOwner), S("wpłata / wypłata właściciela"));
    EXPECT_EQ(BankActionKindText(bakSkipTax), S("Pomiń - zapłata podatku"));
    EXPECT_EQ(BankSkipReasonText(bakSkipOwner), S("Wpłata / wypłata właściciela (poza KPiR)"));
    // A plain skip has no reason to record, unlike the skips for owner, tax or own transfer.
    EXPECT_EQ(BankSkipReasonText(bakSkip), QString());
    // Automatic are linking to a known record and the skips with a named reason. Actions that
    // settle or add something, and the plain skip, are not.
    const struct {
        TBankActionKind Action;
        bool Automatic;
    } automatic[] = {{bakLink, true},       {bakSettleInvoice, false},  {bakAddPurchase, false},
                     {bakLedgerCost, false}, {bakZusPayment, false},    {bakSkipOwnTransfer, true},
                     {bakSkipOwner, true},  {bakSkipTax, true},         {bakSkip, false}};
    for (const auto& a : automatic)
        EXPECT_EQ(IsAutomaticAction(a.Action), a.Automatic) << int(a.Action);
    TBankKnownRecord record;
    record.CurrencyCode = S(" eur ");
    EXPECT_EQ(record.CurrencyOrPln(), S("EUR"));
    record.CurrencyCode = S(" ");
    EXPECT_EQ(record.CurrencyOrPln(), S("PLN"));
}

TEST(BankOperationAdvice, AdviceLines)
{
    TBankMatch none;
    TBankMatch medium;
    medium.Level = bmlMedium;
    medium.DocumentIndex = 0;
    // The first action is the one proposed, and Line is its text. An open document without a match
    // adds settling as a second choice; a medium match moves it to the front. ZUS payments, tax
    // and own transfers do not offer it, and money in from ZUS can only be skipped.
    const struct {
        TBankOperation Operation;
        TBankMatch Match;
        bool OpenDocument;
        QList<TBankActionKind> Actions;
        const char* Line;
    } cases[] = {
        {Op("-500", "ZUS", "składki 03/2024"), none, false, {bakZusPayment, bakSkip},
         "Zapisz zapłatę składek ZUS za 03.2024"},
        {Op("-500", "ZUS", "składki 202402"), none, false, {bakZusPayment, bakSkip},
         "Zapisz zapłatę składek ZUS za 02.2024"},
        {Op("-500", "ZUS", "składki"), none, false, {bakZusPayment, bakSkip}, "Zapisz zapłatę składek ZUS za 03.2024"},
        {Op("500", "ZUS", "zwrot"), none, false, {bakSkip}, "Pomiń (bez dokumentu)"},
        {Op("-500", "US", "/SFP/VAT7/OKR/24M03"), none, false, {bakSkipTax, bakSkip},
         "Pomiń - zapłata podatku (VAT7 za 03.2024)"},
        {Op("-10", "Bank", "opłata miesięczna"), none, true, {bakLedgerCost, bakSettleInvoice, bakSkip},
         "Zapisz koszt w KPiR (opłata bankowa)"},
        {Op("-100", "Hurtownia", "FV 1"), none, true, {bakAddPurchase, bakSettleInvoice, bakLedgerCost, bakSkip},
         "Dodaj fakturę zakupu"},
        {Op("-100", "Hurtownia", "FV 1"), medium, true, {bakSettleInvoice, bakAddPurchase, bakLedgerCost, bakSkip},
         "Rozlicz z fakturą"},
        {Op("100", "Klient", "FV 1"), none, false, {bakSkip}, "Pomiń (bez dokumentu)"},
        {Op("100", "Jan", "x", "61109010140000071219812874"), none, true, {bakSkipOwnTransfer, bakSkip},
         "Pomiń - przeksięgowanie własne"},
        {Op("0", "Ktoś", "x"), none, false, {bakAddPurchase, bakLedgerCost, bakSkip}, "Dodaj fakturę zakupu"},
    };
    for (const auto& c : cases) {
        // Fresh for each row, so no pairing carries over from the row before.
        QList<bool> used;
        const TBankOperationAdvice a = AdviseBankOperation(c.Operation, {}, c.Match, c.OpenDocument, Context(), used);
        EXPECT_EQ(a.Actions, c.Actions) << c.Line;
        // Text takes the list of known records because a link stores only an index into it;
        // nothing is linked here, so an empty list will do.
        EXPECT_EQ(a.Text({}), S(c.Line)) << c.Line;
    }
    TBankOperation reversal = Op("-100", "Hurtownia", "FV 1");
    reversal.Reversal = true;
    QList<bool> used;
    TBankAdviceContext context = Context();
    // Agrees with the operation in amount and booking date, and would be linked if the operation
    // were not a reversal.
    context.Known = {TBankKnownRecord{bdkPurchase, 1, 2, QDate(2024, 4, 10), M("-100"), {}, S("zapłata FV 1")}};
    const TBankOperationAdvice a = AdviseBankOperation(reversal, {}, medium, true, context, used);
    EXPECT_EQ(a.Actions, QList<TBankActionKind>{bakSkip});
    EXPECT_EQ(a.KnownIndex, -1);
    // Matched still reports the medium match passed in, although the reversal keeps settling out
    // of the actions.
    EXPECT_TRUE(a.Matched);
    EXPECT_EQ(a.Text(context.Known), S("Pomiń (bez dokumentu)"));
    // An advice with no actions falls back to the plain skip, so Proposed can be read at any time.
    EXPECT_EQ(TBankOperationAdvice{}.Proposed(), bakSkip);
}

TEST(BankOperationAdvice, PairsKnownRecordsOnce)
{
    TBankAdviceContext context = Context();
    // For an operation booked on 10 April the first record is 6 days away and too far, the second
    // is 3 days away but in EUR, and the third, 4 days away in PLN, is the one to pair. The fourth
    // serves the foreign payment below.
    context.Known = {
        TBankKnownRecord{bdkPurchase, 1, 11, QDate(2024, 4, 16), M("-100"), {}, S("daleko")},
        TBankKnownRecord{bdkPurchase, 2, 12, QDate(2024, 4, 13), M("-100"), S("EUR"), S("inna waluta")},
        TBankKnownRecord{bdkPurchase, 3, 13, QDate(2024, 4, 14), M("-100"), S("pln"), S("zapłata FV 3")},
        TBankKnownRecord{bdkPurchase, 4, 14, QDate(2024, 4, 8), M("-25"), S("eur"), S("w euro")},
    };
    // Starts empty and is brought to the length of Known by the first call. Passing the same list
    // on is what stops two operations from claiming one record.
    QList<bool> used;
    const TBankOperation first = Op("-100", "Hurtownia", "FV 3");
    TBankOperationAdvice a = AdviseBankOperation(first, S("PLN"), {}, false, context, used);
    EXPECT_EQ(a.KnownIndex, 2);
    EXPECT_TRUE(a.InProgram());
    EXPECT_FALSE(a.OutsideProgram());
    EXPECT_EQ(a.Proposed(), bakLink);
    EXPECT_EQ(a.Text(context.Known), S("W programie: zapłata FV 3"));
    EXPECT_EQ(used, (QList<bool>{false, false, true, false}));
    // The same amount again: the record is taken; 6 days away is too far.
    a = AdviseBankOperation(first, S("PLN"), {}, false, context, used);
    EXPECT_EQ(a.KnownIndex, -1);
    EXPECT_TRUE(a.OutsideProgram());
    // The payment currency's amount pairs with a record in that currency.
    TBankOperation foreign = Op("-107.5", "Hurtownia", "FV 4");
    // The account was charged 107.5, an amount no record has; the 25 EUR actually paid finds the
    // fourth record, with the currency compared without regard to case.
    foreign.ForeignAmount = M("-25");
    foreign.ForeignCurrency = S("Eur");
    EXPECT_EQ(FindKnownRecord(foreign, S("PLN"), context.Known, used), 3);
    // The value date counts when nearer.
    TBankOperation late = Op("-100", "Hurtownia", "x");
    late.BookingDate = QDate(2024, 4, 25);
    // Booking on 25 April is 9 days from the first record, but this date is only 2 days away. The
    // third record, also -100 in PLN, is 4 days off, so the first is expected.
    late.ValueDate = QDate(2024, 4, 18);
    // A new list, as the one above already marks the third record as taken and would hide it from
    // the comparison.
    QList<bool> fresh;
    EXPECT_EQ(FindKnownRecord(late, {}, context.Known, fresh), 0);
}

} // namespace
} // namespace vendaro::test
