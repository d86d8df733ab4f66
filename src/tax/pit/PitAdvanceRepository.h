#pragma once
// The store of the owners' PIT advances (table "zaliczka_pit"): one row per
// owner, year and advance period, read and written through one declaration of
// its columns. The store keeps its own KPiR repository on the same connection,
// through which it reaches the company, the owners and their tax settings.
#include "base/Exceptions.h"
#include "ledger/model/LedgerModel.h"
#include "masterdata/indicators/ZusRateFunc.h"
#include "tax/pit/PitAdvance.h"

#include <QDate>
#include <QList>
#include <functional>
#include <memory>
#include <span>

namespace vendaro {

class TDbConnection;
class TLedgerRepository;
struct TOwner;
struct TPitAnnualSettlement;
struct TPitInputYear;
struct TTaxSettingsUnlock;
class TOwnerShareSchedule;

// An owner's part of the ledger entries of some stretch of the year.
struct TPitLedgerShares {
    Money Revenue;
    Money Costs;
    Money AssetSaleRevenue;
    Money AssetSaleCosts;
    TLedgerRateAmountArray RevenueByRate; // revenue record
};

// Where an approved advance or the order of approvals blocks a change.
VENDARO_EXCEPTION(EPitAdvanceLocked, EPitAdvanceError);

// Ledger entries a caller leaves out or adds, without touching the ledger, to
// see how the advances would change.
struct TPitLedgerSimulation {
    QList<int> Removed;      // ids of entries left out
    TLedgerEntryArray Added; // entries taken as if they were in the ledger

    bool IsEmpty() const { return Removed.isEmpty() && Added.isEmpty(); }
};

class TPitAdvanceRepository;

// The health-contribution basis as the owner's ZUS declarations receive it
// from the main window: owner, year, month and form of the declaration, the
// annual flag; the explanation is cleared before the call.
using THealthIncomeFunc =
    std::function<Money(int ownerId, int year, int month, TTaxForm taxForm, bool annual, QString& details)>;
// The previous year's revenue as the lump-sum basis: owner, year.
using TPreviousYearRevenueFunc = std::function<Money(int ownerId, int year, QString& details)>;
// Bound to the repository, which must outlive them.
THealthIncomeFunc HealthIncomeFunc(TPitAdvanceRepository& repository);
TPreviousYearRevenueFunc PreviousYearRevenueFunc(TPitAdvanceRepository& repository);

class TPitAdvanceRepository {
public:
    // Refuses no connection (EArgumentNilError) and, through its ledger
    // repository, a database kind other than SQL Server or SQLite.
    explicit TPitAdvanceRepository(TDbConnection* connection);
    ~TPitAdvanceRepository();
    TPitAdvanceRepository(const TPitAdvanceRepository&) = delete;
    TPitAdvanceRepository& operator=(const TPitAdvanceRepository&) = delete;
    static std::unique_ptr<TPitAdvanceRepository> Create(TDbConnection* connection);

    TLedgerRepository& Ledger() const { return *FLedger; }
    const TPitLedgerSimulation& Simulation() const { return FSimulation; }
    void SetSimulation(const TPitLedgerSimulation& simulation) { FSimulation = simulation; }
    const TZusRateFunc& RateFunc() const { return FRateFunc; }
    void SetRateFunc(const TZusRateFunc& rateFunc) { FRateFunc = rateFunc; }
    // The time that stamps recalculations, approvals and unlocks; null: the clock's.
    QDateTime Today() const { return FToday; }
    void SetToday(const QDateTime& today) { FToday = today; }
    bool IsSqlServer() const { return FIsSqlServer; }

    // The ledger's tables and "zaliczka_pit".
    bool SchemaExists();
    // The ledger's schema, then "ZaliczkiPIT"; a failed migration raises
    // EPitAdvanceError with the migrator's text.
    void CreateSchema();

    // The owner's advances of the year by period month.
    TPitAdvanceArray GetAdvances(int ownerId, int year);
    // False with an empty record when there is no such row.
    bool FindAdvance(int id, TPitAdvance& advance);
    // Inserts the advance (its new id written back) or updates its row.
    void WriteAdvance(TPitAdvance& advance);

