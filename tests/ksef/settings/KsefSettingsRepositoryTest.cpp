/*
 * Checks how KSeF settings, credentials and certificates are kept in the database, from the table
 * upgrades to the repository that reads and writes them. The fixture works on a finished schema
 * with a fixed clock. The two upgrade tests instead run the steps by hand on a bare database,
 * insert old rows with plain SQL and then apply the step under test. Raw SQL is also used to look
 * past the repository, which shows that secrets are stored encrypted and that the tables
 * themselves refuse invalid rows. In these tables state 2 marks an active certificate and state 3
 * an inactive one.
 */
#include "base/Clock.h"
#include "base/Format.h"
#include "core/FileEncryption.h"
#include "ksef/client/KsefCrypto.h"
#include "ksef/client/KsefOfflineKey.h"
#include "ksef/settings/KsefSettingsRepository.h"
#include "ksef/settings/KsefSettingsSchema.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vendaro;
using vendaro::test::Raised;
using vendaro::test::TTempDatabase;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Clear comes before the other assignments because it resets the record. Saving then fills in the
// id that is returned.
int AddCompany(TDbConnection& connection, const QString& shortName, const QString& nip)
{
    TCompanyRepository companies(connection);
    TCompany company;
    company.Clear(ckBusiness);
    company.ShortName = shortName;
    company.Name = shortName + S(" sp. z o.o.");
    company.Nip = nip;
    companies.Save(company);
    return company.Id;
}

// Returns the first field of the first row. A missing row gives a text of its own, so it cannot be
// mistaken for an empty value.
QString Scalar(TDbConnection& connection, const QString& sql)
{
    TDbQuery q(connection, sql);
    q.Open();
    return q.Eof() ? S("(brak)") : q.Field(0).AsString();
}

// Goes round the repository, so a refusal seen through it comes from the database and not from a
// check in the program.
void Exec(TDbConnection& connection, const QString& sql)
{
    TDbQuery q(connection, sql);
    q.ExecSQL();
}

class KsefSettingsRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed time keeps validity checks from depending on the day the tests are run.
        Clock::SetFixed(QDateTime(QDate(2026, 11, 20), QTime(10, 0)));
        // Needed because some tests save or move data to keTest; TearDown switches it off again
        // for the tests that follow.
        SetKsefTestEnvironmentsEnabledForTests(true);
        Repo = std::make_unique<TKsefSettingsRepository>(&Db.Connection());
        Repo->CreateSchema();
        CompanyId = AddCompany(Db.Connection(), S("Piekarnia"), S("1234563218"));
    }
    void TearDown() override
    {
        // The repository points to the connection of Db, so it is released while the database
        // still exists.
        Repo.reset();
        SetKsefTestEnvironmentsEnabledForTests(false);
        Clock::Reset();
    }

    TTempDatabase Db;
    std::unique_ptr<TKsefSettingsRepository> Repo;
    int CompanyId = 0;
};

} // namespace

