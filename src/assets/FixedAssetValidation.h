#pragma once
// The two checks of a card and of a change against the income-tax rules of
// depreciation. Pure: neither touches the database; both answer through their
// result and never raise.
#include "assets/FixedAsset.h"

namespace vendaro {

class TKstCatalog;

// Checks the cleaned copy of the card. The first error ends the check; of the
// warnings only the first counts; without either the result is a success
// with a one-line summary. Without a catalogue the checks that need it are
// skipped. `improvementsBeforeTransition`: the card's improvements and value
// corrections acting by the company's transition into the program (0 without one).
TFixedAssetValidationResult ValidateFixedAsset(const TFixedAsset& asset, const TKstCatalog* catalog,
                                               Money improvementsBeforeTransition = Money());

// Empty when the change is acceptable for the card, else the message of the first failed check.
QString ValidateFixedAssetChange(const TFixedAssetChange& change, const TFixedAsset& asset);

} // namespace vendaro
