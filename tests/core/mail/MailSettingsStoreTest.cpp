/*
 * Tests how mail accounts are kept as program parameters under keys such as poczta.5.serwer, and
 * which account may send password reset codes. Each test saves settings through the store or
 * writes raw parameter values, then reads them back and compares the fields and the exact Polish
 * messages. The fixture supplies a migrated temporary database and the parameter object on top of
 * it, so real SQL and real encryption run underneath. The last test builds its own database for
 * each case, because the choice depends on the whole set of stored accounts.
 */
#include "core/FileEncryption.h"
#include "core/db/DbMigrator.h"
#include "core/db/ProgramParameters.h"
#include "core/mail/MailSettings.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vendaro;

namespace {

// Ends with a blank because the cause is appended directly behind it; the tests compare this
// prefix and, where the cause is known, prefix plus cause.
const QString kPasswordUnreadable = QStringLiteral(
    "Nie można odczytać zapisanego hasła poczty (dane uszkodzone) - wpisz hasło ponownie w ustawieniach poczty. ");
// Expected when no usable account is found: nothing stored, an account that is incomplete, or no
// parameter object at all.
const QString kNotSetUp = QStringLiteral(
    "Poczta e-mail nie jest ustawiona - nie można wysłać kodu. Poproś administratora o nowe hasło (administrator "
    "ustawia konto e-mail programu w parametrach programu - zakładka „Poczta e-mail” - albo pocztę firmy).");
// Expected when complete accounts exist but the ones the user may use were saved without
// administrator rights.
const QString kNotAdmin = QStringLiteral(
    "Ustawienia poczty e-mail zapisał użytkownik bez uprawnień administratora - kody resetu hasła wysyła tylko poczta "
    "zapisana przez administratora. Poproś administratora o nowe hasło albo o ponowne zapisanie ustawień poczty.");

// GoogleTest constructs a new fixture object for each test, so accounts saved by one test do not
// reach the next.
class MailSettingsStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        Params = test::MigratedProgramParameters(Db.Connection());
    }

    // Port 587, no copy to self and the administrator mark differ from what missing keys read as
    // (465, copy on, not administrator), so a key lost on the way shows up as a difference. The
    // Polish letters and quotation marks exercise non-ASCII text.
    static TMailSettings Account(const QString& host, bool admin = true)
    {
        TMailSettings s;
        s.Host = host;
        s.Port = 587;
        s.UseSsl = true;
        s.UserName = QStringLiteral("biuro@firma.pl");
        s.Password = QStringLiteral("Zażółć gęślą jaźń 123");
        s.FromAddress = QStringLiteral("biuro@firma.pl");
        s.FromName = QStringLiteral("Biuro Rachunkowe „Łąka”");
        s.CopyToSelf = false;
        s.SavedByAdmin = admin;
        return s;
    }

    // A password that this installation cannot read: encrypted with another secret.
    void StoreForeignPassword(int id)
    {
        const QByteArray foreign =
            TFileEncryption::Encrypt(QByteArray("inne hasło"), QByteArray("sekret innej instalacji"));
        Params->SetString(MailSettingsKey(id, u"haslo"), QString::fromLatin1(foreign.toBase64()));
    }

    // Reads the table by SQL instead of through the parameter object, so a search through the
    // result covers each stored value, whatever name it was stored under.
    QStringList StoredValues()
    {
        TDbQuery q(Db.Connection(), QStringLiteral("SELECT wartosc FROM parametr_programu ORDER BY nazwa"));
        QStringList values;
        for (q.Open(); !q.Eof(); q.Next())
            values << q.Field(0).AsString();
        return values;
    }

    // Must stay declared before Params: members are destroyed in reverse order, so the parameter
    // object goes before the database whose connection it was given.
    test::TTempDatabase Db;
    std::unique_ptr<TProgramParameters> Params;
};

// Compares field by field with EXPECT, so one run reports each field that differs. A new field in
// TMailSettings has to be added here, or the round-trip tests will not notice its loss.
void ExpectSame(const TMailSettings& a, const TMailSettings& b)
{
    EXPECT_EQ(a.Host, b.Host);
    EXPECT_EQ(a.Port, b.Port);
    EXPECT_EQ(a.UseSsl, b.UseSsl);
    EXPECT_EQ(a.UserName, b.UserName);
    EXPECT_EQ(a.Password, b.Password);
    EXPECT_EQ(a.FromAddress, b.FromAddress);
    EXPECT_EQ(a.FromName, b.FromName);
    EXPECT_EQ(a.CopyToSelf, b.CopyToSelf);
    EXPECT_EQ(a.SavedByAdmin, b.SavedByAdmin);
}

} // namespace

