#pragma once
// Sales price lists of a company: a fixed net price for a product, or a
// discount for a product or a whole product group.
#include "base/Money.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace vendaro {

struct TPriceListItem {
    int Id = 0;
    int PriceListId = 0;
    int ProductId = 0;       // 0: a group rule
    QString Group;           // empty: a product rule
    bool HasPrice = false;   // a fixed net price; else a discount
    Money NetPrice;
    Money Discount;          // percent, 0 to 100
    QString Code;            // the product's, for display
    QString Name;
    QString UnitName;
    Money CatalogPrice;

    static TPriceListItem Make(int productId, bool hasPrice, Money netPrice, Money discount);
    static TPriceListItem MakeGroup(const QString& group, Money discount);
    QString Caption() const;
    QString RuleText() const;
};
using TPriceListItemArray = std::vector<TPriceListItem>;

struct TPriceList {
    int Id = 0;
    int CompanyId = 0;
    QString Name;
    QString Description;
    bool Active = false;
    TPriceListItemArray Items;
    std::vector<int> ContractorIds;
    QString CreatedBy;
    QDateTime CreatedAt;
    QString ModifiedBy;
    QDateTime ModifiedAt;
    int Version = 0;

    void InitNew(int companyId);
    bool HasContractor(int contractorId) const;
};
using TPriceListArray = std::vector<TPriceList>;

// The price of a product for a contractor.
struct TProductPrice {
    Money NetPrice;
    Money GrossPrice;
    bool FromPriceList = false;
    QString Description;
};

int IndexOfPriceListItem(const TPriceListItemArray& items, int productId);
int IndexOfPriceListGroup(const TPriceListItemArray& items, const QString& group);
int IndexOfPriceList(const TPriceListArray& lists, int id);
int PriceListItemCount(const TPriceListItemArray& items);
void AddPriceListItem(TPriceListItemArray& items, const TPriceListItem& item);
int PriceListCount(const TPriceListArray& lists);
QString ValidatePriceList(const TPriceList& list);
QString ValidatePriceListItem(const TPriceListItem& item);

} // namespace vendaro
