#pragma once
// The printouts of the cash desk, built as print documents from records the
// caller already holds: the KP/KW document and the cash report. Nothing here
// reads the database.
#include "core/print/PrintDocument.h"
#include "finance/cashdesk/CashDeskRepository.h"

namespace vendaro {

struct TCompany;

// The one-line company header: name (or short name), address, "NIP ...".
QString CompanyPrintHeader(const TCompany& company);
// The KP/KW printout; the employee name is printed when it is not blank.
TPrintDocument CashDocumentPrint(const TCompany& company, const TCashDesk& desk, const TCashDocument& document,
                                 const QString& employeeName);
// The cash report with its lines in the order given; totals come from the lines.
TPrintDocument CashReportPrint(const TCompany& company, const TCashDesk& desk, const TCashReport& report,
                               const TCashReportLines& lines);

} // namespace vendaro
