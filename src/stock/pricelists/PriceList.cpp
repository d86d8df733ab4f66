/*
 * Builds, describes, searches and checks price lists in memory, with no database access. A rule is
 * keyed by a product id or, when that is 0, by a group name, and the searches and checks all
 * branch on that 0. The searches give the first match or -1; the checks give the first message
 * found, or an empty text when the data may be saved.
 */
#include "stock/pricelists/PriceList.h"

#include "stock/products/Product.h"

#include "base/Format.h"

namespace vendaro {

namespace {

// The raw value counts ten-thousandths: 999999999900 / 10000 = 99999999.99.
const Money kMaxPrice = Money::FromRaw(999999999900); // 99 999 999,99

// Ignores case but not outer spaces, so callers trim what may carry them.
bool SameGroup(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

TPriceListItem TPriceListItem::Make(int productId, bool hasPrice, Money netPrice, Money discount)
{
    TPriceListItem item;
    item.ProductId = productId;
    item.HasPrice = hasPrice;
    // Just the value in force is kept; the other stays zero, whatever the caller passed for it.
    if (hasPrice)
        item.NetPrice = netPrice;
    else
        item.Discount = discount;
    return item;
}

TPriceListItem TPriceListItem::MakeGroup(const QString& group, Money discount)
{
    TPriceListItem item;
    item.Group = group.trimmed();
    item.Discount = discount;
    return item;
}

QString TPriceListItem::Caption() const
{
    // Code and name are filled when a list is read, so a rule fresh from Make gives an empty
    // caption.
    if (ProductId != 0)
        return (Code + u' ' + Name).trimmed();
    return QStringLiteral("grupa: ") + Group;
}

QString TPriceListItem::RuleText() const
{
    if (HasPrice)
        return QStringLiteral("cena ") + FormatPln(NetPrice);
    return QStringLiteral("rabat ") + FormatQuantity(Discount) + u'%';
}

void TPriceList::InitNew(int companyId)
{
    *this = TPriceList();
    CompanyId = companyId;
    Active = true;
}

bool TPriceList::HasContractor(int contractorId) const
{
    return std::find(ContractorIds.begin(), ContractorIds.end(), contractorId) != ContractorIds.end();
}

int IndexOfPriceListItem(const TPriceListItemArray& items, int productId)
{
    // Group rules carry product id 0, so a search for 0 would stop at the first of them.
    if (productId == 0)
        return -1;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].ProductId == productId)
            return int(i);
    return -1;
}

int IndexOfPriceListGroup(const TPriceListItemArray& items, const QString& group)
{
    const QString g = group.trimmed();
    if (g.isEmpty())
        return -1;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].ProductId == 0 && SameGroup(items[i].Group, g))
            return int(i);
    return -1;
}

int IndexOfPriceList(const TPriceListArray& lists, int id)
{
    for (size_t i = 0; i < lists.size(); ++i)
        if (lists[i].Id == id)
            return int(i);
    return -1;
}

int PriceListItemCount(const TPriceListItemArray& items) { return int(items.size()); }
void AddPriceListItem(TPriceListItemArray& items, const TPriceListItem& item) { items.push_back(item); }
int PriceListCount(const TPriceListArray& lists) { return int(lists.size()); }

// The message starts in lower case because ValidatePriceList puts it after the rule's caption.
// Both ranges include their ends: a price of 0 and a discount of 100% pass.
QString ValidatePriceListItem(const TPriceListItem& item)
{
    if (item.ProductId == 0) {
        if (item.Group.trimmed().isEmpty())
            return QStringLiteral("wybierz towar albo grupę towarów.");
        if (item.HasPrice)
            return QStringLiteral("dla grupy towarów podaje się rabat %, a cenę - dla towaru.");
    }
    if (item.HasPrice && (item.NetPrice < Money() || item.NetPrice > kMaxPrice))
        return QStringLiteral("cena nie może być ujemna ani zbyt duża.");
    if (!item.HasPrice && (item.Discount < Money() || item.Discount > Money::FromInt(100)))
        return QStringLiteral("rabat musi być od 0 do 100%.");
    return {};
}

QString ValidatePriceList(const TPriceList& list)
{
    const QString name = CollapseWhitespace(list.Name);
    if (name.isEmpty())
        return QStringLiteral("Podaj nazwę cennika (np. Hurt, Detal).");
    if (name.size() > 100)
        return Format(QStringLiteral("Nazwa cennika może mieć najwyżej %d znaków."), 100);
    if (list.Description.trimmed().size() > 500)
        return Format(QStringLiteral("Opis cennika może mieć najwyżej %d znaków."), 500);
    for (size_t i = 0; i < list.Items.size(); ++i) {
        const TPriceListItem& item = list.Items[i];
        const QString message = ValidatePriceListItem(item);
        if (!message.isEmpty())
            return Format(QStringLiteral("Pozycja %s: %s"), item.Caption(), message);
        // Looking back at earlier rules compares each pair once. A price and a discount for the
        // same product count as a repeat, and so do the groups "Farby" and " farby".
        for (size_t j = 0; j < i; ++j) {
            const TPriceListItem& earlier = list.Items[j];
            const bool repeated = item.ProductId != 0 ? earlier.ProductId == item.ProductId
                                                      : earlier.ProductId == 0
                                                            && SameGroup(earlier.Group.trimmed(), item.Group.trimmed());
            if (repeated)
                return Format(QStringLiteral("Pozycja %s jest w cenniku dwa razy."), item.Caption());
        }
    }
    return {};
}

} // namespace vendaro
