/*
 * Implements the in-memory rules of customer and supplier orders: code and text lookups, unit
 * conversion on lines, order state, validation and the sharing out of realised quantities. A line
 * keeps its ordered quantity in its own unit but Realized in base units, so comparisons between
 * the two go through BaseQuantity and the effective factor. Outstanding is derived from both on
 * each call, and the order's state, the open line count and the allocation all rest on it. Only
 * AllocateOrderQuantity raises Realized here, which moves those derived values at once.
 */
#include "stock/products/StockOrder.h"

#include "base/Format.h"
#include "stock/products/ProductMath.h"

#include <algorithm>

namespace vendaro {

namespace {

const Money kPriceLimit = Money::Parse(QStringLiteral("99999999.99"));
const Money kQuantityLimit = Money::FromInt(100000000);

QString Accusative(TStockOrderKind kind)
{
    return kind == sokSupplier ? QStringLiteral("dostawcę") : QStringLiteral("klienta");
}

// Linear search for the first match, -1 if there is none. Records still at the default id 0 are
// indistinguishable, so looking up 0 yields the first of them.
template <typename T> int IndexById(const std::vector<T>& items, int id)
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].Id == id)
            return int(i);
    return -1;
}

} // namespace

int StockOrderKindCode(TStockOrderKind kind) { return int(kind) + 1; }
// Any code other than 2, unknown ones included, reads as a customer order.
TStockOrderKind StockOrderKindFromCode(int code) { return code == 2 ? sokSupplier : sokCustomer; }
QString StockOrderKindSymbol(TStockOrderKind kind)
{
    return kind == sokSupplier ? QStringLiteral("ZD") : QStringLiteral("ZK");
}
QString StockOrderKindName(TStockOrderKind kind)
{
    return kind == sokSupplier ? QStringLiteral("Zamówienie do dostawcy") : QStringLiteral("Zamówienie od klienta");
}
QString StockOrderSideText(TStockOrderKind kind)
{
    return kind == sokSupplier ? QStringLiteral("Dostawca") : QStringLiteral("Klient");
}

int StockOrderSourceCode(TStockOrderSource source) { return int(source) + 1; }
TStockOrderSource StockOrderSourceFromCode(int code)
{
    return code >= 1 && code <= 3 ? TStockOrderSource(code - 1) : osrIssue;
}
QString StockOrderSourceName(TStockOrderSource source)
{
    switch (source) {
    case osrInvoice:
        return QStringLiteral("Faktura sprzedaży");
    case osrReceipt:
        return QStringLiteral("Przyjęcie z zakupu (PZ)");
    case osrIssue:
        break;
    }
    // osrIssue breaks out to this return, so a value outside the enum also gets this text instead
    // of an empty one.
    return QStringLiteral("Wydanie (WZ)");
}

QString StockOrderStateName(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("nowe");
    case 1:
        return QStringLiteral("częściowo zrealizowane");
    case 2:
        return QStringLiteral("zrealizowane");
    case 3:
        return QStringLiteral("anulowane");
    default:
        return {};
    }
}

// A factor only means something together with a unit: with a blank unit the given factor is
// dropped and 1 is used, so unit "  " with factor 12 gives factor 1.
TStockOrderLine TStockOrderLine::Make(int productId, Money quantity, Money price, const QString& unit, Money factor)
{
    TStockOrderLine line;
    line.ProductId = productId;
    line.Quantity = quantity;
    line.Price = price;
    line.LineUnit = unit.trimmed();
    line.Factor = line.LineUnit.isEmpty() ? Money::FromInt(1) : factor;
    return line;
}

// Falls back to 1 when the unit is empty or the factor is zero or negative, so the divisions below
// never divide by zero even if the fields were filled without Make.
Money TStockOrderLine::EffectiveFactor() const
{
    return !LineUnit.isEmpty() && Factor > Money() ? Factor : Money::FromInt(1);
}

QString TStockOrderLine::UnitCaption() const
{
    // Must keep the same condition as EffectiveFactor: when the factor falls back to 1 the
    // quantity counts in base units, and the caption has to switch to UnitName with it.
    return !LineUnit.isEmpty() && Factor > Money() ? LineUnit : UnitName;
}

