/*
 * Drives the invoice line editor the way a user does: a TInvoiceLine is loaded into the window,
 * its editors are filled with text, and the preview label, Save, the status text and Line() show
 * what became of it. The line has to be loaded before the typing, because LoadLine fills the same
 * editors. Other tests compare the static preview calculation with TInvoiceCalculator, and run the
 * static Execute against a form pool with a scripted modal runner in place of a user.
 */
#include "windows/sales/InvoiceEditorTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace vendaro::test {
namespace {

using InvoiceLineForm = TWindowTest;

// A valid starting line for the tests. It differs from a default TInvoiceLine, which the window
// fills with its own defaults; a line built here keeps even a unit that was cleared.
TInvoiceLine NewLine()
{
    TInvoiceLine line;
    line.LineNo = 1;
    line.UnitName = QStringLiteral("szt.");
    line.Quantity = 1;
    line.VatRate = QStringLiteral("23");
    return line;
}

TEST_F(InvoiceLineForm, PreviewAndRefusalsAsTheUserTypes)
{
    struct TCase {
        const char* Name;
        // Decides how Price is read. With icGross the typed 108,00 at 8 % already contains the
        // tax, so net is 108 / 1.08 = 100; with icNet the tax is added on top.
        TInvoiceCalculation Calculation;
        const char* Quantity;
        const char* Price;
        const char* Discount;
        const char* Rate;
        const char* Preview; // empty: refused with Error
        const char* Error;
    };
    // Amounts are rounded to the grosz step by step. In the half-grosz case 0,025 becomes net
    // 0,03, VAT is 23 % of that 0,03 = 0,0069, so 0,01, and gross is their sum 0,04. A negative
    // quantity is accepted and turns all three amounts negative, while a negative price or
    // discount is refused. The last case has seven decimal places, one more than a quantity may
    // have.
    const std::vector<TCase> cases{
        {"brutto 8%", icGross, "1", "108,00", "", "8", "Wartość netto: 100,00   VAT: 8,00   brutto: 108,00", ""},
        {"zw", icNet, "2", "50", "", "zw", "Wartość netto: 100,00   VAT: 0,00   brutto: 100,00", ""},
        {"ujemna ilość", icNet, "-1", "40", "", "23", "Wartość netto: -40,00   VAT: -9,20   brutto: -49,20", ""},
        {"pół grosza", icNet, "1", "0,025", "", "23", "Wartość netto: 0,03   VAT: 0,01   brutto: 0,04", ""},
        {"ujemna cena", icNet, "1", "-5", "", "23", "",
         "Cena nie może być ujemna (zmniejszenie wartości - ujemna ilość albo opust)."},
        {"ujemny opust", icNet, "1", "5", "-1", "23", "", "Opust nie może być ujemny."},
        {"zero", icNet, "0", "5", "", "23", "", "Podaj ilość różną od zera."},
        {"za dużo miejsc", icNet, "1,1234567", "5", "", "23", "",
         "Wpisz liczbę - ilość do 6, cena do 8 miejsc po przecinku."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new window for each case, so no status or text of the previous case can satisfy the
        // checks.
        TfrmInvoiceLine form(nullptr, c.Calculation, true);
        form.LoadLine(NewLine());
        form.NameEdit()->setText(QStringLiteral("Usługa"));
        form.QuantityEdit()->setText(QString::fromUtf8(c.Quantity));
        form.PriceEdit()->setText(QString::fromUtf8(c.Price));
        form.DiscountEdit()->setText(QString::fromUtf8(c.Discount));
        form.VatRateCombo()->setCurrentIndex(form.VatRateCombo()->findText(QString::fromUtf8(c.Rate)));
        // The first character decides: an empty literal starts with the terminating zero, which
        // selects the refusal branch.
        if (*c.Preview) {
            EXPECT_EQ(form.PreviewLabel()->text(), QString::fromUtf8(c.Preview));
            EXPECT_TRUE(form.Save());
        } else {
            EXPECT_FALSE(form.Save());
            EXPECT_TRUE(form.StatusIsError());
            EXPECT_EQ(form.StatusText(), QString::fromUtf8(c.Error));
        }
    }
}

TEST_F(InvoiceLineForm, ANewLineShowsItsDefaultsAndAnUntouchedLineKeepsItsStoredFigures)
{
    TfrmInvoiceLine form(nullptr, icNet, true);
    TInvoiceLine empty;
    form.LoadLine(empty);
    EXPECT_EQ(form.UnitEdit()->text(), QStringLiteral("szt."));
    EXPECT_EQ(form.QuantityEdit()->text(), QStringLiteral("1"));
    EXPECT_EQ(form.VatRateCombo()->currentText(), QStringLiteral("23"));
    // Without SetProductLookup there is no catalogue to pick from, so the button is hidden.
    // isVisibleTo is asked because isVisible would be false for every child of a window that was
    // not shown.
    EXPECT_FALSE(form.ProductButton()->isVisibleTo(&form));

    TInvoiceLine stored = NewLine();
    stored.Name = QStringLiteral("Kabel");
    // The first load put "szt." into the unit editor. Loading an existing line into the same
    // window must replace it with the empty text, not leave or restore the default.
    stored.UnitName.clear();
    stored.NetPrice = 5.899;
    stored.Quantity = 1.23456;
    stored.Gtu = QStringLiteral("GTU_06");
    form.LoadLine(stored);
    EXPECT_EQ(form.UnitEdit()->text(), QString()) << "an existing line keeps an empty unit";
    EXPECT_EQ(form.PriceEdit()->text(), QStringLiteral("5,899"));
    EXPECT_EQ(form.QuantityEdit()->text(), QStringLiteral("1,23456"));
    EXPECT_EQ(form.GtuCombo()->currentText(), QStringLiteral("GTU_06"));
    ASSERT_TRUE(form.Save());
    // Compared exactly, without tolerance: a Save with nothing typed must not round the price to
    // two places or the quantity to fewer than it has.
    EXPECT_EQ(form.Line().NetPrice, 5.899);
    EXPECT_EQ(form.Line().Quantity, 1.23456);

    // Typed with all places, the figures are taken as typed.
    form.LoadLine(stored);
    // Eight decimal places for the price and, below, six for the quantity are the most the window
    // takes. The space between thousands is accepted as part of the number.
    form.PriceEdit()->setText(QStringLiteral("1 234,56789012"));
    form.QuantityEdit()->setText(QStringLiteral("0,000001"));
    ASSERT_TRUE(form.Save());
    EXPECT_EQ(form.Line().NetPrice, 1234.56789012);
    EXPECT_EQ(form.Line().Quantity, 0.000001);
}

TEST_F(InvoiceLineForm, APreviewAgreesWithTheStoredAmountsOfTheCalculator)
{
    // 2.675 x 1 at 23 %: the calculator's rounding lifts the half grosz that floating point holds below it.
    TInvoiceLine line = NewLine();
    line.Name = QStringLiteral("Próbka");
    // The nearest double to 2.675 is slightly smaller, so plain rounding to two places would give
    // 2.67. Preview and calculator must both arrive at 2.68.
    line.NetPrice = 2.675;
    Money net, vat, gross;
    EXPECT_TRUE(TfrmInvoiceLine::PreviewValues(line, icNet, net, vat, gross));
    TInvoice invoice = NewInvoice(1, ikVat, QDate(2026, 3, 5));
    // With a single line the invoice totals are that line's own amounts, so they can be compared
    // with the preview directly.
    invoice.Lines = {line};
    TInvoiceCalculator::Calculate(invoice, {});
    EXPECT_EQ(net, invoice.TotalNet);
    EXPECT_EQ(vat, invoice.TotalVat);
    EXPECT_EQ(net, Money::Parse(u"2.68"));
    // For this rate the preview reports false, so a caller has to check the result before it shows
    // the amounts.
    line.VatRate = QStringLiteral("np I");
    EXPECT_FALSE(TfrmInvoiceLine::PreviewValues(line, icNet, net, vat, gross));
}

TEST_F(InvoiceLineForm, ReadOnlyLineAndTheCatalogueButton)
{
    TfrmInvoiceLine form(nullptr, icNet, false);
    // The lookup makes the button visible, and the edit right decides whether it is enabled; a
    // read-only window therefore shows it greyed out.
    form.SetProductLookup([](TInvoiceLine&, TInvoiceCalculation) { return true; });
    form.LoadLine(NewLine());
    EXPECT_TRUE(form.ProductButton()->isVisibleTo(&form));
    EXPECT_FALSE(form.ProductButton()->isEnabled());
    EXPECT_FALSE(form.SaveButton()->isEnabled());
    EXPECT_FALSE(form.NameEdit()->isEnabled());
    EXPECT_EQ(form.StatusText(), QStringLiteral("Podgląd - pozycji nie można zmieniać."));
    EXPECT_FALSE(form.Save());

    TfrmInvoiceLine editable(nullptr, icGross, true);
    // The callback receives the window's own calculation, which tells it which price to fill: here
    // the gross one, later shown as 799,00. Returning true means that a product was chosen.
    editable.SetProductLookup([](TInvoiceLine& line, TInvoiceCalculation calculation) {
        EXPECT_EQ(calculation, icGross);
        line.Name = QStringLiteral("Monitor 24\"");
        line.Index = QStringLiteral("MON-24");
        line.GrossPrice = 799;
        line.ProductId = 12;
        return true;
    });
    editable.LoadLine(NewLine());
    ASSERT_TRUE(editable.LookupProduct());
    EXPECT_EQ(editable.StatusText(), QStringLiteral("Pozycja z kartoteki: MON-24 Monitor 24\"."));
    EXPECT_EQ(editable.PriceEdit()->text(), QStringLiteral("799,00"));
    ASSERT_TRUE(editable.Save());
    // ProductId came from the lookup and was not typed, yet it must survive Save.
    EXPECT_EQ(editable.Line().ProductId, 12);
}

TEST_F(InvoiceLineForm, ExecuteReusesThePooledWindowAndRefusesAnOpenOne)
{
    TAppFormPool pool(nullptr, 1);
    int shown = 0;
    QWidget* first = nullptr;
    TEditorScript script;
    // Stands in for the user each time the window is run modally. The address of the first window
    // is kept to prove that the second Execute gets the same one.
    script.Line = [&](TfrmInvoiceLine& form) {
        if (++shown == 1)
            first = &form;
        else
            EXPECT_EQ(&form, first);
        form.NameEdit()->setText(QStringLiteral("Pozycja"));
        form.Save();
        return form.result();
    };
    // std::ref passes the script without copying it, so the script must outlive the runner; it
    // does, being declared first.
    TAppModalRunnerScope runner(std::ref(script));
    TInvoiceLine line = NewLine();
    EXPECT_TRUE(TfrmInvoiceLine::Execute(line, icNet, true, {}, &pool));
    EXPECT_EQ(line.Name, QStringLiteral("Pozycja"));
    // The other calculation type is passed on purpose: the pooled window must be usable again with
    // settings different from its first run.
    EXPECT_TRUE(TfrmInvoiceLine::Execute(line, icGross, true, {}, &pool));
    EXPECT_EQ(pool.ReuseCount(), 1);
    EXPECT_EQ(pool.IdleCount(), 1);

    // Takes the idle window out of the pool so that its state can be set by hand. Reuse must throw
    // while the window is shown, and after hide and ReleaseTo it counts as idle again.
    auto* form = qobject_cast<TfrmInvoiceLine*>(pool.Acquire());
    ASSERT_NE(form, nullptr);
    form->show();
    EXPECT_EQ(Raised<EInvalidOperation>([&] { form->Reuse(icNet, true); }),
              QStringLiteral("Okna pozycji nie można użyć ponownie - okno jest otwarte."));
    form->hide();
    form->ReleaseTo(&pool, true);
    EXPECT_EQ(pool.IdleCount(), 1);
}

} // namespace
} // namespace vendaro::test
