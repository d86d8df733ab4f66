// The cash method: a sale's revenue by its payments up to two years after
// issue and the rest on that day, a purchase's costs by its payments.
#include "ledger/LedgerTestSupport.h"
#include "ledger/posting/LedgerSources.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

// Context of company 1, the company the sales and purchases below are made for, with the cash
// method in force in every year. A test of the other case replaces CashMethodYear.
TLedgerPostingContext CashBook()
{
    TLedgerPostingContext context;
    context.CompanyId = 1;
    context.Kind = lkBook;
    context.CashMethodYear = [](int) { return true; };
    return context;
}

// An issued sale with one summary item and totals that agree with it. Payments are measured
// against the gross total and revenue is shared out of the net, so a test that alters one total
// changes the proportion. The number ends in 2024 whatever the issue date, which is why a sale of
// 2025 is expected as FV 10/2024.
TInvoice CashSale(int id, const QDate& issued, const char* net, const char* vat)
{
    TInvoice invoice = NewInvoice(1, ikVat, issued);
    invoice.Id = id;
    invoice.State = isIssued;
    invoice.Number = U("FV %1/2024").arg(id);
    TInvoiceParty buyer;
    buyer.TaxIdType = tiNip;
    buyer.TaxId = U("5260250995");
    buyer.Name = U("Hurtownia Zbożex");
    invoice.SetParty(ipkBuyer, buyer);
    TInvoiceSummaryItem item;
    item.Net = M(net);
    item.Vat = M(vat);
    invoice.Summary << item;
    invoice.TotalNet = item.Net;
    invoice.TotalVat = item.Vat;
    invoice.TotalGross = item.Net + item.Vat;
    return invoice;
}

// A rate of 0 means the payment has no rate of its own, and a foreign sale then uses the rate of
// the invoice.
TInvoiceReceivedPayment Received(int id, const QDate& day, const char* amount, bool atIssue = false, double rate = 0)
{
    TInvoiceReceivedPayment p;
    p.Id = id;
    p.PaymentDate = day;
    p.Amount = M(amount);
    p.AtIssue = atIssue;
    p.ExchangeRate = rate;
    return p;
}

// Collects the revenue in the order of the postings, so comparing with a list checks the order as
// well as the amounts.
QList<Money> Revenues(const TLedgerPostingArray& postings)
{
    QList<Money> result;
    for (const TLedgerPosting& p : postings) {
        EXPECT_TRUE(p.Built);
        result << p.Entry.SalesRevenue;
    }
    return result;
}

// Wide enough to hold the payments and also the day two years after issue. A sale not fully paid
// by then gets one more posting in this range.
const QDate kFrom(2000, 1, 1);
const QDate kTo(2099, 12, 31);

} // namespace

// Each part is the revenue due on the payments so far, rounded, less what was booked before. For
// three payments of 410 out of 1230 the running revenue is 333.33, 666.67 and 1000.00, so the
// parts are 333.33, 333.34 and 333.33. Rounding each payment by itself would add up to 999.99.
TEST(CashPostings, SharesOfTheRevenueByCumulativePayments)
{
    const TInvoice sale = CashSale(10, QDate(2025, 3, 1), "1000.00", "230.00");
    struct TCase {
        QList<const char*> Payments;
        QList<const char*> Parts;
    };
    // The limit applies to the revenue, not to the running sum of payments. After 1500 the sum
    // stays 1500, so a refund of 270 leaves 1230, still the full amount due: the revenue does not
    // change and no posting is made. A refund from 1230 to 1000 does lower it, to 813.01, which
    // gives the part -186.99.
    const TCase cases[] = {
        {{"615.00", "615.00"}, {"500.00", "500.00"}},
        {{"410.00", "410.00", "410.00"}, {"333.33", "333.34", "333.33"}},
        // Paid above the amount due: the revenue stops at the invoice's.
        {{"1000.00", "1000.00"}, {"813.01", "186.99"}},
        // A refund lowers the counted amount; paying again brings it back.
        {{"1230.00", "-230.00", "230.00"}, {"1000.00", "-186.99", "186.99"}},
        {{"1500.00", "-270.00"}, {"1000.00"}},
    };
    for (const TCase& c : cases) {
        TInvoiceReceivedPayments payments;
        // The payments fall on the 10th of successive months, so their order by date is the order
        // of the row.
        for (int i = 0; i < c.Payments.size(); ++i)
            payments << Received(100 + i, QDate(2025, 3 + i, 10), c.Payments[i]);
        QList<Money> expected;
        for (const char* part : c.Parts)
            expected << M(part);
        EXPECT_EQ(Revenues(SalesCashPostings(sale, payments, kFrom, kTo, CashBook())), expected)
            << c.Payments.size() << " " << c.Payments[0];
    }
}

