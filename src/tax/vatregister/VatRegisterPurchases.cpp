// The purchase side of the register's imports: approved purchases in their
// VAT period (by their payments under the cash method), the sales entry of
// self-assessed VAT in its own period, one purchase at a time, the fiscal
// reports' slot, and the revert ledger that lets a purchase's entries go.
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbParams.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "purchases/invoices/PurchaseLinks.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "tax/vatregister/VatCashMethod.h"
#include "tax/vatregister/VatCompanyData.h"
#include "tax/vatregister/VatRegisterRepository.h"
#include "tax/vatregister/VatRegisterRows.h"
#include "tax/vatregister/VatRegisterSlots.h"
#include "tax/vatregister/VatRegisterSync.h"

#include <QSet>

namespace vendaro {

namespace {

// A period with year 0, meaning none is set, matches no real month.
bool InMonth(const TPurchaseVatPeriod& p, int year, int month) { return p.Year == year && p.Month == month; }

// Fills the header shared by the purchase entry and the self-assessed sales entry; the amounts are
// left to the caller.
TVatRegisterEntry PurchaseEntryBase(const TPurchaseInvoice& inv, TVatRegisterKind kind, int year, int month)
{
    TVatRegisterEntry e = NewVatRegisterEntry(inv.CompanyId, kind, year, month);
    e.Source = vrsPurchaseInvoice;
    e.PurchaseId = inv.Id;
    e.DocumentNumber = inv.Number;
    e.IssueDate = inv.IssueDate;
    e.CounterpartyCountry = inv.SupplierCountry;
    e.CounterpartyTaxId = inv.SupplierTaxId;
    // A blank supplier name is replaced by "brak", so the entry does not go out with an empty
    // name.
    e.CounterpartyName = inv.SupplierName.trimmed().isEmpty() ? QStringLiteral("brak") : inv.SupplierName;
    e.KsefMarker = inv.KsefMarker;
    e.KsefNumber = inv.KsefNumber;
    // A KSeF document still without its number is an offline one.
    if (e.KsefMarker == jkmKsefNumber && e.KsefNumber.trimmed().isEmpty())
        e.KsefMarker = jkmOffline;
    // Receipt date, purchase document type and import flag describe the deduction side, so the
    // sales entry of self-assessed VAT keeps its defaults.
    if (kind == vrkPurchase) {
        e.ReceiptDate = inv.ReceiptDate;
        e.PurchaseDocument = inv.Document;
        e.Import = inv.Import;
    }
    return e;
}

// The purchase entry with the full amounts, the proportion lines' full VAT and percent.
TVatRegisterEntry FullPurchaseEntry(const TPurchaseInvoice& inv, int year, int month)
{
    TVatRegisterEntry e = PurchaseEntryBase(inv, vrkPurchase, year, month);
    e.Amounts = inv.JpkPurchaseAmounts();
    // Adds up the VAT of the proportion lines before the percent is applied, as the annual
    // correction needs the full VAT. Lines with VAT of 230.00 and 46.00 give 276.00.
    for (int i = 0; i < inv.Lines.size(); ++i) {
        if (!inv.LineVatProportion(i) || !inv.Lines[i].HasPositiveRate())
            continue;
        // The register is kept in złoty, so a foreign currency invoice contributes its converted
        // VAT.
        e.ProportionVat += inv.IsForeignCurrency() ? inv.Lines[i].VatPln : inv.Lines[i].Vat;
        // The entry holds a single percent, so with several proportion lines the last one's stays.
        e.Proportion = inv.LineVatDeductionPercent(i);
    }
    return e;
}

// The entries one approved purchase gives in the month.
TVatRegisterEntries EntriesOfPurchase(TPurchaseRepository& purchases, const TPurchaseInvoice& inv, int year,
                                      int month, bool cashMethod)
{
    TVatRegisterEntries entries;
    // Purchases that are not approved, were rejected or come from the previous program give an
    // empty list, which the imports then compare with what is stored.
    if (inv.State != pstApproved || inv.Rejected || inv.PreviousProgram)
        return entries;
    if (inv.CashMethodApplies(cashMethod)) {
        TVatRegisterEntry full = FullPurchaseEntry(inv, year, month);
        // The proportion lines' VAT shares the payments like the amounts: it
        // rides in a sales field, which a purchase entry never uses.
        TJpkAmounts amounts = full.Amounts;
        amounts.SetValue(jf10, full.ProportionVat);
        TVatCashPayments payments;
        // All payments of the purchase go into the split, not just those of the month; the loop
        // below picks the month's shares.
        for (const TPurchasePayment& p : purchases.GetPayments(inv.Id))
            payments.append({p.PaymentDate, p.Amount});
        // Without a default VAT period a null date is passed, meaning there is no earliest day to
        // give.
        const QDate earliest = inv.DefaultVatPeriod().Year != 0 ? inv.DefaultVatPeriod().FirstDay() : QDate();
        // Two payments in the same month may give two entries, each with its own payment date.
        for (const TVatCashShare& share : CashMethodShares(amounts, inv.TotalGross, payments, {}, earliest)) {
            if (share.Year != year || share.Month != month)
                continue;
            TVatRegisterEntry e = full;
            e.Amounts = share.Amounts;
            // The proportion VAT's share has to be read back before the field is cleared; left in
            // place, it would count as an exempt sale in a purchase entry.
            e.ProportionVat = e.Amounts.GetValue(jf10);
            e.Amounts.SetValue(jf10, Money());
            e.CashMethod = true;
            e.PaymentDate = share.PaymentDate;
            entries.append(e);
        }
    } else if (InMonth(inv.GetVatPeriod(), year, month)) {
        TVatRegisterEntry e = FullPurchaseEntry(inv, year, month);
        // An entry without amounts is still kept when it has proportion VAT. With a preliminary
        // percent of 0 and a final one of 60, full VAT of 1000.00 needs a correction of 600.00,
        // which would be lost if the entry were dropped.
        if (!e.Amounts.IsEmpty() || !e.ProportionVat.IsZero())
            entries.append(e);
    }
    // Stands outside the branches above because output tax has its own period, whatever the method
    // of deduction. One purchase can therefore give its sales entry in one month and its purchase
    // entry in another, or both in the same month.
    if (IsSelfAssessedTransaction(inv.Transaction) && InMonth(inv.OutputTaxPeriod(), year, month)) {
        TVatRegisterEntry e = PurchaseEntryBase(inv, vrkSales, year, month);
        e.Amounts = inv.JpkOutputTaxAmounts();
        if (!e.Amounts.IsEmpty())
            entries.append(e);
    }
    return entries;
}

} // namespace

// Reads the setting valid on the first day of the month; when no settings are found the answer is
// false.
bool TVatRegisterRepository::PurchaseCashMethod(int companyId, int year, int month)
{
    TVatSettings settings;
    return CompanyVatData(*FConnection)->FindVatAt(companyId, QDate(year, month, 1), settings) && settings.CashMethod;
}

// Computes the entries without writing them; ImportPurchaseDocument stores the result. A missing
// table, an unknown purchase or an id that is not positive gives an empty list, not an error.
TVatRegisterEntries TVatRegisterRepository::PurchaseDocumentEntries(int companyId, int purchaseId, int year,
                                                                    int month, bool cashMethod)
{
    if (purchaseId <= 0 || !TableExists(*FConnection, QStringLiteral("faktura_zakupu")))
        return {};
    TPurchaseRepository purchases(FConnection, companyId);
    TPurchaseInvoice inv;
    if (!purchases.FindById(purchaseId, inv))
        return {};
    return EntriesOfPurchase(purchases, inv, year, month, cashMethod);
}

// Returns the purchase's entries from all periods and of both kinds, since cash method payments
// and self-assessed VAT can spread them over several months.
TVatRegisterEntries TVatRegisterRepository::PurchaseEntries(int companyId, int purchaseId)
{
    if (purchaseId <= 0 || !SchemaExists())
        return {};
    return ReadEntries(
        QStringLiteral("id_firma = :id_firma AND id_faktura_zakupu = :id"),
        [&](TDbQuery& q) {
            SetParamId(q, u"id_firma", companyId);
            SetParamId(q, u"id", purchaseId);
        },
        QStringLiteral("rok, miesiac, rodzaj, id"));
}

// Works out the whole month anew from the purchases, then hands it to the sync together with the
// stored entries. Three sources are read: purchases of the VAT period, of the output tax period,
// and those paid in the month.
TVatRegisterImportResult TVatRegisterRepository::ImportPurchaseInvoices(int companyId, int year, int month,
                                                                       bool cashMethod)
{
    CreateSchema();
    TVatRegisterImportResult result;
    const QDate from(year, month, 1);
    // A month such as 13 makes the date invalid and is refused before the transaction starts.
    if (!from.isValid())
        throw EVatRegisterError(Format("Niepoprawny okres ewidencji: %.2d.%d.", month, year));
    RunInTransaction(*FConnection, [&] {
        CheckOpen(companyId, year, month);
        TVatRegisterEntries desired;
        if (TableExists(*FConnection, QStringLiteral("faktura_zakupu"))) {
            TPurchaseRepository purchases(FConnection, companyId);
            // A purchase can turn up in more than one source, while EntriesOfPurchase already
            // gives all its entries for the month; without this set they would be added twice.
            QSet<int> done;
            auto take = [&](const TPurchaseInvoice& inv) {
                if (done.contains(inv.Id))
                    return;
                done.insert(inv.Id);
                desired += EntriesOfPurchase(purchases, inv, year, month, cashMethod);
            };
            for (const TPurchaseInvoice& inv : purchases.GetForVatPeriod(year, month))
                take(inv);
            for (const TPurchaseInvoice& inv : purchases.GetForOutputTaxPeriod(year, month))
                take(inv);
            // Under the cash method a deduction follows the payments of the month.
            QList<int> paid;
            // Several payments of one purchase put its id on the list once, and purchases already
            // taken are left out.
            for (const TPurchasePayment& p : purchases.GetPaymentsInPeriod(from, from.addMonths(1)))
                if (!done.contains(p.PurchaseId) && !paid.contains(p.PurchaseId))
                    paid << p.PurchaseId;
            // A purchase outside the cash method may be loaded here too, but it adds nothing: its
            // periods are other months, or it would have been taken above.
            for (int id : paid) {
                TPurchaseInvoice inv;
                if (purchases.FindById(id, inv))
                    take(inv);
            }
        }
        // Limited to entries whose source is a purchase invoice, so entries added by hand in the
        // month do not take part in the comparison. If the purchase table is missing, the desired
        // list is empty and the comparison still runs.
        const TVatRegisterEntries stored = MonthEntriesOf(companyId, year, month, vrsPurchaseInvoice);
        TVatRegisterSync(*FConnection, result).Apply(stored, desired);
    });
    // Purchases give skipped texts only.
    result.Warnings.clear();
    return result;
}

// The same import narrowed to one purchase and one month. Unlike the monthly import, it leaves the
// warnings in the result.
TVatRegisterImportResult TVatRegisterRepository::ImportPurchaseDocument(int companyId, int purchaseId, int year,
                                                                       int month, bool cashMethod)
{
    if (purchaseId <= 0)
        throw EVatRegisterError(QStringLiteral("Wczytanie dokumentu zakupu do ewidencji VAT wymaga dokumentu."));
    CreateSchema();
    TVatRegisterImportResult result;
    RunInTransaction(*FConnection, [&] {
        CheckOpen(companyId, year, month);
        const TVatRegisterEntries desired = PurchaseDocumentEntries(companyId, purchaseId, year, month, cashMethod);
        // The stored side must cover exactly the same purchase and month as the desired side; a
        // wider condition would set other purchases' entries against a list that does not contain
        // them.
        const TVatRegisterEntries stored = ReadEntries(
            QStringLiteral("id_firma = :id_firma AND id_faktura_zakupu = :id AND rok = :rok AND miesiac = :miesiac"),
            [&](TDbQuery& q) {
                SetParamId(q, u"id_firma", companyId);
                SetParamId(q, u"id", purchaseId);
                SetParamInteger(q, u"rok", year);
                SetParamInteger(q, u"miesiac", month);
            });
        TVatRegisterSync(*FConnection, result).Apply(stored, desired);
    });
    return result;
}

TVatRegisterImportResult TVatRegisterRepository::ImportFiscalReports(int companyId, int year, int month)
{
    TVatRegisterImportResult result;
    // The reports come from a registered provider; without one the result is empty and the schema
    // is not even created.
    const TVatFiscalReportEntries& reports = Provider<VatFiscalReportsProvider>();
    if (!reports)
        return result;
    CreateSchema();
    RunInTransaction(*FConnection, [&] {
        CheckOpen(companyId, year, month);
        TVatRegisterEntries desired = reports(*FConnection, companyId, year, month);
        // Company, period and source are set here whatever the provider filled in, so the entries
        // match the slot that MonthEntriesOf reads below. With another source, the next import
        // would not find them among the stored ones.
        for (TVatRegisterEntry& e : desired) {
            e.CompanyId = companyId;
            e.Year = year;
            e.Month = month;
            e.Source = vrsFiscalReport;
        }
        const TVatRegisterEntries stored = MonthEntriesOf(companyId, year, month, vrsFiscalReport);
        TVatRegisterSync(*FConnection, result).Apply(stored, desired);
    });
    return result;
}

// ---- the revert ledger -------------------------------------------------------------------------------

namespace {

// Connects the register to the reverting of a purchase: Blocker reports what stands in the way,
// Remove deletes the entries. Both find them through PurchaseEntries, so they cover the same set.
class TVatRegisterRevertLedger final : public IPurchaseRevertLedger {
public:
    explicit TVatRegisterRevertLedger(TDbConnection& connection) : FRegister(&connection) {}

