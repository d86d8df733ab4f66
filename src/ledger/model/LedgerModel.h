#pragma once
// The records of the revenue-and-expense book (KPiR) and of the lump-sum
// revenue record, and the pure operations on them: codes and captions,
// cleaning and checking an entry, book order, rate amounts, month totals, the
// income of the book, month deadlines and the kind of records implied by the
// owners' forms of taxation. Nothing here touches the database.
#include "base/Exceptions.h"
#include "base/Money.h"
#include "masterdata/taxsettings/LumpSumRates.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>

namespace vendaro {

// An owner's form of income tax (masterdata/taxsettings/TaxSettings.h); only
// named here, so that the ledger's records do not bring in the tax settings.
enum TTaxForm : int;

// Every refusal of the ledger.
VENDARO_EXCEPTION(ELedgerError, Exception);

// The book or the revenue record; stored as ordinal + 1.
enum TLedgerKind : int { lkBook, lkRevenueRecord };

// Where an entry comes from; stored as the ordinal. Every source but
// lsManual is a document of another module posted by the month posting.
enum TLedgerSource : int {
    lsManual,
    lsSalesInvoice,
    lsFiscalReport,
    lsPurchase,
    lsOtherRevenue,
    lsDepreciation,
    lsInventory,
    lsZusPayment,
    lsFixedAssetDisposal,
    lsSalesCash,
    lsSalesCashDeadline,
    lsPurchaseCash,
    lsCostAccrual,
    lsContractBill,
    lsPayroll,
    lsPayrollContributions,
    lsContractBillContributions,
    lsPayrollPpk,
    lsBusinessTrip,
};

// How the partners' ZUS contributions of a partnership are booked; stored as ordinal + 1.
enum TPartnerContributionMode : int { pcmPartner, pcmCompanyBook };

int LedgerKindCode(TLedgerKind kind);
// 1 and 2; any other code raises ELedgerError.
TLedgerKind LedgerKindFromCode(int code);
QString LedgerKindCaption(TLedgerKind kind);
QString LedgerKindShortCaption(TLedgerKind kind);

int LedgerSourceCode(TLedgerSource source);
// 0..18; any other code raises ELedgerError.
TLedgerSource LedgerSourceFromCode(int code);
// "Zapis ręczny" for lsManual and for any value outside the list.
QString LedgerSourceCaption(TLedgerSource source);

int PartnerContributionModeCode(TPartnerContributionMode mode);
// 2 is pcmCompanyBook; every other value falls back to pcmPartner.
TPartnerContributionMode PartnerContributionModeFromCode(int code);
QString PartnerContributionModeCaption(TPartnerContributionMode mode);

// One entry of the book or of the revenue record. The comments name the
// columns of the printed book.
struct TLedgerEntry {
    int Id = 0;
    int CompanyId = 0;
    TLedgerKind Kind = lkBook;
    int Year = 0;
    int Month = 0;
    int OrdinalNo = 0;            // column 1; 0 until numbered
    QDate EventDate;              // column 2 (revenue record: date of obtaining the revenue)
    QDate EntryDate;              // revenue record only: not before EventDate
    QString KsefNumber;           // column 3
    QString DocumentNo;           // column 4
    QString ContractorTaxId;      // columns 5-7
    QString ContractorName;       // only without a tax identifier
    QString ContractorAddress;    // only without a tax identifier
    QString Description;          // column 8
    Money SalesRevenue;           // column 9
    Money OtherRevenue;           // column 10
    Money GoodsPurchase;          // column 12
    Money IncidentalCosts;        // column 13
    Money Salaries;               // column 14
    Money OtherCosts;             // column 15
    QString FreeText;             // column 17
    Money FreeAmount;             // column 17
    QString ResearchDescription;  // column 18
    Money ResearchAmount;         // column 18
    QString Notes;                // column 19
    TLedgerRateAmountArray Rates; // revenue record only
    TLedgerSource Source = lsManual;
    int SourceId = 0;
    QString SourceHash;
    bool Edited = false;
    int OwnerId = 0;
    bool AssetSale = false;
    int ProjectId = 0;
    bool HasProjectMarkup = false;
    Money ProjectMarkup;          // percent, 0..1000
    QString CreatedBy;
    QDateTime CreatedAt;
    QString ModifiedBy;
    QDateTime ModifiedAt;

    // Revenue record: the sum of the rate amounts; book: columns 9 + 10.
    Money Revenue() const;
    // Book: columns 12 + 13; revenue record: 0.
    Money PurchaseCosts() const;
    // Book: columns 14 + 15 (column 16); revenue record: 0.
    Money Expenses() const;
    bool IsEmptyEntry() const;
    // The KSeF number when there is one, else the document number.
    QString DocumentRef() const;
    // An other expense whose texts speak of ZUS contributions.
    bool LooksLikeZusContribution() const;
};
using TLedgerEntryArray = QList<TLedgerEntry>;

} // namespace vendaro

