/*
 * Connects the sales invoice list to the main window: it registers the two commands and the
 * start-up reminder, and equips an opened list with its repository, KSeF outbox, e-mail service
 * and payment hooks. The list window, the unfinished-drafts window and the start-up check get
 * their data through OpenInvoiceRepository, which refuses without a company or on an unsupported
 * database and otherwise prepares the tables first. Optional features arrive through Provider
 * slots, and an empty slot leaves its feature out. Much is passed as raw pointers, so host,
 * registry and session have to outlive the windows, while the repository is tied to its window.
 */
#include "windows/sales/InvoicesCommands.h"

#include "base/Format.h"
#include "core/Logger.h"
#include "core/db/DbDialect.h"
#include "core/drafts/DocumentDrafts.h"
#include "ksef/settings/KsefSettingsRepository.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "sales/invoices/InvoiceDraftDefinition.h"
#include "sales/invoices/InvoiceRepository.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppMdi.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainHost.h"
#include "ui/main/MainRegistry.h"
#include "ui/main/MainRibbonLayout.h"
#include "windows/contractors/ContractorEditorSetup.h"
#include "windows/contractors/ContractorMainObjects.h"
#include "windows/sales/InvoicePaymentHooks.h"
#include "windows/sales/InvoicePrintReport.h"
#include "windows/sales/InvoicesForm.h"
#include "windows/sales/PendingDraftsForm.h"

#include <QApplication>

