#pragma once
// The main-window side of the sales invoice list: the commands "Faktury" and
// "Niezakończone", the check of unfinished drafts at start, and the wiring of
// the list to the KSeF outbox and the e-mail service.
#include "core/Providers.h"
#include "core/drafts/DocumentDrafts.h"
#include "sales/invoices/InvoiceEmailService.h"
#include "windows/sales/InvoicesKsef.h"

#include <memory>

namespace vendaro {

struct TMainRegistry;
class TMainHost;
class TInvoiceRepository;
class TProgramParameters;
class TfrmInvoices;
class TContractorRepository;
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

// Drafts of pro formas, kept with the sales invoices' drafts: "Niezakończone",
// the list's own button and the start-up check hand them over here. Empty
// until pro formas are part of the program: such a draft is then refused.
struct TProformaDraftHandlers {
    std::function<bool(const TDocumentDraftInfo& info)> IsProformaDraft;
    std::function<bool(TInvoiceRepository* repository, TContractorRepository* contractors,
                       const TDocumentDraftOwner& owner, const TDocumentDraftInfo& info)>
        ResumeDraft;
    std::function<void(TInvoiceRepository* repository, const TDocumentDraftOwner& owner,
                       const TDocumentDraftInfo& info)>
        DiscardDraft;
    std::function<int(TInvoiceRepository* repository, const TDocumentDraftOwner& owner)> DiscardUnchanged;

    explicit operator bool() const { return bool(IsProformaDraft); }
};
using ProformaDraftsProvider = TProviderKey<TProformaDraftHandlers, "ProformaDrafts">;

// The unfinished-drafts window's open and discard of a draft: pro forma
// drafts through the slot, the others by the sales invoices' own.
bool ResumePendingDraft(TInvoiceRepository* repository, TContractorRepository* contractors,
                        const TDocumentDraftOwner& owner, const TDocumentDraftInfo& info,
                        const std::function<bool(const TDocumentDraftInfo&)>& resumeSales);
void DiscardPendingDraft(TInvoiceRepository* repository, const TDocumentDraftOwner& owner,
                         const TDocumentDraftInfo& info,
                         const std::function<void(const TDocumentDraftInfo&)>& discardSales);

// The drafts' owner: the chosen company and the logged-in user.
TDocumentDraftOwner InvoiceDraftOwner(TMainHost& host);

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
