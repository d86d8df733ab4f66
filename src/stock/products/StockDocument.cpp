/*
 * Holds the rules for stock documents and works in memory only: it classifies documents by kind
 * and source, validates headers, lines and warehouses, and builds lines from invoices, recipes and
 * stocktaking differences. Line quantities are signed: a positive one adds to stock, a negative
 * one takes from it, and FindShortages sums them per product and warehouse before asking a
 * callback for the stock. Validators stop at the first failure, and an empty result means the
 * input is accepted. Warehouse id 0 stands for the main warehouse, which is known only by its
 * fixed name.
 */
#include "stock/products/StockDocument.h"

#include "base/Format.h"
#include "base/PolishText.h"

#include <algorithm>

namespace vendaro {

// Used for warehouse id 0 and for ids that are not in the list; ValidateWarehouse therefore
// refuses it as the name of another warehouse.
const QString kMainWarehouseName = QStringLiteral("Magazyn główny");

namespace {

// The two limits are tested differently: a price equal to kMaxPrice is still accepted, while a
// quantity equal to kLimit is already refused.
const Money kMaxPrice = Money::FromRaw(999999999900);
const Money kLimit = Money::FromInt(100000000);

} // namespace

int StockSourceCode(TStockSource source) { return int(source); }
// An unknown code becomes ssNone and raises no error. The upper bound must grow with the enum, or
// a newly added source would be read back as no source.
TStockSource StockSourceFromCode(int code) { return code >= 0 && code <= 7 ? TStockSource(code) : ssNone; }

// Returns an empty text for ssNone and for a source without a name here, so the caller can test
// whether there is anything to show.
QString StockSourceName(TStockSource source)
{
    switch (source) {
    case ssSalesInvoice: return QStringLiteral("Faktura sprzedaży");
    case ssPurchaseInvoice: return QStringLiteral("Faktura zakupu");
    case ssStockCount: return QStringLiteral("Spis z natury");
    case ssFiscalReceipt: return QStringLiteral("Paragon");
    case ssFiscalReport: return QStringLiteral("Raport dobowy");
    case ssInventory: return QStringLiteral("Inwentaryzacja");
    case ssDelivery: return QStringLiteral("Dostawa (bez faktury)");
    default: return {};
    }
}

// Assembly and disassembly get their lines from AssemblyLines; the other kinds accept typed ones,
// and ValidateStockLine enforces this.
bool HasManualLines(TStockDocumentKind kind) { return !IsAssemblyKind(kind); }
bool IsAssemblyKind(TStockDocumentKind kind) { return kind == sdkAssembly || kind == sdkDisassembly; }
// Covers receipts from outside only; an assembly also adds stock for its product but is not
// counted as a receipt.
bool IsReceiptKind(TStockDocumentKind kind) { return kind == sdkReceipt || kind == sdkPurchase; }

// Trims the ends only. Repeated spaces inside a name are reduced later by
// TStockDocument::Normalized.
TStockParty TStockParty::Make(int id, const QString& name, const QString& taxId)
{
    return {id, name.trimmed(), taxId.trimmed()};
}

QString TStockParty::Caption() const
{
    return TaxId.isEmpty() ? Name : Format(QStringLiteral("%s (NIP %s)"), Name, TaxId);
}

// Leaves the unit, the factor, the set and the warehouse at their defaults, so the result counts
// in the base unit until the caller fills them in.
TStockLine TStockLine::Make(int productId, Money quantity, Money price, TStockLineRole role)
{
    TStockLine line;
    line.ProductId = productId;
    line.Quantity = quantity;
    line.Price = price;
    line.Role = role;
    return line;
}

// Rounded to 2 places, and the sign follows the quantity: -3 at 2.50 gives -7.50.
Money TStockLine::Value() const { return MultiplyRounded(Quantity, Price, 2); }

// The factor counts only together with a unit name and only when positive. A factor of 12 without
// a unit gives 1, and so does a unit with factor 0, so the result can be used as a divisor.
Money TStockLine::EffectiveFactor() const
{
    return !LineUnit.isEmpty() && Factor > Money() ? Factor : Money::FromInt(1);
}

// Replaces the whole object with a default one first, so the id, the party and the invoice data of
// a document held before cannot leak into the new one.
void TStockDocument::InitNew(int companyId, TStockDocumentKind kind, const QDate& date)
{
    *this = TStockDocument();
    CompanyId = companyId;
    Kind = kind;
    Date = date;
    // Year is a field of its own and is part of the document number. It is set here once, so
    // assigning Date later does not change it; an invalid date gives 0.
    Year = date.isValid() ? date.year() : 0;
}

QString TStockDocument::Number() const
{
    // Numbering starts at 1, so a smaller sequence means that no number has been given yet and the
    // text says the document is new.
    if (Sequence < 1)
        return StockDocumentKindCode(Kind) + QStringLiteral(" (nowy)");
    return Format(QStringLiteral("%s %d/%d"), StockDocumentKindCode(Kind), Sequence, Year);
}

// Returns a tidied copy and leaves the object itself unchanged. The party is kept only for
// external issues and purchase receipts; for other kinds it is cleared, so a name left over after
// a change of kind does not survive.
TStockDocument TStockDocument::Normalized() const
{
    TStockDocument d = *this;
    d.Description = CollapseWhitespace(Description);
    d.SourceNumber = CollapseWhitespace(SourceNumber);
    d.Party.Name = CollapseWhitespace(Party.Name);
    d.Party.TaxId = CollapseWhitespace(Party.TaxId);
    if (!d.IsExternalIssue() && d.Kind != sdkPurchase)
        d.Party = TStockParty();
    return d;
}

// A sale that comes from a sales invoice is not an external issue: its goods leave with the
// invoice, and IsSourceManaged covers it instead.
bool TStockDocument::IsExternalIssue() const
{
    return Kind == sdkSale && (Source == ssNone || Source == ssFiscalReceipt || Source == ssFiscalReport);
}

// A subset of IsExternalIssue, so code that treats the two differently has to test this one first,
// as KindCaption does.
bool TStockDocument::IsRetailIssue() const
{
    return Kind == sdkSale && (Source == ssFiscalReceipt || Source == ssFiscalReport);
}

// An invoice id of 0 means that no invoice has been issued for the goods yet.
bool TStockDocument::IsInvoicedExternalIssue() const { return IsExternalIssue() && InvoiceId != 0; }
bool TStockDocument::IsInvoiceReceipt() const { return Kind == sdkPurchase && Source == ssPurchaseInvoice; }
bool TStockDocument::IsDeliveryReceipt() const { return Kind == sdkPurchase && Source == ssDelivery; }

// True for documents that follow another record and change together with it.
// StockDocumentOriginText has one explanation for each of these three cases.
bool TStockDocument::IsSourceManaged() const
{
    return Source == ssStockCount || Source == ssInventory || (Kind == sdkSale && Source == ssSalesInvoice);
}

// Meant for documents for which IsSourceManaged is true: the last text is returned for whatever is
// neither a stock count nor an inventory, so another document would get the sales explanation.
QString StockDocumentOriginText(const TStockDocument& d)
{
    if (d.Source == ssStockCount)
        return Format(QStringLiteral("Dokument %s powstał z rozliczenia spisu z natury (%s) - zmienia się i jest usuwany "
                                     "razem z rozliczeniem spisu."),
                      d.Number(), d.SourceNumber);
    if (d.Source == ssInventory)
        return Format(QStringLiteral("Dokument %s powstał z zamknięcia inwentaryzacji %s - usuwa go ponowne otwarcie "
                                     "inwentaryzacji."),
                      d.Number(), d.SourceNumber);
    return QStringLiteral("Wydanie ze sprzedaży zmienia się razem z fakturą sprzedaży.");
}

// Takes the invoice number from the document, so it fits only an external issue that has an
// invoice, as tested by IsInvoicedExternalIssue.
QString StockIssueLinkText(const TStockDocument& d)
{
    return Format(QStringLiteral("Do wydania %s wystawiono fakturę %s - wydanie rozlicza faktura, zmiany przez jej "
                                 "korektę (zwrot towaru) albo po anulowaniu faktury."),
                  d.Number(), d.InvoiceNumber);
}

// Here SourceNumber is the number of the purchase invoice, so the text suits documents for which
// IsInvoiceReceipt is true.
QString PurchaseReceiptText(const TStockDocument& d)
{
    return Format(QStringLiteral("Dokument %s powstał z faktury zakupu %s - pozycje, datę i numer faktury zmienia "
                                 "ponowne przyjęcie faktury (lista dokumentów: „Przyjęcie z zakupu (PZ)...”, "
                                 "zaznaczenie pozycji faktury)."),
                  d.Number(), d.SourceNumber);
}

// Checks the header only; lines are checked one at a time by ValidateStockLine. The field in the
// result tells the caller which input the message belongs to.
TStockValidationResult ValidateStockDocument(const TStockDocument& document)
{
    // The checks use the tidied copy, so a name made of spaces counts as empty and lengths are
    // measured without surplus spaces.
    const TStockDocument d = document.Normalized();
    const auto fail = [](TStockField f, const QString& m) { return TStockValidationResult::Make(f, m); };
    // Applies only to a new document, which has id 0. A receipt already created from an invoice
    // can pass through here again, and a delivery without an invoice is the one purchase that may
    // be entered directly.
    if (d.Id == 0 && d.Kind == sdkPurchase && d.Source != ssDelivery)
        return fail(sfNone, QStringLiteral("Przyjęcie z zakupu (PZ) powstaje tylko z faktury zakupu programu (lista "
                                           "dokumentów: „Przyjęcie z zakupu (PZ)...”) - towar przyjmowany bez faktury "
                                           "wprowadź przyjęciem wewnętrznym (PW)."));
    // The limits of 512 and 50 equal the widths of kontrahent_nazwa and kontrahent_identyfikator,
    // so a longer text is reported here and not by the database.
    if (d.IsDeliveryReceipt()) {
        if (d.Party.Name.isEmpty())
            return fail(sfParty, QStringLiteral("Podaj dostawcę przyjęcia z dostawy (PZ bez faktury)."));
        if (d.Party.Name.size() > 512)
            return fail(sfParty, Format(QStringLiteral("Nazwa dostawcy może mieć najwyżej %d znaków."), 512));
        if (d.Party.TaxId.size() > 50)
            return fail(sfParty, Format(QStringLiteral("Identyfikator dostawcy może mieć najwyżej %d znaków."), 50));
    }
    // Must come before the year test, because an invalid QDate has no usable year and would get
    // the less helpful message.
    if (!d.Date.isValid())
        return fail(sfDate, QStringLiteral("Podaj datę dokumentu."));
    if (d.Date.year() < 2000 || d.Date.year() > 2100)
        return fail(sfDate, QStringLiteral("Data dokumentu jest nieprawidłowa."));
    if (d.Description.size() > 500)
        return fail(sfDescription, Format(QStringLiteral("Opis dokumentu może mieć najwyżej %d znaków."), 500));
    if (d.SourceNumber.size() > 256)
        return fail(sfSourceNumber, Format(QStringLiteral("Numer faktury może mieć najwyżej %d znaków."), 256));
    // Cannot apply together with the delivery check above, since one needs a sale and the other a
    // purchase. Issues for fiscal receipts and daily reports count as external too, so they also
    // need a party name.
    if (d.IsExternalIssue()) {
        if (d.Party.Name.isEmpty())
            return fail(sfParty, QStringLiteral("Podaj odbiorcę wydania zewnętrznego (kontrahenta)."));
        if (d.Party.Name.size() > 512)
            return fail(sfParty, Format(QStringLiteral("Nazwa odbiorcy może mieć najwyżej %d znaków."), 512));
        if (d.Party.TaxId.size() > 50)
            return fail(sfParty, Format(QStringLiteral("Identyfikator odbiorcy może mieć najwyżej %d znaków."), 50));
    }
    // Comparing the ids also catches a target that was not chosen: with 0 on both sides the main
    // warehouse would be moved to itself. From warehouse 3 to target 0 is accepted, as 0 is the
    // main warehouse.
    if (d.Kind == sdkTransfer && d.TargetWarehouseId == d.WarehouseId)
        return fail(sfTargetWarehouse,
                    QStringLiteral("Wybierz magazyn docelowy przesunięcia - inny niż magazyn źródłowy."));
    if (d.Kind != sdkTransfer && d.TargetWarehouseId != 0)
        return fail(sfTargetWarehouse, QStringLiteral("Magazyn docelowy podaje się tylko w przesunięciu (MM)."));
    return {};
}

// Expects the quantity as the user typed it, positive even for an issue; the sign of the document
// kind is not applied here.
TStockValidationResult ValidateStockLine(const TStockDocument& document, const TProduct& product, Money quantity,
                                         Money price)
{
    const auto fail = [](TStockField f, const QString& m) { return TStockValidationResult::Make(f, m); };
    if (!HasManualLines(document.Kind))
        return fail(sfNone, Format(QStringLiteral("Pozycje dokumentu „%s” tworzy program - nie wpisuje się ich ręcznie."),
                                   StockDocumentKindName(document.Kind)));
    // The id is tested first, because an empty product would otherwise fail on its company or kind
    // with a misleading message.
    if (product.Id == 0)
        return fail(sfProduct, QStringLiteral("Wybierz towar z kartoteki."));
    if (product.CompanyId != document.CompanyId)
        return fail(sfProduct, QStringLiteral("Towar musi pochodzić z kartoteki firmy dokumentu."));
    // Sets and services have no stock of their own, so only goods may stand on a line.
    if (product.Kind != pkGoods)
        return fail(sfProduct, Format(QStringLiteral("%s nie ma stanu magazynowego - na dokument magazynowy wybierz towar."),
                                      ProductKindName(product.Kind)));
    if (quantity <= Money())
        return fail(sfQuantity, QStringLiteral("Ilość musi być większa od zera."));
    if (quantity >= kLimit)
        return fail(sfQuantity, QStringLiteral("Ilość jest zbyt duża."));
    // A price of 0 is allowed, for instance for goods received free of charge.
    if (price < Money() || price > kMaxPrice)
        return fail(sfPrice, QStringLiteral("Cena nie może być ujemna ani zbyt duża."));
    return {};
}

// Turns invoice or receipt items into stock lines in base units, with the sign of the document
// kind. Goods give one line, a sold set gives lines for its goods components, and services give
// none.
TStockLineArray LinesFromSourceItems(TStockDocumentKind kind, const TStockSourceItemArray& items,
                                     const TProductArray& products)
{
    const int sign = StockDocumentKindSign(kind);
    // A sign of 0 marks a kind without a single direction, for which no signed quantity can be
    // worked out.
    if (sign == 0)
        throw EProductError(Format(QStringLiteral("Dokument „%s” nie powstaje z faktury."), StockDocumentKindName(kind)));
    const Money s = Money::FromInt(sign);
    TStockLineArray lines;
    // Adds to an existing line when product, set and unit all agree. Two sale items of 2 and 3
    // pieces become one line of -5, whereas the same goods sold loose and inside a set stay on
    // separate lines because their set ids differ.
    const auto merge = [&lines](const TProduct& product, Money quantity, Money price, int setId, const QString& setName,
                                const QString& unit, Money factor) {
        for (TStockLine& l : lines)
            if (l.ProductId == product.Id && l.SetId == setId && SameTextAscii(l.LineUnit, unit)) {
                l.Quantity += quantity;
                return;
            }
        // Set id 0 means that the goods were sold on their own, which decides between an item and
        // a component.
        TStockLine line = TStockLine::Make(product.Id, quantity, price, setId != 0 ? slrComponent : slrItem);
        line.SetId = setId;
        line.SetName = setName;
        line.Code = product.Code;
        line.Name = product.Name;
        line.UnitName = product.UnitName;
        line.LineUnit = unit;
        line.Factor = factor;
        lines.push_back(line);
    };
    for (const TStockSourceItem& item : items) {
        // Items whose product is not in the list are skipped without an error, as are items with
        // quantity 0.
        const int at = IndexOfProduct(products, item.ProductId);
        if (at < 0 || item.Quantity.IsZero())
            continue;
        const TProduct& product = products[size_t(at)];
        if (product.Kind == pkGoods) {
            // A factor of 0 means that the product does not know the unit. The item is then
            // counted in the base unit: the name stays empty and the factor becomes 1, which also
            // keeps the price division below from dividing by zero.
            Money d = product.UnitFactor(item.UnitName);
            const QString unit = d.IsZero() || d == Money::FromInt(1) ? QString() : product.CanonicalUnitName(item.UnitName);
            if (d.IsZero())
                d = Money::FromInt(1);
            // Two cartons of 12 at 60 each become 24 pieces at 5, so the value of 120 is kept.
            // Only a purchase takes its price from the item; other kinds use the purchase price of
            // the product, because the item then carries a selling price.
            const Money base = MultiplyByFactor(item.Quantity, d);
            const Money price = kind == sdkPurchase ? DividePriceByFactor(item.Price, d) : product.PurchasePrice;
            merge(product, MultiplyRounded(s, base, 4), price, 0, QString(), unit, unit.isEmpty() ? Money::FromInt(1) : d);
        } else if (product.Kind == pkSet && kind == sdkSale) {
            // Sets are split up on a sale only; for another kind they produce no lines. Components
            // that are not goods are passed over, since they have no stock.
            for (const TProductComponent& c : product.Components) {
                if (c.Kind != pkGoods)
                    continue;
                TProduct part;
                // The full product record is preferred when the caller supplied it; otherwise the
                // fields that merge reads are filled from the copy held in the component.
                const int own = IndexOfProduct(products, c.ComponentId);
                if (own >= 0) {
                    part = products[size_t(own)];
                } else {
                    part.Id = c.ComponentId;
                    part.Code = c.Code;
                    part.Name = c.Name;
                    part.UnitName = c.UnitName;
                    part.PurchasePrice = c.PurchasePrice;
                }
                // Three sets with 2 pieces of a component need 6, which a sale records as -6. The
                // component line has no unit name because recipes count in base units.
                const Money q = MultiplyRounded(item.Quantity, c.Quantity, 4);
                merge(part, MultiplyRounded(s, q, 4), part.PurchasePrice, product.Id, product.Name, QString(),
                      Money::FromInt(1));
            }
        }
    }
    // Merged quantities can cancel out, for example 2 and -2 on a correction, and a line of 0
    // would move nothing.
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const TStockLine& l) { return l.Quantity.IsZero(); }),
                lines.end());
    // Done after the removal so that the positions run from 1 without gaps.
    RenumberLines(lines);
    return lines;
}

