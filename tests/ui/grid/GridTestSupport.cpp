/*
 * Gives the grid tests their surroundings: grid services registered around each test, key presses
 * sent straight to a widget, and a window with a list of invoices. The window creates its columns,
 * attaches the search to the grid and then loads the rows of InvoiceRows. Each row is computed
 * from its index alone, so a test can work out the expected values and sums itself.
 */
#include "GridTestSupport.h"

#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/grid/AppGridTable.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>

namespace vendaro::test {

void TGridTest::SetUp()
{
    TUiTest::SetUp();
    RegisterGridServices();
}

void TGridTest::TearDown()
{
    // Takes things down in the reverse order of SetUp, while the base fixture is still in place.
    UnregisterGridServices();
    TUiTest::TearDown();
}

void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers)
{
    // sendEvent delivers at once and does not take ownership, so the events can live on the stack
    // and the widget has handled both on return.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &release);
}

QStringList Contractors()
{
    return {QStringLiteral("Kowalski Jan Usługi Remontowe"), QStringLiteral("Żabka Polska sp. z o.o."),
            QStringLiteral("Hurtownia Łódź S.A."), QStringLiteral("Biuro Rachunkowe Nowak"),
            QStringLiteral("Przedsiębiorstwo Ślusarskie Wiśniewski"), QStringLiteral("Apteka pod Orłem"),
            QStringLiteral("Ogrody Zielińska")};
}

std::vector<TInvoiceRow> InvoiceRows(int count)
{
    const QStringList contractors = Contractors();
    std::vector<TInvoiceRow> rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        TInvoiceRow r;
        r.Number = QStringLiteral("FV/%1/03/2025").arg(i + 1, 3, 10, QLatin1Char('0'));
        r.Contractor = contractors[i % contractors.size()];
        r.Date = QDate(2025, 3, 1).addDays(i % 28);
        // Raw amounts count ten-thousandths. For i = 1 this is 1037 * 10000 + 100, or 1 037,01;
        // times 1,23 and rounded, the gross amount is 1 275,52.
        r.Net = Money::FromRaw(qint64(1000 + (i * 37) % 4000) * 10000 + (i % 100) * 100);
        r.Gross = RoundToGrosz(r.Net * Money::FromRaw(12300));
        r.Documents = 1 + i % 3;
        r.Id = i + 1;
        rows.push_back(r);
    }
    return rows;
}

TfrmTestInvoices::TfrmTestInvoices(QWidget* owner, int rows)
    : TAppCodeForm(owner, QStringLiteral("Faktury sprzedaży"), QStringLiteral("Rejestr faktur - marzec 2025"))
{
    resize(1000, 620);
    FFilters = AddPanel(Body(), ldHorizontal);
    FGrid = AddGrid(Body(), 360);
    FGrid->setObjectName(QStringLiteral("grdFaktury"));
    GridPrepareView(FGrid);
    // The columns must be added in the order of the col... numbers in the header, which tests use
    // as column indexes.
    FColumns.Add(QStringLiteral("Numer"), &TInvoiceRow::Number, 110);
    FColumns.Add(QStringLiteral("Kontrahent"), &TInvoiceRow::Contractor, 230);
    FColumns.Add(QStringLiteral("Data wystawienia"), &TInvoiceRow::Date, 100);
    FColumns.Add(QStringLiteral("Netto"), &TInvoiceRow::Net, 95);
    FColumns.Add(QStringLiteral("VAT %"), &TInvoiceRow::VatRate, 60);
    FColumns.Add(QStringLiteral("Brutto"), &TInvoiceRow::Gross, 95);
    FColumns.Add(QStringLiteral("Liczba dokumentów"), &TInvoiceRow::Documents, 80);
    FColumns.Add(QStringLiteral("Rok"), &TInvoiceRow::Year, 50);
    FColumns.Add(QStringLiteral("Id"), &TInvoiceRow::Id, 0).Hidden = true;
    FColumns.CreateColumns(FGrid);
    FSearch = new TAppGridSearch(this, FFilters, {FGrid}, 200);
    FFilters->BoxLayout()->addStretch(1);
    AddFooterButton(QStringLiteral("Zamknij"), aiExit, nullptr, mrCancel);
    // Comes last, as the rows need the columns created above.
    Fill(InvoiceRows(rows));
}

TAppGridTable* TfrmTestInvoices::Table() const { return TAppGridTable::Find(FGrid); }

void TfrmTestInvoices::Fill(const std::vector<TInvoiceRow>& rows)
{
    FColumns.Fill(FGrid, rows);
}

} // namespace vendaro::test
