#pragma once
// All SQL of the VAT register: the entries (rejestr_vat) with one amount row
// per non-zero JPK field (rejestr_vat_kwota), the month locks read from the
// JPK_VAT files (rejestr_vat_jpk), migration module "EwidencjaVAT".
#include "tax/vatregister/VatBuyerStatus.h"
#include "tax/vatregister/VatRegisterTypes.h"

#include <QString>
#include <functional>
#include <memory>

namespace vendaro {

class TDbConnection;
class TDbQuery;
class TCompanyRepository;
struct TPurchaseInvoice;
class TVatRegisterSync;

// A sales invoice settled by the cash method: what the payments window and the
// payment hooks show and test.
struct TVatCashInvoice {
    int InvoiceId = 0;
    int CompanyId = 0;
    QString Number;
    QDate IssueDate;
    // The tax point (sale date, else end of the period, else issue date).
    QDate DeliveryDay;
    QString CurrencyCode;
    Money Gross;
    Money Paid;
    QString BuyerName;
    QString BuyerTaxId;
    QString BuyerCountry;
    // Delivery day + 180 days: a buyer not an active VAT payer on the delivery
    // day owes the unpaid rest in this day's month.
    QDate Day180;
    // The stored answer of the VAT list for the delivery day.
    bool StatusKnown = false;
    bool BuyerActive = false;
    QDate StatusCheckedAt;
    // "MM.yyyy" of the months with entries of this invoice.
    QStringList VatMonths;

    Money Rest() const { return Gross - Paid; }
};
using TVatCashInvoices = QList<TVatCashInvoice>;

inline const QString kVatRegisterMigrationModule = QStringLiteral("EwidencjaVAT");

// Registers the steps of "EwidencjaVAT" on the global migrator (after "Firmy").
void RegisterVatRegisterMigrations();
QString VatRegisterStepDescription(int version);
int VatRegisterSchemaVersionCount();

class TVatRegisterRepository {
public:
    explicit TVatRegisterRepository(TDbConnection* connection);
    ~TVatRegisterRepository();
    TVatRegisterRepository(const TVatRegisterRepository&) = delete;
    TVatRegisterRepository& operator=(const TVatRegisterRepository&) = delete;

    static bool IsSupportedProvider(const QString& providerName);
    TDbConnection& Connection() const { return *FConnection; }
    TCompanyRepository& Companies() const { return *FCompanies; }

    void CreateSchema();
    bool SchemaExists();

    // Normalises, validates, refuses a locked month, inserts (Id 0) or updates;
    // the entry and its amounts in one transaction (joining the caller's).
    void Save(TVatRegisterEntry& entry);
    // Nothing for a missing id; a locked month is refused.
    void Delete(int id);
    bool FindById(int id, TVatRegisterEntry& entry);
    TVatRegisterEntries GetEntries(int companyId, int year, int firstMonth, int lastMonth);

    // A free transfer of a fixed asset as an internal sales document (WEW) of
    // the date's month; answers the saved entry.
    TVatRegisterEntry AddFixedAssetSupply(int companyId, const QDate& date, const QString& documentNumber,
                                          const QString& description, const QString& rate, Money net, Money tax);

    // Bad debts (art. 89a): the decrease of an unpaid invoice and the increase
    // after its payment, both as manual sales entries.
    bool FindBadDebtCorrection(int companyId, const QString& documentNumber, const QDate& dueDay,
                               TVatRegisterEntry& entry);
    TVatRegisterEntries GetBadDebtCorrections(int companyId);
    // share: the unpaid part of the invoice's gross, above 0 and at most 1.
    TVatRegisterEntry AddBadDebtCorrection(int companyId, int invoiceId, int year, int month, const QDate& dueDate,
                                           double share);
    TVatRegisterEntry AddBadDebtIncrease(int companyId, const TVatRegisterEntry& decrease, int year, int month,
                                         const QDate& paymentDate, const TJpkAmounts& amounts);

    TVatPeriodLock PeriodLock(int companyId, int year, int month);
    static QString LockedMessage(TVatPeriodLock lock, int year, int month);
    static QString LockReason(TVatPeriodLock lock);

    // ---- imports: each brings one month in line in one transaction (adds,
    // updates, removes what no document gives now); manual entries, other
    // sources and entries corrected by hand stay. A locked month raises
    // EVatRegisterLocked with LockedMessage.
    TVatRegisterImportResult ImportSalesInvoices(int companyId, int year, int month);
    TVatRegisterImportResult ImportPurchaseInvoices(int companyId, int year, int month, bool cashMethod);
    // The daily fiscal reports of the month as RO entries, through the fiscal
    // register's slot; an empty result while nothing fills it.
    TVatRegisterImportResult ImportFiscalReports(int companyId, int year, int month);
    TVatRegisterImportResult ImportPurchaseDocument(int companyId, int purchaseId, int year, int month,
                                                    bool cashMethod);
    // The entries the approved purchase gives in the month, nothing stored.
    TVatRegisterEntries PurchaseDocumentEntries(int companyId, int purchaseId, int year, int month, bool cashMethod);
    // All stored entries of the purchase.
    TVatRegisterEntries PurchaseEntries(int companyId, int purchaseId);
    // The company's VAT settings on the month's first day put purchases under the cash method.
    bool PurchaseCashMethod(int companyId, int year, int month);

    // ---- the cash method of sales invoices
    bool FindCashInvoice(int invoiceId, TVatCashInvoice& invoice);
    // The company's issued cash-method invoices whose delivery day is in the year.
    TVatCashInvoices CashInvoices(int companyId, int year);
    // Recomputes the invoice's entries in all months; locked months are left
    // as they are, with a warning.
    void RefreshCashInvoice(TVatRegisterImportResult& result, int invoiceId);
    // Asks the VAT list again for the buyer's status on the delivery day and
    // keeps the answer; false with the reason when no answer came.
    bool CheckBuyerStatus(int invoiceId, QString& message);

    // Asks the VAT list for a buyer's status; empty: no registry (the status
    // stays unknown and counts as not active).
    std::shared_ptr<IVatBuyerStatusChecker> FBuyerStatusChecker;

private:
    friend class TVatRegisterSync;
    void CheckOpen(int companyId, int year, int month);
    TVatRegisterEntries ReadEntries(const QString& where, const std::function<void(TDbQuery&)>& bind,
                                    const QString& orderBy = {});
    // The stored entries of the month that came from one kind of source.
    TVatRegisterEntries MonthEntriesOf(int companyId, int year, int month, TVatRegisterSource source);
    TDbConnection* FConnection;
    std::unique_ptr<TCompanyRepository> FCompanies;
};

// The purchase revert ledger of the register ("EwidencjaVAT"): an entry of a
// locked month blocks the revert; otherwise the purchase's entries go.
void RegisterVatRegisterRevertLedger();

} // namespace vendaro