// Returns the message to show, or an empty text when the assembly is possible.
QString ValidateAssembly(const TProduct& product, Money quantity)
{
    if (product.Id == 0)
        return QStringLiteral("Wybierz towar do kompletacji.");
    if (product.Kind != pkGoods)
        return QStringLiteral("Kompletuje się tylko towary (zestaw sprzedaje się jako całość - bez kompletacji).");
    // At least one component must be goods; with none, AssemblyLines would add the product to
    // stock without taking anything out.
    const bool hasGoods = std::any_of(product.Components.begin(), product.Components.end(),
                                      [](const TProductComponent& c) { return c.Kind == pkGoods; });
    if (!hasGoods)
        return Format(QStringLiteral("Towar %s nie ma receptury - dodaj składniki w oknie towaru (zakładka „Składniki”)."),
                      product.Caption());
    if (quantity <= Money())
        return QStringLiteral("Ilość musi być większa od zera.");
    if (quantity >= kLimit)
        return QStringLiteral("Ilość jest zbyt duża.");
    return {};
}

// Expects a positive quantity that ValidateAssembly has accepted. Assembling 3 pieces with 2 of a
// component each gives +3 for the product and -6 for the component; disassembly gives -3 and +6.
TStockLineArray AssemblyLines(const TProduct& product, Money quantity, bool disassembly)
{
    const Money s = Money::FromInt(disassembly ? -1 : 1);
    TStockLineArray lines;
    // The product is valued at the cost of its recipe and not at its own purchase price, so its
    // value follows from the components used.
    TStockLine item = TStockLine::Make(product.Id, MultiplyRounded(s, quantity, 4), product.RecipeCost(), slrItem);
    item.Code = product.Code;
    item.Name = product.Name;
    item.UnitName = product.UnitName;
    lines.push_back(item);
    for (const TProductComponent& c : product.Components) {
        if (c.Kind != pkGoods)
            continue;
        // Rounded before the sign is applied, so disassembly returns exactly the amount that
        // assembly took.
        const Money q = MultiplyRounded(quantity, c.Quantity, 4);
        TStockLine line = TStockLine::Make(c.ComponentId, MultiplyRounded(-s, q, 4), c.PurchasePrice, slrComponent);
        line.Code = c.Code;
        line.Name = c.Name;
        line.UnitName = c.UnitName;
        lines.push_back(line);
    }
    RenumberLines(lines);
    return lines;
}

