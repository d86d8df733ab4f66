#pragma once
// The rows of a grid as its table last built them; shared by the table, its
// model and its delegate only.
#include "ui/grid/AppGridTable.h"

#include <vector>

namespace vendaro {

struct TAppGridTable::TRowRef {
    TAppGridRowKind Kind;
    int Index; // the record of a data row, the group node of the others
};

struct TAppGridTable::TGroupNode {
    int Level = 0;
    int Parent = -1;
    int First = 0; // positions in the filtered order
    int Last = -1;
    TAppGridColumn* Column = nullptr;
    QString Text;
    QString Path;
    bool Expanded = true;
    std::vector<int> Children;
    std::vector<TAppGridSummaryValue> Sums; // one per group summary item
};

struct TAppGridTable::TState {
    std::vector<int> Order;
    std::vector<TGroupNode> Nodes;
    std::vector<int> Roots;
    std::vector<TRowRef> Rows;
    std::vector<TAppGridSummaryValue> Footer; // one per footer item
    // Record to row, built when asked for.
    mutable std::vector<int> RecordRow;
    mutable bool RecordRowValid = false;
    // Display texts of columns whose cells are not text, for the search.
    std::vector<std::vector<QString>> SearchTexts;
    std::vector<bool> SearchTextsValid;
};

} // namespace vendaro
