// The main window's opener of the KPiR entries' source documents: the
// ledger's search of the document with the program's own windows.
#include "core/users/User.h"
#include "ledger/otherrevenue/OtherRevenueRepository.h"
#include "ledger/repository/LedgerRepository.h"
#include "ledger/stocktaking/Inventory.h"
#include "platform/db/DbConnection.h"
#include "purchases/invoices/Purchase.h"
#include "sales/invoices/Invoice.h"
#include "ui/framework/AppDialog.h"
#include "ui/main/MainHost.h"
#include "windows/ledger/CostAccrualsForm.h"
#include "windows/ledger/InventoryForm.h"
#include "windows/ledger/LedgerArea.h"
#include "windows/ledger/LedgerSourceOpener.h"
#include "windows/ledger/OtherRevenueForm.h"
#include "windows/purchases/PurchaseWindows.h"
#include "windows/sales/InvoiceForm.h"

namespace vendaro {

// Returns false without a connection, a chosen company or a ledger; otherwise the answer is that
// of TLedgerSourceOpener::Open. The opener is a temporary that ends with the return statement, so
// the callbacks may hold the host by reference and the connection and ledger as bare pointers.
bool OpenLedgerSource(TMainHost& host, TLedgerRepository* ledger, const TLedgerEntry& entry)
{
    TDbConnection* connection = host.Connection();
    if (!connection || !host.HasCompany() || !ledger)
        return false;
    const TCompany company = host.CurrentCompany();
    const TUser user = host.CurrentUser();
    const QString key = QStringLiteral("LEDGER");
    // Either right is enough to change the cost accruals; deleting them is asked for separately
    // below.
    const bool canEdit = user.HasPermission(key, upAdd) || user.HasPermission(key, upEdit);
    TLedgerSourceWindows windows;
    windows.ShowInvoice = [](const TInvoice& invoice) { TfrmInvoice::ExecuteView(invoice); };
    // Only the Id goes on, so the purchase window is opened by the document's key and not from the
    // record found by the search.
    windows.ShowPurchase = [&host](TPurchaseInvoice& invoice) { OpenPurchaseDocument(host, invoice.Id); };
    windows.ShowInventory = [ledger, company, login = user.Login](TInventory& inventory) {
        TfrmInventory::Execute(ledger, inventory, company, login, false);
    };
    // The other revenue with the rights of its own list.
    const QString revenuesKey = QStringLiteral("OTHER_REVENUES");
    // The rights are read once, while the callbacks are built, under a key of their own: a user
    // who may edit the ledger can still get this document for viewing only. The repository is
    // local to the callback and outlives the modal window that uses it.
    windows.ShowOtherRevenue = [connection, company, canEditRevenues = user.HasPermission(revenuesKey, upAdd) ||
                                                                      user.HasPermission(revenuesKey, upEdit)](
                                   TOtherRevenue& revenue) {
        TOtherRevenueRepository revenues(connection);
        TfrmOtherRevenue::Execute(&revenues, revenue, company, canEditRevenues);
    };
    windows.ShowCostAccruals = [ledger, company, login = user.Login, canEdit,
                                canDelete = user.HasPermission(key, upDelete)](int year) {
        TfrmCostAccruals::Execute(ledger, company, year, login, canEdit, canDelete);
    };
    // The order of the tests matters: a source without a slot gives null, a slot that no module
    // has filled holds an empty function, and calling an empty std::function would throw. Only
    // then does the viewer's own answer count.
    windows.ShowOtherSource = [&host](const TLedgerEntry& e) {
        const TLedgerSourceViewerFunc* viewer = LedgerSourceViewer(e.Source);
        return viewer && *viewer && (*viewer)(host, e);
    };
    windows.ShowError = [](const QString& message) { ShowError(message, QStringLiteral("Dokument zapisu KPiR")); };
    return TLedgerSourceOpener(*connection, company, ledger, std::move(windows)).Open(entry);
}

} // namespace vendaro
