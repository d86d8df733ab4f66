/*
 * Checks where a user's setting is kept: in a store set together with the user key, or in the
 * settings file behind TAppFormState. The tests choose user and store with SetUserSettingsStore,
 * call ReadUserSetting or WriteUserSetting, and then look into the place where the value should or
 * should not be. That choice outlives a test body, so the fixture clears it on the way out.
 */
#include "ui/UiTestSupport.h"

#include "base/Exceptions.h"
#include "ui/framework/AppSettings.h"
#include "ui/settings/AppUserSettings.h"

#include <QHash>

using namespace vendaro;

namespace {

// A store in memory that can be told to fail.
class TMemoryStore : public IAppUserSettingsStore {
public:
    QHash<QString, QString> Values;
    bool Fail = false;
    int Writes = 0;
    bool Read(const QString& key, QString& value) override
    {
        if (Fail)
            throw Exception(QStringLiteral("Baza danych niedostępna."));
        // A missing key still overwrites value, with a null string; only the returned flag tells
        // missing from empty.
        value = Values.value(key);
        return Values.contains(key);
    }
    void Write(const QString& key, const QString& value) override
    {
        if (Fail)
            throw Exception(QStringLiteral("Baza danych niedostępna."));
        // Counted after the failure check, so a write that throws leaves the count alone.
        ++Writes;
        Values.insert(key, value);
    }
};

class AppUserSettings : public test::TUiTest {
protected:
    std::shared_ptr<TMemoryStore> Store = std::make_shared<TMemoryStore>();
    const QString Key = QStringLiteral("Vendaro\\Zakladka wstazki");
    void TearDown() override
    {
        ClearUserSettingsStore();
        TUiTest::TearDown();
    }
};

TEST_F(AppUserSettings, WithoutAUserNothingIsReadOrWritten)
{
    SetUserSettingsStore(QString(), Store);
    EXPECT_EQ(UserSettingsStore(), nullptr);
    WriteUserSetting(Key, QStringLiteral("Sprzedaż"));
    EXPECT_EQ(ReadUserSetting(Key, QStringLiteral("domyślna")), QStringLiteral("domyślna"));
    EXPECT_EQ(Store->Writes, 0);
    // With no user the write is dropped altogether; it does not land in the file under an empty
    // user key either.
    EXPECT_FALSE(TAppFormState::ValueExists(Key, QString()));
}

TEST_F(AppUserSettings, TheStoreComesFirst)
{
    SetUserSettingsStore(QStringLiteral("anna"), Store);
    WriteUserSetting(Key, QStringLiteral("Zakupy"));
    EXPECT_EQ(Store->Values.value(Key), QStringLiteral("Zakupy"));
    EXPECT_EQ(ReadUserSetting(Key, QString()), QStringLiteral("Zakupy"));
    // A working store takes the value alone, without a second copy in the file.
    EXPECT_FALSE(TAppFormState::ValueExists(Key, QStringLiteral("anna")));
}

TEST_F(AppUserSettings, AValueOnlyInTheSettingsFileIsCopiedIntoTheStore)
{
    // Written straight to the file before the store is set, so the store starts without the key.
    TAppFormState::WriteString(Key, QStringLiteral("anna"), QStringLiteral("Kadry"));
    SetUserSettingsStore(QStringLiteral("anna"), Store);
    EXPECT_EQ(ReadUserSetting(Key, QString()), QStringLiteral("Kadry"));
    // The read alone made this copy; nothing wrote through the settings functions.
    EXPECT_EQ(Store->Values.value(Key), QStringLiteral("Kadry"));
    EXPECT_EQ(ReadUserSetting(QStringLiteral("Vendaro\\Inne"), QStringLiteral("x")), QStringLiteral("x"));
}

TEST_F(AppUserSettings, AFailingStoreFallsBackToTheSettingsFile)
{
    Store->Fail = true;
    SetUserSettingsStore(QStringLiteral("anna"), Store);
    WriteUserSetting(Key, QStringLiteral("Pomoc"));
    // The store's exception stays inside WriteUserSetting, and the value goes to the file under
    // the user's key.
    EXPECT_EQ(TAppFormState::ReadString(Key, QStringLiteral("anna"), QString()), QStringLiteral("Pomoc"));
    EXPECT_EQ(ReadUserSetting(Key, QString()), QStringLiteral("Pomoc"));
    // Neither the store nor the file can answer here, so the default comes back.
    EXPECT_EQ(ReadUserSetting(QStringLiteral("Vendaro\\Brak"), QStringLiteral("d")), QStringLiteral("d"));
}

TEST_F(AppUserSettings, WithoutAStoreTheValuesAreTheUsersInTheSettingsFile)
{
    SetUserSettingsStore(QStringLiteral("anna"), nullptr);
    WriteUserSetting(Key, QStringLiteral("Sprzedaż"));
    SetUserSettingsStore(QStringLiteral("piotr"), nullptr);
    // Anna's value exists under the same key, but Piotr sees only his own and gets the default.
    EXPECT_EQ(ReadUserSetting(Key, QStringLiteral("-")), QStringLiteral("-"));
    WriteUserSetting(Key, QStringLiteral("Księgi"));
    SetUserSettingsStore(QStringLiteral("anna"), nullptr);
    // Piotr's later "Księgi" did not replace this, because the user key is part of where a file
    // value lives.
    EXPECT_EQ(ReadUserSetting(Key, QString()), QStringLiteral("Sprzedaż"));
}

} // namespace
