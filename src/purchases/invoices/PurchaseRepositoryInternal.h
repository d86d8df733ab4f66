#pragma once
// Matching keys shared by the units of the purchase repository.
#include "purchases/invoices/Purchase.h"
#include "purchases/invoices/PurchaseRepository.h"

#include <QStringView>

namespace vendaro {

class TDbField;
class TDbQuery;

namespace purchasesql {

// The tax key of a tax id: upper case, only 0-9 and A-Z kept, and a leading
// two-letter country prefix dropped from a key of three characters or more.
QString TaxKey(const QString& taxId);
// The name key: upper case, letters and digits only.
QString NameKey(const QString& name);

} // namespace purchasesql

} // namespace vendaro
