// Summaries that follow changed cells without building the rows again.
#include "ui/grid/GridEngine.h"

#include <algorithm>

namespace vendaro {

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
        // The one summary rule: amounts in a typed column add up as they are.
        return GridSummarize(FSpecs[size_t(item.Column)], Cells(item.Column), item, records, count);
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
