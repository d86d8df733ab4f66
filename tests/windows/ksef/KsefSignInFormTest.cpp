/*
 * Exercises signing in to KSeF with a document that is signed outside the program. The window
 * writes an unsigned request to a file, the test signs its challenge with a key of its own, and
 * the window loads the signed file and completes the sign-in through the service. The fixture
 * supplies a fake server, a temporary database and a company set up for external signature.
 * PrepareDocument has to come before CompleteSignIn, because the challenge to be signed is read
 * from the file it writes.
 */
#include "windows/ksef/KsefSignInForm.h"

#include "ksef/client/KsefHttpTransport.h"
#include "ksef/settings/KsefSettingsRepository.h"
#include "platform/db/DbQuery.h"
#include "support/FakeKsef.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

class KsefSignInFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareWindowTests();
        SetKsefEnvironmentAddressesForTests(keProduction, Fake.BaseUrl(), Fake.QrBaseUrl());
        Repo = std::make_shared<TKsefSettingsRepository>(&Db.Connection());
        Repo->CreateSchema();
        CompanyId = Fake.SaveCompany(Db.Connection()).Id;
        // The NIP as some users keep it, with hyphens.
        Hyphenated = Fake.Nip.left(3) + u'-' + Fake.Nip.mid(3, 3) + u'-' + Fake.Nip.mid(6, 2) + u'-' + Fake.Nip.mid(8);
        // Writes the hyphenated number straight into the table: ten digits 1234567890 would become
        // 123-456-78-90. The tests can then show that sign-in copes with that form.
        TDbQuery q(Db.Connection(), S("UPDATE firma SET nip = :nip WHERE id = :id"));
        q.ParamByName(u"nip").SetAsString(Hyphenated);
        q.ParamByName(u"id").SetAsInteger(CompanyId);
        q.ExecSQL();
        // Stores external signature as the company's method; the second test replaces it with a
        // token.
        Fake.SaveSignIn(*Repo, CompanyId, keProduction, kamExternalSignature);
        Service = std::make_shared<TKsefService>(Repo.get(), std::make_shared<TKsefHttpTransport>());
        Service->Sleep = [](int) {};
    }
    void TearDown() override { SetKsefEnvironmentAddressesForTests(keProduction, QString(), QString()); }

    TFakeKsef Fake;
    TTempDir Dir;
    TTempDatabase Db;
    std::shared_ptr<TKsefSettingsRepository> Repo;
    std::shared_ptr<TKsefService> Service;
    int CompanyId = 0;
    QString Hyphenated;
};

} // namespace

TEST_F(KsefSignInFormTest, SignsInWithAFileSignedOutsideTheProgram)
{
    TfrmKsefSignIn form(nullptr);
    // Makes the window work in the calling thread, so results can be checked as soon as each call
    // returns.
    form.RunInBackground = false;
    form.Initialize(Service, CompanyId);
    EXPECT_EQ(form.DefaultFileName(), S("KSeF_uwierzytelnienie_") + Hyphenated + S(".xml"));
    // Completing is locked until a document has been prepared, as there is no challenge to answer
    // before that.
    EXPECT_FALSE(form.CompleteButton()->isEnabled());
    const QString path = Dir.File(form.DefaultFileName());
    ASSERT_TRUE(form.PrepareDocument(path)) << form.StatusText().toStdString();
    EXPECT_TRUE(form.CompleteButton()->isEnabled());
    form.show();
    SaveSnapshot(&form, QStringLiteral("ksef-sign-in"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file must start with the XML itself, without a UTF-8 byte order mark.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString unsignedXml = QString::fromUtf8(bytes);
    // The document carries the plain digits although the database holds hyphens, while the file
    // name above keeps the hyphens.
    EXPECT_TRUE(unsignedXml.contains(S(">") + Fake.Nip + S("<")));

    // An unsigned file is refused before anything is sent.
    Fake.ClearRequests();
    EXPECT_FALSE(form.CompleteSignIn(path));
    EXPECT_EQ(form.StatusText(), S("Plik nie jest podpisany - podpisz dokument poza programem i wczytaj podpisany plik."));
    EXPECT_TRUE(Fake.Requests().empty());

    // Signed with a test key, as a qualified seal would be.
    const QString challenge =
        QRegularExpression(S("<Challenge>([^<]+)</Challenge>")).match(unsignedXml).captured(1);
    // Stops here if the pattern found nothing, since signing an empty challenge would only fail
    // later with a less clear message.
    ASSERT_FALSE(challenge.isEmpty());
    auto signer = TKsefSelfSignedSigner::CreateSeal(Fake.Nip, S("Hurtownia"), kkaEcdsa);
    // The signed request repeats the challenge from the prepared file, which ties the signature to
    // this sign-in. The context is built from the hyphenated number on purpose.
    const QString signedXml = SignAuthTokenRequest(challenge, TKsefContextIdentifier::FromNip(Hyphenated),
                                                   ksiCertificateSubject, signer, QDateTime::currentDateTimeUtc());
    const QString signedPath = Dir.File(S("podpisany.xml"));
    QFile out(signedPath);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(signedXml.toUtf8());
    // Closing flushes the buffered data, so CompleteSignIn reads a complete file.
    out.close();
    ASSERT_TRUE(form.CompleteSignIn(signedPath)) << form.StatusText().toStdString();
    EXPECT_TRUE(form.SignedIn());
    EXPECT_EQ(form.StepInfoLabel()->text(), S("Połączono z KSeF."));
    // The session belongs to the service and is looked up by company, so it can be used apart from
    // this window.
    EXPECT_TRUE(Service->HasSession(CompanyId));
}

// Execute must throw for a company that signs in with a token. If it returned normally, FAIL would
// record the error.
TEST_F(KsefSignInFormTest, CompanyWithoutExternalSignatureGetsNoWindow)
{
    TKsefCredentials c;
    c.CompanyId = CompanyId;
    c.Environment = keProduction;
    c.Method = kamToken;
    c.SetToken(Fake.KsefToken);
    Repo->SaveCredentials(c, S("Jan"));
    try {
        TfrmKsefSignIn::Execute(Service, CompanyId);
        FAIL();
    } catch (const EKsefSettingsError& e) {
        EXPECT_EQ(e.Message(), S("Ta firma łączy się z KSeF bez podpisu poza programem."));
    }
}
