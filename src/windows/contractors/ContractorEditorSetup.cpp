/*
 * Walks the active contractors once and puts their summaries into the two pick lists of a card,
 * dropping what the lists held before.
 */
#include "windows/contractors/ContractorEditorSetup.h"

namespace vendaro {

void ContractorCandidates(const TContractors& active, int excludeId, TContractorParents& parents,
                          TContractorParents& links)
{
    parents.clear();
    links.clear();
    for (const TContractor& contractor : active) {
        // The card's own contractor must not become its own parent or link.
        if (contractor.Id == excludeId)
            continue;
        const TContractorParent summary = contractor.AsParent();
        links.append(summary);
        if (contractor.Relation == crNone)
            parents.append(summary);
    }
}

} // namespace vendaro
