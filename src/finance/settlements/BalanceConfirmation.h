#pragma once
// The balance confirmation letter: a counterparty's unsettled invoices and
// surpluses on a day with the balance per currency, to be confirmed and sent
// back signed.
#include "base/Exceptions.h"
#include "finance/settlements/SettlementReport.h"
#include "masterdata/company/Company.h"

namespace vendaro {

struct TPrintDocument;

VENDARO_EXCEPTION(EBalanceConfirmationError, Exception);

// The counterparty's items in report order: by the normalised tax id, or
// without one by the name among the items that have none.
TSettlementItems BalanceConfirmationItems(const TSettlementItems& items, const QString& taxId, const QString& name);
// Raises EBalanceConfirmationError when there are no items.
TPrintDocument BalanceConfirmationDocument(const TSettlementItems& items, const TCompany& company,
                                           const QString& name, const QString& taxId, const QDate& day,
                                           const QString& account, const QString& number);

} // namespace vendaro