// Sums signed quantities, so receipts and issues of the same product in one warehouse offset each
// other. The result is 0 when no line matches.
Money ProductWarehouseQuantityOfLines(const TStockLineArray& lines, int productId, int warehouseId)
{
    Money sum;
    for (const TStockLine& l : lines)
        if (l.ProductId == productId && l.WarehouseId == warehouseId)
            sum += l.Quantity;
    return sum;
}

// Leaves out the outgoing half of transfers, so a moved product is not listed twice. Positions are
// copied as they are and may have gaps.
TStockLineArray ItemLines(const TStockLineArray& lines)
{
    TStockLineArray result;
    for (const TStockLine& l : lines)
        if (l.Role != slrTransferOut)
            result.push_back(l);
    return result;
}

// Lists each product once, in the order of its first line.
std::vector<int> LineProductIds(const TStockLineArray& lines)
{
    std::vector<int> ids;
    for (const TStockLine& l : lines)
        if (std::find(ids.begin(), ids.end(), l.ProductId) == ids.end())
            ids.push_back(l.ProductId);
    return ids;
}

// Positions are 1-based and follow the order in the array, so this has to run after lines are
// added, removed or sorted.
void RenumberLines(TStockLineArray& lines)
{
    for (size_t i = 0; i < lines.size(); ++i)
        lines[i].Position = int(i) + 1;
}

