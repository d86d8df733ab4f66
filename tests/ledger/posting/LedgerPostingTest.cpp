// The posting's shared operations and the cash-method tests, without a database.
#include "ledger/LedgerTestSupport.h"
#include "ledger/posting/LedgerPosting.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

// The address lines carry outer spaces on purpose: the test of the sales entry expects them
// trimmed before the two are joined. Type and number are separate arguments, since a number given
// with tiNone must not reach the entry.
TInvoiceParty Buyer(TTaxIdType type, const char* taxId)
{
    TInvoiceParty party;
    party.TaxIdType = type;
    party.TaxId = U(taxId);
    party.Name = U("Hurtownia Zbożex Sp. z o.o.");
    party.Address.Line1 = U(" ul. Długa 5 ");
    party.Address.Line2 = U("00-950 Warszawa ");
    return party;
}

// An issued sale of company 1 to contractor 5 with a Polish tax id. It has no lines and no
// summary; a test that needs a description or a revenue adds them itself.
TInvoice Sale(int id, const QDate& issued)
{
    TInvoice invoice = NewInvoice(1, ikVat, issued);
    invoice.Id = id;
    invoice.State = isIssued;
    invoice.Number = U("FV %1/2025").arg(id);
    invoice.ContractorId = 5;
    invoice.SetParty(ipkBuyer, Buyer(tiNip, "5260250995"));
    return invoice;
}

// Starts from Sale, so the correction has its own buyer, number and issue day and differs only in
// its kind and in the reference to the root. The tests can then tell whether the correction or its
// root was judged.
TInvoice CorrectionOf(const TInvoice& root, int id, const QDate& issued)
{
    TInvoice correction = Sale(id, issued);
    correction.Kind = ikCorrection;
    TInvoiceCorrectedRef ref;
    ref.InvoiceId = root.Id;
    ref.Number = root.Number;
    correction.Corrected << ref;
    return correction;
}

// The fingerprint tests pin these values character by character. Changing a field here means
// changing the expected text and the expected hash as well.
TLedgerEntry FixedEntry()
{
    TLedgerEntry e = NewLedgerEntry(1, lkBook, QDate(2025, 3, 14));
    e.KsefNumber = U("5260250995-20250314-0100A0B1C2D3-4E");
    e.DocumentNo = U("FV 12/03/2025");
    e.ContractorTaxId = U("PL5260250995");
    e.Description = U("Sprzedaż towarów");
    e.SalesRevenue = M("1234.56");
    e.OtherRevenue = M("12.5");
    e.Notes = U("EUR × kurs 4,3215");
    return e;
}

} // namespace

