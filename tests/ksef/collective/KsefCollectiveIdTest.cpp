/*
 * Exercises collective identifiers, one number standing for several KSeF invoices, together with
 * the gateway that sends invoices through a shared KSeF service. A fixture ties a temporary
 * database, a fake KSeF server and a signed-in company together, and tests then go through the
 * service object, the repository or the gateway. A generated identifier is stored with its
 * invoices and amounts, and a later request for the same set is answered from that store without a
 * call. Tests clear the fake's request log before the step whose calls they count. Addresses and
 * key files are process-wide settings, so the fixture sets them before use and resets them
 * afterwards.
 */
#include "base/Clock.h"
#include "core/db/DbParams.h"
#include "ksef/collective/KsefCollectiveIdService.h"
#include "ksef/inbox/KsefServiceInvoiceGateway.h"
#include "ksef/session/KsefService.h"
#include "ksef/settings/KsefSettingsRepository.h"
#include "platform/DataProtection.h"
#include "platform/db/DbQuery.h"
#include "sales/invoices/InvoiceTestSupport.h"
#include "sales/invoices/KsefEnvironment.h"
#include "support/FakeKsef.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vendaro;
using vendaro::test::Raised;
using vendaro::test::TFakeKsef;
using vendaro::test::TTempDatabase;
using vendaro::test::TTempDir;

namespace {

using vendaro::test::M;
using vendaro::test::S;

const QString kFirst = QStringLiteral("5260250274-20260105-0A1B2C3D4E5F-01");
// This number has a hyphen inside its twelve hexadecimal digits, unlike the other two, so both
// spellings pass through the tests.
const QString kSecond = QStringLiteral("5260250274-20260106-0A1B2C-3D4E60-02");
const QString kThird = QStringLiteral("5260250274-20260107-0A1B2C3D4E61-03");

// Builds an identifier whose check digits are right, because they are computed over everything
// before the last hyphen. Id("0000000000AA") is "5260250274-IZ202601-0000000000AA-" followed by
// the checksum of that text without its final hyphen.
QString Id(const char* twelveHex)
{
    const QString base = S("5260250274-IZ202601-") + S(twelveHex);
    return base + u'-' + KsefCrc8(base);
}

// A company in a database, its KSeF settings with a token for the fake KSeF.
class KsefCollectiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The key and settings files move to the temporary directory before SaveSignIn stores the
        // token, so the test leaves the user's own files alone.
        SetDataProtectionKeyFile(Dir.File(S("ochrona.key")));
        SetProtectedValueSettingsFile(Dir.File(S("Vendaro.ini")));
        // The company works in the production environment, so its addresses must lead to the fake
        // before the service makes a request.
        SetKsefEnvironmentAddressesForTests(keProduction, Fake.BaseUrl(), Fake.QrBaseUrl());
        Repo = std::make_unique<TKsefSettingsRepository>(&Db.Connection());
        Repo->CreateSchema();
        CompanyId = Fake.SaveCompany(Db.Connection()).Id;
        Fake.SaveSignIn(*Repo, CompanyId, keProduction, kamToken);
        // The service gets a plain pointer to the repository, which the fixture owns and must keep
        // alive for as long as the service.
        Service = std::make_shared<TKsefService>(Repo.get(), nullptr);
        Service->Clock = [] { return QDateTime::currentDateTimeUtc(); };
        // Waiting returns at once, so tests that poll or retry take no real time.
        Service->Sleep = [](int) {};
    }
    void TearDown() override
    {
        // These settings are not members of the fixture. Left alone, they would still point to
        // this test's directory and server when the next test starts.
        SetDataProtectionKeyFile(QString());
        SetProtectedValueSettingsFile(QString());
        SetKsefEnvironmentAddressesForTests(keProduction, QString(), QString());
    }
    // Each call gives a fresh object on the same database, so whatever a second one knows about
    // earlier identifiers was read from the tables.
    std::unique_ptr<TKsefCollectiveIdService> NewIds()
    {
        return std::make_unique<TKsefCollectiveIdService>([this] { return Service; }, &Db.Connection(), CompanyId);
    }
    size_t Requests(const std::string& method, const std::string& path) const
    {
        return Fake.RequestsTo(method, path).size();
    }

    // Members are destroyed in reverse order: the service goes before the repository it points to,
    // and the repository before the database connection.
    TTempDir Dir;
    TFakeKsef Fake;
    TTempDatabase Db;
    std::unique_ptr<TKsefSettingsRepository> Repo;
    std::shared_ptr<TKsefService> Service;
    int CompanyId = 0;
};

} // namespace

