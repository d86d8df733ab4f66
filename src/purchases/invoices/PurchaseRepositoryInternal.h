#pragma once
// Readers and matching keys shared by the units of the purchase repository.
#include "purchases/invoices/Purchase.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "purchases/invoices/PurchaseRowMaps.h"

#include <QStringView>

namespace vendaro {

class TDbField;
class TDbQuery;

namespace purchasesql {

// The header columns of one result, found once: the list reads many rows.
struct THeaderColumns {
    explicit THeaderColumns(const TDbQuery& query);
    TRowMap<TPurchaseInvoice>::TReader Reader;
};

// A header through the row mapping; amounts and lines empty. A stored code
// outside its table raises EPurchaseError.
TPurchaseInvoice ReadHeader(const TDbQuery& query, const THeaderColumns& columns);

// The tax key of a tax id: upper case, only 0-9 and A-Z kept, and a leading
// two-letter country prefix dropped from a key of three characters or more.
QString TaxKey(const QString& taxId);
// The name key: upper case, letters and digits only.
QString NameKey(const QString& name);

} // namespace purchasesql

} // namespace vendaro