// Example for the conversions: 5 cartons with factor 12 are 60 base units; with 24 realised, 36
// are outstanding, which is 3 cartons, and RealizedInUnit gives 2.
Money TStockOrderLine::BaseQuantity() const { return MultiplyByFactor(Quantity, EffectiveFactor()); }
// Held at zero when more was realised than ordered; IsRealized tests for exactly zero and would
// miss a negative remainder.
Money TStockOrderLine::Outstanding() const { return std::max(BaseQuantity() - Realized, Money()); }
Money TStockOrderLine::OutstandingInUnit() const { return DivideByFactor(Outstanding(), EffectiveFactor()); }
Money TStockOrderLine::RealizedInUnit() const { return DivideByFactor(Realized, EffectiveFactor()); }
// Quantity is not converted here, so Price is per line unit, not per base unit.
Money TStockOrderLine::NetValue() const { return MultiplyRounded(Quantity, Price, 2); }
QString TStockOrderLine::ProductText() const { return (Code + u' ' + Name).trimmed(); }

TStockOrder TStockOrder::Make(int companyId, TStockOrderKind kind, const QDate& date)
{
    TStockOrder order;
    order.CompanyId = companyId;
    order.Kind = kind;
    order.Date = date;
    order.Year = date.isValid() ? date.year() : 0;
    return order;
}

QString TStockOrder::Number() const
{
    // An order without a sequence number yet shows its symbol and "(nowe)" in place of number and
    // year.
    if (Sequence < 1)
        return StockOrderKindSymbol(Kind) + QStringLiteral(" (nowe)");
    return Format(QStringLiteral("%s %d/%d"), StockOrderKindSymbol(Kind), Sequence, Year);
}

// Cancellation outranks any realised quantity. Otherwise the state comes from the lines alone:
// with one line fully realised and another untouched the result is 1.
int TStockOrder::RealizationState() const
{
    if (Cancelled)
        return 3;
    // all_of is true for an empty range, so without the first test an order with no lines would
    // count as realised.
    const bool all = !Lines.empty()
                     && std::all_of(Lines.begin(), Lines.end(), [](const TStockOrderLine& l) { return l.IsRealized(); });
    const bool some =
        std::any_of(Lines.begin(), Lines.end(), [](const TStockOrderLine& l) { return l.Realized > Money(); });
    return all ? 2 : some ? 1 : 0;
}

// Relies on the numbering of the states: 0 and 1 are open, 2 and 3 (realised, cancelled) are
// closed.
bool TStockOrder::IsOpen() const { return RealizationState() <= 1; }
Money TStockOrder::Value() const { return StockOrderLinesValue(Lines); }

// Either a realisation record or a realised quantity on a line is enough. Unlike RealizationState
// it ignores Cancelled, so a cancelled order can still report realisation.
bool TStockOrder::HasRealization() const
{
    return !Realizations.empty()
           || std::any_of(Lines.begin(), Lines.end(), [](const TStockOrderLine& l) { return l.Realized > Money(); });
}

TStockOrder NormalizeStockOrder(const TStockOrder& order)
{
    TStockOrder copy = order; // the lines are a value copy
    copy.Party.Name = CollapseWhitespace(copy.Party.Name);
    copy.Party.TaxId = CollapseWhitespace(copy.Party.TaxId);
    copy.PartyReference = CollapseWhitespace(copy.PartyReference);
    // Only the ends are trimmed, so line breaks inside the notes survive.
    copy.Notes = copy.Notes.trimmed();
    return copy;
}