TEST_F(KsefSettingsRepositoryTest, NewDatabaseHasTheSevenSteps)
{
    EXPECT_TRUE(Repo->SchemaExists());
    TDbQuery q(Db.Connection(), S("SELECT wersja, opis FROM wersja_bazy WHERE modul = 'KSeF' ORDER BY wersja"));
    q.Open();
    QStringList lines;
    for (; !q.Eof(); q.Next())
        lines << q.Field(0).AsString() + S(" ") + q.Field(1).AsString();
    // The descriptions are stored in the database together with their numbers, so the whole list
    // is compared, both order and wording. A new step has to be added at its end.
    EXPECT_EQ(lines, QStringList({S("1 Ustawienia KSeF firm: środowisko i dane dostępowe"),
                                  S("2 Certyfikat KSeF typu Offline (kod QR II faktur offline)"),
                                  S("3 Obowiązek wystawiania faktur w KSeF od dnia"),
                                  S("4 Wysyłka faktur do KSeF w tle"), S("5 Pobieranie faktur z KSeF w tle"),
                                  S("6 Certyfikat KSeF do uwierzytelniania: przeznaczenie, rodzaj klucza, pochodzenie, "
                                    "metoda 5"),
                                  S("7 Numer seryjny certyfikatu KSeF jak w API KSeF (certyfikaty wczytane z pliku)")}));
    // The method code 4 only in TEST, codes outside 1..5 never.
    EXPECT_THROW(Exec(Db.Connection(), QStringLiteral("INSERT INTO ksef_dostep (id_firma, srodowisko, metoda) VALUES (%1, "
                                                      "'PROD', 4)").arg(CompanyId)),
                 Exception);
    // TEST is an environment that accepts the special code, so this refusal is due to the number 6
    // itself.
    EXPECT_THROW(Exec(Db.Connection(), QStringLiteral("INSERT INTO ksef_dostep (id_firma, srodowisko, metoda) VALUES (%1, "
                                                      "'TEST', 6)").arg(CompanyId)),
                 Exception);
    // The same code that PROD refused is accepted here, which shows that the rule looks at the
    // pair of environment and method.
    Exec(Db.Connection(),
         QStringLiteral("INSERT INTO ksef_dostep (id_firma, srodowisko, metoda) VALUES (%1, 'TEST', 4)").arg(CompanyId));
}

TEST(KsefSettingsSchema, VersionFiveWithTwoActiveCertificatesKeepsTheNewer)
{
    TTempDatabase db;
    TDbConnection& c = db.Connection();
    const int company = AddCompany(c, S("Sklep"), S("1234563218"));
    // Steps one to five are run separately to stop at the state an older installation would have,
    // before the sixth changes the certificate table.
    CreateKsefSettingsTablesV1(c);
    CreateKsefCertificateTableV2(c);
    AddKsefObligationDateV3(c);
    AddKsefAutoSendV4(c);
    AddKsefAutoDownloadV5(c);
    // Both rows are active for the same company and environment, which version five still allows.
    // The marker %1 is replaced wherever it occurs, so id 3 gives application W-3 and serial AB3.
    for (int id : {3, 7})
        Exec(c, QStringLiteral("INSERT INTO ksef_certyfikat (id, id_firma, srodowisko, stan, numer_wniosku, "
                               "numer_seryjny, certyfikat, klucz) VALUES (%1, %2, 'PROD', 2, 'W-%1', 'AB%1', 'MA==', "
                               "'k')").arg(id).arg(company));
    ExtendKsefCertificatesV6(c);
    // The older row becomes inactive and gets an explanation. The ending 221 is three columns in a
    // row: purpose 2, key type 2 and origin 1, the values the step gives to existing rows. The
    // clock is not fixed in this test, so the date in the message must be a constant of the step.
    EXPECT_EQ(Scalar(c, S("SELECT stan || '|' || komunikat || '|' || przeznaczenie || rodzaj_klucza || pochodzenie FROM "
                          "ksef_certyfikat WHERE id = 3")),
              S("3|Zastąpiony nowszym certyfikatem (porządkowanie bazy, 2026-11-16).|221"));
    EXPECT_EQ(Scalar(c, S("SELECT stan || '|' || przeznaczenie || rodzaj_klucza || pochodzenie FROM ksef_certyfikat "
                          "WHERE id = 7")),
              S("2|221"));
    // A second active row of the same purpose is refused; another purpose may be active.
    const QString insert = QStringLiteral("INSERT INTO ksef_certyfikat (id_firma, srodowisko, stan, przeznaczenie, "
                                          "numer_seryjny, certyfikat, klucz) VALUES (%1, 'PROD', 2, %2, '%3', 'MA==', 'k')");
    // Purpose 2 is already taken by row 7, which is still active.
    EXPECT_THROW(Exec(c, insert.arg(company).arg(2).arg(S("CC01"))), Exception);
    // Must not throw: the limit of one active certificate applies to each purpose separately.
    Exec(c, insert.arg(company).arg(1).arg(S("CC02")));
}

