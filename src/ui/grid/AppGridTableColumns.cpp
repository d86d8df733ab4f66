// The grid table's column objects: a column's settings, each passed to the
// table's engine, and its display text.
#include "ui/grid/AppGridTable.h"

#include "base/PolishText.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridFormat.h"
#include "ui/grid/AppGridModel.h"
#include "ui/grid/AppGridWidgets.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <numeric>

namespace vendaro {

// A null column becomes a null spec for the overload that does the work, so a missing column is
// not dereferenced here.
QString GridSumFormat(const TAppGridColumn* column) { return GridSumFormat(column ? &column->Spec() : nullptr); }

// ---------------------------------------------------------------------------
// Columns

TAppGridColumn::TAppGridColumn(TAppGridTable* table, int number) : QObject(table), FTable(table), FNumber(number) {}

// The spec is read from the engine by column number on each call; the column keeps no copy that
// could fall out of step.
const TGridColumnSpec& TAppGridColumn::Spec() const { return FTable->FEngine.Column(FNumber); }

void TAppGridColumn::Changed(bool headerOnly) { FTable->ColumnChanged(this, headerOnly); }

// Edits a copy of the spec, stores it in the engine and only then announces the change, so the
// table finds the new value when it reacts. The flag is passed on to ColumnChanged: the caption
// sends true, while settings that bear on cell values, editing or searching send false.
void TAppGridColumn::Update(const std::function<void(TGridColumnSpec&)>& change, bool headerOnly)
{
    TGridColumnSpec spec = Spec();
    change(spec);
    FTable->FEngine.SetColumn(FNumber, spec);
    Changed(headerOnly);
}

void TAppGridColumn::SetCaption(const QString& caption)
{
    // An equal value stops here, so setting the same caption again causes no work in the table.
    // The other setters that go through Update have the same guard.
    if (caption != Caption())
        Update([&](TGridColumnSpec& s) { s.Caption = caption; }, true);
}

void TAppGridColumn::SetValueType(TAppGridValueType type)
{
    if (type != ValueType())
        Update([&](TGridColumnSpec& s) { s.ValueType = type; }, false);
}

void TAppGridColumn::SetEditor(TAppGridEditor editor)
{
    if (editor != Editor())
        Update([&](TGridColumnSpec& s) { s.Editor = editor; }, false);
}

void TAppGridColumn::SetDisplayFormat(const QString& format)
{
    if (format != DisplayFormat())
        Update([&](TGridColumnSpec& s) { s.DisplayFormat = format; }, false);
}

void TAppGridColumn::SetValueTexts(const QStringList& texts)
{
    if (texts != ValueTexts())
        Update([&](TGridColumnSpec& s) { s.ValueTexts = texts; }, false);
}

void TAppGridColumn::SetVisible(bool visible)
{
    if (visible == Visible())
        return;
    // Update is not used here because ApplyColumnState has to run between storing the spec and
    // announcing the change.
    TGridColumnSpec spec = Spec();
    spec.Visible = visible;
    FTable->FEngine.SetColumn(FNumber, spec);
    FTable->ApplyColumnState(this);
    Changed(false);
}

void TAppGridColumn::SetVisibleForCustomization(bool offered)
{
    // Withdrawing a column also switches off grouping and moving. Offering it again later does not
    // bring those two back.
    FVisibleForCustomization = offered;
    if (!offered)
        FGroupable = FMovable = false;
}

void TAppGridColumn::SetWidth(int width)
{
    // Widths are kept in units of 100 percent scale, not in screen pixels; FitColumns takes the
    // current scale into account. A negative width becomes 0.
    FWidth = std::max(0, width);
    FTable->FitColumns();
}

void TAppGridColumn::SetMinWidth(int width)
{
    FMinWidth = std::max(0, width);
    FTable->FitColumns();
}

void TAppGridColumn::SetResizable(bool resizable)
{
    FResizable = resizable;
    // Without a view only the flag is kept. The fit that follows is needed because the flag is one
    // of the inputs to the width calculation.
    if (QTableView* view = FTable->View())
        view->horizontalHeader()->setSectionResizeMode(Number(),
                                                       resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
    FTable->FitColumns();
}

void TAppGridColumn::SetAlignment(Qt::Alignment alignment)
{
    FAlignment = alignment;
    Changed(true);
}

void TAppGridColumn::SetHeaderHint(const QString& hint)
{
    FHeaderHint = hint;
    Changed(true);
}

void TAppGridColumn::SetHeaderIcon(const QIcon& icon)
{
    FHeaderIcon = icon;
    Changed(true);
}

void TAppGridColumn::SetFindExcluded(bool excluded)
{
    if (excluded != FindExcluded())
        Update([&](TGridColumnSpec& s) { s.FindExcluded = excluded; }, false);
}

void TAppGridColumn::SetContentStyle(TContentStyle style)
{
    // The style is not part of the engine's spec, so repainting the visible cells is enough and no
    // row is rebuilt.
    FContentStyle = std::move(style);
    if (QTableView* view = FTable->View())
        view->viewport()->update();
}

QString TAppGridColumn::DisplayText(const QVariant& value) const { return GridDisplayText(Spec(), value); }

} // namespace vendaro