// Returns the first problem found. The checks run on a normalised copy, so a name of spaces only
// counts as missing and lengths are measured after clean-up; the caller's order keeps its raw
// text.
TStockOrderValidationResult ValidateStockOrder(const TStockOrder& order)
{
    const TStockOrder o = NormalizeStockOrder(order);
    const auto fail = [](TStockOrderField field, const QString& message) {
        return TStockOrderValidationResult::Make(field, message);
    };
    if (!o.Date.isValid())
        return fail(sofDate, QStringLiteral("Podaj datę zamówienia."));
    if (o.Date.year() < 2000 || o.Date.year() > 2099)
        return fail(sofDate, QStringLiteral("Data zamówienia jest nieprawidłowa."));
    // A missing due date is accepted, and so is one equal to the order date.
    if (o.DueDate.isValid() && o.DueDate < o.Date)
        return fail(sofDueDate, QStringLiteral("Termin realizacji nie może być wcześniejszy niż data zamówienia."));
    if (o.Party.Name.isEmpty())
        return fail(sofParty, Format(QStringLiteral("Podaj %s zamówienia."), Accusative(o.Kind)));
    if (o.Party.Name.size() > 512)
        return fail(sofParty, Format(QStringLiteral("Nazwa kontrahenta może mieć najwyżej %d znaków."), 512));
    if (o.Party.TaxId.size() > 50)
        return fail(sofParty, Format(QStringLiteral("Identyfikator kontrahenta może mieć najwyżej %d znaków."), 50));
    if (o.PartyReference.size() > 100)
        return fail(sofReference,
                    Format(QStringLiteral("Numer zamówienia kontrahenta może mieć najwyżej %d znaków."), 100));
    if (o.Notes.size() > 1000)
        return fail(sofNotes, Format(QStringLiteral("Uwagi mogą mieć najwyżej %d znaków."), 1000));
    if (o.Lines.empty())
        return fail(sofLines, QStringLiteral("Dodaj pozycje zamówienia."));
    for (const TStockOrderLine& l : o.Lines) {
        if (l.Quantity <= Money())
            return fail(sofLines, Format(QStringLiteral("Pozycja %d: ilość musi być większa od zera."), l.Position));
        // Compared in base units, reported in the line's unit: 2 cartons of 12 against 36 realised
        // fails, since 24 < 36, and the message names 3 cartons. This stops an edit from cutting a
        // line below what was already realised.
        if (l.BaseQuantity() < l.Realized)
            return fail(sofLines,
                        Format(QStringLiteral("Pozycja %d (%s): ilość nie może być mniejsza niż zrealizowana (%s %s)."),
                               l.Position, l.ProductText(), FormatQuantity(l.RealizedInUnit()), l.UnitCaption()));
        if (l.Price < Money() || l.Price > kPriceLimit)
            return fail(sofLines, Format(QStringLiteral("Pozycja %d: cena nie może być ujemna ani zbyt duża."), l.Position));
    }
    return {};
}

TStockOrderValidationResult StockOrderLineRuleViolation(TStockOrderKind kind, const TProduct& product, Money quantity,
                                                        Money price)
{
    // Tested first, so that a product not yet chosen is not judged by its kind.
    if (product.Id == 0)
        return TStockOrderValidationResult::Make(sofProduct, QStringLiteral("Wybierz pozycję z kartoteki."));
    if (kind == sokSupplier && product.Kind != pkGoods)
        return TStockOrderValidationResult::Make(sofProduct,
                                                 QStringLiteral("Do dostawcy zamawia się towary (bez usług i zestawów)."));
    if (kind == sokCustomer && product.Kind == pkSet)
        return TStockOrderValidationResult::Make(
            sofProduct,
            QStringLiteral("Zestawu nie dodaje się do zamówienia - dodaj jego składniki albo sprzedaj zestaw na fakturze."));
    if (quantity <= Money())
        return TStockOrderValidationResult::Make(sofQuantity, QStringLiteral("Ilość musi być większa od zera."));
    // This limit is exclusive, so 100000000 itself is refused, while a price equal to kPriceLimit
    // still passes.
    if (quantity >= kQuantityLimit)
        return TStockOrderValidationResult::Make(sofQuantity, QStringLiteral("Ilość jest zbyt duża."));
    if (price < Money() || price > kPriceLimit)
        return TStockOrderValidationResult::Make(sofPrice, QStringLiteral("Cena nie może być ujemna ani zbyt duża."));
    return {};
}

