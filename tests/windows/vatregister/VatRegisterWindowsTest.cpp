// The windows of the VAT register on a real SQLite file: the entry editor
// (saving, a refusal at its field, a locked month read-only, an imported entry
// marked as corrected by hand) and the cash-method payments window with the
// two payment hooks of the invoice list.
#include "tax/vatregister/VatRegisterRepository.h"
#include "tax/vatregister/VatSalesTestSupport.h"
#include "ui/framework/AppEditors.h"
#include "ui/grid/AppGridHelpers.h"
#include "windows/sales/InvoiceWindowTestSupport.h"
#include "windows/vatregister/CashPaymentHooks.h"
#include "windows/vatregister/CashPaymentsForm.h"
#include "windows/vatregister/VatRegisterEntryForm.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace vendaro::test {
namespace {

// Drives the register's forms directly, without clicking, against the database connection that the
// base fixture opens. Each test seeds invoices, payments or filed JPK files through that
// connection, builds a form on the shared Register and calls its methods. The outcome is then read
// from the form's status text, from its widgets or back from the repository. Register works on the
// fixture's connection, so it has to be created after the base set-up and released before the base
// tear-down.
class VatRegisterWindowsTest : public InvoiceWindowTest {
protected:
    void SetUp() override
    {
        InvoiceWindowTest::SetUp();
        Register = std::make_unique<TVatRegisterRepository>(&Conn());
        Register->CreateSchema();
    }
    void TearDown() override
    {
        Register.reset();
        InvoiceWindowTest::TearDown();
    }
    // Returns an entry that is not yet stored, with number, issue date and name filled in, so a
    // test can spoil one field and know which one causes the refusal.
    TVatRegisterEntry ManualSale()
    {
        TVatRegisterEntry e = NewVatRegisterEntry(FCompanyId, vrkSales, 2026, 3);
        e.DocumentNumber = S("WEW/3/2026");
        e.IssueDate = QDate(2026, 3, 31);
        e.CounterpartyName = S("brak");
        return e;
    }

