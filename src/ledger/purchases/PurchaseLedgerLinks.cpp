/*
 * Connects the purchase module to the KPiR through two objects, each working on a ledger
 * repository over the caller's connection. One prepares an entry's update as a preview and then
 * applies it; the other tells whether un-approving an invoice is blocked and removes its entries.
 * The update is kept between Prepare and Apply, so the same object must serve both calls. Ledger
 * and company errors are turned into the purchase module's error, or into text where a reason is
 * asked for. InstallPurchaseLedgerLinks registers the factories of both, and
 * RemovePurchaseLedgerLinks takes them out.
 */
#include "ledger/purchases/PurchaseLedgerLinks.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"

namespace vendaro {

namespace {

// The key of the registration; removal finds it by the same name.
const QString kLedgerName = QStringLiteral("KPiR");

// The ledger's and the company's refusals reach the purchase module as its own error.
template <class Work>
auto AsPurchaseLinkError(Work&& work)
{
    // Works for calls with and without a result, as returning a void call is allowed here. Other
    // exception types pass through unchanged.
    try {
        return work();
    } catch (const ELedgerError& e) {
        throw EPurchaseLinkError(e.Message());
    } catch (const ECompanyError& e) {
        throw EPurchaseLinkError(e.Message());
    }
}

} // namespace

TJdgPurchaseLedgerSync::TJdgPurchaseLedgerSync(TDbConnection& connection) : FLedger(&connection) {}

bool TJdgPurchaseLedgerSync::SchemaExists() { return FLedger.SchemaExists(); }

TPurchaseLedgerPreview TJdgPurchaseLedgerSync::Prepare(const TPurchaseInvoice& invoice)
{
    // Cleared first, because the next call can throw: Apply would otherwise still hold the update
    // of the invoice prepared before.
    FUpdate = TLedgerPurchaseUpdate();
    FUpdate = AsPurchaseLinkError([&] { return FLedger.PreparePurchaseUpdate(invoice); });
    TPurchaseLedgerPreview preview;
    if (!FUpdate.Message.isEmpty()) {
        preview.Message = FUpdate.Message;
        return preview;
    }
    const TLedgerEntry& e = FUpdate.Entry;
    preview.EntryText = Format("lp. %d z %s (%s)", e.OrdinalNo, FormatDatePl(e.EventDate), LedgerSourceCaption(e.Source));
    preview.Changed = FUpdate.Changed();
    preview.ChangesText = FUpdate.ChangesText();
    preview.Notes = FUpdate.Updated.Notes;
    return preview;
}

// Applies the last prepared update. If it carries a message or no entry, the repository refuses
// and the caller gets EPurchaseLinkError.
void TJdgPurchaseLedgerSync::Apply(const QString& userLogin)
{
    AsPurchaseLinkError([&] { FLedger.ApplyPurchaseUpdate(FUpdate, userLogin); });
}

TJdgPurchaseRevertLedger::TJdgPurchaseRevertLedger(TDbConnection& connection) : FLedger(&connection) {}

// An empty text means that nothing blocks the revert. Errors are returned as text, not thrown, so
// a ledger that cannot be checked blocks it as well.
QString TJdgPurchaseRevertLedger::Blocker(const TPurchaseInvoice& invoice)
{
    if (invoice.Id <= 0)
        return {};
    try {
        if (!FLedger.SchemaExists())
            return {};
        int year = 0;
        int month = 0;
        if (!FLedger.PurchaseClosedMonth(invoice.CompanyId, invoice.Id, year, month))
            return {};
        // The month is padded to two digits: 3 and 2026 give 03/2026.
        return Format("Miesiąc %s KPiR jest zamknięty - zapis dokumentu zostaje w księdze. Aby cofnąć zatwierdzenie, "
                      "administrator otwiera miesiąc w oknie KPiR („Otwórz miesiąc”, z podaniem powodu).",
                      FormatInvariant("%.2d/%d", month, year));
    } catch (const ELedgerError& e) {
        // The revert is blocked with the ledger's own reason.
        return e.Message();
    } catch (const ECompanyError& e) {
        return e.Message();
    }
}

// Gives one line per deleted entry, with the number it had before the year was renumbered. The
// months are checked again during removal, so an open month found by Blocker is not relied on.
QStringList TJdgPurchaseRevertLedger::Remove(const TPurchaseInvoice& invoice, const QString& /*userName*/)
{
    if (invoice.Id <= 0)
        return {};
    const TLedgerEntryArray removed =
        AsPurchaseLinkError([&] { return FLedger.RemovePurchaseEntries(invoice.CompanyId, invoice.Id); });
    QStringList lines;
    for (const TLedgerEntry& e : removed)
        lines << Format("KPiR lp. %d z %s", e.OrdinalNo, FormatDatePl(e.EventDate))
                + (e.Source == lsPurchaseCash ? QStringLiteral(" (zapłata - metoda kasowa)") : QString());
    return lines;
}

void InstallPurchaseLedgerLinks()
{
    // A database the ledger does not support gets the purchase module's "no KPiR".
    SetPurchaseLedgerSyncFactory([](TDbConnection& connection) -> std::shared_ptr<IPurchaseLedgerSync> {
        // Tested for each connection, when the object is requested and not at registration.
        if (!TLedgerRepository::IsSupportedProvider(connection.ProviderName()))
            return nullptr;
        return std::make_shared<TJdgPurchaseLedgerSync>(connection);
    });
    RegisterPurchaseRevertLedger(kLedgerName, [](TDbConnection& connection) -> std::shared_ptr<IPurchaseRevertLedger> {
        if (!TLedgerRepository::IsSupportedProvider(connection.ProviderName()))
            return nullptr;
        return std::make_shared<TJdgPurchaseRevertLedger>(connection);
    });
}

// Undoes both registrations, in the reverse order.
void RemovePurchaseLedgerLinks()
{
    UnregisterPurchaseRevertLedger(kLedgerName);
    ClearPurchaseLedgerSyncFactory();
}

} // namespace vendaro
