#pragma once
// What the KSeF inbox takes from the import of contractors: the seller of a
// stored FA file as a contractor with the invoice's bank accounts, and the
// one-line text of a run that links purchases to contractors.
#include "masterdata/company/Contractor.h"

#include <QStringList>

namespace vendaro {

struct TSupplierLinkResult {
    int Created = 0;
    int Linked = 0;
    int Skipped = 0;
    int Accounts = 0;
    QStringList CreatedNames;
    QStringList Messages;
    QStringList Corrections;
};

// False when the file has no seller or the seller has no name; parser errors pass on.
bool KsefSellerContractor(const QString& xml, TContractor& contractor);
QString SupplierLinkSummary(const TSupplierLinkResult& result);

} // namespace vendaro
