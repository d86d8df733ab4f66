#pragma once
// Preferences that belong to a program user rather than to the computer (the
// pinned windows, the ribbon tab last chosen) live in the database, one row
// per user and key of the table uzytkownik_ustawienie, so that they follow the
// user to any computer. The table is created by the users module's schema.
#include <QString>
#include <memory>

namespace vendaro {

class TDbConnection;

// A per-user settings store: the windows' per-user settings access reads and
// writes the logged-in user's values through it.
class IAppUserSettingsStore {
public:
    virtual ~IAppUserSettingsStore() = default;
    // True with the value when the key has one (an empty value included);
    // false with an empty value otherwise.
    virtual bool Read(const QString& key, QString& value) = 0;
    virtual void Write(const QString& key, const QString& value) = 0;
};

using TAppUserSettingsStorePtr = std::shared_ptr<IAppUserSettingsStore>;

// The database store of one user's settings, on the session connection (not
// owned; it must outlive the store). It catches nothing: the settings access
// falls back to the user's settings file when the store fails.
class TUserSettingsStore : public IAppUserSettingsStore {
public:
    static constexpr int MaxKeyLength = 200;

    // Raises EArgumentNilError without a connection and EArgumentError for a
    // user id below 1.
    TUserSettingsStore(TDbConnection* connection, int userId);

    int UserId() const { return FUserId; }

    bool Read(const QString& key, QString& value) override;
    // Updates the user's row of the key, or inserts it when there is none;
    // an empty value is stored as NULL.
    void Write(const QString& key, const QString& value) override;

private:
    void CheckStatement(const QString& key) const;

    TDbConnection* FConnection;
    int FUserId;
};

} // namespace vendaro
