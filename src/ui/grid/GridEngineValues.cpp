// The grid engine's free functions that need no column data: the value types
// and sum formats, the summaries of a column, and the column widths.
#include "ui/grid/GridEngine.h"

#include "base/PolishText.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridFormat.h"

#include <QCollator>
#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <optional>
#include <thread>

namespace vendaro {

bool IsFloatValueType(TAppGridValueType type)
{
    return type == gvtCurrency || type == gvtFloat || type == gvtSingle || type == gvtBCD;
}

bool IsIntegerValueType(TAppGridValueType type)
{
    return type == gvtInteger || type == gvtSmallInt || type == gvtWord || type == gvtLargeInt;
}

bool IsNumericValueType(TAppGridValueType type) { return IsFloatValueType(type) || IsIntegerValueType(type); }

// An amount editor's own display format wins; a display format under another editor is ignored.
// Without a column the sum is shown as a whole number.
QString GridSumFormat(const TGridColumnSpec* column)
{
    if (!column)
        return QStringLiteral(",0");
    if (column->Editor == geCurrency && !column->DisplayFormat.isEmpty())
        return column->DisplayFormat;
    // Has to come before the float test: IsFloatValueType is true for gvtCurrency too, so in the
    // other order amounts would get ",0.####" and lose their fixed two decimals.
    if (column->ValueType == gvtCurrency)
        return QStringLiteral(",0.00");
    if (IsFloatValueType(column->ValueType))
        return QStringLiteral(",0.####");
    return QStringLiteral(",0");
}

// Entries of `records` are row indexes into `cells`, not positions on the screen. Cells that
// ToMoney can't turn into an amount are left out of the sum, the extremes and the average, but
// skCount counts them. For cells 10, text, 20 the count is 3, the sum 30 and the average 15, not
// 10.
TAppGridSummaryValue GridSummarize(const TGridColumnSpec& column, const TGridCells& cells,
                                   const TGridSummarySpec& item, const int* records, size_t count)
{
    TAppGridSummaryValue result;
    const QString format = !item.Format.isEmpty()
                               ? item.Format
                               : (item.Kind == skCount ? QStringLiteral(",0") : GridSumFormat(&column));
    if (item.Kind == skCount) {
        result.Valid = true;
        result.Value = Money::FromInt(qint64(count));
    } else {
        Money sum;
        // The extremes start at the opposite ends of the range so that the first amount replaces
        // both. With no amount they keep these start values, which is why Valid must be tested
        // before Value is used.
        Money low = Money::Max();
        Money high = Money::Min();
        qint64 counted = 0;
        for (size_t i = 0; i < count; ++i) {
            Money amount;
            if (!cells.ToMoney(size_t(records[i]), amount))
                continue;
            ++counted;
            sum += amount;
            low = std::min(low, amount);
            high = std::max(high, amount);
        }
        switch (item.Kind) {
        // A sum over no amounts is a valid zero, unlike the minimum, maximum and average, which
        // need at least one amount.
        case skSum:
            result.Valid = true;
            result.Value = sum;
            break;
        case skMin:
            result.Valid = counted > 0;
            result.Value = low;
            break;
        case skMax:
            result.Valid = counted > 0;
            result.Value = high;
            break;
        case skAverage:
            result.Valid = counted > 0;
            result.Value = counted > 0 ? sum / std::int64_t(counted) : Money();
            break;
        case skCount:
            break;
        }
    }
    // Text stays empty for a result that isn't valid, so the start values of the extremes are
    // never formatted.
    if (result.Valid)
        result.Text = FormatGridNumber(result.Value, format);
    return result;
}

// ---------------------------------------------------------------------------
// Column widths

std::vector<int> GridColumnWidths(const std::vector<TGridWidthColumn>& columns, int available, int percent,
                                  bool fit, int smallest)
{
    // Both helpers serve the pinning and the final pass, which must agree on the numbers. The
    // minimum is scaled by `percent` and never falls below `smallest`, which is taken as already
    // scaled.
    const auto design = [](const TGridWidthColumn& c) { return c.Design > 0 ? c.Design : GridDefaultColumnWidth; };
    const auto minimum = [&](const TGridWidthColumn& c) { return std::max(smallest, ScaleRounded(c.Minimum, percent)); };
    const int count = int(columns.size());
    std::vector<int> sizes;
    sizes.reserve(columns.size());
    // Without fitting, or before there is a width to fit into, columns keep their scaled design
    // width and may add up to any total.
    if (!fit || available < 1) {
        for (const TGridWidthColumn& c : columns)
            sizes.push_back(std::max(minimum(c), ScaleRounded(design(c), percent)));
        return sizes;
    }
    std::vector<bool> pinned(columns.size(), false);
    int fixed = 0;
    qint64 flexible = 0;
    int lastFlexible = -1;
    // Pinning a column at its minimum takes room from the others, so the shares are worked out
    // again until a pass pins nothing. A pin is never removed, so the loop ends. Example at 100
    // percent: 200 available, designs 20, 100, 100, minimums 40, 20, 20. The first share is
    // 200*20/220 = 18, below 40, so it is pinned; the other two then share 160 and get 80 each.
    for (bool changed = true; changed;) {
        changed = false;
        fixed = 0;
        flexible = 0;
        lastFlexible = -1;
        for (int i = 0; i < count; ++i) {
            const TGridWidthColumn& c = columns[size_t(i)];
            if (!c.Resizable) {
                fixed += ScaleRounded(design(c), percent);
            } else if (pinned[size_t(i)]) {
                fixed += minimum(c);
            } else {
                // Design widths are summed unscaled because only their proportions count in the
                // shares.
                flexible += design(c);
                lastFlexible = i;
            }
        }
        // Held in 64 bits so that the product with a design width below doesn't overflow an int.
        const qint64 share = std::max(0, available - fixed);
        for (int i = 0; i < count; ++i) {
            const TGridWidthColumn& c = columns[size_t(i)];
            if (c.Resizable && !pinned[size_t(i)] && flexible > 0 && share * design(c) / flexible < minimum(c)) {
                pinned[size_t(i)] = true;
                changed = true;
            }
        }
    }
    // Fixed and pinned columns are already taken off here, so `used` must add up the flexible ones
    // alone. The last flexible column takes what the rounding down leaves: a room of 100 for three
    // equal columns gives 33, 33 and 34.
    const int room = std::max(0, available - fixed);
    int used = 0;
    for (int i = 0; i < count; ++i) {
        const TGridWidthColumn& c = columns[size_t(i)];
        int size;
        if (!c.Resizable)
            size = ScaleRounded(design(c), percent);
        else if (pinned[size_t(i)])
            size = minimum(c);
        else if (i == lastFlexible)
            size = room - used;
        else
            size = flexible > 0 ? int(qint64(room) * design(c) / flexible) : 0;
        size = std::max(size, minimum(c));
        if (c.Resizable && !pinned[size_t(i)])
            used += size;
        sizes.push_back(size);
    }
    return sizes;
}

// The nearest resizable column to the right comes first, then the nearest to the left; `at` itself
// is never the answer. With columns 0 and 3 resizable, 1 gives 3 and 3 gives 0. The result is -1
// when no other column can be resized.
int GridResizeNeighbour(const std::vector<TGridWidthColumn>& columns, int at)
{
    for (int i = at + 1; i < int(columns.size()); ++i)
        if (columns[size_t(i)].Resizable)
            return i;
    for (int i = at - 1; i >= 0; --i)
        if (columns[size_t(i)].Resizable)
            return i;
    return -1;
}

} // namespace vendaro
