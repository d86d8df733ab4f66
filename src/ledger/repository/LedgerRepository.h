#pragma once
// The one store of the KPiR and of the revenue record: every SQL of the
// ledger on one connection. The class is spread over several files by topic
// (entries, periods, ...), each adding its own operations to this class.
#include "ledger/accruals/CostAccrual.h"
#include "ledger/costtiming/CostTiming.h"
#include "ledger/model/LedgerModel.h"
#include "ledger/stocktaking/Inventory.h"
#include "masterdata/company/Company.h"
#include "platform/db/DbTypes.h"
#include "tax/opening/OpeningBalance.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <utility>

namespace vendaro {

class TCompanyRepository;
class TDbConnection;
class TDbField;
class TDbQuery;
class TOwnerRepository;
class TTaxSettingsRepository;
struct TTaxSettingsUnlock;
struct TLedgerPostingContext;
struct TLedgerPostResult;
struct TLedgerPurchaseUpdate;
struct TPurchaseInvoice;

// A change in a closed month, or a refused reopening.
VENDARO_EXCEPTION(ELedgerLocked, ELedgerError);

// The literal column list of every INSERT and UPDATE of an entry (every SELECT
// reads "id" and then these).
extern const QString kLedgerEntryColumns;

// Named parameters of a condition, in the order of the text.
using TLedgerSqlParams = QList<std::pair<QString, QVariant>>;

// "a, b" -> ":a, :b".
QString SqlParamList(const QString& columns);
// "a, b" -> "a = :a, b = :b".
QString SqlSetList(const QString& columns);
// The field's date and time; an invalid value for NULL.
QDateTime FieldDateOrZero(const TDbField& field);
// "03/2025".
QString LedgerMonthText(int year, int month);
// Trimmed, a..z upper-cased, without spaces: "fv 1/2025" -> "FV1/2025".
QString NormalizeDocumentNo(const QString& text);
// The entries of a document, found by its number or else by its KSeF number.
TLedgerEntryArray LedgerEntriesOfDocument(const TLedgerEntryArray& entries, const QString& documentNo,
                                          const QString& ksefNumber);
// The read of a year's months; inside a transaction on SQL Server the rows are
// locked until it ends, so a month cannot close between the check and the write.
QString LedgerPeriodsSql(bool lockForWrite);
// The INSERT that returns the new id, as InsertReturningId runs it.
QString LedgerInsertSql(const QString& table, const QString& columns, const QString& params, bool sqlServer);

// One invoice of the list of invoices settled by the cash method.
struct TLedgerCashInvoice {
    bool Sale = false;     // else a purchase
    int DocumentId = 0;
    QString DocumentNo;
    QDate IssueDate;
    QString Contractor;    // "name (tax id)"
    QString CurrencyCode;  // "PLN" for an invoice in złoty
    Money Due;             // in the invoice's currency
    Money Paid;            // up to the end of the listed year
    QString Payments;      // "dd.mm.yyyy: 1 230,00; ..."
    Money Amount;          // revenue or costs of the whole invoice, PLN
    Money InLedger;        // what its cash postings put into the ledger up to the year's end, PLN
    QDate Deadline;        // a sale's last day for its remaining revenue; null for a purchase

    Money Remaining() const { return Due - Paid; }
};
using TLedgerCashInvoiceArray = QList<TLedgerCashInvoice>;

// What the month posting compares of a stored entry of its month: the entry,
// its document and that document's fingerprint.
// With its place in book order, so that a run that wrote nothing into the
// month numbers the year without reading the month again.
struct TLedgerPostingKey {
    int Id = 0;
    TLedgerSource Source = lsManual;
    int SourceId = 0;
    QString SourceHash;
    QDate EventDate;
    int OrdinalNo = 0;
};
using TLedgerPostingKeyArray = QList<TLedgerPostingKey>;

class TLedgerRepository {
public:
    // Refuses no connection (EArgumentNilError) and a database kind other than
    // SQL Server or SQLite (ELedgerError).
    explicit TLedgerRepository(TDbConnection* connection);
    ~TLedgerRepository();
    TLedgerRepository(const TLedgerRepository&) = delete;
    TLedgerRepository& operator=(const TLedgerRepository&) = delete;
    static std::unique_ptr<TLedgerRepository> Create(TDbConnection* connection);

