#pragma once
// The one store of the cash desk: the SQL of the tables kasa, kasa_dokument,
// kasa_dokument_rozliczenie, kasa_licznik and kasa_raport of one company; desks,
// balances and the closed period here, documents and counters in
// CashDocumentStore.cpp, cash reports in CashReportStore.cpp. Settled invoices
// get their cash payments through the invoice and purchase repositories on the
// same connection, inside the cash transaction.
#include "finance/cashdesk/CashDesk.h"
#include "platform/db/DbTypes.h"

#include <QHash>
#include <functional>
#include <memory>

namespace vendaro {

class TDbConnection;
class TDbQuery;
class TInvoiceRepository;
class TPurchaseRepository;
struct TInvoiceReceivedPayment;

// Shown the sales payment a settlement is about to record or remove; a
// non-empty answer refuses the operation. Runs inside the cash transaction,
// so it reads through the store's connection.
using TCashSalePaymentCheck = std::function<QString(const TInvoiceReceivedPayment& payment)>;
// Told, after the commit, of a sales invoice whose payments changed; answers a
// note for the user.
using TCashSalePaymentsChanged = std::function<QString(int invoiceId)>;

// An invoice that a document may settle.
struct TCashOpenInvoice {
    TCashSettlementKind Kind = cskSale;
    int InvoiceId = 0;
    QString Number;
    QDate IssueDate;
    QDate DueDate;
    QString PartyName;
    int ContractorId = 0;
    QString CurrencyCode;
    Money Total;
    Money Paid;      // without what the document itself paid
    Money Available; // what the document may still settle, with its sign
};
using TCashOpenInvoices = QList<TCashOpenInvoice>;

// One line of a cash report: a document and the desk's balance after it.
struct TCashReportLine {
    TCashDocument Document;
    Money Balance;
};
using TCashReportLines = QList<TCashReportLine>;

// +1 when the invoice is being paid (KP of a sale, KW of a purchase), -1 for a
// refund (KW of a sale, KP of a purchase).
int CashSettlementSign(TCashDocumentKind documentKind, TCashSettlementKind settlementKind);

// Counter kinds of kasa_licznik besides KP (1) and KW (2).
inline constexpr int CashReportCounterKind = 3;

class TCashDeskRepository {
public:
    // Refuses a missing connection and a company id below 1.
    TCashDeskRepository(TDbConnection* connection, int companyId);
    // The same store, for modules that only read cash data.
    static std::unique_ptr<TCashDeskRepository> CreateReadOnly(TDbConnection* connection, int companyId);
    ~TCashDeskRepository();
    TCashDeskRepository(const TCashDeskRepository&) = delete;
    TCashDeskRepository& operator=(const TCashDeskRepository&) = delete;

    TDbConnection& Connection() const { return *FConnection; }
    int CompanyId() const { return FCompanyId; }
    bool IsSqlServer() const { return FIsSqlServer; }
    TInvoiceRepository& Invoices() const { return *FInvoices; }
    TPurchaseRepository& Purchases() const { return *FPurchases; }

    // Schema.
    bool SchemaExists();
    // The invoice tables, then "Pojazdy", "Zakupy" and "KasaGotowkowa".
    void CreateSchema();

    // Desks.
    TCashDesks GetDesks(bool activeOnly);
    bool FindDesk(int id, TCashDesk& desk);
    TCashDesk LoadDesk(int id);
    bool DeskHasDocuments(int deskId);
    bool DeskHasReports(int deskId);
    void SaveDesk(TCashDesk& desk, const QString& userName);
    void DeleteDesk(int id);

    // Balances and the closed period.
    Money BalanceBefore(int deskId, const QDate& day);
    Money BalanceAt(int deskId, const QDate& day);
    // The last day of the desk's closed reports; null when it has none.
    QDate ClosedUntil(int deskId);
    // No day from `firstDay` on may end below zero.
    void CheckBalance(const TCashDesk& desk, const QDate& firstDay);
    void RequireOpenDay(const TCashDesk& desk, const QDate& day);

    // The INSERT of a desk as it runs on a dialect (SQL Server: OUTPUT INSERTED.id).
    static QString DeskInsertSql(TDbDialect dialect);

