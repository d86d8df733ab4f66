#pragma once
// The recurring invoices area: the template editor offered by the sales
// invoice list and the ribbon's list of templates.
namespace vendaro {

class TAppAreas;

void RegisterRecurringInvoicesArea(TAppAreas& areas);

} // namespace vendaro
