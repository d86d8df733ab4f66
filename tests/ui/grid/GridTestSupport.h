#pragma once
// A small list window of invoices for the grid tests: a search box, one grid
// and a few hundred rows whose sums the tests can compute themselves.
#include "base/Money.h"
#include "ui/UiTestSupport.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/GridBinding.h"

#include <QDate>
#include <QStringList>

#include <ostream>

class QTableView;

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '{';
    for (const QString& text : list)
        *out << " \"" << text.toStdString() << '"';
    *out << " }";
}

namespace vendaro {
class TAppGridSearch;
class TAppGridTable;
}

namespace vendaro::test {

// The grid services are plugged in for each test and taken out after it.
class TGridTest : public TUiTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

struct TInvoiceRow {
    QString Number;
    QString Contractor;
    QDate Date;
    Money Net;
    double VatRate = 23;
    Money Gross;
    int Documents = 1;
    int Year = 2025;
    int Id = 0;
};

// Sends a key press to a widget.
void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// The rows of the test list: contractors repeat every seven rows.
std::vector<TInvoiceRow> InvoiceRows(int count);
QStringList Contractors();

// Column numbers of the invoice list.
enum { colNumber, colContractor, colDate, colNet, colVatRate, colGross, colDocuments, colYear, colId };

class TfrmTestInvoices : public TAppCodeForm {
    Q_OBJECT
public:
    explicit TfrmTestInvoices(QWidget* owner = nullptr, int rows = 300);
    QTableView* Grid() const { return FGrid; }
    TAppGridTable* Table() const;
    TAppGridSearch* Search() const { return FSearch; }
    TAppGroup* Filters() const { return FFilters; }
    void Fill(const std::vector<TInvoiceRow>& rows);

private:
    QTableView* FGrid = nullptr;
    TGridBinding<TInvoiceRow> FColumns;
    TAppGridSearch* FSearch = nullptr;
    TAppGroup* FFilters = nullptr;
};

} // namespace vendaro::test
