/*
 * Checks that registering the sales area puts the invoice module into the global migrator, not
 * deferred, and that migrating a new temporary database then creates the invoice tables.
 */
#include "core/db/DbMigrator.h"
#include "sales/invoices/InvoiceSchema.h"
#include "support/TestSupport.h"
#include "windows/sales/SalesArea.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

TEST(SalesArea, RegistersTheInvoiceModuleForTheStartUpMigration)
{
    TAppAreas areas;
    // Must come before Migrate, which works from the registered modules.
    RegisterSalesArea(areas);
    EXPECT_TRUE(TDbMigrator::Global().HasModule(kInvoicesMigrationModule));
    EXPECT_FALSE(TDbMigrator::Global().IsDeferred(kInvoicesMigrationModule));
    TTempDatabase db;
    QString error;
    ASSERT_TRUE(TDbMigrator::Global().Migrate(db.Connection(), error)) << error.toStdString();
    EXPECT_EQ(TDbMigrator::Global().CurrentVersion(db.Connection(), kInvoicesMigrationModule), 13);
    EXPECT_TRUE(InvoiceTablesExist(db.Connection()));
}

} // namespace
} // namespace vendaro::test