namespace vendaro {

namespace {

// Code under which the invoice rights are checked here. kWindowKey holds the same text but only
// identifies the open window, so the two may differ.
const QString kFunction = QStringLiteral("INVOICES");
const QString kListTitle = QStringLiteral("Faktury sprzedaży");
// ShowPendingDrafts looks up the open list by this key, so it has to match the WindowKey given to
// the command; otherwise the list is not reloaded after drafts change.
const QString kWindowKey = QStringLiteral("INVOICES");

// Either right is enough, so a user who may only add also gets an editable list. The mail settings
// below ask for upEdit alone.
bool MayEdit(const TUser& user) { return user.HasPermission(kFunction, upAdd) || user.HasPermission(kFunction, upEdit); }

TDocumentDraftOwner DraftOwner(TMainHost& host) { return InvoiceDraftOwner(host); }

// Borrowed from the contractor objects and null when there are none; callers pass the null on.
TContractorRepository* SharedContractors()
{
    TContractorMainObjects* objects = TContractorMainObjects::Current();
    return objects ? &objects->ContractorRepository() : nullptr;
}

// The contractor's card without the right to change it, for a user who may
// see contractors; empty when the card cannot be shown.
std::function<bool(int)> ContractorPreviewFor(TMainHost& host)
{
    // The right is checked once, when the list is built. An empty function also tells FillGrid to
    // switch off the contractor icons in the column headers.
    if (!host.CurrentUser().HasPermission(kContractorsFunctionCode, upView))
        return {};
    return [](int contractorId) {
        // Looked up at each call instead of being captured, so a list that stays open uses the
        // contractor objects current at that moment.
        TContractorMainObjects* objects = TContractorMainObjects::Current();
        if (!objects || !Provider<ContractorEditorProvider>())
            return false;
        TContractor contractor;
        if (!objects->ContractorRepository().FindById(contractorId, contractor))
            return false;
        TContractorEditorSetup setup;
        objects->ConfigureContractorForm(setup, contractor.Id, false);
        // The result says that the card was shown, whatever the user did in it; false covers no
        // contractor objects, no editor in the slot or no contractor with this id.
        Provider<ContractorEditorProvider>()(contractor, setup);
        return true;
    };
}

} // namespace

// Takes the values at the time of the call. A window keeps the owner it was given, even if the
// host later moves to another company or user.
TDocumentDraftOwner InvoiceDraftOwner(TMainHost& host)
{
    TDocumentDraftOwner owner;
    owner.CompanyId = host.CurrentCompany().Id;
    owner.UserId = host.CurrentUser().Id;
    owner.UserName = host.CurrentUser().Login;
    owner.IsAdministrator = host.CurrentUser().IsAdmin;
    return owner;
}

// Null means a refusal, and with `messages` the user has already been told why, so callers just
// return. Exceptions from preparing the tables are not caught here.
std::unique_ptr<TInvoiceRepository> OpenInvoiceRepository(TMainHost& host, bool messages)
{
    if (!host.IsConnected() || !host.HasCompany() || !host.Connection()) {
        if (messages)
            ShowError(QStringLiteral("Wybierz firmę - faktury dotyczą wybranej firmy."), kListTitle);
        return nullptr;
    }
    if (!TInvoiceRepository::IsSupportedProvider(host.ProviderName())) {
        if (messages)
            ShowInfo(QStringLiteral("Faktury są obsługiwane w bazach SQL Server i SQLite."), kListTitle);
        return nullptr;
    }
    auto repository = std::make_unique<TInvoiceRepository>(host.Connection(), host.CurrentCompany().Id);
    // Tables first, because the default series are stored in them. Both calls run at every
    // opening, so they must cope with data that already exists.
    repository->CreateSchema();
    repository->EnsureDefaultSeries();
    return repository;
}

// Runs when the list opens and again when the KSeF settings change. Without an outbox it clears
// what the form had, which hides the KSeF buttons.
void EnableInvoicesKsef(TMainHost& host, TfrmInvoices& form, TMainRegistry* registry)
{
    QString environment;
    TInvoicesKsefGatewayFactory gateway;
    IInvoicesKsefOutboxPtr outbox = NewKsefOutbox(host, environment, gateway);
    if (!outbox) {
        form.EnableKsef(nullptr, QString(), nullptr);
        return;
    }
    try {
        form.EnableKsef(outbox, environment, gateway);
        // The outbox makes the KSeF buttons visible; this right then decides whether sending and
        // refreshing can be enabled.
        form.SetCanSend(host.CurrentUser().HasPermission(kFunction, upSend));
        if (registry) {
            TMainHost* hostPtr = &host;
            // The list calls this after a full read of its rows, not after a mere change of the
            // date range. The host is asked first because a reload can still end while the main
            // window is closing.
            form.OnKsefChanged = [registry, hostPtr] {
                if (!hostPtr->IsDestroying() && registry->Status.HasProvider(QStringLiteral("Ksef")))
                    registry->Status.Read(*hostPtr, QStringLiteral("Ksef"));
            };
        }
    } catch (const std::exception& e) {
        LogWarningFmt(QStringLiteral("Faktury: wysyłka do KSeF niedostępna - %s"), ExceptionText(e));
    }
}

IInvoiceEmailPtr NewInvoiceEmailService(TMainHost& host)
{
    TAppSession* session = host.Session();
    if (!host.IsConnected() || !host.HasCompany() || !session || !session->Parameters || !host.Connection())
        return nullptr;
    // Without the message window every previewed send would end as cancelled:
    // the list then offers no e-mail at all.
    if (!Provider<InvoiceEmailComposerProvider>())
        return nullptr;
    // A copy, because the settings editor below keeps it: the service stays with this company even
    // if the host switches to another.
    const TCompany company = host.CurrentCompany();
    TDbConnection* connection = host.Connection();
    bool ksefActive = false;
    QDate obligation;
    // The table is tested before it is read, since a database may not have it. When one of the
    // conditions fails, the service gets ksefActive false and an invalid date.
    if (!company.Nip.trimmed().isEmpty() && TKsefSettingsRepository::IsSupportedProvider(host.ProviderName()) &&
        TableExists(*connection, QStringLiteral("ksef_ustawienie"))) {
        TKsefSettingsRepository settings(connection);
        TKsefCompanySettings found;
        if (settings.FindSettings(company.Id, found)) {
            // A stored settings record is enough to count KSeF as active, whatever its obligation
            // date.
            ksefActive = true;
            obligation = found.EffectiveObligationDate();
        }
    }
    auto service = std::make_shared<TInvoiceEmailService>(connection, session->Parameters.get(), company, ksefActive,
                                                          obligation, host.CurrentUser().Login, SharedContractors());
    service->Composer = Provider<InvoiceEmailComposerProvider>();
    service->PdfWriter = [](const TInvoice& invoice, const QString& fileName) {
        TInvoicePrintReport::SaveInvoicePdf(invoice, fileName);
    };
    // With an empty slot SettingsEditor stays unset. The right to edit is fixed here, when the
    // service is made, and `parameters` is borrowed from the session.
    if (Provider<InvoiceMailSettingsProvider>()) {
        TProgramParameters* parameters = session->Parameters.get();
        const bool canEdit = host.CurrentUser().HasPermission(kFunction, upEdit);
        service->SettingsEditor
            = [parameters, company, canEdit] { Provider<InvoiceMailSettingsProvider>()(parameters, company, canEdit); };
    }
    // Qt stacks override cursors, so each set needs exactly one restore. The catch restores the
    // cursor before passing the exception on; without it a failed send would leave the wait cursor
    // showing.
    service->BusyScope = [](const std::function<void()>& work) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            work();
        } catch (...) {
            QApplication::restoreOverrideCursor();
            throw;
        }
        QApplication::restoreOverrideCursor();
    };
    return service;
}