// Every member moves as plain bytes (Qt's own types, money, numbers): a year's
// array grows without moving its entries one by one.
Q_DECLARE_TYPEINFO(vendaro::TLedgerRateAmount, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(vendaro::TLedgerEntry, Q_RELOCATABLE_TYPE);

namespace vendaro {

// A manual entry of the day (kind, company, both dates, year and month).
TLedgerEntry NewLedgerEntry(int companyId, TLedgerKind kind, const QDate& date);
// The cleaned copy that is stored: trimmed texts, upper-case identifiers and
// only the fields the entry's kind keeps.
TLedgerEntry NormalizedLedgerEntry(const TLedgerEntry& entry);
// The first problem of the cleaned entry, or an empty text when it may be stored.
QString ValidateLedgerEntry(const TLedgerEntry& entry);

int LedgerEntryCount(const TLedgerEntryArray& entries);
void AddLedgerEntry(TLedgerEntryArray& entries, const TLedgerEntry& entry);
int LedgerEntryIndexOfId(const TLedgerEntryArray& entries, int id);
int LedgerEntryIndexOfSource(const TLedgerEntryArray& entries, TLedgerSource source, int sourceId);
TLedgerEntryArray LedgerEntriesOfMonth(const TLedgerEntryArray& entries, int month);

struct TLedgerEntryArrayHelper {
    // Book order: month, day, lp (unnumbered after numbered), source, id (new last).
    static void SortForBook(TLedgerEntryArray& entries);

    // An entry's place in book order, for sorting what stands for entries:
    // the order they came in (`Index`) breaks the ties.
    struct TBookKey {
        int Period;
        qint64 Day;
        int OrdinalNo;
        int Source;
        int Id;
        int Index;
        bool operator<(const TBookKey& o) const;
    };
    static TBookKey BookKey(int year, int month, const QDate& day, int ordinalNo, int source, int id, int index);
};

// The same postings in both: equal length, and every entry of `a` has an
// entry of `b` of the same source and source id with the same year, month
// and source fingerprint.
bool LedgerPostingsEqual(const TLedgerEntryArray& a, const TLedgerEntryArray& b);

// Sums over a set of entries.
struct TLedgerTotals {
    Money SalesRevenue;
    Money OtherRevenue;
    Money GoodsPurchase;
    Money IncidentalCosts;
    Money Salaries;
    Money OtherCosts;
    Money FreeAmount;
    Money ResearchAmount;
    TLedgerRateAmountArray Rates;
    int EntryCount = 0;

    void Clear();
    void AddEntry(const TLedgerEntry& entry);
    void AddTotals(const TLedgerTotals& totals);
    Money TotalRevenue() const;
    Money TotalCosts() const;
    static TLedgerTotals FromEntries(const TLedgerEntryArray& entries);
};

struct TLedgerMonthSummary {
    int Month = 0;
    TLedgerTotals Totals;
    TLedgerTotals FromYearStart; // opening totals and every month up to this one
};
using TLedgerMonthSummaryArray = QList<TLedgerMonthSummary>;

// One row per month 1..months (clamped to 0..12); the running totals start
// from `opening`, whose entry count is not carried.
TLedgerMonthSummaryArray LedgerMonthSummaries(const TLedgerEntryArray& entries, int months,
                                              const TLedgerTotals& opening);

// The income of the book for a part of a year.
struct TLedgerIncome {
    Money Revenue;
    Money OpeningInventory;
    Money Purchases;
    Money ClosingInventory;
    bool HasClosingInventory = false;
    Money Expenses;
    Money InKindSalariesInOtherColumns; // left at 0; a caller that knows them sets it

    static TLedgerIncome Compute(const TLedgerTotals& totals, Money openingInventory, bool hasClosingInventory,
                                 Money closingInventory);
    Money Costs() const;
    Money Income() const;
};

// One month of one kind of records.
struct TLedgerPeriod {
    int CompanyId = 0;
    TLedgerKind Kind = lkBook;
    int Year = 0;
    int Month = 0;
    bool Closed = false;
    QString ClosedBy;
    QDateTime ClosedAt;
    QString UnlockedBy;
    QString UnlockReason;
    QDateTime UnlockedAt;

    // The 20th of the following month.
    QDate Deadline() const;
    // "marzec 2025".
    QString Caption() const;
};
using TLedgerPeriodArray = QList<TLedgerPeriod>;

bool LedgerPeriodClosed(const TLedgerPeriodArray& periods, int month);
// The highest closed month, 0 when none.
int LastClosedMonth(const TLedgerPeriodArray& periods);

// The kind of records that the owners' forms of taxation call for; false with
// the reason in `message` when they call for none or disagree.
bool LedgerKindFromTaxForms(const QList<TTaxForm>& forms, TLedgerKind& kind, QString& message);

// "1 234,50".
QString FormatLedgerMoney(Money value);
// "8,5%", "12%".
QString FormatRatePercent(Money rate);

} // namespace vendaro