TEST(CashPostings, APaymentEntry)
{
    const TInvoice sale = CashSale(10, QDate(2025, 3, 1), "1000.00", "230.00");
    const TInvoiceReceivedPayments payments{Received(501, QDate(2025, 4, 10), "615.00"),
                                            Received(502, QDate(2025, 5, 12), "615.00")};
    // The range selects which postings come back: the April payment is left out and the May one is
    // returned with its own id and day.
    const TLedgerPostingArray postings =
        SalesCashPostings(sale, payments, QDate(2025, 5, 1), QDate(2025, 5, 31), CashBook());
    ASSERT_EQ(postings.size(), 1);
    const TLedgerEntry& e = postings[0].Entry;
    EXPECT_EQ(e.Source, lsSalesCash);
    EXPECT_EQ(e.SourceId, 502);
    EXPECT_EQ(e.EventDate, QDate(2025, 5, 12));
    EXPECT_EQ(e.Month, 5);
    EXPECT_EQ(e.SalesRevenue, M("500.00"));
    EXPECT_EQ(e.DocumentNo, U("FV 10/2024"));
    EXPECT_EQ(e.Notes, U("Metoda kasowa (art. 14c): zapłata 615,00 zł z należności 1 230,00 zł."));
    // Computing the hash again from the returned entry must give the stored value, so the hash has
    // to be set after the fields it covers have their final values.
    EXPECT_EQ(e.SourceHash, LedgerSourceHash(e));

    // Not a cash-method sale: nothing.
    TLedgerPostingContext accrual = CashBook();
    // The same sale and payments give no postings once the year is not a cash-method year, so the
    // context decides and not the invoice.
    accrual.CashMethodYear = [](int) { return false; };
    EXPECT_TRUE(SalesCashPostings(sale, payments, kFrom, kTo, accrual).isEmpty());
}

TEST(CashPostings, TheRestTwoYearsAfterIssue)
{
    const TInvoice sale = CashSale(10, QDate(2024, 3, 15), "1000.00", "230.00");
    // Paid one day after the deadline of 15 March 2026. By then the whole revenue has been booked
    // as the rest, so this payment must not book it again.
    const TInvoiceReceivedPayments late{Received(501, QDate(2026, 3, 16), "1230.00")};
    TLedgerPostingArray postings = SalesCashPostings(sale, late, QDate(2026, 3, 1), QDate(2026, 3, 31), CashBook());
    ASSERT_EQ(postings.size(), 1);
    const TLedgerEntry& rest = postings[0].Entry;
    EXPECT_EQ(rest.Source, lsSalesCashDeadline);
    // The rest belongs to no payment, so it carries the id of the sale. Its separate Source keeps
    // that id apart from the payment ids.
    EXPECT_EQ(rest.SourceId, 10);
    EXPECT_EQ(rest.EventDate, QDate(2026, 3, 15));
    EXPECT_EQ(rest.SalesRevenue, M("1000.00"));
    EXPECT_EQ(rest.Notes, U("Metoda kasowa (art. 14c ust. 1): 2 lata od wystawienia faktury - reszta przychodu "
                            "(zapłacono 0,00 z 1 230,00 zł)."));
    // The deadline outside the range: no rest.
    EXPECT_TRUE(SalesCashPostings(sale, late, QDate(2026, 4, 1), QDate(2026, 4, 30), CashBook()).isEmpty());

    // A payment on the deadline day still counts; the rest is what it left.
    const TInvoiceReceivedPayments onTime{Received(500, QDate(2025, 1, 10), "615.00"),
                                          Received(501, QDate(2026, 3, 15), "123.00")};
    // The first payment lies outside the range but still counts in the running sum. It brought
    // 500.00, and 123.00 more makes 738 of 1230, or 600.00, so the March part is 100.00. The
    // remaining 400.00 follows on the same day, after the payment.
    postings = SalesCashPostings(sale, onTime, QDate(2026, 3, 1), QDate(2026, 3, 31), CashBook());
    EXPECT_EQ(Revenues(postings), (QList<Money>{M("100.00"), M("400.00")}));

    // Nothing due: no payment entry, the whole revenue on the deadline.
    TInvoice zeroDue = CashSale(11, QDate(2024, 3, 15), "1000.00", "0");
    // With nothing due there is no amount to divide a payment by, so payments give no share. The
    // net of 1000.00 is still revenue and is booked whole on the deadline.
    zeroDue.TotalGross = {};
    postings = SalesCashPostings(zeroDue, {Received(9, QDate(2025, 1, 1), "100.00")}, kFrom, kTo, CashBook());
    ASSERT_EQ(postings.size(), 1);
    EXPECT_EQ(postings[0].Entry.Source, lsSalesCashDeadline);
    EXPECT_EQ(postings[0].Entry.SalesRevenue, M("1000.00"));
}

