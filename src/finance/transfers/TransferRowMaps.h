#pragma once
// The transfers' tables declared once against their records: the company's
// accounts, the transfer and the documents it pays.
#include "core/db/RowMap.h"
#include "finance/transfers/Transfer.h"

namespace vendaro::transfermaps {

// firma_rachunek; id_firma is the owner, not changed by an update.
const TRowMap<TCompanyBankAccount>& Account();
// przelew, in the order of the table; the update leaves out the creator and
// the creation time.
const TRowMap<TTransfer>& Transfer();
// przelew_dokument; the caller binds id_przelew and lp, and the number of a
// document without one (BindDocumentNumber).
const TRowMap<TTransferDocument>& Document();
void BindDocumentNumber(TDbQuery& query, const TTransferDocument& document, int lp);

} // namespace vendaro::transfermaps
