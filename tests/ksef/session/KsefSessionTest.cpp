/*
 * Runs the KSeF sign-in code against a local fake server and checks both the results and the exact
 * requests that reached it. The first fixture drives the authenticator directly and records its
 * waits instead of sleeping. The second builds a service over a temporary database, key file and
 * settings file, so that a later service instance can pick up what an earlier one stored. The
 * service tests depend on process-wide overrides that SetUp installs and TearDown takes back.
 * Request counts are the main evidence here, which is why some tests clear the fake's request list
 * halfway through.
 */
#include "base/Clock.h"
#include "core/Logger.h"
#include "ksef/client/KsefCertificates.h"
#include "ksef/session/KsefAuthenticator.h"
#include "ksef/session/KsefService.h"
#include "ksef/session/KsefSessionStore.h"
#include "ksef/settings/KsefSettingsRepository.h"
#include "platform/DataProtection.h"
#include "support/FakeKsef.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <thread>

using namespace vendaro;
using vendaro::test::Raised;
using vendaro::test::TFakeKsef;
using vendaro::test::TTempDatabase;
using vendaro::test::TTempDir;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Matches method and path exactly, so a path carrying a variable part has to be counted with a
// prefix test instead.
size_t Count(const TFakeKsef& fake, const std::string& method, const std::string& path)
{
    size_t n = 0;
    for (const auto& r : fake.Requests())
        if (r.Method == method && r.Path == path)
            ++n;
    return n;
}

// Members are built in declaration order: Api reads the address of Fake, and Auth takes Api, so
// the three must stay in this sequence.
class KsefAuthenticatorTest : public ::testing::Test {
protected:
    TFakeKsef Fake;
    std::shared_ptr<TKsefApiClient> Api = std::make_shared<TKsefApiClient>(Fake.BaseUrl(), nullptr);
    TKsefAuthenticator Auth{Api};
    std::vector<int> Waits;

    void SetUp() override
    {
        // Replaces the real pause, so the polling schedule can be asserted and a five-minute
        // timeout costs no time.
        Auth.Sleep = [this](int ms) { Waits.push_back(ms); };
    }
    TKsefContextIdentifier Context() const { return TKsefContextIdentifier::FromNip(Fake.Nip); }
};

} // namespace

TEST_F(KsefAuthenticatorTest, TokenSignsInAfterPolling)
{
    Fake.AuthPendingPolls = 3;
    // The token is padded with spaces on both sides; the sign-in must still succeed, as happens
    // when a token is pasted carelessly.
    const TKsefTokens tokens = Auth.AuthenticateWithToken(Context(), S("  ") + Fake.KsefToken + S(" "));
    EXPECT_FALSE(tokens.AccessToken.IsEmpty());
    EXPECT_FALSE(tokens.RefreshToken.IsEmpty());
    // Three pending answers cause three waits, and the wait grows by one second each time.
    EXPECT_EQ(Waits, (std::vector<int>{1000, 2000, 3000}));
    // Three characters of token and thirteen digits of timestamp make 16, which leaves exactly one
    // character between or around them.
    EXPECT_EQ(TKsefAuthenticator::TokenPlainText("abc", 1234567890123).size(), 17);
}

TEST_F(KsefAuthenticatorTest, SixtyThreePollsThenTheTimeOut)
{
    // Far more pending answers than the authenticator will ask for, so only its own time limit can
    // end the loop.
    Fake.AuthPendingPolls = 1000;
    const QString message = Raised<EKsefAuthError>([&] { Auth.AuthenticateWithToken(Context(), Fake.KsefToken); });
    EXPECT_TRUE(message.startsWith(S("Uwierzytelnianie w KSeF trwa zbyt długo (ponad 300 s) - KSeF nadal sprawdza "
                                     "certyfikat. Spróbuj ponownie za chwilę. Numer operacji: ")))
        << message.toStdString();
    size_t polls = 0;
    // The polled path continues after the prefix, so rfind with position 0 is used as a "starts
    // with" test. Filtering on GET keeps the sign-in POST requests out of the count.
    for (const auto& r : Fake.Requests())
        if (r.Method == "GET" && r.Path.rfind("/v2/auth/", 0) == 0)
            ++polls;
    EXPECT_EQ(polls, 63u);
    int total = 0;
    for (int w : Waits)
        total += w;
    // The requested waits add up to 300000 ms, the same 300 s that the message quotes. A change to
    // the wait steps must keep the sum, the poll count and the text in agreement.
    EXPECT_EQ(total, 300000);
}

