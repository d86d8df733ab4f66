#pragma once
// The workspace ties the main window to the logged-in user: whenever the
// main window refreshes its user it installs that user's settings store in
// the per-user settings access, saves the previous user's ribbon tab,
// restores the new user's tab and hands the user to the pinned windows.
#include <QString>

namespace vendaro {

class TAppBarManager;
class TAppRibbon;
class TDbConnection;
class TMenuPermissions;
struct TUser;

// Each may be null. The menu permissions must outlive the workspace (the
// main window finalizes the workspace before it frees them).
void InitializeUserWorkspace(TAppBarManager* manager, TAppRibbon* ribbon, TMenuPermissions* permissions,
                             const QString& rootKey);
void FinalizeUserWorkspace();
// The connection may be null or closed: the settings then live in the
// user's settings file.
void SetWorkspaceUser(TDbConnection* connection, const TUser& user);
QString WorkspaceUserKey();
// "Vendaro\Zakladka wstazki".
QString WorkspaceTabSettingKey();

} // namespace vendaro