TEST(KsefSettingsSchema, StepSevenRetiresADuplicateSerial)
{
    TTempDatabase db;
    TDbConnection& c = db.Connection();
    const int company = AddCompany(c, S("Sklep"), S("1234563218"));
    CreateKsefSettingsTablesV1(c);
    CreateKsefCertificateTableV2(c);
    AddKsefObligationDateV3(c);
    AddKsefAutoSendV4(c);
    AddKsefAutoDownloadV5(c);
    ExtendKsefCertificatesV6(c);
    // Every arg call fills the lowest marker left, so the calls below must follow the order id,
    // company, state, purpose, serial.
    const QString insert = QStringLiteral("INSERT INTO ksef_certyfikat (id, id_firma, srodowisko, stan, przeznaczenie, "
                                          "numer_seryjny, certyfikat, klucz) VALUES (%1, %2, 'PROD', %3, %4, '%5', "
                                          "'MA==', 'k')");
    // Rows 1 and 2 differ only in form, both inactive: the higher id wins.
    Exec(c, insert.arg(1).arg(company).arg(3).arg(2).arg(S("0A1B")));
    // Upper case and removal of the space turn this serial into 0A1B, the same as row 1.
    Exec(c, insert.arg(2).arg(company).arg(3).arg(2).arg(S("0a 1b")));
    // Row 5 active beats row 4's lower-case twin even with the lower id... row 4 is active, row 5 inactive.
    Exec(c, insert.arg(4).arg(company).arg(2).arg(1).arg(S("ff01")));
    Exec(c, insert.arg(5).arg(company).arg(3).arg(1).arg(S("FF01")));
    NormalizeKsefCertificateSerialsV7(c);
    // The losing row keeps its data but gives up its serial, and its message names the row that
    // won. IFNULL is needed because joining a NULL with || makes the whole result NULL.
    EXPECT_EQ(Scalar(c, S("SELECT stan || '|' || IFNULL(numer_seryjny, '-') || '|' || komunikat FROM ksef_certyfikat "
                          "WHERE id = 1")),
              S("3|-|Duplikat certyfikatu 0A1B zapisanego też w wierszu 2 (porządkowanie bazy, 2026-11-19)."));
    // The winner's serial is rewritten in the common form, not merely used for the comparison.
    EXPECT_EQ(Scalar(c, S("SELECT numer_seryjny FROM ksef_certyfikat WHERE id = 2")), S("0A1B"));
    // Row 5 has the higher id and was already written in the common form, yet it loses, because
    // being active counts before the id.
    EXPECT_EQ(Scalar(c, S("SELECT stan || '|' || IFNULL(numer_seryjny, '-') || '|' || komunikat FROM ksef_certyfikat "
                          "WHERE id = 5")),
              S("3|-|Duplikat certyfikatu FF01 zapisanego też w wierszu 4 (porządkowanie bazy, 2026-11-19)."));
    // The active row stays active, and ff01 becomes FF01.
    EXPECT_EQ(Scalar(c, S("SELECT stan || '|' || numer_seryjny FROM ksef_certyfikat WHERE id = 4")), S("2|FF01"));
}