TEST_F(MailSettingsStore, SavesNineKeysAndReadsThemBack)
{
    // Server, user and sender address carry outer blanks that Save must strip; the password
    // carries them too, but there they are part of the secret.
    TMailSettings s = Account(QStringLiteral("  smtp.firma.pl "));
    s.UserName = QStringLiteral(" biuro@firma.pl ");
    s.FromAddress = QStringLiteral(" biuro@firma.pl ");
    s.Password = QStringLiteral(" hasło ze spacjami ");
    TMailSettingsStore::Save(Params.get(), 5, s);

    // The dot at the end of the prefix matters: without it the keys of account 50 would match as
    // well.
    EXPECT_EQ(Params->Names(QStringLiteral("poczta.5.")),
              QStringList({"poczta.5.administrator", "poczta.5.haslo", "poczta.5.kopia", "poczta.5.nadawca",
                           "poczta.5.nadawca_nazwa", "poczta.5.port", "poczta.5.serwer", "poczta.5.ssl",
                           "poczta.5.uzytkownik"}));
    // Values are kept as text: the port in decimal, flags as 1 or 0. A false flag is written as 0
    // and not left out, since a missing poczta.5.kopia would read back as true.
    EXPECT_EQ(Params->GetString(QStringLiteral("poczta.5.serwer")), QStringLiteral("smtp.firma.pl"));
    EXPECT_EQ(Params->GetString(QStringLiteral("poczta.5.port")), QStringLiteral("587"));
    EXPECT_EQ(Params->GetString(QStringLiteral("poczta.5.ssl")), QStringLiteral("1"));
    EXPECT_EQ(Params->GetString(QStringLiteral("poczta.5.uzytkownik")), QStringLiteral("biuro@firma.pl"));
    EXPECT_EQ(Params->GetString(QStringLiteral("poczta.5.kopia")), QStringLiteral("0"));
    EXPECT_EQ(Params->GetString(QStringLiteral("poczta.5.administrator")), QStringLiteral("1"));

    QString error;
    const TMailSettings read = ReadMailSettings(Params.get(), 5, error);
    EXPECT_TRUE(error.isEmpty());
    // The expected record is brought to its trimmed form before comparing; the password is left as
    // entered.
    s.Host = QStringLiteral("smtp.firma.pl");
    s.UserName = s.FromAddress = QStringLiteral("biuro@firma.pl");
    ExpectSame(read, s); // the password keeps its blanks
}

TEST_F(MailSettingsStore, ThePasswordIsNeverStoredOrLoggedInTheClear)
{
    const TMailSettings s = Account(QStringLiteral("smtp.firma.pl"));
    TMailSettingsStore::Save(Params.get(), ProgramMailAccountId, s);

    const QString stored = Params->GetString(QStringLiteral("poczta.0.haslo"));
    // Looks through the whole table, not just the password key. The second check uses a fragment
    // of the password, so a shortened or split copy would be found too.
    for (const QString& value : StoredValues()) {
        EXPECT_FALSE(value.contains(s.Password));
        EXPECT_FALSE(value.contains(QStringLiteral("Zażółć")));
    }
    // One line of standard padded Base64 holding an encryption container.
    EXPECT_FALSE(stored.contains(u'\n'));
    // With the abort option a stray character makes decoding fail instead of being skipped. The
    // result must be asserted before it is dereferenced below.
    const auto raw = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    ASSERT_TRUE(raw);
    EXPECT_TRUE(TFileEncryption::IsEncrypted(*raw));
    // Decrypting without passing a secret must work, which shows that Save used the default one of
    // TFileEncryption.
    EXPECT_EQ(QString::fromUtf8(TFileEncryption::Decrypt(*raw)), s.Password);
    // White space around the stored text, including a line end, must not make the password
    // unreadable.
    EXPECT_EQ(UnprotectMailPassword(QStringLiteral("  ") + stored + QStringLiteral(" \r\n")), s.Password);
    // An empty password gives empty text rather than an encrypted empty value, and blank text
    // gives an empty password back. That keeps "no password" apart from "unreadable password".
    EXPECT_TRUE(ProtectMailPassword(QString()).isEmpty());
    EXPECT_TRUE(UnprotectMailPassword(QStringLiteral("  ")).isEmpty());
}