    // Hooks of sales payments; both may stay empty.
    const TCashSalePaymentCheck& SalePaymentCheck() const { return FSalePaymentCheck; }
    void SetSalePaymentCheck(TCashSalePaymentCheck check) { FSalePaymentCheck = std::move(check); }
    const TCashSalePaymentsChanged& OnSalePaymentsChanged() const { return FOnSalePaymentsChanged; }
    void SetOnSalePaymentsChanged(TCashSalePaymentsChanged hook) { FOnSalePaymentsChanged = std::move(hook); }

    // Documents.
    TCashDocuments GetDocuments(const TCashDocumentFilter& filter, bool withSettlements);
    // Every desk, both kinds, the days inclusive (a null bound is open), with settlements.
    TCashDocuments GetPeriodDocuments(const QDate& firstDay, const QDate& lastDay);
    bool FindDocument(int id, TCashDocument& document);
    TCashDocument LoadDocument(int id);
    // Saves and reads the document back; the note of OnSalePaymentsChanged.
    QString SaveDocument(TCashDocument& document, const QString& userName);
    // Version 0 skips the version check; the note as for SaveDocument.
    QString DeleteDocument(int id, int version);
    TCashOpenInvoices OpenInvoices(const TCashDocument& document);

    // Number counters of a desk, counter kind and numbering key.
    int NextNumber(int deskId, int counterKind, int key);
    void ReleaseNumber(int deskId, int counterKind, int key, int number);

    // Cash reports.
    TCashReports GetReports(int deskId);
    bool FindReport(int id, TCashReport& report);
    TCashReport LoadReport(int id);
    QDate NextReportStart(int deskId);
    QDate ProposedReportEnd(int deskId);
    TCashReport NewReport(int deskId, const QDate& lastDay, const QString& userName);
    TCashReportLines ReportLines(const TCashReport& report);
    void CloseReport(int id, const QString& userName);
    void ReopenReport(int id, const QString& userName);
    void DeleteReport(int id);

    // The statements that OpenInvoices runs (parameters :id_firma, :waluta,
    // :pln, :znak, :trzymanaN and, when asked, :id_kontrahent).
    static QString OpenSalesSql(bool byContractor, int heldCount);
    static QString OpenPurchasesSql(bool byContractor, int heldCount);

private:
    using TBinder = std::function<void(TDbQuery&)>;
    TCashDocuments QueryDocuments(const QString& condition, const TBinder& binder, bool withSettlements);
    void StoreDocument(TCashDocument& document, const TCashDesk& desk, const TCashDocument* stored,
                       const QString& user, QList<int>& touched);
    void WriteSettlements(TCashDocument& document, const QString& user, QList<int>& touched);
    void WriteSettlement(TCashDocument& document, TCashSettlement& settlement, const QString& user,
                         QList<int>& touched);
    void RemovePayments(const TCashSettlements& settlements, QList<int>& touched);
    QString NotifySalePayments(const QList<int>& touched);
    Money InvoiceRemaining(int invoiceId);
    Money PurchaseRemaining(int purchaseId);
    void CheckSalePayment(const TInvoiceReceivedPayment& payment);
    // The candidates of one kind as the database holds them, before the document's own payments.
    TCashOpenInvoices OpenCandidates(const TCashDocument& document, TCashSettlementKind kind, int sign,
                                     const QList<int>& held);

    TCashReports QueryReports(const QString& condition, const TBinder& binder);
    bool LastReport(int deskId, TCashReport& report);
    void RecalculateReport(TCashReport& report, const TCashDesk& desk);
    int InsertReport(const TCashReport& report);

    TDbDialect SqlDialect() const { return FIsSqlServer ? TDbDialect::SqlServer : TDbDialect::SQLite; }
    int CountRows(const QString& sql, int deskId);
    void CheckDeskChange(const TCashDesk& desk, const TCashDesk& stored);
    void WriteDesk(TCashDesk& desk, const TCashDesk* stored, const QString& user);

    TDbConnection* FConnection;
    int FCompanyId = 0;
    bool FIsSqlServer = false;
    std::unique_ptr<TInvoiceRepository> FInvoices;
    std::unique_ptr<TPurchaseRepository> FPurchases;
    TCashSalePaymentCheck FSalePaymentCheck;
    TCashSalePaymentsChanged FOnSalePaymentsChanged;
};

} // namespace vendaro
