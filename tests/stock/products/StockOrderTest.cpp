/*
 * Checks customer and supplier orders without a database: numbering, validation, line arithmetic,
 * realisation states and the spreading of a quantity over open lines. Most tests start from the
 * same valid one-line order and change one thing. Validation and the product rules run as tables
 * that compare both the message and the field it belongs to. Exact limits are tried on both sides
 * where a rule has one, so changing a limit or a text means changing its row here.
 */
#include "stock/products/StockOrder.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {

Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// The order is valid as it stands: 2 pieces of product 1 at 10, worth 20. Tables that expect a
// single refusal depend on this, since a second fault could hide the one under test.
TStockOrder Order(TStockOrderKind kind = sokCustomer)
{
    TStockOrder order = TStockOrder::Make(1, kind, QDate(2025, 5, 10));
    order.Party = TStockParty::Make(3, QStringLiteral("Hurtownia"), QString());
    TStockOrderLine line = TStockOrderLine::Make(1, M("2"), M("10"), QString(), M("1"));
    line.Position = 1;
    line.Code = QStringLiteral("A");
    line.Name = QStringLiteral("Towar A");
    line.UnitName = QStringLiteral("szt.");
    AddStockOrderLine(order.Lines, line);
    return order;
}

TEST(StockOrder, NumbersAndTexts)
{
    TStockOrder order = Order();
    // Until a sequence number is given, the caption says the order is new. After that the number
    // is joined with the year of the order's date, here 2025.
    EXPECT_EQ(order.Number(), QStringLiteral("ZK (nowe)"));
    order.Sequence = 7;
    EXPECT_EQ(order.Number(), QStringLiteral("ZK 7/2025"));
    order.Kind = sokSupplier;
    EXPECT_EQ(order.Number(), QStringLiteral("ZD 7/2025"));
    EXPECT_EQ(StockOrderKindFromCode(StockOrderKindCode(sokSupplier)), sokSupplier);
    // An unknown code does not raise an error; it is read as a customer order.
    EXPECT_EQ(StockOrderKindFromCode(9), sokCustomer);
    EXPECT_EQ(StockOrderSourceFromCode(3), osrReceipt);
    EXPECT_EQ(StockOrderSourceFromCode(0), osrIssue);
    EXPECT_EQ(StockOrderSourceName(osrInvoice), QStringLiteral("Faktura sprzedaży"));
    EXPECT_EQ(StockOrderStateName(1), QStringLiteral("częściowo zrealizowane"));
    // States run from 0 to 3, and a number outside them has an empty name.
    EXPECT_EQ(StockOrderStateName(4), QString());
}