TEST_F(MailSettingsStore, MissingKeysReadAsDefaults)
{
    // Starts with an old message to prove that a successful read clears it.
    QString error = QStringLiteral("stare");
    const TMailSettings s = ReadMailSettings(Params.get(), 9, error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(s.Host.isEmpty());
    // Port 465 goes together with SSL switched on, so the defaults fit each other.
    EXPECT_EQ(s.Port, 465);
    EXPECT_TRUE(s.UseSsl);
    EXPECT_TRUE(s.CopyToSelf);
    // A missing administrator mark reads as false, so an account without it does not qualify for
    // sending reset codes.
    EXPECT_FALSE(s.SavedByAdmin);
    EXPECT_TRUE(s.Password.isEmpty());
    EXPECT_FALSE(s.IsComplete());
}

TEST_F(MailSettingsStore, OddStoredValuesReadAsDefaults)
{
    // Values are written directly, past the trimming and checks of Save, as a hand-edited table
    // might hold them.
    Params->SetString(MailSettingsKey(2, u"serwer"), QStringLiteral(" smtp.firma.pl "));
    Params->SetString(MailSettingsKey(2, u"port"), QStringLiteral("abc"));
    Params->SetString(MailSettingsKey(2, u"ssl"), QStringLiteral("tak"));
    Params->SetString(MailSettingsKey(2, u"kopia"), QStringLiteral("2"));
    Params->SetString(MailSettingsKey(2, u"administrator"), QStringLiteral(" 1 "));
    QString error;
    const TMailSettings s = ReadMailSettings(Params.get(), 2, error);
    EXPECT_EQ(s.Host, QStringLiteral(" smtp.firma.pl ")); // text as stored
    // "abc" is no number, so the port falls back to 465. In the same way "tak" and "2" are neither
    // 1 nor 0, and both flags fall back to true.
    EXPECT_EQ(s.Port, 465);
    EXPECT_TRUE(s.UseSsl);
    EXPECT_TRUE(s.CopyToSelf);
    // The default here is false, so true proves that " 1 " was recognised despite its blanks.
    EXPECT_TRUE(s.SavedByAdmin);
}

TEST_F(MailSettingsStore, WithoutParameters)
{
    QString error = QStringLiteral("stare");
    // A null parameter object is not the same as an empty store: the port comes back as 0 and the
    // flags as false, not as 465 and true. It is still no error, and the old message is cleared.
    const TMailSettings s = ReadMailSettings(nullptr, 0, error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(s.Port, 0);
    EXPECT_FALSE(s.UseSsl);
    EXPECT_FALSE(s.CopyToSelf);
    EXPECT_TRUE(ListMailSettingsIds(nullptr).isEmpty());
    try {
        // Reading tolerates a null pointer, but writing must throw, or the caller would believe
        // the settings were saved.
        TMailSettingsStore::Save(nullptr, 0, Account(QStringLiteral("smtp.firma.pl")));
        FAIL() << "saved without parameters";
    } catch (const EMailError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Parametry programu: brak połączenia z bazą danych."));
    }
    TMailSettings found;
    // The search reports a missing parameter object like a program without mail settings, as a
    // message and not as an exception.
    EXPECT_FALSE(FindPasswordResetMailSettings(nullptr, {}, found, error));
    EXPECT_EQ(error, kNotSetUp);
}

TEST_F(MailSettingsStore, AnUnreadablePasswordLeavesTheOtherFields)
{
    // Saved whole once; the loop then replaces just the password key, so any change in the other
    // fields would come from the failed decryption.
    TMailSettingsStore::Save(Params.get(), 3, Account(QStringLiteral("smtp.firma.pl")));
    // An empty Reason means the exact cause is not compared, merely that some text follows the
    // common prefix.
    struct TCase {
        const char* Why;
        QString Stored;
        QString Reason;
    };
    const QByteArray foreign = TFileEncryption::Encrypt(QByteArray("x"), QByteArray("inny sekret"));
    // The cases fail at different depths: a proper container made with another secret, text that
    // does not decode, and text that decodes to bytes which are no container.
    const std::vector<TCase> cases = {
        {"another installation", QString::fromLatin1(foreign.toBase64()), QString()},
        {"not Base64", QStringLiteral("to nie jest base64!"),
         QStringLiteral("Zapis hasła nie jest prawidłowym tekstem Base64.")},
        {"Base64 of plain text", QString::fromLatin1(QByteArray("hasło").toBase64()), QString()},
    };
    for (const TCase& c : cases) {
        Params->SetString(MailSettingsKey(3, u"haslo"), c.Stored);
        QString error;
        const TMailSettings s = ReadMailSettings(Params.get(), 3, error);
        EXPECT_TRUE(error.startsWith(kPasswordUnreadable)) << c.Why << ": " << error.toStdString();
        EXPECT_GT(error.size(), kPasswordUnreadable.size()) << c.Why << ": the reason follows";
        if (!c.Reason.isEmpty()) {
            EXPECT_EQ(error, kPasswordUnreadable + c.Reason);
        }
        // The password comes back empty, not as the raw stored text, while the other fields stay
        // filled so the user has to enter just the password again.
        EXPECT_TRUE(s.Password.isEmpty());
        EXPECT_EQ(s.Host, QStringLiteral("smtp.firma.pl"));
        EXPECT_EQ(s.FromAddress, QStringLiteral("biuro@firma.pl"));
        EXPECT_EQ(s.Port, 587);
        // An unreadable password does not make the account incomplete, so the search for a reset
        // account still has to deal with it separately.
        EXPECT_TRUE(s.IsComplete());
    }
}

TEST_F(MailSettingsStore, AnEmptyServerDeletesTheWholeAccount)
{
    TMailSettings s = Account(QStringLiteral("smtp.firma.pl"));
    s.CopyToSelf = false;
    TMailSettingsStore::Save(Params.get(), 4, s);
    TMailSettingsStore::Save(Params.get(), 7, s);
    // Blanks count as an empty server because the host is trimmed first. An empty server means
    // "delete the account", so the malformed sender address below must not raise an error.
    s.Host = QStringLiteral("   ");
    s.FromAddress = QStringLiteral("to nie jest sprawdzane");
    TMailSettingsStore::Save(Params.get(), 4, s);

    EXPECT_TRUE(Params->Names(QStringLiteral("poczta.4.")).isEmpty());
    // Account 7 keeps its nine keys, so deletion stays within the prefix of account 4.
    EXPECT_EQ(Params->Names(QStringLiteral("poczta.7.")).size(), 9);
    QString error;
    const TMailSettings read = ReadMailSettings(Params.get(), 4, error);
    // After deletion the account reads just like one that was never saved.
    EXPECT_TRUE(read.Host.isEmpty());
    EXPECT_EQ(read.Port, 465);
    EXPECT_TRUE(read.UseSsl);
    EXPECT_TRUE(read.CopyToSelf);
    EXPECT_FALSE(read.SavedByAdmin);
    EXPECT_FALSE(read.IsComplete());
}

TEST_F(MailSettingsStore, EmptyTextsDeleteTheirKeys)
{
    // The first save creates all nine keys, so the second one has something to delete. Without it
    // the test would also pass if old values were left behind.
    TMailSettingsStore::Save(Params.get(), 1, Account(QStringLiteral("smtp.firma.pl")));
    TMailSettings s = Account(QStringLiteral("smtp.firma.pl"));
    s.UserName = QStringLiteral("  ");
    // Cleared rather than set to blanks, since blanks in a password are kept as they are.
    s.Password.clear();
    s.FromName = QStringLiteral(" ");
    TMailSettingsStore::Save(Params.get(), 1, s);
    EXPECT_FALSE(Params->Exists(QStringLiteral("poczta.1.haslo")));
    EXPECT_FALSE(Params->Exists(QStringLiteral("poczta.1.uzytkownik")));
    EXPECT_FALSE(Params->Exists(QStringLiteral("poczta.1.nadawca_nazwa")));
    // Nine keys minus user, password and sender name leaves six.
    EXPECT_EQ(Params->Names(QStringLiteral("poczta.1.")).size(), 6);
}

TEST_F(MailSettingsStore, AFailedCheckWritesNothing)
{
    TMailSettings s = Account(QStringLiteral("smtp.firma.pl"));
    // Above 65535, the highest TCP port.
    s.Port = 70000;
    try {
        TMailSettingsStore::Save(Params.get(), 0, s);
        FAIL() << "saved a bad port";
    } catch (const EMailError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Podaj port serwera SMTP (zwykle 465 albo 587)."));
    }
    // Not even the server key exists, so the checks run before the first write.
    EXPECT_TRUE(Params->Names(QStringLiteral("poczta.")).isEmpty());
}

TEST_F(MailSettingsStore, AnAccountIsWrittenWholeOrNotAtAll)
{
    const TMailSettings before = Account(QStringLiteral("smtp.firma.pl"));
    TMailSettingsStore::Save(Params.get(), 0, before);

    // The sender name is written after server, port, user and password; it is
    // longer than a parameter holds, so the store refuses it.
    TMailSettings after = Account(QStringLiteral("smtp.inna.pl"));
    after.Password = QStringLiteral("nowe hasło");
    after.FromName = QString(4001, u'x');
    // The exception of the parameter store reaches the caller with its own type, not turned into
    // EMailError.
    EXPECT_THROW(TMailSettingsStore::Save(Params.get(), 0, after), EProgramParameterError);
    // Save opened the transaction itself, so it must also end it when a write fails; otherwise
    // later work on this connection would land in a transaction nobody closes.
    EXPECT_FALSE(Db.Connection().InTransaction());

    QString error;
    // The earlier account is back in full, password included, so new values written before the
    // refused name were rolled back.
    ExpectSame(ReadMailSettings(Params.get(), 0, error), before);
}

TEST_F(MailSettingsStore, SaveJoinsTheCallersTransaction)
{
    // With a transaction already open, Save must neither start nor commit one. The caller's
    // rollback then removes the account together with the caller's other changes.
    Db.Connection().StartTransaction();
    TMailSettingsStore::Save(Params.get(), 0, Account(QStringLiteral("smtp.firma.pl")));
    EXPECT_TRUE(Db.Connection().InTransaction());
    Db.Connection().Rollback();
    EXPECT_TRUE(Params->Names(QStringLiteral("poczta.")).isEmpty());
}

TEST_F(MailSettingsStore, AccountIdsComeFromServerKeys)
{
    // Saved out of order on purpose. The expected 0, 3, 12 is numeric order; sorted as text, 12
    // would come before 3.
    TMailSettingsStore::Save(Params.get(), 12, Account(QStringLiteral("smtp.firma.pl")));
    TMailSettingsStore::Save(Params.get(), 0, Account(QStringLiteral("smtp.firma.pl")));
    TMailSettingsStore::Save(Params.get(), 3, Account(QStringLiteral("smtp.firma.pl")));
    // An id counts just in the form the store itself writes. A lenient conversion would read "05"
    // and "+5" as 5, yet the key built for 5 is poczta.5.serwer, which does not exist here.
    // Account 8 has a sender but no server, and the capital P in the last name does not match.
    for (const char* name : {"poczta.abc.serwer", "poczta.-1.serwer", "poczta.+5.serwer", "poczta.05.serwer",
                             "poczta. 6.serwer", "poczta..serwer", "poczta.8.nadawca", "Poczta.9.serwer"})
        Params->SetString(QString::fromLatin1(name), QStringLiteral("smtp.firma.pl"));
    EXPECT_EQ(ListMailSettingsIds(Params.get()), QList<int>({0, 3, 12}));
}

// Which account sends password-reset codes.
TEST_F(MailSettingsStore, PasswordResetAccountChoice)
{
    // Unreadable and Incomplete accounts also carry the administrator mark, so each kind fails for
    // one reason.
    enum TKind { Admin, NotAdmin, Unreadable, Incomplete };
    struct TAccount {
        int Id;
        TKind Kind;
    };
    struct TCase {
        const char* Why;
        std::vector<TAccount> Accounts;
        // An empty function means that no company is filtered out.
        TCanUseCompanyFunc CanUse;
        int ExpectedId; // -1: none
        // Empty together with ExpectedId -1 stands for the unreadable-password message, of which
        // just the prefix is compared.
        QString ExpectedError;
    };
    const auto only2 = [](int id) { return id == 2; };
    const QString stored = ProtectMailPassword(QStringLiteral("Zażółć gęślą jaźń 123"));
    const QString foreign = QString::fromLatin1(
        TFileEncryption::Encrypt(QByteArray("x"), QByteArray("obcy sekret")).toBase64());
    // Account 0 is the program's own and is tried first, outside the filter; the company accounts
    // follow. When none fits, an unreadable password is reported before a missing administrator
    // mark, and that before "not set up". Example: accounts 3 (Admin) and 2 (NotAdmin) with only2:
    // 3 is skipped, 2 lacks the mark, so the result is kNotAdmin.
    const std::vector<TCase> cases = {
        {"nothing stored", {}, {}, -1, kNotSetUp},
        {"program account first", {{0, Admin}, {2, Admin}}, {}, 0, {}},
        {"a company account when the program's was saved by a non-administrator",
         {{0, NotAdmin}, {2, NotAdmin}, {5, Admin}}, {}, 5, {}},
        {"only non-administrators", {{0, NotAdmin}, {2, NotAdmin}}, {}, -1, kNotAdmin},
        {"an incomplete account is no account", {{0, Incomplete}}, {}, -1, kNotSetUp},
        {"an unreadable program account does not stop a company account", {{0, Unreadable}, {4, Admin}}, {}, 4, {}},
        {"the unreadable password is reported before a non-administrator", {{0, Unreadable}, {4, NotAdmin}}, {}, -1,
         QString()},
        {"companies the user may not use are skipped", {{3, Admin}, {2, NotAdmin}}, only2, -1, kNotAdmin},
        {"the filter never skips the program account", {{0, Admin}, {2, Admin}}, [](int) { return false; }, 0, {}},
        {"the filter picks its company", {{1, Admin}, {2, Admin}}, only2, 2, {}},
    };
    for (const TCase& c : cases) {
        // A new database for each case, since accounts left from an earlier case would change the
        // choice.
        test::TTempDatabase db;
        QString migrateError;
        ASSERT_TRUE(TDbMigrator::Global().MigrateModule(db.Connection(), QStringLiteral("ParametryProgramu"),
                                                        migrateError));
        TProgramParameters params(&db.Connection());
        for (const TAccount& a : c.Accounts) {
            // Saved without a login, then given the one protected password:
            // key derivation is slow, and the path of Save is tested above.
            TMailSettings s = Account(QStringLiteral("smtp%1.firma.pl").arg(a.Id), a.Kind != NotAdmin);
            if (a.Kind == Incomplete) {
                // Server and mark are written directly and the sender is left out; the account is
                // listed, but it is not complete.
                params.SetString(MailSettingsKey(a.Id, u"serwer"), s.Host);
                params.SetString(MailSettingsKey(a.Id, u"administrator"), QStringLiteral("1"));
                continue;
            }
            s.UserName.clear();
            s.Password.clear();
            TMailSettingsStore::Save(&params, a.Id, s);
            params.SetString(MailSettingsKey(a.Id, u"uzytkownik"), QStringLiteral("biuro@firma.pl"));
            params.SetString(MailSettingsKey(a.Id, u"haslo"), a.Kind == Unreadable ? foreign : stored);
        }
        TMailSettings found;
        // An old value in the output record shows whether a failed search clears it, so that the
        // caller cannot go on with a stale account.
        found.Host = QStringLiteral("stare");
        QString error;
        const bool ok = FindPasswordResetMailSettings(&params, c.CanUse, found, error);
        EXPECT_EQ(ok, c.ExpectedId >= 0) << c.Why;
        if (c.ExpectedId >= 0) {
            // The host name contains the id, so it tells which account was chosen: smtp5.firma.pl
            // for account 5.
            EXPECT_EQ(found.Host, QStringLiteral("smtp%1.firma.pl").arg(c.ExpectedId)) << c.Why;
            EXPECT_EQ(found.Password, QStringLiteral("Zażółć gęślą jaźń 123")) << c.Why;
            EXPECT_TRUE(error.isEmpty()) << c.Why;
        } else {
            EXPECT_TRUE(found.Host.isEmpty()) << c.Why;
            if (c.ExpectedError.isEmpty()) {
                EXPECT_TRUE(error.startsWith(kPasswordUnreadable)) << c.Why << ": " << error.toStdString();
            } else {
                EXPECT_EQ(error, c.ExpectedError) << c.Why;
            }
        }
    }
}
