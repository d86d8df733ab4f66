// The stock area brings "Towary", the session's product repository and the
// contractor window's price lists of the chosen company.
#include "windows/stock/StockArea.h"

#include "core/db/DbMigrator.h"
#include "platform/db/DbQuery.h"
#include "stock/pricelists/ContractorPriceLists.h"
#include "stock/products/ProductRepository.h"
#include "support/TestMainHost.h"
#include "support/TestSupport.h"
#include "ui/main/AppAreas.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRegistry.h"
#include "windows/contractors/ContractorFormHooks.h"

#include <gtest/gtest.h>

namespace vendaro {

namespace {

// Registers the stock area, prepares a session against a temporary database, then refreshes the
// main window hooks while the host's company and user change. The contractor window's price lists
// are read back through a global provider, which must follow the host after each refresh. The host
// here counts a company as chosen when its id is not zero.
class TCompanyHost : public test::TTestMainHost {
public:
    bool HasCompany() const override { return Company.Id != 0; }
};

TEST(StockArea, PreparesAndFreesTheSessionsProductRepository)
{
    TAppAreas areas;
    RegisterStockArea(areas);
    EXPECT_TRUE(TDbMigrator::Global().HasModule(QStringLiteral("Towary")));
    EXPECT_TRUE(areas.Session.Has(QStringLiteral("Products")));

    test::TTempDatabase db;
    TAppSession session;
    TSessionPrepareContext context{session, db.Connection()};
    QString error;
    // Preparing creates the repository and its schema, so the checks below make sense only if it
    // succeeds.
    ASSERT_TRUE(areas.Session.Prepare(context, error)) << error.toStdString();
    ASSERT_TRUE(session.Service<TProductRepository>());
    EXPECT_TRUE(session.Service<TProductRepository>()->SchemaExists());
    session.FreeServices();
    EXPECT_FALSE(session.Service<TProductRepository>());
}

TEST(StockArea, EachRefreshPutsTheChosenCompanysPriceListsIntoTheContractorWindow)
{
    TAppAreas areas;
    RegisterStockArea(areas);
    TMainRegistry registry;
    areas.RegisterMainWindowParts(registry);

    test::TTempDatabase db;
    TAppSession session;
    TSessionPrepareContext context{session, db.Connection()};
    QString error;
    ASSERT_TRUE(areas.Session.Prepare(context, error)) << error.toStdString();
    // The insert names no id, while the host later chooses company 1, so the two match only if
    // this is the table's first row.
    TDbQuery(db.Connection(), QStringLiteral("INSERT INTO firma (nazwa_skrocona, nazwa, nip) "
                                             "VALUES ('Firma', 'Firma', '5260250274')"))
        .ExecSQL();

    TCompanyHost host;
    // The host keeps a plain pointer, so the session is declared first and outlives it.
    host.BoundSession = &session;
    registry.Hooks.RefreshAll(host);
    EXPECT_FALSE(Provider<ContractorPriceListsProvider>()) << "no company chosen";

    host.Company.Id = 1;
    registry.Hooks.RefreshAll(host);
    auto lists = std::dynamic_pointer_cast<TContractorPriceLists>(Provider<ContractorPriceListsProvider>());
    ASSERT_TRUE(lists);
    EXPECT_EQ(lists->CompanyId(), 1);
    EXPECT_TRUE(lists->CanEdit()); // the administrator holds every right

    // A changed right shows only after the next refresh, and the provider is fetched again instead
    // of reusing the earlier pointer.
    host.User.IsAdmin = false; // no right to edit stock
    registry.Hooks.RefreshAll(host);
    ASSERT_TRUE(Provider<ContractorPriceListsProvider>());
    EXPECT_FALSE(Provider<ContractorPriceListsProvider>()->CanEdit());

    host.Company.Id = 0;
    registry.Hooks.RefreshAll(host);
    EXPECT_FALSE(Provider<ContractorPriceListsProvider>());

    // The company is chosen again so that a provider is in place before clearing; otherwise the
    // last check would pass without ClearAll doing anything.
    host.Company.Id = 1;
    registry.Hooks.RefreshAll(host);
    registry.Hooks.ClearAll();
    EXPECT_FALSE(Provider<ContractorPriceListsProvider>());
}

} // namespace

} // namespace vendaro