    // ---- the input of a computation ----
    // The rates of the year from the indicators on 1 January, each missing
    // value the 2026 default; without RateFunc the 2026 values.
    TPitRates RatesFor(int year);
    // The owner's input of the period: settings, rates, losses, the ZUS paid,
    // his share of the ledger, the opening state and the stocktaking.
    TPitAdvanceInput BuildInput(int ownerId, int year, int periodMonth, Money previousAdvances);
    // The owner's cumulative income (revenue less costs, both without the sale
    // of fixed assets, less the social contributions paid unless they are in
    // costs) at the end of each month from `firstMonth` to `lastMonth`, the
    // same figures as BuildInput gives month by month but from one reading of
    // the year. `lastInput` receives the input of the last month. Empty when
    // lastMonth < firstMonth.
    QList<Money> HealthMonthIncomes(int ownerId, int year, int firstMonth, int lastMonth, bool socialInCosts,
                                    TPitAdvanceInput& lastInput);

    // ---- the income basis of the owner's health contribution ----
    // The basis of one monthly declaration (the previous month's income under
    // the scale and the linear tax, the revenue from 1 January under the lump
    // sum), or of the whole year with `annual`; `details` explains it.
    Money HealthIncome(int ownerId, int year, int month, TTaxForm taxForm, bool annual, QString& details);
    // The income of each month of the year (scale and linear tax only);
    // `cumulative` the cumulative incomes, `firstMonth` the first month with
    // figures of its own (the transition month of a year taken over).
    QList<Money> HealthYearIncomes(int ownerId, int year, QList<Money>& cumulative, int& firstMonth);
    // The revenue of the year as the lump-sum basis of the year after.
    Money PreviousYearRevenue(int ownerId, int year, QString& details);

    // ---- advances taken over from the previous program ----
    // The advance periods of the transition year that end before the
    // transition day: the stored advance of a period, or a new one with its
    // deadline. Empty without a transition day, for a transition in January
    // and for a tax-card owner.
    TPitAdvanceArray PeriodsBeforeTransition(int ownerId);
    // The amount due and the payment of one such period, typed in by the user,
    // stored as an approved advance taken over; the stored row comes back.
    TPitAdvance SavePrevious(int ownerId, int periodMonth, Money advance, Money paidAmount, const QDate& paidDate,
                             const QString& login);
    // Stores an advance of the previous program as approved (over the row of
    // its period unless the program approved that one itself) and reads it
    // back into `advance`.
    void SaveImported(TPitAdvance& advance, const QString& login);
    // Approved and noted as taken over from the previous program.
    static bool IsPreviousProgram(const TPitAdvance& advance);

    // The owner's annual settlement of the year: the year's tax by form with
    // the reliefs, the joint settlement, other incomes, the B+R relief and the
    // IP Box, the advances and the balance. Reads only.
    TPitAnnualSettlement AnnualSettlement(int ownerId, int year);

    // ---- recalculation ----
    // Recomputes the owner's advances of the year up to the period of
    // `toMonth` in one transaction (approved ones kept); the year's advances.
    TPitAdvanceArray Calculate(int ownerId, int year, int toMonth);
    // The closing month of the owner's advance period holding `month`; 12 past the last.
    int PeriodMonthOf(int ownerId, int year, int month);
    // The months of the range the KPiR (or the revenue record) has not posted.
    QList<int> UnpostedMonths(int ownerId, int year, int fromMonth, int toMonth);
    // Why the computed costs may lack depreciation, or an empty text.
    QString DepreciationWarning(int ownerId, int year, int toMonth);