TEST(CashPostings, PaymentsAtIssueSortFirstOnTheirDay)
{
    const TInvoice sale = CashSale(100, QDate(2025, 3, 1), "1000.00", "0");
    // The payments made at issue have no id of their own and are listed last on purpose. They must
    // come before payment 7 of the same day and keep their order between themselves, 300 before
    // 200.
    const TInvoiceReceivedPayments payments{Received(7, QDate(2025, 3, 1), "100.00"),
                                            Received(0, QDate(2025, 3, 1), "300.00", true),
                                            Received(0, QDate(2025, 3, 1), "200.00", true)};
    const TLedgerPostingArray postings =
        SalesCashPostings(sale, payments, QDate(2025, 3, 1), QDate(2025, 3, 31), CashBook());
    // The sale is paid to 600 of 1000, but its deadline in 2027 is outside the range, so no rest
    // is added to the three.
    ASSERT_EQ(postings.size(), 3);
    // The missing ids are replaced by negative ones built from the sale's id, here -(100 * 64) and
    // -(100 * 64 + 1). They differ from each other and cannot meet a positive payment id.
    EXPECT_EQ(postings[0].Entry.SourceId, -6400);
    EXPECT_EQ(postings[0].Entry.SalesRevenue, M("300.00"));
    EXPECT_EQ(postings[1].Entry.SourceId, -6401);
    EXPECT_EQ(postings[1].Entry.SalesRevenue, M("200.00"));
    EXPECT_EQ(postings[2].Entry.SourceId, 7);
}

TEST(CashPostings, AForeignSaleConvertsEachPart)
{
    TInvoice sale = CashSale(10, QDate(2025, 3, 1), "100.00", "23.00");
    sale.CurrencyCode = U("EUR");
    sale.ExchangeRate = 4.3;
    const TInvoiceReceivedPayments payments{Received(1, QDate(2025, 3, 20), "61.50", false, 4.25),
                                            Received(2, QDate(2025, 4, 20), "61.50")};
    const TLedgerPostingArray postings = SalesCashPostings(sale, payments, kFrom, kTo, CashBook());
    ASSERT_EQ(postings.size(), 2);
    // The share is taken in the currency first and converted after: 61.50 of 123.00 is 50.00 EUR,
    // which at the payment's rate of 4.25 gives 212.50.
    EXPECT_EQ(postings[0].Entry.SalesRevenue, M("212.50"));
    EXPECT_EQ(postings[0].Entry.Notes,
              U("Metoda kasowa (art. 14c): zapłata 61,50 EUR z należności 123,00 EUR. EUR × kurs 4,2500."));
    // This payment has no rate, so its 50.00 EUR are converted at the invoice's 4.30.
    EXPECT_EQ(postings[1].Entry.SalesRevenue, M("215.00"));
    EXPECT_TRUE(postings[1].Entry.Notes.endsWith(U(" EUR × kurs 4,3000.")));

    // With the second payment left out, 50.00 EUR remain on the deadline of 1 March 2027. No
    // payment stands behind the rest, so it takes the rate of the invoice, and the note says so.
    const TLedgerPostingArray rest =
        SalesCashPostings(sale, {payments[0]}, QDate(2027, 3, 1), QDate(2027, 3, 31), CashBook());
    ASSERT_EQ(rest.size(), 1);
    EXPECT_EQ(rest[0].Entry.SalesRevenue, M("215.00"));
    EXPECT_EQ(rest[0].Entry.Notes, U("Metoda kasowa (art. 14c ust. 1): 2 lata od wystawienia faktury - reszta "
                                     "przychodu (zapłacono 61,50 z 123,00 EUR). EUR × kurs faktury 4,3000."));
}

