/*
 * Checks how a KSeF certificate is requested, stored, imported from a file and chosen for signing
 * in, against a fake KSeF server and a temporary database. The fixture joins a settings
 * repository, a service and the manager under test, and points both the test and the production
 * environment at the fake. A test first saves a sign-in method with Configure, then calls the
 * manager, and reads the outcome from the database or from the requests the fake has recorded.
 * Enrolment goes in a fixed order: prepare the request, execute it, apply its result.
 */
#include "ksef/certificates/KsefCertificateManager.h"
#include "ksef/client/KsefCrypto.h"
#include "ksef/client/KsefHttpTransport.h"
#include "ksef/client/KsefKeyDecryption.h"
#include "ksef/settings/KsefSettingsRepository.h"
#include "platform/db/DbQuery.h"
#include "support/FakeKsef.h"
#include "support/KsefTestFiles.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vendaro;
using vendaro::test::Raised;
using vendaro::test::TFakeKsef;
using vendaro::test::TTempDatabase;
using vendaro::test::TTempDir;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// A query without rows gives "(brak)", so a missing row cannot be taken for an empty value.
QString Scalar(TDbConnection& connection, const QString& sql)
{
    TDbQuery q(connection, sql);
    q.Open();
    return q.Eof() ? S("(brak)") : q.Field(0).AsString();
}

class KsefCertificateManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetKsefTestEnvironmentsEnabledForTests(true);
        SetKsefEnvironmentAddressesForTests(keTest, Fake.BaseUrl(), Fake.QrBaseUrl());
        // Production is redirected too, so the tests that use it stay on the local fake.
        SetKsefEnvironmentAddressesForTests(keProduction, Fake.BaseUrl(), Fake.QrBaseUrl());
        Repo = std::make_unique<TKsefSettingsRepository>(&Db.Connection());
        // The tables must exist before Configure or the manager touches them.
        Repo->CreateSchema();
        CompanyId = Fake.SaveCompany(Db.Connection()).Id;
        Service = std::make_shared<TKsefService>(Repo.get(), std::make_shared<TKsefHttpTransportForTests>());
        Manager = std::make_unique<TKsefCertificateManager>(Service);
        // Waiting is replaced with nothing in both objects, so polling the fake takes no real
        // time.
        Manager->Sleep = [](int) {};
        Service->Sleep = [](int) {};
    }
    void TearDown() override
    {
        // The manager shares the service, and the service was given a bare pointer to the
        // repository, so they go in this order while the repository still lives.
        Manager.reset();
        Service.reset();
        // The addresses and the switch are not part of the fixture object. Left as they are, they
        // would send the next test to a server that is gone.
        SetKsefEnvironmentAddressesForTests(keTest, QString(), QString());
        SetKsefEnvironmentAddressesForTests(keProduction, QString(), QString());
        SetKsefTestEnvironmentsEnabledForTests(false);
    }
    void Configure(TKsefEnvironment environment, TKsefAuthMethod method)
    {
        Fake.SaveSignIn(*Repo, CompanyId, environment, method);
    }
    // Stand-in transport: the default libcurl one (the fake speaks plain HTTP on 127.0.0.1).
    using TKsefHttpTransportForTests = TKsefHttpTransport;

    // The fake and the database are declared first and so destroyed last, after the objects that
    // use them.
    TFakeKsef Fake;
    TTempDatabase Db;
    std::unique_ptr<TKsefSettingsRepository> Repo;
    std::shared_ptr<TKsefService> Service;
    std::unique_ptr<TKsefCertificateManager> Manager;
    int CompanyId = 0;
};

} // namespace

TEST_F(KsefCertificateManagerTest, TokenCompanyWithoutSignerSendsNothing)
{
    Configure(keProduction, kamToken);
    const TKsefCertificateRequest request = Manager->PrepareRequest(CompanyId, kctAuthentication, QString());
    EXPECT_EQ(request.Name, S("Hurtownia - Vendaro - uwierzytelnianie"));
    // Preparing may have talked to the server; clearing here makes the empty list below speak of
    // Execute alone.
    Fake.ClearRequests();
    EXPECT_EQ(Raised<EKsefEnrollmentNeedsSignature>([&] { Manager->Execute(request, nullptr, QString()); }),
              TKsefCertificateEnrollment::SignatureRequiredText());
    EXPECT_TRUE(Fake.Requests().empty());
    EXPECT_TRUE(TKsefCertificateManager::MethodAllowsRequest(kamKsefCertificate));
    EXPECT_FALSE(TKsefCertificateManager::MethodAllowsRequest(kamExternalSignature));
}

