#pragma once
// The purchase windows in the main window: the command "Dokumenty zakupu"
// with the hooks that join the purchase list to the rest of the program, the
// mileage record's migration and the product usage check "Zakupy".
#include "ui/main/AppAreas.h"
#include "ui/main/MainRegistry.h"

#include <QString>

namespace vendaro {

struct TPurchaseInvoice;
class TMainHost;
class TContractorCheckHistory;

void RegisterPurchaseWindows(TAppAreas& areas);
void RegisterPurchaseCommands(TMainRegistry& registry);
// "jest na fakturach zakupu (pozycji: %d)" for a product on purchase lines; empty otherwise.
QString PurchaseProductUsage(TDbConnection& connection, int productId);
// Opens a stored purchase from another window (the KSeF inbox): through the
// open purchase list when there is one, else in the editor on its own. False
// when the user may not view purchases or the document does not exist.
bool OpenPurchaseDocument(TMainHost& host, int purchaseId);
// The supplier's VAT status as the check log knows it, for the purchase editor.
QString PurchaseSupplierCheckSummary(TContractorCheckHistory& history, const TPurchaseInvoice& invoice);

} // namespace vendaro