// E-mail is an extra: an error while building the service is only logged, EnableEmail is not
// reached and the list opens without its e-mail buttons.
void EnableInvoicesEmail(TMainHost& host, TfrmInvoices& form)
{
    try {
        if (IInvoiceEmailPtr email = NewInvoiceEmailService(host))
            form.EnableEmail(email);
    } catch (const std::exception& e) {
        LogWarningFmt(QStringLiteral("Faktury: wysyłka e-mailem niedostępna - %s"), ExceptionText(e));
    }
}

bool ResumePendingDraft(TInvoiceRepository* repository, TContractorRepository* contractors,
                        const TDocumentDraftOwner& owner, const TDocumentDraftInfo& info,
                        const std::function<bool(const TDocumentDraftInfo&)>& resumeSales)
{
    const TProformaDraftHandlers& proformas = Provider<ProformaDraftsProvider>();
    // The slot counts as filled once IsProformaDraft is set, so whoever fills it must set the
    // other handlers too. With an empty slot even a pro forma draft goes to resumeSales.
    if (proformas && proformas.IsProformaDraft(info))
        return proformas.ResumeDraft(repository, contractors, owner, info);
    return resumeSales(info);
}

// Must choose by the same test as ResumePendingDraft, so that a draft is opened and discarded by
// the same side.
void DiscardPendingDraft(TInvoiceRepository* repository, const TDocumentDraftOwner& owner,
                         const TDocumentDraftInfo& info,
                         const std::function<void(const TDocumentDraftInfo&)>& discardSales)
{
    const TProformaDraftHandlers& proformas = Provider<ProformaDraftsProvider>();
    if (proformas && proformas.IsProformaDraft(info))
        proformas.DiscardDraft(repository, owner, info);
    else
        discardSales(info);
}

// Opens a repository of its own, separate from that of an open list, and reloads the list
// afterwards because drafts may have been finished or discarded.
void ShowPendingDrafts(TMainHost& host)
{
    std::unique_ptr<TInvoiceRepository> repository = OpenInvoiceRepository(host, true);
    if (!repository)
        return;
    const TDocumentDraftOwner owner = DraftOwner(host);
    TContractorRepository* contractors = SharedContractors();
    // The callbacks borrow this pointer, which holds because the repository is released only after
    // Execute returns.
    TInvoiceRepository* invoices = repository.get();
    TfrmPendingDrafts::Execute(
        &repository->Connection(), owner,
        [invoices, contractors, owner](const TDocumentDraftInfo& info) {
            return ResumePendingDraft(invoices, contractors, owner, info, [&](const TDocumentDraftInfo& d) {
                return TfrmInvoices::ResumeDraft(invoices, contractors, owner, d);
            });
        },
        [invoices, owner](const TDocumentDraftInfo& info) {
            DiscardPendingDraft(invoices, owner, info, [&](const TDocumentDraftInfo& d) {
                TfrmInvoices::DiscardDraft(invoices, owner, d);
            });
        },
        &TfrmInvoices::DocumentTypeName);
    repository.reset();
    // Null when the list is not open. The 0 asks for no particular invoice, so the focused row is
    // kept.
    if (auto* list = qobject_cast<TfrmInvoices*>(TAppMdi::Find(kWindowKey)))
        list->LoadInvoices(0);
}

// Works without messages: no company, no right or an unsupported database simply ends the check,
// and an exception goes to the log so that the start is not stopped.
void CheckPendingDrafts(TMainHost& host)
{
    if (!host.IsLoggedIn() || host.CurrentUser().Id == 0 || !host.CurrentUser().HasPermission(kFunction, upView))
        return;
    try {
        std::unique_ptr<TInvoiceRepository> repository = OpenInvoiceRepository(host, false);
        if (!repository)
            return;
        {
            // The inner block destroys both draft objects before the repository they point to is
            // released below.
            TInvoiceDraftDefinition definition(repository.get(), kSalesInvoiceDraftType);
            TDocumentDrafts drafts(&repository->Connection(), &definition, DraftOwner(host));
            // Comes before HasPending; otherwise drafts in which nothing was changed would open
            // the window too.
            drafts.DiscardUnchanged();
        }
        // An interrupted run leaves no empty pro forma draft to resume either.
        if (const TProformaDraftHandlers& proformas = Provider<ProformaDraftsProvider>())
            proformas.DiscardUnchanged(repository.get(), DraftOwner(host));
        const TDocumentDraftOwner owner = DraftOwner(host);
        const bool pending = TfrmPendingDrafts::HasPending(&repository->Connection(), owner);
        // ShowPendingDrafts opens its own repository, so this one is let go first.
        repository.reset();
        if (pending)
            ShowPendingDrafts(host);
    } catch (const std::exception& e) {
        LogErrorFmt(QStringLiteral("Sprawdzenie niezakończonych dokumentów: %s"), ExceptionText(e));
    }
}

