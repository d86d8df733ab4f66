#pragma once
// What the ledger's year windows (cost accruals, cash-method invoices) share:
// their list of years and their read-only list of rows.
#include <QStringList>
#include <functional>

class QComboBox;

namespace vendaro {

class TAppGridView;

// The first year offered: six before the current one; the list ends one after it.
int LedgerWindowFirstYear();
QStringList LedgerWindowYears(int firstYear);
// Selects the year (the nearest end of the list for one outside it) without telling the change.
void SelectLedgerWindowYear(QComboBox* combo, int firstYear, int year);
// One row selected at a time, nothing edited in place, the columns fitted to
// the width, the empty text, and a double click that runs `open` (when given).
void PrepareLedgerWindowGrid(TAppGridView* view, const QString& emptyText, const std::function<void()>& open);

} // namespace vendaro
