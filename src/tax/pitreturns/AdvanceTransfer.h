#pragma once
// The tax transfer of an approved PIT advance: paid to the owner's individual
// tax micro-account, with the identifier, period and form symbol a tax
// transfer carries. Reads no database; the transfer module stores the result.
#include "finance/transfers/Transfer.h"
#include "masterdata/owners/Owner.h"
#include "tax/pit/PitAdvance.h"

#include <QString>

namespace vendaro {

// "PIT" (scale), "PPL" (linear), "PPE" (lump sum); empty for the tax card.
QString TaxTransferFormSymbol(TTaxForm form);

// Fills the transfer for the advance; the refusal's text, or an empty text
// when it was filled. A refusal leaves the transfer as it was. `Title` stays
// empty: the transfer module writes the title of a tax transfer.
QString BuildAdvanceTransfer(TTransfer& transfer, const TPitAdvance& advance, const TOwner& owner,
                             const QString& taxOfficeName);

} // namespace vendaro