TEST(LedgerPosting, PrefixedTaxIds)
{
    struct TCase {
        const char* Country;
        const char* TaxId;
        const char* Expected;
    };
    // The number loses its separators and spaces and is put in upper case, and an empty country
    // counts as PL. The prefix is added only where the number lacks it: de123456789 keeps its own,
    // 123456789 gets one. If nothing is left after cleaning, as with a lone dash, the result is
    // empty rather than a bare country code.
    const TCase cases[] = {
        {"", "123-456-32-18", "PL1234563218"},
        {"DE", " de123456789 ", "DE123456789"},
        {"DE", "123456789", "DE123456789"},
        {"", "", ""},
        {"DE", " - ", ""},
        {" pl ", "PL 526 025 09 95", "PL5260250995"},
        // The number is only the prefix: it gets the prefix once more.
        {"DE", "DE", "DEDE"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PrefixedTaxId(U(c.Country), U(c.TaxId)), U(c.Expected)) << c.Country << " " << c.TaxId;
}

TEST(LedgerPosting, ShortenedTexts)
{
    const QString text200(200, u'a');
    EXPECT_EQ(ShortenText(text200, 200), text200);
    const QString text201 = text200 + u'b';
    // The ellipsis counts towards the limit. Of 201 characters the first 199 stay and the ellipsis
    // takes the 200th place, while a text of exactly 200 is left alone.
    EXPECT_EQ(ShortenText(text201, 200), QString(199, u'a') + U("…"));
    EXPECT_EQ(ShortenText(text201, 200).size(), 200);
    EXPECT_EQ(ShortenText(QString(), 5), QString());
}

TEST(LedgerPosting, RoundingAndConversion)
{
    struct TCase {
        double Value;
        const char* Expected;
    };
    // Halves are rounded away from zero, on both sides: 0.125 gives 0.13 and -0.125 gives -0.13.
    // The values 1.005 and 2.675 have no exact double and are stored slightly below the half, so
    // rounding the raw binary value would give 1.00 and 2.67. The expected 1.01 and -2.68 require
    // rounding by the decimal value.
    const TCase cases[] = {{0.125, "0.13"}, {-0.125, "-0.13"}, {0.124, "0.12"}, {1.005, "1.01"},
                           {-2.675, "-2.68"}, {0, "0"},       {43.2215, "43.22"}};
    for (const TCase& c : cases)
        EXPECT_EQ(RoundLedgerAmount(c.Value), M(c.Expected)) << c.Value;
    // 10.00 × 4.3215 = 43.215, and the half goes up to 43.22.
    EXPECT_EQ(ToPln(M("10.00"), 4.3215), M("43.22"));
    // A rate of zero or less means that there is nothing to convert: the amount comes back as it
    // is, not as zero and not with its sign turned.
    EXPECT_EQ(ToPln(M("10.00"), 0), M("10.00"));
    EXPECT_EQ(ToPln(M("10.00"), -1), M("10.00"));
    EXPECT_EQ(ToPln(M("-3.50"), 4.5), M("-15.75"));
    // The key is year × 100 + month, so keys sort in the order of time.
    EXPECT_EQ(MonthKey(2025, 3), 202503);
}

TEST(LedgerPosting, TheTransitionDay)
{
    TLedgerPostingContext context;
    // Without a transition day no day lies before it, however early.
    EXPECT_FALSE(IsBeforeTransition(QDate(2020, 1, 1), context));
    context.TransitionDate = QDate(2025, 4, 1);
    // The border is strict: the day before counts as earlier, the transition day itself already
    // belongs to the program.
    EXPECT_TRUE(IsBeforeTransition(QDate(2025, 3, 31), context));
    EXPECT_FALSE(IsBeforeTransition(QDate(2025, 4, 1), context));
    TPurchaseInvoice purchase;
    purchase.IssueDate = QDate(2025, 3, 31);
    // The issue day is early enough, but without the XML the purchase does not count as one from
    // KSeF, so the answer is still false.
    EXPECT_FALSE(IsKsefPurchaseBeforeTransition(purchase, context));
    purchase.HasXml = true;
    EXPECT_TRUE(IsKsefPurchaseBeforeTransition(purchase, context));
    purchase.IssueDate = QDate(2025, 4, 1);
    EXPECT_FALSE(IsKsefPurchaseBeforeTransition(purchase, context));
}

TEST(LedgerPosting, SalesRevenueDays)
{
    TInvoice sale = Sale(1, QDate(2025, 4, 3));
    sale.SaleDate = QDate(2025, 3, 28);
    // The sale day comes before the issue day here, and the earlier of the two is the revenue day.
    EXPECT_EQ(SalesRevenueDate(sale), QDate(2025, 3, 28));
    // A sale day after the issue day: the issue day.
    sale.SaleDate = QDate(2025, 4, 10);
    EXPECT_EQ(SalesRevenueDate(sale), QDate(2025, 4, 3));
    // The end of the service period goes before the sale day.
    sale.SaleDate = QDate(2025, 3, 28);
    // The period ends on 31 March, three days after the sale day, and its end decides.
    sale.PeriodTo = QDate(2025, 3, 31);
    EXPECT_EQ(SalesRevenueDate(sale), QDate(2025, 3, 31));
    sale.PeriodTo = QDate();
    sale.SaleDate = QDate();
    // With neither a period nor a sale day, the issue day is all that remains.
    EXPECT_EQ(SalesRevenueDate(sale), QDate(2025, 4, 3));
    TInvoice march = Sale(2, QDate(2025, 3, 20));
    TInvoice correction = CorrectionOf(march, 3, QDate(2025, 4, 3));
    // The sale day is set early on purpose. For an ordinary sale it would win over the issue day;
    // a correction takes the day of its own issue.
    correction.SaleDate = QDate(2025, 3, 20);
    EXPECT_EQ(SalesRevenueDate(correction), QDate(2025, 4, 3));
}

TEST(LedgerPosting, TheEntryOfASalesInvoice)
{
    TLedgerPostingContext context;
    context.CompanyId = 1;
    TInvoice sale = Sale(7, QDate(2025, 4, 3));
    TInvoiceLine line;
    line.Name = U("Mąka pszenna");
    sale.Lines << line;
    // The event day is handed in by the caller and not worked out from the invoice: it stays 28
    // March although the invoice was issued on 3 April. The month follows the event day.
    TLedgerEntry e = SalesInvoiceEntry(context, lsSalesInvoice, 7, QDate(2025, 3, 28), sale);
    EXPECT_EQ(e.Source, lsSalesInvoice);
    EXPECT_EQ(e.SourceId, 7);
    EXPECT_EQ(e.EventDate, QDate(2025, 3, 28));
    EXPECT_EQ(e.Month, 3);
    EXPECT_EQ(e.DocumentNo, U("FV 7/2025"));
    EXPECT_EQ(e.ContractorTaxId, U("PL5260250995"));
    EXPECT_EQ(e.ContractorName, U("Hurtownia Zbożex Sp. z o.o."));
    EXPECT_EQ(e.ContractorAddress, U("ul. Długa 5 00-950 Warszawa"));
    EXPECT_EQ(e.Description, U("Sprzedaż: Mąka pszenna"));
    EXPECT_EQ(e.Notes, QString());
    // This step fills in the document and its texts only. The amount is a separate step, done by
    // SetEntryRevenue.
    EXPECT_TRUE(e.SalesRevenue.IsZero());

    line.Name = U("Mąka żytnia");
    sale.Lines << line;
    line.Before = true;
    line.Name = U("Przed korektą");
    // The line with the state before the correction is put first, where it would give the
    // description its name if it counted. The expected text names the first line after the
    // correction, and adds the words for further items because a second such line follows.
    sale.Lines.prepend(line);
    sale.Kind = ikCorrection;
    sale.CurrencyCode = U("EUR");
    sale.ExchangeRate = 4.3215;
    // The type tiNone outweighs the number: 123 is there but does not reach the entry.
    sale.SetParty(ipkBuyer, Buyer(tiNone, "123"));
    e = SalesInvoiceEntry(context, lsSalesInvoice, 7, QDate(2025, 4, 3), sale);
    EXPECT_EQ(e.Description, U("Korekta sprzedaży: Mąka pszenna i inne"));
    // The note writes the rate with a decimal comma and four places.
    EXPECT_EQ(e.Notes, U("EUR × kurs 4,3215"));
    EXPECT_EQ(e.ContractorTaxId, QString());

    sale.Lines.clear();
    sale.Kind = ikVat;
    sale.Lines << TInvoiceLine{};
    // The description begins with a label, then takes this name of 300 characters. The whole text
    // is cut to 200, the ellipsis included.
    sale.Lines.first().Name = QString(300, u'x');
    e = SalesInvoiceEntry(context, lsSalesInvoice, 7, QDate(2025, 4, 3), sale);
    EXPECT_EQ(e.Description.size(), 200);
    EXPECT_TRUE(e.Description.endsWith(U("…")));
    sale.Lines.clear();
    // Without lines only the label is left, with no colon after it.
    EXPECT_EQ(SalesInvoiceEntry(context, lsSalesInvoice, 7, QDate(2025, 4, 3), sale).Description, U("Sprzedaż"));
}

TEST(LedgerPosting, RevenueByKindOfRecords)
{
    TLedgerPostingContext context;
    context.Kind = lkRevenueRecord;
    context.LumpSumRate = M("8.5");
    TLedgerEntry e = NewPostingEntry(context, lsOtherRevenue, 4, QDate(2025, 3, 1));
    // A leftover amount at another rate is put in first. SetEntryRevenue has to replace it, so
    // that exactly one item remains, 100 at the rate of 8.5 from the context.
    AddRateAmount(e.Rates, M("3"), M("50"));
    // The flag chooses between the two revenue columns of the book. In the revenue record neither
    // is used and the whole amount goes to the rates.
    SetEntryRevenue(e, M("100"), true, context);
    ASSERT_EQ(e.Rates.size(), 1);
    EXPECT_EQ(e.Rates.first(), TLedgerRateAmount::Make(M("8.5"), M("100")));
    EXPECT_TRUE(e.OtherRevenue.IsZero());
    context.Kind = lkBook;
    e = NewPostingEntry(context, lsOtherRevenue, 4, QDate(2025, 3, 1));
    SetEntryRevenue(e, M("100"), true, context);
    EXPECT_EQ(e.OtherRevenue, M("100"));
    // The same call with false fills SalesRevenue instead.
    SetEntryRevenue(e, M("70"), false, context);
    EXPECT_EQ(e.SalesRevenue, M("70"));
}

TEST(LedgerPosting, AmountsInTheFingerprintAreInvariant)
{
    struct TCase {
        const char* Amount;
        const char* Text;
    };
    // The texts have a dot as separator, no trailing zeros, no grouping and no exponent, whatever
    // the locale. They become part of the fingerprint, so any other form would change the hash of
    // an entry whose amounts are the same.
    const TCase cases[] = {{"0", "0"}, {"12.50", "12.5"}, {"1234.56", "1234.56"}, {"-3", "-3"},
                           {"1000000", "1000000"}, {"-0.01", "-0.01"}, {"0.0001", "0.0001"}};
    for (const TCase& c : cases)
        EXPECT_EQ(M(c.Amount).ToString(), U(c.Text)) << c.Amount;
}

TEST(LedgerPosting, TheFingerprintOfOneEntry)
{
    const TLedgerPosting posting = TLedgerPosting::Make(FixedEntry());
    ASSERT_TRUE(posting.Built);
    // The fields stand in a fixed order with a bar between them, and an empty one keeps its place:
    // two empty fields lie between the tax id and the description. Amounts of zero are written as
    // 0, so a value cannot slip into the place of its neighbour.
    EXPECT_EQ(LedgerSourceHashText(posting.Entry),
              U("20250314|5260250995-20250314-0100A0B1C2D3-4E|FV 12/03/2025|PL5260250995|||Sprzedaż towarów|"
                "1234.56|12.5|0|0|0|0|0||0|EUR × kurs 4,3215"));
    // The written-out hash guards the result against any change of the text or the method. The
    // check after it shows how it is made: MD5 over the UTF-8 bytes, in lower-case hexadecimal.
    EXPECT_EQ(posting.Entry.SourceHash, U("05c4eb404758b99b8031a9e0697bca70"));
    EXPECT_EQ(posting.Entry.SourceHash,
              QString::fromLatin1(
                  QCryptographicHash::hash(LedgerSourceHashText(posting.Entry).toUtf8(), QCryptographicHash::Md5)
                      .toHex()));
}

TEST(LedgerPosting, WhatTheFingerprintIgnoresAndWhatItSees)
{
    const QString base = TLedgerPosting::Make(FixedEntry()).Entry.SourceHash;
    // An MD5 hash has 16 bytes, which makes 32 hexadecimal digits.
    ASSERT_EQ(base.size(), 32);
    // All of these fields are changed together, so one unchanged hash shows that none of them
    // counts. That includes the source and its id: the fingerprint covers the content of an entry,
    // not where it came from.
    TLedgerEntry e = FixedEntry();
    e.FreeText = U("remanent");
    e.FreeAmount = M("99");
    e.OrdinalNo = 17;
    e.EntryDate = QDate(2025, 3, 20);
    e.Source = lsPurchase;
    e.SourceId = 99;
    e.Edited = true;
    e.ProjectId = 3;
    e.CreatedBy = U("jnowak");
    EXPECT_EQ(TLedgerPosting::Make(e).Entry.SourceHash, base);

    // Each check starts from a fresh entry, so the new hash can come only from the one change
    // made: a single character in the notes, a single grosz, an owner.
    e = FixedEntry();
    e.Notes += u'.';
    EXPECT_NE(TLedgerPosting::Make(e).Entry.SourceHash, base);
    e = FixedEntry();
    e.SalesRevenue = M("1234.57");
    EXPECT_NE(TLedgerPosting::Make(e).Entry.SourceHash, base);
    e = FixedEntry();
    e.OwnerId = 7;
    const TLedgerPosting owned = TLedgerPosting::Make(e);
    EXPECT_NE(owned.Entry.SourceHash, base);
    // The owner is added as one more part at the end, and only where there is one. An entry
    // without an owner ends with the notes, as in the fixed text above.
    EXPECT_TRUE(LedgerSourceHashText(owned.Entry).endsWith(U("|EUR × kurs 4,3215|wspolnik 7")));

    // A skipped posting carries its reason and an entry without a hash, so Built has to be checked
    // before the entry is used.
    const TLedgerPosting skipped = TLedgerPosting::Skip(U("Faktura sprzed przejścia"));
    EXPECT_FALSE(skipped.Built);
    EXPECT_EQ(skipped.SkipReason, U("Faktura sprzed przejścia"));
    EXPECT_TRUE(skipped.Entry.SourceHash.isEmpty());
    EXPECT_FALSE(skipped.IssuedBeforeTransition.isValid());
}

TEST(LedgerPosting, CashPaymentsInOrderAndTheirKeys)
{
    // The payments are listed out of order, and four of them share one day, so the day alone
    // cannot settle their order.
    TCashPaymentArray payments{
        {12, QDate(2025, 3, 5), M("10"), 0, false},
        {CashPaymentKeyAtIssue(3, 1), QDate(2025, 3, 5), M("20"), 0, true},
        {5, QDate(2025, 3, 5), M("30"), 0, false},
        {CashPaymentKeyAtIssue(3, 0), QDate(2025, 3, 5), M("40"), 0, true},
        {1, QDate(2025, 3, 4), M("50"), 0, false},
    };
    SortCashPayments(payments);
    QList<int> keys;
    for (const TCashPayment& p : payments)
        keys << p.Key;
    // The earlier day goes first. Within 5 March the negative keys of payments made at issue come
    // before the positive ones, and among themselves they run by their position on the invoice:
    // -192 before -193. A plain ascending sort would turn these two round.
    EXPECT_EQ(keys, (QList<int>{1, -192, -193, 5, 12}));

    // The key is -(64 × invoice id + position), so 7 and 0 give -448. Being negative, it cannot
    // meet a positive key of another payment.
    EXPECT_EQ(CashPaymentKeyAtIssue(7, 0), -448);
    EXPECT_EQ(CashPaymentKeyAtIssue(7, 1), -449);
    EXPECT_EQ(CashPaymentKeyAtIssue(7, 63), -(64 * 7 + 63));
    // The position is held within 0 to 63. Unlimited, position 64 would give -512, which is the
    // key of invoice 8 at position 0. The price is that positions from 63 upwards share one key.
    EXPECT_EQ(CashPaymentKeyAtIssue(7, 64), -(64 * 7 + 63));
    EXPECT_EQ(CashPaymentKeyAtIssue(7, -1), -448);
    // The way back is a whole division by 64: 449 / 64 gives 7, with the position as the
    // remainder. A key that is zero or positive belongs to no payment at issue and gives 0.
    EXPECT_EQ(CashPaymentInvoiceOfKey(-448), 7);
    EXPECT_EQ(CashPaymentInvoiceOfKey(-449), 7);
    EXPECT_EQ(CashPaymentInvoiceOfKey(-(64 * 7 + 63)), 7);
    EXPECT_EQ(CashPaymentInvoiceOfKey(448), 0);
    EXPECT_EQ(CashPaymentInvoiceOfKey(0), 0);
}

TEST(LedgerPosting, TheContextsAnswersWithoutCallbacks)
{
    // Every callback is empty here. The methods must answer without them: a VAT payer, no cash
    // method, nobody related.
    TLedgerPostingContext context;
    EXPECT_TRUE(context.VatPayerAt(QDate(2025, 3, 1)));
    EXPECT_FALSE(context.CashMethodIn(2025));
    EXPECT_FALSE(context.IsRelated(5));
    const TInvoice root = Sale(1, QDate(2025, 1, 10));
    const TInvoice correction = CorrectionOf(root, 2, QDate(2025, 2, 10));
    // With no way to follow the chain, the correction stands as its own root.
    EXPECT_EQ(context.RootOf(correction).Id, 2);
    context.SalesRoot = [&](const TInvoice&) { return root; };
    context.RelatedContractor = [](int id) { return id == 5; };
    EXPECT_EQ(context.RootOf(correction).Id, 1);
    EXPECT_EQ(context.RootOf(root).Id, 1);
    EXPECT_TRUE(context.IsRelated(5));
    EXPECT_FALSE(context.IsRelated(0));
}

namespace {

// One case changes an otherwise accepted sale and says whether it is still accepted. The callable
// gets the context too, since some conditions lie there and not in the invoice.
struct TCashSaleCase {
    const char* Name;
    std::function<void(TInvoice& invoice, TInvoice& root, TLedgerPostingContext& context)> Change;
    bool Expected;
};

} // namespace

TEST(LedgerPosting, TheCashMethodSaleTest)
{
    // The first case changes nothing and must be accepted. It shows that the starting sale meets
    // every condition, so each refusal below comes from the one change in its case.
    const TCashSaleCase cases[] = {
        {"a plain sale", [](TInvoice&, TInvoice&, TLedgerPostingContext&) {}, true},
        {"no tax id", [](TInvoice& i, TInvoice&, TLedgerPostingContext&) { i.SetParty(ipkBuyer, Buyer(tiNone, "")); },
         false},
        {"a blank NIP", [](TInvoice& i, TInvoice&, TLedgerPostingContext&) { i.SetParty(ipkBuyer, Buyer(tiNip, "  ")); },
         false},
        {"an EU VAT number", [](TInvoice& i, TInvoice&, TLedgerPostingContext&) {
             // The tax id need not be a Polish one: an EU VAT number also marks the buyer as a
             // business.
             i.SetParty(ipkBuyer, Buyer(tiEuVat, "DE123456789"));
         }, true},
        {"a receipt invoice (FP)", [](TInvoice& i, TInvoice&, TLedgerPostingContext&) { i.ReceiptInvoice = true; },
         false},
        {"marked between related parties", [](TInvoice& i, TInvoice&, TLedgerPostingContext&) { i.RelatedParties = true; },
         false},
        {"a related contractor", [](TInvoice& i, TInvoice&, TLedgerPostingContext&) { i.ContractorId = 9; }, false},
        {"an asset sale", [](TInvoice&, TInvoice&, TLedgerPostingContext& c) {
             c.AssetSaleInvoice = [](const TInvoice&) { return true; };
         }, false},
        {"outside, not from KSeF", [](TInvoice& i, TInvoice&, TLedgerPostingContext&) { i.External = true; }, false},
        {"outside, from KSeF", [](TInvoice& i, TInvoice&, TLedgerPostingContext&) {
             // Both flags are needed. The case above has only the first one and is refused.
             i.External = true;
             i.ExternalFromKsef = true;
         }, true},
        {"a draft", [](TInvoice& i, TInvoice&, TLedgerPostingContext&) { i.State = isDraft; }, false},
        {"no cash-method years", [](TInvoice&, TInvoice&, TLedgerPostingContext& c) { c.CashMethodYear = {}; }, false},
        {"another year", [](TInvoice& i, TInvoice&, TLedgerPostingContext&) { i.IssueDate = QDate(2024, 12, 30); },
         false},
        {"issued before the transition day", [](TInvoice&, TInvoice&, TLedgerPostingContext& c) {
             // The sale is issued on 10 January, so this transition day puts it before the start
             // in the program.
             c.TransitionDate = QDate(2025, 2, 1);
         }, false},
    };
    for (const TCashSaleCase& c : cases) {
        // Invoice and context are made anew for each case, so a change cannot leak into the next
        // one.
        TInvoice invoice = Sale(1, QDate(2025, 1, 10));
        TInvoice unused;
        TLedgerPostingContext context;
        context.CashMethodYear = [](int year) { return year == 2025; };
        // The sale goes to contractor 5, so the case with contractor 9 is the only one that meets
        // this condition.
        context.RelatedContractor = [](int id) { return id == 9; };
        // The change comes after the callbacks are set, as some cases replace or clear them.
        c.Change(invoice, unused, context);
        EXPECT_EQ(IsCashMethodSale(invoice, context), c.Expected) << c.Name;
    }
}

TEST(LedgerPosting, ACorrectionIsJudgedByTheInvoiceItsChainStartsWith)
{
    TInvoice root = Sale(1, QDate(2025, 1, 10));
    TLedgerPostingContext context;
    context.CashMethodYear = [](int year) { return year == 2025; };
    // The root is captured by reference, so the change of its buyer further down reaches the
    // callback without setting it again.
    context.SalesRoot = [&](const TInvoice&) { return root; };
    struct TCase {
        QDate Issued;
        bool Expected;
    };
    // The root is issued on 10 January 2025, and a correction counts for two years from that day:
    // 10 January 2027 is the last day accepted, 11 January is too late. The callback knows only
    // 2025 as a cash-method year, so it is the year of the root that is asked for, not that of the
    // correction.
    const TCase cases[] = {{QDate(2025, 6, 1), true}, {QDate(2027, 1, 10), true}, {QDate(2027, 1, 11), false},
                           {QDate(2027, 2, 10), false}};
    for (const TCase& c : cases)
        EXPECT_EQ(IsCashMethodSale(CorrectionOf(root, 2, c.Issued), context), c.Expected) << c.Issued.toString().toStdString();
    // The correction's own buyer does not count, the root's does.
    TInvoice correction = CorrectionOf(root, 2, QDate(2025, 6, 1));
    // The correction loses its tax id and is still accepted; when the root loses its own two lines
    // below, the answer turns to false.
    correction.SetParty(ipkBuyer, Buyer(tiNone, ""));
    EXPECT_TRUE(IsCashMethodSale(correction, context));
    root.SetParty(ipkBuyer, Buyer(tiNone, ""));
    EXPECT_FALSE(IsCashMethodSale(CorrectionOf(root, 2, QDate(2025, 6, 1)), context));
    // A chain that cannot be followed leaves a correction as its own root.
    context.SalesRoot = {};
    // The day, the buyer and the year would all fit. It is refused because a correction that ends
    // its own chain is not a sale to judge by.
    EXPECT_FALSE(IsCashMethodSale(CorrectionOf(Sale(1, QDate(2025, 1, 10)), 2, QDate(2025, 6, 1)), context));
}

TEST(LedgerPosting, CashRevenueAndAmountDue)
{
    TInvoice sale = Sale(1, QDate(2025, 3, 10));
    sale.SaleDate = QDate(2025, 2, 27);
    // Net 100 + 50 = 150, VAT 23 + 4 = 27, gross 177. Two rates make sure that the whole summary
    // is added up, not only its first item.
    sale.Summary << TInvoiceSummaryItem{vsc1, M("100"), M("23"), M("23")}
                 << TInvoiceSummaryItem{vsc2, M("50"), M("4"), M("4")};
    TLedgerPostingContext context;
    EXPECT_EQ(CashSaleRevenue(sale, context), M("150"));
    // Not a VAT payer on the revenue day (the sale day), whatever the issue day.
    context.IsVatPayer = [](const QDate& day) { return day >= QDate(2025, 3, 1); };
    // The sale day of 27 February is the revenue day, and the company is a VAT payer only from 1
    // March, so the VAT of 27 belongs to the revenue.
    EXPECT_EQ(CashSaleRevenue(sale, context), M("177"));
    sale.SaleDate = QDate(2025, 3, 5);
    // With the sale day on 5 March the company is a payer, and the revenue is net again.
    EXPECT_EQ(CashSaleRevenue(sale, context), M("150"));

    sale.TotalGross = M("177");
    // As long as no amount due is set, the gross total is taken. One that is set goes before it,
    // as 77 does here.
    EXPECT_EQ(CashSaleAmountDue(sale), M("177"));
    sale.AmountDue = M("77");
    EXPECT_EQ(CashSaleAmountDue(sale), M("77"));
}

TEST(LedgerPosting, TheCashMethodPurchaseTest)
{
    struct TCase {
        const char* Name;
        std::function<void(TPurchaseInvoice&, TLedgerPostingContext&)> Change;
        bool Expected;
    };
    // The first case is a purchase that meets every condition; each of the others changes one
    // thing. The revenue record is refused as a whole, because it takes no costs.
    const TCase cases[] = {
        {"a plain purchase", [](TPurchaseInvoice&, TLedgerPostingContext&) {}, true},
        {"the revenue record", [](TPurchaseInvoice&, TLedgerPostingContext& c) { c.Kind = lkRevenueRecord; }, false},
        {"to check", [](TPurchaseInvoice& p, TLedgerPostingContext&) { p.State = pstToCheck; }, false},
        {"from the previous program", [](TPurchaseInvoice& p, TLedgerPostingContext&) { p.PreviousProgram = true; },
         false},
        {"an internal document", [](TPurchaseInvoice& p, TLedgerPostingContext&) { p.Document = jpdInternal; }, false},
        {"KSeF before the transition day", [](TPurchaseInvoice& p, TLedgerPostingContext& c) {
             // The purchase of 10 March comes from KSeF and lies before the transition day, so it
             // follows the rules for such purchases and not the cash method.
             p.HasXml = true;
             c.TransitionDate = QDate(2025, 4, 1);
         }, false},
        {"KSeF after the transition day", [](TPurchaseInvoice& p, TLedgerPostingContext& c) {
             // Coming from KSeF is no obstacle in itself: with a transition day of 1 March the
             // same purchase is accepted.
             p.HasXml = true;
             c.TransitionDate = QDate(2025, 3, 1);
         }, true},
        {"a related supplier", [](TPurchaseInvoice& p, TLedgerPostingContext&) { p.ContractorId = 9; }, false},
        {"another year", [](TPurchaseInvoice& p, TLedgerPostingContext&) { p.IssueDate = QDate(2024, 3, 10); }, false},
    };
    for (const TCase& c : cases) {
        // The starting purchase is approved, issued in the cash-method year and bought from a
        // contractor who is not related.
        TPurchaseInvoice purchase;
        purchase.State = pstApproved;
        purchase.IssueDate = QDate(2025, 3, 10);
        purchase.ContractorId = 4;
        TLedgerPostingContext context;
        context.CashMethodYear = [](int year) { return year == 2025; };
        context.RelatedContractor = [](int id) { return id == 9; };
        c.Change(purchase, context);
        EXPECT_EQ(IsCashMethodPurchase(purchase, context), c.Expected) << c.Name;
    }
}

} // namespace vendaro::test
