#pragma once
// All SQL of the purchase invoices of one company: the whole invoice saved in
// one transaction (optimistic version, duplicate check), deletion and the
// single-purpose updates with their refusals, the list and the selections that
// the VAT register, KPiR, projects and the KSeF inbox read, and the child data
// changed one at a time (payments, attachments, the received FA(3) file).
// Changes of approved purchases are reported to the corrections module through
// its hook; a failing hook leaves a note, never a failed operation.
//
// A repository serves one window or one service on one thread; background work
// builds its own on its own connection.
#include "core/Providers.h"
#include "purchases/invoices/Purchase.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace vendaro {

class TDbConnection;
class TDbQuery;
class TCompanyRepository;

// A save lost the race against another window or workstation.
VENDARO_EXCEPTION(EPurchaseConflict, EPurchaseError);

// A row of the purchase list window: the columns it shows and what its
// buttons test; the window reads the whole invoice by id when it acts on one.
struct TPurchaseListItem {
    int Id = 0;
    TPurchaseState State = pstToCheck;
    bool Rejected = false;
    bool PreviousProgram = false;
    QString Number;
    QString SupplierName;
    QString SupplierTaxId;
    QDate IssueDate;
    bool HasKsefNumber = false; // the list shows whether there is one, not the number
    QString CurrencyCode;
    Money TotalNet;
    Money TotalVat;
    Money TotalGross;
    Money PaidAmount;

    bool operator==(const TPurchaseListItem&) const = default;
    // The caption of TPurchaseInvoice::StatusCaption.
    QString StatusCaption() const;
};
} // namespace vendaro
// Its members move as bytes: a growing list of many thousand rows copies memory, not rows.
Q_DECLARE_TYPEINFO(vendaro::TPurchaseListItem, Q_RELOCATABLE_TYPE);
namespace vendaro {
using TPurchaseListItems = QList<TPurchaseListItem>;
using TPurchaseRowFunc = std::function<bool(TPurchaseListItem&& item)>;

// The filter of the purchase list.
struct TPurchaseListFilter {
    QDate DateFrom;         // first issue day; null: open
    QDate DateTo;           // last issue day, whole; null: open
    QString Text;           // number, supplier name or tax id contains it; blank: any
    int StateCode = 0;      // 1 to check, 2 approved, 0 any
    bool IncludeRejected = false;
};

// A product linked to a line of an earlier purchase of the same supplier.
struct TPurchaseProductLink {
    QString Name;
    QString Code;
    int ProductId = 0;
    bool operator==(const TPurchaseProductLink&) const = default;
};
using TPurchaseProductLinks = QList<TPurchaseProductLink>;

// Told about every saved invoice and whether it was new; filled by the
// contractor-check module while it runs. Whatever it raises is swallowed.
using TPurchaseSavedHook = std::function<void(const TPurchaseInvoice& invoice, bool isNew)>;
using PurchaseSavedHookProvider = TProviderKey<TPurchaseSavedHook, "PurchaseSavedHook">;
void SetPurchaseSavedHook(TPurchaseSavedHook hook);
void ClearPurchaseSavedHook();
const TPurchaseSavedHook& PurchaseSavedHook();

// Reads the lines of a purchase from its received FA(3) file; filled by the
// KSeF inbox. Empty: an invoice stored as amounts gets no lines from its file.
using TPurchaseXmlLineReader = std::function<TPurchaseLines(const QString& xml, const TPurchaseInvoice& invoice)>;
using PurchaseXmlLineReaderProvider = TProviderKey<TPurchaseXmlLineReader, "PurchaseXmlLineReader">;
void SetPurchaseXmlLineReader(TPurchaseXmlLineReader reader);
void ClearPurchaseXmlLineReader();
const TPurchaseXmlLineReader& PurchaseXmlLineReader();

// An attachment may hold at most this many bytes (10 MB).
inline constexpr qint64 kPurchaseAttachmentMaxBytes = 10 * 1048576;

class TPurchaseRepository {
public:
    // Refuses a missing connection (EArgumentNilError), a database kind other
    // than SQL Server or SQLite and a company id below 1 (EPurchaseError).
    TPurchaseRepository(TDbConnection* connection, int companyId);
    TPurchaseRepository(TDbConnection& connection, int companyId);
    ~TPurchaseRepository();
    TPurchaseRepository(const TPurchaseRepository&) = delete;
    TPurchaseRepository& operator=(const TPurchaseRepository&) = delete;

