/*
 * Gives the ledger's year windows a list of eight years around today and a common setup for their
 * grids. The caller passes the same first year to the filling and to the selecting of the combo,
 * because an item's position is its distance from that year.
 */
#include "windows/ledger/LedgerWindowParts.h"

#include "base/Clock.h"
#include "ui/framework/AppEditors.h"
#include "ui/grid/AppGridTable.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <algorithm>

namespace vendaro {

int LedgerWindowFirstYear() { return Clock::Today().year() - 6; }

QStringList LedgerWindowYears(int firstYear)
{
    QStringList years;
    // Both ends count: from 2020 the list runs to 2027, eight items.
    for (int year = firstYear; year <= firstYear + 7; ++year)
        years << QString::number(year);
    return years;
}

void SelectLedgerWindowYear(QComboBox* combo, int firstYear, int year)
{
    // Keeps currentIndexChanged silent until the function returns, so a window that reloads on
    // that signal does not do so here.
    const QSignalBlocker blocker(combo);
    // With 2020 first and eight items, 2026 gives index 6, while 2035 gives 15 and is cut to 7.
    combo->setCurrentIndex(std::clamp(year - firstYear, 0, combo->count() - 1));
}

void PrepareLedgerWindowGrid(TAppGridView* view, const QString& emptyText, const std::function<void()>& open)
{
    if (TAppGridTable* table = TAppGridTable::Ensure(view)) {
        table->SetEmptyText(emptyText);
        // Every column in sight, at 150 % too.
        table->SetColumnAutoWidth(true);
    }
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (open)
        QObject::connect(view, &QAbstractItemView::doubleClicked, view, [open] { open(); });
}

} // namespace vendaro
