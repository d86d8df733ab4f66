/*
 * Connects the KSeF inbox to the rest of the program: the ribbon command that opens its window,
 * and the hooks used by the automatic download. The command first checks the company, then reads
 * its KSeF settings, prepares the repository and passes the form callbacks that reach back to the
 * main host. The automatic download works without the window, through an adapter over the same
 * repository class. Both paths meet in OpenInbox, which lets a finished background run refresh the
 * window if it is still open.
 */
#include "windows/ksef/KsefInboxArea.h"

#include "base/Format.h"
#include "ksef/background/KsefAutoDownload.h"
#include "ksef/inbox/KsefInboxRepository.h"
#include "ksef/inbox/KsefServiceInvoiceSource.h"
#include "ksef/inbox/PurchaseFromKsef.h"
#include "ksef/session/KsefService.h"
#include "ksef/settings/KsefSettingsRepository.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/KsefEnvironment.h"
#include "ui/framework/AppDialog.h"
#include "ui/main/AppAreas.h"
#include "ui/main/MainCommands.h"
#include "ui/main/MainHost.h"
#include "ui/main/MainRegistry.h"
#include "ui/main/MainRibbonLayout.h"
#include "windows/ksef/KsefArea.h"
#include "windows/ksef/KsefAutomation.h"
#include "windows/ksef/KsefInboxForm.h"
#include "windows/ksef/OfficialVisualization.h"
#include "windows/purchases/PurchaseWindows.h"

#include <QDate>
#include <QPointer>
#include <memory>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Faktury z KSeF");

// The inbox of one company as the automatic download sees it.
class TKsefAutoInbox : public IKsefAutoInbox {
public:
    // The repository gets the address of the connection, so the connection must outlive this
    // object.
    TKsefAutoInbox(TDbConnection& connection, int companyId) : FRepository(&connection, companyId) {}
    void CreateSchema() override { FRepository.CreateSchema(); }
    TKsefSyncPlan PlanSync(const QString& environmentCode, const QDateTime& fromUtc, int maxDownloads) override
    {
        return FRepository.PlanSync(environmentCode, fromUtc, maxDownloads);
    }
    TKsefSyncFetch Fetch(const TKsefSyncPlan& plan, IKsefInvoiceSource& source) override
    {
        // Static, unlike the two calls around it: the download works from the plan and the source
        // alone, while planning and applying go through the repository bound to the connection.
        return TKsefInboxRepository::Fetch(plan, source);
    }
    TKsefSyncResult ApplySync(const TKsefSyncPlan& plan, const TKsefSyncFetch& fetch, const QString& user) override
    {
        return FRepository.ApplySync(plan, fetch, user);
    }

private:
    TKsefInboxRepository FRepository;
};

IKsefInvoiceSourcePtr ServiceSource(TMainHost& host)
{
    return TKsefServiceInvoiceSource::Create(KsefService(host), host.CurrentCompany().Id);
}

} // namespace

// The inbox window open in the main window, if any: an automatic download
// that finishes refreshes it.
QPointer<TfrmKsefInbox>& OpenInbox()
{
    // QPointer turns null by itself when the window is destroyed, so nobody has to clear it on
    // close. It holds one window, the last one assigned.
    static QPointer<TfrmKsefInbox> window;
    return window;
}