TEST_F(KsefSettingsRepositoryTest, EnvironmentAndObligation)
{
    TKsefCompanySettings settings;
    // When nothing is found the result is false and the object passed in keeps its empty id.
    EXPECT_FALSE(Repo->FindSettings(CompanyId, settings));
    EXPECT_EQ(settings.CompanyId, 0);
    const QString needSettings = S("Najpierw skonfiguruj KSeF firmy (środowisko i dane dostępowe).");
    // These setters change an existing row only. Before an environment has been chosen they refuse
    // instead of creating a row with assumed values.
    EXPECT_EQ(Raised<EKsefSettingsError>([&] { Repo->SetObligationFrom(CompanyId, QDate(2026, 5, 1), S("Jan")); }),
              needSettings);
    EXPECT_EQ(Raised<EKsefSettingsError>([&] { Repo->SetAutoSend(CompanyId, true, S("Jan")); }), needSettings);
    Repo->SetEnvironment(CompanyId, keProduction, S(" Jan "));
    Repo->SetEnvironment(CompanyId, keProduction, S("Ewa")); // unchanged: nothing written
    // One value proves two things: the spaces around the name were removed, and the second call
    // with the same environment did not replace the user.
    EXPECT_EQ(Scalar(Db.Connection(), S("SELECT zmienil FROM ksef_ustawienie")), S("Jan"));
    // The first date is one day before the earliest allowed. The second is too far in the future,
    // and it gets the same message although that names only the lower limit.
    for (QDate bad : {QDate(2026, 1, 31), QDate(2031, 1, 1)})
        EXPECT_EQ(Raised<EKsefSettingsError>([&] { Repo->SetObligationFrom(CompanyId, bad, S("Jan")); }),
                  S("Data obowiązku KSeF musi przypadać od 1.02.2026."));
    Repo->SetObligationFrom(CompanyId, QDate(2027, 1, 1), S("Jan"));
    Repo->SetAutoSend(CompanyId, true, S("Jan"));
    ASSERT_TRUE(Repo->FindSettings(CompanyId, settings));
    EXPECT_EQ(settings.Environment, keProduction);
    EXPECT_EQ(settings.EffectiveObligationDate(), QDate(2027, 1, 1));
    EXPECT_TRUE(settings.AutoSend);
    // Switching on automatic sending must leave automatic download as it was.
    EXPECT_FALSE(settings.AutoDownload);
    // A null date is allowed and removes the company's own date, so the general one applies again.
    Repo->SetObligationFrom(CompanyId, QDate(), S("Jan"));
    ASSERT_TRUE(Repo->FindSettings(CompanyId, settings));
    EXPECT_EQ(settings.EffectiveObligationDate(), QDate(2026, 4, 1));

    // The company is saved with a NIP in the usual way, and the number is then taken out with SQL
    // to reach the state that the next check needs.
    const int noNip = AddCompany(Db.Connection(), S("Bez NIP"), S("5260250274"));
    Exec(Db.Connection(),
         QStringLiteral("UPDATE firma SET rodzaj = 2, email = 'a@b.pl', nip = NULL WHERE id = %1").arg(noNip));
    EXPECT_EQ(Raised<EKsefSettingsError>([&] { Repo->SetEnvironment(noNip, keProduction, S("Jan")); }),
              S("Bez NIP nie ma numeru NIP - KSeF dotyczy tylko firm z NIP-em."));
    // An id with no company gets its own message, distinct from the one for a company without a
    // NIP.
    EXPECT_EQ(Raised<EKsefSettingsError>([&] { Repo->SetEnvironment(999, keProduction, S("Jan")); }),
              S("Firma o identyfikatorze 999 nie istnieje - wybierz firmę."));
}