TEST(CashPostings, LargeAmountsShareWithoutOverflow)
{
    // The amount due is 110 700 000 000, of which the first payment is exactly a third and the
    // second two thirds. Net times paid is about 3.3e21 at the first step, far above the 9.2e18 a
    // signed 64-bit integer can hold, so the share needs a wider intermediate value.
    const TInvoice sale = CashSale(10, QDate(2025, 3, 1), "90000000000.00", "20700000000.00");
    const TInvoiceReceivedPayments payments{Received(1, QDate(2025, 3, 2), "36900000000.00"),
                                            Received(2, QDate(2025, 3, 3), "73800000000.00")};
    EXPECT_EQ(Revenues(SalesCashPostings(sale, payments, kFrom, kTo, CashBook())),
              (QList<Money>{M("30000000000.00"), M("60000000000.00")}));
}

// ---- purchases ----

namespace {

// Three lines with different cost kinds, each meant for its own column of the entry. No totals are
// set here: the 1 599,00 in the notes is the sum of the lines, 1230 + 123 + 246.
TPurchaseInvoice CashPurchase(int id)
{
    TPurchaseInvoice purchase = NewPurchaseInvoice(1, QDate(2025, 4, 3));
    purchase.Id = id;
    purchase.Number = U("FZ/%1/2025").arg(id);
    purchase.SupplierName = U("Hurtownia Budmat");
    purchase.SupplierTaxId = U("7740001454");
    TPurchaseLine goods = NewPurchaseLine(U("Cement"), U("23"), M("1000.00"), M("230.00"), pluGoods);
    goods.CostKind = pckGoods;
    TPurchaseLine freight = NewPurchaseLine(U("Transport"), U("23"), M("100.00"), M("23.00"), pluShipping);
    freight.CostKind = pckIncidental;
    TPurchaseLine study = NewPurchaseLine(U("Badanie"), U("23"), M("200.00"), M("46.00"), pluCost);
    study.CostKind = pckResearch;
    purchase.Lines << goods << freight << study;
    return purchase;
}

TPurchasePayment Paid(int id, const QDate& day, const char* amount)
{
    TPurchasePayment p;
    p.Id = id;
    p.PaymentDate = day;
    p.Amount = M(amount);
    return p;
}

} // namespace

