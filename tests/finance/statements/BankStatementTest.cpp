// The statement records and their small functions: account numbers, document
// captions, match texts, balances and the Polish plural of invoices.
#include "base/PolishText.h"
#include "finance/statements/BankStatement.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

// Keeps the tables short. The amounts are ASCII with a dot as decimal separator, so Latin-1
// decoding loses nothing.
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

TEST(BankStatementModel, NormalizesAccountNumbers)
{
    // The PL prefix goes, in either letter case, when exactly 26 digits follow it. With 25 or 22
    // digits it stays, as does the DE prefix, so a malformed or foreign number is not mistaken for
    // a full Polish one. Input made only of separators ends up empty. The last row splits its
    // literals because a hex escape takes every hex digit after it, so an adjoining 2 or 3 would
    // become part of the escape.
    const struct {
        QString Text;
        QString Expected;
    } cases[] = {
        {QStringLiteral("PL61 1090 1014 0000 0712 1981 2874"), QStringLiteral("61109010140000071219812874")},
        {QStringLiteral("pl61-1090-1014-0000-0712-1981-2874"), QStringLiteral("61109010140000071219812874")},
        {QStringLiteral("DE89 3704 0044 0532 0130 00"), QStringLiteral("DE89370400440532013000")},
        {QStringLiteral("PL 61 1090 1014 0000 0712 1981 287"), QStringLiteral("PL6110901014000007121981287")},
        {QStringLiteral("PL1090101400000712198128"), QStringLiteral("PL1090101400000712198128")},
        {QStringLiteral(" - / . "), QString()},
        {QStringLiteral("PLŁ1"), QStringLiteral("PLŁ1")},
        // Letters beyond the first plane stay whole, symbols there go.
        {QString::fromUtf8("1\xF0\x90\x90\x80 2\xF0\x9F\x98\x80" "3"), QString::fromUtf8("1\xF0\x90\x90\x80" "23")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeBankAccountNumber(c.Text), c.Expected) << c.Text.toStdString();
}

TEST(BankStatementModel, InvoiceCountTakesThePolishPlural)
{
    // The last digit picks the form and the last two can override it: 22 ends in 2 and takes
    // "faktury", while 12 and 112 both leave 12 modulo 100 and take "faktur". Only 1 itself takes
    // the singular.
    const struct {
        int Count;
        const char* Expected;
    } cases[] = {{1, "1 faktura"},  {2, "2 faktury"},  {5, "5 faktur"},    {12, "12 faktur"},
                 {14, "14 faktur"}, {22, "22 faktury"}, {112, "112 faktur"}, {0, "0 faktur"}};
    for (const auto& c : cases)
        EXPECT_EQ(InvoiceCountText(c.Count), QString::fromUtf8(c.Expected)) << c.Count;
    // The sign must not affect the choice. In C++ -3 % 10 is -3, so a range test for 2 to 4 has to
    // work on the magnitude.
    EXPECT_EQ(PolishPlural(-3, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")), QStringLiteral("b"));
}

TEST(BankStatementModel, RemovesPolishDiacritics)
{
    // The letter ł has no Unicode decomposition, so dropping combining marks alone would leave it
    // in place. ß is not a Polish letter and passes through unchanged.
    EXPECT_EQ(RemovePolishDiacritics(QStringLiteral("Zażółć GĘŚLĄ jaźń Ńę ß")), QStringLiteral("Zazolc GESLA jazn Ne ß"));
}

TEST(BankStatementModel, OperationDatesAndDescription)
{
    TBankOperation operation;
    // Set alone first to show the fallback: the value date counts only until a booking date
    // exists, which then wins.
    operation.ValueDate = QDate(2024, 1, 15);
    EXPECT_EQ(operation.EffectiveDate(), QDate(2024, 1, 15));
    operation.BookingDate = QDate(2024, 1, 16);
    EXPECT_EQ(operation.EffectiveDate(), QDate(2024, 1, 16));

    // Both parts are trimmed, and the " - " separator appears only when name and title are both
    // present.
    operation.CounterpartyName = QStringLiteral("  Hurtownia  ");
    EXPECT_EQ(operation.Describe(), QStringLiteral("Hurtownia"));
    operation.Title = QStringLiteral(" FV 1 ");
    EXPECT_EQ(operation.Describe(), QStringLiteral("Hurtownia - FV 1"));
    operation.CounterpartyName.clear();
    EXPECT_EQ(operation.Describe(), QStringLiteral("FV 1"));
}

TEST(BankStatementModel, BalanceCheck)
{
    TBankStatement statement;
    statement.HasOpening = true;
    statement.OpeningBalance = M("100");
    // Without a closing balance there is nothing to compare, so the statement counts as balanced.
    EXPECT_TRUE(statement.IsBalanced());
    TBankOperation in;
    in.Amount = M("50.25");
    TBankOperation out;
    out.Amount = M("-20");
    // The amount already carries its sign, and the reversal flag must not flip it again: 50.25 -
    // 20 gives 30.25, whereas a flip would give 70.25.
    out.Reversal = true;
    AddBankOperation(statement.Operations, in);
    AddBankOperation(statement.Operations, out);
    EXPECT_EQ(BankOperationCount(statement.Operations), 2);
    EXPECT_EQ(statement.Total(), M("30.25"));
    statement.HasClosing = true;
    statement.ClosingBalance = M("130.25");
    EXPECT_TRUE(statement.IsBalanced());
    // The comparison is exact, with no rounding tolerance: 100 + 30.25 is 130.25, and a difference
    // of 0.0001 already fails.
    statement.ClosingBalance = M("130.2501");
    EXPECT_FALSE(statement.IsBalanced());
}

TEST(BankStatementModel, DocumentKindsAndCaptions)
{
    // Codes outside 1 to 4 fall back to a sale, so 0, 5 and -1 raise no error. Code 0 therefore
    // does not survive a round trip: it reads as a sale, which is written as 1.
    const struct {
        int Code;
        TBankDocumentKind Kind;
    } codes[] = {{0, bdkSale}, {1, bdkSale}, {2, bdkPurchase}, {3, bdkLedger}, {4, bdkZus}, {5, bdkSale}, {-1, bdkSale}};
    for (const auto& c : codes)
        EXPECT_EQ(BankDocumentKindOfCode(c.Code), c.Kind) << c.Code;
    EXPECT_EQ(BankDocumentKindCode(bdkSale), 1);
    EXPECT_EQ(BankDocumentKindCode(bdkZus), 4);

    TBankDocument document;
    document.Kind = bdkPurchase;
    document.Number = QStringLiteral("FZ/1");
    EXPECT_EQ(document.Describe(), QStringLiteral("Faktura zakupu FZ/1"));
    document.PartyName = QStringLiteral(" Hurtownia ");
    EXPECT_EQ(document.Describe(), QStringLiteral("Faktura zakupu FZ/1 - Hurtownia"));
    EXPECT_EQ(document.CurrencyOrPln(), QStringLiteral("PLN"));
    document.CurrencyCode = QStringLiteral(" eur ");
    EXPECT_EQ(document.CurrencyOrPln(), QStringLiteral("EUR"));
    document.Kind = bdkLedger;
    EXPECT_EQ(document.KindCaption(), QStringLiteral("Zapis KPiR"));
    document.Kind = bdkZus;
    EXPECT_EQ(document.KindCaption(), QStringLiteral("Zapłata ZUS"));
    document.Kind = bdkSale;
    EXPECT_EQ(document.KindCaption(), QStringLiteral("Faktura sprzedaży"));

    TBankDocuments documents;
    AddBankDocument(documents, document);
    // Changed after the first add, so the expected index 1 also shows that the stored entry kept
    // its earlier id. Lookup needs both kind and id to match, hence -1 for the other kind.
    document.Id = 7;
    AddBankDocument(documents, document);
    EXPECT_EQ(BankDocumentCount(documents), 2);
    EXPECT_EQ(IndexOfBankDocument(documents, bdkSale, 7), 1);
    EXPECT_EQ(IndexOfBankDocument(documents, bdkZus, 7), -1);
}

TEST(BankStatementModel, MatchTexts)
{
    TBankDocuments documents(2);
    documents[0].Number = QStringLiteral(" FV/1 ");
    documents[1].KsefNumber = QStringLiteral("5260250995-20260101-ABC");
    TBankMatch match;
    EXPECT_EQ(match.LevelText(), QString());
    match.Level = bmlStrong;
    EXPECT_EQ(match.LevelText(), QStringLiteral("pewne"));
    match.Level = bmlMedium;
    EXPECT_EQ(match.LevelText(), QStringLiteral("prawdopodobne"));
    match.Level = bmlWeak;
    EXPECT_EQ(match.LevelText(), QStringLiteral("możliwe"));
    // A level alone describes nothing; until an index is set, the match points at no document.
    EXPECT_EQ(match.Describe(documents), QString());
    match.DocumentIndex = 0;
    // A single match takes the number untrimmed, hence the double space, while the collective list
    // below trims it.
    EXPECT_EQ(match.Describe(documents), QStringLiteral("Faktura sprzedaży  FV/1 "));

    match.CollectiveId = QStringLiteral("ID1");
    // Index 5 lies outside the two documents and is skipped, so the count is 2, not 3. The second
    // document has no number and is listed by its KSeF number.
    match.DocumentIndexes = {0, 1, 5};
    EXPECT_TRUE(match.IsCollective());
    EXPECT_EQ(match.Describe(documents),
              QStringLiteral("2 faktury: FV/1, 5260250995-20260101-ABC (identyfikator zbiorczy)"));
    match.DocumentIndexes = {-1, 9};
    EXPECT_EQ(match.Describe(documents), QStringLiteral("0 faktur:  (identyfikator zbiorczy)"));
    // A blank identifier does not make a match collective, even though the index list is still
    // filled.
    match.CollectiveId = QStringLiteral("  ");
    EXPECT_FALSE(match.IsCollective());
}

TEST(BankStatementModel, PlainAmountsReadExactly)
{
    // Raw units are ten-thousandths, so 0.1 is 1000 and the largest 64-bit value reads as
    // 922337203685477.5807. The next whole amount, 922337203685478, no longer fits and must give
    // no value instead of wrapping. Decimal commas, exponents, grouping spaces, empty text and a
    // lone minus are refused too, which keeps a failed read distinct from zero.
    const struct {
        const char* Text;
        std::optional<Money> Expected;
    } cases[] = {
        {"150.00", M("150")},
        {"-0.01", M("-0.01")},
        {"100.0", M("100")},
        {"0.1", Money::FromRaw(1000)},
        {"922337203685477.5807", Money::FromRaw(INT64_MAX)},
        {"922337203685478", std::nullopt},
        {"99999999999999999999999999999999999999999", std::nullopt},
        {"1,5", std::nullopt},
        {"1E3", std::nullopt},
        {"1 000", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadPlainAmount(QString::fromLatin1(c.Text)), c.Expected) << c.Text;
}

TEST(BankStatementModel, OperationKeysCountOccurrences)
{
    EXPECT_EQ(OperationKeyDate(QDate(2024, 1, 5)), QStringLiteral("20240105"));
    // Key amounts have two decimals, a dot and no grouping, since any change in the text would
    // change the hash.
    EXPECT_EQ(OperationKeyAmount(M("-150")), QStringLiteral("-150.00"));
    EXPECT_EQ(OperationKeyAmount(M("1234567.5")), QStringLiteral("1234567.50"));
    TOperationKeyCounter counter;
    const QString first = counter.Next(QStringLiteral("abc"));
    // SHA-256 of the UTF-8 bytes of "abc#1".
    EXPECT_EQ(first, QStringLiteral("c6b06298131784e1eb774d8541355f0cc36b066d522d0d52ef53d39bb849bd84"));
    // Identical operations in one statement get different keys because the occurrence number is
    // part of the hashed text.
    const QString second = counter.Next(QStringLiteral("abc"));
    EXPECT_NE(first, second);
    // Counting starts afresh in each counter, so reading the same operations again in the same
    // order gives the same keys.
    TOperationKeyCounter again;
    EXPECT_EQ(again.Next(QStringLiteral("abc")), first);
    EXPECT_EQ(first.size(), 64);
    EXPECT_EQ(first, first.toLower());
}

} // namespace

} // namespace vendaro::test
