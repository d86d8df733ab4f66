#pragma once
// The program-wide access to the logged-in user's settings. The main
// window's workspace installs the user's database store here; the pinned
// windows, the ribbon tab memory and windows that remember a user's choices
// read and write through it. Without a store, or when the store fails, the
// values live in the user's settings file under the setting's key, as a value
// named after the user. Nothing here ever raises to the caller.
#include "core/usersettings/UserSettingsStore.h"

#include <QString>

namespace vendaro {

// Keeps the user key, and the store only when the key is not empty.
void SetUserSettingsStore(const QString& userKey, TAppUserSettingsStorePtr store);
void ClearUserSettingsStore();
QString UserSettingsUserKey();
TAppUserSettingsStorePtr UserSettingsStore();

// The value of the setting for the current user, or the default. A value
// found only in the settings file is copied into the store.
QString ReadUserSetting(const QString& key, const QString& defaultValue);
void WriteUserSetting(const QString& key, const QString& value);

} // namespace vendaro
