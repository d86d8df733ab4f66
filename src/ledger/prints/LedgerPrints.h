#pragma once
// The printouts of the simplified books: the KPiR, the revenue record of
// lump-sum taxpayers, the stocktaking sheet and the income of the KPiR. Each
// builder takes records and gives a print document for the print runner; none
// reads the database.
#include "core/print/PrintDocument.h"
#include "ledger/model/LedgerModel.h"
#include "ledger/stocktaking/Inventory.h"

#include <QStringList>

namespace vendaro {

struct TCompany;

// The KPiR, columns 1 to 19, one section per month from `firstMonth` to
// `lastMonth`; `entries` are the year's entries in book order.
TPrintDocument LedgerBookPrintDocument(const TCompany& company, const TLedgerEntryArray& entries, int year,
                                       int firstMonth, int lastMonth, const TLedgerTotals& opening);
// The revenue record, one column per lump-sum rate of the year, one section per month.
TPrintDocument RevenueRecordPrintDocument(const TCompany& company, const TLedgerEntryArray& entries, int year,
                                          int firstMonth, int lastMonth, const TLedgerTotals& opening);
// The stocktaking sheet with its value for the book and the signatures;
// without names one line for the owner.
TPrintDocument InventorySheetPrintDocument(const TCompany& company, const TInventory& inventory,
                                           const QStringList& signatories);
// The income of the KPiR from January to `lastMonth`.
TPrintDocument LedgerIncomePrintDocument(const TCompany& company, const TLedgerIncome& income, int year,
                                         int lastMonth);

// The short name, with " (NIP …)" when the company has one.
QString PrintCompanyCaption(const TCompany& company);
// "marzec 2026", or "styczeń - marzec 2026" for a range.
QString PrintPeriodText(int year, int firstMonth, int lastMonth);
// Empty for 0, else the amount.
QString PrintAmountOrBlank(Money amount);
// The contractor's tax id; without one its name and address.
QString PrintContractorText(const TLedgerEntry& entry);
// The opening carried from the former book holds something to print (the free column does not count).
bool OpeningTotalsNonEmpty(const TLedgerTotals& totals);
// The sixteen cells of a total row of the KPiR.
QStringList LedgerBookTotalsRow(const TLedgerTotals& totals, const QString& label);
// The rate columns of a revenue record year: the nine of the rate table, then
// the other rates of the entries and of the opening, each once.
QList<Money> RevenueRecordPrintRates(const TLedgerEntryArray& entries, const TLedgerTotals& opening);

} // namespace vendaro
