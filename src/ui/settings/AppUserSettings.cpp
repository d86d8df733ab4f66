/*
 * Holds one user key with an optional store for the whole program and routes each read and write
 * by them. A store is tried first; the settings file takes over when there is none or when it
 * throws, and a read also looks there when the store lacks the value. With an empty user key reads
 * give the default and writes do nothing.
 */
#include "ui/settings/AppUserSettings.h"

#include "ui/framework/AppSettings.h"

namespace vendaro {

namespace {

struct TUserSettingsState {
    QString UserKey;
    TAppUserSettingsStorePtr Store;
};

TUserSettingsState& State()
{
    static TUserSettingsState state;
    return state;
}

// The fallback: under the setting's key, a value named after the user.
bool ReadFallback(const QString& key, const QString& userKey, QString& value)
{
    // A file that cannot be read counts as a missing value, so the caller goes on to the default.
    try {
        if (!TAppFormState::ValueExists(key, userKey))
            return false;
        value = TAppFormState::ReadString(key, userKey, QString());
        return true;
    } catch (...) {
        return false;
    }
}

void WriteFallback(const QString& key, const QString& userKey, const QString& value)
{
    try {
        TAppFormState::WriteString(key, userKey, value);
    } catch (...) {
        // The settings file cannot be written: the value is lost, the program goes on.
    }
}

} // namespace

void SetUserSettingsStore(const QString& userKey, TAppUserSettingsStorePtr store)
{
    TUserSettingsState& state = State();
    state.UserKey = userKey;
    // An empty key never keeps a store, so a store cannot outlast its user here.
    state.Store = userKey.isEmpty() ? nullptr : std::move(store);
}

void ClearUserSettingsStore() { SetUserSettingsStore(QString(), nullptr); }

QString UserSettingsUserKey() { return State().UserKey; }

TAppUserSettingsStorePtr UserSettingsStore() { return State().Store; }

QString ReadUserSetting(const QString& key, const QString& defaultValue)
{
    const TUserSettingsState& state = State();
    if (state.UserKey.isEmpty())
        return defaultValue;
    // Local copies keep the key and the store valid even if the state is replaced during the call.
    const QString userKey = state.UserKey;
    const TAppUserSettingsStorePtr store = state.Store;
    if (store) {
        try {
            QString value;
            if (store->Read(key, value))
                return value;
        } catch (...) {
            // The store has just failed, so the file's value is returned without trying to copy it
            // there.
            QString value;
            return ReadFallback(key, userKey, value) ? value : defaultValue;
        }
    }
    QString value;
    if (!ReadFallback(key, userKey, value))
        return defaultValue;
    // Reached with a store only when it answered that it has no such value; the copy lets the next
    // read find it there.
    if (store) {
        try {
            store->Write(key, value);
        } catch (...) {
            // The copy into the store waits for another time.
        }
    }
    return value;
}

void WriteUserSetting(const QString& key, const QString& value)
{
    const TUserSettingsState& state = State();
    if (state.UserKey.isEmpty())
        return;
    const QString userKey = state.UserKey;
    if (const TAppUserSettingsStorePtr store = state.Store) {
        try {
            store->Write(key, value);
            // A value the store accepted is not written to the file as well.
            return;
        } catch (...) {
        }
    }
    WriteFallback(key, userKey, value);
}

} // namespace vendaro