void RegisterInvoicesCommands(TMainRegistry& registry)
{
    TMainCommand invoices = MainCommandTemplate(QStringLiteral("Invoices"));
    invoices.Icon = aiAdd;
    invoices.Hint = QStringLiteral("Faktury sprzedaży wybranej firmy: wystawianie, korekty, wydruk i PDF, e-mail, "
                                   "zapłaty i wysyłka do KSeF");
    invoices.Title = kListTitle;
    invoices.WindowKey = kWindowKey;
    invoices.BringOpenWindowFirst = true;
    invoices.NeedsCompany = true;
    // The company and database conditions, with their texts, repeat those of
    // OpenInvoiceRepository, which tests them again when the window is created; change both
    // together.
    invoices.CompanyMessage = QStringLiteral("Wybierz firmę - faktury dotyczą wybranej firmy.");
    invoices.SupportsProvider = [](const QString& provider) { return TInvoiceRepository::IsSupportedProvider(provider); };
    invoices.ProviderMessage = QStringLiteral("Faktury są obsługiwane w bazach SQL Server i SQLite.");
    // The window callbacks run long after this function has returned, so they keep a pointer to
    // the registry.
    TMainRegistry* mainRegistry = &registry;
    invoices.CreateWindow = [mainRegistry](TMainCommandContext& context) -> QWidget* {
        TMainHost& host = context.Host;
        std::shared_ptr<TInvoiceRepository> repository = OpenInvoiceRepository(host, true);
        if (!repository)
            return nullptr;
        // Held by unique_ptr until the end, so an exception in the wiring below deletes the
        // half-built window.
        auto form = std::make_unique<TfrmInvoices>(nullptr, repository.get(), SharedContractors(), DraftOwner(host),
                                                   host.CurrentCompany(), MayEdit(host.CurrentUser()));
        // The form has only a raw pointer to the repository; the link ties the shared ownership to
        // the form.
        TAppMdi::LinkObject(form.get(), std::shared_ptr<void>(repository));
        // Set before loading starts: on a connection that cannot be read on a worker the grid is
        // filled at once, and FillGrid looks at ContractorPreview for its header icons.
        form->ContractorPreview = ContractorPreviewFor(host);
        form->LoadInvoicesInBackground();
        EnableInvoicesKsef(host, *form, mainRegistry);
        EnableInvoicesEmail(host, *form);
        if (const TRecurringInvoiceEditorFactory& recurring = Provider<RecurringInvoiceEditorProvider>())
            form->RecurringEditor = recurring(host, repository.get());
        // The cash method of the VAT register guards and follows the payments.
        if (const TInvoicePaymentHooksFactory& hooks = Provider<InvoicePaymentHooksProvider>()) {
            TInvoicePaymentHooks made = hooks(host);
            // The object behind the two callbacks, if there is one, is linked to the form so that
            // it lasts while they can be called.
            if (made.Owner)
                TAppMdi::LinkObject(form.get(), made.Owner);
            form->PaymentCheck = made.Check;
            form->OnPaymentsChanged = made.Changed;
        }
        // The KSeF set-up saved while the list is open shows its actions at once.
        TfrmInvoices* list = form.get();
        host.FollowSessionView(list, [&host, list, mainRegistry](const QString& what) {
            if (what != QStringLiteral("Ksef") || host.IsDestroying())
                return;
            EnableInvoicesKsef(host, *list, mainRegistry);
        });
        // The caller takes over the window.
        return form.release();
    };
    registry.Commands.Add(invoices);

    TMainCommand pending = MainCommandTemplate(QStringLiteral("PendingDrafts"));
    pending.Icon = aiFolder;
    pending.Hint = QStringLiteral("Dokumenty, których edycji nie zakończono - dokończenie albo odrzucenie zmian");
    // No company condition is set on this command; ShowPendingDrafts refuses by itself, with a
    // message.
    pending.Execute = [](TMainCommandContext& context) { ShowPendingDrafts(context.Host); };
    registry.Commands.Add(pending);

    TMainReminder check;
    check.Slot = QStringLiteral("PendingDrafts");
    check.Name = QStringLiteral("Niezakończone dokumenty");
    check.NeedsCompany = true;
    // CheckPendingDrafts tests the same right again, so it also holds when called directly.
    check.FunctionCode = kFunction;
    check.Level = upView;
    check.Run = &CheckPendingDrafts;
    check.LogPrefix = QStringLiteral("Sprawdzenie niezakończonych dokumentów: ");
    registry.Reminders.Add(check);
}

} // namespace vendaro