void RegisterKsefInboxCommands(TMainRegistry& registry)
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("KsefInbox"));
    command.Icon = aiDownload;
    command.Hint = QStringLiteral("Faktury zakupu i sprzedaży wybranej firmy w KSeF: pobieranie, przeniesienie do "
                                  "zakupów i sprzedaży");
    command.Title = kTitle;
    command.NeedsCompany = true;
    command.CompanyMessage = QStringLiteral("Wybierz firmę - faktury z KSeF dotyczą wybranej firmy.");
    command.SupportsProvider = [](const QString& provider) { return TKsefInboxRepository::IsSupportedProvider(provider); };
    command.ProviderMessage = QStringLiteral("Faktury z KSeF są obsługiwane w bazach SQL Server i SQLite.");
    command.Preconditions = [](TMainCommandContext& context) {
        const TCompany& company = context.Host.CurrentCompany();
        // Trimmed first, so a NIP of spaces counts as missing. Returning false stops the command
        // after the message has told the user why.
        if (company.Nip.trimmed().isEmpty()) {
            ShowInfo(Format(QStringLiteral("%s nie ma numeru NIP - KSeF dotyczy tylko firm z NIP-em."), company.ShortName),
                     kTitle);
            return false;
        }
        return true;
    };
    command.CreateWindow = [](TMainCommandContext& context) -> QWidget* {
        TMainHost& host = context.Host;
        const TCompany company = host.CurrentCompany();
        const TUser user = host.CurrentUser();
        QString environment;
        try {
            TKsefCompanySettings settings;
            // Without saved settings there is no environment code to list or download by, so no
            // window is created.
            if (!KsefService(host)->Repository().FindSettings(company.Id, settings)) {
                ShowInfo(QStringLiteral("Ustaw KSeF firmy (Ustawienia KSeF) - środowisko i dane dostępowe."), kTitle);
                return nullptr;
            }
            environment = KsefEnvironmentCode(settings.Environment);
            auto repository = std::make_shared<TKsefInboxRepository>(host.Connection(), company.Id);
            // Has to come before Initialize, which lists the stored invoices at once and needs the
            // tables.
            repository->CreateSchema();
            auto form = std::make_unique<TfrmKsefInbox>();
            // The callbacks below stay in the form after this function has returned, so they hold
            // a pointer to the host and not the context. The host must outlive the window.
            TMainHost* hostPtr = &host;
            form->BackgroundBusy = [hostPtr] {
                const TKsefAutomation& state = KsefAutomationOf(*hostPtr);
                // Downloader may be null, which counts as not busy.
                return state.Downloader && state.Downloader->Busy();
            };
            // Gives the first day of the previous month: on 31 March, a month back is the last day
            // of February, and the next line turns it into 1 February.
            QDate from = QDate::currentDate().addMonths(-1);
            from = QDate(from.year(), from.month(), 1);
            // The source is passed as a factory, so opening the window does not create one; the
            // form calls it when a download starts.
            form->Initialize(repository, Format(QStringLiteral("%s (NIP %s)"), company.ShortName, company.FormattedNip()),
                             user.Login, context.CanEdit, user.IsAdmin, environment,
                             [hostPtr] { return ServiceSource(*hostPtr); }, from);
            form->SetCanReceive(user.HasPermission(QStringLiteral("KSEF_INBOX"), upReceive));
            form->SetPurchaseRepository(std::make_shared<TPurchaseRepository>(*host.Connection(), company.Id));
            form->SetOnOpenDocument([hostPtr](TKsefInboxKind kind, int documentId) {
                if (kind == kikPurchase)
                    return OpenPurchaseDocument(*hostPtr, documentId);
                // Sales invoices open from their own list until the inbox can reach it.
                ShowInfo(QStringLiteral("Fakturę sprzedaży otwórz w oknie faktur sprzedaży - z okna „Faktury z KSeF” "
                                        "otwierane są faktury zakupu."),
                         kTitle);
                return false;
            });
            // Reset only once the window is fully set up; an exception earlier leaves the count as
            // it was.
            KsefAutomationOf(host).NewInvoices = 0;
            OpenInbox() = form.get();
            // Up to here the unique_ptr destroys a half-built form if a step throws; from here the
            // caller receives the raw pointer.
            return form.release();
        } catch (const Exception& e) {
            ShowError(e.Message(), kTitle);
            return nullptr;
        }
    };
    registry.Commands.Add(command);
}

void RegisterKsefInboxArea(TAppAreas& areas)
{
    areas.UsesProviders<XmlVisualizationProvider>();
    RegisterKsefInboxMigrations(); // "KSeFFaktury"
    SetPurchaseXmlLineReader(&PurchaseLinesFromXml);
    // Each call of the factory builds a new adapter for the given connection and company.
    SetKsefAutoInbox(
        [](TDbConnection& connection, int companyId) { return std::make_shared<TKsefAutoInbox>(connection, companyId); },
        &ServiceSource);
    // With no inbox open the pointer is null and the text is dropped here.
    SetKsefAutoDownloadListener([](TMainHost&, const QString& text) {
        if (TfrmKsefInbox* window = OpenInbox())
            window->RefreshAfterBackground(text);
    });
    // Only hands over the function; the command is added when it is called with a registry.
    areas.AddMainWindowParts(&RegisterKsefInboxCommands);
}

} // namespace vendaro
