#pragma once
// In-memory feeds for the ledger's tests: while an object lives, every feed
// slot of the ledger reads the lists it holds (and its writes are recorded in
// Calls); the slots are emptied again when it goes. Tests fill the lists they
// need; a feed can also be left out to stand for a module whose tables are absent.
#include "ledger/feeds/LedgerFeeds.h"

#include <QHash>
#include <QList>
#include <QStringList>

namespace vendaro::test {

struct TFakeAssetDisposal {
    int CompanyId = 0;
    int Year = 0;
    int Month = 0;
    TLedgerAssetDisposal Disposal;
};

struct TFakeDepreciation {
    int CompanyId = 0;
    int Year = 0;
    TLedgerDepreciation Record;
};

struct TFakeZusDeclaration {
    int OwnerId = 0;
    int Year = 0;
    int Month = 0;
    TLedgerZusDeclaration Declaration;
};

class TFakeLedgerFeeds {
public:
    enum TFeed { fOpening, fAssets, fFiscal, fContracts, fPayroll, fOwnerZus, fTrips };

    // Every feed filled unless named in `absent`.
    explicit TFakeLedgerFeeds(const QList<TFeed>& absent = {});
    ~TFakeLedgerFeeds();
    TFakeLedgerFeeds(const TFakeLedgerFeeds&) = delete;
    TFakeLedgerFeeds& operator=(const TFakeLedgerFeeds&) = delete;

    // opening data, by company
    QHash<int, QDate> TransitionDates;
    QHash<int, TLedgerOpening> Openings;
    // fixed assets
    bool AssetTables = true;
    QList<TFakeDepreciation> Depreciation;
    QList<TFakeAssetDisposal> Disposals;
    QStringList GenerationDifferences;
    // Not empty: the register refuses every depreciation run with this message.
    QString GenerationRefusal;
    // cash registers, by company
    bool FiscalTables = true;
    QHash<int, QList<TLedgerFiscalReport>> FiscalReports;
    // civil-law contracts, payroll and trips: the records carry their company
    QList<TContractLedgerBill> ContractBills;
    QList<TPayrollLedgerEntry> Payrolls;
    // by MonthKey(year, month)
    QHash<int, TPayrollTransfers> ZusTransfers;
    QHash<int, TPayrollTransfers> PpkTransfers;
    QHash<int, TZusPayrollPart> ZusPayrollParts;
    QList<TBusinessTripLedgerEntry> Trips;
    // owners' ZUS
    bool OwnerZusTables = true;
    QList<TFakeZusDeclaration> ZusDeclarations;
    TLedgerZusPayments ZusPayments;

    // The writes the ledger asked for: "generate 1/2025/3 2025-03-31", "posted 1/2025/3 jnowak".
    QStringList Calls;
};

} // namespace vendaro::test
