#pragma once
// The KPiR side of the purchase module's links: the update of a purchase's
// KPiR entry from its window, and the removal of its entries when its approval
// is reverted. Thin adapters over the ledger repository that turn the ledger's
// and the company's errors into the purchase module's.
#include "ledger/purchases/LedgerPurchaseUpdate.h"
#include "ledger/repository/LedgerRepository.h"
#include "purchases/invoices/PurchaseLinks.h"

namespace vendaro {

class TJdgPurchaseLedgerSync final : public IPurchaseLedgerSync {
public:
    explicit TJdgPurchaseLedgerSync(TDbConnection& connection);
    bool SchemaExists() override;
    TPurchaseLedgerPreview Prepare(const TPurchaseInvoice& invoice) override;
    void Apply(const QString& userLogin) override;

private:
    TLedgerRepository FLedger;
    TLedgerPurchaseUpdate FUpdate;
};

class TJdgPurchaseRevertLedger final : public IPurchaseRevertLedger {
public:
    explicit TJdgPurchaseRevertLedger(TDbConnection& connection);
    QString Blocker(const TPurchaseInvoice& invoice) override;
    QStringList Remove(const TPurchaseInvoice& invoice, const QString& userName) override;

private:
    TLedgerRepository FLedger;
};

// Fills the purchase module's ledger-sync slot and registers the "KPiR"
// revert ledger (none for a database the ledger does not support).
void InstallPurchaseLedgerLinks();
// Empties both again.
void RemovePurchaseLedgerLinks();

} // namespace vendaro
