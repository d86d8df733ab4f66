/*
 * Finds the document behind a ledger entry and shows it in a window supplied by the caller. The
 * entry's source picks the route: a stored id is looked up directly, cash-method entries first ask
 * the ledger for their document's id, and manual entries are searched by their numbers. Each route
 * returns false when it has no document or no window for it, which lets a manual search try the
 * next register. Open wraps all routes and turns exceptions into an error message.
 */
#include "windows/ledger/LedgerSourceOpener.h"

#include "base/Exceptions.h"
#include "ledger/otherrevenue/OtherRevenueRepository.h"
#include "ledger/repository/LedgerRepository.h"
#include "ledger/stocktaking/Inventory.h"
#include "platform/db/DbConnection.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceRepository.h"

namespace vendaro {

namespace {

// Makes numbers comparable despite case and spacing: " pp / 12 / 2024" becomes "PP/12/2024". Both
// sides of a comparison must pass through it.
QString OtherRevenueKey(const QString& number)
{
    QString key = number.trimmed().toUpper();
    key.remove(QLatin1Char(' '));
    return key;
}

} // namespace

// The ledger may be null; inventories and cash-method entries then answer false, while the other
// sources work without it.
TLedgerSourceOpener::TLedgerSourceOpener(TDbConnection& connection, const TCompany& company, TLedgerRepository* ledger,
                                         TLedgerSourceWindows windows)
    : FConnection(connection), FCompany(company), FLedger(ledger), FWindows(std::move(windows))
{
}

bool TLedgerSourceOpener::Open(const TLedgerEntry& entry)
{
    try {
        return OpenSource(entry);
    } catch (const Exception& e) {
        if (FWindows.ShowError)
            FWindows.ShowError(e.Message());
        // True here means that the user has been answered, not that a document opened. With false
        // the caller would go on as if the entry had no document.
        return true;
    } catch (const std::exception& e) {
        if (FWindows.ShowError)
            FWindows.ShowError(QString::fromUtf8(e.what()));
        return true;
    }
}

bool TLedgerSourceOpener::OpenSource(const TLedgerEntry& entry)
{
    switch (entry.Source) {
    case lsManual:
        return SearchManual(entry);
    case lsSalesInvoice:
        return ShowInvoiceById(entry.SourceId);
    case lsPurchase:
        return ShowPurchaseById(entry.SourceId);
    case lsOtherRevenue: {
        TOtherRevenueRepository revenues(&FConnection);
        TOtherRevenue revenue;
        // The schema is tested before the lookup, so a database without this register gives false
        // rather than a failed query.
        if (!revenues.SchemaExists() || !revenues.FindById(entry.SourceId, revenue) || !FWindows.ShowOtherRevenue)
            return false;
        FWindows.ShowOtherRevenue(revenue);
        return true;
    }
    case lsInventory: {
        TInventory inventory;
        if (!FLedger || !FLedger->FindInventory(entry.SourceId, inventory) || !FWindows.ShowInventory)
            return false;
        FWindows.ShowInventory(inventory);
        return true;
    }
    case lsSalesCash:
    case lsSalesCashDeadline: {
        // SourceId is not taken as the invoice's id for cash-method entries; the ledger translates
        // the entry, and 0 means that no document was found.
        const int id = FLedger ? FLedger->DocumentIdOf(entry) : 0;
        return id != 0 && ShowInvoiceById(id);
    }
    case lsPurchaseCash: {
        const int id = FLedger ? FLedger->DocumentIdOf(entry) : 0;
        return id != 0 && ShowPurchaseById(id);
    }
    case lsCostAccrual:
        // SourceId 7 on an entry of 2025 opens the accruals of 2024, SourceId 8 those of 2025.
        if (!FWindows.ShowCostAccruals)
            return false;
        // The accrual of a cost is written twice: an odd id is the year-end
        // entry of the year before.
        FWindows.ShowCostAccruals(entry.SourceId % 2 != 0 ? entry.Year - 1 : entry.Year);
        return true;
    case lsFiscalReport:
    case lsZusPayment:
    case lsFixedAssetDisposal:
        // The window's own answer is passed on, so it can still report that it found no document.
        return FWindows.ShowOtherSource && FWindows.ShowOtherSource(entry);
    default:
        return false;
    }
}

bool TLedgerSourceOpener::ShowInvoiceById(int id)
{
    TInvoiceRepository invoices(&FConnection, FCompany.Id);
    TInvoice invoice;
    // Id 0 stops the chain before the database is asked. The window is tested last, so a found
    // invoice without a window also gives false.
    if (id == 0 || !invoices.FindById(id, invoice) || !FWindows.ShowInvoice)
        return false;
    FWindows.ShowInvoice(invoice);
    return true;
}

bool TLedgerSourceOpener::ShowPurchaseById(int id)
{
    TPurchaseRepository purchases(FConnection, FCompany.Id);
    TPurchaseInvoice invoice;
    if (id == 0 || !purchases.SchemaExists() || !purchases.FindById(id, invoice) || !FWindows.ShowPurchase)
        return false;
    FWindows.ShowPurchase(invoice);
    return true;
}

// The likeliest register comes first: purchases for an entry without revenue, sales invoices for
// one with it. The chain stops at the first success, so at most one window opens. Other revenue is
// searched only when the entry has revenue.
bool TLedgerSourceOpener::SearchManual(const TLedgerEntry& entry)
{
    if (entry.Revenue().IsZero())
        return SearchPurchase(entry) || SearchInvoice(entry);
    return SearchInvoice(entry) || SearchOtherRevenue(entry) || SearchPurchase(entry);
}

bool TLedgerSourceOpener::SearchPurchase(const TLedgerEntry& entry)
{
    TPurchaseRepository purchases(FConnection, FCompany.Id);
    if (!purchases.SchemaExists() || !FWindows.ShowPurchase)
        return false;
    TPurchaseInvoice invoice;
    // The repository does the matching from the document number, the KSeF number, the contractor's
    // tax id and the event date together.
    if (!purchases.FindForLedgerDocument(entry.DocumentNo, entry.KsefNumber, entry.ContractorTaxId, entry.EventDate,
                                         invoice))
        return false;
    FWindows.ShowPurchase(invoice);
    return true;
}

bool TLedgerSourceOpener::SearchInvoice(const TLedgerEntry& entry)
{
    TInvoiceRepository invoices(&FConnection, FCompany.Id);
    int id = 0;
    const QString ksef = entry.KsefNumber.trimmed();
    const QString number = entry.DocumentNo.trimmed();
    // The KSeF number goes first because it identifies a single invoice. The document number is
    // tried when that number is empty and also when it finds nothing.
    bool found = !ksef.isEmpty() && invoices.FindByKsefNumber(ksef, id);
    if (!found && !number.isEmpty())
        found = invoices.FindByNumber(number, id);
    return found && ShowInvoiceById(id);
}

bool TLedgerSourceOpener::SearchOtherRevenue(const TLedgerEntry& entry)
{
    const QString key = OtherRevenueKey(entry.DocumentNo);
    // An empty key would match every revenue without a number, so it ends the search. The provider
    // is checked before the repository is created.
    if (key.isEmpty() || !TOtherRevenueRepository::IsSupportedProvider(FConnection.ProviderName()) ||
        !FWindows.ShowOtherRevenue)
        return false;
    TOtherRevenueRepository revenues(&FConnection);
    if (!revenues.SchemaExists())
        return false;
    const int year = entry.EventDate.year();
    TOtherRevenueArray matching;
    // The normalised key is compared here in memory, over the revenues of the event's calendar
    // year.
    for (const TOtherRevenue& r : revenues.GetRevenues(FCompany.Id, QDate(year, 1, 1), QDate(year, 12, 31)))
        if (OtherRevenueKey(r.DocumentNo) == key)
            matching.append(r);
    // The month is consulted only to settle a tie. If "1/2024" occurs in March and in July, an
    // event in March picks the first; a single match in the year is accepted whatever its month.
    if (matching.size() > 1) {
        TOtherRevenueArray sameMonth;
        for (const TOtherRevenue& r : std::as_const(matching))
            if (r.RevenueDate.month() == entry.EventDate.month())
                sameMonth.append(r);
        matching = sameMonth;
    }
    // Two matches within the same month, or none, open nothing, so the user is not shown a
    // document picked at random.
    if (matching.size() != 1)
        return false;
    TOtherRevenue revenue = matching.first();
    FWindows.ShowOtherRevenue(revenue);
    return true;
}

// Covers the same three sources that OpenSource hands to ShowOtherSource. Null means that the
// source has no viewer slot; a pointer to a slot does not yet prove that a viewer was set in it.
const TLedgerSourceViewerFunc* LedgerSourceViewer(TLedgerSource source)
{
    switch (source) {
    case lsFiscalReport:
        return &Provider<LedgerFiscalReportViewerProvider>();
    case lsFixedAssetDisposal:
        return &Provider<LedgerAssetDisposalViewerProvider>();
    case lsZusPayment:
        return &Provider<LedgerZusPaymentViewerProvider>();
    default:
        return nullptr;
    }
}

} // namespace vendaro