TEST_F(KsefAuthenticatorTest, KeyChangeGivesOneRefetchAndOneRepeat)
{
    // The last argument limits the fault to one answer: the first POST gets error 21470 and the
    // repeat reaches the normal handler.
    Fake.AddFault("POST", "^/v2/auth/ksef-token$",
                  TFakeKsef::TAnswer::Of(400, R"J({"exception":{"exceptionDetailList":[{"exceptionCode":21470,"exceptionDescription":"Klucz"}]}})J"),
                  1);
    Auth.AuthenticateWithToken(Context(), Fake.KsefToken);
    // One fetch of the certificates serves the first attempt and one follows the error. A third
    // would mean that the key was dropped more than once.
    EXPECT_EQ(Count(Fake, "GET", "/v2/security/public-key-certificates"), 2u);
    EXPECT_EQ(Count(Fake, "POST", "/v2/auth/ksef-token"), 2u);
}

TEST_F(KsefAuthenticatorTest, RefusedTokenAfterTheLastDayNamesTheDeadline)
{
    const QString wrong = S("zly-token");
    const QString before = Raised<EKsefAuthError>([&] { Auth.AuthenticateWithToken(Context(), wrong); });
    EXPECT_TRUE(before.startsWith(S("Uwierzytelnienie w KSeF nie powiodło się (kod 450)"))) << before.toStdString();
    // Moves the authenticator past the last day of token sign-in, while the server's answer stays
    // the same.
    Auth.Clock = [] { return QDateTime(QDate(2027, 1, 2), QTime(9, 0), Qt::UTC); };
    const QString after = Raised<EKsefAuthError>([&] { Auth.AuthenticateWithToken(Context(), wrong); });
    // The original refusal is passed into the new message, so the user sees the deadline and still
    // gets the answer of KSeF.
    EXPECT_EQ(after, TokenRejectedMessage(before));
    // A connection failure is never replaced.
    TKsefAuthenticator offline(std::make_shared<TKsefApiClient>(S("http://127.0.0.1:1/v2"), nullptr));
    // Uses the same late date as above, so the kind of failure is the only thing that can decide
    // which message appears.
    offline.Clock = Auth.Clock;
    const QString down = Raised<EKsefError>([&] { offline.AuthenticateWithToken(Context(), wrong); });
    EXPECT_FALSE(down.startsWith(S("KSeF odrzucił logowanie tokenem"))) << down.toStdString();
    // Both the context and the token are empty here, and the complaint about the token is the one
    // that must surface.
    EXPECT_EQ(Raised<EKsefError>([&] { Auth.AuthenticateWithToken(TKsefContextIdentifier(), QString()); }),
              S("Brak tokena KSeF - wpisz go w ustawieniach KSeF firmy."));
    EXPECT_EQ(Raised<EKsefError>([&] { Auth.AuthenticateWithSignedXml(S("<a/>")); }),
              S("Dokument uwierzytelnienia nie zawiera podpisu XAdES."));
    // The unsigned document has to be refused locally, before anything is sent.
    EXPECT_TRUE(Fake.RequestsTo("POST", "/v2/auth/xades-signature").empty());
}

namespace {

class KsefServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both paths point into the temporary directory, so the tests neither read nor change the
        // key and settings of a real installation.
        SetDataProtectionKeyFile(Dir.File(S("ochrona.key")));
        SetProtectedValueSettingsFile(Dir.File(S("Vendaro.ini")));
        // The production environment is redirected to the fake, which lets the tests use
        // keProduction without reaching the real service.
        SetKsefEnvironmentAddressesForTests(keProduction, Fake.BaseUrl(), Fake.QrBaseUrl());
        Now = QDateTime::currentDateTimeUtc();
        Repo = std::make_unique<TKsefSettingsRepository>(&Db.Connection());
        // The tables must exist before the sign-in data is saved, and that in turn needs the id of
        // the saved company.
        Repo->CreateSchema();
        CompanyId = Fake.SaveCompany(Db.Connection()).Id;
        Fake.SaveSignIn(*Repo, CompanyId, keProduction, kamToken);
    }
    void TearDown() override
    {
        // The overrides outlive the fixture object, so they are taken back here; otherwise the
        // next test would use paths in a deleted directory and a stopped server.
        SetDataProtectionKeyFile(QString());
        SetProtectedValueSettingsFile(QString());
        SetKsefEnvironmentAddressesForTests(keProduction, QString(), QString());
    }
    // Each call gives an independent service over the same repository, which is how the tests
    // imitate a program restart. The clock lambda reads Now through the fixture, so moving Now
    // affects services that already exist.
    std::shared_ptr<TKsefService> NewService()
    {
        auto service = std::make_shared<TKsefService>(Repo.get(), nullptr);
        service->Clock = [this] { return Now; };
        service->Sleep = [](int) {};
        return service;
    }

    // Repo keeps a pointer to the connection of Db, so it is declared later and therefore
    // destroyed first.
    TTempDir Dir;
    TFakeKsef Fake;
    TTempDatabase Db;
    std::unique_ptr<TKsefSettingsRepository> Repo;
    int CompanyId = 0;
    QDateTime Now;
};

} // namespace

