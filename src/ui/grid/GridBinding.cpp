#include "ui/grid/GridBinding.h"

#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"

#include <QTableView>

namespace vendaro {

TGridBoundColumn& TGridBindingBase::AddBound(TGridBoundColumn column)
{
    FColumns.push_back(std::move(column));
    return FColumns.back();
}

void TGridBindingBase::CreateColumns(QTableView* view)
{
    TAppGridTable* table = TAppGridTable::Ensure(view);
    if (!table)
        return;
    FFirst = table->ColumnCount();
    for (const TGridBoundColumn& bound : FColumns) {
        TAppGridColumn* column = nullptr;
        if (bound.ValueType == gvtDate && bound.Editor == geDefault) {
            column = GridAddDateColumn(view, bound.Caption, bound.Width);
        } else if (bound.ValueType == gvtDateTime && bound.Editor == geDefault) {
            column = GridAddDateTimeColumn(view, bound.Caption, bound.Width);
        } else if (bound.Editor == geMonth) {
            column = GridAddMonthColumn(view, bound.Caption, bound.Width);
        } else {
            column = GridAddColumn(view, bound.Caption, bound.ValueType, bound.Width, bound.Hidden);
            if (bound.Editor == geCheckBox || (bound.Editor == geDefault && bound.ValueType == gvtBoolean)) {
                column->SetEditor(geCheckBox);
                column->SetAlignment(Qt::AlignCenter);
                column->SetSummaryExcluded(true);
            } else if (bound.Editor != geDefault) {
                column->SetEditor(bound.Editor);
            }
        }
        if (!column)
            continue;
        if (bound.Hidden && column->Visible()) {
            column->SetVisibleForCustomization(false);
            column->SetVisible(false);
        }
        if (!bound.Format.isEmpty())
            GridSetColumnFormat(column, bound.Format);
    }
}

void TGridBindingBase::FillRecords(QTableView* view, int count, const std::function<const void*(int)>& record) const
{
    TAppGridTable* table = TAppGridTable::Find(view);
    if (!table || FFirst < 0)
        return;
    table->BeginUpdate();
    table->SetRecordCount(count);
    for (int i = 0; i < count; ++i) {
        const void* r = record(i);
        for (size_t c = 0; c < FColumns.size(); ++c)
            table->SetValue(i, FFirst + int(c), FColumns[c].Value(r));
    }
    table->EndUpdate();
}

} // namespace vendaro