    std::unique_ptr<TVatRegisterRepository> Register;
};

TEST_F(VatRegisterWindowsTest, TheEntryEditorSavesEveryFieldOfItsSide)
{
    TVatRegisterEntry entry = ManualSale();
    TfrmVatRegisterEntry form(nullptr, Register.get(), entry, FCompany);
    // An amount editor exists only for fields of the entry's own side; for the others AmountEdit
    // returns null. This check is an ASSERT because the pointer is dereferenced below.
    ASSERT_NE(form.AmountEdit(jf19), nullptr);
    EXPECT_EQ(form.AmountEdit(jf40), nullptr);
    EXPECT_EQ(form.MarkerCombo()->count(), 3);
    EXPECT_EQ(form.MarkerCombo()->itemText(1), S("bez KSeF"));
    EXPECT_EQ(form.MarkerCombo()->currentIndex(), 1);
    form.CountryEdit()->setText(S("pl"));
    // Prefix, space and dashes must be gone once stored: "PL 526-025-09-95" becomes "5260250995",
    // and the country "pl" becomes "PL".
    form.TaxIdEdit()->setText(S("PL 526-025-09-95"));
    form.NameEdit()->setText(S("Odbiorca"));
    form.AmountEdit(jf19)->SetValue(M("100"));
    form.AmountEdit(jf20)->SetValue(M("23"));
    SaveSnapshot(&form, S("vat_register_entry"));
    ASSERT_TRUE(form.Save());
    TVatRegisterEntry stored;
    // Reads the row back by the Id the form holds after saving, so the checks below see the
    // database and not the widgets.
    ASSERT_TRUE(Register->FindById(form.Entry().Id, stored));
    EXPECT_EQ(stored.CounterpartyTaxId, S("5260250995"));
    EXPECT_EQ(stored.CounterpartyCountry, S("PL"));
    EXPECT_EQ(stored.Amounts.GetValue(jf20), M("23"));
    // The mark is for imported entries; typing into a manual one does not set it.
    EXPECT_FALSE(stored.ChangedByHand);

    // A purchase entry shows the purchase side's amounts.
    TVatRegisterEntry purchase = NewVatRegisterEntry(FCompanyId, vrkPurchase, 2026, 3);
    TfrmVatRegisterEntry purchaseForm(nullptr, Register.get(), purchase, FCompany);
    EXPECT_EQ(purchaseForm.AmountEdit(jf19), nullptr);
    ASSERT_NE(purchaseForm.AmountEdit(jf43), nullptr);
    SaveSnapshot(&purchaseForm, S("vat_register_entry_purchase"));
}

TEST_F(VatRegisterWindowsTest, ARefusalIsShownAtItsField)
{
    TVatRegisterEntry entry = ManualSale();
    TfrmVatRegisterEntry form(nullptr, Register.get(), entry, FCompany);
    form.show();
    form.NumberEdit()->clear();
    EXPECT_FALSE(form.Save());
    EXPECT_EQ(form.StatusText(), S("Podaj numer dowodu."));
    EXPECT_TRUE(form.StatusIsError());
    // focusWidget() gives the form's own focus child, so the check does not depend on the window
    // being active on the desktop.
    EXPECT_EQ(form.focusWidget(), form.NumberEdit());
    // The missing number is cured first, so the next refusal can only concern the KSeF number.
    form.NumberEdit()->setText(S("WEW/1"));
    form.MarkerCombo()->setCurrentIndex(0);
    form.KsefNumberEdit()->setText(S("123"));
    EXPECT_FALSE(form.Save());
    EXPECT_EQ(form.StatusText(), S("Numer KSeF ma niepoprawną postać."));
    EXPECT_EQ(form.focusWidget(), form.KsefNumberEdit());
}

TEST_F(VatRegisterWindowsTest, ALockedMonthOpensReadOnly)
{
    TVatRegisterEntry entry = ManualSale();
    // The entry is stored while March is still open; the JPK file that locks the month is added
    // afterwards.
    Register->Save(entry);
    AddJpkFile(Conn(), FCompanyId, 2026, 3, 200, "REF-1");
    TfrmVatRegisterEntry form(nullptr, Register.get(), entry, FCompany);
    EXPECT_TRUE(form.ReadOnly());
    // The form is never shown, so isVisible() would be false for any button. isVisibleTo() tells
    // whether the button itself was hidden.
    EXPECT_FALSE(form.SaveButton()->isVisibleTo(&form));
    EXPECT_FALSE(form.NumberEdit()->isEnabled());
    EXPECT_EQ(form.StatusText(), TVatRegisterRepository::LockedMessage(vplAccepted, 2026, 3));
    // Hiding the button is not enough: Save() itself must refuse in a locked month.
    EXPECT_FALSE(form.Save());
}

TEST_F(VatRegisterWindowsTest, AnImportedEntryChangedInTheEditorIsMarked)
{
    const int id = AddSale(Conn(), FCompanyId, {.Number = "FV/1/03"});
    Register->ImportSalesInvoices(FCompanyId, 2026, 3);
    TVatRegisterEntry entry = Register->GetEntries(FCompanyId, 2026, 3, 3).front();
    ASSERT_EQ(entry.InvoiceId, id);
    // Saving without a change must leave the mark unset.
    TfrmVatRegisterEntry unchanged(nullptr, Register.get(), entry, FCompany);
    ASSERT_TRUE(unchanged.Save());
    EXPECT_FALSE(unchanged.Entry().ChangedByHand);
    TfrmVatRegisterEntry form(nullptr, Register.get(), entry, FCompany);
    // One grosz below the invoice's VAT of 230.00 is enough to count as a correction.
    form.AmountEdit(jf20)->SetValue(M("229.99"));
    ASSERT_TRUE(form.Save());
    EXPECT_TRUE(form.Entry().ChangedByHand);
    // A repeated import reports the marked entry as skipped.
    EXPECT_EQ(Register->ImportSalesInvoices(FCompanyId, 2026, 3).Skipped.size(), 1);
}

// Stands in for the real status check and answers at once: the call succeeds, and the answer is
// that the buyer is not active.
class TAnsweringStatus : public IVatBuyerStatusChecker {
public:
    bool Check(const QString&, const QDate&, bool& active, QString& source, QString& error) override
    {
        active = false;
        source = S("test");
        error.clear();
        return true;
    }
};

TEST_F(VatRegisterWindowsTest, TheCashPaymentsWindowListsTheYearsInvoicesAndChecksTheBuyer)
{
    Clock::SetFixed(QDateTime(QDate(2026, 8, 10), QTime(10, 0)));
    const int id = AddSale(Conn(), FCompanyId, {.Number = "FV/MK/1", .Issue = QDate(2026, 1, 10), .Cash = true});
    // Same date but no cash method, so the window must leave it out and list one invoice.
    AddSale(Conn(), FCompanyId, {.Number = "FV/2", .Issue = QDate(2026, 1, 10)});
    AddSalePayment(Conn(), id, QDate(2026, 1, 20), "410");
    Register->ImportSalesInvoices(FCompanyId, 2026, 1);
    Register->FBuyerStatusChecker = std::make_shared<TAnsweringStatus>();
    TUser user;
    user.Login = S("anna");
    user.IsAdmin = true;
    TfrmCashPayments form(nullptr, Register.get(), FCompany, user);
    form.LoadYear(2026);
    ASSERT_EQ(form.Invoices().size(), 1);
    // 1230 gross less the 410 paid leaves 820.
    EXPECT_EQ(form.Invoices()[0].Rest(), M("820"));
    EXPECT_EQ(form.SummaryLabel()->text(), S("Faktur: 1, brutto: 1 230,00, zapłacono: 410,00, pozostało: 820,00."));
    GridFocusRecord(form.View(), 0);
    // True means that an answer was obtained, not that the buyer is active.
    EXPECT_TRUE(form.CheckBuyerStatus());
    // The status is asked for the issue date, 10 January, not for the payment date or the fixed
    // current day.
    EXPECT_EQ(form.StatusText(), S("Faktura FV/MK/1: nabywca nie był czynnym podatnikiem VAT na dzień 10.01.2026."));
    EXPECT_TRUE(form.Invoices()[0].StatusKnown);
    SaveSnapshot(&form, S("cash_payments"));

    bool opened = false;
    // Replaces the payments editor, so no dialog opens and the test can see which invoice was
    // handed over.
    form.PaymentsEditor = [&](TInvoiceRepository*, const TInvoiceListItem& item) {
        opened = item.Id == id;
        return false;
    };
    GridFocusRecord(form.View(), 0);
    form.EditPayments();
    EXPECT_TRUE(opened);
}

TEST_F(VatRegisterWindowsTest, ThePaymentHooksGuardALockedMonthAndRecomputeTheEntries)
{
    const int cash = AddSale(Conn(), FCompanyId, {.Number = "FV/MK/1", .Issue = QDate(2026, 1, 10), .Cash = true});
    const int plain = AddSale(Conn(), FCompanyId, {.Number = "FV/2", .Issue = QDate(2026, 1, 10)});
    // Locks February only. The invoices are from January, so the results below show that the
    // payment's date decides, not the issue date.
    AddJpkFile(Conn(), FCompanyId, 2026, 2, 200, "REF-2");
    const TInvoicePaymentCheckFunc check = CashPaymentCheck(Register.get());
    TInvoiceReceivedPayment payment;
    payment.InvoiceId = cash;
    payment.PaymentDate = QDate(2026, 2, 3);
    // The check answers with the refusal text; an empty string lets the payment through.
    EXPECT_EQ(check(payment), S("Faktura z metodą kasową VAT - zapłaty z tego okresu nie można dodać ani usunąć. ")
                                  + TVatRegisterRepository::LockedMessage(vplAccepted, 2026, 2));
    payment.PaymentDate = QDate(2026, 3, 3);
    EXPECT_EQ(check(payment), QString());
    // The same locked February does not matter for an invoice without the cash method.
    payment.InvoiceId = plain;
    payment.PaymentDate = QDate(2026, 2, 3);
    EXPECT_EQ(check(payment), QString());

    const TInvoicePaymentsChangedFunc changed = CashPaymentsChanged(Register.get());
    EXPECT_EQ(changed(plain), QString());
    // The payment is stored before the hook is called, because the hook recomputes from the
    // payments already recorded.
    AddSalePayment(Conn(), cash, QDate(2026, 3, 3), "615");
    EXPECT_EQ(changed(cash), S("Ewidencja VAT (metoda kasowa) przeliczona."));
    const TVatRegisterEntries entries = Register->GetEntries(FCompanyId, 2026, 3, 3);
    ASSERT_EQ(entries.size(), 1);
    // 615 is half of 1230, so half of the 230 VAT, 115, falls due in March, the month of payment.
    // No import runs in this test; the entry comes from the hook.
    EXPECT_EQ(entries[0].Amounts.GetValue(jf20), M("115"));
}

} // namespace
} // namespace vendaro::test
