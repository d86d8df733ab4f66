#pragma once
// Collects the year summary's input from the modules of one company: sales
// and purchase invoices with their payments, daily reports of the cash
// registers (through the ledger's cash-register feed), other revenues, the
// KPiR, the VAT register and the settlement periods of the tax settings. A
// module that cannot be read never raises out of the reader: its sections are
// hidden and a warning says why.
#include "ledger/yearsummary/YearSummary.h"
#include "masterdata/company/Company.h"

#include <QDate>

namespace vendaro {

class TDbConnection;

class TYearSummaryReader {
public:
    // EArgumentNilError without a connection.
    TYearSummaryReader(TDbConnection* connection, const TCompany& company);

    TYearSummaryInput Read(int year, TYearSummarySections sections, const QDate& today);
    TYearSummary Summary(int year, TYearSummarySections sections, const QDate& today);

private:
    void ReadSales(TYearSummaryInput& input);
    void ReadPurchases(TYearSummaryInput& input);
    void ReadOtherTurnover(TYearSummaryInput& input);
    void ReadLedger(TYearSummaryInput& input);
    void ReadVat(TYearSummaryInput& input);
    void ReadQuarterly(TYearSummaryInput& input);

    TDbConnection* FConnection;
    TCompany FCompany;
};

} // namespace vendaro
