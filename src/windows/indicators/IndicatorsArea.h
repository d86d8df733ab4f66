#pragma once
// The statutory indicators: their table and migration, the session's
// repository and service, the catalogue update after login, and the command
// "Wskaźniki".
#include "ui/main/AppAreas.h"

namespace vendaro {

struct TAppSession;
struct TUser;
class TUserRepository;

// Editing is for an administrator or a user whose own rights or program-wide
// roles grant adding or changing INDICATORS: the values serve every company,
// so a grant through one company's role gives the read-only view.
bool IndicatorsCanEdit(const TUser& user, TUserRepository* users);

// After login, before the start goes on: the catalogue update with the
// logged-in user's login; its outcome reaches only the log.
void UpdateIndicatorsAfterLogin(TAppSession& session);
// After a schema update that stored new files: the catalogue may come with them.
void UpdateIndicatorsAfterSchemaUpdate(TAppSession& session);

void RegisterIndicatorsCommands(TMainRegistry& registry);
void RegisterIndicatorsArea(TAppAreas& areas);

} // namespace vendaro
