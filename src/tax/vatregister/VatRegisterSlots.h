#pragma once
// What the register asks of modules that come later in the program.
#include "core/Providers.h"
#include "tax/vatregister/VatRegisterTypes.h"

#include <functional>

namespace vendaro {

class TDbConnection;

// The RO entries of a month's daily fiscal reports, filled by the fiscal
// register's module; empty while that module is absent.
using TVatFiscalReportEntries =
    std::function<TVatRegisterEntries(TDbConnection& connection, int companyId, int year, int month)>;
using VatFiscalReportsProvider = TProviderKey<TVatFiscalReportEntries, "VatFiscalReports">;

} // namespace vendaro
