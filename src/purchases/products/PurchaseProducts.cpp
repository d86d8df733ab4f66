/*
 * Links purchase invoice lines to the product catalog and creates products for lines that have
 * none. Matching tries remembered links first, then codes, then names, and accepts only active
 * products of a kind that suits the line's use. Lines left unmatched become candidates, which are
 * turned into products, saved through the catalog and then linked by running the same matching
 * again. The catalog itself sits in one shared slot and passes storage to a repository and dialogs
 * to two replaceable window callbacks.
 */
#include "purchases/products/PurchaseProducts.h"

#include "base/Format.h"
#include "masterdata/company/TaxIdentifiers.h"
#include "sales/invoices/InvoiceTypes.h"
#include "stock/products/ProductMath.h"
#include "stock/products/ProductRepository.h"

#include <cmath>

namespace vendaro {

namespace {

// A function-local static is built on first use, so the slot does not depend on the initialization
// order of other globals.
IPurchaseProductCatalogPtr& CatalogSlot()
{
    static IPurchaseProductCatalogPtr slot;
    return slot;
}

QString CompactName(const QString& text) { return CollapseWhitespace(text); }

// Asset uses have no product kinds, so no product qualifies for them.
bool Qualifies(const TProduct& product, TPurchaseLineUse use)
{
    return product.Active && ProductKindsForUse(use).Contains(product.Kind);
}

} // namespace

void SetPurchaseProductCatalog(IPurchaseProductCatalogPtr catalog) { CatalogSlot() = std::move(catalog); }
void ClearPurchaseProductCatalog() { CatalogSlot().reset(); }
// Returns a reference to the slot itself, so a caller holding it sees a later set or clear. The
// pointer is null until a catalog is set.
const IPurchaseProductCatalogPtr& PurchaseProductCatalog() { return CatalogSlot(); }

// A null repository is refused here, because the methods use it without testing it.
TPurchaseProductCatalog::TPurchaseProductCatalog(TProductRepository* repository, const TCompany& company,
                                                 const TProductAccess& access, bool showStock)
    : FRepository(repository ? repository
                             : throw EArgumentNilError(
                                   QStringLiteral("Kartoteka towarów i usług faktur zakupu wymaga repozytorium kartoteki."))),
      FCompany(company), FAccess(access), FShowStock(showStock)
{
}

TProductArray TPurchaseProductCatalog::Products()
{
    return FRepository->GetProducts(FCompany.Id, TProductFilter::Make({}, true));
}

// The output is cleared first and filled only on success. A product of another company is reported
// as not found, even though its id exists.
bool TPurchaseProductCatalog::Find(int id, TProduct& product)
{
    product = {};
    if (id == 0)
        return false;
    TProduct found;
    if (!FRepository->FindProduct(id, found) || found.CompanyId != FCompany.Id)
        return false;
    product = found;
    return true;
}

// Without a window callback, or with no kinds to choose from, as for asset lines, nothing is
// opened and the result is false with an empty product.
bool TPurchaseProductCatalog::Pick(TProductKinds kinds, TProduct& product)
{
    product = {};
    if (kinds.IsEmpty() || !PickWindow)
        return false;
    return PickWindow(*FRepository, FCompany, kinds, FShowStock, product);
}

// The right to add is tested before the window opens. Success also needs a nonzero id, so a
// confirmed window that leaves the product without one counts as false.
bool TPurchaseProductCatalog::Edit(TProduct& product)
{
    return CanAdd() && EditWindow && EditWindow(*FRepository, FCompany, product, FAccess) && product.Id != 0;
}

// Signals a missing right with EProductError, which AddPurchaseProducts records against the
// product before going on to the next.
void TPurchaseProductCatalog::Save(TProduct& product)
{
    if (!CanAdd())
        throw EProductError(QStringLiteral("Brak prawa dodawania pozycji do kartoteki towarów i usług."));
    FRepository->SaveProduct(product, FAccess.UserName);
}

QString TPurchaseProductCatalog::NextCode(TProductKind kind) { return FRepository->NextCode(FCompany.Id, kind); }

// Uses other than goods and assets accept both kinds, so a cost line may point to a stocked item
// as well as to a service.
TProductKinds ProductKindsForUse(TPurchaseLineUse use)
{
    if (IsAssetLineUse(use))
        return {};
    if (use == pluGoods)
        return {pkGoods};
    return {pkGoods, pkService};
}

// Picks the one kind for a new product, where ProductKindsForUse lists those acceptable for an
// existing one. On false, kind is left untouched.
bool ProductKindForUse(TPurchaseLineUse use, TProductKind& kind)
{
    if (IsAssetLineUse(use))
        return false;
    kind = use == pluGoods ? pkGoods : pkService;
    return true;
}

// Codes are compared without spaces, so "AB 12" and "AB12" are the same.
QString CompactProductCode(const QString& text) { return CollapseWhitespace(text).remove(u' '); }

// Two empty texts do not match; otherwise lines without a code would all be taken for the same
// product.
bool SameProductText(const QString& a, const QString& b)
{
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// Returns an index into products, or -1. The order matters: a remembered link outranks what the
// catalog's own codes and names suggest, and a code outranks a name.
int MatchPurchaseProduct(const TPurchaseLine& line, const TProductArray& products, const TPurchaseProductLinks& links)
{
    // Lines made from amounts are skipped, as are asset lines, which have no product kinds.
    if (ProductKindsForUse(line.Use).IsEmpty() || line.FromAmounts)
        return -1;
    const QString code = CompactProductCode(line.ProductCode);
    const QString name = CompactName(line.Name);
    auto viaLink = [&](bool byCode) {
        for (const TPurchaseProductLink& link : links) {
            const bool same = byCode ? SameProductText(CompactProductCode(link.Code), code)
                                     : SameProductText(CompactName(link.Name), name);
            if (!same)
                continue;
            // A link whose product is absent from the list, inactive or of the wrong kind is
            // passed over, and the search goes on to later links.
            const int index = IndexOfProduct(products, link.ProductId);
            if (index >= 0 && Qualifies(products[size_t(index)], line.Use))
                return index;
        }
        return -1;
    };
    if (const int index = viaLink(true); index >= 0)
        return index;
    if (const int index = viaLink(false); index >= 0)
        return index;
    if (!code.isEmpty())
        for (size_t i = 0; i < products.size(); ++i) {
            const TProduct& p = products[i];
            // The line's code may hold either the product code or the GTIN, so both are tried.
            if (Qualifies(p, line.Use)
                && (SameProductText(CompactProductCode(p.Code), code) || (!p.Gtin.isEmpty() && p.Gtin == code)))
                return int(i);
        }
    if (!name.isEmpty())
        for (size_t i = 0; i < products.size(); ++i)
            if (Qualifies(products[i], line.Use) && SameProductText(CompactName(products[i].Name), name))
                return int(i);
    return -1;
}

// Lines that already have a product are left alone, so repeated calls add links without replacing
// earlier choices. Returns the number of new links.
int LinkPurchaseLinesToProducts(TPurchaseInvoice& invoice, const TProductArray& products,
                                const TPurchaseProductLinks& links)
{
    int linked = 0;
    for (TPurchaseLine& line : invoice.Lines) {
        if (line.ProductId != 0)
            continue;
        const int index = MatchPurchaseProduct(line, products, links);
        if (index >= 0) {
            line.ProductId = products[size_t(index)].Id;
            ++linked;
        }
    }
    return linked;
}

// Uses the links alone, without a product list, so the returned id is not checked for activity or
// kind as it is in MatchPurchaseProduct. Code links are searched before name links; 0 means no
// link.
int ProductIdFromLinks(const TPurchaseLine& line, const TPurchaseProductLinks& links)
{
    const QString code = CompactProductCode(line.ProductCode);
    for (const TPurchaseProductLink& link : links)
        if (SameProductText(CompactProductCode(link.Code), code))
            return link.ProductId;
    const QString name = CompactName(line.Name);
    for (const TPurchaseProductLink& link : links)
        if (SameProductText(CompactName(link.Name), name))
            return link.ProductId;
    return 0;
}

// Sets the link and, on lines without a source line, copies product data. The price and quantity
// are filled only where they are still zero, so entered values survive.
void ApplyProductToLine(const TProduct& product, const TPurchaseInvoice& invoice, TPurchaseLine& line)
{
    line.ProductId = product.Id;
    // An empty product just clears the link. A line with a SourceLine gets the link but keeps its
    // own text and amounts.
    if (product.Id == 0 || line.SourceLine != 0)
        return;
    line.Name = product.Name;
    line.ProductCode = product.Code;
    if (!product.UnitName.isEmpty())
        line.UnitName = product.UnitName;
    bool changed = false;
    if (IsValidVatRate(product.VatRate) && product.VatRate != line.Rate) {
        line.Rate = product.VatRate;
        changed = true;
    }
    if (line.UnitNetPrice == 0 && product.PurchasePrice > Money()) {
        // The catalog price is in PLN and the line is in the invoice currency, so it is divided by
        // the rate: 430.00 at 4.30 gives 100.00. With no usable rate it is taken over unchanged.
        const double rate = invoice.IsForeignCurrency() && invoice.ExchangeRate > 0 ? invoice.ExchangeRate : 1.0;
        line.UnitNetPrice = RoundTo(product.PurchasePrice / rate, 4, TRoundingMode::HalfAwayFromZero).ToDouble();
        if (line.Quantity == 0)
            line.Quantity = 1;
        if (line.Net == Money())
            line.Net = RoundToGrosz(Money::FromDouble(line.Quantity) * Money::FromDouble(line.UnitNetPrice));
        changed = true;
    }
    // VAT is recomputed only after a change of rate or price, so a typed VAT amount is otherwise
    // kept. A net of 100.00 at 23 gives 23.00, and a rate with no percentage gives zero. VatPln is
    // cleared because it belonged to the old VAT.
    if (changed) {
        int percent = 0;
        line.Vat = TryVatRatePercent(line.Rate, percent) ? RoundToGrosz(line.Net * percent / 100) : Money();
        line.VatPln = Money();
    }
}

// Builds an unsaved product. Values that are missing or do not fit are skipped, leaving what
// InitNew set, while an overlong name or unit is cut.
TProduct ProductFromPurchaseLine(const TPurchaseLine& line, const TPurchaseInvoice& invoice, int companyId,
                                 TProductKind kind, const TProductArray& products, const QString& proposedCode)
{
    TProduct p;
    p.InitNew(companyId, kind);
    const QString code = CollapseWhitespace(line.ProductCode);
    // The supplier's code is kept if it has at most 50 characters and is not yet in the list;
    // otherwise the proposed code takes its place.
    p.Code = !code.isEmpty() && code.size() <= 50 && IndexOfProductCode(products, code) < 0 ? code : proposedCode;
    const QString compact = CompactProductCode(line.ProductCode);
    if (!compact.isEmpty() && compact.size() <= 20 && CheckGtinCode(compact))
        p.Gtin = compact;
    p.Name = CollapseWhitespace(line.Name).left(512);
    const QString unit = CollapseWhitespace(line.UnitName);
    if (!unit.isEmpty())
        p.UnitName = unit.left(20);
    const QString rate = NormalizeVatRate(line.Rate);
    if (IsKnownVatRate(rate))
        p.VatRate = rate;
    // A missing unit price is derived from net and quantity, then converted to PLN: 100.00 for 3
    // pieces at 4.30 gives 143.3333. A zero quantity leaves the price at 0, which the range test
    // below keeps out of the product.
    double price = line.UnitNetPrice;
    if (price == 0 && line.Quantity != 0)
        price = line.Net.ToDouble() / line.Quantity;
    if (invoice.IsForeignCurrency() && invoice.ExchangeRate > 0)
        price *= invoice.ExchangeRate;
    const Money rounded = RoundTo(Money::FromDouble(price), 4, TRoundingMode::HalfAwayFromZero);
    if (rounded > Money() && rounded <= Money::Parse(u"99999999.99"))
        p.PurchasePrice = rounded;
    return p;
}

// Lists lines worth a new product, each as an invoice index, a line index and a kind. The indexes
// hold only while the invoices and their lines keep their order.
TPurchaseProductCandidates PurchaseProductCandidates(const TPurchaseInvoices& invoices, const TProductArray& products)
{
    TPurchaseProductCandidates result;
    for (int i = 0; i < invoices.size(); ++i)
        for (int j = 0; j < invoices[i].Lines.size(); ++j) {
            const TPurchaseLine& line = invoices[i].Lines[j];
            const QString name = CompactName(line.Name);
            // Matching here ignores remembered links and looks at the catalog alone.
            if (line.ProductId != 0 || line.FromAmounts || IsAssetLineUse(line.Use) || name.isEmpty()
                || MatchPurchaseProduct(line, products, {}) >= 0)
                continue;
            const QString code = CompactProductCode(line.ProductCode);
            bool duplicate = false;
            for (const TPurchaseProductCandidate& c : result) {
                const TPurchaseLine& other = invoices[c.InvoiceIndex].Lines[c.LineIndex];
                // An earlier candidate covers this line if its kind suits the line's use and the
                // name or code agrees. A goods candidate thus covers a later cost line, but a
                // service candidate does not cover a goods line, and both are listed.
                if (ProductKindsForUse(line.Use).Contains(c.Kind)
                    && (SameProductText(CompactName(other.Name), name)
                        || SameProductText(CompactProductCode(other.ProductCode), code))) {
                    duplicate = true;
                    break;
                }
            }
            TProductKind kind = pkGoods;
            if (duplicate || !ProductKindForUse(line.Use, kind))
                continue;
            result.append({i, j, kind});
        }
    return result;
}

QString PurchaseProductCandidatesText(const TPurchaseInvoices& invoices, const TPurchaseProductCandidates& candidates,
                                      int maxCount)
{
    // At least one name is shown even when maxCount is 0 or less, provided there are candidates.
    // Five candidates with a limit of 3 give three names and " i 2 innych".
    const int shown = std::min(std::max(maxCount, 1), int(candidates.size()));
    QStringList names;
    for (int i = 0; i < shown; ++i)
        names << QStringLiteral("„") + CompactName(invoices[candidates[i].InvoiceIndex].Lines[candidates[i].LineIndex].Name)
                     + QStringLiteral("”");
    QString text = names.join(QStringLiteral(", "));
    if (candidates.size() > shown)
        text += Format(QStringLiteral(" i %d innych"), int(candidates.size()) - shown);
    return text;
}

// Saves the candidates one by one, then links lines on all the invoices, not just those that
// supplied a candidate. A null catalog gives an empty result and changes nothing.
TPurchaseProductsResult AddPurchaseProducts(IPurchaseProductCatalog* catalog, TPurchaseInvoices& invoices,
                                            const TPurchaseProductCandidates& candidates, TProductArray& products)
{
    TPurchaseProductsResult result;
    if (!catalog)
        return result;
    for (const TPurchaseProductCandidate& c : candidates) {
        const TPurchaseInvoice& invoice = invoices[c.InvoiceIndex];
        const TPurchaseLine& line = invoice.Lines[c.LineIndex];
        // Matches again because products grows in this loop: a product saved for an earlier
        // candidate may already serve this line.
        if (MatchPurchaseProduct(line, products, {}) >= 0)
            continue;
        TProduct product = ProductFromPurchaseLine(line, invoice, catalog->CompanyId(), c.Kind, products,
                                                   catalog->NextCode(c.Kind));
        try {
            // A product error costs this candidate alone, while a company error ends the loop.
            // Products saved before it stay saved and are still linked below.
            catalog->Save(product);
        } catch (const EProductError& e) {
            result.Errors << Format(QStringLiteral("%s: %s"), product.Name, ExceptionText(e));
            continue;
        } catch (const ECompanyError& e) {
            result.Errors << ExceptionText(e);
            break;
        }
        // Added to the list at once so that later candidates, code checks and the final linking
        // can see it.
        products.push_back(product);
        result.Added.push_back(product);
    }
    for (TPurchaseInvoice& invoice : invoices)
        result.Linked += LinkPurchaseLinesToProducts(invoice, products, {});
    return result;
}

// Fills two parallel lists with the positions and new product ids of lines whose link alone is of
// interest here; changes to other fields are not reported. Both lists are cleared first.
bool ChangedLineProducts(const TPurchaseInvoice& stored, const TPurchaseInvoice& edited, QList<int>& positions,
                         QList<int>& productIds)
{
    positions.clear();
    productIds.clear();
    for (int i = 0; i < edited.Lines.size(); ++i) {
        const TPurchaseLine& line = edited.Lines[i];
        // Lines are compared at the same index and must have the same id, so new, moved or
        // inserted lines are skipped. A removed link is reported with product id 0.
        if (line.Id == 0 || i >= stored.Lines.size() || stored.Lines[i].Id != line.Id
            || stored.Lines[i].ProductId == line.ProductId)
            continue;
        positions << line.Position;
        productIds << line.ProductId;
    }
    return !positions.isEmpty();
}

} // namespace vendaro
