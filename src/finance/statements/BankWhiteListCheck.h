#pragma once
// White-list control of the company's bank expenses: which stored operations
// are expenses, which of them still need a look, and the check of those above
// the limit against the ministry's flat file and the online VAT list, whose
// outcome is stored on each operation and logged in the check history.
#include "finance/statements/BankStatementRecords.h"
#include "masterdata/contractors/ContractorCheckHistory.h"

#include <QHash>
#include <functional>
#include <map>
#include <memory>

namespace vendaro {

class TBankStatementRepository;
class TContractorRepository;
class TOnlineRegistryService;
class TPurchaseRepository;
class TWhiteListService;
struct TWhiteListCheck;

// The transaction value above which a payment must go to a listed account.
Money BankWhiteListLimit();

// Exactly 26 ASCII digits: a domestic account number as the flat file keys it.
bool IsNrbDigits(const QString& text);

// The counters of one check run.
struct TBankWhiteListRun {
    int Checked = 0;   // stored listed, not listed or not active
    int Listed = 0;
    int NotListed = 0;
    int NotActive = 0;
    int Unchecked = 0; // stored without a NIP or without a decision
    QString Errors;    // failed saves and history entries, joined by one space
};

// "Biała lista - wydatki powyżej 15 000 zł: na wykazie 2, SPOZA WYKAZU 1 (...)."
QString BankWhiteListRunText(const TBankWhiteListRun& run);

class TBankWhiteListChecker {
public:
    // The store is required (EArgumentNilError without it); the purchases and
    // contractors may be absent. None of them is owned.
    TBankWhiteListChecker(TBankStatementRepository* statements, TPurchaseRepository* purchases,
                          TContractorRepository* contractors);
    ~TBankWhiteListChecker();
    TBankWhiteListChecker(const TBankWhiteListChecker&) = delete;
    TBankWhiteListChecker& operator=(const TBankWhiteListChecker&) = delete;

    TWhiteListService* WhiteList() const { return FWhiteList; }
    void SetWhiteList(TWhiteListService* service) { FWhiteList = service; }
    TOnlineRegistryService* Registry() const { return FRegistry; }
    void SetRegistry(TOnlineRegistryService* service) { FRegistry = service; }
    TContractorCheckHistory* History() const { return FHistory; }
    void SetHistory(TContractorCheckHistory* history) { FHistory = history; }
    const TPlnAmountFunc& PlnAmount() const { return FPlnAmount; }
    void SetPlnAmount(TPlnAmountFunc func) { FPlnAmount = std::move(func); }
    // Unset: the program's clock.
    const std::function<QDateTime()>& Clock() const { return FClock; }
    void SetClock(std::function<QDateTime()> clock) { FClock = std::move(clock); }

    // Money out that is not a reversal.
    static bool IsExpense(const TStoredBankOperation& operation);
    // An expense whose stored result asks for action, or a never checked PLN
    // expense above the limit.
    static bool NeedsAttention(const TStoredBankOperation& operation);

    // Checks the expenses among the items and stores each result. With
    // `onlyPending` the operations already decided (listed, not listed, not
    // active, below the limit) are left out. Failures while preparing abort
    // before any operation is saved (the flat-file checks made so far keep
    // their rows); a failed save is reported in `Errors`. Without a
    // transaction of the caller the run's rows are stored in one of its own.
    TBankWhiteListRun Check(const TStoredBankOperations& items, const QString& user, bool onlyPending);

private:
    struct TPending {
        int Index = 0;
        TBankWhiteListInfo Info;
        QString Account;
        int ContractorId = 0;
        QString Name;
        TContractorCheckSource Source = ccsWhiteListFile;
        TVatStatus VatStatus = vsNotChecked;
        bool NoRate = false;
        QString FileNote;
        int CheckIndex = -1; // the flat-file check whose row is the evidence
    };
    struct TOwner {
        int ContractorId = 0;
        QString Nip;
    };

    QDateTime CurrentTime() const;
    Money ToPln(const QString& currency, const QDate& date, Money amount) const;
    Money TransactionValue(const TStoredBankOperation& operation, bool& rateKnown, QString& invoiceNip);
    QString AccountOwner(const QString& account, int& contractorId);
    bool HasFlatFile(const QDate& day, std::map<QDate, bool>& known) const;
    void CheckFlatFile(const TStoredBankOperation& operation, TPending& pending, QList<TWhiteListCheck>& checks);
    void Prepare(const TStoredBankOperations& items, const QString& user, bool onlyPending, QList<TPending>& pendings,
                 QList<TWhiteListCheck>& checks);
    bool OneConnection(const QList<TWhiteListCheck>& checks) const;
    TBankWhiteListRun Save(const TStoredBankOperations& items, QList<TPending>& pendings,
                           QList<TWhiteListCheck>& checks);
    TBankWhiteListRun Write(const TStoredBankOperations& items, QList<TPending>& pendings,
                            QList<TWhiteListCheck>& checks, bool logChecks);
    void CheckOnline(const TStoredBankOperations& operations, QList<TPending>& pendings);
    void RecordHistory(const TStoredBankOperation& operation, const TPending& pending, QStringList& errors);

    TBankStatementRepository* FStatements;
    TPurchaseRepository* FPurchases;
    TContractorRepository* FContractors;
    TWhiteListService* FWhiteList = nullptr;
    TOnlineRegistryService* FRegistry = nullptr;
    TContractorCheckHistory* FHistory = nullptr;
    TPlnAmountFunc FPlnAmount;
    std::function<QDateTime()> FClock;
    std::unique_ptr<QHash<QString, TOwner>> FAccountOwners;
};

} // namespace vendaro
