// The proportion and exemption windows of the VAT register, and the main
// window's VAT parts: the proportion window's years, its suggestion from the
// register and the annual correction; the exemption window's year, invoice
// view and print; the limit's status text and reminder and the invoice
// defaults of an exempt seller filled through the main window's hook.
#include "core/print/PrintDocument.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "support/TestMainHost.h"
#include "tax/vatregister/JdgVatCompanyData.h"
#include "tax/vatregister/VatCompanyData.h"
#include "tax/vatregister/VatRegisterRepository.h"
#include "tax/vatregister/VatSalesTestSupport.h"
#include "ui/framework/AppModal.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/main/MainRegistry.h"
#include "windows/sales/InvoiceForm.h"
#include "windows/sales/InvoiceWindowTestSupport.h"
#include "windows/vatregister/VatExemptionForm.h"
#include "windows/vatregister/VatProportionForm.h"
#include "windows/vatregister/VatRegisterCommands.h"

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace vendaro::test {
namespace {

// Says that a company is open whatever the host holds; the company itself is set through
// host.Company.
class TCompanyHost : public TTestMainHost {
public:
    bool HasCompany() const override { return true; }
};

// Both repositories work on the invoice fixture's connection, so invoices added with AddSale and
// register entries share one database.
class VatProportionWindowsTest : public InvoiceWindowTest {
protected:
    void SetUp() override
    {
        InvoiceWindowTest::SetUp();
        // Fixes today at 5 October 2026. The main window's status and reminder are given no date,
        // so their year 2026 has to come from the clock.
        Clock::SetFixed(QDateTime(QDate(2026, 10, 5), QTime(9, 0)));
        RegisterVatCompanyData([](TDbConnection& c) { return std::make_shared<TJdgVatCompanyData>(c); });
        Register = std::make_unique<TVatRegisterRepository>(&Conn());
        Register->CreateSchema();
        Proportions = std::make_unique<TVatProportionRepository>(&Conn());
        Proportions->CreateSchema();
    }
    void TearDown() override
    {
        UnregisterVatCompanyData();
        Register.reset();
        InvoiceWindowTest::TearDown();
    }
    // Makes the company exempt from 1 January 2026. It must run before the exemption summary or
    // the main window's state is read.
    void Exempt()
    {
        TTaxSettingsRepository settings(&Conn());
        settings.CreateSchema();
        TVatSettings v = NewVatSettings(FCompanyId, QDate(2026, 1, 1));
        v.Status = vpsExemptSubjective;
        v.TaxOfficeCode = S("1471");
        settings.SaveVat(v, NewTaxContext(QDateTime(QDate(2026, 1, 1), QTime(9, 0))));
    }

    std::unique_ptr<TVatRegisterRepository> Register;
    std::unique_ptr<TVatProportionRepository> Proportions;
};

TEST_F(VatProportionWindowsTest, TheProportionWindowSuggestsSavesAndCorrects)
{
    TVatRegisterEntry sale = NewVatRegisterEntry(FCompanyId, vrkSales, 2025, 5);
    sale.DocumentNumber = S("FV/1");
    sale.IssueDate = QDate(2025, 5, 5);
    sale.CounterpartyName = S("Odbiorca");
    // 7201 taxed and 2799 exempt make 10000, a share of 72.01%, which is rounded up to 73.
    sale.Amounts.SetValue(jf19, M("7201"));
    sale.Amounts.SetValue(jf10, M("2799"));
    Register->Save(sale);
    TVatRegisterEntry purchase = NewVatRegisterEntry(FCompanyId, vrkPurchase, 2025, 6);
    purchase.DocumentNumber = S("FZ/1");
    purchase.IssueDate = QDate(2025, 6, 5);
    purchase.CounterpartyName = S("Dostawca");
    // Of 1000 of input tax 60% was deducted, the 600 in jf43. The annual correction later starts
    // from these two values.
    purchase.ProportionVat = M("1000");
    purchase.Proportion = 60;
    purchase.Amounts.SetValue(jf43, M("600"));
    Register->Save(purchase);

    TfrmVatProportion form(nullptr, Proportions.get(), Register.get(), FCompany, S("anna"), true);
    form.LoadProportions(2025);
    EXPECT_EQ(form.YearEdit()->value(), 2025);
    // -1 stands for a final percent not yet set; 0 would be a real percent.
    EXPECT_EQ(form.FinalEdit()->value(), -1);
    ASSERT_TRUE(form.ComputeFromRegister());
    EXPECT_EQ(form.FinalEdit()->value(), 73);
    EXPECT_TRUE(form.SuggestionLabel()->text().contains(S("72,01%")));
    // The preliminary percent matches the 60 used on the purchase; the correction is the distance
    // from it to the final 73.
    form.PreliminaryEdit()->setValue(60);
    ASSERT_TRUE(form.SaveYear());
    EXPECT_EQ(Proportions->FinalFor(FCompanyId, 2025), 73);
    EXPECT_EQ(form.Proportions().size(), 1);
    // The turnover behind the percent is stored with it, not just the rounded result.
    EXPECT_EQ(form.Proportions()[0].FinalTaxed, M("7201"));
    EXPECT_TRUE(form.CorrectionButton()->isEnabled());
    SaveSnapshot(&form, S("vat_proportion"));
    ASSERT_TRUE(form.AddAnnualCorrection());
    // 1000 × (73 - 60)% = 130.00, entered in January of the following year.
    EXPECT_EQ(form.StatusText(), S("Dodano do ewidencji zakupu za 01.2026 korektę roczną: K_45 130,00 zł."));
    // A second correction for the same year is refused, so the 130.00 cannot be deducted twice.
    EXPECT_FALSE(form.AddAnnualCorrection());
    EXPECT_TRUE(form.StatusIsError());
    // The next year starts from this year's final percent.
    form.YearEdit()->setValue(2026);
    EXPECT_EQ(form.PreliminaryEdit()->value(), 73);

    // Opened without a register and with the last argument false: neither saving nor computing is
    // offered.
    TfrmVatProportion readOnly(nullptr, Proportions.get(), nullptr, FCompany, S("jan"), false);
    readOnly.LoadProportions(2025);
    EXPECT_FALSE(readOnly.SaveButton()->isEnabled());
    EXPECT_FALSE(readOnly.ComputeButton()->isEnabled());
}

TEST_F(VatProportionWindowsTest, TheExemptionWindowShowsTheYearAndPrintsTheDailyRecord)
{
    Exempt();
    const int id = AddSale(Conn(), FCompanyId, {.Number = "FV/1", .Issue = QDate(2026, 3, 2), .Summary = {{"7", "1500"}}});
    // This invoice is listed among the documents but stays out of the limit: the total remains
    // 1500 and only one day has a row.
    AddSale(Conn(), FCompanyId, {.Number = "FV/WDT", .Issue = QDate(2026, 4, 2), .Summary = {{"6_2", "300"}}});
    // The window gets its figures through this callback and needs no connection of its own.
    TfrmVatExemption form(nullptr, FCompany, [this](int year, TVatExemptionSummary& summary) {
        TVatExemptionReader(Conn(), FCompany).Summary(summary, year);
    });
    int viewed = 0;
    // Takes the place of opening the invoice window and records which invoice was asked for.
    form.FInvoiceViewer = [&](int invoiceId) { viewed = invoiceId; };
    TPrintDocument printed;
    form.Printer = [&](const TPrintDocument& document) { printed = document; };
    form.LoadYear(2026);
    EXPECT_EQ(form.Summary().Total, M("1500"));
    EXPECT_EQ(GridRowCount(form.DaysView()), 1);
    EXPECT_EQ(GridRowCount(form.DocumentsView()), 2);
    // 1500 of 240000 is 0.625%, shown rounded as 0,63%.
    EXPECT_TRUE(form.SummaryLabel()->text().startsWith(S("Limit 240 000,00 zł, sprzedaż 1 500,00 zł (0,63%)")));
    // The viewer acts on the focused row. The first row is FV/1, the earlier of the two invoices,
    // whose id is expected below.
    GridFocusRecord(form.DocumentsView(), 0);
    ASSERT_TRUE(form.ViewSelectedInvoice());
    EXPECT_EQ(viewed, id);
    form.PrintDailyRecord();
    EXPECT_EQ(printed.Title, S("Ewidencja sprzedaży (art. 109 ust. 1 ustawy o VAT)"));
    SaveSnapshot(&form, S("vat_exemption"));
}

TEST_F(VatProportionWindowsTest, TheMainWindowReadsTheStatusRemindsAndFillsTheInvoiceDefaults)
{
    Exempt();
    // 220000 of 240000 is 91.67% and leaves 20000, close enough to the limit for the reminder to
    // be due.
    AddSale(Conn(), FCompanyId, {.Number = "FV/1", .Issue = QDate(2026, 3, 2), .Summary = {{"7", "220000"}}});
    TAppSession session;
    ASSERT_TRUE(ConnectSession(session));
    TCompanyHost host;
    host.BoundSession = &session;
    host.Company = FCompany;
    TMainRegistry registry;
    // The commands put their status readers, reminders and hooks into this registry, so this has
    // to come before ReadAll, Run and RefreshAll.
    RegisterVatRegisterCommands(registry);
    registry.Status.ReadAll(host, srSession);
    EXPECT_EQ(registry.Status.Text(S("VatLimit")), S("Limit zwolnienia z VAT: 220 000,00 zł z 240 000,00 zł (91,67%)"));
    // While exempt the company does not see the VAT registers; the main window offers the sales
    // record and the limit instead.
    EXPECT_FALSE(VatMainState(host).ShowsRegisters);
    EXPECT_TRUE(VatMainState(host).EverExempt);
    EXPECT_TRUE(VatMainState(host).LimitRemind);

    QStringList questions;
    // Catches modal dialogs while it is in scope, notes their text and answers Rejected. The test
    // does not wait for a user, and the question is declined.
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        questions << dialog.findChild<QLabel*>(S("lblMessage")) ->text();
        return int(QDialog::Rejected);
    });
    registry.Reminders.Run(host, rmFirstShow);
    // Exactly one question is expected; the check also guards the access to the first element.
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], S("Firma Firma testowa jest zwolniona z VAT (art. 113):\r\n\r\nSprzedaż od początku 2026 r.: "
                              "220 000,00 zł, limit 240 000,00 zł (91,67%). Do limitu pozostało 20 000,00 zł.\r\n\r\n"
                              "Otworzyć ewidencję sprzedaży?"));

    // Refreshing the hooks installs the provider for the company now in the host, so it must run
    // again after each change of company.
    registry.Hooks.RefreshAll(host);
    // Stops here if no provider was installed, since the next lines call it.
    ASSERT_TRUE(Provider<InvoiceVatDefaultsLookupProvider>());
    TInvoiceVatDefaults defaults;
    Provider<InvoiceVatDefaultsLookupProvider>()(QDate(2026, 10, 5), defaults);
    EXPECT_TRUE(defaults.SellerExempt);
    EXPECT_EQ(defaults.ExemptionText, S("Art. 113 ust. 1 ustawy o VAT"));
    // A company of this kind gets no VAT defaults: the refresh must remove the provider and not
    // leave the old one with the earlier company's answer.
    host.Company.Kind = ckRevenueRecords;
    registry.Hooks.RefreshAll(host);
    EXPECT_FALSE(Provider<InvoiceVatDefaultsLookupProvider>());
    // The provider is reached without the registry, so the hooks are cleared before the registry
    // and the host go out of scope.
    registry.Hooks.ClearAll();
}

} // namespace
} // namespace vendaro::test
