#include "purchases/invoices/PurchaseLinks.h"

#include "base/Format.h"

namespace vendaro {

namespace {

const char16_t NoLedgerText[] = u"W programie nie ma KPiR - nie ma czego aktualizować.";

TPurchaseRevertLedgers RevertLedgers()
{
    const auto& ledgers = Provider<PurchaseRevertLedgersProvider>();
    return ledgers ? *ledgers : TPurchaseRevertLedgers();
}

// The shared list is const and replaced as a whole, so a change means copying it, editing the copy
// and storing it here. An empty list clears the provider.
void StoreRevertLedgers(TPurchaseRevertLedgers ledgers)
{
    if (ledgers.isEmpty())
        ClearProvider<PurchaseRevertLedgersProvider>();
    else
        FillProvider<PurchaseRevertLedgersProvider>(std::make_shared<const TPurchaseRevertLedgers>(std::move(ledgers)));
}

// Without registered hooks this gives a default set, so callers must check a hook before calling
// it.
TPurchaseCorrectionHooks CorrectionHooks()
{
    const auto& hooks = Provider<PurchaseCorrectionHooksProvider>();
    return hooks ? *hooks : TPurchaseCorrectionHooks();
}

// The parts of the signature, each as text.
class TSignature {
public:
    void Add(const QString& text) { FParts << text; }
    void Add(int value) { FParts << QString::number(value); }
    void Add(bool value) { FParts << (value ? QStringLiteral("True") : QStringLiteral("False")); }
    void Add(Money value) { FParts << value.ToString().replace(u'.', u','); }
    // Fixed to six decimals, so a smaller difference does not change the signature.
    void Add(double value) { FParts << QString::number(value, 'f', 6); }
    void Add(const QDate& date)
    {
        // Dates are written as days since 30 December 1899, so 1 January 1900 gives 2. An invalid
        // date gives 0.
        static const QDate dayZero(1899, 12, 30);
        FParts << QString::number(date.isValid() ? dayZero.daysTo(date) : 0);
    }
    QString Text() const { return FParts.join(u'|'); }

private:
    QStringList FParts;
};

} // namespace

QString TPurchaseAccount::Caption() const
{
    return (Number + u' ' + Name).trimmed();
}

TPurchaseAccount NewPurchaseAccount(const QString& number, const QString& name)
{
    TPurchaseAccount account;
    account.Number = number;
    account.Name = name;
    return account;
}

// Only reports that there is no ledger, so a preview can still be shown; Apply throws the same
// text instead.
TPurchaseLedgerPreview TNoPurchaseLedgerSync::Prepare(const TPurchaseInvoice&)
{
    TPurchaseLedgerPreview preview;
    preview.Message = QString::fromUtf16(NoLedgerText);
    return preview;
}

void TNoPurchaseLedgerSync::Apply(const QString&)
{
    throw EPurchaseLinkError(QString::fromUtf16(NoLedgerText));
}

void SetPurchaseLedgerSyncFactory(TPurchaseLedgerSyncFactory factory)
{
    FillProvider<PurchaseLedgerSyncProvider>(std::move(factory));
}

void ClearPurchaseLedgerSyncFactory()
{
    ClearProvider<PurchaseLedgerSyncProvider>();
}

// Tells only that a factory is set; that factory may still return null.
bool PurchaseLedgerSyncAvailable()
{
    return bool(Provider<PurchaseLedgerSyncProvider>());
}

std::shared_ptr<IPurchaseLedgerSync> CreatePurchaseLedgerSync(TDbConnection& connection)
{
    std::shared_ptr<IPurchaseLedgerSync> sync;
    if (const TPurchaseLedgerSyncFactory& factory = Provider<PurchaseLedgerSyncProvider>())
        sync = factory(connection);
    if (!sync)
        sync = std::make_shared<TNoPurchaseLedgerSync>();
    return sync;
}

void SetPurchaseAccountsFactory(TPurchaseAccountsFactory factory)
{
    FillProvider<PurchaseAccountsProvider>(std::move(factory));
}

void ClearPurchaseAccountsFactory()
{
    ClearProvider<PurchaseAccountsProvider>();
}

std::shared_ptr<IPurchaseAccounts> CreatePurchaseAccounts(TDbConnection& connection)
{
    const TPurchaseAccountsFactory& factory = Provider<PurchaseAccountsProvider>();
    return factory ? factory(connection) : nullptr;
}

// The four hooks are replaced together, so one passed empty drops the hook that was set before.
void SetPurchaseCorrectionHooks(TPurchaseApprovalHook approvalHook, TPurchaseRevertBlockedHook revertBlockedHook,
                                TPurchaseRevertingHook revertingHook, TPurchaseChangedHook changedHook)
{
    auto hooks = std::make_shared<TPurchaseCorrectionHooks>();
    hooks->ApprovalHook = std::move(approvalHook);
    hooks->RevertBlockedHook = std::move(revertBlockedHook);
    hooks->RevertingHook = std::move(revertingHook);
    hooks->ChangedHook = std::move(changedHook);
    FillProvider<PurchaseCorrectionHooksProvider>(std::move(hooks));
}

void ClearPurchaseCorrectionHooks()
{
    ClearProvider<PurchaseCorrectionHooksProvider>();
}

TPurchaseCorrectionHooks PurchaseCorrectionHooks()
{
    return CorrectionHooks();
}

TPurchaseApprovalHook PurchaseApprovalHook()
{
    return CorrectionHooks().ApprovalHook;
}

TPurchaseRevertBlockedHook PurchaseRevertBlockedHook()
{
    return CorrectionHooks().RevertBlockedHook;
}

TPurchaseRevertingHook PurchaseRevertingHook()
{
    return CorrectionHooks().RevertingHook;
}

TPurchaseChangedHook PurchaseChangedHook()
{
    return CorrectionHooks().ChangedHook;
}

// Names are compared without regard to case. Registering "a" after "A" and "B" swaps the factory
// of the first entry, which keeps its name and its place; a new name goes to the end. A blank name
// or an empty factory throws before the list is touched.
void RegisterPurchaseRevertLedger(const QString& name, TPurchaseRevertLedgerFactory factory)
{
    if (name.trimmed().isEmpty())
        throw EPurchaseLinkError(QStringLiteral("Ewidencja cofania zatwierdzenia dokumentów zakupu bez nazwy."));
    if (!factory)
        throw EPurchaseLinkError(
            Format(QStringLiteral("Ewidencja cofania zatwierdzenia dokumentów zakupu %s bez funkcji."), name));
    TPurchaseRevertLedgers ledgers = RevertLedgers();
    bool replaced = false;
    for (TPurchaseRevertLedgerEntry& entry : ledgers)
        if (entry.Name.compare(name, Qt::CaseInsensitive) == 0) {
            entry.Factory = std::move(factory);
            replaced = true;
            break;
        }
    // The factory has been moved away if an entry was replaced, so it must not be used again here.
    if (!replaced)
        ledgers.append({name, std::move(factory)});
    StoreRevertLedgers(std::move(ledgers));
}

// An unknown name is not an error, and removing the last entry clears the provider.
void UnregisterPurchaseRevertLedger(const QString& name)
{
    TPurchaseRevertLedgers ledgers = RevertLedgers();
    ledgers.removeIf(
        [&](const TPurchaseRevertLedgerEntry& entry) { return entry.Name.compare(name, Qt::CaseInsensitive) == 0; });
    StoreRevertLedgers(std::move(ledgers));
}

bool IsPurchaseRevertLedgerRegistered(const QString& name)
{
    for (const TPurchaseRevertLedgerEntry& entry : RevertLedgers())
        if (entry.Name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QStringList PurchaseRevertLedgerNames()
{
    QStringList names;
    for (const TPurchaseRevertLedgerEntry& entry : RevertLedgers())
        names << entry.Name;
    return names;
}

QList<std::shared_ptr<IPurchaseRevertLedger>> CreatePurchaseRevertLedgers(TDbConnection& connection)
{
    // A copy: a factory that registers or unregisters a ledger does not upset the walk.
    const TPurchaseRevertLedgers entries = RevertLedgers();
    QList<std::shared_ptr<IPurchaseRevertLedger>> ledgers;
    // Ledgers are created in the order of registration, and a factory that returns null is left
    // out.
    for (const TPurchaseRevertLedgerEntry& entry : entries)
        if (auto ledger = entry.Factory(connection))
            ledgers.append(std::move(ledger));
    return ledgers;
}

// Field order and format matter only in that both sides of a comparison share them. A field that
// the ledgers depend on must be added here, or its change goes unnoticed. Trimming and upper case
// keep stray spaces, and letter case in codes, from counting as a change.
QString PurchaseLedgerSignature(const TPurchaseInvoice& invoice)
{
    TPurchaseInvoice h = invoice;
    NormalizePurchaseInvoice(h);
    TSignature s;
    s.Add(h.Rejected);
    s.Add(h.PreviousProgram);
    s.Add(int(h.Kind));
    s.Add(h.Number.trimmed());
    s.Add(h.CorrectedNumber.trimmed());
    s.Add(h.SupplierName.trimmed());
    s.Add(h.SupplierCountry.trimmed().toUpper());
    s.Add(h.SupplierTaxId.trimmed());
    s.Add(h.ContractorId);
    s.Add(h.IssueDate);
    s.Add(h.PurchaseDate);
    s.Add(h.ReceiptDate);
    s.Add(int(h.KsefMarker));
    s.Add(h.KsefNumber.trimmed().toUpper());
    s.Add(int(h.Document));
    s.Add(h.Import);
    s.Add(int(h.Transaction));
    s.Add(h.SplitPayment);
    s.Add(h.CurrencyCode.trimmed().toUpper());
    s.Add(h.ExchangeRate);
    s.Add(h.ExchangeRateDate);
    s.Add(h.TotalNet);
    s.Add(h.TotalVat);
    s.Add(h.TotalGross);
    s.Add(h.TotalVatPln);
    s.Add(h.DueDate);
    s.Add(int(h.PaymentForm));
    s.Add(h.VatDeductionPercent);
    const TPurchaseVatPeriod period = h.GetVatPeriod();
    // Year and month become one number: March 2024 gives 202403.
    s.Add(period.Year * 100 + period.Month);
    s.Add(int(h.CostKind));
    s.Add(h.VehicleId);
    s.Add(h.Description.trimmed());
    s.Add(h.ProjectId);

    for (const TPurchaseAmount& a : invoice.Amounts) {
        // The marker separates amount rows from the line rows marked "P" below. It has to be a
        // QString, since a bare literal would pick the bool overload and be written as "True".
        s.Add(QStringLiteral("K"));
        s.Add(a.Rate.trimmed());
        s.Add(a.Net);
        s.Add(a.Vat);
        s.Add(a.VatPln);
        s.Add(a.FixedAsset);
    }
    for (const TPurchaseLine& l : invoice.Lines) {
        s.Add(QStringLiteral("P"));
        s.Add(l.Position);
        s.Add(l.Name.trimmed());
        s.Add(l.Quantity);
        s.Add(l.UnitNetPrice);
        s.Add(l.Net);
        s.Add(l.Rate.trimmed());
        s.Add(l.Vat);
        s.Add(l.VatPln);
        s.Add(int(l.Use));
        s.Add(int(l.CostKind));
        s.Add(l.Capitalize);
        s.Add(l.AssetPosition);
        s.Add(l.OwnSettlement);
        s.Add(l.VatDeductionPercent);
        s.Add(l.VehicleId);
        s.Add(l.VatProportion);
        s.Add(l.ProjectId);
        s.Add(l.AccountNumber.trimmed());
        // Only the line's own parts are written. Parts read from the text depend on the name and
        // net, which are already in the signature, so a change there shows as well.
        for (const TPurchaseLinePart& p : l.Parts) {
            s.Add(int(p.Kind));
            s.Add(p.Net);
            s.Add(p.InsuredValue);
        }
    }
    return s.Text();
}

// Swapping the arguments gives the same answer, as only equality of the two texts counts.
bool PurchaseLedgerDataChanged(const TPurchaseInvoice& before, const TPurchaseInvoice& after)
{
    return PurchaseLedgerSignature(before) != PurchaseLedgerSignature(after);
}

} // namespace vendaro
