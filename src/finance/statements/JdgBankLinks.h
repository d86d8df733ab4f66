#pragma once
// The bank statements' link to the KPiR ledger of the simplified books: a
// bank operation written as a manual cost entry, and the manual cost entries
// already in the book offered for linking.
#include "core/Providers.h"
#include "finance/statements/BankLinks.h"

#include <functional>

namespace vendaro {

class TDbConnection;
class TLedgerRepository;

// The owners' ZUS payments come with a later module, which fills this slot
// with the maker of its link for a company on a connection; empty, or an
// empty answer: bank operations are not booked as ZUS payments.
using TBankZusLinkFactory = std::function<IBankZusLinkPtr(TDbConnection& connection, int companyId)>;
using BankZusLinkProvider = TProviderKey<TBankZusLinkFactory, "BankZusLink">;
void SetBankZusLinkFactory(TBankZusLinkFactory factory);
const TBankZusLinkFactory& BankZusLinkFactory();

class TJdgBankLedgerLink : public IBankLedgerLink {
public:
    // The repository stays the caller's.
    explicit TJdgBankLedgerLink(TLedgerRepository* ledger);

    bool LedgerKind(int companyId, int year, bool& hasCosts, QString& message) override;
    void AddCost(int companyId, TBankLedgerCost& cost, const QString& user) override;
    bool CostExists(int id) override;
    void DeleteCost(int id) override;
    TBankLedgerCosts KnownCosts(int companyId, const QDate& from, const QDate& to) override;

private:
    TLedgerRepository* FLedger;
};

} // namespace vendaro