TEST(CashPostings, APurchasePaidInThreeEqualParts)
{
    const TPurchaseInvoice purchase = CashPurchase(20);
    // Given out of date order, so the postings are in order only if the payments are sorted first.
    // The running share depends on that.
    const TPurchasePayments payments{Paid(3, QDate(2025, 6, 1), "533.00"), Paid(1, QDate(2025, 4, 3), "533.00"),
                                     Paid(2, QDate(2025, 5, 5), "533.00")};
    const TLedgerPostingArray postings = PurchaseCashPostings(purchase, payments, kFrom, kTo, CashBook());
    ASSERT_EQ(postings.size(), 3);
    // The parts are added up column by column, since each column is shared out separately and has
    // to return to its full amount with no grosz lost. The research line is counted twice by
    // design: in OtherCosts and again in ResearchAmount.
    TPurchaseEntryCosts sum;
    for (const TLedgerPosting& p : postings) {
        sum.GoodsPurchase += p.Entry.GoodsPurchase;
        sum.IncidentalCosts += p.Entry.IncidentalCosts;
        sum.OtherCosts += p.Entry.OtherCosts;
        sum.ResearchAmount += p.Entry.ResearchAmount;
        EXPECT_EQ(p.Entry.Source, lsPurchaseCash);
        EXPECT_EQ(p.Entry.ResearchDescription, U("Zakup - Hurtownia Budmat"));
    }
    EXPECT_EQ(sum.GoodsPurchase, M("1000.00"));
    EXPECT_EQ(sum.IncidentalCosts, M("100.00"));
    EXPECT_EQ(sum.OtherCosts, M("200.00"));
    EXPECT_EQ(sum.ResearchAmount, M("200.00"));
    // In payment order, each on its day with the id of its payment.
    EXPECT_EQ(postings[0].Entry.SourceId, 1);
    EXPECT_EQ(postings[0].Entry.EventDate, QDate(2025, 4, 3));
    EXPECT_EQ(postings[1].Entry.SourceId, 2);
    EXPECT_EQ(postings[1].Entry.Month, 5);
    EXPECT_EQ(postings[0].Entry.GoodsPurchase, M("333.33"));
    // Two payments make 1066 of 1599, or 666.67 of the goods, less the 333.33 already booked.
    EXPECT_EQ(postings[1].Entry.GoodsPurchase, M("333.34"));
    EXPECT_EQ(postings[0].Entry.Notes, U("Metoda kasowa (art. 22 ust. 4a): zapłata 533,00 z 1 599,00 zł."));
}

TEST(CashPostings, PurchaseRangesOverpaymentAndNoPayments)
{
    TPurchaseInvoice purchase = CashPurchase(20);
    // A purchase has no counterpart to the two-year rest of a sale: while nothing is paid, no cost
    // is booked, even in the widest range.
    EXPECT_TRUE(PurchaseCashPostings(purchase, {}, kFrom, kTo, CashBook()).isEmpty());

    // The first payment covers the full 1599, so the extra 100 adds no cost and gets no posting,
    // not even when its month is asked for alone.
    const TPurchasePayments payments{Paid(1, QDate(2025, 4, 3), "1599.00"), Paid(2, QDate(2025, 5, 5), "100.00")};
    TLedgerPostingArray postings = PurchaseCashPostings(purchase, payments, kFrom, kTo, CashBook());
    ASSERT_EQ(postings.size(), 1);
    EXPECT_EQ(postings[0].Entry.GoodsPurchase, M("1000.00"));
    EXPECT_TRUE(PurchaseCashPostings(purchase, payments, QDate(2025, 5, 1), QDate(2025, 5, 31), CashBook()).isEmpty());

    // A foreign purchase without research: its rate noted, no research description.
    TPurchaseInvoice plain = CashPurchase(21);
    // Dropping the research line lowers the amount due to 1230 + 123 = 1353 and leaves no research
    // amount, so the description stays empty.
    plain.Lines.removeLast();
    plain.CurrencyCode = U("EUR");
    plain.ExchangeRate = 4.0;
    postings = PurchaseCashPostings(plain, {Paid(5, QDate(2025, 4, 10), "100.00")}, kFrom, kTo, CashBook());
    ASSERT_EQ(postings.size(), 1);
    EXPECT_TRUE(postings[0].Entry.ResearchDescription.isEmpty());
    EXPECT_EQ(postings[0].Entry.Notes,
              U("Metoda kasowa (art. 22 ust. 4a): zapłata 100,00 z 1 353,00 EUR. EUR × kurs 4,0000."));

    // Not a cash-method purchase: nothing.
    purchase.PreviousProgram = true;
    EXPECT_TRUE(PurchaseCashPostings(purchase, payments, kFrom, kTo, CashBook()).isEmpty());
}

} // namespace vendaro::test
