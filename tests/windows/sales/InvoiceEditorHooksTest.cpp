/*
 * Checks that the invoice editor's hooks appear and vanish with the state of the main window's
 * host. The editor parts are registered once in SetUp; after that RefreshAll reads the host's
 * session, company and user rights and fills or empties the providers the editor calls. A test
 * therefore changes the host, refreshes, and only then looks at a provider. The providers are
 * shared by the whole process, so TearDown has to empty them for the next test.
 */
#include "windows/sales/InvoiceEditorHooks.h"

#include "core/db/DbMigrator.h"
#include "finance/transfers/TransferRepository.h"
#include "finance/transfers/TransferService.h"
#include "masterdata/rates/ExchangeRateRepository.h"
#include "sales/invoices/ProjectRevenues.h"
#include "masterdata/rates/ExchangeRateService.h"
#include "support/TestMainHost.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppModal.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRegistry.h"
#include "windows/contractors/ContractorEditorSetup.h"
#include "windows/sales/InvoiceForm.h"
#include "windows/transfers/CompanyAccountsForm.h"

#include <QDialog>

namespace vendaro::test {
namespace {

// Ties HasCompany to Company.Id, so a test opens or closes a company just by setting the id; 0
// means none.
class TCompanyHost : public TTestMainHost {
public:
    bool HasCompany() const override { return Company.Id != 0; }
};

class InvoiceEditorHooks : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        FRates = std::make_unique<TExchangeRateRepository>(&FDb.Connection());
        FRates->CreateSchema();
        TNbpTable table;
        table.TableNo = QStringLiteral("044/A/NBP/2026");
        // The only table in the database, dated the day before the invoice day used in the tests.
        table.EffectiveDate = QDate(2026, 3, 4);
        TExchangeRate euro;
        euro.CurrencyCode = QStringLiteral("EUR");
        euro.RateDate = table.EffectiveDate;
        euro.Rate = 4.2875;
        euro.TableNo = table.TableNo;
        table.Rates.push_back(euro);
        FRates->SaveNbpTables({table});
        Session.Services.Put<TExchangeRateService>(QStringLiteral("Test"),
                                                   std::make_shared<TExchangeRateService>(FRates.get(), nullptr));
        // Registration takes two steps: the editor parts go into the areas, and the areas then
        // pass their hooks to FRegistry.
        TAppAreas areas;
        RegisterInvoiceEditorParts(areas);
        areas.RegisterMainWindowParts(FRegistry);
    }
    void TearDown() override
    {
        FRegistry.Hooks.ClearAll();
        ClearProvider<ContractorCreatorProvider>();
        // The service holds a raw pointer to FRates, so it leaves the session while the repository
        // still exists.
        Session.Services.Remove<TExchangeRateService>();
        TWindowTest::TearDown();
    }

    // Declared before its users: members are destroyed in reverse order, so the repository and the
    // session go before the database.
    TTempDatabase FDb;
    std::unique_ptr<TExchangeRateRepository> FRates;
    TAppSession Session;
    TMainRegistry FRegistry;
    TCompanyHost Host;
};

TEST_F(InvoiceEditorHooks, TheRateLookupAsksTheSessionsRateServiceForTheLastTableBeforeTheDay)
{
    FRegistry.Hooks.RefreshAll(Host);
    EXPECT_FALSE(Provider<InvoiceRateLookupProvider>()) << "no session bound";
    Host.BoundSession = &Session;
    FRegistry.Hooks.RefreshAll(Host);
    ASSERT_TRUE(Provider<InvoiceRateLookupProvider>());
    TInvoiceRate rate;
    QString error;
    ASSERT_TRUE(Provider<InvoiceRateLookupProvider>()(QStringLiteral("EUR"), QDate(2026, 3, 5), rate, error))
        << error.toStdString();
    EXPECT_EQ(rate.Rate, 4.2875);
    EXPECT_EQ(rate.RateDate, QDate(2026, 3, 4));
    EXPECT_EQ(rate.TableNo, QStringLiteral("044/A/NBP/2026"));
    // The table must be older than the day asked for. 5 March finds the table of 4 March, but 4
    // March finds none and gets an error text.
    EXPECT_FALSE(Provider<InvoiceRateLookupProvider>()(QStringLiteral("EUR"), QDate(2026, 3, 4), rate, error));
    EXPECT_FALSE(error.isEmpty());
    FRegistry.Hooks.ClearAll();
    EXPECT_FALSE(Provider<InvoiceRateLookupProvider>());
}

