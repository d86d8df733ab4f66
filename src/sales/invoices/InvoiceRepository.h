#pragma once
// Every SQL statement of the sales invoices of one company: saving and loading
// with the child rows, numbering series and counters, issuing, cancelling,
// deleting, corrections, draft working copies, the list and received payments.
#include "core/Providers.h"
#include "finance/transfers/Transfer.h"
#include "base/Money.h"
#include "masterdata/company/Company.h"
#include "sales/invoices/Invoice.h"

#include <functional>
#include <map>
#include <memory>

namespace vendaro {

class TDbConnection;
class TDbQuery;
class TCompanyRepository;
class TTransferRepository;
class TInvoiceRepository;

enum TInvoiceSqlDialect : unsigned char { isdSqlServer, isdSQLite };

struct TInvoiceFooterSettings {
    QString Text1;
    QString Text2;
    // Empty when both texts fit, else the message of the first that is too long.
    QString Validate() const;
};

// Called after an invoice became issued or registered (removed false) or was
// cancelled or deleted (removed true), once the change is written. Slots filled
// by other modules at start; a hook's failure never undoes the operation.
using TInvoiceStateHook =
    std::function<void(TInvoiceRepository& repository, const TInvoice& invoice, bool removed, const QString& user)>;
using InvoiceStateHookProvider = TProviderKey<TInvoiceStateHook, "InvoiceStateHook">;
using InvoiceIssuedHookProvider = TProviderKey<TInvoiceStateHook, "InvoiceIssuedHook">;

struct TInvoiceListFilter {
    QDate DateFrom;
    QDate DateTo;
    int StateCode = 0;
    QString Text;
};

struct TInvoiceListItem {
    int Id = 0;
    TInvoiceKind Kind = ikVat;
    TInvoiceState State = isDraft;
    QString Number;
    QDate IssueDate;
    QString BuyerName;
    QString BuyerTaxId;
    QString BuyerTaxIdCountry;
    int ContractorId = 0;
    double ExchangeRate = 0;
    bool ReceiptInvoice = false;
    Money TotalNet;
    Money TotalVat;
    Money AmountDue;
    QString CurrencyCode;
    bool HasKsef = false;
    TKsefInvoiceState KsefState = kisPending;
    QString KsefNumber;
    bool KsefOffline = false;
    QDate KsefDeadline;
    TKsefOfflineReason KsefOfflineReason = korOffline24;
    bool KsefOutside = false;
    Money Paid;
    Money Outstanding;
    QDate DueDate;
    bool External = false;
};

using TInvoiceListItems = QList<TInvoiceListItem>;

// What balances over a period need of an issued invoice, without its parties,
// KSeF state or terms: Paid counts the payments at issue and those registered
// later, as TInvoiceListItem::Paid does.
struct TInvoiceBalanceItem {
    int Id = 0;
    QDate IssueDate;
    Money AmountDue;
    Money Paid;
    QString CurrencyCode;
    double ExchangeRate = 0;
    bool ReceiptInvoice = false;
};
using TInvoiceBalanceItems = QList<TInvoiceBalanceItem>;

// One dated payment of an issued invoice: at issue or registered later.
struct TInvoicePaymentDay {
    int InvoiceId = 0;
    QDate PaymentDate;
    Money Amount;
};
using TInvoicePaymentDays = QList<TInvoicePaymentDay>;
using TInvoiceListRowFunc = std::function<bool(TInvoiceListItem&& item)>;

// A product of the catalogue bound to a numbering series.
struct TInvoiceSeriesProduct {
    int SeriesId = 0;
    int ProductId = 0;
    QString Code;
    QString Name;
};
using TInvoiceSeriesProducts = QList<TInvoiceSeriesProduct>;

struct TUnlinkedBuyer {
    int InvoiceId = 0;
    int PartyId = 0;
    TTaxIdType TaxIdType = tiNip;
    QString TaxIdCountry;
    QString TaxId;
};
int InvoiceListCount(const TInvoiceListItems& items);
int AddInvoiceListItem(TInvoiceListItems& items, const TInvoiceListItem& item);
int AddInvoiceRecord(QList<TInvoice>& invoices, const TInvoice& invoice);

// The number pattern: {NR}, {NR:n}, {DD}, {MM}, {RRRR}, {RR}; names without regard to case.
QString FormatInvoiceNumber(const QString& pattern, int number, const QDate& date);
bool ValidateNumberPattern(const QString& pattern, QString& message);
bool ValidatePatternForPeriod(const QString& pattern, TNumberingPeriod period, QString& message);
bool NumberInSeriesFromNumber(const QString& pattern, const QString& number, const QDate& date, int& numberInSeries);
TInvoiceSeries MakeSeries(int companyId, TInvoiceKind kind, const QString& symbol, const QString& name,
                          const QString& pattern, TNumberingPeriod period);
// (year, month, day) of the counter of a date.
void SeriesCounterKey(const TInvoiceSeries& series, const QDate& date, int& year, int& month, int& day);
// The period holding the date: [from, to); false for continuous numbering.
bool SeriesPeriodRange(const TInvoiceSeries& series, const QDate& date, QDate& from, QDate& to);
QString SeriesPeriodText(const TInvoiceSeries& series, const QDate& date);
// The payments an issued invoice took at its issue: its own payment rows, or
// the amount due on its payment day when it was marked paid.
TInvoiceReceivedPayments InvoicePaymentsAtIssue(const TInvoice& invoice);

class TInvoiceRepository {
public:
    static bool IsSupportedProvider(const QString& provider);

