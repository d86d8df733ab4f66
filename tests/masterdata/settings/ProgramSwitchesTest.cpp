/*
 * Checks how program settings and protected keys are validated, stored and read back through
 * TProgramParameters. Saving is strict: a bad value or missing parameters raise
 * EProgramParameterError before anything is written. Reading is lenient: absent values and null
 * parameters give defaults, and a token that cannot be decoded gives an empty string with a
 * reason. The white list folder is checked in two stages, first as text by Validate and then on
 * the disk by CheckWhiteListDirectory. Tests on the fixture each start with their own temporary
 * database.
 */
#include "core/FileEncryption.h"
#include "core/db/DbMigrator.h"
#include "core/db/ProgramParameters.h"
#include "masterdata/settings/ProgramSwitches.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vendaro;

namespace {

// Expected word for word from Validate, from the save and from the folder check, so all three must
// give the same text.
const QString kFullPath = QStringLiteral(
    "Podaj pełną ścieżkę katalogu danych białej listy (np. /mnt/serwer/Halvo/BialaLista lub /srv/Halvo/BialaLista).");
const QString kInvalid = QStringLiteral("Katalog danych białej listy zawiera niedozwolone znaki.");
const QString kTooLong = QStringLiteral("Katalog danych białej listy może mieć najwyżej 240 znaków.");

class ProgramSwitches : public ::testing::Test {
protected:
    void SetUp() override
    {
        Params = test::MigratedProgramParameters(Db.Connection());
    }

    // Declared before Params, so it is destroyed after it: the parameters work on this database's
    // connection and must not outlive it.
    test::TTempDatabase Db;
    std::unique_ptr<TProgramParameters> Params;
};

// Validates settings that differ from the defaults in the folder alone and returns the message,
// which is empty when the folder is accepted.
QString Message(const QString& folder)
{
    TWhiteListSettings s;
    s.DataDirectory = folder;
    QString message;
    const bool ok = s.Validate(message);
    // The result and the message must agree both ways: a refusal without a text or a text with an
    // acceptance fails the test.
    EXPECT_EQ(ok, message.isEmpty());
    return message;
}

} // namespace

TEST(WhiteListSettingsValidate, FolderRules)
{
    // The slash and 239 letters make 240 characters, the longest folder allowed. The case with one
    // more letter has 241 and is otherwise valid, so length alone decides it.
    const QString at240 = QStringLiteral("/") + QString(239, u'a');
    struct Case {
        QString Folder;
        QString Expected;
    };
    // Blanks around the folder are ignored and blanks alone count as no folder, which is allowed.
    // The Windows path gets the full-path message, so the colon and the backslash pass the check
    // for characters and it fails for not starting at the root.
    const std::vector<Case> cases = {
        {QString(), QString()},
        {QStringLiteral("   "), QString()},
        {QStringLiteral("/mnt/serwer/Halvo/BialaLista"), QString()},
        {QStringLiteral("  /srv/dane  "), QString()},
        {at240, QString()},
        {at240 + u'a', kTooLong},
        {QStringLiteral("Halvo/BialaLista"), kFullPath},
        {QStringLiteral("D:\\Halvo\\BialaLista"), kFullPath},
        {QStringLiteral("/mnt/*/BialaLista"), kInvalid},
        {QStringLiteral("/mnt/dane?"), kInvalid},
        {QStringLiteral("/mnt/da\tne"), kInvalid},
        // Length is checked before characters, characters before the full path.
        {QStringLiteral("względna*"), kInvalid},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Message(c.Folder), c.Expected) << c.Folder.toStdString();
}

TEST_F(ProgramSwitches, DefaultsWithoutStoredValuesAndWithoutParameters)
{
    // The casts give both elements one type; from a plain pointer and nullptr the type of the
    // braced list could not be deduced.
    for (const TProgramParameters* p : {static_cast<const TProgramParameters*>(Params.get()),
                                        static_cast<const TProgramParameters*>(nullptr)}) {
        const TWhiteListSettings s = ReadWhiteListSettings(p);
        EXPECT_TRUE(s.DataDirectory.isEmpty());
        EXPECT_TRUE(s.AutoDownload);
        // Filled beforehand so that the check below proves a read without a stored token clears
        // the text: no token is not an error.
        QString error = QStringLiteral("x");
        EXPECT_TRUE(TryReadCeidgToken(p, error).isEmpty());
        EXPECT_TRUE(error.isEmpty());
        // The two switches have opposite defaults: the background check is off until turned on,
        // the token warning is on until turned off.
        EXPECT_FALSE(ReadRatesBackgroundCheck(p));
        EXPECT_TRUE(ReadKsefTokenWarning(p));
    }
}