TEST_F(KsefCollectiveTest, GeneratesOnceAndReusesForTheSameInvoices)
{
    auto ids = NewIds();
    // The first amount has a half grosz and is stored rounded up, 100.005 as 100.01. The currency
    // is given once in lower case and once not at all, and both count as PLN in the comparison
    // below.
    const QList<TKsefCollectiveInvoice> invoices{TKsefCollectiveInvoice::Make(kFirst, M("100.005"), S("pln"), S("a")),
                                                 TKsefCollectiveInvoice::Make(kSecond, M("20"), QString(), S("b"))};
    const QString id = ids->Generate(invoices);
    EXPECT_TRUE(IsValidCollectiveId(id));
    EXPECT_EQ(id.left(10), Fake.Nip);
    EXPECT_EQ(Requests("POST", "/v2/collective-identifiers"), 1u);
    EXPECT_EQ(vendaro::test::Text(Db.Connection(), S("SELECT GROUP_CONCAT(kwota, '|') FROM ksef_identyfikator_zbiorczy")),
              S("100.01|20"));

    // The same invoices and amounts (also in another order and with other descriptions): no KSeF call.
    Fake.ClearRequests();
    auto again = NewIds();
    // The order, the descriptions and the spelling of the currency differ here, and 100.01 is the
    // rounded form of the first amount. None of this makes it another set.
    const QList<TKsefCollectiveInvoice> same{TKsefCollectiveInvoice::Make(kSecond, M("20"), S("PLN"), S("inny")),
                                             TKsefCollectiveInvoice::Make(kFirst, M("100.01"), S("PLN"), QString())};
    EXPECT_EQ(again->Generate(same), id);
    EXPECT_TRUE(Fake.Requests().empty());

    // One amount changed, or one invoice more: a new identifier.
    const QList<TKsefCollectiveInvoice> changed{TKsefCollectiveInvoice::Make(kFirst, M("100.02"), S("PLN"), S("a")),
                                                TKsefCollectiveInvoice::Make(kSecond, M("20"), QString(), S("b"))};
    EXPECT_NE(again->Generate(changed), id);
    QList<TKsefCollectiveInvoice> more = invoices;
    more << TKsefCollectiveInvoice::Make(kThird, M("1"), QString(), QString());
    EXPECT_NE(again->Generate(more), id);
    // The log was cleared after the first identifier, so the two calls are those for the changed
    // amount and for the longer list.
    EXPECT_EQ(Requests("POST", "/v2/collective-identifiers"), 2u);
}

TEST_F(KsefCollectiveTest, OneInvoiceIsRefusedWithoutKsef)
{
    EXPECT_EQ(Raised<EKsefCollectiveIdError>(
                  [&] { NewIds()->Generate({TKsefCollectiveInvoice::Make(kFirst, M("1"), QString(), QString())}); }),
              S("Identyfikator zbiorczy obejmuje co najmniej 2 faktury - za jedną fakturę podaj w tytule przelewu jej "
                "numer KSeF."));
    // The check runs before any traffic, so a single invoice costs no request.
    EXPECT_TRUE(Fake.Requests().empty());
}