    TInvoiceRepository(TDbConnection* connection, int companyId);
    ~TInvoiceRepository();
    TInvoiceRepository(const TInvoiceRepository&) = delete;
    TInvoiceRepository& operator=(const TInvoiceRepository&) = delete;

    TDbConnection& Connection() const { return *FConnection; }
    TInvoiceSqlDialect Dialect() const { return FDialect; }
    int CompanyId() const { return FCompanyId; }

    void CreateSchema();

    // Company defaults.
    static TInvoicePartyEntry SellerFromCompany(const TCompany& company);
    static TInvoiceBankAccount BankAccountFromCompany(const TCompanyBankAccount& account);
    TCompanyBankAccounts CompanyBankAccounts();
    bool DefaultBankAccount(const QString& currency, TInvoiceBankAccount& account);
    TInvoiceFooterSettings FooterSettings();
    void SaveFooterSettings(const TInvoiceFooterSettings& settings);
    QString DefaultIssuePlace();
    static QString CityFromAddress(const QString& line1, const QString& line2);

    // Saving and loading.
    bool FindById(int id, TInvoice& invoice);
    TInvoice Load(int id);
    void Save(TInvoice& invoice, const QString& user);
    bool NumberExists(const QString& number, int exceptId);
    TInvoiceState GetState(int id);
    void Calculate(TInvoice& invoice);

    // Numbering series and counters.
    TInvoiceSeriesArray GetSeries(bool activeOnly);
    bool FindSeriesById(int id, TInvoiceSeries& series);
    void SaveSeries(TInvoiceSeries& series);
    void EnsureDefaultSeries();
    bool FindDefaultSeries(TInvoiceKind kind, TInvoiceSeries& series);
    TInvoiceSeriesArray SeriesChoices(TInvoiceKind kind);
    TInvoiceSeriesProducts SeriesProducts(int seriesId);
    void AssignProduct(int seriesId, int productId);
    void UnassignProduct(int seriesId, int productId);
    TInvoiceSeriesArray ProductSeries(const QList<int>& productIds, TInvoiceKind kind);
    QString NextNumber(const TInvoiceSeries& series, const QDate& date, int& numberInSeries);
    int GetLastNumber(const TInvoiceSeries& series, const QDate& date);
    int HighestNumber(const TInvoiceSeries& series, const QDate& date);
    bool HasNumberedInvoices(int seriesId);
    void SetLastNumber(const TInvoiceSeries& series, const QDate& date, int number);

    // Issuing, cancelling, deleting, correcting.
    TInvoice Issue(int id, const QString& user);
    void Cancel(int id, const QString& user);
    void Delete(int id);
    TInvoice NewCorrection(int invoiceId);

    // Cash accounting flag and working copies of drafts.
    bool CompanyCashMethod(const QDate& day);
    bool CashMethodApplies(const TInvoice& invoice);
    void ApplyCashMethod(TInvoice& invoice);
    TInvoice LoadDraft(int draftId, int headerRowId);
    void StoreDraft(int draftId, int headerRowId, const TInvoice& invoice);

    // Ties buyers without a contractor to the company's contractor of their tax id.
    void LinkBuyerContractor(TInvoice& invoice);

    // Invoices issued outside the program.
    TInvoice RegisterExternal(int id, const QString& user);
    TInvoice RegisterFromKsef(const TInvoice& invoice, const QString& ksefNumber, const QString& user);
    void SaveArchived(TInvoice& invoice, const QString& user);
    void SetSettledByPreviousProgram(int id, bool value, const QString& user);
    bool FindByNumber(const QString& number, int& invoiceId);
    bool FindByKsefNumber(const QString& ksefNumber, int& invoiceId);
    // The number of the company's invoices linked; each tax id is looked up once.
    int LinkBuyersByTaxId();

