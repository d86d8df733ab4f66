#pragma once
// The bank statements' link to the KPiR ledger of the simplified books: a
// bank operation written as a manual cost entry, and the manual cost entries
// already in the book offered for linking.
#include "finance/statements/BankLinks.h"

namespace vendaro {

class TLedgerRepository;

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