// The warehouse name is appended only when it was filled in, so callers without several warehouses
// get the shorter text.
QString TStockShortage::Text() const
{
    const QString product = Code.isEmpty() ? Name : Code + u' ' + Name;
    QString text = Format(QStringLiteral("%s: potrzeba %s %s, na stanie %s %s"), product, FormatQuantity(Required), UnitName,
                          FormatQuantity(Stock), UnitName);
    if (!WarehouseName.isEmpty())
        text += QStringLiteral(" (") + WarehouseName + u')';
    return text;
}

// The stock callback has to give the quantity without these lines, because their sum is added to
// it here. It is called without a test, so it must be set, while the warehouse name callback may
// be empty.
TStockShortageArray FindShortages(const TStockLineArray& lines, const TStockFunction& stock,
                                  const TWarehouseNameFunction& warehouseName)
{
    TStockShortageArray shortages;
    std::vector<std::pair<int, int>> seen;
    for (const TStockLine& first : lines) {
        // A product is judged per warehouse: stock in one warehouse does not cover an issue from
        // another. A pair already seen is skipped, since its total includes its later lines.
        const std::pair<int, int> key{first.ProductId, first.WarehouseId};
        if (std::find(seen.begin(), seen.end(), key) != seen.end())
            continue;
        seen.push_back(key);
        // Lines of +2 and -5 give -3. With 3 in stock the document passes; with 2 it is reported
        // with Required 3 and Stock 2.
        const Money n = ProductWarehouseQuantityOfLines(lines, first.ProductId, first.WarehouseId);
        // Stock is not queried for pairs that gain or stay level, so an existing negative stock
        // does not block a receipt.
        if (n >= Money())
            continue;
        const Money k = stock(first.ProductId, first.WarehouseId);
        if (k + n >= Money())
            continue;
        TStockShortage s;
        s.ProductId = first.ProductId;
        s.Code = first.Code;
        s.Name = first.Name;
        s.UnitName = first.UnitName;
        s.Stock = k;
        // The sum is negative at this point, so it is turned round to read as a needed amount.
        s.Required = -n;
        s.WarehouseId = first.WarehouseId;
        if (warehouseName)
            s.WarehouseName = warehouseName(first.WarehouseId);
        shortages.push_back(std::move(s));
    }
    return shortages;
}