TEST(StockOrder, ValidationTakesTheFirstFailingCheck)
{
    struct Case {
        // Each change is applied to a fresh copy of the valid order, so rows do not affect one
        // another and can be moved freely. An empty message with sofNone means the order is
        // accepted.
        std::function<void(TStockOrder&)> Change;
        TStockOrderField Field;
        QString Message;
    } cases[] = {
        {[](TStockOrder&) {}, sofNone, QString()},
        {[](TStockOrder& o) { o.Date = QDate(); }, sofDate, QStringLiteral("Podaj datę zamówienia.")},
        {[](TStockOrder& o) { o.Date = QDate(1999, 12, 31); }, sofDate, QStringLiteral("Data zamówienia jest nieprawidłowa.")},
        {[](TStockOrder& o) { o.Date = QDate(2100, 1, 1); }, sofDate, QStringLiteral("Data zamówienia jest nieprawidłowa.")},
        {[](TStockOrder& o) { o.DueDate = o.Date; }, sofNone, QString()},
        {[](TStockOrder& o) { o.DueDate = o.Date.addDays(-1); }, sofDueDate,
         QStringLiteral("Termin realizacji nie może być wcześniejszy niż data zamówienia.")},
        {[](TStockOrder& o) { o.Party.Name = QStringLiteral("   "); }, sofParty, QStringLiteral("Podaj klienta zamówienia.")},
        {[](TStockOrder& o) { o.Kind = sokSupplier; o.Party.Name.clear(); }, sofParty,
         QStringLiteral("Podaj dostawcę zamówienia.")},
        {[](TStockOrder& o) { o.Party.Name = QString(512, u'n'); }, sofNone, QString()},
        {[](TStockOrder& o) { o.Party.Name = QString(513, u'n'); }, sofParty,
         QStringLiteral("Nazwa kontrahenta może mieć najwyżej 512 znaków.")},
        {[](TStockOrder& o) { o.Party.TaxId = QString(51, u'1'); }, sofParty,
         QStringLiteral("Identyfikator kontrahenta może mieć najwyżej 50 znaków.")},
        {[](TStockOrder& o) { o.PartyReference = QString(101, u'r'); }, sofReference,
         QStringLiteral("Numer zamówienia kontrahenta może mieć najwyżej 100 znaków.")},
        {[](TStockOrder& o) { o.Notes = QString(1000, u'u') + QStringLiteral("  "); }, sofNone, QString()},
        {[](TStockOrder& o) { o.Notes = QString(1001, u'u'); }, sofNotes, QStringLiteral("Uwagi mogą mieć najwyżej 1000 znaków.")},
        {[](TStockOrder& o) { o.Lines.clear(); }, sofLines, QStringLiteral("Dodaj pozycje zamówienia.")},
        {[](TStockOrder& o) { o.Lines[0].Position = 4; o.Lines[0].Quantity = Money(); }, sofLines,
         QStringLiteral("Pozycja 4: ilość musi być większa od zera.")},
        {[](TStockOrder& o) { o.Lines[0].Price = M("100000000"); }, sofLines,
         QStringLiteral("Pozycja 1: cena nie może być ujemna ani zbyt duża.")},
        // Two cartons of twelve with thirty pieces realised.
        {[](TStockOrder& o) { o.Lines[0].LineUnit = QStringLiteral("karton"); o.Lines[0].Factor = M("12");
             // Quantity counts line units and Realized counts base units, so the check compares 2
             // x 12 = 24 with 30. The message turns the realised amount back into cartons: 30 / 12
             // = 2.5.
             o.Lines[0].Realized = M("30"); }, sofLines,
         QStringLiteral("Pozycja 1 (A Towar A): ilość nie może być mniejsza niż zrealizowana (2,5 karton).")},
        {[](TStockOrder& o) { o.Lines[0].LineUnit = QStringLiteral("karton"); o.Lines[0].Factor = M("12");
             // Exactly 24 realised is accepted: a line may be cut down to what is already
             // realised, but not below it.
             o.Lines[0].Realized = M("24"); }, sofNone, QString()},
    };
    for (const Case& c : cases) {
        TStockOrder order = Order();
        c.Change(order);
        // The rows with 1000 characters of notes plus two blanks and with a name of blanks show
        // that outer spaces do not count, neither towards the limit nor as content.
        const TStockOrderValidationResult r = ValidateStockOrder(order);
        EXPECT_EQ(r.Message, c.Message);
        EXPECT_EQ(r.Field, c.Field) << c.Message.toStdString();
    }
}

TEST(StockOrder, LineQuantitiesUnitsAndValues)
{
    TStockOrderLine cartons = TStockOrderLine::Make(1, M("2"), M("1"), QStringLiteral(" karton "), M("12"));
    cartons.Realized = M("24");
    // The unit's outer spaces are dropped when the line is made.
    EXPECT_EQ(cartons.LineUnit, QStringLiteral("karton"));
    // Outstanding is measured in base units: 2 x 12 less 24 realised leaves nothing.
    EXPECT_EQ(cartons.Outstanding(), Money());
    EXPECT_TRUE(cartons.IsRealized());
    TStockOrderLine zero = TStockOrderLine::Make(1, M("3"), M("0.3333"), QStringLiteral("karton"), Money());
    zero.UnitName = QStringLiteral("szt.");
    // A zero factor works as 1, and the caption then shows the base unit, because a carton of
    // unknown size cannot be converted.
    EXPECT_EQ(zero.EffectiveFactor(), M("1"));
    EXPECT_EQ(zero.UnitCaption(), QStringLiteral("szt."));
    // 3 x 0.3333 = 0.9999, which rounds to 1.00.
    EXPECT_EQ(zero.NetValue(), M("1"));
    // Half a cent is rounded up, away from zero. The factor 5 has no part in the value, since the
    // line has no unit of its own.
    EXPECT_EQ(TStockOrderLine::Make(1, M("1"), M("0.005"), QString(), M("5")).NetValue(), M("0.01"));
    // Without a line unit the given factor is replaced by 1, so a stray factor cannot multiply
    // quantities.
    EXPECT_EQ(TStockOrderLine::Make(1, M("1"), M("1"), QString(), M("5")).Factor, M("1"));
}

