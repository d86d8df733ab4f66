#pragma once
// The printout of an owner's annual income-tax settlement: the taxpayer and
// business, the spouse of a joint settlement, the business income, other
// incomes, the deductions and the tax, the reliefs and the computation's
// lines. Reads no database; the print runner shows the document.
#include "core/print/PrintDocument.h"
#include "masterdata/company/Company.h"
#include "masterdata/owners/Owner.h"
#include "tax/pit/PitAnnual.h"

namespace vendaro {

// "1 234,56 zł".
QString FormatAmountZl(Money amount);

TPrintDocument BuildAnnualSettlementPrint(const TPitAnnualSettlement& settlement, const TOwner& owner,
                                          const TCompany& company);

} // namespace vendaro