QString ShortagesText(const TStockShortageArray& shortages)
{
    QStringList parts;
    for (const TStockShortage& s : shortages)
        parts << s.Text();
    return parts.join(QStringLiteral("; "));
}

// Builds the lines of one of the two settling documents: true gives the surplus receipt, false the
// shortage issue. Shortage lines keep their negative difference, so the quantities can go to stock
// as they are.
TStockLineArray TStockCountPlan::Lines(bool surplus) const
{
    TStockLineArray lines;
    for (const TStockCountDifference& d : Differences) {
        if ((d.Difference() > Money()) != surplus)
            continue;
        TStockLine line = TStockLine::Make(d.ProductId, d.Difference(), d.Price, slrItem);
        line.WarehouseId = d.WarehouseId;
        line.Code = d.Code;
        line.Name = d.Name;
        line.UnitName = d.UnitName;
        lines.push_back(line);
    }
    RenumberLines(lines);
    return lines;
}

int TStockCountPlan::SurplusCount() const
{
    return int(std::count_if(Differences.begin(), Differences.end(),
                             [](const TStockCountDifference& d) { return d.Difference() > Money(); }));
}

int TStockCountPlan::ShortageCount() const
{
    return int(std::count_if(Differences.begin(), Differences.end(),
                             [](const TStockCountDifference& d) { return d.Difference() < Money(); }));
}

