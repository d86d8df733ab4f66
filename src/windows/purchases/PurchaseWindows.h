#pragma once
// The purchase windows in the main window: the command "Dokumenty zakupu"
// with the hooks that join the purchase list to the rest of the program, the
// mileage record's migration and the product usage check "Zakupy".
#include "core/Providers.h"
#include "ui/main/AppAreas.h"
#include "ui/main/MainRegistry.h"

#include <QDate>
#include <QString>
#include <functional>

namespace vendaro {

struct TPurchaseInvoice;
class TMainHost;
class TContractorCheckHistory;
class TExchangeRateService;

void RegisterPurchaseWindows(TAppAreas& areas);
void RegisterPurchaseCommands(TMainRegistry& registry);
// "jest na fakturach zakupu (pozycji: %d)" for a product on purchase lines; empty otherwise.
QString PurchaseProductUsage(TDbConnection& connection, int productId);
// Opens a stored purchase from another window (the KSeF inbox): through the
// open purchase list when there is one, else in the editor on its own. False
// when the user may not view purchases or the document does not exist.
bool OpenPurchaseDocument(TMainHost& host, int purchaseId);
// The supplier's VAT status as the check log knows it, for the purchase editor:
// the checks made when the purchase came from the KSeF inbox, else the latest
// check of the supplier's tax id. `rates` may be missing (no amount in złoty
// for an entry in another currency).
QString PurchaseSupplierCheckSummary(TDbConnection& connection, int companyId, TContractorCheckHistory& history,
                                     TExchangeRateService* rates, const TPurchaseInvoice& invoice);

// The white-list note of the bank payments linked to a purchase, as of a day;
// it begins with "UWAGA" when action is needed. The bank statements module
// fills the slot; without it purchases have no such note.
using TPurchaseBankNoteFunc =
    std::function<QString(TDbConnection& connection, int companyId, int purchaseId, const QDate& day)>;
using PurchaseBankNoteProvider = TProviderKey<TPurchaseBankNoteFunc, "PurchaseBankWhiteListNote">;
void SetPurchaseBankWhiteListNote(TPurchaseBankNoteFunc func);
const TPurchaseBankNoteFunc& PurchaseBankWhiteListNote();
// A fixed-asset card made from a purchase line, for the editor's asset lines;
// the fixed-asset area fills the slot. True with the saved card's id.
using TPurchaseAssetCardFactory =
    std::function<bool(TMainHost& host, const TPurchaseInvoice& invoice, int lineIndex, int& cardId)>;
using PurchaseAssetCardProvider = TProviderKey<TPurchaseAssetCardFactory, "PurchaseAssetCard">;

// The editor's supplier line: a note that asks for action comes first.
QString PurchaseCheckNote(const QString& supplierText, const QString& note);

} // namespace vendaro