TEST_F(ProgramSwitches, WhiteListSettingsRoundTripAndEmptyFolderIsStored)
{
    SaveWhiteListSettings(Params.get(), {QStringLiteral("  /mnt/serwer/Halvo/BialaLista "), false});
    TWhiteListSettings s = ReadWhiteListSettings(Params.get());
    EXPECT_EQ(s.DataDirectory, QStringLiteral("/mnt/serwer/Halvo/BialaLista"));
    EXPECT_FALSE(s.AutoDownload);
    EXPECT_EQ(Params->GetString(QStringLiteral("biala_lista_pobieranie_automatyczne")), QStringLiteral("0"));

    // An empty folder overwrites the one saved above and its key stays in place. The CEIDG token
    // and the REGON key work differently: saving them blank deletes the key.
    SaveWhiteListSettings(Params.get(), {QString(), true});
    EXPECT_TRUE(Params->Exists(QStringLiteral("biala_lista_katalog")));
    EXPECT_TRUE(ReadWhiteListSettings(Params.get()).DataDirectory.isEmpty());
}

TEST_F(ProgramSwitches, SavesRefuseBeforeWriting)
{
    try {
        SaveWhiteListSettings(Params.get(), {QStringLiteral("dane"), true});
        FAIL();
    } catch (const EProgramParameterError& e) {
        EXPECT_EQ(e.Message(), kFullPath);
    }
    // The folder was refused before the first write, so not even an empty value is stored.
    EXPECT_FALSE(Params->Exists(QStringLiteral("biala_lista_katalog")));

    struct Case {
        std::function<void()> Save;
        QString Expected;
    };
    // Null parameters, which the reads above accept, are an error for every save here. Three of
    // the texts name the group of settings concerned; the token save reports a missing database
    // connection instead.
    const std::vector<Case> cases = {
        {[] { SaveWhiteListSettings(nullptr, {}); },
         QStringLiteral("Ustawienia białej listy: brak parametrów programu.")},
        {[] { SaveCeidgToken(nullptr, QStringLiteral("t")); },
         QStringLiteral("Parametry programu: brak połączenia z bazą danych.")},
        {[] { SaveRatesBackgroundCheck(nullptr, true); },
         QStringLiteral("Ustawienia kursów walut: brak parametrów programu.")},
        {[] { SaveKsefTokenWarning(nullptr, true); },
         QStringLiteral("Ustawienia KSeF na pasku stanu: brak parametrów programu.")},
    };
    for (const auto& c : cases) {
        try {
            c.Save();
            // Records the failure and lets the loop go on, so the remaining rows are still tried.
            ADD_FAILURE() << c.Expected.toStdString();
        } catch (const EProgramParameterError& e) {
            EXPECT_EQ(e.Message(), c.Expected);
        }
    }
}

TEST_F(ProgramSwitches, SwitchesRoundTrip)
{
    // Each switch is saved as the opposite of its default, so a read that ignored the stored value
    // would be noticed.
    SaveRatesBackgroundCheck(Params.get(), true);
    SaveKsefTokenWarning(Params.get(), false);
    EXPECT_TRUE(ReadRatesBackgroundCheck(Params.get()));
    EXPECT_FALSE(ReadKsefTokenWarning(Params.get()));
    EXPECT_EQ(Params->GetString(QStringLiteral("kursy_sprawdzanie_w_tle")), QStringLiteral("1"));
    EXPECT_EQ(Params->GetString(QStringLiteral("ksef_pasek_ostrzezenie_token")), QStringLiteral("0"));
}

TEST_F(ProgramSwitches, CeidgTokenIsStoredProtectedAndTrimmed)
{
    // The letters outside ASCII show that the token survives the way through bytes, encryption and
    // Base64 unchanged.
    const QString token = QStringLiteral("eyJhbGciOi.żółć.podpis");
    SaveCeidgToken(Params.get(), QStringLiteral("  ") + token + QStringLiteral("\t"));
    const QString stored = Params->GetString(QStringLiteral("ceidg_token"));
    EXPECT_FALSE(stored.contains(QStringLiteral("eyJ")));
    // The stored form has to be one unbroken line of Base64.
    EXPECT_FALSE(stored.contains(u'\n'));
    // Decoding the Base64 must give data in the TFileEncryption format, so the text is encrypted
    // and not merely encoded.
    EXPECT_TRUE(TFileEncryption::IsEncrypted(QByteArray::fromBase64(stored.toLatin1())));
    EXPECT_EQ(ReadCeidgToken(Params.get()), token);
    // The pair must also work without a database, as exact inverses of each other.
    EXPECT_EQ(UnprotectCeidgToken(ProtectCeidgToken(token)), token);

    // Blanks only delete the stored token.
    SaveCeidgToken(Params.get(), QStringLiteral("   "));
    EXPECT_FALSE(Params->Exists(QStringLiteral("ceidg_token")));
    SaveCeidgToken(Params.get(), QString()); // nothing to delete: no error
}

