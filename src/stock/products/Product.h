/*
 * Declares the records that product code passes around and the functions that work on them. The
 * structs are plain values with defaults, and a TProduct owns its component and unit lists, so
 * copying one copies those too. Members answer questions about a single record, while free
 * functions work on lists or check a candidate against its owner. Editing typically starts with
 * InitNew, and ValidateProduct names the field to correct. TProductFilter and TProductAccess are
 * small value objects that keep list choices and user rights apart from the records.
 */
#pragma once
// The product catalogue of a company: goods, services and sets, their
// additional units and components, the rules that decide whether a record may
// be saved, how its prices follow from each other, and who may work with
// products and stock. No SQL here; the repository stores these records.
#include "stock/products/ProductMath.h"

#include "core/users/User.h"
#include "masterdata/company/TaxIdentifiers.h" // CollapseWhitespace

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace vendaro {

// The ordinals serve as bit numbers in TProductKinds and, plus one, as the codes of
// ProductKindCode. A new kind also needs a wider range in ProductKindFromCode.
enum TProductKind : quint8 { pkGoods, pkService, pkSet };

// A set of kinds: bit n for the kind of ordinal n.
class TProductKinds {
public:
    constexpr TProductKinds() = default;
    constexpr TProductKinds(std::initializer_list<TProductKind> kinds)
    {
        for (TProductKind k : kinds)
            FBits |= quint8(1u << k);
    }
    constexpr bool Contains(TProductKind kind) const { return (FBits >> kind) & 1u; }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr bool operator==(const TProductKinds&) const = default;

private:
    // Eight bits leave room for kinds with ordinals 0 to 7.
    quint8 FBits = 0;
};

int ProductKindCode(TProductKind kind);
TProductKind ProductKindFromCode(int code);
QString ProductKindName(TProductKind kind);
QString DefaultUnitName(TProductKind kind);
QString ProductKindCodePrefix(TProductKind kind);
bool IsGoodsKind(TProductKind kind);
TProductKinds AllowedComponentKinds(TProductKind owner);

QStringList VatRates();
bool IsKnownVatRate(const QString& code);
QString NormalizeVatRate(const QString& text);
QString VatRateCaption(const QString& code);
int VatRatePercent(const QString& code);
QStringList GtuCodes();
bool IsValidGtu(const QString& code);

Money MultiplyByFactor(Money value, Money factor);
Money MultiplyPriceByFactor(Money value, Money factor);
Money DivideByFactor(Money value, Money factor);
Money DividePriceByFactor(Money value, Money factor);
Money GrossFromNet(Money net, const QString& vatRate);
Money NetFromGrossPrice(Money gross, const QString& vatRate);

QString SearchKey(const QString& text);
QString FormatPln(Money amount);
// Upper case of only the letters a to z (the comparison that folds only
// them is SameTextAscii of the users' module).
QString AsciiUpper(const QString& text);

// An additional unit of a product, such as a carton, beside the base unit kept in
// TProduct::UnitName.
struct TProductUnit {
    int Id = 0;
    int ProductId = 0;
    int Position = 0;
    QString Name;
    // Base units in one of this unit: 12 for a carton of 12 pieces. It must be above zero and
    // below 100000000.
    Money Factor;
    QString Gtin;
};
using TProductUnitArray = std::vector<TProductUnit>;

// One line of a set or of a goods recipe. Besides the link it carries the component's own details,
// so totals and availability are worked out without looking the product up.
struct TProductComponent {
    int Id = 0;
    // The owner is ProductId and the part it uses is ComponentId; Id identifies the line itself.
    int ProductId = 0;
    int ComponentId = 0;
    int Position = 0;
    // The amount needed for one owner. NetValue and PurchaseCost multiply it by a unit price, and
    // SetsAvailable divides Stock by it.
    Money Quantity;
    QString Code;
    QString Name;
    QString UnitName;
    TProductKind Kind = pkGoods;
    QString VatRate;
    Money NetPrice;
    Money PurchasePrice;
    Money Stock;

    Money NetValue() const;
    Money PurchaseCost() const;
};
using TProductComponentArray = std::vector<TProductComponent>;

struct TProduct {
    int Id = 0;
    int CompanyId = 0;
    TProductKind Kind = pkGoods;
    QString Code;
    QString Name;
    QString UnitName;
    QString VatRate;
    Money NetPrice;
    Money GrossPrice;
    // When true, GrossPrice is the entered price and NetPrice follows from it; otherwise the
    // reverse. Call RecalcPrices after changing a price, the rate or this flag.
    bool FromGross = false;
    Money PurchasePrice;
    QString Pkwiu;
    QString Cn;
    QString Gtin;
    QString Gtu;
    QString Group;
    QString Description;
    // Zero means no minimum. Normalized clears it for services and sets.
    Money MinStock;
    bool Active = false;
    bool TrackBatches = false;
    // A separate number, not tied by the code to the size of Components; HasRecipe accepts either.
    int ComponentCount = 0;
    Money Stock;
    Money FifoValue;
    // Tells a real FIFO value of zero from a missing one. Without it StockValue falls back to
    // Stock x PurchasePrice.
    bool HasFifoValue = false;
    Money Available;
    TProductComponentArray Components;
    TProductUnitArray Units;
    QString CreatedBy;
    QDateTime CreatedAt;
    QString ModifiedBy;
    QDateTime ModifiedAt;
    int Version = 0;

    void InitNew(int companyId, TProductKind kind);
    TProduct Normalized() const;
    void RecalcPrices();
    QString Caption() const;
    bool HasRecipe() const;
    Money RecipeCost() const;
    Money StockValue() const;
    bool IsBelowMinimum() const;
    Money UnitFactor(const QString& unitName) const;
    QStringList UnitNames() const;
    QString CanonicalUnitName(const QString& unitName) const;
};
using TProductArray = std::vector<TProduct>;

Money ComponentsNetValue(const TProductComponentArray& components);
Money ComponentsPurchaseCost(const TProductComponentArray& components);
bool ComponentsHaveOtherVatRate(const TProductComponentArray& components, const QString& vatRate);
Money SetsAvailable(const TProductComponentArray& components);
// An empty result means the rule holds; otherwise it is a message for the user.
// ValidateProductUnit follows the same convention.
QString ComponentRuleViolation(const TProduct& owner, const TProduct& component, Money quantity);
QString ValidateProductUnit(const TProduct& product, const TProductUnit& unit);
int IndexOfUnitName(const TProductUnitArray& units, const QString& name);

int ProductCount(const TProductArray& products);
void AddProduct(TProductArray& products, const TProduct& product);
int IndexOfProduct(const TProductArray& products, int id);
int IndexOfProductCode(const TProductArray& products, const QString& code);
int ProductUnitCount(const TProductUnitArray& units);
void AddProductUnit(TProductUnitArray& units, const TProductUnit& unit);
int IndexOfProductUnit(const TProductUnitArray& units, int id);
int ComponentCount(const TProductComponentArray& components);
void AddComponent(TProductComponentArray& components, const TProductComponent& component);
int IndexOfComponent(const TProductComponentArray& components, int id);
int IndexOfComponentProduct(const TProductComponentArray& components, int componentId);

// Names the input a validation message belongs to. pdfPrice stands for both the net and the gross
// price.
enum TProductField {
    pdfNone, pdfCode, pdfName, pdfUnit, pdfVatRate, pdfPrice, pdfPurchasePrice, pdfPkwiu, pdfCn, pdfGtin, pdfGtu,
    pdfGroup, pdfDescription, pdfMinStock
};

struct TProductValidationResult {
    TProductField Field = pdfNone;
    QString Message;
    // Validity rests on the message alone, so a failure made with an empty message would count as
    // valid whatever its Field.
    bool IsValid() const { return Message.isEmpty(); }
    static TProductValidationResult Make(TProductField field, const QString& message) { return {field, message}; }
};

// Narrows a list by kind and activity only; searching by text is done by FilterProducts.
struct TProductFilter {
    TProductKinds Kinds;
    bool IncludeInactive = false;
    static TProductFilter Make(TProductKinds kinds, bool includeInactive) { return {kinds, includeInactive}; }
    bool Matches(const TProduct& product) const;
};

// A user's rights to products and to stock, held separately: the right to edit products gives none
// over stock. Make asks the user once, and the Can methods then test the stored sets.
struct TProductAccess {
    QString UserName;
    TUserPermissions Products;
    TUserPermissions Stock;

    static TProductAccess Make(const TUser& user);
    bool CanAddProducts() const { return Products.Contains(upAdd); }
    bool CanEditProducts() const { return Products.Contains(upEdit); }
    bool CanDeleteProducts() const { return Products.Contains(upDelete); }
    bool CanViewStock() const { return Stock.Contains(upView); }
    bool CanAddStock() const { return Stock.Contains(upAdd); }
    bool CanEditStock() const { return Stock.Contains(upEdit); }
    bool CanDeleteStock() const { return Stock.Contains(upDelete); }
};

// An empty text is accepted because a GTIN is optional. Spaces are not, so pass a normalized or
// trimmed code.
bool CheckGtinCode(const QString& text);
TProductValidationResult ValidateProduct(const TProduct& product);
TProductArray FilterProducts(const TProductArray& products, const QString& query);

} // namespace vendaro
