/*
 * Connects the white list to the program: its tables, its session services and the command that
 * opens its window. RegisterWhiteListArea is the entry point; it hands over the command
 * registration and a session step that builds the repository and then the service. The command
 * later takes that service from the session, so without a prepared session it only shows a
 * message.
 */
#include "windows/masterdata/WhiteListArea.h"

#include "masterdata/settings/ProgramSwitches.h"
#include "masterdata/whitelist/WhiteListClient.h"
#include "masterdata/whitelist/WhiteListRepository.h"
#include "masterdata/whitelist/WhiteListService.h"
#include "ui/framework/AppDialog.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRibbonLayout.h"
#include "windows/masterdata/WhiteListForm.h"

namespace vendaro {

void PrepareWhiteListSession(TAppSession& session, TDbConnection& connection, const QString& dataDir)
{
    const QString owner = QStringLiteral("WhiteList");
    // A service already in the session is kept, so a repeated call replaces nothing and pointers
    // handed out earlier stay valid.
    if (!session.Service<TWhiteListRepository>())
        session.Services.Put(owner, std::make_shared<TWhiteListRepository>(connection));
    // The service is put after the repository it works through, so it goes first.
    if (!session.Service<TWhiteListService>())
        session.Services.Put(owner,
                             std::make_shared<TWhiteListService>(
                                 session.Service<TWhiteListRepository>(),
                                 std::make_shared<TWhiteListHttpDownloader>(WhiteListBaseUrlFromSettings()), dataDir));
}

void RegisterWhiteListCommands(TMainRegistry& registry)
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("WhiteList"));
    command.Icon = aiVerify;
    command.Hint = QStringLiteral("Wykaz podatników VAT z pliku płaskiego MF - sprawdzanie NIP i rachunków kontrahentów");
    // CreateWindow uses the session and the service without testing them, so it relies on this
    // check having passed first.
    command.Preconditions = [](TMainCommandContext& context) {
        TAppSession* session = context.Host.Session();
        if (session && session->Service<TWhiteListService>())
            return true;
        ShowInfo(kWhiteListUnavailableText, context.Command.EffectiveTitle());
        return false;
    };
    command.CreateWindow = [](TMainCommandContext& context) -> QWidget* {
        TWhiteListService* service = context.Host.Session()->Service<TWhiteListService>();
        // Set at each opening and before the window can run a check, so the service knows the
        // login of the current user.
        service->SetCurrentUser(context.Host.CurrentUser().Login);
        auto* form = new TfrmWhiteList();
        // The right to edit this command becomes the window's right to check and download; without
        // it the history can still be viewed.
        form->Initialize(service, context.CanEdit);
        return form;
    };
    registry.Commands.Add(command);
}

void RegisterWhiteListArea(TAppAreas& areas)
{
    RegisterWhiteListMigrations(); // "BialaLista"
    areas.AddMainWindowParts(&RegisterWhiteListCommands);
    areas.Session.Add(
        {QStringLiteral("WhiteList"), SessionPlace::WhiteList, QStringLiteral("Nie można przygotować białej listy: "),
         false, [](TSessionPrepareContext& context) {
             // The folder is read when a session is prepared, not at registration, since it comes
             // from that session's parameters.
             PrepareWhiteListSession(context.Session, context.Connection,
                                     ReadWhiteListSettings(context.Session.Parameters.get()).DataDirectory);
         }});
}

} // namespace vendaro
