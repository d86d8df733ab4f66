#pragma once
// The recipients that the transfer windows offer from the company's contractors.
#include "finance/transfers/Transfer.h"
#include "masterdata/company/Contractor.h"

namespace vendaro {

// One recipient per domestic PLN account of each active contractor, the
// contractor's default accounts first, then the others, each in stored order.
// The NIP is the contractor's tax id when it is a NIP, else empty.
TTransferRecipients TransferRecipientsFromContractors(const TContractors& contractors);

} // namespace vendaro
