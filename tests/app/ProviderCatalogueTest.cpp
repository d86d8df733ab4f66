// The program's areas started on a fresh database, with a main window on a
// company: every provider that is still empty is listed here with the module
// that will fill it. A module that fills one, or an area that adds one, shows
// up as a change of this list.
#include "app/AppModules.h"
#include "app/AppTestSupport.h"
#include "app/mainwindow/MainForm.h"
#include "app/VendaroApp.h"
#include "core/db/Database.h"
#include "core/Providers.h"
#include "core/users/UserRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "ui/main/AppSession.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <map>

namespace vendaro::test {

namespace {

// Each provider still empty after the start, with the module that will fill it.
const std::map<QString, QString>& ExpectedEmpty()
{
    // Built on the first call and shared by reference afterwards. Being a std::map, it drops a
    // name entered twice without a word and keeps the first entry. The second text takes no part
    // in the comparison; it only names the expected filler in a failure message.
    static const std::map<QString, QString> expected{
        // sales invoices
        {QStringLiteral("InvoiceStateHook"), QStringLiteral("filled by the stock invoicing module")},
        {QStringLiteral("InvoiceIssuedHook"), QStringLiteral("filled by the contractor checks of documents")},
        {QStringLiteral("InvoiceProjectLinks"), QStringLiteral("filled by the projects module")},
        {QStringLiteral("ProjectChoices"), QStringLiteral("filled by the projects module")},
        {QStringLiteral("SeriesProductLookup"), QStringLiteral("filled by the stock invoicing module")},
        {QStringLiteral("InvoiceProductLookup"), QStringLiteral("filled by the stock invoicing module")},
        {QStringLiteral("InvoiceBuyerLookup"), QStringLiteral("filled by the stock invoicing module")},
        // purchases
        {QStringLiteral("ProjectCostChoices"), QStringLiteral("filled by the projects module")},
        {QStringLiteral("ProjectReinvoice"), QStringLiteral("filled by the projects module")},
        {QStringLiteral("PurchaseSavedHook"), QStringLiteral("filled by the contractor checks of documents")},
        {QStringLiteral("PurchaseAccounts"), QStringLiteral("filled by the full accounting module")},
        {QStringLiteral("PurchaseCorrectionHooks"), QStringLiteral("filled by the purchase corrections module")},
        // the VAT register
        {QStringLiteral("VatFiscalReports"), QStringLiteral("filled by the fiscal cash register module")},
        {QStringLiteral("VatExemptionFiscalSales"), QStringLiteral("filled by the fiscal cash register module")},
        {QStringLiteral("VatExemptionOtherSales"), QStringLiteral("filled by the sales without invoice module")},
        // contractors
        {QStringLiteral("InvoiceBankAccounts"), QStringLiteral("filled by the e-invoice inbox")},
        {QStringLiteral("ContractorEInvoices"), QStringLiteral("filled by the EU e-invoices module")},
        // the window framework
        {QStringLiteral("AppDocumentScans"), QStringLiteral("filled by the documents and OCR module")},
        // fixed assets
        {QStringLiteral("FixedAssetCompanyData"),
         QStringLiteral("filled by the simplified-books link of the fixed-asset register")},
        {QStringLiteral("FixedAssetSaleInvoicing"), QStringLiteral("filled by the invoicing of asset sales")},
        {QStringLiteral("DeMinimisHolidayImport"), QStringLiteral("filled by the owners' ZUS declarations module")},
        // the feeds of the KPiR
        {QStringLiteral("LedgerAssetsFeed"), QStringLiteral("filled by the fixed-asset register")},
        {QStringLiteral("LedgerFiscalFeed"), QStringLiteral("filled by the fiscal cash register module")},
        {QStringLiteral("LedgerContractsFeed"), QStringLiteral("filled by the civil-law contracts module")},
        {QStringLiteral("CashContractPersons"), QStringLiteral("filled by the civil-law contracts module")},
        {QStringLiteral("LedgerPayrollFeed"), QStringLiteral("filled by the payroll module")},
        {QStringLiteral("LedgerOwnerZusFeed"), QStringLiteral("filled by the owners' ZUS declarations module")},
        {QStringLiteral("LedgerTripsFeed"), QStringLiteral("filled by the business trips module")},
        // the windows the KPiR window opens for later modules
        {QStringLiteral("LedgerDepreciationWindows"), QStringLiteral("filled by the fixed-asset register")},
        {QStringLiteral("LedgerAssetDisposalViewer"), QStringLiteral("filled by the fixed-asset register")},
        {QStringLiteral("LedgerFiscalReportViewer"), QStringLiteral("filled by the fiscal cash register module")},
        {QStringLiteral("LedgerZusPaymentViewer"), QStringLiteral("filled by the owners' ZUS declarations module")},
        // PIT
        {QStringLiteral("PitResearchService"), QStringLiteral("filled by the research relief and IP Box module")},
        // settlements
        {QStringLiteral("SettlementSource"), QStringLiteral("filled by the full accounting link of the books")},
        {QStringLiteral("SettlementSurplusSource"),
         QStringLiteral("filled by the simplified-books link of the bank statements")},
        // bank statements
        {QStringLiteral("BankZusLink"), QStringLiteral("filled by the owners' ZUS declarations module")},
    };
    return expected;
}

// Session and window are members, not locals of the test, so that TearDown also takes them apart
// when an assertion leaves the test half way.
class ProviderCatalogue : public TAppTest {
protected:
    // The window goes first because it was initialized with this session, then the session, then
    // what the base class set up. When the test has already reset Main, the first step does
    // nothing.
    void TearDown() override
    {
        Main.reset();
        TVendaroApp::FreeSession(Session);
        TAppTest::TearDown();
    }