    static bool IsSupportedProvider(const QString& provider);

    TDbConnection& Connection() const { return *FConnection; }
    bool IsSqlServer() const { return FIsSqlServer; }

    bool SchemaExists();
    // The companies' and tax settings' tables, then "Ksiega".
    void CreateSchema();

    // ---- the kind of records of a year ----
    // False, with the reason, when the company keeps neither a KPiR nor a
    // revenue record that year (full books, no tax forms, forms that disagree).
    bool LedgerKindFor(int companyId, int year, TLedgerKind& kind, QString& message);
    // The lump-sum rate of the first owner taxed by lump sum that year, 0 when none.
    Money DefaultLumpSumRate(int companyId, int year);

    // ---- posting ----
    // What the posting sources need to know of the company's year; a missing
    // VAT setting appends its warning. Raises ELedgerError for a revenue record
    // without a lump-sum rate. The context reads through this repository's
    // connection and must not outlive the repository. By default every
    // question reads the registers anew; `oneRun` keeps the answers of a day
    // (VAT payer), a year (cash method) and a month (asset sales) for the
    // context's life, for a list or a posting that asks them of thousands of
    // documents while nothing they depend on changes.
    TLedgerPostingContext Context(int companyId, int year, TLedgerKind kind, QStringList& warnings,
                                  bool oneRun = false);

    // ---- month posting ----
    // Rebuilds the month's entries from every source in one transaction; a
    // second run over unchanged documents writes nothing. Refusals (missing
    // company, no ledger that year, a closed month) come before any write.
    TLedgerPostResult Post(int companyId, int year, int month, const QString& login);
    // December of the year and January of the next posted again where they
    // were posted before; one line per month tried, joined by CR LF.
    QString PostCostAccrualMonths(int companyId, int year, const QString& login);
    // Whether a bill paid in the month carries payer contributions.
    bool MonthHasBillContributions(int companyId, int year, int month);

    // ---- one purchase invoice (KPiR only) ----
    // The stored entries of the invoice and of its payments, in book order;
    // empty for an id not above 0 or without the ledger tables.
    TLedgerEntryArray PurchaseEntries(int companyId, int purchaseId);
    // The entries the invoice would post now, in book order; nothing is written.
    TLedgerEntryArray PurchasePostings(const TPurchaseInvoice& invoice);
    // The month posting for this one document: its entries inserted, rewritten
    // in place or removed in one transaction, the touched years renumbered.
    // ELedgerLocked for a change in a closed month, before anything is written.
    TLedgerPostResult PostPurchase(const TPurchaseInvoice& invoice, const QString& login);
    // Takes the invoice's entries out (un-approval, deletion) and gives them;
    // nothing is removed when one lies in a closed month (ELedgerLocked).
    TLedgerEntryArray RemovePurchaseEntries(int companyId, int purchaseId);
    // Cash-method entries with the invoice's number whose payment no longer
    // exists, of the same supplier.
    TLedgerEntryArray PurchaseOrphanCashEntries(const TPurchaseInvoice& invoice);
    // The months (MonthKey) in which the invoice has or may get entries, ascending.
    QList<int> PurchaseCandidateMonths(const TPurchaseInvoice& invoice, const TLedgerEntryArray& stored);
    // The first closed KPiR month holding an entry of the invoice; zeros and false when none.
    bool PurchaseClosedMonth(int companyId, int purchaseId, int& closedYear, int& closedMonth);
    // The update of the invoice's one KPiR entry (its own or a manual one with
    // its number), or in Message why there is none; nothing is written.
    TLedgerPurchaseUpdate PreparePurchaseUpdate(const TPurchaseInvoice& invoice);
    // Writes what was prepared; on return Entry and Updated hold the entry as
    // saved. ELedgerError when nothing can be applied, ELedgerLocked for a
    // month closed since.
    void ApplyPurchaseUpdate(TLedgerPurchaseUpdate& update, const QString& login);