    // ---- approvals and payments ----
    // Approves one advance, the periods of its kind in order.
    void Approve(int id, const QString& login);
    // An administrator with a reason undoes the latest approval.
    void Unapprove(int id, const TTaxSettingsUnlock& unlock);
    // Why the advances may not be deleted, or an empty text.
    static QString DeleteLockMessage(const TPitAdvanceArray& advances, const TTaxSettingsUnlock& unlock);
    // Deletes the advances from the period on, recomputes them and carries
    // their payments over, in one transaction; the year's advances.
    TPitAdvanceArray DeleteFrom(int ownerId, int year, int periodMonth, const TTaxSettingsUnlock& unlock);
    // Records a payment; an amount of 0 clears it.
    void SetPayment(int id, const QDate& date, Money amount);

    // EPitAdvanceError "Właściciel o identyfikatorze %d nie istnieje." for 0 or an unknown id.
    TOwner RequireOwner(int ownerId);
    // The owner's PIT settings of the year; EPitAdvanceError when there are none.
    TPitSettings RequirePitSettings(const TOwner& owner, int year);

private:
    // A recalculation reads the year's entries once, up to its last month, and
    // works out the owner's part of each month once; the input of each period
    // and the health basis add up their months from it.
    struct TEntryCache {
        int RunToMonth = 0; // 0: no recalculation running
        bool Loaded = false;
        int CompanyId = 0;
        TLedgerKind Kind = lkBook;
        int Year = 0;
        TLedgerEntryArray Entries; // by month
        int SharesOwnerId = 0;                  // 0: no shares worked out yet
        QList<TPitLedgerShares> MonthShares;    // index 0: January
    };
    // The cache of one recalculation, emptied when it ends.
    class TRunScope {
    public:
        TRunScope(TEntryCache& cache, int toMonth) : FCache(cache)
        {
            FCache = TEntryCache();
            FCache.RunToMonth = toMonth < 1 ? 1 : (toMonth > 12 ? 12 : toMonth);
        }
        ~TRunScope() { FCache = TEntryCache(); }
        TRunScope(const TRunScope&) = delete;
        TRunScope& operator=(const TRunScope&) = delete;

    private:
        TEntryCache& FCache;
    };
    // What the inputs of one owner's year read from the database, once.
    void ReadInputYear(TPitInputYear& data, int ownerId, int year, int lastMonth);
    // The year's entries to the month, the simulation applied: a part of the
    // run's cache, or else read into `storage`.
    std::span<const TLedgerEntry> LedgerEntriesFor(int companyId, TLedgerKind kind, int year, int lastMonth,
                                                   TLedgerEntryArray& storage);
    // The owner's part of each month's entries to the month (index 0: January):
    // the run's, or else worked out now.
    QList<TPitLedgerShares> LedgerMonthShares(const TOwner& owner, const TOwnerShareSchedule& schedule,
                                              TLedgerKind kind, int year, int lastMonth);
    // The owner's ZUS payments of the year up to the month's end (cash basis), split.
    void ReadContributionsPaid(TPitInputYear& data, int lastMonth);
    // The ledger's figures, the health basis's checks and texts.
    void RequireLedgerTables();
    bool MonthsBeforeTransition(const TOwner& owner, int year, int month, QDate& transition);

    // The stamp of a write: the set time, else the clock's.
    QDateTime Now() const;
    // Refuses, before anything is written, a year whose advances cannot be
    // computed (tax card, simplified advances without a usable income).
    void RequireCalculable(const TOwner& owner, int year);
    // Recomputes the periods up to `toMonth`; runs inside the caller's transaction.
    void RecalculatePeriods(const TOwner& owner, const TPitSettings& settings, int year, int toMonth);
    // The computed columns of a row still computed (a new one inserted whole).
    void WriteComputed(TPitAdvance& advance);
    // An UPDATE of `columns` for the advance's row under `condition`;
    // EPitAdvanceLocked when the row is gone or changed its state meanwhile.
    void WriteColumns(const TPitAdvance& advance, const QStringList& columns, const QString& condition);
    void DeleteRow(int id);

    TEntryCache FEntryCache;

    TDbConnection* FConnection;
    std::unique_ptr<TLedgerRepository> FLedger;
    TZusRateFunc FRateFunc;
    QDateTime FToday;
    bool FIsSqlServer = false;
    TPitLedgerSimulation FSimulation;
};

} // namespace vendaro