    // "SQL Server" and "SQLite", letter case ignored.
    static bool IsSupportedProvider(const QString& provider);

    TDbConnection& Connection() const { return FConnection; }
    int CompanyId() const { return FCompanyId; }
    TCompanyRepository& Companies() const { return *FCompanies; }
    // What the corrections module answered during the last operation that clears them.
    const QStringList& CorrectionNotes() const { return FCorrectionNotes; }
    // Whether changes of approved purchases go to the corrections module (on by default).
    bool NotifyChanges() const { return FNotifyChanges; }
    void SetNotifyChanges(bool value) { FNotifyChanges = value; }

    // The five tables a reader needs exist.
    bool SchemaExists();
    // "Firmy", "Kontrahenci", "Pojazdy", "Zakupy", "ZakupyKsiegi".
    void CreateSchema();

    // --- saving --------------------------------------------------------------------
    // Normalises and validates a copy, refuses a duplicate, a lost version race
    // (EPurchaseConflict) and a changed project of a re-invoiced purchase, then
    // writes header, amounts, lines and parts in one transaction (joining the
    // caller's). On success the record becomes the invoice as stored; on
    // failure it stays as it was.
    void Save(TPurchaseInvoice& invoice, const QString& user);
    // Refused for an approved invoice, one with payments, in the VAT register,
    // re-invoiced in a project or with a fixed-asset card.
    void Delete(int id);
    void SetContractor(int invoiceId, int contractorId, const QString& user);
    void SetRejected(int invoiceId, bool rejected, const QString& reason, const QString& user);
    void SetPreviousProgram(int invoiceId, bool value, const QString& user);
    void SetLineFixedAsset(int invoiceId, int position, int fixedAssetId, const QString& user);
    // EArgumentError when the lists differ in length; empty lists do nothing.
    void SetLineProducts(int invoiceId, const QList<int>& positions, const QList<int>& productIds, const QString& user);

    // --- reading -------------------------------------------------------------------
    // Headers only (with HasXml and PaidAmount), newest issue date first.
    TPurchaseInvoices List(const TPurchaseListFilter& filter);
    // The rows of the list window one by one, in List's order, on any
    // connection to the database (a worker thread's own): of the header only
    // what the window shows and tests (id, state, rejection, previous program,
    // number, supplier, issue date, whether there is a KSeF number, currency,
    // totals, PaidAmount);
    // `row` returns false to stop reading.
    static void ListRows(TDbConnection& connection, int companyId, const TPurchaseListFilter& filter,
                         const TPurchaseRowFunc& row);
    // The statement ListRows runs (parameters :id_firma and those the filter sets).
    static QString ListRowsSql(const TPurchaseListFilter& filter, bool sqlServer);
    // Header, amounts and lines; lines are generated from the amounts when none
    // is stored. False and an empty record when absent.
    bool FindById(int id, TPurchaseInvoice& invoice);
    // EPurchaseError "Faktura zakupu o identyfikatorze %d nie istnieje." when absent.
    TPurchaseInvoice Load(int id);
    // Approved invoices whose VAT period in force is the month.
    TPurchaseInvoices GetForVatPeriod(int year, int month);
    // Approved self-assessed invoices whose output-tax period is the month.
    TPurchaseInvoices GetForOutputTaxPeriod(int year, int month);
    // Approved invoices issued in the days, with PaidAmount; only those with
    // the FA file when asked.
    TPurchaseInvoices GetApproved(const QDate& from, const QDate& to, bool withFile);
    // Approved invoices with the project on the header or a line; 0: any project.
    TPurchaseInvoices GetWithProjects(int projectId);
    // Another invoice with the same number from the same supplier (tax keys
    // compared, else names without a tax id), or with the same KSeF number.
    bool FindDuplicate(const TPurchaseInvoice& invoice, TPurchaseInvoice& existing);
    bool FindByNumberAndName(const QString& number, const QString& supplierName, TPurchaseInvoice& existing,
                             int exceptId = 0);
    bool FindByKsefNumber(const QString& ksefNumber, TPurchaseInvoice& invoice);
    bool FindForLedgerDocument(const QString& number, const QString& ksefNumber, const QString& taxId,
                               const QDate& date, TPurchaseInvoice& invoice);
    TPurchaseInvoices GetCorrections(const TPurchaseInvoice& invoice);
    QList<int> SupplierVehicleIds(const TPurchaseInvoice& invoice);
    TPurchaseProductLinks SupplierProductLinks(const TPurchaseInvoice& invoice);
    // Lines of every company linked to the product.
    int ProductLineCount(int productId);
    // False while there is no VAT register table.
    bool IsInVatRegister(int invoiceId);
    TPurchaseVatRules VatRules(const TPurchaseInvoice& invoice);