// Counts goods in stock that the count did not list. It ignores the sign of the difference, so
// these entries are also part of the surplus or shortage numbers.
int TStockCountPlan::OutsideCount() const
{
    return int(std::count_if(Differences.begin(), Differences.end(), [](const TStockCountDifference& d) { return !d.InCount; }));
}

Money TStockCountPlan::SurplusValue() const
{
    Money sum;
    for (const TStockCountDifference& d : Differences)
        if (d.Difference() > Money())
            sum += d.DifferenceValue();
    return sum;
}

Money TStockCountPlan::ShortageValue() const
{
    Money sum;
    for (const TStockCountDifference& d : Differences)
        if (d.Difference() < Money())
            sum += d.DifferenceValue();
    return sum;
}

// Joins only the parts that have entries; the abbreviations PW and RW name the documents that
// settle the surplus and the shortage.
QString StockCountSummaryText(const TStockCountPlan& plan)
{
    if (plan.Differences.empty())
        return QStringLiteral("stan zgodny ze spisem");
    QString text;
    if (plan.SurplusCount() > 0)
        text = Format(QStringLiteral("nadwyżki: %d poz. (PW, %s zł)"), plan.SurplusCount(), FormatAmountPl(plan.SurplusValue(), 2));
    if (plan.ShortageCount() > 0) {
        // The comma is needed only when a surplus part came first, so a plan with shortages alone
        // does not start with one.
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += Format(QStringLiteral("niedobory: %d poz. (RW, %s zł)"), plan.ShortageCount(),
                       FormatAmountPl(plan.ShortageValue(), 2));
    }
    if (plan.OutsideCount() > 0)
        text += Format(QStringLiteral(", w tym towary na stanie spoza spisu: %d"), plan.OutsideCount());
    return text;
}

