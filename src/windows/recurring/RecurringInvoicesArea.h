#pragma once
// The recurring invoices area: the template editor offered by the sales
// invoice list, the ribbon's list of templates and the start-up reminder of
// the invoices due.
namespace vendaro {

class TAppAreas;

void RegisterRecurringInvoicesArea(TAppAreas& areas);

} // namespace vendaro
