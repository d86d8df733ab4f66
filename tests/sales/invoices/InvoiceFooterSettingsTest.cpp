#include "core/db/DbMigrator.h"
#include "core/db/ProgramParameters.h"
#include "sales/invoices/InvoiceTestSupport.h"

namespace vendaro::test {
namespace {

using InvoiceFooterSettingsTest = InvoiceDbTest;

// The start registers the parameters module before any footer is saved.
TEST_F(InvoiceFooterSettingsTest, SavesWhenTheParametersModuleIsRegisteredAlready)
{
    if (!TDbMigrator::Global().HasModule(S("ParametryProgramu")))
        RegisterProgramParametersMigration();
    Repo().SaveFooterSettings({S(" Dziękujemy "), S("Kapitał 5 000 zł")});
    Repo().SaveFooterSettings({S("Drugi zapis"), QString()});
    EXPECT_EQ(Repo().FooterSettings().Text1, S("Drugi zapis"));
    EXPECT_TRUE(Repo().FooterSettings().Text2.isEmpty());
}

} // namespace
} // namespace vendaro::test
