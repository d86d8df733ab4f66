/*
 * Checks encryption bound to a key file, and the settings values stored through it. The fixture
 * points both paths into a temporary folder before each test and resets them afterwards, because
 * they are set globally and not held by the objects under test. Tests switch the key file in
 * mid-run to act as another user, or put a folder in place of a file to force an error. A value
 * that cannot be decrypted is expected to be removed, not merely refused.
 */
#include "platform/DataProtection.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vendaro;
using vendaro::test::TTempDir;

namespace {

// Each test has its own key file and settings file in a temporary folder.
class DataProtection : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder "klucze" is not created here, so the first use of the key has to create it.
        SetDataProtectionKeyFile(Dir.File(QStringLiteral("klucze/ochrona-danych.key")));
        SetProtectedValueSettingsFile(Dir.File(QStringLiteral("Vendaro.ini")));
    }
    void TearDown() override
    {
        // Runs before Dir is destroyed, so the paths do not go on pointing into this test's
        // folder.
        SetDataProtectionKeyFile(QString());
        SetProtectedValueSettingsFile(QString());
    }

    // Each test gets a new fixture object and with it a new folder, so no key or value carries
    // over.
    TTempDir Dir;
};

TEST_F(DataProtection, RoundTripWithPrivateKeyFile)
{
    const QByteArray entropy("logowanie");
    const QByteArray blob = ProtectBytes(QByteArray("tajne dane"), entropy);
    EXPECT_FALSE(blob.contains("tajne"));
    QByteArray data;
    ASSERT_TRUE(TryUnprotectBytes(blob, entropy, data));
    EXPECT_EQ(data, QByteArray("tajne dane"));
    // The same entropy is needed in both directions. On failure the output is emptied, so the text
    // decrypted just before does not remain in it.
    EXPECT_FALSE(TryUnprotectBytes(blob, QByteArray("inna"), data));
    EXPECT_TRUE(data.isEmpty());
    EXPECT_FALSE(TryUnprotectBytes(QByteArray(), entropy, data));
    QByteArray damaged = blob;
    // Flips one bit of the last byte: damage must be detected, not returned as altered data.
    damaged[damaged.size() - 1] = char(damaged.at(damaged.size() - 1) ^ 1);
    EXPECT_FALSE(TryUnprotectBytes(damaged, entropy, data));

    struct stat st {};
    // The key file exists by now because ProtectBytes created it on first use. It holds 32 bytes,
    // and only its owner may read or write it.
    ASSERT_EQ(::stat(QFile::encodeName(DataProtectionKeyFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    // The same key serves later calls; the empty text is protected too.
    ASSERT_TRUE(TryUnprotectBytes(ProtectBytes(QByteArray(), entropy), entropy, data));
    EXPECT_TRUE(data.isEmpty());

    QByteArray wiped("abc");
    WipeBytes(wiped);
    // The bytes are overwritten and the length stays 3; the array is not cleared.
    EXPECT_EQ(wiped, QByteArray(3, '\0'));
}

TEST_F(DataProtection, ValuesSurviveAndAnotherUserCannotReadThem)
{
    const auto value = TProtectedRegistryValue::Make(QStringLiteral("Software\\Halvo Software\\Vendaro\\Logowanie\\"),
                                                     QStringLiteral("Zapamietane"), QByteArray("entropia"));
    // Make drops the trailing backslash, so both spellings of the key name the same value.
    EXPECT_EQ(value.FKey, QStringLiteral("Software\\Halvo Software\\Vendaro\\Logowanie"));
    EXPECT_FALSE(value.Exists());
    // Filled beforehand to show that a failed load empties the text.
    QString text = QStringLiteral("x");
    EXPECT_FALSE(value.LoadText(text));
    EXPECT_TRUE(text.isEmpty());

    value.SaveText(QStringLiteral("{\"login\":\"Łucja\"}"));
    EXPECT_TRUE(value.Exists());
    ASSERT_TRUE(value.LoadText(text));
    EXPECT_EQ(text, QStringLiteral("{\"login\":\"Łucja\"}"));

    // Other entropy: nothing usable, and the value is gone.
    const auto other = TProtectedRegistryValue::Make(value.FKey, value.FValueName, QByteArray("inna"));
    // Both objects name the same stored value, so a failed load through one removes it for the
    // other as well.
    EXPECT_FALSE(other.LoadText(text));
    EXPECT_FALSE(value.Exists());

    // Another system user has another key.
    value.SaveText(QStringLiteral("dane"));
    SetDataProtectionKeyFile(Dir.File(QStringLiteral("inny-uzytkownik.key")));
    // Writes the second key file. Without it the load below would meet a missing key and not a
    // different one.
    ProtectBytes(QByteArray("x"), QByteArray()); // that user's own key
    EXPECT_FALSE(value.LoadText(text));
    EXPECT_FALSE(value.Exists());
}

TEST_F(DataProtection, EmptyValueIsRemoved)
{
    const auto value = TProtectedRegistryValue::Make(QStringLiteral("Software\\Test"), QStringLiteral("Pusta"), {});
    {
        // The inner block destroys the QSettings object, which writes the file before the value is
        // looked up.
        QSettings settings(ProtectedValueSettingsFile(), QSettings::IniFormat);
        // The slashes here match the backslashes in the key given to Make.
        settings.setValue(QStringLiteral("Software/Test/Pusta"), QByteArray());
    }
    // An empty entry still counts as existing; it is the load that refuses and removes it.
    EXPECT_TRUE(value.Exists());
    QString text;
    EXPECT_FALSE(value.LoadText(text));
    EXPECT_FALSE(value.Exists());

    const auto missing = TProtectedRegistryValue::Make(QStringLiteral("Software\\Brak"), QStringLiteral("X"), {});
    missing.Clear(); // nothing to do, nothing raised
}

TEST_F(DataProtection, FailuresAreReported)
{
    // A folder where the key file should be.
    ASSERT_TRUE(QDir().mkpath(Dir.File(QStringLiteral("folder.key"))));
    SetDataProtectionKeyFile(Dir.File(QStringLiteral("folder.key")));
    try {
        ProtectBytes(QByteArray("x"), QByteArray());
        FAIL();
    } catch (const EWindowsDataProtection& e) {
        // Only the start is compared, since the reason after the colon is left open.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Nie można zaszyfrować danych kontem użytkownika: ")))
            << e.Message().toStdString();
    }
    const auto value = TProtectedRegistryValue::Make(QStringLiteral("Software\\Test"), QStringLiteral("A"), {});
    // Saving encrypts first, so the key error comes through although the settings path is still
    // usable.
    EXPECT_THROW(value.SaveText(QStringLiteral("x")), EWindowsDataProtection);

    // A folder where the settings file should be.
    SetDataProtectionKeyFile(Dir.File(QStringLiteral("dobry.key")));
    // The key path is good again, so encryption works and the failure must come from writing the
    // settings.
    ASSERT_TRUE(QDir().mkpath(Dir.File(QStringLiteral("ustawienia.ini"))));
    SetProtectedValueSettingsFile(Dir.File(QStringLiteral("ustawienia.ini")));
    try {
        value.SaveText(QStringLiteral("x"));
        FAIL();
    } catch (const EWindowsDataProtection& e) {
        // The message names the key but not the value.
        EXPECT_EQ(e.Message(), QStringLiteral("Nie można zapisać danych w ustawieniach (Software\\Test)."));
    }
}

} // namespace