    // The list and received payments.
    TInvoiceListItems List(const TInvoiceListFilter& filter);
    // The rows of List one by one, in its order, on any connection to the
    // database (a worker thread's own); `row` returns false to stop reading.
    static void ListRows(TDbConnection& connection, int companyId, const TInvoiceListFilter& filter,
                         const TInvoiceListRowFunc& row);
    // The number of the company's invoices (the size of an unfiltered list).
    static int ListCount(TDbConnection& connection, int companyId);
    // The statements List runs: the count that sizes the list and the rows
    // (parameters :id_firma and those the filter sets).
    static QString ListCountSql();
    static QString ListSql(const TInvoiceListFilter& filter);
    TInvoiceReceivedPayments GetPayments(int invoiceId);
    Money PaidAmount(int invoiceId);
    void RegisterPayment(TInvoiceReceivedPayment& payment, const QString& user);
    void DeletePayment(int paymentId);
    TInvoiceReceivedPayments GetPaymentsInPeriod(const QDate& from, const QDate& to);
    // The payments of every issued invoice of the company by invoice id, each
    // invoice's as GetPayments gives them, read with three statements: a
    // debtor's letters and reminders take thousands of invoices at once.
    std::map<int, TInvoiceReceivedPayments> GetPaymentsByInvoice();
    // For the books every child row is read but the parties' contacts, and of a
    // party only its kind, contractor, name, tax identifier and address lines;
    // of the header only what the books look at (kind, state, number, buyer's
    // id, the days, currency and rate, totals and amount due, the receipt and
    // related-party flags, the payment at issue, the outside-program marks),
    // the rest left empty.
    enum class TIssuedRead { Whole, ForBooks };
    QList<TInvoice> GetIssuedInvoices(const QDate& from, const QDate& to, TIssuedRead parts = TIssuedRead::Whole);
    // The issued invoices of the company up to a day (issue date), and the
    // payments of every issued invoice dated within a period: the payments of
    // GetPaymentsInPeriod with only their invoice, day and amount, in no
    // particular order. A year's balances read these instead of the list.
    TInvoiceBalanceItems IssuedBalances(const QDate& upTo);
    TInvoicePaymentDays IssuedPaymentDays(const QDate& from, const QDate& to);

private:
    QString WorkingTableName(const QString& table) const;
    using TFiller = std::function<void(TDbQuery&)>;
    int InsertReturningId(const QString& table, const QStringList& columns, const TFiller& filler);
    void InsertRow(const QString& table, const QStringList& columns, const TFiller& filler);
    void StoreInvoice(TInvoice& invoice, const QString& user);
    void DeleteChildren(int invoiceId);
    void WriteChildren(const TInvoice& invoice);
    void WriteParties(const TInvoice& invoice);
    // The invoices whose child rows one read fills: a condition on a child
    // table's invoice column ("%1" stands for the column), its parameters, and
    // the invoices by id. One statement per child table, however many invoices.
    struct TChildRead {
        QString Condition;
        TFiller Bind;
        QHash<int, TInvoice*> Invoices;
        bool NarrowParties = false;
    };
    void ReadChildren(TInvoice& invoice);
    void ReadChildren(const TChildRead& read);
    void ReadParties(const TChildRead& read);
    TInvoiceSummaryArray AdvanceSummaries(const TInvoice& invoice);
    bool HasKsefRecord(int invoiceId);
    bool IsExternalInvoice(int id);
    int LatestIssuedCorrection(int id);
    void InvokeStateHook(const TInvoice& invoice, bool removed, const QString& user);
    void CheckTypedNumber(const TInvoice& invoice);

    TDbConnection* FConnection;
    TInvoiceSqlDialect FDialect = isdSQLite;
    int FCompanyId = 0;
    std::unique_ptr<TCompanyRepository> FCompanies;
    std::unique_ptr<TTransferRepository> FTransfers;
    int FDraftId = 0;
    // While the child rows of one invoice are written: one prepared insert per
    // table and column list, reused for every row.
    std::map<QString, std::unique_ptr<TDbQuery>>* FInserts = nullptr;
    std::map<QString, std::unique_ptr<TDbQuery>> FSingleInsert; // the last insert outside a batch
    TDbQuery& InsertQuery(const QString& table, const QStringList& columns, bool returning);
};

} // namespace vendaro