    // ---- entries ----
    // With their rates, in book order.
    TLedgerEntryArray GetEntries(int companyId, TLedgerKind kind, int year, int firstMonth, int lastMonth);
    // Book entries of the year with other revenue not written by the register
    // of other revenues, in book order.
    TLedgerEntryArray ManualOtherRevenues(int companyId, int year);
    // By id only, whatever the company.
    bool FindEntry(int id, TLedgerEntry& entry);
    // A manual entry stored, or the free fields of a posted one corrected; the
    // year renumbered. On return the entry is the row as stored; a refusal
    // leaves it as it was.
    void SaveEntry(TLedgerEntry& entry, const QString& login);
    // A manual entry; a missing id does nothing.
    void DeleteEntry(int id);
    // An entry whatever its source (data import, corrections).
    void DeleteDocumentEntry(int id);

    // ---- months ----
    // The rows of the year by month; months without a row are absent.
    TLedgerPeriodArray GetPeriods(int companyId, TLedgerKind kind, int year);
    bool IsClosed(int companyId, TLedgerKind kind, int year, int month);
    // Months close in order; a closed month stays as it is.
    void ClosePeriod(int companyId, int year, int month, const QString& login);
    // An administrator with a reason reopens the month and every later closed
    // one; the number of months reopened. The login and the administrator flag
    // come from the logged-in user.
    int ReopenPeriod(int companyId, int year, int month, const TTaxSettingsUnlock& unlock);

    // ---- questions about the ledger ----
    // The company's opening state, only when it belongs to that year; else cleared and false.
    bool FindOpening(int companyId, int year, TLedgerOpening& opening);
    // The opening state as totals (the rates for a revenue record); empty without one.
    TLedgerTotals OpeningTotals(int companyId, TLedgerKind kind, int year);
    // Month 1..toMonth, the running totals starting from the opening state.
    TLedgerMonthSummaryArray Summary(int companyId, TLedgerKind kind, int year, int toMonth);
    TPartnerContributionMode PartnerContributionMode(int companyId);
    void SetPartnerContributionMode(int companyId, TPartnerContributionMode mode, const QString& login);
    // Exactly one owner, whose income-tax settings of the year choose the cash method.
    bool CashMethodIn(int companyId, int year);
    // At least one owner, and every owner keeps costs by the accrual method that year.
    bool MemorialCostsIn(int companyId, int year);
    // The month's row names who posted it.
    bool WasPosted(int companyId, TLedgerKind kind, int year, int month);
    // The sales or purchase invoice behind a posted entry; 0 for any other.
    int DocumentIdOf(const TLedgerEntry& entry);
    // The issued invoices correcting the given ones, directly or through
    // other corrections (up to 50 levels).
    QList<int> CorrectionsOf(const QList<int>& invoiceIds);
    // Generates the month's depreciation in the fixed-asset register; its
    // differences or its refusal as one warning, else nothing.
    QStringList PrepareDepreciation(int companyId, int year, int month);
    // The months from January (or the transition month) to toMonth with
    // deductible depreciation not yet posted.
    QList<int> DepreciationOutsideLedger(int companyId, int year, int toMonth);
    // The invoices of the year and the two before it settled by the cash
    // method, with their payments up to the year's end and what the ledger holds of them.
    TLedgerCashInvoiceArray CashInvoices(int companyId, int year);
    // The KPiR income from January to toMonth: the opening state added, the
    // inventory difference only when a sheet closes that month.
    // ELedgerError for a month outside 1..12.
    TLedgerIncome Income(int companyId, int year, int toMonth);
    // The same from the book's entries of January to toMonth the caller has
    // read already (a year's file reads its entries once).
    TLedgerIncome Income(int companyId, int year, int toMonth, const TLedgerEntryArray& entries);
    // The incidental-costs index of the KPiR from January to toMonth, the
    // opening state included.
    Money IncidentalIndex(int companyId, int year, int toMonth);

