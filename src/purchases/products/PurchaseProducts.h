#pragma once
// Purchase lines and the company's product catalogue: the rule that matches a
// line to a product (earlier links of the supplier first, then codes, GTINs
// and names), products made from lines that are not in the catalogue yet,
// and the catalogue of one company as the purchase windows see it.
#include "masterdata/company/Company.h"
#include "purchases/invoices/Purchase.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "stock/products/Product.h"

#include <functional>
#include <memory>

namespace vendaro {

class TProductRepository;

class IPurchaseProductCatalog {
public:
    virtual ~IPurchaseProductCatalog() = default;
    virtual int CompanyId() const = 0;
    virtual TProductArray Products() = 0;
    virtual bool Find(int id, TProduct& product) = 0;
    // The catalogue's picker and product card; false while they are not part of the program.
    virtual bool Pick(TProductKinds kinds, TProduct& product) = 0;
    virtual bool Edit(TProduct& product) = 0;
    virtual void Save(TProduct& product) = 0;
    virtual bool CanAdd() const = 0;
    virtual QString NextCode(TProductKind kind) = 0;
};
using IPurchaseProductCatalogPtr = std::shared_ptr<IPurchaseProductCatalog>;

// The catalogue of the chosen company; empty until the main window fills it.
void SetPurchaseProductCatalog(IPurchaseProductCatalogPtr catalog);
void ClearPurchaseProductCatalog();
const IPurchaseProductCatalogPtr& PurchaseProductCatalog();

class TPurchaseProductCatalog : public IPurchaseProductCatalog {
public:
    // The picker and the product card of the catalogue's windows; empty until they exist.
    using TPickFunc = std::function<bool(TProductRepository&, const TCompany&, TProductKinds, bool showStock,
                                         TProduct& product)>;
    using TEditFunc = std::function<bool(TProductRepository&, const TCompany&, TProduct& product,
                                         const TProductAccess& access)>;

    TPurchaseProductCatalog(TProductRepository* repository, const TCompany& company, const TProductAccess& access,
                            bool showStock);
    int CompanyId() const override { return FCompany.Id; }
    TProductArray Products() override;
    bool Find(int id, TProduct& product) override;
    bool Pick(TProductKinds kinds, TProduct& product) override;
    bool Edit(TProduct& product) override;
    void Save(TProduct& product) override;
    bool CanAdd() const override { return FAccess.CanAddProducts(); }
    QString NextCode(TProductKind kind) override;

    TPickFunc PickWindow;
    TEditFunc EditWindow;

private:
    TProductRepository* FRepository;
    TCompany FCompany;
    TProductAccess FAccess;
    bool FShowStock;
};

struct TPurchaseProductCandidate {
    int InvoiceIndex = 0;
    int LineIndex = 0;
    TProductKind Kind = pkGoods;
};
using TPurchaseProductCandidates = QList<TPurchaseProductCandidate>;

struct TPurchaseProductsResult {
    TProductArray Added;
    int Linked = 0;
    QStringList Errors;
};

TProductKinds ProductKindsForUse(TPurchaseLineUse use);
bool ProductKindForUse(TPurchaseLineUse use, TProductKind& kind);
// Runs of white space collapsed and then every blank removed.
QString CompactProductCode(const QString& text);
bool SameProductText(const QString& a, const QString& b);
// The index in `products`, or -1.
int MatchPurchaseProduct(const TPurchaseLine& line, const TProductArray& products, const TPurchaseProductLinks& links);
int LinkPurchaseLinesToProducts(TPurchaseInvoice& invoice, const TProductArray& products,
                                const TPurchaseProductLinks& links);
int ProductIdFromLinks(const TPurchaseLine& line, const TPurchaseProductLinks& links);
void ApplyProductToLine(const TProduct& product, const TPurchaseInvoice& invoice, TPurchaseLine& line);
TProduct ProductFromPurchaseLine(const TPurchaseLine& line, const TPurchaseInvoice& invoice, int companyId,
                                 TProductKind kind, const TProductArray& products, const QString& proposedCode);
TPurchaseProductCandidates PurchaseProductCandidates(const TPurchaseInvoices& invoices, const TProductArray& products);
QString PurchaseProductCandidatesText(const TPurchaseInvoices& invoices, const TPurchaseProductCandidates& candidates,
                                      int maxCount);
TPurchaseProductsResult AddPurchaseProducts(IPurchaseProductCatalog* catalog, TPurchaseInvoices& invoices,
                                            const TPurchaseProductCandidates& candidates, TProductArray& products);
bool ChangedLineProducts(const TPurchaseInvoice& stored, const TPurchaseInvoice& edited, QList<int>& positions,
                         QList<int>& productIds);

} // namespace vendaro