TEST_F(KsefSettingsRepositoryTest, TokenIsStoredOnlyEncrypted)
{
    Repo->SetEnvironment(CompanyId, keProduction, S("Jan"));
    TKsefCredentials c;
    c.CompanyId = CompanyId;
    c.Environment = keProduction;
    c.Method = kamToken;
    c.SetToken(S("TOKEN-ABCDEFGH-1234"));
    Repo->SaveCredentials(c, S("Jan"));
    // Saving writes the new id back into the object, and the second save below relies on it.
    EXPECT_GT(c.Id, 0);
    const QString stored = Scalar(Db.Connection(), S("SELECT token FROM ksef_dostep"));
    EXPECT_FALSE(stored.contains(S("TOKEN")));
    // The column is decoded first because a token that was only Base64 encoded would pass the
    // check above while remaining readable.
    EXPECT_FALSE(QByteArray::fromBase64(stored.toLatin1()).contains("TOKEN-ABCDEFGH"));
    TKsefCredentials read;
    ASSERT_TRUE(Repo->FindCredentials(CompanyId, keProduction, read));
    EXPECT_EQ(read.FToken.Reveal(), S("TOKEN-ABCDEFGH-1234"));
    EXPECT_EQ(read.TokenPreview(), S("TOKEN-") + QString(8, QChar(0x2022)) + S("1234"));

    // Saved again with its id: the same row. A foreign id is refused.
    Repo->SaveCredentials(c, S("Jan"));
    EXPECT_EQ(Scalar(Db.Connection(), S("SELECT COUNT(*) FROM ksef_dostep")), S("1"));
    // The copy keeps the id of the saved row but names another environment, so saving it would
    // move the row.
    TKsefCredentials moved = c;
    moved.Environment = keTest;
    EXPECT_EQ(Raised<EKsefSettingsError>([&] { Repo->SaveCredentials(moved, S("Jan")); }),
              S("Danych dostępowych nie można przenieść do innej firmy ani innego środowiska."));

    // A token written under another data secret cannot be read.
    TDbQuery q(Db.Connection(), S("UPDATE ksef_dostep SET token = :token"));
    // The value is well formed and correctly encoded; only the secret differs. This separates a
    // failed decryption from a damaged format.
    q.ParamByName(u"token").SetAsString(
        EncodeBase64(TFileEncryption::Encrypt("TOKEN-OTHER-SECRET", QByteArray("inny sekret instalacji"))));
    q.ExecSQL();
    EXPECT_TRUE(Raised<EKsefSettingsError>([&] { Repo->FindCredentials(CompanyId, keProduction, read); })
                    .startsWith(S("Nie można odczytać zapisanego tokena KSeF (dane uszkodzone lub zapisane innym "
                                  "programem) - wpisz token ponownie. ")));

    // Switching to another method stores no token.
    TKsefCredentials external;
    external.CompanyId = CompanyId;
    external.Environment = keProduction;
    external.Method = kamExternalSignature;
    // The token is set on purpose although this method has no use for it. Saving must drop it both
    // from the row and from the object, which is why the preview is checked as well.
    external.SetToken(S("NIEPOTRZEBNY-TOKEN"));
    Repo->SaveCredentials(external, S("Jan"));
    EXPECT_EQ(Scalar(Db.Connection(), S("SELECT IFNULL(token, 'NULL') FROM ksef_dostep")), S("NULL"));
    EXPECT_TRUE(external.TokenPreview().isEmpty());
}