TEST(StockOrder, RealizationStates)
{
    TStockOrder order = Order();
    EXPECT_EQ(order.RealizationState(), 0);
    AddStockOrderLine(order.Lines, TStockOrderLine::Make(2, M("1"), M("1"), QString(), M("1")));
    order.Lines[0].Realized = M("2");
    // The first line is complete and the second untouched, which makes the whole order partly
    // realised (1) and still open.
    EXPECT_EQ(order.RealizationState(), 1);
    EXPECT_TRUE(order.IsOpen());
    order.Lines[1].Realized = M("1");
    EXPECT_EQ(order.RealizationState(), 2);
    EXPECT_FALSE(order.IsOpen());
    TStockOrder cancelled = Order();
    cancelled.Cancelled = true;
    // Cancelling gives state 3 whatever the lines say; here nothing has been realised.
    EXPECT_EQ(cancelled.RealizationState(), 3);
    // An order without lines counts as not started. It must not pass as complete just because no
    // line is outstanding.
    EXPECT_EQ(TStockOrder::Make(1, sokCustomer, QDate(2025, 1, 1)).RealizationState(), 0);
}

TEST(StockOrder, AllocationFillsOpenLinesInOrder)
{
    // The allocation writes into the array it is given, so each run needs a new one. The lines are
    // 4 of product 1, 4 of product 2 and 8 of product 1.
    const auto lines = [] {
        TStockOrderLineArray l;
        for (int i = 1; i <= 3; ++i) {
            TStockOrderLine line = TStockOrderLine::Make(i == 2 ? 2 : 1, M(i == 3 ? "8" : "4"), M("1"), QString(), M("1"));
            line.Id = i;
            AddStockOrderLine(l, line);
        }
        return l;
    };
    TStockOrderLineArray ten = lines();
    const TStockOrderAllocation a = AllocateOrderQuantity(ten, 1, M("10"));
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].LineId, 1);
    EXPECT_EQ(a[0].Quantity, M("4"));
    EXPECT_EQ(a[1].LineId, 3);
    EXPECT_EQ(a[1].Quantity, M("6"));
    // The allocated amount is booked on the line as well, so 8 - 6 = 2 remain.
    EXPECT_EQ(ten[2].Outstanding(), M("2"));
    EXPECT_EQ(OpenLineCount(ten), 2);
    TStockOrderLineArray fifteen = lines();
    const TStockOrderAllocation all = AllocateOrderQuantity(fifteen, 1, M("15"));
    // Product 1 has just 4 + 8 = 12 outstanding. The other 3 of the 15 are left unallocated, and
    // no error is raised.
    EXPECT_EQ(all[0].Quantity + all[1].Quantity, M("12"));
    EXPECT_EQ(OutstandingOfProduct(fifteen, 1), Money());
    EXPECT_EQ(OutstandingOfProduct(fifteen, 2), M("4"));
}