// Goes from the narrowest case to the widest: retail issues are external issues as well, so the
// second test would hide the first if they were swapped.
QString TStockDocument::KindCaption() const
{
    if (IsRetailIssue())
        return Source == ssFiscalReceipt ? QStringLiteral("Wydanie do paragonu") : QStringLiteral("Wydanie do raportu dobowego");
    if (IsExternalIssue())
        return QStringLiteral("Wydanie zewnętrzne");
    if (IsDeliveryReceipt())
        return QStringLiteral("Przyjęcie z dostawy");
    return StockDocumentKindName(Kind);
}

void TWarehouse::InitNew(int companyId)
{
    *this = TWarehouse();
    CompanyId = companyId;
    Active = true;
}

// Creates the main warehouse in memory, since it is known by its name and not by an entry of its
// own. The code stays empty, so Caption shows the name alone.
TWarehouse TWarehouse::MainWarehouse(int companyId)
{
    TWarehouse w;
    w.InitNew(companyId);
    w.Name = kMainWarehouseName;
    return w;
}

// The code is shown only for a warehouse that has both an id and a code.
QString TWarehouse::Caption() const
{
    return Id != 0 && !Code.isEmpty() ? Code + QStringLiteral(" - ") + Name : Name;
}

// Id 0 skips the comparison, so an unsaved entry in the list cannot be taken for the main
// warehouse. An id that is not found also gives the main name, so the result cannot tell the two
// apart.
QString WarehouseNameOf(const TWarehouseArray& warehouses, int id)
{
    for (const TWarehouse& w : warehouses)
        if (id != 0 && w.Id == id)
            return w.Name;
    return kMainWarehouseName;
}