TEST_F(InvoiceEditorHooks, AContractorIsCreatedFromTheEditorOnlyWithTheRightToAddContractors)
{
    Host.Company.Id = 3;
    Host.User.IsAdmin = false;
    FRegistry.Hooks.RefreshAll(Host);
    EXPECT_FALSE(Provider<ContractorCreateHookProvider>());
    Host.User.Permissions.SetPermissions(QStringLiteral("CONTRACTORS"), {upView, upAdd});
    FRegistry.Hooks.RefreshAll(Host);
    ASSERT_TRUE(Provider<ContractorCreateHookProvider>());
    TContractor contractor;
    EXPECT_FALSE(Provider<ContractorCreateHookProvider>()(contractor)) << "no contractor card yet";
    // No refresh follows: the hook looks the creator up when it is called, so a contractor card
    // registered later works at once.
    FillProvider<ContractorCreatorProvider>([](TContractor& c) {
        c.Id = 41;
        return true;
    });
    EXPECT_TRUE(Provider<ContractorCreateHookProvider>()(contractor));
    EXPECT_EQ(contractor.Id, 41);
    // The right to add is still there; losing the company alone is enough to remove the hook.
    Host.Company.Id = 0;
    FRegistry.Hooks.RefreshAll(Host);
    EXPECT_FALSE(Provider<ContractorCreateHookProvider>());
}

TEST_F(InvoiceEditorHooks, CompanyAccountsOpenTheTransfersWindowWhileTheSessionHasTransfers)
{
    Host.Company.Id = 3;
    Host.User.IsAdmin = false;
    Host.BoundSession = &Session;
    FRegistry.Hooks.RefreshAll(Host);
    EXPECT_FALSE(Provider<CompanyAccountsEditProvider>()) << "no transfer service in the session";

    TTransferRepository repository(FDb.Connection());
    repository.CreateSchema();
    Session.Services.Put<TTransferService>(QStringLiteral("Test"),
                                           std::make_shared<TTransferService>(&repository, nullptr));
    Host.User.Permissions.SetPermissions(QStringLiteral("INVOICES"), {upView, upAdd});
    FRegistry.Hooks.RefreshAll(Host);
    ASSERT_TRUE(Provider<CompanyAccountsEditProvider>());

    QString caption;
    // Stays false unless the dialog that opens really is the accounts form.
    bool editable = false;
    {
        // Takes the place of the modal loop while in scope: it inspects the dialog and returns at
        // once, so the test does not wait for a user.
        TAppModalRunnerScope scope([&](QDialog& dialog) {
            caption = dialog.windowTitle();
            if (auto* form = dynamic_cast<TfrmCompanyAccounts*>(&dialog))
                editable = form->CanEdit();
            return int(QDialog::Rejected);
        });
        Provider<CompanyAccountsEditProvider>()(3, QStringLiteral("Drukarnia Lis"));
    }
    EXPECT_TRUE(caption.contains(QStringLiteral("Rachunki"))) << caption.toStdString();
    EXPECT_TRUE(editable) << "who issues invoices keeps the seller's accounts";

    Host.Company.Id = 0;
    FRegistry.Hooks.RefreshAll(Host);
    EXPECT_FALSE(Provider<CompanyAccountsEditProvider>());
    // The service points to the local repository, which ends with this test, while the session
    // lives on until the fixture is destroyed.
    Session.Services.Remove<TTransferService>();
}

TEST_F(InvoiceEditorHooks, TheProjectLinksTableComesWithTheStartUpMigration)
{
    EXPECT_TRUE(TDbMigrator::Global().HasModule(kInvoiceProjectsMigrationModule));
    // A deferred module would also pass the check above; this one ties it to start-up.
    EXPECT_FALSE(TDbMigrator::Global().IsDeferred(kInvoiceProjectsMigrationModule));
}

} // namespace
} // namespace vendaro::test
