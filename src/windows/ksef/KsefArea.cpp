/*
 * Connects KSeF to the main window and keeps one KSeF service per session. Registration adds the
 * settings command, the schema migrations and the background work, but does not make the service.
 * The first call of KsefService builds the settings repository and the service over it and stores
 * both in the session; later calls return that service until FreeKsefService removes it. Code that
 * needs a signed-in company calls EnsureKsefSignIn, which opens the sign-in window when a
 * signature made outside the program is required.
 */
#include "windows/ksef/KsefArea.h"

#include "base/Format.h"
#include "ksef/collective/KsefCollectiveIdRepository.h"
#include "ksef/session/KsefService.h"
#include "ksef/settings/KsefSettingsRepository.h"
#include "ksef/settings/KsefSettingsSchema.h"
#include "ui/framework/AppDialog.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainCommands.h"
#include "ui/main/MainHost.h"
#include "ui/main/MainRegistry.h"
#include "ui/main/MainRibbonLayout.h"
#include "windows/ksef/KsefAutomation.h"
#include "windows/ksef/KsefSettingsForm.h"
#include "windows/ksef/KsefSignInForm.h"

namespace vendaro {

namespace {

const QString kSettingsTitle = QStringLiteral("Ustawienia KSeF");
const QString kKsefServiceName = QStringLiteral("Ksef");

// Either right is enough. Execute below passes the answer to the settings window and does not stop
// on false.
bool CanEditKsefSettings(const TUser& user)
{
    return user.HasPermission(QStringLiteral("KSEF_SETTINGS"), upAdd)
           || user.HasPermission(QStringLiteral("KSEF_SETTINGS"), upEdit);
}

void RegisterKsefSettingsCommand(TMainRegistry& registry)
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("KsefSettings"));
    command.Icon = aiSettings;
    command.Hint = QStringLiteral("KSeF wybranej firmy: środowisko, data obowiązku, dane dostępowe, certyfikaty KSeF, "
                                  "wysyłka i pobieranie w tle, sprawdzenie połączenia");
    command.Title = kSettingsTitle;
    command.NeedsCompany = true;
    command.CompanyMessage = QStringLiteral("Wybierz firmę - ustawienia KSeF dotyczą wybranej firmy.");
    command.SupportsProvider = [](const QString& provider) {
        return TKsefSettingsRepository::IsSupportedProvider(provider);
    };
    command.ProviderMessage = QStringLiteral("Ustawienia KSeF są obsługiwane w bazach SQL Server i SQLite.");
    // The NIP is trimmed first, so one made of blanks counts as missing. CompanyWithNip applies
    // the same rule to the background work, without a message.
    command.Preconditions = [](TMainCommandContext& context) {
        const TCompany& company = context.Host.CurrentCompany();
        if (company.Nip.trimmed().isEmpty()) {
            ShowInfo(Format(QStringLiteral("%s nie ma numeru NIP - KSeF dotyczy tylko firm z NIP-em."),
                            company.ShortName),
                     kSettingsTitle);
            return false;
        }
        return true;
    };
    command.Execute = [](TMainCommandContext& context) {
        TMainHost& host = context.Host;
        const TUser& user = host.CurrentUser();
        // The service is fetched before the window is made, because KsefService throws without a
        // company and may fail while preparing the schema. The error is then shown and no window
        // opens.
        std::shared_ptr<TKsefService> service;
        try {
            service = KsefService(host);
        } catch (const Exception& e) {
            ShowError(e.Message(), kSettingsTitle);
            return;
        }
        // The callback keeps a pointer to the host, so the host has to outlive the settings
        // window.
        TMainHost* hostPtr = &host;
        TfrmKsefSettings::Execute(service, host.CurrentCompany(), user, CanEditKsefSettings(user),
                                  [hostPtr](const QString& environmentCode) {
                                      return KsefUnfinishedSends(*hostPtr, environmentCode);
                                  });
    };
    registry.Commands.Add(command);
}

} // namespace

void RegisterKsefCommands(TMainRegistry& registry)
{
    RegisterKsefSettingsCommand(registry);
    RegisterKsefAutomation(registry);
}

std::shared_ptr<TKsefService> KsefService(TMainHost& host)
{
    // A missing session, connection or company throws instead of giving null, so callers need no
    // null test but must be ready for the exception.
    TAppSession* session = host.Session();
    TDbConnection* connection = host.Connection();
    if (!session || !connection || !host.IsConnected() || !host.HasCompany())
        throw EKsefSettingsError(QStringLiteral("Wybierz firmę - KSeF dotyczy wybranej firmy."));
    if (!session->Service<TKsefService>()) {
        // The service gets a bare pointer and no share in the repository, so the repository must
        // stay in the session while the service is used. The schema is prepared before the service
        // exists, so its first query finds the tables.
        auto repository = std::make_shared<TKsefSettingsRepository>(connection);
        repository->CreateSchema();
        auto service = std::make_shared<TKsefService>(repository.get(), nullptr);
        // The service is put after the repository it uses, so it goes first.
        session->Services.Put(kKsefServiceName, repository);
        session->Services.Put(kKsefServiceName, service);
    }
    return session->SharedService<TKsefService>();
}

void FreeKsefService(TAppSession& session)
{
    session.Services.Remove<TKsefService>();
    session.Services.Remove<TKsefSettingsRepository>();
}

void EnsureKsefSignIn(TMainHost& host)
{
    const std::shared_ptr<TKsefService> service = KsefService(host);
    const int companyId = host.CurrentCompany().Id;
    // Without a need for an outside signature this returns quietly and no window opens; the
    // exception below comes only from an unfinished sign-in window.
    if (!service->NeedsExternalSignature(companyId))
        return;
    if (!TfrmKsefSignIn::Execute(service, companyId))
        throw EKsefAuthError(QStringLiteral("Nie połączono z KSeF - podpisz dokument uwierzytelnienia, aby wysłać lub "
                                            "pobrać faktury."),
                             0, 0, QString());
}

void RegisterKsefArea(TAppAreas& areas)
{
    areas.UsesProviders<KsefAutoInboxProvider, KsefAutoSourceProvider, KsefAutoDownloadListenerProvider>();
    RegisterKsefSettingsMigrations();     // "KSeF"
    RegisterKsefCollectiveIdMigrations(); // "KSeFIdentyfikatory"
    areas.AddMainWindowParts(&RegisterKsefCommands);
    // Made on the first need of a KSeF command, not at the start.
    areas.Session.Add({kKsefServiceName, SessionPlace::OnFirstNeed, QString(), false, {}});
}

} // namespace vendaro
