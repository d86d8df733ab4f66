/*
 * Registers one hook with the main window's registry. When the hook is handed a host, it fills two
 * provider slots with lambdas that open the e-mail window and the mail account window. Its last
 * callback clears both slots again, so each slot filled here has its matching clear there.
 */
#include "windows/sales/InvoiceMailWindows.h"

#include "ui/main/MainHost.h"
#include "windows/sales/InvoiceEmailForm.h"
#include "windows/sales/InvoicesCommands.h"
#include "windows/settings/MailSettingsForm.h"

namespace vendaro {

void RegisterInvoiceMailWindows(TMainRegistry& registry)
{
    registry.Hooks.Add({QStringLiteral("InvoiceMailWindows"),
                        [](TMainHost& host) {
                            FillProvider<InvoiceEmailComposerProvider>(
                                [](TMailMessage& message, const QString& attachmentNames, const QString& history) {
                                    return TfrmInvoiceEmail::Execute(message, attachmentNames, history);
                                });
                            // The administrator flag is the logged-in user's at the
                            // moment the window opens: it marks what the user saves.
                            TMainHost* owner = &host;
                            // The lambda keeps a plain pointer to the host, so it may run only
                            // while that host lives; the clearing callback below drops it.
                            // CurrentUser is asked on each call, not when the slot is filled.
                            FillProvider<InvoiceMailSettingsProvider>([owner](TProgramParameters* parameters,
                                                                              const TCompany& company, bool canEdit) {
                                TfrmMailSettings::Execute(parameters, company, canEdit, owner->CurrentUser().IsAdmin);
                            });
                        },
                        nullptr, nullptr,
                        [] {
                            ClearProvider<InvoiceEmailComposerProvider>();
                            ClearProvider<InvoiceMailSettingsProvider>();
                        }});
}

} // namespace vendaro
