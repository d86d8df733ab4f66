/*
 * Turns a list of column descriptions into grid columns and then copies records into them.
 * AddBound collects the descriptions in FColumns; CreateColumns adds the grid columns in the same
 * order and remembers in FFirst where they begin, so that bound column c is grid column FFirst +
 * c. FillRecords does nothing before that number is known. A fill sizes the grid first and then
 * writes the cells of each column directly, while SetValue changes a single cell later. Both pass
 * empty values through Shown when the column has a text for them.
 */
#include "ui/grid/GridBinding.h"

#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridModel.h"
#include "ui/grid/AppGridTable.h"

#include <QApplication>
#include <QPainter>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>

namespace vendaro {

namespace {

// The grid's own painting, with one addition: an empty value of the named
// check box columns is a box that cannot be ticked.
class TGridUntickableDelegate : public TAppGridDelegate {
public:
    explicit TGridUntickableDelegate(TAppGridTable* table) : TAppGridDelegate(table), FTable(table) {}

    // Takes the number that the column's Number() gives, since paint looks up that same number in
    // FColumns.
    void AddColumn(int column) { FColumns.insert(column); }

    // The grid paints the cell first and the inactive box goes over it. Rows that are not data,
    // columns that were not added here and cells with a value return early and keep the grid's
    // painting.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        TAppGridDelegate::paint(painter, option, index);
        if (index.data(TAppGridModel::RowKindRole).toInt() != grkData)
            return;
        const TAppGridColumn* column = FTable->Column(index.column());
        if (!column || !column->ShowsCheckBox() || !FColumns.contains(column->Number()))
            return;
        const QVariant value = index.data(TAppGridModel::ValueRole);
        if (value.isValid() && !value.isNull())
            return;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, widget);
        const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, widget);
        QStyleOptionButton box;
        // State_Enabled is left out on purpose: without it the style draws the indicator as
        // inactive, and the Disabled colour group below does the same for the colours.
        box.state = QStyle::State_Off;
        // Centred in the cell: an indicator 16 wide in a cell 60 wide begins (60 - 16) / 2 = 22
        // from the left edge.
        box.rect = QRect(option.rect.left() + (option.rect.width() - w) / 2,
                         option.rect.top() + (option.rect.height() - h) / 2, w, h);
        box.palette = option.palette;
        box.palette.setCurrentColorGroup(QPalette::Disabled);
        painter->save();
        // The grid drew an empty box there; an inactive one covers it.
        painter->fillRect(box.rect.adjusted(-1, -1, 1, 1),
                          option.state & QStyle::State_Selected ? option.palette.color(QPalette::Highlight)
                                                                : option.palette.color(QPalette::Base));
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
        painter->restore();
    }

private:
    TAppGridTable* FTable;
    QSet<int> FColumns;
};

bool IsEmptyValue(const QVariant& value) { return !value.isValid() || value.isNull(); }

} // namespace

// The reference points into FColumns and holds until the next column is added, as the vector may
// then move its elements. Set further options on it at once.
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
    // Taken before the first column is added. With 2 columns already in the grid, bound column 0
    // becomes grid column 2.
    FFirst = table->ColumnCount();
    for (const TGridBoundColumn& bound : FColumns) {
        TAppGridColumn* column = nullptr;
        // An explicit editor wins over the value type: a date column goes the date way only with
        // geDefault, while geMonth applies to every value type.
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
        if (bound.UntickableWhenEmpty && column->ShowsCheckBox()) {
            // One delegate serves all untickable columns of the view. A new one for each column
            // would replace the previous one in the view and lose the columns it knew.
            auto* delegate = dynamic_cast<TGridUntickableDelegate*>(view->itemDelegate());
            if (!delegate) {
                delegate = new TGridUntickableDelegate(table);
                view->setItemDelegate(delegate);
            }
            delegate->AddColumn(column->Number());
        }
    }
}

QVariant TGridBindingBase::Shown(size_t bound, const QVariant& value) const
{
    if (bound < FColumns.size() && !FColumns[bound].NullText.isEmpty() && IsEmptyValue(value))
        return FColumns[bound].NullText;
    return value;
}

void TGridBindingBase::SetValue(QTableView* view, int row, int column, const QVariant& value) const
{
    // Columns in front of the bound ones get the value unchanged: with FFirst = 2, column 1 gives
    // -1 and column 4 gives bound column 2.
    const int bound = FFirst < 0 ? -1 : column - FFirst;
    GridSetValue(view, row, column, bound >= 0 ? Shown(size_t(bound), value) : value);
}

void TGridBindingBase::FillRecords(QTableView* view, int count, const std::function<const void*(int)>& record) const
{
    TAppGridTable* table = TAppGridTable::Find(view);
    if (!table || FFirst < 0)
        return;
    table->BeginUpdate();
    // The cells are written by index below, so they must exist before CellsToWrite is asked for
    // them.
    table->SetRecordCount(count);
    // The cells are written in place, a member's value without a QVariant;
    // a column with a text for empty values goes through Shown.
    std::vector<TGridCells*> cells;
    cells.reserve(FColumns.size());
    for (size_t c = 0; c < FColumns.size(); ++c)
        cells.push_back(table->CellsToWrite(FFirst + int(c)));
    for (int i = 0; i < count; ++i) {
        const void* r = record(i);
        for (size_t c = 0; c < FColumns.size(); ++c) {
            TGridCells* column = cells[c];
            if (!column)
                continue;
            const TGridBoundColumn& bound = FColumns[c];
            // Computed columns have no Write. A column with a NullText must not use it either,
            // because Write would store an empty value where the text belongs.
            if (bound.Write && bound.NullText.isEmpty())
                bound.Write(r, *column, size_t(i));
            else
                column->Set(size_t(i), Shown(c, bound.Value(r)));
        }
    }
    table->EndUpdate();
}

} // namespace vendaro
