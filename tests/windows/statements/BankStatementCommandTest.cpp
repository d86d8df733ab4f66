// The command "Wyciąg bankowy": its refusals, the window it opens over the
// session's connection (edit right, purchase editor, warnings filter), the PLN
// conversion it gives the white-list check, and the lists read again after a
// change of payments.
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "finance/statements/BankStatementRepository.h"
#include "finance/statements/JdgBankLinks.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/rates/ExchangeRateRepository.h"
#include "masterdata/rates/ExchangeRateService.h"
#include "masterdata/rates/RatesTestSupport.h"
#include "purchases/invoices/Purchase.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "support/TestMainHost.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppMdi.h"
#include "ui/framework/AppModal.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/main/AppAreas.h"
#include "ui/main/MainRegistry.h"
#include "windows/purchases/PurchaseWindows.h"
#include "windows/purchases/PurchasesForm.h"
#include "windows/sales/InvoiceWindowTestSupport.h"
#include "windows/statements/BankStatementCommand.h"
#include "windows/statements/BankStatementForm.h"
#include "windows/statements/BankStatementsArea.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>

namespace vendaro::test {
namespace {

class TStatementHost : public TTestMainHost {
public:
    bool HasCompany() const override { return Company.Id != 0; }
    QString ProviderName() const override { return Provider; }
    QString Provider = QStringLiteral("SQLite");
};

class BankStatementCommandTest : public InvoiceWindowTest {
protected:
    void SetUp() override
    {
        InvoiceWindowTest::SetUp();
        TAppAreas areas;
        RegisterBankStatementsArea(areas);
        areas.RegisterMainWindowParts(Registry);
        SetPurchaseBankWhiteListNote({});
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

    // Runs the command; the window and the dialogs are recorded instead of shown.
    TMainCommandResult Run(const std::function<void(TfrmBankStatement&)>& inWindow = {})
    {
        Shown.clear();
        TAppModalRunnerScope runner([&](QDialog& dialog) {
            if (auto* form = dynamic_cast<TfrmBankStatement*>(&dialog)) {
                Window = form;
                Shown << Format("okno %s, zmiany %s, ostrzeżenia %s, status \"%s\"", form->TitleText(),
                                form->LoadButton()->isEnabled() ? S("tak") : S("nie"),
                                form->WarningsOnlyCheck()->isChecked() ? S("tak") : S("nie"), form->StatusText());
                if (inWindow)
                    inWindow(*form);
            } else if (auto* message = dynamic_cast<TfrmAppDialog*>(&dialog)) {
                Shown << message->Options().EffectiveTitle() + S(": ") + message->Options().Message;
            }
            return int(mrClose);
        });
        return TMainCommandRoad::Run(Host, Registry.Commands, S("BankStatement"));
    }

    TMainRegistry Registry;
    TAppSession Session;
    TStatementHost Host;
    QStringList Shown;
    QPointer<TfrmBankStatement> Window;
};

TEST_F(BankStatementCommandTest, TheCommandAndItsRefusals)
{
    const TMainCommand* command = Registry.Commands.Find(S("BankStatement"));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->Caption, S("Wyciąg bankowy"));
    EXPECT_EQ(command->FunctionCode, S("SETTLEMENTS"));
    EXPECT_EQ(command->Level, upView);
    EXPECT_EQ(command->Icon, aiDownload);
    EXPECT_EQ(command->Hint, S("Wczytanie wyciągu MT940 z banku i rozliczenie wpływów z fakturami sprzedaży, a "
                               "wydatków z fakturami zakupu"));

