#include "windows/recurring/RecurringInvoicesArea.h"

#include "base/Clock.h"
#include "core/users/User.h"
#include "ui/main/AppAreas.h"
#include "ui/main/MainHost.h"
#include "windows/recurring/RecurringTemplateForm.h"
#include "windows/sales/InvoicesCommands.h"

namespace vendaro {

namespace {

const QString kFunction = QStringLiteral("INVOICES");

// "Faktura cykliczna" of the invoice list: a template copying the chosen
// invoice, saved from the editor over the list's own repository.
std::function<bool(int)> TemplateFromInvoiceEditor(TMainHost& host, TInvoiceRepository* invoices)
{
    TMainHost* hostPtr = &host;
    return [hostPtr, invoices](int invoiceId) {
        TRecurringInvoiceRepository recurring(invoices);
        const TRecurringTemplate t = TfrmRecurringTemplate::FromInvoice(&recurring, invoiceId);
        const TUser& user = hostPtr->CurrentUser();
        const bool canEdit = user.HasPermission(kFunction, upAdd) || user.HasPermission(kFunction, upEdit);
        int savedId = 0;
        return TfrmRecurringTemplate::Execute(&recurring, t, canEdit, user.Login, Clock::Today(), savedId);
    };
}

} // namespace

void RegisterRecurringInvoicesArea(TAppAreas&)
{
    FillProvider<RecurringInvoiceEditorProvider>(&TemplateFromInvoiceEditor);
}

} // namespace vendaro
