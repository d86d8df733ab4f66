/*
 * Carries the change of user through the user settings, the ribbon tab memory and the pinned
 * windows, in an order where each step finds the right user installed. InitializeUserWorkspace
 * sets the shared state, SetWorkspaceUser may then be called repeatedly, and FinalizeUserWorkspace
 * saves the tab and clears everything. Without a root key SetWorkspaceUser does nothing.
 */
#include "ui/settings/UserWorkspace.h"

#include "core/users/MenuPermissions.h"
#include "core/users/User.h"
#include "core/usersettings/UserSettingsStore.h"
#include "platform/db/DbConnection.h"
#include "ui/ribbon/AppRibbon.h"
#include "ui/settings/AppMdiPins.h"
#include "ui/settings/AppUserSettings.h"

#include <QPointer>

namespace vendaro {

namespace {

struct TWorkspaceState {
    QString RootKey;
    QString UserKey;
    QPointer<TAppRibbon> Ribbon;
    TMenuPermissions* Permissions = nullptr;
};

TWorkspaceState& State()
{
    static TWorkspaceState state;
    return state;
}

void SaveRibbonTab()
{
    const TWorkspaceState& s = State();
    if (!s.Ribbon || !s.Permissions)
        return;
    const auto* tab = dynamic_cast<const TAppRibbonTab*>(s.Permissions->ChosenTab(s.Ribbon));
    // The tab is remembered by its caption, so a tab without one leaves the stored value as it
    // was.
    if (tab && !tab->Caption().isEmpty())
        WriteUserSetting(WorkspaceTabSettingKey(), tab->Caption());
}

void RestoreRibbonTab()
{
    const TWorkspaceState& s = State();
    if (!s.Ribbon || !s.Permissions)
        return;
    const QString caption = ReadUserSetting(WorkspaceTabSettingKey(), QString());
    if (caption.isEmpty())
        return;
    // The first tab whose caption matches, ignoring case, is chosen; if none does, the ribbon
    // stays as it is.
    for (TAppRibbonTab* tab : s.Ribbon->TabList())
        if (tab->Caption().compare(caption, Qt::CaseInsensitive) == 0) {
            s.Permissions->SetChosenTab(s.Ribbon, tab);
            return;
        }
}

} // namespace

QString WorkspaceTabSettingKey() { return State().RootKey + QStringLiteral("\\Zakladka wstazki"); }

QString WorkspaceUserKey() { return State().UserKey; }

void InitializeUserWorkspace(TAppBarManager* manager, TAppRibbon* ribbon, TMenuPermissions* permissions,
                             const QString& rootKey)
{
    FinalizeUserWorkspace();
    TWorkspaceState& s = State();
    s.RootKey = rootKey;
    s.Ribbon = ribbon;
    s.Permissions = permissions;
    if (manager)
        TAppMdiPins::Initialize(manager, rootKey);
}

void FinalizeUserWorkspace()
{
    TWorkspaceState& s = State();
    // Must come first: saving needs the root key, the ribbon, the permissions and the user's
    // store, all released below.
    if (!s.UserKey.isEmpty())
        SaveRibbonTab();
    TAppMdiPins::Finalize();
    ClearUserSettingsStore();
    s.Ribbon = nullptr;
    s.Permissions = nullptr;
    s.RootKey.clear();
    s.UserKey.clear();
}

void SetWorkspaceUser(TDbConnection* connection, const TUser& user)
{
    TWorkspaceState& s = State();
    if (s.RootKey.isEmpty())
        return;
    // An Id of 0 stands for nobody logged in and gives an empty key.
    const QString key = user.Id != 0 ? user.Login : QString();
    const bool changed = key != s.UserKey;
    // Saved while the previous user's key and store are still installed; after the next steps the
    // tab would be written for the new user.
    if (changed && !s.UserKey.isEmpty())
        SaveRibbonTab();
    TAppUserSettingsStorePtr store;
    if (!key.isEmpty() && connection && connection->IsOpen()) {
        try {
            store = std::make_shared<TUserSettingsStore>(connection, user.Id);
        } catch (...) {
            // A store that cannot be created is no obstacle: the settings then go to the settings
            // file.
            store = nullptr;
        }
    }
    // Before the pins, which read through this store; SetUser would otherwise find another user
    // key and install that user without a store.
    SetUserSettingsStore(key, store);
    s.UserKey = key;
    TAppMdiPins::SetUser(key);
    // A refresh with the same user renews the store but leaves the tab the user is on.
    if (changed && !key.isEmpty())
        RestoreRibbonTab();
}

} // namespace vendaro