TEST_F(KsefSettingsRepositoryTest, CertificatesEnrolImportAndSupersede)
{
    const auto key = TKsefOfflineKey::Generate();
    const QByteArray blob = key->ExportBlob();
    TKsefCredentials login;
    login.CompanyId = CompanyId;
    login.Environment = keProduction;
    login.Method = kamKsefCertificate;
    // Signing in with a KSeF certificate requires one that is already stored, so the credentials
    // cannot be saved yet.
    EXPECT_TRUE(Raised<EKsefSettingsError>([&] { Repo->SaveCredentials(login, S("Jan")); })
                    .startsWith(S("Brak certyfikatu KSeF zapisanego w programie")));

    const QByteArray first = key->SelfSignedCertificate(S("CN=Pierwszy, C=PL"));
    // The name is blank, so it is taken from the CN of the certificate's subject.
    const int imported = Repo->SaveImportedCertificate(CompanyId, keProduction, kctAuthentication, S("  "), first, blob,
                                                       S("Jan"));
    EXPECT_EQ(Scalar(Db.Connection(), S("SELECT nazwa FROM ksef_certyfikat")), S("Pierwszy"));
    // Importing the same certificate again returns the existing id and adds no row. The new name
    // is adopted, as the credentials read later show.
    EXPECT_EQ(Repo->SaveImportedCertificate(CompanyId, keProduction, kctAuthentication, S("Nazwa"), first, blob,
                                            S("Jan")),
              imported);
    // Origin 2 marks the row as imported, and state 2 means it is active at once, with no pending
    // stage.
    EXPECT_EQ(Scalar(Db.Connection(), QStringLiteral("SELECT pochodzenie || '|' || stan FROM ksef_certyfikat WHERE id = %1")
                                          .arg(imported)),
              S("2|2"));
    // The key must not be found in its plain Base64 form, just as the token must not.
    EXPECT_FALSE(Scalar(Db.Connection(), S("SELECT klucz FROM ksef_certyfikat")).contains(QString::fromLatin1(
        blob.toBase64())));
    const int other = AddCompany(Db.Connection(), S("Inna"), S("5260250274"));
    // The serial is computed from the certificate in the same form in which the message quotes it.
    const QString serial = KsefCertificateSerial(CertificateInfoFromDer(first));
    EXPECT_EQ(Raised<EKsefSettingsError>([&] {
                  Repo->SaveImportedCertificate(other, keProduction, kctAuthentication, S(""), first, blob, S("Jan"));
              }),
              Format(S("Certyfikat KSeF %s jest już zapisany w programie przy innej firmie."), serial));

    // The same object that was refused above is accepted now that an active certificate exists.
    Repo->SaveCredentials(login, S("Jan"));
    TKsefCredentials read;
    ASSERT_TRUE(Repo->FindCredentials(CompanyId, keProduction, read));
    EXPECT_EQ(read.Method, kamKsefCertificate);
    EXPECT_EQ(read.KsefCertificate.Id, imported);
    EXPECT_EQ(read.KsefCertificate.Name, S("Nazwa"));

    // An enrolment activated later supersedes the imported certificate.
    const int pending = Repo->SaveEnrollment(CompanyId, keProduction, kctAuthentication, S("20261120-CE-1"), S("Nowy"),
                                             blob, S("Jan"));
    TKsefStoredOfflineCertificate found;
    ASSERT_TRUE(Repo->FindPendingCertificate(CompanyId, keProduction, kctAuthentication, found));
    // The pending row returns the key already decrypted. It is stored at enrolment because the
    // certificate arrives only later and has to be paired with it.
    EXPECT_EQ(found.KeyBlob, blob);
    // Made from the same key but with another subject; the serial is what tells it from the first
    // certificate.
    const QByteArray second = key->SelfSignedCertificate(S("CN=Drugi, C=PL"));
    const QString secondSerial = KsefCertificateSerial(CertificateInfoFromDer(second));
    // Completes the pending row and, as part of the same call, makes the earlier active
    // certificate inactive, because only one may be active for a purpose.
    Repo->ActivateCertificate(pending, secondSerial, second);
    const TKsefStoredCertificates list = Repo->GetCertificates(CompanyId, keProduction, kctAuthentication);
    // Stops the test on a wrong size, since the lines below index the list directly.
    ASSERT_EQ(list.size(), 2u);
    // The newer certificate comes first in the list.
    EXPECT_EQ(list[0].Id, pending);
    EXPECT_EQ(list[0].State, kosActive);
    // The list leaves the key out, so code that has to sign must fetch the certificate in another
    // way.
    EXPECT_TRUE(list[0].KeyBlob.isEmpty());
    EXPECT_EQ(list[1].State, kosInactive);
    EXPECT_EQ(list[1].Message, S("Zastąpiony certyfikatem ") + secondSerial + S("."));
    // The last argument asks for the key as well. Without a key the certificate would not count as
    // usable in the check that follows.
    ASSERT_TRUE(Repo->FindActiveCertificate(CompanyId, keProduction, kctAuthentication, found, true));
    EXPECT_TRUE(found.IsUsableAt(Clock::NowUtc()));

    // A stored key that another installation wrote cannot be read.
    Exec(Db.Connection(), QStringLiteral("UPDATE ksef_certyfikat SET klucz = '%1' WHERE id = %2")
                              .arg(EncodeBase64(TFileEncryption::Encrypt(blob, QByteArray("inny"))))
                              .arg(pending));
    // The row is still active and its certificate intact, so the error comes from decrypting the
    // key. It must be raised rather than returning a certificate with an empty key.
    EXPECT_TRUE(Raised<EKsefSettingsError>([&] {
                    Repo->FindActiveCertificate(CompanyId, keProduction, kctAuthentication, found, true);
                }).startsWith(S("Nie można odczytać klucza certyfikatu KSeF")));
}
