#pragma once
// The main-window side of the sales invoice list: the commands "Faktury" and
// "Niezakończone", the check of unfinished drafts at start, and the wiring of
// the list to the KSeF outbox and the e-mail service.
#include "core/Providers.h"
#include "sales/invoices/InvoiceEmailService.h"
#include "windows/sales/InvoicesKsef.h"

#include <memory>

namespace vendaro {

struct TMainRegistry;
class TMainHost;
class TInvoiceRepository;
class TProgramParameters;
class TfrmInvoices;
struct TCompany;

// The message window of invoice e-mails and the company's mail settings
// window. Empty until the mail windows are part of the program: the list then
// offers no e-mail.
using InvoiceEmailComposerProvider = TProviderKey<TInvoiceEmailComposeFunc, "InvoiceEmailComposer">;
using TInvoiceMailSettingsFunc
    = std::function<void(TProgramParameters* parameters, const TCompany& company, bool canEdit)>;
using InvoiceMailSettingsProvider = TProviderKey<TInvoiceMailSettingsFunc, "InvoiceMailSettings">;

// The list's "Faktura cykliczna": given the list's repository, the editor that
// saves a recurring template made from an invoice. Empty until the recurring
// invoices are part of the program: the button is then hidden.
using TRecurringInvoiceEditorFactory
    = std::function<std::function<bool(int invoiceId)>(TMainHost& host, TInvoiceRepository* repository)>;
using RecurringInvoiceEditorProvider = TProviderKey<TRecurringInvoiceEditorFactory, "RecurringInvoiceEditor">;

// A repository of the chosen company with its tables and default series; null
// without a company or on another kind of database (with `messages`, the
// refusal is shown).
std::unique_ptr<TInvoiceRepository> OpenInvoiceRepository(TMainHost& host, bool messages);
// With a registry, every reload of the list reads the company's KSeF status text again.
void EnableInvoicesKsef(TMainHost& host, TfrmInvoices& form, TMainRegistry* registry = nullptr);
// The e-mail service of the company for a list window; null when mail cannot be offered.
IInvoiceEmailPtr NewInvoiceEmailService(TMainHost& host);
void EnableInvoicesEmail(TMainHost& host, TfrmInvoices& form);
void ShowPendingDrafts(TMainHost& host);
void CheckPendingDrafts(TMainHost& host);

void RegisterInvoicesCommands(TMainRegistry& registry);

} // namespace vendaro