// Lengths are measured after trimming and equal the column widths of the table magazyn: 20, 100
// and 500. An empty text means that the warehouse is accepted.
QString ValidateWarehouse(const TWarehouse& w)
{
    const QString code = w.Code.trimmed();
    const QString name = w.Name.trimmed();
    if (code.isEmpty())
        return QStringLiteral("Podaj skrót magazynu (np. SKLEP).");
    if (code.size() > 20)
        return Format(QStringLiteral("Skrót magazynu może mieć najwyżej %d znaków."), 20);
    if (name.isEmpty())
        return QStringLiteral("Podaj nazwę magazynu.");
    if (name.size() > 100)
        return Format(QStringLiteral("Nazwa magazynu może mieć najwyżej %d znaków."), 100);
    // Another warehouse with this name could not be told from the main one in lists and messages
    // that show names only.
    if (SameTextAscii(name, kMainWarehouseName))
        return QStringLiteral("Nazwa „Magazyn główny” jest zarezerwowana dla magazynu głównego.");
    if (w.Description.trimmed().size() > 500)
        return Format(QStringLiteral("Opis magazynu może mieć najwyżej %d znaków."), 500);
    return {};
}

namespace {

// Works for any element type with an Id member and returns the first match, or -1. New records
// have id 0, so looking for 0 finds the first unsaved one and not a particular one.
template <typename T>
int IndexOfId(const std::vector<T>& items, int id)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].Id == id)
            return int(i);
    return -1;
}

} // namespace

int StockLineCount(const TStockLineArray& lines) { return int(lines.size()); }
void AddStockLine(TStockLineArray& lines, const TStockLine& line) { lines.push_back(line); }
// Searches by the id of the line itself and not by its product or position.
int IndexOfStockLine(const TStockLineArray& lines, int id) { return IndexOfId(lines, id); }
int StockDocumentCount(const std::vector<TStockDocument>& documents) { return int(documents.size()); }
void AddStockDocument(std::vector<TStockDocument>& documents, const TStockDocument& document)
{
    documents.push_back(document);
}
int IndexOfStockDocument(const std::vector<TStockDocument>& documents, int id) { return IndexOfId(documents, id); }
int WarehouseCount(const TWarehouseArray& warehouses) { return int(warehouses.size()); }
void AddWarehouse(TWarehouseArray& warehouses, const TWarehouse& warehouse) { warehouses.push_back(warehouse); }
int IndexOfWarehouse(const TWarehouseArray& warehouses, int id) { return IndexOfId(warehouses, id); }
int StockSourceItemCount(const TStockSourceItemArray& items) { return int(items.size()); }
void AddStockSourceItem(TStockSourceItemArray& items, const TStockSourceItem& item) { items.push_back(item); }
int StockIssueItemCount(const TStockIssueItemArray& items) { return int(items.size()); }
void AddStockIssueItem(TStockIssueItemArray& items, const TStockIssueItem& item) { items.push_back(item); }
// A product can occur in several items, so the quantities are added up; a product without items
// gives 0.
Money StockIssueQuantityOf(const TStockIssueItemArray& items, int productId)
{
    Money sum;
    for (const TStockIssueItem& i : items)
        if (i.ProductId == productId)
            sum += i.Quantity;
    return sum;
}
int BatchSplitCount(const TStockLineBatchSplitArray& splits) { return int(splits.size()); }
void AddBatchSplit(TStockLineBatchSplitArray& splits, const TStockLineBatchSplit& split) { splits.push_back(split); }
// Adds up the whole list whatever batch an entry names, so the caller should pass the splits of a
// single line.
Money BatchSplitQuantity(const TStockLineBatchSplitArray& splits)
{
    Money sum;
    for (const TStockLineBatchSplit& s : splits)
        sum = sum + s.Quantity;
    return sum;
}
int StockShortageCount(const TStockShortageArray& shortages) { return int(shortages.size()); }
void AddStockShortage(TStockShortageArray& shortages, const TStockShortage& shortage) { shortages.push_back(shortage); }
int StockMovementCount(const TStockMovementArray& movements) { return int(movements.size()); }
void AddStockMovement(TStockMovementArray& movements, const TStockMovement& movement) { movements.push_back(movement); }

} // namespace vendaro