TEST_F(ProgramSwitches, CeidgTokenLengthCountsWithoutSurroundingBlanks)
{
    // 2002 characters with the blanks but 2000 without them, which is the limit: trimming comes
    // before the length check.
    SaveCeidgToken(Params.get(), QStringLiteral(" ") + QString(2000, u'a') + QStringLiteral(" "));
    EXPECT_EQ(ReadCeidgToken(Params.get()).size(), 2000);
    try {
        SaveCeidgToken(Params.get(), QString(2001, u'b'));
        FAIL();
    } catch (const EProgramParameterError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Token CEIDG może mieć najwyżej 2000 znaków."));
    }
    // The refused save left the earlier token in place, neither replaced nor deleted.
    EXPECT_EQ(ReadCeidgToken(Params.get()).size(), 2000);
}

TEST_F(ProgramSwitches, TokenOfAnotherInstallationReadsEmptyWithReason)
{
    // Well-formed encrypted data made with a different secret: it passes the Base64 step and fails
    // at decryption. The text stored further down fails at the Base64 step already.
    const QByteArray foreign = TFileEncryption::Encrypt(QByteArray("token"), QByteArray("sekret innej instalacji"));
    Params->SetString(QStringLiteral("ceidg_token"), QString::fromLatin1(foreign.toBase64()));
    QString error;
    EXPECT_TRUE(TryReadCeidgToken(Params.get(), error).isEmpty());
    EXPECT_TRUE(error.startsWith(QStringLiteral(
        "Nie można odczytać zapisanego tokenu CEIDG (dane uszkodzone lub zapisane innym programem) - wpisz token "
        "ponownie w „Parametrach programu”. ")));
    EXPECT_GT(error.size(), 130);
    // The variant without an error text gives the same empty result and does not throw.
    EXPECT_TRUE(ReadCeidgToken(Params.get()).isEmpty());

    Params->SetString(QStringLiteral("ceidg_token"), QStringLiteral("to nie jest base64!"));
    EXPECT_TRUE(TryReadCeidgToken(Params.get(), error).isEmpty());
    // The same opening sentence is followed by the particular cause, so the user can tell a broken
    // entry from a foreign one.
    EXPECT_TRUE(error.endsWith(QStringLiteral("Zapis nie jest prawidłowym tekstem Base64.")));
}

TEST_F(ProgramSwitches, RegonKeyIsKeptLikeTheToken)
{
    SaveRegonKey(Params.get(), QStringLiteral(" abcde12345 "));
    EXPECT_NE(Params->GetString(QStringLiteral("regon_klucz")), QStringLiteral("abcde12345"));
    EXPECT_EQ(ReadRegonKey(Params.get()), QStringLiteral("abcde12345"));
    SaveRegonKey(Params.get(), QString());
    EXPECT_FALSE(Params->Exists(QStringLiteral("regon_klucz")));
    // The key has its own limit, far below the 2000 characters of the token: 101 are already too
    // many.
    EXPECT_THROW(SaveRegonKey(Params.get(), QString(101, u'k')), EProgramParameterError);
}

TEST(CheckWhiteListDirectory, CreatesAndProbesTheFolder)
{
    test::TTempDir dir;
    QString message = QStringLiteral("x");
    // No folder is a valid choice, so blanks succeed without touching the disk, and the old text
    // in the message is cleared.
    EXPECT_TRUE(CheckWhiteListDirectory(QStringLiteral("  "), message));
    EXPECT_TRUE(message.isEmpty());

    // None of the three levels exists yet, so the check has to create the whole path.
    const QString folder = dir.File(QStringLiteral("udzial/Halvo/BialaLista"));
    EXPECT_TRUE(CheckWhiteListDirectory(folder, message)) << message.toStdString();
    EXPECT_TRUE(QDir(folder).exists()); // a folder made by the check stays
    // Hidden entries are listed too, so a probe file left behind under a dotted name would also be
    // found.
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    EXPECT_FALSE(CheckWhiteListDirectory(QStringLiteral("dane"), message));
    EXPECT_EQ(message, kFullPath);
}

TEST(CheckWhiteListDirectory, UnreachableFolderGivesTheReason)
{
    // Tests run as root: a folder under a plain file cannot be made whatever the rights.
    test::TTempDir dir;
    QFile file(dir.File(QStringLiteral("plik")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Two ways to fail: a folder that would have to lie under a plain file, and a path that is
    // itself a plain file.
    for (const QString& folder : {dir.File(QStringLiteral("plik/BialaLista")), dir.File(QStringLiteral("plik"))}) {
        QString message;
        EXPECT_FALSE(CheckWhiteListDirectory(folder, message));
        const QString prefix =
            QStringLiteral("Katalog danych białej listy ") + folder + QStringLiteral(" jest niedostępny z tego komputera: ");
        EXPECT_TRUE(message.startsWith(prefix)) << message.toStdString();
        // Something must follow the fixed opening, namely the reason. Its wording is left open
        // here.
        EXPECT_GT(message.size(), prefix.size());
    }
}
