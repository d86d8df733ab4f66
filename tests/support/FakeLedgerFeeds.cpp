/*
 * Connects a test's in-memory lists to the ledger's feed slots, so that posting code reads them
 * through the same callbacks as real data. The constructor builds a feed object for each slot not
 * named in `absent`, sets its callbacks to lambdas that capture `this`, and hands it to
 * FillProvider. The callbacks look at the lists only when called, so a test may fill or change
 * them after construction. Two of the assets callbacks also write: both log to Calls, and one
 * alters the depreciation records.
 */
#include "support/FakeLedgerFeeds.h"

#include "ledger/posting/LedgerPosting.h"

#include <algorithm>

namespace vendaro::test {

namespace {

// Half-open range: with 2025-03-01 and 2025-04-01 a record of 31 March matches and one of 1 April
// does not. Contract bills and owners' payments below count both end days instead.
bool InDays(const QDate& day, const QDate& from, const QDate& to) { return day >= from && day < to; }

// Copies the matches in list order; no match gives an empty list.
template <class T, class Pred>
QList<T> Where(const QList<T>& items, Pred pred)
{
    QList<T> result;
    for (const T& item : items)
        if (pred(item))
            result << item;
    return result;
}

} // namespace

TFakeLedgerFeeds::TFakeLedgerFeeds(const QList<TFeed>& absent)
{
    // The slot of an absent feed is left untouched, which differs from a feed that is present but
    // whose SchemaExists returns false through AssetTables, FiscalTables or OwnerZusTables.
    if (!absent.contains(fOpening)) {
        auto feed = std::make_shared<TLedgerOpeningFeed>();
        feed->TransitionDate = [this](TDbConnection&, int companyId) { return TransitionDates.value(companyId); };
        feed->FindLedgerOpening = [this](TDbConnection&, int companyId, TLedgerOpening& opening) {
            // Assigned on a miss too, with a default-constructed opening, so only the returned
            // bool tells a missing company from a stored default.
            opening = Openings.value(companyId);
            return Openings.contains(companyId);
        };
        FillProvider<LedgerOpeningFeedProvider>(feed);
    }
    if (!absent.contains(fAssets)) {
        auto feed = std::make_shared<TLedgerAssetsFeed>();
        feed->SchemaExists = [this](TDbConnection&) { return AssetTables; };
        feed->GetDepreciation = [this](TDbConnection&, int companyId, int year, int first, int last) {
            QList<TLedgerDepreciation> result;
            // Both end months count: first 1 and last 3 give January to March of the one year.
            for (const TFakeDepreciation& d : Depreciation)
                if (d.CompanyId == companyId && d.Year == year && d.Record.Month >= first && d.Record.Month <= last)
                    result << d.Record;
            return result;
        };
        feed->GetDisposals = [this](TDbConnection&, int companyId, int year, int month) {
            QList<TLedgerAssetDisposal> result;
            for (const TFakeAssetDisposal& d : Disposals)
                if (d.CompanyId == companyId && d.Year == year && d.Month == month)
                    result << d.Disposal;
            return result;
        };
        feed->GenerateDepreciation = [this](TDbConnection&, int companyId, int year, int month, const QDate& today) {
            // Logged before the refusal is checked, so a refused run still leaves its line in
            // Calls.
            Calls << QStringLiteral("generate %1/%2/%3 %4")
                         .arg(companyId)
                         .arg(year)
                         .arg(month)
                         .arg(today.toString(Qt::ISODate));
            if (!GenerationRefusal.isEmpty())
                throw ELedgerFeedRefusal(GenerationRefusal);
            // Depreciation is not touched by a run; a test that expects new records must put them
            // in the list itself.
            TLedgerDepreciationGeneration generation;
            generation.Differences = GenerationDifferences;
            generation.Summary = GenerationDifferences.join(u'\n');
            return generation;
        };
        feed->MarkPosted = [this](TDbConnection&, int companyId, int year, int month, const QString& login) {
            Calls << QStringLiteral("posted %1/%2/%3 %4").arg(companyId).arg(year).arg(month).arg(login);
            // The non-const reference changes the held list, so a later GetDepreciation returns
            // the month as ldsPosted. The login goes to Calls only.
            for (TFakeDepreciation& d : Depreciation)
                if (d.CompanyId == companyId && d.Year == year && d.Record.Month == month)
                    d.Record.State = ldsPosted;
        };
        FillProvider<LedgerAssetsFeedProvider>(feed);
    }
    if (!absent.contains(fFiscal)) {
        auto feed = std::make_shared<TLedgerFiscalFeed>();
        feed->SchemaExists = [this](TDbConnection&) { return FiscalTables; };
        feed->GetReports = [this](TDbConnection&, int companyId, const QDate& from, const QDate& to) {
            return Where(FiscalReports.value(companyId),
                         [&](const TLedgerFiscalReport& r) { return InDays(r.SaleDate, from, to); });
        };
        FillProvider<LedgerFiscalFeedProvider>(feed);
    }
    if (!absent.contains(fContracts)) {
        auto feed = std::make_shared<TLedgerContractsFeed>();
        feed->ContractLedgerBillsPaidBetween = [this](TDbConnection&, int companyId, const QDate& from,
                                                      const QDate& to) {
            return Where(ContractBills, [&](const TContractLedgerBill& b) {
                return b.CompanyId == companyId && b.PaymentDate >= from && b.PaymentDate <= to;
            });
        };
        FillProvider<LedgerContractsFeedProvider>(feed);
    }
    if (!absent.contains(fPayroll)) {
        auto feed = std::make_shared<TLedgerPayrollFeed>();
        feed->PayrollLedgerEntriesBetween = [this](TDbConnection&, int companyId, const QDate& from,
                                                   const QDate& to) {
            // Puts months on one running scale, so a range may cross a year: December 2024 is 2024
            // * 12 + 12 = 24300 and January 2025 is 24301. Days are dropped and both end months
            // count, so a `to` of 2025-02-01 takes in February.
            const int first = from.year() * 12 + from.month(), last = to.year() * 12 + to.month();
            return Where(Payrolls, [&](const TPayrollLedgerEntry& p) {
                const int month = p.Year * 12 + p.Month;
                return p.CompanyId == companyId && month >= first && month <= last;
            });
        };
        // The three lookups by month ignore the company, so companies in one test share these
        // entries; a month without an entry gives a default-constructed value.
        feed->ZusTransferState = [this](TDbConnection&, int, int year, int month) {
            return ZusTransfers.value(MonthKey(year, month));
        };
        feed->PpkTransferState = [this](TDbConnection&, int, int year, int month) {
            return PpkTransfers.value(MonthKey(year, month));
        };
        feed->ReadZusPayrollPart = [this](TDbConnection&, const TOwner&, const TCompany&, int year, int month) {
            return ZusPayrollParts.value(MonthKey(year, month));
        };
        FillProvider<LedgerPayrollFeedProvider>(feed);
    }
    if (!absent.contains(fOwnerZus)) {
        auto feed = std::make_shared<TLedgerOwnerZusFeed>();
        feed->SchemaExists = [this](TDbConnection&) { return OwnerZusTables; };
        feed->FindEffective = [this](TDbConnection&, int ownerId, int year, int month,
                                     TLedgerZusDeclaration& declaration) {
            // The first match wins: a second declaration for the same owner and month is not
            // reached.
            for (const TFakeZusDeclaration& d : ZusDeclarations)
                if (d.OwnerId == ownerId && d.Year == year && d.Month == month) {
                    declaration = d.Declaration;
                    return true;
                }
            // Resets the caller's object, so a miss leaves no earlier declaration in it.
            declaration = {};
            return false;
        };
        feed->GetPaymentsPaidBetween = [this](TDbConnection&, int ownerId, const QDate& from, const QDate& to) {
            return Where(ZusPayments, [&](const TLedgerZusPayment& p) {
                return p.OwnerId == ownerId && p.PaymentDate >= from && p.PaymentDate <= to;
            });
        };
        // Goes by the payment's Year and Month, not its PaymentDate: one with Month 3 paid on 10
        // April is found here under March, but by GetPaymentsPaidBetween under April.
        feed->GetPayments = [this](TDbConnection&, int ownerId, int year, int month) {
            return Where(ZusPayments, [&](const TLedgerZusPayment& p) {
                return p.OwnerId == ownerId && p.Year == year && p.Month == month;
            });
        };
        FillProvider<LedgerOwnerZusFeedProvider>(feed);
    }
    if (!absent.contains(fTrips)) {
        auto feed = std::make_shared<TLedgerTripsFeed>();
        feed->BusinessTripLedgerEntriesBetween = [this](TDbConnection&, int companyId, const QDate& from,
                                                        const QDate& to) {
            return Where(Trips, [&](const TBusinessTripLedgerEntry& t) {
                return t.CompanyId == companyId && InDays(t.CostDate, from, to);
            });
        };
        FillProvider<LedgerTripsFeedProvider>(feed);
    }
}

TFakeLedgerFeeds::~TFakeLedgerFeeds()
{
    // Clears the slots in the destructor body, while the lists still exist, because the callbacks
    // hold a raw `this`. Slots named in `absent` are cleared as well.
    ClearProvider<LedgerOpeningFeedProvider>();
    ClearProvider<LedgerAssetsFeedProvider>();
    ClearProvider<LedgerFiscalFeedProvider>();
    ClearProvider<LedgerContractsFeedProvider>();
    ClearProvider<LedgerPayrollFeedProvider>();
    ClearProvider<LedgerOwnerZusFeedProvider>();
    ClearProvider<LedgerTripsFeedProvider>();
}

} // namespace vendaro::test
