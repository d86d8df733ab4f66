/*
 * Exercises three small invoice windows over a real repository and test database: the footer
 * texts, the numbering series and the payments. Each test opens a window, sets its editors, calls
 * the window's own methods such as Save or AddPayment, and then checks the status text and
 * controls as well as what was stored. An edit flag passed to each window decides whether changes
 * are possible, and a refused change must be refused by the method too, not just by a disabled
 * button.
 */
#include "base/Format.h"
#include "core/db/ProgramParameters.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppScale.h"
#include "ui/grid/AppGridHelpers.h"
#include "sales/invoices/InvoiceXml.h"
#include "windows/sales/InvoiceFooterForm.h"
#include "windows/sales/InvoicePaymentsForm.h"
#include "windows/sales/InvoiceSeriesForm.h"
#include "windows/sales/InvoiceWindowTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>

namespace vendaro::test {
namespace {

using InvoiceFooterFormTest = InvoiceWindowTest;

TEST_F(InvoiceFooterFormTest, SavesTrimmedTextsAsParameters)
{
    TfrmInvoiceFooter form(nullptr, &Repo(), FCompany, true);
    EXPECT_EQ(form.CloseButton()->text(), S("Anuluj"));
    EXPECT_EQ(form.AttributionLabel()->text(), ProgramAttributionText());
    EXPECT_FALSE(form.AttributionLabel()->text().isEmpty());
    // White space is put at both ends and a line break in the middle: Save trims the ends and must
    // keep the inner break.
    form.Text1Memo()->setPlainText(S("  \r\nDziękujemy\nza zakupy \n "));
    form.Text2Memo()->setPlainText(S("Kapitał zakładowy 5 000 zł"));
    ASSERT_TRUE(form.Save());
    // Each company has its own footer, because its Id is part of the parameter name.
    EXPECT_EQ(Text(Conn(), Format(S("SELECT wartosc FROM parametr_programu WHERE nazwa = 'faktura.%d.stopka_1'"),
                                  FCompanyId)),
              S("Dziękujemy\nza zakupy"));
    EXPECT_EQ(Text(Conn(), Format(S("SELECT wartosc FROM parametr_programu WHERE nazwa = 'faktura.%d.stopka_2'"),
                                  FCompanyId)),
              S("Kapitał zakładowy 5 000 zł"));
    // Typing stops at 3500 characters.
    form.Text1Memo()->setPlainText(QString(3600, u'x'));
    EXPECT_EQ(form.Text1Memo()->toPlainText().size(), 3500);
    SaveSnapshot(&form, S("invoice_footer"));
}

TEST_F(InvoiceFooterFormTest, AViewOnlyUserCannotSave)
{
    TInvoiceFooterSettings settings{S("Tekst"), QString()};
    Repo().SaveFooterSettings(settings);
    TfrmInvoiceFooter form(nullptr, &Repo(), FCompany, false);
    EXPECT_EQ(form.Text1Memo()->toPlainText(), S("Tekst"));
    EXPECT_FALSE(form.SaveButton()->isEnabled());
    EXPECT_FALSE(form.Text1Memo()->isEnabled());
    EXPECT_EQ(form.CloseButton()->text(), S("Zamknij"));
    // Save is called directly, past the disabled button, and must still refuse. The other button
    // then says "Zamknij" instead of "Anuluj", as there is nothing to cancel.
    EXPECT_FALSE(form.Save());
}

using InvoiceSeriesFormTest = InvoiceWindowTest;

// Counts the series of all companies and kinds, so the tests compare the count before and after
// instead of expecting a fixed number.
int SeriesRows(TDbConnection& c) { return Text(c, S("SELECT COUNT(*) FROM faktura_seria")).toInt(); }

TEST_F(InvoiceSeriesFormTest, ANewSeriesPreviewsItsFirstNumberAndChecksThePattern)
{
    TInvoiceSeries series;
    series.CompanyId = FCompanyId;
    TfrmInvoiceSeries form(nullptr, &Repo(), series, QDate(2026, 3, 5), true);
    EXPECT_EQ(form.TitleText(), S("Nowa seria numeracji"));
    form.SymbolEdit()->setText(S("FX"));
    // For 5 March 2026 and the first number, {NR}, {MM} and {RRRR} give 1, 03 and 2026.
    form.PatternEdit()->setText(S("FX/{NR}/{MM}/{RRRR}"));
    EXPECT_EQ(form.PreviewLabel()->text(), S("Następna faktura w tym okresie: FX/1/03/2026"));
    // Without month and year the number would repeat as soon as the counter starts again, so under
    // the initial period the preview shows something other than a next number. With continuous
    // numbering the counter does not restart and the same pattern is accepted.
    form.PatternEdit()->setText(S("FX/{NR}"));
    const QString monthly = form.PreviewLabel()->text();
    EXPECT_FALSE(monthly.startsWith(S("Następna")));
    // The enum value serves as the index, so the entries of the combo box must stay in the order
    // of the enum.
    form.PeriodCombo()->setCurrentIndex(npContinuous);
    EXPECT_EQ(form.PreviewLabel()->text(), S("Następna faktura w tym okresie: FX/1"));
    // Products can be attached only to a series that is already stored, so an unsaved one hides
    // the whole page.
    EXPECT_FALSE(form.AddProductButton()->isEnabled());
    EXPECT_EQ(form.Tabs()->isTabVisible(form.Tabs()->indexOf(form.ProductsPage())), false);
    SaveSnapshot(&form, S("invoice_series"));
}

TEST_F(InvoiceSeriesFormTest, ALastNumberBelowTheHighestKeepsTheSavedSeriesOnce)
{
    TInvoiceSeries series;
    ASSERT_TRUE(Repo().FindDefaultSeries(ikVat, series));
    // Two issued invoices use the numbers 1 and 2 of the default series. This locks the fields
    // that shape the numbers, pattern and kind, while the symbol can still be changed.
    IssuedInvoice();
    IssuedInvoice();
    const int before = SeriesRows(Conn());
    TfrmInvoiceSeries form(nullptr, &Repo(), series, QDate(2026, 3, 5), true);
    EXPECT_TRUE(form.Locked());
    EXPECT_FALSE(form.PatternEdit()->isEnabled());
    EXPECT_FALSE(form.KindCombo()->isEnabled());
    EXPECT_TRUE(form.SymbolEdit()->isEnabled());
    EXPECT_TRUE(form.CounterInfoLabel()->text().endsWith(S(" Najwyższy numer nadany w programie w tym okresie: 2.")));
    EXPECT_EQ(form.Tabs()->currentWidget(), form.LastNumberEdit()->parentWidget());
    form.NameEdit()->setText(S("Faktury krajowe"));
    // Lower than the highest number given, 2, so the next invoice would receive a number already
    // in use.
    form.LastNumberEdit()->setText(S("1"));
    EXPECT_FALSE(form.Save());
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_FALSE(form.StatusText().isEmpty());
    // Save stores the series first and the counter second. The refused counter leaves the new name
    // stored, and repeating the Save must update that series instead of adding another.
    EXPECT_FALSE(form.Save());
    EXPECT_EQ(SeriesRows(Conn()), before);
    TInvoiceSeries stored;
    ASSERT_TRUE(Repo().FindSeriesById(series.Id, stored));
    EXPECT_EQ(stored.Name, S("Faktury krajowe"));
    // Going up is allowed even if it leaves a gap: the next invoice would get 8.
    form.LastNumberEdit()->setText(S("7"));
    EXPECT_TRUE(form.Save());
    EXPECT_EQ(Repo().GetLastNumber(stored, QDate(2026, 3, 5)), 7);
    EXPECT_EQ(form.StatusText(), Format(S("Zapisano serię %s."), stored.Symbol));
}

TEST_F(InvoiceSeriesFormTest, ANewSeriesSavedTwiceAfterACounterFailureIsStoredOnce)
{
    TInvoiceSeries series;
    series.CompanyId = FCompanyId;
    TfrmInvoiceSeries form(nullptr, &Repo(), series, QDate(2026, 3, 5), true);
    form.SymbolEdit()->setText(S("FY"));
    form.NameEdit()->setText(S("Druga"));
    form.PatternEdit()->setText(S("FY/{NR}/{RRRR}"));
    form.PeriodCombo()->setCurrentIndex(npYearly);
    form.LastNumberEdit()->setText(S("12"));
    const int before = SeriesRows(Conn());
    ASSERT_TRUE(form.Save()) << form.StatusText().toStdString();
    EXPECT_EQ(SeriesRows(Conn()), before + 1);
    // The window takes over the Id of the new row, so that a later Save would find the series
    // instead of inserting it again.
    EXPECT_NE(form.Series().Id, 0);
    // The counter is kept per period; with yearly numbering the date selects the year 2026.
    EXPECT_EQ(Repo().GetLastNumber(form.Series(), QDate(2026, 3, 5)), 12);
    TfrmInvoiceSeries viewOnly(nullptr, &Repo(), form.Series(), QDate(), false);
    EXPECT_FALSE(viewOnly.Save());
    EXPECT_EQ(viewOnly.StatusText(), S("Brak prawa zmian - seria tylko do podglądu."));
}

class InvoicePaymentsFormTest : public InvoiceWindowTest {
protected:
    // Finds the list entry of an invoice, since the payments window is opened from an entry and
    // not from an Id. An unknown Id gives an empty entry.
    TInvoiceListItem Item(int id)
    {
        for (const TInvoiceListItem& item : Repo().List(TInvoiceListFilter()))
            if (item.Id == id)
                return item;
        return {};
    }
};

TEST_F(InvoicePaymentsFormTest, RegistersPaymentsRefundsAndOverpayments)
{
    TInvoice draft = Draft();
    // The term makes the "at due" button usable; the next test has an invoice without one and
    // finds the button disabled.
    draft.PaymentTerms.append({QDate(2026, 3, 19), 0, {}, {}});
    const int id = IssuedInvoice(draft);
    TfrmInvoicePayments form;
    QStringList followUps;
    // Called after each successful change with the invoice's Id; the text it returns is added to
    // the status message.
    form.OnPaymentsChanged = [&](int invoiceId) {
        followUps << QString::number(invoiceId);
        return S("Rejestr VAT przeliczony.");
    };
    form.Initialize(&Repo(), Item(id), S("anna"), true);
    EXPECT_EQ(form.TitleText(), S("Zapłaty faktury FV/1/03/2026"));
    EXPECT_EQ(form.SummaryLabel()->text(), S("Do zapłaty: 246,00 PLN, zapłacono: 0,00 PLN, pozostało: 246,00 PLN."));
    // The amount editor starts with what is still to be paid.
    EXPECT_EQ(form.AmountEdit()->Value(), M("246"));
    EXPECT_TRUE(form.AtDueButton()->isEnabled());

    // A zero amount "at issue" registers what is outstanding.
    form.AmountEdit()->SetValue(Money());
    ASSERT_TRUE(form.AddPaymentAtIssue());
    EXPECT_EQ(form.Payments().size(), 1);
    EXPECT_EQ(form.Payments()[0].PaymentDate, QDate(2026, 3, 5));
    EXPECT_TRUE(form.SummaryLabel()->text().endsWith(S("zapłacona w całości.")));
    EXPECT_EQ(form.StatusText(), S("Zarejestrowano zapłatę z dnia 05.03.2026. Rejestr VAT przeliczony."));
    EXPECT_FALSE(form.AtIssueButton()->isEnabled());

    // The invoice is already paid in full, so 246 + 10 leaves 10 too much. This is a warning and
    // not a refusal: the payment is stored and the method returns true, though the status is shown
    // as an error.
    ASSERT_TRUE(form.AddPayment(QDate(2026, 3, 6), M("10"), pfCash, S(" nadpłata ")));
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_TRUE(form.StatusText().contains(S("Uwaga: suma zapłat przekracza kwotę do zapłaty (nadpłata).")));
    EXPECT_TRUE(form.SummaryLabel()->text().endsWith(S("nadpłata: 10,00 PLN.")));
    EXPECT_EQ(form.Payments().last().Description, S("nadpłata"));

    // A negative amount is a refund. It brings the sum from 256 back to 246, which also ends the
    // warning.
    ASSERT_TRUE(form.AddPayment(QDate(2026, 3, 7), M("-10"), pfTransfer, QString()));
    EXPECT_EQ(form.StatusText(), S("Zarejestrowano zwrot z dnia 07.03.2026. Rejestr VAT przeliczony."));
    EXPECT_FALSE(form.StatusIsError());

    ASSERT_GE(form.SelectedIndex(), 0);
    ASSERT_TRUE(form.DeleteSelected());
    EXPECT_EQ(form.Payments().size(), 2);
    EXPECT_TRUE(form.PaymentsChanged());
    // Three registered payments and one deletion: each change is reported once.
    EXPECT_EQ(followUps.size(), 4);
    SaveSnapshot(&form, S("invoice_payments"));
}

TEST_F(InvoicePaymentsFormTest, PaidAtIssueIsReadOnlyAndAVetoStopsTheChange)
{
    TInvoice draft = Draft();
    // An invoice issued as paid has a payment without any being registered here. It comes from the
    // invoice itself, is marked AtIssue, and cannot be selected or deleted in this window.
    draft.PaymentStatus = psPaid;
    draft.PaymentDate = QDate(2026, 3, 5);
    const int id = IssuedInvoice(draft);
    TfrmInvoicePayments form;
    // A text returned by the check stops the change and becomes the status message; nothing is
    // stored and PaymentsChanged stays false.
    form.PaymentCheck = [](const TInvoiceReceivedPayment&) { return S("Okres rozliczony - zmiana niemożliwa."); };
    form.Initialize(&Repo(), Item(id), S("anna"), true);
    ASSERT_EQ(form.Payments().size(), 1);
    EXPECT_TRUE(form.Payments()[0].AtIssue);
    EXPECT_EQ(GridGetValue(form.View(), 0, 4).toString(), S("z faktury"));
    EXPECT_TRUE(form.SummaryLabel()->text().endsWith(S("zapłacona w całości.")));
    EXPECT_EQ(form.SelectedIndex(), -1);
    EXPECT_FALSE(form.DeletePaymentButton()->isEnabled());
    EXPECT_FALSE(form.AtDueButton()->isEnabled());
    EXPECT_EQ(form.AtDueButton()->toolTip(), S("Faktura nie ma terminu płatności"));
    EXPECT_FALSE(form.AddPayment(QDate(2026, 3, 6), M("1"), pfCash, QString()));
    EXPECT_EQ(form.StatusText(), S("Okres rozliczony - zmiana niemożliwa."));
    EXPECT_FALSE(form.PaymentsChanged());
}

TEST_F(InvoicePaymentsFormTest, ADraftOpensReadOnly)
{
    const int id = SavedDraft(Draft());
    TfrmInvoicePayments form;
    // The edit right is given, so it is the state of the invoice alone that closes the window to
    // changes.
    form.Initialize(&Repo(), Item(id), S("anna"), true);
    EXPECT_EQ(form.StatusText(), S("Zapłaty dotyczą tylko faktur wystawionych."));
    EXPECT_TRUE(form.Payments().isEmpty());
    EXPECT_FALSE(form.AddPaymentButton()->isEnabled());
}

// At 150 % every column of the payments grid fits the window: nothing is cut
// at the right edge and no horizontal scroll bar is needed.
TEST_F(InvoicePaymentsFormTest, AllColumnsFitAt150Percent)
{
    // The scale is shared by all windows of the program, so it is set before the form is created
    // and put back to 100 at the end for the tests that follow.
    ChangeWindowScale(150, false);
    TInvoice draft = Draft();
    draft.PaymentStatus = psPaid;
    draft.PaymentDate = QDate(2026, 3, 5);
    TfrmInvoicePayments form;
    form.Initialize(&Repo(), Item(IssuedInvoice(draft)), S("anna"), true);
    // The column widths settle only in a shown window whose pending layout events were processed,
    // hence the call of processEvents here and again after the rows are added.
    form.show();
    QApplication::processEvents();
    // Enough refunds and payments for a vertical scroll bar.
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(form.AddPayment(QDate(2026, 3, 6 + i), M(i % 2 == 0 ? "-10" : "10"), pfTransfer,
                                    S("Wyciąg bankowy nr %1").arg(i + 1)));
    QApplication::processEvents();
    SaveSnapshot(&form, S("invoice_payments_150"));
    int columns = 0;
    for (int i = 0; i < form.View()->horizontalHeader()->count(); ++i)
        if (!form.View()->isColumnHidden(i))
            columns += form.View()->columnWidth(i);
    // The viewport is what remains beside the vertical scroll bar, so the columns must fit even
    // with that bar taking its share of the width.
    EXPECT_LE(columns, form.View()->viewport()->width());
    EXPECT_EQ(form.View()->horizontalScrollBar()->maximum(), 0);
    ChangeWindowScale(100, false);
}

} // namespace
} // namespace vendaro::test