TEST_F(KsefCertificateManagerTest, EnrolmentForLoginSetsMethodFiveAndTestIssuerIsRefusedInProduction)
{
    Configure(keTest, kamTestCertificate);
    const TKsefCertificateRequest request = Manager->PrepareRequest(CompanyId, kctAuthentication, QString());
    const TKsefOfflineEnrollmentResult result = Manager->Execute(request, nullptr, QString());
    ASSERT_TRUE(result.HasCertificate()) << result.Status.Message().toStdString();
    // The session opened for the enrolment is also closed, and just once.
    EXPECT_EQ(Fake.RequestsTo("DELETE", "/v2/auth/sessions/current").size(), 1u);
    // The last argument asks for the new certificate to be used for signing in, which shows both
    // in the text and in the stored method 5.
    const TKsefCertificateOutcome outcome = Manager->ApplyResult(request, result, S("Jan"), true);
    EXPECT_EQ(outcome.Kind, kcokIssued);
    EXPECT_TRUE(outcome.Text.endsWith(S(" Logowanie do KSeF: „Certyfikat KSeF zapisany w programie”.")))
        << outcome.Text.toStdString();
    EXPECT_EQ(Scalar(Db.Connection(), S("SELECT metoda FROM ksef_dostep WHERE srodowisko = 'TEST'")), S("5"));

    // The certificate of the test issuer cannot serve production.
    TKsefImportedCertificate imported = BuildImportedCertificate(result.CertificateDer, result.KeyBlob);
    EXPECT_TRUE(Raised<EKsefCertificateFile>([&] {
                    TKsefCertificateManager::CheckImportedCertificate(imported, Fake.Nip, keProduction,
                                                                      QDateTime::currentDateTimeUtc());
                }).startsWith(S("Certyfikat wydano w środowisku testowym KSeF (wystawca: TEST CCK KSeF)")));
    // The object carries the private key blob, so it is cleared as soon as it has served.
    imported.Clear();

    // Without the right to change the settings nothing is stored.
    Manager->Rights = {false, false};
    EXPECT_THROW(Manager->UseForLogin(CompanyId, keTest, S("Ewa")), EKsefSettingsError);
}

TEST_F(KsefCertificateManagerTest, PfxImportStoresAnActiveEncryptedKey)
{
    TTempDir dir;
    test::TOpenSslFiles f(dir.Path());
    // The issuer's name lacks the TEST prefix that the previous test saw refused, so the import
    // into production can pass.
    f.MakeCa(S("ca.pem"), S("ca.key"), S("/C=PL/O=MF/CN=CCK KSeF"));
    f.MakeKey(S("ec.key"), S("ec"));
    // The identifier in the subject is built from the fake's tax number, which ties the
    // certificate to the company saved in SetUp.
    f.MakeCertificate(S("ec.pem"), S("ec.key"),
                      S("/C=PL/CN=Hurtownia/organizationIdentifier=VATPL-") + Fake.Nip, S("ca.pem"), S("ca.key"),
                      {S("keyUsage=critical,digitalSignature")}, S("8F0A0B"));
    f.Run({S("pkcs12"), S("-export"), S("-out"), S("ksef.pfx"), S("-passout"), S("pass:Tajne"), S("-in"), S("ec.pem"),
           S("-inkey"), S("ec.key")});
    Configure(keProduction, kamToken);
    TKsefImportedCertificate imported =
        Manager->ImportPfx(CompanyId, keProduction, f.Path(S("ksef.pfx")), S("Tajne"), S("Jan"));
    // The three columns are joined into one text, so a single comparison covers origin, state and
    // serial number; the serial keeps its hexadecimal form.
    EXPECT_EQ(Scalar(Db.Connection(), S("SELECT pochodzenie || '|' || stan || '|' || numer_seryjny FROM ksef_certyfikat")),
              S("2|2|8F0A0B"));
    const QString stored = Scalar(Db.Connection(), S("SELECT klucz FROM ksef_certyfikat"));
    // The first check shows that the column does not hold the plain key in Base64, the second that
    // decrypting it gives back the same bytes.
    EXPECT_NE(DecodeBase64(stored), imported.KeyBlob);
    EXPECT_EQ(TKsefSettingsRepository::DecryptCertificateKey(stored), imported.KeyBlob);
    imported.Clear();

    // A wrong password has its own exception type, so a caller can tell it from a damaged or
    // unsuitable file.
    EXPECT_EQ(Raised<EKsefCertificatePassword>([&] {
                  Manager->ImportPfx(CompanyId, keProduction, f.Path(S("ksef.pfx")), S("zle"), S("Jan"));
              }).isEmpty(),
              false);
}
