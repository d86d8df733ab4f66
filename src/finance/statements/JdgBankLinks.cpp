/*
 * Connects bank operations with cost entries of the KPiR ledger by translating between
 * TBankLedgerCost and TLedgerEntry over a repository the caller owns. It also keeps the
 * replaceable factory for ZUS payment links, which the ledger link itself does not use.
 */
#include "finance/statements/JdgBankLinks.h"

#include "ledger/repository/LedgerRepository.h"

namespace vendaro {

namespace {

// Both the amount shown for a cost and the filter in KnownCosts use this sum, so they agree on
// what counts as a cost.
Money CostColumns(const TLedgerEntry& entry) { return entry.PurchaseCosts() + entry.Expenses(); }

TBankLedgerCost CostOf(const TLedgerEntry& entry)
{
    TBankLedgerCost cost;
    cost.Id = entry.Id;
    cost.Date = entry.EventDate;
    cost.DocumentNo = entry.DocumentNo;
    cost.DocumentText = entry.DocumentRef();
    cost.ContractorName = entry.ContractorName;
    cost.ContractorAddress = entry.ContractorAddress;
    cost.Description = entry.Description;
    cost.Amount = CostColumns(entry);
    cost.Notes = entry.Notes;
    return cost;
}

} // namespace

void SetBankZusLinkFactory(TBankZusLinkFactory factory) { FillProvider<BankZusLinkProvider>(std::move(factory)); }

const TBankZusLinkFactory& BankZusLinkFactory() { return Provider<BankZusLinkProvider>(); }

TJdgBankLedgerLink::TJdgBankLedgerLink(TLedgerRepository* ledger) : FLedger(ledger)
{
    if (!FLedger)
        throw EArgumentNilError(QStringLiteral("Powiązanie z KPiR wymaga repozytorium księgi."));
}

bool TJdgBankLedgerLink::LedgerKind(int companyId, int year, bool& hasCosts, QString& message)
{
    // The outputs are reset first, so a failed lookup returns with hasCosts false.
    hasCosts = false;
    message.clear();
    TLedgerKind kind = lkBook;
    if (!FLedger->LedgerKindFor(companyId, year, kind, message))
        return false;
    hasCosts = kind == lkBook;
    return true;
}

void TJdgBankLedgerLink::AddCost(int companyId, TBankLedgerCost& cost, const QString& user)
{
    TLedgerEntry entry = NewLedgerEntry(companyId, lkBook, cost.Date);
    entry.DocumentNo = cost.DocumentNo;
    entry.ContractorName = cost.ContractorName;
    entry.ContractorAddress = cost.ContractorAddress;
    entry.Description = cost.Description;
    entry.Notes = cost.Notes;
    entry.OtherCosts = cost.Amount;
    FLedger->SaveEntry(entry, user);
    // The caller's record is rebuilt from the entry after saving, so it carries the entry's Id and
    // texts as they stand then. CostOf takes Amount from CostColumns, so the next line sets it to
    // the column written here.
    cost = CostOf(entry);
    cost.Amount = entry.OtherCosts;
}

bool TJdgBankLedgerLink::CostExists(int id)
{
    TLedgerEntry entry;
    return FLedger->FindEntry(id, entry);
}

void TJdgBankLedgerLink::DeleteCost(int id) { FLedger->DeleteEntry(id); }

TBankLedgerCosts TJdgBankLedgerLink::KnownCosts(int companyId, const QDate& from, const QDate& to)
{
    TBankLedgerCosts costs;
    if (!from.isValid() || !to.isValid())
        return costs;
    // The repository is read a whole year at a time and the dates are trimmed below: 20 December
    // 2024 to 10 January 2025 reads both years. A reversed range gives an empty list.
    for (int year = from.year(); year <= to.year(); ++year)
        for (const TLedgerEntry& entry : FLedger->GetEntries(companyId, lkBook, year, 1, 12)) {
            if (entry.Source != lsManual || CostColumns(entry) <= Money())
                continue;
            if (entry.EventDate < from || entry.EventDate > to)
                continue;
            costs << CostOf(entry);
        }
    return costs;
}

} // namespace vendaro
