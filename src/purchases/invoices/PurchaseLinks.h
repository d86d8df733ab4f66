#pragma once
// Where the ledgers that an approved purchase touches (KPiR, books, VAT
// register, ZUS declarations, corrections) meet the purchase module without it
// knowing them: the interfaces by which a ledger updates or undoes its entries
// for a purchase, and the process-wide slots in which those modules register
// themselves at start and which they clear at exit. Every slot may be empty:
// the purchase code then behaves as in a program without that module. The
// slots are used on the main thread only.
#include "core/Providers.h"
#include "base/Exceptions.h"
#include "purchases/invoices/Purchase.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace vendaro {

class TDbConnection;

VENDARO_EXCEPTION(EPurchaseLinkError, Exception);

// What a KPiR update of a purchase would change.
struct TPurchaseLedgerPreview {
    QString Message; // when set, nothing is to be (or can be) done, and why; the rest is empty
    QString EntryText;
    bool Changed = false;
    QString ChangesText;
    QString Notes;
};

// A books account offered for a purchase line.
struct TPurchaseAccount {
    QString Number;
    QString Name;

    QString Caption() const;
    bool operator==(const TPurchaseAccount&) const = default;
};
TPurchaseAccount NewPurchaseAccount(const QString& number, const QString& name);

// The KPiR side of a purchase.
class IPurchaseLedgerSync {
public:
    virtual ~IPurchaseLedgerSync() = default;
    virtual bool SchemaExists() = 0;
    // Computes the update of the purchase's entry and remembers it.
    virtual TPurchaseLedgerPreview Prepare(const TPurchaseInvoice& invoice) = 0;
    // Stores the remembered update.
    virtual void Apply(const QString& userLogin) = 0;
};

// Books accounts of full accounting.
class IPurchaseAccounts {
public:
    virtual ~IPurchaseAccounts() = default;
    virtual bool HasBooks(int companyId, const QDate& date) = 0;
    // An error text, empty when the account may be used.
    virtual QString CheckAccount(int companyId, const QDate& date, const QString& accountNumber,
                                 TPurchaseAccount& account) = 0;
    virtual bool PickAccount(int companyId, const QDate& date, TPurchaseAccount& account) = 0;
};

// A ledger that holds entries of approved purchases and must let go of them
// before an approval is reverted.
class IPurchaseRevertLedger {
public:
    virtual ~IPurchaseRevertLedger() = default;
    // A text that forbids reverting the approval; empty when nothing blocks.
    virtual QString Blocker(const TPurchaseInvoice& invoice) = 0;
    // What was removed from the ledger.
    virtual QStringList Remove(const TPurchaseInvoice& invoice, const QString& userName) = 0;
};

// The ledger sync of a program without KPiR: nothing exists, nothing can be applied.
class TNoPurchaseLedgerSync final : public IPurchaseLedgerSync {
public:
    bool SchemaExists() override { return false; }
    TPurchaseLedgerPreview Prepare(const TPurchaseInvoice& invoice) override;
    void Apply(const QString& userLogin) override;
};

using TPurchaseLedgerSyncFactory = std::function<std::shared_ptr<IPurchaseLedgerSync>(TDbConnection&)>;
// Gives nullptr when the company keeps no books.
using TPurchaseAccountsFactory = std::function<std::shared_ptr<IPurchaseAccounts>(TDbConnection&)>;
// Gives nullptr when that ledger does not apply.
using TPurchaseRevertLedgerFactory = std::function<std::shared_ptr<IPurchaseRevertLedger>(TDbConnection&)>;

// The corrections module's hooks. Each may raise; the caller catches, logs and
// turns it into a note.
using TPurchaseApprovalHook =
    std::function<QStringList(TDbConnection&, const TPurchaseInvoice&, const QString& userLogin)>;
using TPurchaseRevertBlockedHook = std::function<QStringList(
    TDbConnection&, const TPurchaseInvoice&, const QString& blockingText, const QString& userLogin)>;
