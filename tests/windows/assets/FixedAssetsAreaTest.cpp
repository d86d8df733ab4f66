/*
 * Checks how the services of a session reach the fixed asset repository. The same repository is
 * configured twice, first from an empty session and then from one holding a schema store and
 * exchange rates, so the second call must replace what the first one left.
 */
#include "windows/assets/FixedAssetsArea.h"

#include "assets/FixedAssetRepository.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "masterdata/rates/ExchangeRateRepository.h"
#include "platform/db/DbConnection.h"
#include "support/TestSupport.h"
#include "ui/main/AppSession.h"

#include <gtest/gtest.h>

namespace vendaro::test {

TEST(FixedAssetsArea, TheStoreTakesTheSessionsSchemasAndRates)
{
    TTempDatabase db;
    TFixedAssetRepository repo(&db.Connection(), std::make_shared<TNoFixedAssetCompanyData>());

    // Without the services: no schema store, a limit of 0 (never refusing).
    TAppSession empty;
    ConfigureFixedAssetRepository(empty, repo);
    EXPECT_EQ(repo.Schemas(), nullptr);
    ASSERT_TRUE(bool(repo.DeMinimisLimitFunc()));
    EXPECT_EQ(repo.DeMinimisLimitFunc()(2025), Money());

    TAppSession session;
    auto schemas = std::make_shared<TXmlSchemaRepository>(&db.Connection());
    auto rates = std::make_shared<TExchangeRateRepository>(&db.Connection());
    rates->CreateSchema();
    // The table has to exist before this insert, hence CreateSchema above. The row is dated 1
    // October 2024 and the limit is asked for 2025: the rate of 4.3123 leads to 216000.
    db.Connection().ExecDirect(QStringLiteral(
        "INSERT INTO kurs_waluty (waluta, data_kursu, kurs, numer_tabeli, zrodlo, data_wprowadzenia) VALUES ('EUR', "
        "'2024-10-01 00:00:00.000', 4.3123, '190/A/NBP/2024', 1, '2024-10-01 12:00:00.000')"));
    session.Services.Put(QStringLiteral("Schemas"), schemas);
    session.Services.Put(QStringLiteral("ExchangeRates"), rates);
    ConfigureFixedAssetRepository(session, repo);
    EXPECT_EQ(repo.Schemas(), schemas.get());
    EXPECT_EQ(repo.DeMinimisLimitFunc()(2025), Money::FromInt(216000));
    session.Clear();
}

} // namespace vendaro::test