TEST_F(KsefServiceTest, RestartRestoresAndRefreshesOnce)
{
    QString first;
    {
        auto service = NewService();
        first = service->AccessToken(CompanyId);
        EXPECT_EQ(service->AccessToken(CompanyId), first); // still usable: no request
    }
    EXPECT_EQ(Count(Fake, "POST", "/v2/auth/challenge"), 1u);
    QFile ini(Dir.File(S("Vendaro.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray stored = ini.readAll();
    // The environment and NIP may be readable in the file because they identify the entry; the
    // token texts checked below may not be.
    EXPECT_TRUE(stored.contains("PROD-") && stored.contains(Fake.Nip.toUtf8()));
    EXPECT_FALSE(stored.contains("refresh-"));
    EXPECT_FALSE(stored.contains("access-"));

    Fake.ClearRequests();
    // The first service has gone out of scope, so this one can resume the session only from the
    // stored value.
    auto restarted = NewService();
    const QString second = restarted->AccessToken(CompanyId);
    // Only a refresh can supply the access token after a restart, so it differs from the first one
    // although no new challenge was made.
    EXPECT_NE(second, first);
    EXPECT_EQ(Count(Fake, "POST", "/v2/auth/challenge"), 0u);
    EXPECT_EQ(Count(Fake, "POST", "/v2/auth/token/refresh"), 1u);
    // Log lines have to be flushed before the file is opened, or the expected entry might not be
    // in it yet.
    FlushLog();
    QFile log(LogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll())
                    .contains(S("KSeF: sesja firmy Hurtownia (NIP ") + Fake.Nip
                              + S(") w środowisku PROD z poprzedniego uruchomienia programu")));

    // Once the access token runs out, a refused refresh drops the value and signs in again.
    Fake.ClearRequests();
    // An hour later the access token counts as expired, which forces the refresh that the fault
    // below refuses.
    Now = Now.addSecs(3600);
    Fake.AddFault("POST", "^/v2/auth/token/refresh$", TFakeKsef::TAnswer::Of(401, "{}"), 1);
    const QString third = restarted->AccessToken(CompanyId);
    EXPECT_NE(third, second);
    EXPECT_EQ(Count(Fake, "POST", "/v2/auth/token/refresh"), 1u);
    EXPECT_EQ(Count(Fake, "POST", "/v2/auth/challenge"), 1u);

    // Disconnecting has two effects that must go together: the session is closed on the server and
    // the stored value is removed, so a restart cannot bring it back.
    restarted->Disconnect(CompanyId);
    EXPECT_EQ(Count(Fake, "DELETE", "/v2/auth/sessions/current"), 1u);
    EXPECT_FALSE(restarted->SessionStore()->Exists(Fake.Nip, keProduction));
}

TEST_F(KsefServiceTest, SessionStoreBindsTheValueToTheCredentials)
{
    TKsefSessionStore store(TKsefSessionStore::DefaultKey());
    TKsefTokens tokens;
    store.Save(Fake.Nip, keProduction, S("f1"), tokens); // no refresh token: nothing written
    EXPECT_FALSE(store.Exists(Fake.Nip, keProduction));
    tokens.RefreshToken.SetValue(S("refresh-x"));
    // The load below asks for a margin of 60 s. With 61 s left the value is accepted; with 59 s,
    // further down, it is refused.
    tokens.RefreshToken.ValidUntil = Now.addSecs(61);
    store.Save(Fake.Nip, keProduction, S("f1"), tokens);
    TKsefTokens loaded;
    EXPECT_TRUE(store.TryLoad(Fake.Nip, keProduction, S("f1"), Now, 60, loaded));
    EXPECT_EQ(loaded.RefreshToken.Value(), S("refresh-x"));
    // The store keeps only the refresh token, so the caller has to obtain an access token itself.
    EXPECT_TRUE(loaded.AccessToken.IsEmpty());
    // A mismatch also deletes the entry, as the next check shows. After a change of credentials
    // the old session cannot be picked up later.
    EXPECT_FALSE(store.TryLoad(Fake.Nip, keProduction, S("f2"), Now, 60, loaded)); // other credentials
    EXPECT_FALSE(store.Exists(Fake.Nip, keProduction));
    tokens.RefreshToken.ValidUntil = Now.addSecs(59);
    store.Save(Fake.Nip, keProduction, S("f1"), tokens);
    EXPECT_FALSE(store.TryLoad(Fake.Nip, keProduction, S("f1"), Now, 60, loaded));
    EXPECT_FALSE(store.Exists(Fake.Nip, keProduction));
}

TEST_F(KsefServiceTest, SignedFileOfAHyphenatedNipSignsIn)
{
    TKsefConnectionInfo info = NewService()->GetConnectionInfo(CompanyId);
    // Splits the ten digits as 3-3-2-2, so 1234563218 would become 123-456-32-18.
    info.Company.Nip = Fake.Nip.left(3) + S("-") + Fake.Nip.mid(3, 3) + S("-") + Fake.Nip.mid(6, 2) + S("-")
                       + Fake.Nip.mid(8);
    auto service = NewService();
    auto auth = service->Authenticator(keProduction);
    TKsefChallenge challenge;
    // Fills in the challenge, which has to come first because the document signed below contains
    // it.
    auth->PrepareExternalSignature(info.Context(), ksiCertificateSubject, challenge);
    auto signer = TKsefSelfSignedSigner::CreateSeal(Fake.Nip, S("Hurtownia"), kkaEcdsa);
    const QString signedXml = SignAuthTokenRequest(challenge.Challenge, info.Context(), ksiCertificateSubject, signer,
                                                   QDateTime::currentDateTimeUtc());
    // The document holds the plain digits while the company record has hyphens, so the comparison
    // must ignore the separators.
    const TKsefTokens tokens = service->AuthenticateWithSignedXml(info, signedXml);
    EXPECT_FALSE(tokens.AccessToken.IsEmpty());

    // Another NIP, or the NIP only inside a longer text, is refused.
    TKsefConnectionInfo other = info;
    other.Company.Nip = S("1234563218");
    other.Company.ShortName = S("Inna");
    EXPECT_EQ(Raised<EKsefSettingsError>([&] { TKsefService::RequireSignedForCompany(other, signedXml); }),
              S("Podpisany dokument nie dotyczy firmy Inna (NIP 1234563218)."));
    QString longer = signedXml;
    // Appends a zero inside the element, so the right NIP is still there as a substring. A plain
    // text search would accept it; the whole element value has to match.
    longer.replace(S(">") + Fake.Nip + S("<"), S(">") + Fake.Nip + S("0<"));
    EXPECT_THROW(TKsefService::RequireSignedForCompany(info, longer), EKsefSettingsError);
    // Here the NIP is written only in an entity declaration and the element merely refers to it.
    // Such a document must be refused even though expanding the entity would give the right
    // number.
    EXPECT_THROW(TKsefService::RequireSignedForCompany(info, S("<!DOCTYPE a [<!ENTITY n \"") + Fake.Nip
                                                                + S("\">]><a><ContextIdentifier><Nip>&n;</Nip>"
                                                                    "</ContextIdentifier></a>")),
                 EKsefSettingsError);
}

TEST_F(KsefServiceTest, RefusalsInOrder)
{
    auto service = NewService();
    EXPECT_EQ(Raised<EKsefSettingsError>([&] { service->GetConnectionInfo(0); }),
              S("Firma o identyfikatorze 0 nie istnieje - wybierz firmę."));
    // Removes only the access data; the company remains, so the check for its existence passes and
    // the next refusal is reached.
    Repo->DeleteCredentials(CompanyId, keProduction);
    EXPECT_TRUE(Raised<EKsefSettingsError>([&] { service->GetConnectionInfo(CompanyId); })
                    .startsWith(S("Brak danych dostępowych KSeF firmy Hurtownia dla środowiska ")));
}

// Workers share one service: tokens and public keys are asked from many threads at once.
TEST_F(KsefServiceTest, ParallelAccessTokenAndPublicKey)
{
    auto service = NewService();
    const TKsefConnectionInfo info = service->GetConnectionInfo(CompanyId);
    auto auth = service->Authenticator(keProduction);
    std::vector<std::thread> workers;
    std::atomic<int> failures{0};
    for (int i = 0; i < 4; ++i) {
        // The service and info are captured by value, so each thread keeps its own shared
        // ownership. The counter is captured by reference, which is valid because all threads are
        // joined before it goes out of scope.
        workers.emplace_back([service, info, &failures] {
            // An exception leaving a thread function would end the whole process, so it is caught
            // and counted as a failure.
            try {
                for (int k = 0; k < 3; ++k)
                    if (service->AccessToken(info).isEmpty())
                        ++failures;
            } catch (...) {
                ++failures;
            }
        });
        workers.emplace_back([auth, &failures] {
            try {
                for (int k = 0; k < 3; ++k) {
                    // Dropping the keys before each read makes threads refetch while others are
                    // reading, which is the overlap this test wants.
                    auth->InvalidatePublicKeys();
                    if (auth->PublicKey(kkuSymmetricKeyEncryption).IsEmpty())
                        ++failures;
                }
            } catch (...) {
                ++failures;
            }
        });
    }
    for (auto& w : workers)
        w.join();
    // Read only after the joins, when all 12 token calls and 12 key calls have finished.
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(service->HasSession(CompanyId));
}