TEST_F(KsefCollectiveTest, KsefRefusalsAreTranslated)
{
    // The answer carries two invoice numbers in its details, and the translated message must name
    // both, in the same order.
    Fake.AddFault("POST", "^/v2/collective-identifiers$",
                  TFakeKsef::TAnswer::Of(400, (S(R"({"exception":{"exceptionDetailList":[{"exceptionCode":71002,)"
                                                 R"("exceptionDescription":"Limit","details":[")") +
                                               kFirst + S(R"(", ")") + kThird + S(R"("]}]}})"))
                                                  .toStdString()),
                  1);
    const QString message = Raised<EKsefCollectiveIdError>([&] {
        NewIds()->Generate({TKsefCollectiveInvoice::Make(kFirst, M("1"), QString(), QString()),
                            TKsefCollectiveInvoice::Make(kThird, M("2"), QString(), QString())});
    });
    EXPECT_EQ(message, S("Faktury ") + kFirst + S(", ") + kThird +
                           S(" są już w największej dopuszczalnej liczbie identyfikatorów zbiorczych (132) - zapłać za "
                             "nie osobnymi przelewami z numerem KSeF w tytule."));

    // One refusal as KSeF reports it, with the expected start of its translation. TranslateError
    // is called directly, without a request.
    struct TCase {
        int Status;
        int Code;
        const char* Details;
        const char* Starts; // empty: no translation
    };
    // A translation needs the right status as well as a known code: 71001 is translated with
    // status 400 but not with 500. Status 403 is enough without a code, and an unknown code such
    // as 99999 gives no translation.
    const std::vector<TCase> cases{
        {400, 71001, "", "Co najmniej jedna faktura nie istnieje w KSeF"},
        {400, 71004, "5260250274-20260105-0A1B2C3D4E5F-01", "Faktury mają różnych sprzedawców - identyfikator "
                                                            "zbiorczy obejmuje faktury jednego sprzedawcy. Inny "
                                                            "sprzedawca: faktura 5260250274-20260105-0A1B2C3D4E5F-01."},
        {400, 21405, "zła kwota", "KSeF odrzucił dane identyfikatora zbiorczego: zła kwota"},
        {403, 0, "", "Brak uprawnienia w KSeF do identyfikatorów zbiorczych"},
        {400, 99999, "", ""},
        {500, 71001, "", ""},
    };
    for (const TCase& c : cases) {
        const EKsefError e(S("KSeF odrzucił żądanie"), c.Status, c.Code, S(c.Details));
        const auto t = TKsefCollectiveIdService::TranslateError(e);
        // An empty expected text means that the function must return no value, so the caller can
        // tell "not translated" from a translated message.
        if (!*c.Starts)
            EXPECT_FALSE(t.has_value()) << c.Code;
        else
            EXPECT_TRUE(t && t->Message().startsWith(S(c.Starts))) << c.Code;
    }
}

TEST_F(KsefCollectiveTest, InvoicesOfAnswersFromTheStoreFirst)
{
    auto ids = NewIds();
    const QString id = ids->Generate({TKsefCollectiveInvoice::Make(kFirst, M("1"), QString(), QString()),
                                      TKsefCollectiveInvoice::Make(kSecond, M("2"), QString(), QString())});
    Fake.ClearRequests();
    // The identifier is found in lower case too, and the invoices come back in the order in which
    // they were generated.
    EXPECT_EQ(ids->InvoicesOf(id.toLower()), (QStringList{kFirst, kSecond}));
    EXPECT_TRUE(Fake.Requests().empty());

    // For this query a 404 means that KSeF knows no such identifier, so the result is an empty
    // list and not an exception.
    Fake.AddFault("POST", "^/v2/collective-identifiers/invoices$", TFakeKsef::TAnswer::Of(404, "{}"), 1);
    EXPECT_TRUE(ids->InvoicesOf(Id("0123456789AB")).isEmpty());
    EXPECT_TRUE(ids->InvoicesOf(S("nie identyfikator")).isEmpty());
}

