// Cells of some columns changed in place: the sums follow, the rows stay.
#include "ui/grid/AppGridModel.h"
#include "ui/grid/AppGridTable.h"

#include <QTableView>

namespace vendaro {

void TAppGridTable::UpdateColumnValues(const std::vector<int>& columns, const std::function<void()>& write)
{
    const bool current = !FDirty;
    BeginUpdate();
    write();
    // Not EndUpdate: the rows are rebuilt below only when they must be.
    --FUpdateCount;
    if (IsUpdating() || !FDirty)
        return;
    if (!current || !FEngine.RefreshSummaries(columns)) {
        EndUpdate();
        return;
    }
    FDirty = false;
    const int rows = FModel->rowCount();
    for (const int column : columns)
        if (column >= 0 && column < ColumnCount() && rows > 0)
            emit FModel->dataChanged(FModel->index(0, column), FModel->index(rows - 1, column));
    FView->viewport()->update();
    if (FFooter) {
        // Totals are shown whole: a column too narrow for its total widens.
        if (!FooterFits())
            FitColumns();
        FFooter->update();
    }
}

} // namespace vendaro