    // Declared before Main on purpose: members are destroyed in reverse order, so the window would
    // still go before the session it uses.
    TAppSession Session;
    std::unique_ptr<TfrmMain> Main;
};

TEST_F(ProviderCatalogue, OnlyTheProvidersOfModulesStillToComeAreEmpty)
{
    // The catalogue is one object for the whole process. Without this, a provider filled by an
    // earlier test would be absent from the empty names and the comparison below would depend on
    // the test order.
    TProviderCatalogue::Global().ClearAll();
    RegisterAppModules();
    ConnectSession(Session);
    bool adminCreated = false;
    QString error;
    ASSERT_TRUE(TVendaroApp::PrepareDatabase(Session, adminCreated, error)) << error.toStdString();
    ChooseCompanyAsAdmin(Session);
    // An ASSERT inside a called helper only returns from that helper. This check stops the test
    // itself, so no window is built on a session without a company.
    if (HasFatalFailure())
        return;
    TVendaroApp::BindWindowScale(Session);
    // The window comes before the catalogue is read, because it fills providers for its session
    // too. It needs the prepared database and the chosen company from the steps above.
    Main = std::make_unique<TfrmMain>();
    Main->Initialize(Session);
    QCoreApplication::processEvents();

    QStringList expected;
    for (const auto& [name, filler] : ExpectedEmpty())
        expected << name;
    // Both lists are sorted the same way, so the comparison does not depend on the order in which
    // the areas declared their providers.
    expected.sort();
    QStringList empty = TProviderCatalogue::Global().EmptyNames();
    // (The catalogue's own test leaves its example behind when run in this process.)
    empty.removeAll(QStringLiteral("TestAnswer"));
    empty.sort();
    // Fails in both directions. If a module starts to fill ProjectChoices, the expected list is
    // one name longer until its row is removed; if an area declares a new provider and leaves it
    // empty, the found list is one name longer until a row is added.
    EXPECT_EQ(empty, expected);
    for (const QString& name : empty)
        EXPECT_TRUE(ExpectedEmpty().count(name)) << name.toStdString() << " is empty and nobody is named to fill it";
    // A name missing from the empty ones may be filled or not declared at all. IsKnown tells the
    // two apart, so a renamed provider is reported as such with its row.
    for (const auto& [name, filler] : ExpectedEmpty())
        EXPECT_TRUE(TProviderCatalogue::Global().IsKnown(name))
            << name.toStdString() << " (" << filler.toStdString() << ") is no longer declared by any area";

    // The stocktaking sheets reach the session's products while the window lives.
    EXPECT_TRUE(TProviderCatalogue::Global().IsFilled(QStringLiteral("InventoryStockSource")));

    // Closing the main window empties what it filled for its session.
    Main.reset();
    // Read while Session is still alive, so it is the end of the window that empties these slots
    // and not the freeing of the session.
    EXPECT_FALSE(TProviderCatalogue::Global().IsFilled(QStringLiteral("InventoryStockSource")));
    EXPECT_FALSE(TProviderCatalogue::Global().IsFilled(QStringLiteral("ContractorChangeUser")));
    EXPECT_FALSE(TProviderCatalogue::Global().IsFilled(QStringLiteral("CompanyAccountsEdit")));
}

using Answer = TProviderKey<std::function<int()>, "TestAnswer">;
using SameNameOtherType = TProviderKey<std::shared_ptr<int>, "TestAnswer">;

// Walks one provider through its states: declared but empty, filled, emptied again, and finally
// its name claimed with another type.
TEST(Providers, AreTypedNamedAndTestedForEmpty)
{
    DeclareProvider<Answer>();
    EXPECT_TRUE(TProviderCatalogue::Global().IsKnown(QStringLiteral("TestAnswer")));
    EXPECT_TRUE(TProviderCatalogue::Global().EmptyNames().contains(QStringLiteral("TestAnswer")));
    EXPECT_FALSE(Provider<Answer>());
    FillProvider<Answer>([] { return 42; });
    ASSERT_TRUE(Provider<Answer>());
    // The first pair of parentheses fetches the stored function, the second calls it, which gives
    // 42.
    EXPECT_EQ(Provider<Answer>()(), 42);
    EXPECT_FALSE(TProviderCatalogue::Global().EmptyNames().contains(QStringLiteral("TestAnswer")));
    // Clearing removes the value but not the declaration, which is why the catalogue test above
    // has to take TestAnswer out of its list.
    ClearProvider<Answer>();
    EXPECT_FALSE(Provider<Answer>());
    try {
        DeclareProvider<SameNameOtherType>();
        // Reached only when the declaration did not throw. The name is the same but the key holds
        // a shared_ptr instead of a function, and one name may stand for one type only.
        ADD_FAILURE() << "a name taken by another type";
    } catch (const EArgumentError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Dostawca „TestAnswer” jest już zarejestrowany z innym typem."));
    }
}

} // namespace

} // namespace vendaro::test