    // ---- stocktaking sheets ----
    // With their lines, newest day first, then highest id first.
    TInventoryArray GetInventories(int companyId);
    // False with a cleared record when there is no such sheet.
    bool FindInventory(int id, TInventory& inventory);
    // Stores the sheet with its lines (written anew) and its KPiR entry in one
    // transaction; the record comes back with its ids, version and audit fields.
    void SaveInventory(TInventory& inventory, const QString& login);
    // Only the times of the count of a saved sheet: no month is guarded and
    // the entry stays; the record comes back reloaded.
    void SaveInventoryCountTimes(TInventory& inventory, const QString& login);
    // The sheet, its lines and its entry; a missing sheet does nothing.
    void DeleteInventory(int id);

    // ---- cost accruals of a year end ----
    // By id; empty without the table.
    TCostAccrualArray GetCostAccruals(int companyId, int year);
    // False with a cleared record when there is none.
    bool FindCostAccrual(int id, TCostAccrual& accrual);
    // Only in a KPiR year of the memorial method, with December of the year and
    // January of the next open (tested and written in one transaction). The
    // ledger follows when the two months are posted again.
    void SaveCostAccrual(TCostAccrual& accrual, const QString& login);
    // The accrual and its two entries.
    void DeleteCostAccrual(int id);
    // Raises ELedgerLocked for a closed December of the year or January of the next.
    void RequireAccrualMonthsOpen(const TCostAccrual& accrual, int year);

    // ---- cost days of payroll costs ----
    // The payer's contributions of the wage month: true when they can be
    // posted, with the day and the note; false with the waiting text while
    // the DRA is not fully paid (or the company's transfers not all sent).
    bool DraCostDate(int companyId, int year, int month, const QDate& defaultDay, const QString& caption,
                     Money contributions, TLedgerCostDay& result);
    // The same with the company and its owners already read (the month
    // posting asks it for every payroll of a month).
    bool DraCostDate(const TCompany& company, const QList<TOwner>& owners, int year, int month, const QDate& defaultDay,
                     const QString& caption, Money contributions, TLedgerCostDay& result);
    // The employer's PPK payments of the payroll, likewise by the PPK transfers.
    bool PpkCostDate(int companyId, const TPayrollLedgerEntry& payroll, TLedgerCostDay& result);
    // The closed KPiR month a bill's or payroll's costs would go to, asked
    // before it is approved; false (and zeros) when none.
    bool ContractBillClosedCostMonth(const TContractLedgerBill& bill, int& closedYear, int& closedMonth);
    bool PayrollClosedCostMonth(const TPayrollLedgerEntry& payroll, int& closedYear, int& closedMonth);
    // The closed KPiR month holding an entry already posted from the bill or payroll.
    bool ContractBillClosedMonth(const TContractLedgerBill& bill, int& closedYear, int& closedMonth);
    bool PayrollClosedMonth(int companyId, int payrollId, int& closedYear, int& closedMonth);

    // ---- shared by the operations of the class ----
    // The repository's today: the set day, else the clock's.
    QDate Today() const;
    void SetToday(const QDate& day) { FToday = day; }
    TOwnerRepository& Owners() const;
    TTaxSettingsRepository& TaxSettings() const { return *FTaxSettings; }
    TCompanyRepository& Companies() const { return *FCompanies; }

    std::unique_ptr<TDbQuery> NewQuery(const QString& sql) const;
    int InsertReturningId(const QString& table, const QString& columns, const QString& params,
                          const std::function<void(TDbQuery&)>& setParams);
    // Joins the caller's open transaction, else runs `work` in one of its own
    // (BEGIN IMMEDIATE on SQLite), rolled back on failure.
    void InTransaction(const std::function<void()>& work);
    // The company of a write; refuses a missing company and one that keeps
    // revenue records without settlements with the tax office.
    TCompany LoadCompany(int companyId);

