/*
 * Ties the indicators to a session and to the main window. RegisterIndicatorsArea hands over a
 * prepare step and a command. The prepare step puts a repository and the service that reads it
 * into the session, where the login hook, the schema-update hook and the command look the service
 * up by type. A null service means the session was not prepared: the hooks then do nothing and the
 * command's precondition refuses with a message.
 */
#include "windows/indicators/IndicatorsArea.h"

#include "core/Logger.h"
#include "core/users/User.h"
#include "core/users/UserRepository.h"
#include "masterdata/indicators/IndicatorService.h"
#include "ui/framework/AppDialog.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRibbonLayout.h"
#include "windows/indicators/IndicatorsForm.h"

namespace vendaro {

namespace {

const QString kIndicatorsFunction = QStringLiteral("INDICATORS");

TIndicatorService* SessionIndicators(TMainHost& host)
{
    TAppSession* session = host.Session();
    return session ? session->Service<TIndicatorService>() : nullptr;
}

void PrepareIndicators(TSessionPrepareContext& context)
{
    TAppSession& session = context.Session;
    // A session that already has the service keeps it, so a repeated run leaves pointers to it
    // valid.
    if (session.Service<TIndicatorService>())
        return;
    auto repository = std::make_shared<TIndicatorRepository>(&context.Connection);
    if (!repository->SchemaExists())
        repository->CreateSchema();
    // The service gets a bare pointer. Moving the shared_ptr into Services below leaves the
    // repository at the same address, so that pointer stays good.
    auto service = std::make_shared<TIndicatorService>(repository.get());
    // The published catalogue comes only from the schema store, which only the
    // signature-checked schema update fills; the store is prepared after this
    // place, so it is looked up at each read.
    TAppSession* owner = &session;
    service->SetServerCatalog(TIndicatorSchemaSource::Reader(
        std::function<const TXmlSchemaRepository*()>([owner] { return owner->Service<TXmlSchemaRepository>(); })));
    // The service is put last, so it goes before the repository it reads.
    session.Services.Put(QStringLiteral("Indicators"), std::move(repository));
    session.Services.Put(QStringLiteral("Indicators"), std::move(service));
}

} // namespace

bool IndicatorsCanEdit(const TUser& user, TUserRepository* users)
{
    if (user.IsAdmin)
        return true;
    // Works on a copy, so the logged-in user's effective rights stay as they are. Clearing
    // RolePermissions drops what a company's role granted, and only the roles applied for 0 are
    // added back.
    TUser global = user;
    global.RolePermissions = {};
    if (users) {
        try {
            global.ApplyRolePermissions(0, users->GetRoles(true));
        } catch (const std::exception& e) {
            // If the roles cannot be read, the rights already in the copy decide, so a failed read
            // does not grant editing by itself.
            LogWarning(QStringLiteral("Wskaźniki - nie odczytano ról użytkownika: ") + ExceptionText(e));
        }
    }
    return global.HasPermission(kIndicatorsFunction, upAdd) || global.HasPermission(kIndicatorsFunction, upEdit);
}

void UpdateIndicatorsAfterLogin(TAppSession& session)
{
    TIndicatorService* indicators = session.Service<TIndicatorService>();
    // Id 0 counts as nobody logged in: without a login to set, the update is not started.
    if (session.User.Id == 0 || !indicators)
        return;
    indicators->SetCurrentUser(session.User.Login);
    indicators->UpdateFromCatalog();
}

void UpdateIndicatorsAfterSchemaUpdate(TAppSession& session)
{
    if (TIndicatorService* indicators = session.Service<TIndicatorService>())
        indicators->UpdateFromCatalog();
}

void RegisterIndicatorsCommands(TMainRegistry& registry)
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("Indicators"));
    command.Icon = aiSettings;
    command.Hint = QStringLiteral("Stawki i kwoty ustawowe: kilometrówka, diety, składki ZUS, odsetki, podatki, "
                                  "wynagrodzenia");
    command.WindowKey = kIndicatorsFunction;
    command.BringOpenWindowFirst = true;
    command.Preconditions = [](TMainCommandContext& context) {
        if (SessionIndicators(context.Host))
            return true;
        ShowError(QStringLiteral("Wskaźniki nie są dostępne - brak połączenia z bazą danych."),
                  QStringLiteral("Wskaźniki"));
        return false;
    };
    command.CreateWindow = [](TMainCommandContext& context) -> QWidget* {
        // Relies on Preconditions having passed for the same host, as the service is used here
        // without a null check.
        TIndicatorService* service = SessionIndicators(context.Host);
        const TUser& user = context.Host.CurrentUser();
        service->SetCurrentUser(user.Login);
        TAppSession* session = context.Host.Session();
        const bool canEdit = IndicatorsCanEdit(user, session ? session->Users.get() : nullptr);
        auto* form = new TfrmIndicators(context.Host.HostWindow());
        form->Initialize(service, canEdit);
        return form;
    };
    registry.Commands.Add(command);
}

void RegisterIndicatorsArea(TAppAreas& areas)
{
    RegisterIndicatorMigrations(); // "Wskazniki"
    areas.Session.Add({QStringLiteral("Indicators"), SessionPlace::Indicators,
                       QStringLiteral("Nie można przygotować wskaźników: "), true, &PrepareIndicators});
    areas.AddMainWindowParts(&RegisterIndicatorsCommands);
}

} // namespace vendaro
