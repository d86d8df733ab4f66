/*
 * Checks the arithmetic behind purchase invoices and the step that brings an invoice into a
 * consistent state. NormalizePurchaseInvoice works in both directions: it makes lines from rate
 * amounts when the invoice has no lines of its own, and otherwise rebuilds the amounts from the
 * lines. It also settles VAT, its value in PLN, totals, positions and the import flag, and must
 * give the same result when run again. The last tests edit lines directly and check that
 * positions, and references between lines based on them, stay right.
 */
#include "purchases/invoices/Purchase.h"
#include "purchases/invoices/PurchaseTestSupport.h"
#include "support/Raised.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {

using test::Line;
using test::M;

TEST(PurchaseMoney, PercentOf)
{
    struct TCase {
        const char* Amount;
        int Percent;
        const char* Expected;
    };
    const TCase cases[] = {
        {"10.05", 23, "2.31"}, {"0.50", 5, "0.03"},  {"-0.50", 5, "-0.03"}, {"0.02", 23, "0.00"},
        {"1000", 50, "500"},   {"230", 50, "115"},   {"0.03", 50, "0.02"},  {"-0.03", 50, "-0.02"},
        {"0.01", 50, "0.01"},  {"100.0049", 100, "100.00"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PurchasePercentOf(M(c.Amount), c.Percent), M(c.Expected)) << c.Amount << " x " << c.Percent;
}

// Codes without a percentage, including an empty one, give zero VAT instead of an error.
TEST(PurchaseMoney, VatOfRateCodes)
{
    EXPECT_EQ(PurchaseVatOf(M("100"), QStringLiteral("23")), M("23"));
    EXPECT_EQ(PurchaseVatOf(M("100"), QStringLiteral("8")), M("8"));
    for (const char* rate : {"zw", "np I", "0 KR", "oo", ""})
        EXPECT_TRUE(PurchaseVatOf(M("100"), QString::fromLatin1(rate)).IsZero()) << rate;
}

// Shares are rounded to hundredths but must still add up to the total exactly. With 1.00 over
// three equal weights, 0.33 each would leave 0.01, and the first share takes it. Weights that are
// all zero are split evenly, which avoids dividing by zero, and a negative weight gets a negative
// share.
TEST(PurchaseMoney, AllocateProportionally)
{
    struct TCase {
        const char* Total;
        QList<const char*> Weights;
        QList<const char*> Expected;
    };
    const QList<TCase> cases = {
        {"1.00", {"1", "1", "1"}, {"0.34", "0.33", "0.33"}},
        {"1.00", {"0", "0", "0"}, {"0.34", "0.33", "0.33"}},
        {"-1.00", {"1", "1", "1"}, {"-0.34", "-0.33", "-0.33"}},
        {"100.00", {"3000", "1000"}, {"75.00", "25.00"}},
        {"0.01", {"0.01", "0.01", "0.01"}, {"0.01", "0.00", "0.00"}},
        {"10.00", {"1", "2", "3", "4"}, {"1.00", "2.00", "3.00", "4.00"}},
        {"1.00", {"1", "1", "-1"}, {"1.00", "1.00", "-1.00"}},
        {"0.05", {"1", "2"}, {"0.02", "0.03"}},
        {"5.00", {}, {}},
    };
    for (const TCase& c : cases) {
        QList<Money> weights, expected;
        for (const char* w : c.Weights)
            weights.append(M(w));
        for (const char* e : c.Expected)
            expected.append(M(e));
        const QList<Money> result = AllocateProportionally(M(c.Total), weights);
        EXPECT_EQ(result, expected) << c.Total;
        Money sum;
        for (const Money& r : result)
            sum += r;
        // Without weights there is nobody to receive the total, so the result is empty and the sum
        // cannot match.
        if (!weights.isEmpty()) {
            EXPECT_EQ(sum, M(c.Total));
        }
    }
}

// A single amount takes the trimmed description as its line name. With two amounts one description
// would no longer tell the lines apart, so they are named after their rates.
TEST(PurchaseNormalization, LinesFromAmountsAreNamedByDescriptionOrRate)
{
    TPurchaseInvoice p = test::Invoice();
    p.Description = QStringLiteral("  Materiały biurowe ");
    p.CostKind = pckGoods;
    p.Amounts = {NewPurchaseAmount(QStringLiteral("23"), M("100"), M("23"), false)};
    NormalizePurchaseInvoice(p);
    ASSERT_EQ(p.Lines.size(), 1);
    EXPECT_EQ(p.Lines[0].Name, QStringLiteral("Materiały biurowe"));
    EXPECT_EQ(p.Lines[0].Use, pluGoods);
    EXPECT_EQ(p.Lines[0].CostKind, pckGoods);
    // This mark says the line was derived, so the next pass may replace it. Without it the line
    // would count as the invoice's own and the amounts would be rebuilt from it.
    EXPECT_TRUE(p.Lines[0].FromAmounts);
    EXPECT_EQ(p.Lines[0].Position, 1);
    EXPECT_EQ(p.TotalGross, M("123"));

    // The second pass starts with one derived line and two amounts, and rebuilds both lines from
    // the amounts. The asset flag of the new amount turns into the line's use.
    p.Amounts.append(NewPurchaseAmount(QStringLiteral("8"), M("50"), M("4"), true));
    p.CostKind = pckOther;
    NormalizePurchaseInvoice(p);
    ASSERT_EQ(p.Lines.size(), 2);
    EXPECT_EQ(p.Lines[0].Name, QStringLiteral("Zakup w stawce 23"));
    EXPECT_EQ(p.Lines[1].Name, QStringLiteral("Zakup w stawce 8"));
    EXPECT_EQ(p.Lines[0].Use, pluCost);
    EXPECT_EQ(p.Lines[0].CostKind, pckOther);
    EXPECT_EQ(p.Lines[1].Use, pluFixedAsset);
    EXPECT_EQ(p.TotalNet, M("150"));
    EXPECT_EQ(p.TotalVat, M("27"));
    EXPECT_EQ(p.TotalVatPln, M("27"));
    EXPECT_EQ(p.TotalGross, M("177"));
}

// Lines are grouped by rate and by whether they are fixed assets, in order of first appearance.
// Both paper and toner go into 23% with 100 + 50 = 150, while the laptop has the same rate but
// stays separate. The gross total is 3190 + 726.50 = 3916.50.
TEST(PurchaseNormalization, AmountsRebuiltFromOwnLines)
{
    TPurchaseInvoice p = test::InvoiceWithLines({Line("Papier", "23", "100", "23"), Line("Tusz", "23", "50", "11.50"),
                                                 Line("Książka", "5", "40", "2"),
                                                 Line("Laptop", "23", "3000", "690", pluFixedAsset)});
    p.Amounts = {NewPurchaseAmount(QStringLiteral("8"), M("999"), M("79.92"), false)}; // stale, replaced
    NormalizePurchaseInvoice(p);
    ASSERT_EQ(p.Amounts.size(), 3);
    EXPECT_EQ(p.Amounts[0].Rate, QStringLiteral("23"));
    EXPECT_FALSE(p.Amounts[0].FixedAsset);
    EXPECT_EQ(p.Amounts[0].Net, M("150"));
    EXPECT_EQ(p.Amounts[0].Vat, M("34.50"));
    EXPECT_EQ(p.Amounts[1].Rate, QStringLiteral("5"));
    EXPECT_TRUE(p.Amounts[2].FixedAsset);
    EXPECT_EQ(p.TotalNet, M("3190"));
    EXPECT_EQ(p.TotalGross, M("3916.50"));
    for (int i = 0; i < p.Lines.size(); ++i)
        EXPECT_EQ(p.Lines[i].Position, i + 1);
}

// The supplier charges no VAT here, so it is worked out from the net: 23% of 100 is 23.00, and at
// 4.30 that is 98.90 PLN. The gross stays at 100.00 because this VAT is not part of what the
// supplier is owed.
TEST(PurchaseNormalization, SelfAssessedEuroLine)
{
    TPurchaseInvoice p = test::InvoiceWithLines({Line("Licencja", "23", "100", "0", pluCost)});
    p.Transaction = ptrServicesImport;
    p.CurrencyCode = QStringLiteral("EUR");
    p.ExchangeRate = 4.30;
    NormalizePurchaseInvoice(p);
    EXPECT_EQ(p.Lines[0].Vat, M("23.00"));
    EXPECT_EQ(p.Lines[0].VatPln, M("98.90"));
    EXPECT_EQ(p.TotalVatPln, M("98.90"));
    EXPECT_EQ(p.TotalGross, M("100.00"));
}

TEST(PurchaseNormalization, ForeignVatPlnEnteredOrConverted)
{
    TPurchaseInvoice p = test::InvoiceWithLines({Line("A", "23", "100", "23"), Line("B", "zw", "10", "0")});
    p.CurrencyCode = QStringLiteral("EUR");
    p.Lines[0].VatPln = M("99.99");
    p.Lines[1].VatPln = M("5");
    p.ExchangeRate = 4.30;
    NormalizePurchaseInvoice(p);
    EXPECT_EQ(p.Lines[0].VatPln, M("99.99")); // entered by hand
    EXPECT_TRUE(p.Lines[1].VatPln.IsZero());  // no positive rate

    // Zero means "not entered", so clearing the value hands it back to the conversion. With no
    // exchange rate it stays zero, and once the rate is 4.30 the next pass fills in 23 x 4.30 =
    // 98.90.
    p.Lines[0].VatPln = Money();
    p.ExchangeRate = 0;
    NormalizePurchaseInvoice(p);
    EXPECT_TRUE(p.Lines[0].VatPln.IsZero());
    p.ExchangeRate = 4.30;
    NormalizePurchaseInvoice(p);
    EXPECT_EQ(p.Lines[0].VatPln, M("98.90"));
}

// An import flag on its own turns the invoice into a goods import. After that the transaction
// leads and the flag follows it: cleared for goods from the EU, set again for import under 33a.
TEST(PurchaseNormalization, ImportFlagFollowsTransaction)
{
    TPurchaseInvoice p = test::Invoice();
    p.Import = true;
    NormalizePurchaseInvoice(p);
    EXPECT_EQ(p.Transaction, ptrGoodsImport);
    EXPECT_TRUE(p.Import);
    p.Transaction = ptrIntraEuGoods;
    NormalizePurchaseInvoice(p);
    EXPECT_FALSE(p.Import);
    p.Transaction = ptrGoodsImport33a;
    NormalizePurchaseInvoice(p);
    EXPECT_TRUE(p.Import);
}

// An invoice may be normalized many times, so a second pass must change nothing. The cases combine
// steps that could drift when repeated: computed VAT, currency conversion, lines made from amounts
// and a conflicting flag.
TEST(PurchaseNormalization, Idempotent)
{
    QList<TPurchaseInvoice> cases;
    {
        // Only amounts are given, so the first pass creates the lines and the second has to
        // recreate them identically, including VAT rounded from 333.33.
        TPurchaseInvoice p = test::Invoice();
        p.Transaction = ptrIntraEuGoods;
        p.CurrencyCode = QStringLiteral("EUR");
        p.ExchangeRate = 4.2512;
        p.Amounts = {NewPurchaseAmount(QStringLiteral("23"), M("1000"), M("0"), false),
                     NewPurchaseAmount(QStringLiteral("8"), M("333.33"), M("0"), true)};
        cases << p;
    }
    {
        TPurchaseInvoice p = test::InvoiceWithLines(
            {Line("Maszyna", "23", "3000", "690", pluFixedAsset), Line("Transport", "23", "100", "23", pluShipping),
             Line("Papier", "8", "10.01", "0.80")});
        // The capitalized transport joins the fixed-asset amount, and the line without a position
        // has to be numbered.
        p.Lines[1].Capitalize = true;
        p.Lines[2].Position = 0;
        p.CurrencyCode = QStringLiteral("USD");
        p.ExchangeRate = 3.9876;
        cases << p;
    }
    {
        TPurchaseInvoice p = test::InvoiceWithLines({Line("Usługa", "23", "120.55", "0", pluCost)});
        p.Transaction = ptrBuyerLiable;
        // The flag contradicts the transaction, so the first pass has to drop it and the second
        // must not bring it back.
        p.Import = true;
        cases << p;
    }
    // The loop takes a copy because normalizing changes the invoice in place.
    for (TPurchaseInvoice p : cases) {
        NormalizePurchaseInvoice(p);
        TPurchaseInvoice again = p;
        NormalizePurchaseInvoice(again);
        EXPECT_EQ(again, p);
    }
}

TEST(PurchaseLines, InsertDeleteRenumberAndReferences)
{
    TPurchaseInvoice p = test::InvoiceWithLines({Line("Maszyna", "23", "3000", "690", pluFixedAsset),
                                                 Line("Transport", "23", "100", "23", pluShipping)});
    NormalizePurchaseInvoice(p);
    p.Lines[1].Capitalize = true;
    // Refers to the machine by its position, which counts from 1, while the line indexes used
    // below count from 0.
    p.Lines[1].AssetPosition = 1;

    p.InsertLine(0, Line("Nowa", "23", "10", "2.30"));
    EXPECT_EQ(p.Lines[0].Name, QStringLiteral("Nowa"));
    EXPECT_EQ(p.Lines[0].Position, 1);
    EXPECT_EQ(p.Lines[2].Position, 3);
    EXPECT_EQ(p.Lines[2].AssetPosition, 2); // still the machine

    p.DeleteLine(1); // the machine
    ASSERT_EQ(p.Lines.size(), 2);
    EXPECT_EQ(p.Lines[1].Name, QStringLiteral("Transport"));
    EXPECT_EQ(p.Lines[1].Position, 2);
    EXPECT_EQ(p.Lines[1].AssetPosition, 0); // spread over the remaining assets

    // Inserting accepts an index equal to the number of lines, which appends; deleting does not,
    // as there is no line there. With two lines the ranges are 0..2 and 0..1.
    EXPECT_EQ(test::Raised<ERangeError>([&] { p.InsertLine(3, TPurchaseLine()); }),
              QStringLiteral("Indeks 3 poza zakresem pozycji (0..2)."));
    EXPECT_EQ(test::Raised<ERangeError>([&] { p.DeleteLine(2); }),
              QStringLiteral("Indeks 2 poza zakresem tablicy (0..1)."));
    p.InsertLine(2, Line("Na końcu", "23", "1", "0.23"));
    EXPECT_EQ(p.Lines[2].Position, 3);
}

// A part must be a real share of the line: not zero, not the whole net, not more than it, and with
// the same sign. Otherwise one of the two resulting lines would be empty or have the opposite
// sign.
TEST(PurchaseLines, SplitLine)
{
    TPurchaseInvoice p = test::InvoiceWithLines({Line("Usługa", "23", "100", "23"), Line("Druga", "8", "5", "0.40")});
    NormalizePurchaseInvoice(p);
    p.Lines[0].Quantity = 10;
    const TPurchaseInvoice before = p;
    for (const char* net : {"100", "-10", "0", "150"}) {
        TPurchaseLine part;
        part.Net = M(net);
        EXPECT_EQ(test::Raised<EPurchaseError>([&] { p.SplitLine(0, part); }),
                  QStringLiteral("Wydzielana część pozycji 1 musi mieć netto mniejsze od netto pozycji (100,00) i tego "
                                 "samego znaku."))
            << net;
        // A refused split leaves the invoice untouched, so the check has to come before the first
        // change.
        EXPECT_EQ(p, before);
    }
    // The part gives just its amounts, quantity and use. Name and rate are taken from the line it
    // is split from, and whatever the part takes is subtracted there: 100 - 30 = 70, 23 - 6.90 =
    // 16.10 and 10 - 3 = 7.
    TPurchaseLine part;
    part.Net = M("30");
    part.Vat = M("6.90");
    part.VatPln = M("6.90");
    part.Quantity = 3;
    part.Use = pluCost;
    p.SplitLine(0, part);
    ASSERT_EQ(p.Lines.size(), 3);
    EXPECT_EQ(p.Lines[0].Net, M("70"));
    EXPECT_EQ(p.Lines[0].Vat, M("16.10"));
    EXPECT_EQ(p.Lines[0].VatPln, M("16.10"));
    EXPECT_EQ(p.Lines[0].Quantity, 7);
    EXPECT_EQ(p.Lines[1].Net, M("30"));
    EXPECT_EQ(p.Lines[1].Name, QStringLiteral("Usługa"));
    EXPECT_EQ(p.Lines[1].Rate, QStringLiteral("23"));
    EXPECT_EQ(p.Lines[1].Position, 2);
    EXPECT_EQ(p.Lines[2].Position, 3);
    EXPECT_EQ(p.Lines[2].Name, QStringLiteral("Druga"));
}

// A capitalized cost without an asset position belongs to both asset lines, the machine and the
// program. It counts as a fixed asset when its targets are fixed assets, so the intangible program
// prevents that until the transport points at the machine alone.
TEST(PurchaseLines, CapitalizationTargetsAndFixedAssetAmounts)
{
    TPurchaseInvoice p = test::InvoiceWithLines({Line("Maszyna", "23", "3000", "690", pluFixedAsset),
                                                 Line("Program", "23", "1000", "230", pluIntangible),
                                                 Line("Transport", "23", "100", "23", pluShipping)});
    NormalizePurchaseInvoice(p);
    EXPECT_TRUE(p.CapitalizationTargets(2).isEmpty()); // not marked
    p.Lines[2].Capitalize = true;
    EXPECT_EQ(p.CapitalizationTargets(2), (QList<int>{0, 1}));
    EXPECT_FALSE(p.LineCountsAsFixedAsset(2)); // one target is intangible
    p.Lines[2].AssetPosition = 1;
    EXPECT_EQ(p.CapitalizationTargets(2), (QList<int>{0}));
    EXPECT_TRUE(p.LineCountsAsFixedAsset(2));
    NormalizePurchaseInvoice(p); // the transport joins the fixed-asset amount (K_40/K_41)
    ASSERT_EQ(p.Amounts.size(), 2);
    EXPECT_TRUE(p.Amounts[0].FixedAsset);
    // The machine's 3000 plus the transport's 100; the program is intangible and stays in the
    // ordinary amount.
    EXPECT_EQ(p.Amounts[0].Net, M("3100"));
    EXPECT_FALSE(p.Amounts[1].FixedAsset);
    EXPECT_EQ(p.Amounts[1].Net, M("1000"));
    p.Lines[2].AssetPosition = 3; // itself: not an asset
    EXPECT_TRUE(p.CapitalizationTargets(2).isEmpty());
    // An index past the end gives an empty list, unlike LineAt or DeleteLine, which raise.
    EXPECT_TRUE(p.CapitalizationTargets(7).isEmpty());
    EXPECT_EQ(AssetLineIndexes(p.Lines), (QList<int>{0, 1}));
}

// The first invoice uses the issue date for its exchange rate even though an earlier purchase date
// is set. For an import of services the purchase date counts instead, and if it is missing the
// issue date is used again.
TEST(PurchaseLines, ExchangeRateBaseDate)
{
    TPurchaseInvoice p = test::Invoice(QDate(2026, 3, 10));
    p.PurchaseDate = QDate(2026, 2, 27);
    EXPECT_EQ(p.ExchangeRateBaseDate(), QDate(2026, 3, 10));
    p.Transaction = ptrServicesImport;
    EXPECT_EQ(p.ExchangeRateBaseDate(), QDate(2026, 2, 27));
    p.PurchaseDate = QDate();
    EXPECT_EQ(p.ExchangeRateBaseDate(), QDate(2026, 3, 10));
}

} // namespace
} // namespace vendaro
