#pragma once
// The purchase windows in the main window: the command "Dokumenty zakupu"
// with the hooks that join the purchase list to the rest of the program, the
// mileage record's migration and the product usage check "Zakupy".
#include "ui/main/AppAreas.h"
#include "ui/main/MainRegistry.h"

#include <QString>

namespace vendaro {

struct TPurchaseInvoice;
class TContractorCheckHistory;

void RegisterPurchaseWindows(TAppAreas& areas);
void RegisterPurchaseCommands(TMainRegistry& registry);
// "jest na fakturach zakupu (pozycji: %d)" for a product on purchase lines; empty otherwise.
QString PurchaseProductUsage(TDbConnection& connection, int productId);
// The supplier's VAT status as the check log knows it, for the purchase editor.
QString PurchaseSupplierCheckSummary(TContractorCheckHistory& history, const TPurchaseInvoice& invoice);

} // namespace vendaro
