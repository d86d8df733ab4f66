#pragma once
// Helpers shared by the units of the product repository.
#include <QString>
#include <algorithm>
#include <vector>

namespace vendaro::productrepo {

// Adds a product id once; 0 (no product) is left out.
inline void AppendId(std::vector<int>& ids, int id)
{
    if (id != 0 && std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(id);
}

inline QString MissingLineText() { return QStringLiteral("Nie znaleziono pozycji dokumentu - mogła zostać usunięta."); }

} // namespace vendaro::productrepo