TEST(StockOrder, ProductRulesOfBothKinds)
{
    // The goods product sets nothing but its id, so its kind is the default one. A product left
    // entirely at its defaults stands for "nothing chosen" in the first row.
    TProduct goods, service, set;
    goods.Id = 1;
    service.Id = 2;
    service.Kind = pkService;
    set.Id = 3;
    set.Kind = pkSet;
    // A supplier order refuses services and sets with one text, while a customer order accepts
    // services and refuses sets with advice of its own.
    const QString supplierOnly = QStringLiteral("Do dostawcy zamawia się towary (bez usług i zestawów).");
    const QString noSet =
        QStringLiteral("Zestawu nie dodaje się do zamówienia - dodaj jego składniki albo sprzedaj zestaw na fakturze.");
    struct Case {
        TStockOrderKind Kind;
        TProduct Product;
        const char* Quantity;
        const char* Price;
        TStockOrderField Field;
        QString Message;
    } cases[] = {
        {sokCustomer, TProduct(), "1", "1", sofProduct, QStringLiteral("Wybierz pozycję z kartoteki.")},
        {sokSupplier, service, "1", "1", sofProduct, supplierOnly},
        {sokSupplier, set, "1", "1", sofProduct, supplierOnly},
        {sokCustomer, service, "1", "1", sofNone, QString()},
        {sokCustomer, set, "1", "1", sofProduct, noSet},
        {sokCustomer, goods, "0", "1", sofQuantity, QStringLiteral("Ilość musi być większa od zera.")},
        {sokCustomer, goods, "99999999.9999", "1", sofNone, QString()},
        {sokCustomer, goods, "100000000", "1", sofQuantity, QStringLiteral("Ilość jest zbyt duża.")},
        {sokSupplier, goods, "1", "-0.01", sofPrice, QStringLiteral("Cena nie może być ujemna ani zbyt duża.")},
        {sokSupplier, goods, "1", "99999999.99", sofNone, QString()},
    };
    for (const Case& c : cases) {
        // The limits are inclusive on the accepted side: a quantity of 99999999.9999 and a price
        // of 99999999.99 pass, while 100000000 and -0.01 do not.
        const TStockOrderValidationResult r = StockOrderLineRuleViolation(c.Kind, c.Product, M(c.Quantity), M(c.Price));
        EXPECT_EQ(r.Message, c.Message);
        EXPECT_EQ(r.Field, c.Field) << c.Message.toStdString();
    }
}

TEST(StockOrder, ReservationWarningsAndLineArrays)
{
    TProduct product;
    product.Code = QStringLiteral("A");
    product.Name = QStringLiteral("Towar A");
    // Available stock is 10 - 4 = 6. Issuing exactly 6 gives no warning, and 7 does.
    EXPECT_EQ(ReservationWarning(product, M("10"), M("4"), M("6")), QString());
    EXPECT_EQ(ReservationWarning(product, M("10"), M("4"), M("7")),
              QStringLiteral("A Towar A: na stanie 10, zarezerwowane dla zamówień innych klientów 4, dostępne 6 - wydanie 7 "
                             "sięga po towar zarezerwowany."));
    // Reservations may exceed the stock: 3 - 5 would be -2, but the text shows 0 as available.
    EXPECT_EQ(ReservationWarning(product, M("3"), M("5"), M("1")),
              QStringLiteral("A Towar A: na stanie 3, zarezerwowane dla zamówień innych klientów 5, dostępne 0 - wydanie 1 "
                             "sięga po towar zarezerwowany."));

    TStockOrder order = Order();
    AddStockOrderLine(order.Lines, TStockOrderLine::Make(2, M("1"), M("5"), QString(), M("1")));
    // 2 x 10 + 1 x 5 = 25.
    EXPECT_EQ(order.Value(), M("25"));
    DeleteStockOrderLine(order.Lines, 0);
    // Deleting does not have to keep the positions in step; the renumbering sets them from 1
    // again.
    RenumberOrderLines(order.Lines);
    EXPECT_EQ(order.Lines[0].Position, 1);
    try {
        // One line is left, so index 1 is just past the end; the message names the valid range
        // 0..0.
        DeleteStockOrderLine(order.Lines, 1);
        ADD_FAILURE();
    } catch (const ERangeError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Indeks 1 poza zakresem tablicy (0..0)."));
    }
}

} // namespace
} // namespace vendaro
