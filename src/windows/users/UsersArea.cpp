/*
 * Registers the users module and adds the session step that attaches the log to the database,
 * creates the user repository and the program parameters, and makes sure that a default
 * administrator exists.
 */
#include "windows/users/UsersArea.h"

#include "core/Logger.h"
#include "core/db/ProgramParameters.h"
#include "core/users/UserRepository.h"
#include "core/users/UsersModule.h"
#include "ui/main/AppSession.h"

namespace vendaro {

void RegisterUsersArea(TAppAreas& areas)
{
    RegisterUsersModule(); // "Uzytkownicy", "UzytkownicySesje"

    // The accounts and the program parameters are the session's own fields;
    // the session frees them after every area's service.
    areas.Session.Add({QStringLiteral("Users"), SessionPlace::Users,
                       QStringLiteral("Nie można przygotować kont użytkowników: "), true,
                       [](TSessionPrepareContext& context) {
                           TAppSession& session = context.Session;
                           // Attached before the account calls below, so that the log already has
                           // its database when they run.
                           SetLogDatabase(&context.Connection);
                           SetLogDatabaseEnabled(true);
                           // An existing repository is kept when the step runs again; the same
                           // goes for the parameters below.
                           if (!session.Users)
                               session.Users = std::make_unique<TUserRepository>(context.Connection);
                           // The result is passed on through the context, for the code that runs
                           // the preparation.
                           context.AdminCreated = session.Users->EnsureDefaultAdmin();
                           if (!session.Parameters)
                               session.Parameters = std::make_unique<TProgramParameters>(&context.Connection);
                       }});
}

} // namespace vendaro
