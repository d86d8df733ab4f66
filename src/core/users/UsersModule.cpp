/*
 * Registers the migration steps of the user tables and the user-session tables.
 */
#include "core/users/UsersModule.h"

#include "core/users/UserSchema.h"
#include "core/users/UserSessionLock.h"

namespace vendaro {

void RegisterUsersModule()
{
    RegisterUserMigrations();
    RegisterUserSessionMigrations();
}

} // namespace vendaro