    QString Blocker(const TPurchaseInvoice& invoice) override
    {
        // Each entry's own period is checked, as one purchase may have entries in several months.
        // The first locked one supplies the message; an empty text means nothing blocks the
        // revert.
        for (const TVatRegisterEntry& e : FRegister.PurchaseEntries(invoice.CompanyId, invoice.Id)) {
            const TVatPeriodLock lock = FRegister.PeriodLock(e.CompanyId, e.Year, e.Month);
            if (lock != vplOpen)
                return TVatRegisterRepository::LockedMessage(lock, e.Year, e.Month);
        }
        return {};
    }

    QStringList Remove(const TPurchaseInvoice& invoice, const QString& /*userName*/) override
    {
        // Read before the deletion because the message needs their count afterwards.
        const TVatRegisterEntries entries = FRegister.PurchaseEntries(invoice.CompanyId, invoice.Id);
        // One transaction for all entries, so a failure midway does not leave the purchase partly
        // in the register.
        RunInTransaction(FRegister.Connection(), [&] {
            for (const TVatRegisterEntry& e : entries)
                FRegister.Delete(e.Id);
        });
        if (entries.isEmpty())
            return {};
        return {Format("Ewidencja VAT: usunięto wpisy faktury %s (%d).", invoice.Number, int(entries.size()))};
    }

private:
    TVatRegisterRepository FRegister;
};

} // namespace

void RegisterVatRegisterRevertLedger()
{
    RegisterPurchaseRevertLedger(QStringLiteral("EwidencjaVAT"), [](TDbConnection& connection)
                                     -> std::shared_ptr<IPurchaseRevertLedger> {
        // On a database the register does not support, the factory returns no ledger instead of
        // one whose queries could not run.
        if (!TVatRegisterRepository::IsSupportedProvider(ConnectionProviderName(connection)))
            return nullptr;
        // Each call creates a ledger with its own repository over the given connection, which must
        // outlive it.
        return std::make_shared<TVatRegisterRevertLedger>(connection);
    });
}

} // namespace vendaro