    TLedgerEntryArray QueryEntries(const QString& where, const TLedgerSqlParams& params);
    // The entry of the query's current row, without rates.
    static TLedgerEntry ReadEntry(const TDbQuery& query);
    // The rates of the revenue-record entries, read by one query with the same condition.
    void LoadRates(TLedgerEntryArray& entries, const QString& where, const TLedgerSqlParams& params);
    static void SetEntryParams(TDbQuery& query, const TLedgerEntry& entry);
    void InsertEntry(TLedgerEntry& entry, const QString& login);
    // Many new entries in their order; each comes back as stored, with its id.
    void InsertEntries(TLedgerEntryArray& entries, const QString& login);
    void UpdateEntry(const TLedgerEntry& entry, const QString& login);
    // The entry's rate rows written anew.
    void WriteRates(const TLedgerEntry& entry);
    // The rate rows of an entry that has none yet (revenue record only).
    void InsertRates(const TLedgerEntry& entry);
    void DeleteEntryRows(int id);
    bool FindSourceEntry(int companyId, TLedgerKind kind, TLedgerSource source, int sourceId, TLedgerEntry& entry);
    // The posting's view of stored entries: their id, company, kind, place,
    // dates, source, fingerprint, hand correction, creation, asset-sale flag
    // and rates; no texts or amounts. Unsorted.
    TLedgerEntryArray QueryPostingEntries(const QString& where, const TLedgerSqlParams& params);
    // The keys of every entry of the month, unsorted.
    TLedgerPostingKeyArray PostingKeysOfMonth(int companyId, TLedgerKind kind, int year, int month);
    // The posting's view of the entries with these ids, unsorted.
    TLedgerEntryArray PostingEntriesByIds(const QList<int>& ids);
    // The entries of many documents at once so, by (source code, source id).
    QHash<std::pair<int, int>, TLedgerEntry> FindSourceEntries(int companyId, TLedgerKind kind,
                                                               const QList<std::pair<TLedgerSource, int>>& keys);
    TLedgerEntryArray ManualEntriesOfYears(int companyId, TLedgerKind kind, int firstYear, int lastYear);

    // Raises ELedgerLocked for a closed month. Writers call it before their
    // transaction and again inside it.
    void RequireOpenMonth(int companyId, TLedgerKind kind, int year, int month);
    // Makes sure the month's row exists, then runs "UPDATE ksiega_okres SET " + setClause for it.
    void SetPeriodFields(int companyId, TLedgerKind kind, int year, int month, const QString& setClause,
                         const std::function<void(TDbQuery&)>& setParams);
    // The numbers of the open months follow those of the closed ones, in book order.
    void RenumberEntries(int companyId, TLedgerKind kind, int year);
    // The same, counting in entries about to be inserted into the year's open
    // months (in their insert order): their numbers are set, so that the
    // renumbering after their insert has nothing left to write.
    void NumberYearWith(int companyId, TLedgerKind kind, int year, TLedgerEntryArray& fresh);
    // RenumberEntries for a year whose month holds exactly the entries of
    // monthKeys as stored: only the other months are read.
    void RenumberEntriesWithMonth(int companyId, TLedgerKind kind, int year, int month,
                                  const TLedgerPostingKeyArray& monthKeys);
    bool LedgerTablesExist();
    bool ClosedBookMonth(int companyId, int year, int month, int& closedYear, int& closedMonth);
    // The first closed KPiR month holding an entry of one of the sources with that id.
    bool ClosedSourceMonth(int companyId, const QList<TLedgerSource>& sources, int sourceId, int& closedYear,
                           int& closedMonth);

private:
    // The kind the company keeps in the year; ELedgerError when none.
    TLedgerKind RequireLedgerKind(int companyId, int year);
    // The sheet of the header query's current row, without its lines.
    static TInventory ReadInventory(const TDbQuery& query);
    static TCostAccrual ReadCostAccrual(const TDbQuery& query);
    // Writes, moves or leaves out the KPiR entry of a saved sheet.
    void PostInventoryEntry(const TInventory& inventory, const QString& login);
    // The year's numbering; with known, the month knownMonth is taken from it instead of read.
    void NumberYear(int companyId, TLedgerKind kind, int year, TLedgerEntryArray& fresh, int knownMonth,
                    const TLedgerPostingKeyArray* known);

    TDbConnection* FConnection;
    std::unique_ptr<TCompanyRepository> FCompanies;
    std::unique_ptr<TTaxSettingsRepository> FTaxSettings;
    QDate FToday;
    bool FIsSqlServer = false;
};

} // namespace vendaro