TEST_F(KsefCollectiveTest, RepositoryRules)
{
    TKsefCollectiveIdRepository repo(&Db.Connection(), CompanyId);
    repo.CreateSchema();
    const QString a = Id("0000000000AA");
    // Builds a row without a description. When `payment` is false the amount and currency carry no
    // meaning, and the repository stores them as NULL.
    const auto entry = [](const QString& id, const QString& number, bool payment, const char* amount,
                          const char* currency) {
        return TKsefCollectiveIdEntry::Make(id, number, true, payment, M(amount), S(currency), QString());
    };
    // Save returns the number of rows it added: two at first, then none for a row that is already
    // there.
    EXPECT_EQ(repo.Save({entry(a, kFirst, true, "1", ""), entry(a, kSecond, false, "0", "")}), 2);
    EXPECT_EQ(repo.Save({entry(a, kFirst, true, "1", "")}), 0);
    // The batch is all or nothing. The third entry is malformed, so the two good ones before it
    // are not kept either. The message shows the identifier in upper case.
    EXPECT_EQ(Raised<EKsefCollectiveIdError>([&] {
                  repo.Save({entry(Id("0000000000BB"), kFirst, false, "0", ""),
                             entry(Id("0000000000BB"), kSecond, false, "0", ""), entry(S("zły"), kThird, false, "0", "")});
              }),
              S("Nieprawidłowy identyfikator zbiorczy KSeF \"ZŁY\" - nie zapisano faktur identyfikatora."));
    EXPECT_TRUE(repo.Entries(Id("0000000000BB")).empty());
    const auto stored = repo.Entries(a);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].CurrencyCode, S("PLN"));
    EXPECT_FALSE(stored[1].HasPayment);
    EXPECT_EQ(vendaro::test::Text(Db.Connection(), S("SELECT COUNT(*) FROM ksef_identyfikator_zbiorczy WHERE waluta IS "
                                                     "NULL AND kwota IS NULL")),
              S("1"));

    struct TCase {
        std::vector<TKsefCollectiveIdEntry> Wanted;
        bool Found;
    };
    // Sets are compared without regard to order, amounts by value ("1.00" equals "1") and a
    // missing currency as PLN. A subset or a superset does not match. The case with kFirst twice
    // has as many entries as the stored set, so comparing counts alone would accept it.
    const std::vector<TCase> cases{
        {{entry({}, kFirst, true, "1", "PLN"), entry({}, kSecond, false, "0", "")}, true},
        {{entry({}, kSecond, false, "0", ""), entry({}, kFirst, true, "1.00", "")}, true},
        {{entry({}, kFirst, true, "1.01", "PLN"), entry({}, kSecond, false, "0", "")}, false},
        {{entry({}, kFirst, true, "1", "EUR"), entry({}, kSecond, false, "0", "")}, false},
        {{entry({}, kFirst, true, "1", "PLN")}, false},
        {{entry({}, kFirst, true, "1", "PLN"), entry({}, kFirst, true, "1", "PLN")}, false},
        {{entry({}, kFirst, true, "1", "PLN"), entry({}, kSecond, false, "0", ""), entry({}, kThird, false, "0", "")},
         false},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(repo.FindUnused(cases[i].Wanted), cases[i].Found ? a : QString()) << i;
    // Nothing in this test has marked the identifier as used, so it is still offered.
    EXPECT_FALSE(repo.IsUsed(a));
    EXPECT_EQ(repo.Unused(), QStringList{a});
}

TEST_F(KsefCollectiveTest, ServiceGatewaySendsAndHandsTheTokensBack)
{
    const IKsefInvoiceGatewayPtr gateway = TKsefServiceInvoiceGateway::Create(Service, CompanyId);
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Faktura><P_2>FV 1</P_2></Faktura>";
    const auto results = gateway->Send({{7, xml, false, QString()}});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].Accepted()) << results[0].Message().toStdString();
    // While the gateway is open the service reports no session for the company. Finish hands it
    // over, so callers must finish the gateway for the service to have the session afterwards.
    EXPECT_FALSE(Service->HasSession(CompanyId));
    gateway->Finish();
    EXPECT_TRUE(Service->HasSession(CompanyId));
    EXPECT_EQ(Raised<EArgumentNilError>([&] { TKsefServiceInvoiceGateway::Create(nullptr, CompanyId); }),
              S("Wysyłka faktur wymaga usługi KSeF."));
}

TEST_F(KsefCollectiveTest, ServiceGatewayStopsWaitingAtTheCancelFlag)
{
    const IKsefInvoiceGatewayPtr gateway = TKsefServiceInvoiceGateway::Create(Service, CompanyId);
    // The invoice stays at status 150, still processing, so the status alone would give the
    // gateway no reason to stop asking.
    Fake.AddFault("GET", "^/v2/sessions/[^/]+/invoices/[^/]+$",
                  TFakeKsef::TAnswer::Of(200, R"({"ordinalNumber":1,"referenceNumber":"x",)"
                                              R"("status":{"code":150,"description":"Trwa przetwarzanie"}})"));
    // The flag is set before the sending starts, and it must survive until the first wait, where
    // it is read.
    Service->Cancel();
    TKsefOutboxPlan plan;
    plan.Invoices.push_back({7, "<?xml version=\"1.0\"?><Faktura><P_2>FV 2</P_2></Faktura>", false, QString()});
    // Cancelling raises nothing here: the invoice comes back as a result whose error text says
    // that the work was interrupted.
    const auto results = TInvoiceKsefOutbox::Execute(plan, *gateway);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].Error, S("Przerwano."));
    // One status round ran before the first wait; no second round.
    EXPECT_EQ(Fake.RequestsTo("GET", "/v2/sessions/").size(), 1u);
}
