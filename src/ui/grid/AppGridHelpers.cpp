/*
 * Builds, fills and reads the lists of code-built windows through the TAppGridTable behind a
 * QTableView. GridPrepareView, GridAddColumn and GridSetRowCount create that table when it is
 * missing, while the cell accessors only look it up and do nothing or return an empty value
 * without it. Adding or formatting a column also refreshes the automatic sums, because they depend
 * on captions, types and formats. Reading the focused row and finding a record by value build on
 * the same accessors, so records keep their index however the rows are sorted or grouped.
 */
#include "ui/grid/AppGridHelpers.h"

#include "ui/grid/AppGridGrouping.h"

#include <QCursor>
#include <QHeaderView>
#include <QTableView>

namespace vendaro {

namespace {

TAppGridTable* TableOf(const QTableView* view) { return TAppGridTable::Find(view); }

} // namespace

void GridPrepareView(QTableView* view)
{
    if (!view)
        return;
    // These settings belong to the view itself and are made even when no table can be had for it.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    TAppGridTable* table = TAppGridTable::Ensure(view);
    if (!table)
        return;
    table->SetColumnAutoWidth(true);
    // A text set earlier is overwritten here, so a window with its own empty text, as in
    // GridSetupRemarks, must set it after this call.
    table->SetEmptyText(QStringLiteral("<Brak danych>"));
    TAppGridGrouping::PrepareView(view);
}

TAppGridColumn* GridAddColumn(QTableView* view, const QString& caption, TAppGridValueType type, int width,
                              bool hidden)
{
    TAppGridTable* table = TAppGridTable::Ensure(view);
    if (!table)
        return nullptr;
    TAppGridColumn* column = table->AddColumn(caption, type);
    // Both flags are needed: the first keeps the column out of the header menu, the sums and the
    // grouping offered to users, the second takes it off the screen.
    if (hidden) {
        column->SetVisibleForCustomization(false);
        column->SetVisible(false);
    }
    // A width of 0 or less leaves the column with the width the table gave it.
    if (width > 0)
        column->SetWidth(width);
    if (IsNumericValueType(type))
        column->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The new column may call for a sum, or, as a text column "Pozycja", end the automatic sums of
    // the view.
    RefreshGridSummaries(view);
    return column;
}

void GridSetColumnFormat(TAppGridColumn* column, const QString& displayFormat)
{
    if (!column)
        return;
    column->SetEditor(geCurrency);
    column->SetDisplayFormat(displayFormat);
    column->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The automatic sum items hold a format derived from the column, so they have to be renewed
    // whenever that format changes.
    RefreshGridSummaries(column->Table()->View());
}

TAppGridColumn* GridAddDateColumn(QTableView* view, const QString& caption, int width)
{
    // The column stores date and time; only the editor set below limits it to the date.
    TAppGridColumn* column = GridAddColumn(view, caption, gvtDateTime, width, false);
    if (column)
        column->SetEditor(geDate);
    return column;
}

TAppGridColumn* GridAddDateTimeColumn(QTableView* view, const QString& caption, int width)
{
    TAppGridColumn* column = GridAddColumn(view, caption, gvtDateTime, width, false);
    if (column)
        column->SetEditor(geDateTime);
    return column;
}

TAppGridColumn* GridAddMonthColumn(QTableView* view, const QString& caption, int width)
{
    // Month cells are plain dates; GridSetMonth stores the first day, so 2024 and 2 become 1
    // February 2024, and the editor makes a month of it.
    TAppGridColumn* column = GridAddColumn(view, caption, gvtDate, width, false);
    if (column)
        column->SetEditor(geMonth);
    return column;
}

void GridSetupRemarks(QTableView* view, int kindWidth)
{
    // On a view without columns these two get the numbers 0 and 1, which GridFillRemarks and
    // GridRemarksText rely on. Adding another column before them would break both.
    GridAddColumn(view, QStringLiteral("Rodzaj"), gvtString, kindWidth, false);
    TAppGridColumn* text = GridAddColumn(view, QStringLiteral("Opis"), gvtString, 0, false);
    if (!text)
        return;
    text->SetEditor(geMemo);
    view->setWordWrap(true);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    text->Table()->SetEmptyText(QStringLiteral("<Brak uwag>"));
}

void GridSetColumnHeaderIcon(QTableView* view, int column, TAppIcon icon, const QString& hint, bool show)
{
    TAppGridColumn* c = GridColumnByNumber(view, column);
    if (!c)
        return;
    if (show) {
        // An icon already in the header is kept and only the hint is renewed, so repeated calls do
        // not render the pixmap again. To change to another icon, hide the present one first.
        if (c->HeaderIcon().isNull())
            c->SetHeaderIcon(QIcon(AppIconPixmap(icon, 16)));
        c->SetHeaderHint(hint);
    } else {
        c->SetHeaderIcon(QIcon());
        c->SetHeaderHint(QString());
    }
}

void GridSetRowCount(QTableView* view, int count)
{
    if (TAppGridTable* table = TAppGridTable::Ensure(view))
        table->SetRecordCount(count);
}

int GridRowCount(const QTableView* view)
{
    const TAppGridTable* table = TableOf(view);
    return table ? table->RecordCount() : 0;
}

void GridSetValue(QTableView* view, int row, int column, const QVariant& value)
{
    if (TAppGridTable* table = TableOf(view))
        table->SetValue(row, column, value);
}

QVariant GridGetValue(const QTableView* view, int row, int column)
{
    const TAppGridTable* table = TableOf(view);
    return table ? table->Value(row, column) : QVariant();
}

void GridSetDate(QTableView* view, int row, int column, const QDate& date)
{
    GridSetValue(view, row, column, date.isValid() ? QVariant(date) : QVariant());
}

void GridSetMonth(QTableView* view, int row, int column, int year, int month)
{
    // Checked before a QDate is built, so a month that is not set, such as 0, ends up as an empty
    // cell.
    if (year < 1 || month < 1 || month > 12)
        GridSetValue(view, row, column, QVariant());
    else
        GridSetValue(view, row, column, QDate(year, month, 1));
}

void GridFillRemarks(QTableView* view, const QStringList& kinds, const QStringList& texts)
{
    TAppGridTable* table = TableOf(view);
    if (!table)
        return;
    // All changes form one update, which must be closed by EndUpdate at the end; an early return
    // between the two would leave it open.
    table->BeginUpdate();
    // The texts decide the number of records. Where `kinds` is shorter, value(i) gives an empty
    // string, and surplus kinds are ignored.
    table->SetRecordCount(int(texts.size()));
    for (int i = 0; i < texts.size(); ++i) {
        table->SetValue(i, 0, kinds.value(i));
        table->SetValue(i, 1, texts[i]);
    }
    table->EndUpdate();
}

QString GridRemarksText(const QTableView* view)
{
    const TAppGridTable* table = TableOf(view);
    if (!table)
        return QString();
    QStringList lines;
    // Goes by record index, so the text keeps the order in which the remarks were filled in, not
    // the order on the screen.
    for (int i = 0; i < table->RecordCount(); ++i) {
        const QString kind = table->Value(i, 0).toString();
        const QString text = table->Value(i, 1).toString();
        lines << (kind.isEmpty() ? text : kind + QStringLiteral(": ") + text);
    }
    return lines.join(QStringLiteral("\r\n"));
}

int GridFocusedRow(const QTableView* view) { return GridFocusedRecordIndex(view); }

bool GridFocusRecord(QTableView* view, int index)
{
    // A negative index, such as the -1 that GridFocusedRow returns for no row, is refused before
    // the table is asked.
    if (index < 0)
        return false;
    TAppGridTable* table = TableOf(view);
    return table && table->FocusRecord(index);
}

int GridFocusedInteger(const QTableView* view, int column)
{
    const int row = GridFocusedRow(view);
    if (row < 0)
        return 0;
    const QVariant value = GridGetValue(view, row, column);
    // Text that is not a number also gives 0, from toInt, so a caller cannot tell a stored 0 from
    // a missing row or value.
    if (!value.isValid() || value.isNull() || value.toString().isEmpty())
        return 0;
    return value.toInt();
}

bool GridLocateInteger(QTableView* view, qint64 value, int column)
{
    TAppGridTable* table = TableOf(view);
    if (!table)
        return false;
    for (int record = 0; record < table->RecordCount(); ++record) {
        const QVariant cell = table->Value(record, column);
        // Empty cells are skipped because a null variant can convert to 0, and a search for 0
        // would then stop at a cell without a value.
        if (!cell.isValid() || cell.isNull())
            continue;
        bool ok = false;
        const qint64 number = cell.toLongLong(&ok);
        // When the matching record cannot be focused the search goes on to the next one with the
        // same value.
        if (ok && number == value && table->FocusRecord(record))
            return true;
    }
    return false;
}

int GridColumnAtPoint(const QTableView* view, const QPoint& point)
{
    const TAppGridTable* table = TableOf(view);
    if (!table)
        return -1;
    // indexAt expects viewport coordinates. The viewport begins below the header, so a point on
    // the header falls outside it and gives -1.
    const QPoint inViewport = view->viewport()->mapFrom(view, point);
    if (!view->viewport()->rect().contains(inViewport))
        return -1;
    const QModelIndex index = view->indexAt(inViewport);
    // Group rows and footers are rows of the view too; only data rows have cells that belong to a
    // column.
    if (!index.isValid() || table->RowKind(index.row()) != grkData)
        return -1;
    return table->Column(index.column()) ? index.column() : -1;
}

int GridColumnUnderMouse(const QTableView* view)
{
    // A view whose native window does not exist yet has no screen position into which the cursor
    // could be mapped.
    if (!view || !view->testAttribute(Qt::WA_WState_Created))
        return -1;
    return GridColumnAtPoint(view, view->mapFromGlobal(QCursor::pos()));
}

} // namespace vendaro
