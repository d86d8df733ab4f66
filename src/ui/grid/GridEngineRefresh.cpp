// Summaries that follow changed cells without building the rows again.
#include "ui/grid/AppGridFormat.h"
#include "ui/grid/GridEngine.h"

#include <algorithm>

namespace vendaro {

namespace {

// A sum as GridSummarize gives it, with the amounts held as Money added up
// directly: a long column of amounts that changed is summed again at once.
TAppGridSummaryValue SumOf(const TGridColumnSpec& column, const std::vector<QVariant>& values,
                           const TGridSummarySpec& item, const int* records, size_t count)
{
    const QMetaType money = QMetaType::fromType<Money>();
    Money sum;
    for (size_t i = 0; i < count; ++i) {
        const QVariant& value = values[size_t(records[i])];
        Money amount;
        // A null amount holds a default (zero) Money: it adds nothing either way.
        if (value.metaType() == money)
            sum += *static_cast<const Money*>(value.constData());
        else if (GridValueToMoney(value, amount))
            sum += amount;
    }
    // The total's validity and text come from the one summary rule.
    const std::vector<QVariant> total{QVariant::fromValue(sum)};
    const int first = 0;
    return GridSummarize(column, total, item, &first, 1);
}

} // namespace

bool TGridEngine::RefreshSummaries(const std::vector<int>& columns)
{
    const auto changed = [&columns](int column) {
        return std::find(columns.begin(), columns.end(), column) != columns.end();
    };
    // The search text of a changed cell may match or not any more, an order
    // or a group by a changed column moves rows: those need the rows again.
    if (!FFindText.isEmpty() || changed(FSortColumn)
        || std::any_of(FGroupColumns.begin(), FGroupColumns.end(), changed))
        return false;
    if (FFooter.size() != FooterItems.size())
        return false;
    for (const TGridGroup& group : FGroups)
        if (group.Sums.size() != GroupItems.size())
            return false;
    const auto summarize = [this](const TGridSummarySpec& item, const int* records, size_t count) {
        if (item.Column < 0 || item.Column >= ColumnCount())
            return TAppGridSummaryValue();
        const TGridColumnSpec& column = FSpecs[size_t(item.Column)];
        return item.Kind == skSum ? SumOf(column, Values(item.Column), item, records, count)
                                  : GridSummarize(column, Values(item.Column), item, records, count);
    };
    for (size_t i = 0; i < FooterItems.size(); ++i)
        if (changed(FooterItems[i].Column))
            FFooter[i] = summarize(FooterItems[i], FOrder.data(), FOrder.size());
    for (TGridGroup& group : FGroups)
        for (size_t i = 0; i < GroupItems.size(); ++i)
            if (changed(GroupItems[i].Column))
                group.Sums[i] = summarize(GroupItems[i], FOrder.data() + group.First, size_t(group.Count()));
    return true;
}

} // namespace vendaro