int StockOrderCount(const TStockOrderArray& orders) { return int(orders.size()); }
void AddStockOrder(TStockOrderArray& orders, const TStockOrder& order) { orders.push_back(order); }
int IndexOfStockOrder(const TStockOrderArray& orders, int id) { return IndexById(orders, id); }
int StockOrderLineCount(const TStockOrderLineArray& lines) { return int(lines.size()); }
void AddStockOrderLine(TStockOrderLineArray& lines, const TStockOrderLine& line) { lines.push_back(line); }
int IndexOfStockOrderLine(const TStockOrderLineArray& lines, int id) { return IndexById(lines, id); }

void DeleteStockOrderLine(TStockOrderLineArray& lines, int index)
{
    // Checked up front because erasing outside a vector is undefined behaviour. The remaining
    // lines keep their old Position values until RenumberOrderLines runs.
    if (index < 0 || index >= int(lines.size()))
        throw ERangeError(Format(QStringLiteral("Indeks %d poza zakresem tablicy (0..%d)."), index, int(lines.size()) - 1));
    lines.erase(lines.begin() + index);
}

void RenumberOrderLines(TStockOrderLineArray& lines)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i].Position = int(i) + 1;
}

Money StockOrderLinesValue(const TStockOrderLineArray& lines)
{
    Money sum;
    for (const TStockOrderLine& l : lines)
        sum += l.NetValue();
    return sum;
}

// One product may stand on several lines in different units, which is why the sum is taken in base
// units.
Money OutstandingOfProduct(const TStockOrderLineArray& lines, int productId)
{
    Money sum;
    for (const TStockOrderLine& l : lines)
        if (l.ProductId == productId)
            sum += l.Outstanding();
    return sum;
}

int OpenLineCount(const TStockOrderLineArray& lines)
{
    return int(std::count_if(lines.begin(), lines.end(), [](const TStockOrderLine& l) { return l.Outstanding() > Money(); }));
}

int StockOrderRealizationCount(const TStockOrderRealizationArray& realizations) { return int(realizations.size()); }
void AddStockOrderRealization(TStockOrderRealizationArray& realizations, const TStockOrderRealization& realization)
{
    realizations.push_back(realization);
}

// Works in array order and changes the lines as it goes: with 5 and 3 outstanding, a quantity of 6
// gives shares of 5 and 1 and leaves 2 open on the second line. A repeated call therefore
// continues from there rather than starting over. The result identifies lines by Id, so they need
// their ids beforehand.
TStockOrderAllocation AllocateOrderQuantity(TStockOrderLineArray& lines, int productId, Money quantity)
{
    TStockOrderAllocation result;
    Money rest = quantity;
    for (TStockOrderLine& l : lines) {
        if (rest <= Money())
            break;
        if (l.ProductId != productId)
            continue;
        const Money share = std::min(l.Outstanding(), rest);
        // A fully realised line has nothing outstanding; skipping it keeps zero shares out of the
        // result.
        if (share <= Money())
            continue;
        result.push_back({l.Id, share});
        l.Realized += share;
        rest = rest - share;
    }
    return result;
}

// Warns only when the issue exceeds stock less reservations: with 10 in stock and 4 reserved,
// issuing 6 is silent and issuing 7 warns. Without a reservation it stays silent even if the issue
// exceeds the stock.
QString ReservationWarning(const TProduct& product, Money stock, Money reserved, Money issue)
{
    if (reserved <= Money() || issue <= Money() || issue <= stock - reserved)
        return {};
    // Reservations may exceed the stock; with 3 in stock and 5 reserved the text shows 0 available
    // instead of -2.
    const Money available = std::max(stock - reserved, Money());
    static const QString text = QStringLiteral(
        "%s: na stanie %s, zarezerwowane dla zamówień innych klientów %s, dostępne %s - wydanie %s sięga po towar zarezerwowany.");
    return Format(text, product.Caption(), FormatQuantity(stock), FormatQuantity(reserved), FormatQuantity(available),
                  FormatQuantity(issue));
}

} // namespace vendaro
