// The command "Należności i zobowiązania" over the session's connection: the
// window gets the company's register of demands and notes with its schema
// brought up to date, the euro rate of the session's rate service and the
// company's bank account of a currency.
#include "core/db/Database.h"
#include "finance/debts/DebtLetterRepository.h"
#include "finance/transfers/TransferRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/rates/ExchangeRateService.h"
#include "support/TestMainHost.h"
#include "ui/main/AppAreas.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRegistry.h"
#include "windows/sales/InvoiceWindowTestSupport.h"
#include "windows/settlements/SettlementsArea.h"
#include "windows/settlements/SettlementsForm.h"

namespace vendaro::test {
namespace {

class TCompanyHost : public TTestMainHost {
public:
    bool HasCompany() const override { return Company.Id != 0; }
};

class SettlementsAreaTest : public InvoiceWindowTest {
protected:
    void SetUp() override
    {
        InvoiceWindowTest::SetUp();
        TAppAreas areas;
        RegisterSettlementsArea(areas);
        areas.RegisterMainWindowParts(Registry);
        ASSERT_TRUE(ConnectSession(Session));
        Host.Company = TCompanyRepository(Conn()).Load(FCompanyId);
        Host.BoundSession = &Session;
    }
    void TearDown() override
    {
        Session.Services.Remove<TExchangeRateService>();
        Session.Database.reset();
        InvoiceWindowTest::TearDown();
    }
    std::unique_ptr<TfrmSettlements> OpenWindow()
    {
        const TMainCommand* command = Registry.Commands.Find(S("Settlements"));
        if (!command)
            return nullptr;
        TMainCommandContext context{Host, *command, true};
        return std::unique_ptr<TfrmSettlements>(qobject_cast<TfrmSettlements*>(command->CreateWindow(context)));
    }

    TMainRegistry Registry;
    TCompanyHost Host;
    TAppSession Session;
};

TEST_F(SettlementsAreaTest, TheWindowGetsTheRegisterTheEuroRateAndTheAccount)
{
    TTransferRepository transfers(Conn());
    transfers.CreateSchema();
    TCompanyBankAccount account = TCompanyBankAccount::MakeNew(FCompanyId);
    account.AccountNumber = S("61109010140000071219812874");
    account.CurrencyCode = S("PLN");
    transfers.SaveAccount(account);

    std::unique_ptr<TfrmSettlements> form = OpenWindow();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->DebtLetters, nullptr);
    EXPECT_EQ(form->DebtLetters->CompanyId(), FCompanyId);
    EXPECT_EQ(form->DebtLetters->NextNumber(dlkPaymentDemand, 2026), S("WZ/1/2026"));
    EXPECT_NE(form->InterestRates, nullptr);
    ASSERT_TRUE(bool(form->CreditorAccount));
    EXPECT_EQ(form->CreditorAccount(S("PLN")), S("61109010140000071219812874"));
    EXPECT_EQ(form->CreditorAccount(S("EUR")), QString());

    // The euro rate: none without the session's rate service, then the last table before the day.
    ASSERT_TRUE(bool(form->EurRate));
    double rate = 1;
    QDate rateDate = QDate(2000, 1, 1);
    QString error = S("x");
    EXPECT_FALSE(form->EurRate(QDate(2026, 2, 1), rate, rateDate, error));
    EXPECT_EQ(rate, 0);
    EXPECT_FALSE(rateDate.isValid());
    TExchangeRateRepository rates(&Session.Database->UniConnection());
    rates.CreateSchema();
    TNbpTable table;
    table.TableNo = S("020/A/NBP/2026");
    table.EffectiveDate = QDate(2026, 1, 30);
    TExchangeRate euro;
    euro.CurrencyCode = S("EUR");
    euro.RateDate = table.EffectiveDate;
    euro.Rate = 4.2131;
    euro.TableNo = table.TableNo;
    table.Rates.push_back(euro);
    rates.SaveNbpTables({table});
    Session.Services.Put<TExchangeRateService>(S("Test"), std::make_shared<TExchangeRateService>(&rates, nullptr));
    ASSERT_TRUE(form->EurRate(QDate(2026, 2, 1), rate, rateDate, error)) << error.toStdString();
    EXPECT_EQ(rate, 4.2131);
    EXPECT_EQ(rateDate, QDate(2026, 1, 30));
    // A day whose table is not stored (and cannot be downloaded) gives the service's reason.
    EXPECT_FALSE(form->EurRate(QDate(2026, 1, 30), rate, rateDate, error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
} // namespace vendaro::test
