#pragma once
// The payer data and the print of the data a ZAW-NR notice needs.
#include "core/print/PrintDocument.h"
#include "finance/statements/BankZawNr.h"

namespace vendaro {

class TDbConnection;
struct TCompany;

// Never fails: without readable VAT settings the tax office stays empty.
TBankZawNrPayer LoadBankZawNrPayer(TDbConnection& connection, const TCompany& company, const QDate& day);
TPrintDocument BankZawNrPrintDocument(const TStoredBankOperation& operation, const TBankZawNrPayer& payer);

} // namespace vendaro