    const TCompany company = Host.Company;
    Host.Company = TCompany();
    EXPECT_EQ(Run(), crNoCompany);
    EXPECT_EQ(Shown, QStringList{S("Wyciąg bankowy: Wybierz firmę - wyciąg bankowy dotyczy wybranej firmy.")});
    Shown.clear();
    TAppModalRunnerScope runner([this](QDialog& dialog) {
        if (auto* message = dynamic_cast<TfrmAppDialog*>(&dialog))
            Shown << message->Options().EffectiveTitle() + S(": ") + message->Options().Message;
        return int(mrClose);
    });
    ShowBankStatement(Host, true); // the reminder's road has the same refusals
    Host.Company = company;
    Host.Provider = S("Oracle");
    ShowBankStatement(Host, true);
    EXPECT_EQ(Shown, (QStringList{S("Wyciąg bankowy: Wybierz firmę - wyciąg bankowy dotyczy wybranej firmy."),
                                  S("Wyciąg bankowy: Wyciągi bankowe są obsługiwane w bazach SQL Server i SQLite.")}));
}

TEST_F(BankStatementCommandTest, OpensTheWindowOverTheSessionAndFreesIt)
{
    EXPECT_EQ(Run(), crExecuted);
    EXPECT_EQ(Shown, QStringList{S("okno Wyciąg bankowy, zmiany tak, ostrzeżenia nie, status \"\"")});
    EXPECT_TRUE(Window.isNull()) << "the window is freed after it closes";
    EXPECT_TRUE(TableExists(Conn(), S("wyciag_operacja"))) << "the store's schema is ensured";

    // The reminder opens it on the warnings; without the settle right it only shows.
    Host.User.IsAdmin = false;
    Host.User.Permissions.SetPermissions(S("SETTLEMENTS"), {upView});
    Shown.clear();
    TAppModalRunnerScope runner([this](QDialog& dialog) {
        if (auto* form = dynamic_cast<TfrmBankStatement*>(&dialog))
            Shown << Format("zmiany %s, ostrzeżenia %s, status \"%s\"",
                            form->LoadButton()->isEnabled() ? S("tak") : S("nie"),
                            form->WarningsOnlyCheck()->isChecked() ? S("tak") : S("nie"), form->StatusText());
        return int(mrClose);
    });
    ShowBankStatement(Host, true);
    EXPECT_EQ(Shown, QStringList{S("zmiany nie, ostrzeżenia tak, status \"Tylko podgląd - brak uprawnienia do "
                                   "rozliczania wyciągu.\"")});
}

TEST_F(BankStatementCommandTest, TheKpirLinkOnlyWithTheBookAndTheRightToWriteIt)
{
    QList<bool> canLedger;
    const auto record = [&](TfrmBankStatement& form) { canLedger << form.AdviceContext().CanLedger; };
    Run(record);
    TLedgerRepository::Create(&Conn())->CreateSchema();
    Run(record);
    Host.User.IsAdmin = false;
    Host.User.Permissions.SetPermissions(S("SETTLEMENTS"), {upView, upEdit});
    Run(record);
    Host.User.Permissions.SetPermissions(S("LEDGER"), {upView, upAdd});
    Run(record);
    EXPECT_EQ(canLedger, (QList<bool>{false, true, false, true}));
}

// One owner, so the advice offers the ZUS payment.
class TOneOwnerZus : public IBankZusLink {
public:
    QList<int> OwnerIds(int) override { return {1}; }
    QStringList OwnerNames(int) override { return {S("Jan Kowalski")}; }
    TBankZusPayments PaymentsPaidBetween(int, const QDate&, const QDate&) override { return {}; }
    void AddPayment(TBankZusPayment&, const QString&) override {}
    void DeletePayment(int, bool) override {}
};

TEST_F(BankStatementCommandTest, TheZusLinkFromItsSlotWithTheRightToChangeDeclarations)
{
    QList<bool> canZus;
    const auto record = [&](TfrmBankStatement& form) { canZus << form.AdviceContext().CanZus; };
    Run(record);
    int asked = 0;
    SetBankZusLinkFactory([&](TDbConnection&, int companyId) {
        ++asked;
        EXPECT_EQ(companyId, FCompanyId);
        return std::make_shared<TOneOwnerZus>();
    });
    Run(record);
    Host.User.IsAdmin = false;
    Host.User.Permissions.SetPermissions(S("SETTLEMENTS"), {upView, upEdit});
    Run(record);
    Host.User.Permissions.SetPermissions(S("ZUS_DECLARATIONS"), {upView, upEdit});
    Run(record);
    SetBankZusLinkFactory({});
    EXPECT_EQ(canZus, (QList<bool>{false, true, false, true}));
    EXPECT_EQ(asked, 2);
}

TEST_F(BankStatementCommandTest, ChangedPaymentsReadTheOpenPurchaseListAgain)
{
    TPurchaseRepository purchases(Conn(), FCompanyId);
    purchases.CreateSchema();
    auto save = [&](const char* number) {
        TPurchaseInvoice inv = NewPurchaseInvoice(FCompanyId, QDate(2026, 3, 2));
        inv.Number = S(number);
        inv.SupplierName = S("Dostawca");
        inv.Amounts = {NewPurchaseAmount(S("23"), Money::FromInt(100), Money::FromInt(23), false)};
        purchases.Save(inv, S("anna"));
        return inv.Id;
    };
    const int first = save("FZ/1");
    const int second = save("FZ/2");
    TfrmPurchases list;
    list.Initialize(&purchases, Host.Company, S("Admin"), true, {}, {});
    list.LoadItems(second);
    TAppMdi::Register(S("PURCHASES"), &list);
    save("FZ/3");

    Run(); // nothing changed: the list stays as it was
    EXPECT_EQ(GridRowCount(list.View()), 2);
    Run([](TfrmBankStatement& form) { form.SetPaymentsChanged(true); });
    EXPECT_EQ(GridRowCount(list.View()), 3);
    TPurchaseListItem focused;
    ASSERT_TRUE(list.FocusedItem(focused));
    EXPECT_EQ(focused.Id, second) << "the selection stays";
    TAppMdi::Unregister(S("PURCHASES"), &list);
    EXPECT_NE(first, 0);
}

TEST_F(BankStatementCommandTest, PlnConversionAtThePreviousDaysRate)
{
    const TPlnAmountFunc pln = SessionPlnAmount(Host);
    EXPECT_EQ(pln(S("EUR"), QDate(2026, 2, 1), Money::FromInt(100)), Money::FromInt(-1)) << "no rate service";
    TExchangeRateRepository rates(&Session.Database->UniConnection());
    rates.CreateSchema();
    auto service = std::make_shared<TExchangeRateService>(&rates, nullptr);
    TExchangeRate euro = Manual(S("EUR"), QDate(2026, 1, 30), 4.2125);
    service->SaveManualRate(euro);
    Session.Services.Put<TExchangeRateService>(S("Test"), service);
    // 10,00 x 4,2125 = 42,125: to the grosz with halves to even.
    EXPECT_EQ(pln(S("EUR"), QDate(2026, 2, 1), Money::FromInt(10)), Money::Parse(u"42.12"));
    EXPECT_EQ(pln(S("EUR"), QDate(), Money::FromInt(10)), Money::FromInt(-1)) << "a zero date";
    EXPECT_EQ(pln(S("USD"), QDate(2026, 2, 1), Money::FromInt(10)), Money::FromInt(-1)) << "no rate";
}

} // namespace
} // namespace vendaro::test
