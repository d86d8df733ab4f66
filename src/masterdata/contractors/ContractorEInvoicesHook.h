#pragma once
// What the contractor window asks of a contractor's e-invoice settings (the
// format of invoices sent by e-mail to a buyer in the EU, its Peppol
// identifier and reference): the caption of the chosen format and the dialog
// that changes them. The module that keeps these settings provides it; the
// window does without it while the slot is empty.
#include "masterdata/company/Contractor.h"

#include <QString>

namespace vendaro {

class IContractorEInvoices {
public:
    virtual ~IContractorEInvoices() = default;
    // The caption of the contractor's e-invoice format; empty when it cannot be read.
    virtual QString FormatCaption(int contractorId) = 0;
    // Shows the settings of the stored contractor (in and out); true when they were saved.
    virtual bool Edit(TContractor& contractor) = 0;
};

} // namespace vendaro
