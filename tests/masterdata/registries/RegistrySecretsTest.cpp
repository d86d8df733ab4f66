// The CEIDG token and REGON key that the registry service reads: copies of the protected
// program parameters, read again only when their stored forms change.
#include "masterdata/registries/RegistrySecrets.h"

#include "core/db/ProgramParameters.h"
#include "masterdata/registries/OnlineRegistryService.h"
#include "masterdata/settings/ProgramSwitches.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <thread>

using namespace vendaro;

namespace {

TEST(RegistrySecrets, TheServiceReadsCopiesThatFollowTheSavedSettings)
{
    test::TTempDatabase db;
    std::unique_ptr<TProgramParameters> params = test::MigratedProgramParameters(db.Connection());
    auto secrets = std::make_shared<TRegistrySecrets>();
    TOnlineRegistryService service(nullptr, nullptr, nullptr);
    TRegistrySecrets::Attach(service, secrets);

    secrets->Refresh(params.get());
    EXPECT_FALSE(service.CanUseCeidg());

    SaveCeidgToken(params.get(), QStringLiteral("token-1"));
    SaveRegonKey(params.get(), QStringLiteral("klucz-1"));
    EXPECT_FALSE(service.CanUseCeidg()) << "nothing is read until the main thread refreshes";
    secrets->Refresh(params.get());
    EXPECT_EQ(service.CeidgToken(), QStringLiteral("token-1"));
    EXPECT_EQ(service.RegonUserKeySource(), QStringLiteral("klucz-1"));

    // A worker thread reads the copy without touching the connection.
    QString fromWorker;
    std::thread([&] { fromWorker = service.CeidgToken(); }).join();
    EXPECT_EQ(fromWorker, QStringLiteral("token-1"));

    // A stored value that cannot be read leaves an empty copy.
    params->SetString(QStringLiteral("regon_klucz"), QStringLiteral("nie-base64!"));
    secrets->Refresh(params.get());
    EXPECT_EQ(secrets->RegonKey(), QString());
    EXPECT_EQ(secrets->CeidgToken(), QStringLiteral("token-1"));
    secrets->Refresh(nullptr);
    EXPECT_EQ(secrets->CeidgToken(), QString());
}

}  // namespace