// Run by the revert after it is stored; gives the notes.
using TPurchaseRevertAction = std::function<QStringList()>;
// An empty action when there is nothing to do afterwards.
using TPurchaseRevertingHook =
    std::function<TPurchaseRevertAction(TDbConnection&, const TPurchaseInvoice&, const QString& userLogin)>;
using TPurchaseChangedHook =
    std::function<QStringList(TDbConnection&, const TPurchaseInvoice&, const QString& userLogin)>;

// The hooks as they stand now (empty when the corrections module is absent).
struct TPurchaseCorrectionHooks {
    TPurchaseApprovalHook ApprovalHook;
    TPurchaseRevertBlockedHook RevertBlockedHook;
    TPurchaseRevertingHook RevertingHook;
    TPurchaseChangedHook ChangedHook;
};

// A ledger that takes back what an approval wrote, under its name.
struct TPurchaseRevertLedgerEntry {
    QString Name;
    TPurchaseRevertLedgerFactory Factory;
};
using TPurchaseRevertLedgers = QList<TPurchaseRevertLedgerEntry>;

// The providers of the later modules (the ledgers, the books, the corrections);
// the functions below fill, clear and read them.
using PurchaseLedgerSyncProvider = TProviderKey<TPurchaseLedgerSyncFactory, "PurchaseLedgerSync">;
using PurchaseAccountsProvider = TProviderKey<TPurchaseAccountsFactory, "PurchaseAccounts">;
using PurchaseCorrectionHooksProvider = TProviderKey<std::shared_ptr<const TPurchaseCorrectionHooks>, "PurchaseCorrectionHooks">;
using PurchaseRevertLedgersProvider = TProviderKey<std::shared_ptr<const TPurchaseRevertLedgers>, "PurchaseRevertLedgers">;

void SetPurchaseLedgerSyncFactory(TPurchaseLedgerSyncFactory factory);
void ClearPurchaseLedgerSyncFactory();
bool PurchaseLedgerSyncAvailable();
// The factory's sync; TNoPurchaseLedgerSync when the slot is empty or the factory gives none.
std::shared_ptr<IPurchaseLedgerSync> CreatePurchaseLedgerSync(TDbConnection& connection);

void SetPurchaseAccountsFactory(TPurchaseAccountsFactory factory);
void ClearPurchaseAccountsFactory();
// nullptr when the slot is empty.
std::shared_ptr<IPurchaseAccounts> CreatePurchaseAccounts(TDbConnection& connection);

// The four hooks are filled and cleared together.
void SetPurchaseCorrectionHooks(TPurchaseApprovalHook approvalHook, TPurchaseRevertBlockedHook revertBlockedHook,
                                TPurchaseRevertingHook revertingHook, TPurchaseChangedHook changedHook);
void ClearPurchaseCorrectionHooks();
TPurchaseCorrectionHooks PurchaseCorrectionHooks();
TPurchaseApprovalHook PurchaseApprovalHook();
TPurchaseRevertBlockedHook PurchaseRevertBlockedHook();
TPurchaseRevertingHook PurchaseRevertingHook();
TPurchaseChangedHook PurchaseChangedHook();

// Adds a named ledger, or replaces the factory of one of the same name (case ignored) in place.
void RegisterPurchaseRevertLedger(const QString& name, TPurchaseRevertLedgerFactory factory);
// Removes every ledger of that name (case ignored).
void UnregisterPurchaseRevertLedger(const QString& name);
bool IsPurchaseRevertLedgerRegistered(const QString& name);
// The registered names in registration order.
QStringList PurchaseRevertLedgerNames();
// Every factory in registration order; the ledgers that do not apply left out.
QList<std::shared_ptr<IPurchaseRevertLedger>> CreatePurchaseRevertLedgers(TDbConnection& connection);

// The ledger-relevant data of a purchase as one text.
QString PurchaseLedgerSignature(const TPurchaseInvoice& invoice);
bool PurchaseLedgerDataChanged(const TPurchaseInvoice& before, const TPurchaseInvoice& after);

} // namespace vendaro