    // --- payments, attachments, the FA file ------------------------------------------
    TPurchasePayments GetPayments(int invoiceId);
    TPurchasePayments GetPaymentsInPeriod(const QDate& from, const QDate& to);
    void AddPayment(TPurchasePayment& payment, const QString& user);
    // All or none, in one transaction; each invoice reported once afterwards.
    void AddPayments(TPurchasePayments& payments, const QString& user);
    void DeletePayment(int paymentId, const QString& user = {});
    TPurchaseAttachments GetAttachments(int invoiceId);
    TPurchaseAttachment AddAttachment(int invoiceId, const QString& fileName, const QString& description,
                                      const QByteArray& data, const QString& user);
    QByteArray AttachmentData(int attachmentId);
    void DeleteAttachment(int attachmentId);
    // Replaces the invoice's file; its SHA-256 (Base64) is stored beside it.
    void SaveXml(int invoiceId, const QString& xml, const QString& source);
    QString LoadXml(int invoiceId);

    // The header query without condition (every column, `ma_plik`, `zaplacono`).
    static QString HeaderSelect(bool sqlServer);

private:
    void EnsureInvoiceExists(int id);
    int InsertRow(const QString& table, const QString& columns, const std::function<void(TDbQuery&)>& fill);
    int InsertRow(const QString& table, const QStringList& columns, const std::function<void(TDbQuery&)>& fill);
    void BindHeader(TDbQuery& query, const TPurchaseInvoice& invoice);
    void WriteAmounts(TPurchaseInvoice& invoice);
    void WriteLines(TPurchaseInvoice& invoice);
    TPurchaseAmounts ReadAmounts(int invoiceId);
    TPurchaseLines ReadLines(int invoiceId);
    Money PaidSum(int invoiceId);
    QString StoredXml(int invoiceId);
    TPurchaseLines LinesFromStoredXml(const TPurchaseInvoice& invoice);
    TPurchaseInvoices LoadAll(const QList<int>& ids);
    QList<int> Ids(TDbQuery& query);
    bool HasFixedAssetCard(int invoiceId);
    bool HasPayments(int invoiceId);
    void TouchHeader(int invoiceId, const QString& user, const QString& setColumn = {},
                     const std::function<void(TDbQuery&)>& fill = {});

    bool HookActive() const;
    bool IsApprovedInRegisters(int invoiceId, bool ignoreExclusions);
    void NotifyCorrections(const TPurchaseInvoice& invoice, const QString& user);
    bool LoadIfTracked(int invoiceId, TPurchaseInvoice& before);
    void NotifyAfterChange(const TPurchaseInvoice& before, const QString& user);
    void NotifyPaymentChange(int invoiceId, const QString& user);

    TDbConnection& FConnection;
    bool FIsSqlServer = false;
    int FCompanyId = 0;
    std::unique_ptr<TCompanyRepository> FCompanies;
    QStringList FCorrectionNotes;
    bool FNotifyChanges = true;
    int FPaymentBatch = 0;
    QList<int> FBatchInvoiceIds;
};

} // namespace vendaro
