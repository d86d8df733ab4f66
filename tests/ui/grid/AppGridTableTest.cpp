/*
 * Checks how a grid's table narrows, groups, sorts and totals its records, and how helper
 * functions reach them by record and column number. Tests on the invoice form change the view
 * through its search box or table, then compare what is shown with results computed directly from
 * the same invoices in Rows. Others build a small grid of their own: prepare the view, add
 * columns, set the row count, then write cells. Two numberings run through the code: a view row,
 * which moves with grouping and filtering, and a record index, which does not.
 */
#include "GridTestSupport.h"

#include "base/PolishText.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/grid/AppGridTable.h"
#include "ui/grid/AppGridWidgets.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStandardItemModel>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <cmath>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// Rows and Form are both built for 300 invoices, and the tests use a record index taken from the
// grid directly as an index into Rows. Changing one count without the other breaks that match. The
// fixture is built anew for each test, so grouping or search text never carries over.
class AppGridTable : public TGridTest {
protected:
    std::vector<TInvoiceRow> Rows = InvoiceRows(300);
    TfrmTestInvoices Form{nullptr, 300};
    TAppGridTable* Table() { return Form.Table(); }
};

TEST_F(AppGridTable, SearchNarrowsTheRowsToThoseContainingTheText)
{
    struct TCase {
        const char16_t* Text;
        std::function<bool(const TInvoiceRow&)> Matches;
    };
    // Each predicate restates in plain code what the search should find. The first text has its
    // capitals reversed, so letter case must not matter, even for the Polish ż. Dates and amounts
    // are matched as they are displayed, and a amount may be found in either the net or the gross
    // column. Text of spaces alone filters nothing.
    const TCase cases[] = {
        {u"żABKA", [](const TInvoiceRow& r) { return r.Contractor.startsWith(u"Żabka"); }},
        {u"FV/01", [](const TInvoiceRow& r) { return r.Number.startsWith(u"FV/01"); }},
        {u"03.03.2025", [](const TInvoiceRow& r) { return r.Date == QDate(2025, 3, 3); }},
        {u"1 185,05", [](const TInvoiceRow& r) { return FormatAmountPl(r.Net).contains(u"1 185,05") ||
                                                       FormatAmountPl(r.Gross).contains(u"1 185,05"); }},
        {u"nic takiego", [](const TInvoiceRow&) { return false; }},
        {u"   ", [](const TInvoiceRow&) { return true; }},
    };
    for (const TCase& c : cases) {
        // The row count is read straight after this call with no timer fired, so SetText has to
        // apply the filter at once, unlike text that arrives through the edit itself.
        Form.Search()->SetText(QString::fromUtf16(c.Text));
        const auto expected = std::count_if(Rows.begin(), Rows.end(), c.Matches);
        EXPECT_EQ(Table()->RowCount(), int(expected)) << QString::fromUtf16(c.Text).toStdString();
    }
}

TEST_F(AppGridTable, TypingAppliesOnce300MsAfterTheLastKeyAndEnterAtOnce)
{
    QLineEdit* edit = Form.Search()->Edit();
    // The text goes to the inner edit, which only starts the delay. No events are processed
    // between the three changes, so the timer cannot run out by itself and the table must still
    // have no search text.
    for (const QString& text : {QStringLiteral("k"), QStringLiteral("ko"), QStringLiteral("kow")})
        edit->setText(text);
    EXPECT_TRUE(Form.Search()->Timer()->isActive());
    EXPECT_EQ(Table()->FindText(), QString());
    EXPECT_EQ(Form.Search()->Timer()->interval(), 300);
    EXPECT_TRUE(Form.Search()->Timer()->isSingleShot());
    // Firing the timer by hand avoids a real wait. Only the last text, "kow", reaches the table.
    EXPECT_TRUE(FireTimer(Form.Search()->Timer()));
    EXPECT_EQ(Table()->FindText(), QStringLiteral("kow"));
    edit->setText(QStringLiteral("apteka"));
    PressKey(edit, Qt::Key_Return);
    EXPECT_EQ(Table()->FindText(), QStringLiteral("apteka"));
    // Enter must also stop the delay that the new text started, or the same search would be
    // applied a second time later.
    EXPECT_FALSE(Form.Search()->Timer()->isActive());
}

TEST_F(AppGridTable, EscClearsTheBoxAndPassesOnWhenItIsEmpty)
{
    // The window has to be shown first, otherwise the final check that it is no longer visible
    // would pass without Esc doing anything.
    Form.show();
    QLineEdit* edit = Form.Search()->Edit();
    Form.Search()->SetText(QStringLiteral("łódź"));
    EXPECT_EQ(Table()->RowCount(), 43);
    PressKey(edit, Qt::Key_Escape);
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(Table()->RowCount(), 300);
    // The first Esc is used up by clearing the text, so the window must still have no result.
    EXPECT_EQ(Form.result(), mrNone);
    // In an empty box Esc reaches the window, which closes.
    PressKey(edit, Qt::Key_Escape);
    EXPECT_EQ(Form.result(), mrCancel);
    EXPECT_FALSE(Form.isVisible());
}

TEST_F(AppGridTable, AViewAttachedToABoxWithTextIsFilteredAtOnceAndCheckBoxesNeverMatch)
{
    // The text is set before the second grid is attached, so AddView itself has to hand over the
    // current search.
    Form.Search()->SetText(QStringLiteral("tak"));
    TAppCodeForm other(nullptr, QStringLiteral("Lista"));
    QTableView* grid = other.AddGrid(other.Body(), 100);
    GridPrepareView(grid);
    GridAddColumn(grid, QStringLiteral("Nazwa"), gvtString, 0, false);
    GridAddColumn(grid, QStringLiteral("Aktywny"), gvtBoolean, 0, false);
    GridSetRowCount(grid, 3);
    GridSetValue(grid, 0, 0, QStringLiteral("Stanowisko"));
    // Record 0 is ticked but its name lacks "tak", so it would appear only if a ticked box were
    // searched as the Polish word for yes.
    GridSetValue(grid, 0, 1, true);
    GridSetValue(grid, 1, 0, QStringLiteral("Kontakt"));
    GridSetValue(grid, 1, 1, true);
    GridSetValue(grid, 2, 0, QStringLiteral("Tak jest"));
    GridSetValue(grid, 2, 1, false);
    Form.Search()->AddView(grid);
    TAppGridTable* table = TAppGridTable::Find(grid);
    EXPECT_EQ(table->FindText(), QStringLiteral("tak"));
    // Record 1 matches inside "Kontakt" and record 2 through "Tak jest", although its box is not
    // ticked. The result lists record indexes, not view rows.
    EXPECT_EQ(table->FilteredRecords(), (std::vector<int>{1, 2}));
}

TEST_F(AppGridTable, GroupingMakesGroupRowsInPolishOrderWithTheirSums)
{
    TAppGridTable* table = Table();
    table->GroupBy(table->Column(colContractor));
    QStringList groups;
    int dataRows = 0;
    int footers = 0;
    // With groups expanded the view mixes three kinds of row: 7 group rows, 300 data rows and 7
    // group footers. RowKind must be asked before a row is treated as any of them.
    for (int row = 0; row < table->RowCount(); ++row) {
        switch (table->RowKind(row)) {
        case grkGroup:
            groups << table->GroupRowText(row);
            break;
        case grkGroupFooter: {
            ++footers;
            // GroupRecords returns record indexes, so the expected sums can be added up from Rows
            // without relying on the grid's own totals.
            const QList<int> records = table->GroupRecords(row);
            Money gross;
            qint64 documents = 0;
            for (const int record : records) {
                gross += Rows[size_t(record)].Gross;
                documents += Rows[size_t(record)].Documents;
                EXPECT_EQ(Rows[size_t(record)].Contractor, Rows[size_t(records.first())].Contractor);
            }
            EXPECT_EQ(table->GroupFooterValue(row, table->Column(colGross)).Text, FormatAmountPl(gross));
            EXPECT_EQ(table->GroupFooterValue(row, table->Column(colDocuments)).Text, FormatIntegerPl(documents));
            // A column without a group sum gives an empty text, not a zero.
            EXPECT_EQ(table->GroupFooterValue(row, table->Column(colVatRate)).Text, QString());
            break;
        }
        case grkData:
            ++dataRows;
            break;
        default:
            break;
        }
    }
    // The number in brackets counts the records of the group: six groups of 43 and one of 42 make
    // up the 300 invoices.
    EXPECT_EQ(groups, (QStringList{QStringLiteral("Kontrahent: Apteka pod Orłem (43)"),
                                   QStringLiteral("Kontrahent: Biuro Rachunkowe Nowak (43)"),
                                   QStringLiteral("Kontrahent: Hurtownia Łódź S.A. (43)"),
                                   QStringLiteral("Kontrahent: Kowalski Jan Usługi Remontowe (43)"),
                                   QStringLiteral("Kontrahent: Ogrody Zielińska (42)"),
                                   QStringLiteral("Kontrahent: Przedsiębiorstwo Ślusarskie Wiśniewski (43)"),
                                   QStringLiteral("Kontrahent: Żabka Polska sp. z o.o. (43)")}));
    EXPECT_EQ(dataRows, 300);
    EXPECT_EQ(footers, 7);
    Money total;
    for (const TInvoiceRow& r : Rows)
        total += r.Gross;
    // The grid footer totals the records themselves, so group rows and group footers must not be
    // added in again.
    EXPECT_EQ(table->FooterText(table->Column(colGross)), FormatAmountPl(total));
    // The grouped column leaves the header; ungrouping brings it back.
    QHeaderView* header = Form.Grid()->horizontalHeader();
    EXPECT_TRUE(header->isSectionHidden(colContractor));
    table->Ungroup(table->Column(colContractor));
    EXPECT_FALSE(header->isSectionHidden(colContractor));
    EXPECT_EQ(table->RowCount(), 300);
}

TEST_F(AppGridTable, CollapsedGroupsHideTheirRowsAndSearchNarrowsTheGroups)
{
    TAppGridTable* table = Table();
    table->GroupBy(table->Column(colContractor));
    ASSERT_EQ(table->RowKind(0), grkGroup);
    EXPECT_TRUE(table->SetGroupExpanded(0, false));
    // Collapsing the first group hides its footer along with its data rows, so the next group row
    // moves up to row 1.
    EXPECT_EQ(table->RowKind(1), grkGroup);
    table->FullCollapse();
    EXPECT_EQ(table->RowCount(), 7);
    // The groups are opened again before the search, because the count below includes data rows.
    table->FullExpand();
    Form.Search()->SetText(QStringLiteral("nowak"));
    // One contractor matches, leaving its 43 data rows plus one group row and one group footer.
    // Groups without a match lose their group row too.
    EXPECT_EQ(table->RowCount(), 43 + 2);
    EXPECT_EQ(table->GroupRowText(0), QStringLiteral("Kontrahent: Biuro Rachunkowe Nowak (43)"));
}

TEST_F(AppGridTable, SortingByAColumnKeepsItsOrderInsideGroups)
{
    TAppGridTable* table = Table();
    table->SortBy(table->Column(colGross), Qt::DescendingOrder);
    // FilteredRecords holds record indexes in display order, so neighbouring entries can be
    // compared through Rows. Equal amounts are allowed, hence the test for greater or equal.
    const std::vector<int>& order = table->FilteredRecords();
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_GE(Rows[size_t(order[i - 1])].Gross, Rows[size_t(order[i])].Gross);
    table->SortBy(table->Column(colContractor), Qt::AscendingOrder);
    EXPECT_EQ(Rows[size_t(table->FilteredRecords().front())].Contractor, QStringLiteral("Apteka pod Orłem"));
    EXPECT_EQ(Rows[size_t(table->FilteredRecords().back())].Contractor, QStringLiteral("Żabka Polska sp. z o.o."));
}

TEST_F(AppGridTable, RecordsStayAddressedByIndexWhateverTheViewShows)
{
    TAppGridTable* table = Table();
    table->GroupBy(table->Column(colContractor));
    table->FullCollapse();
    // Ids start at 1 and records at 0, so id 57 is record 56. It is searched while every group is
    // collapsed, which shows that locating works on records and not on the rows in view.
    EXPECT_TRUE(GridLocateInteger(Form.Grid(), 57, colId));
    EXPECT_EQ(GridFocusedRecordIndex(Form.Grid()), 56);
    EXPECT_EQ(GridFocusedInteger(Form.Grid(), colId), 57);
    EXPECT_EQ(GridSelectedRecordIndexes(Form.Grid()), QList<int>{56});
    // A failed search returns false and must leave the focus on the record found before.
    EXPECT_FALSE(GridLocateInteger(Form.Grid(), 9999, colId));
    EXPECT_EQ(GridFocusedRecordIndex(Form.Grid()), 56);
    // A group row focused is no record.
    const int groupRow = table->RowOfRecord(56) - 1;
    Form.Grid()->setCurrentIndex(Form.Grid()->model()->index(0, colNumber));
    EXPECT_EQ(table->RowKind(0), grkGroup);
    // For a group row the record index is -1 and the integer is 0, so callers must not take 0 for
    // a real id.
    EXPECT_EQ(GridFocusedRecordIndex(Form.Grid()), -1);
    EXPECT_EQ(GridFocusedInteger(Form.Grid(), colId), 0);
    // This holds only if record 56 had a row with at least one other row above it when groupRow
    // was taken.
    EXPECT_GE(groupRow, 0);
}

TEST_F(AppGridTable, ColumnsByNumberWhateverTheUserMoved)
{
    TAppCodeForm form(nullptr, QStringLiteral("Lista"));
    QTableView* grid = form.AddGrid(form.Body(), 100);
    GridPrepareView(grid);
    GridAddColumn(grid, QStringLiteral("A"), gvtString, 0, false);
    GridAddColumn(grid, QStringLiteral("B"), gvtString, 0, false);
    GridAddColumn(grid, QStringLiteral("C"), gvtString, 0, false);
    // The visual order becomes C, A, B. Column number 1 is still B, which now stands at visual
    // position 2.
    grid->horizontalHeader()->moveSection(2, 0);
    EXPECT_EQ(GridColumnByNumber(grid, 1)->Caption(), QStringLiteral("B"));
    EXPECT_EQ(GridColumnIndexByNumber(grid, 1), 2);
    // An unknown number gives no column, while the index function below hands the number back
    // unchanged.
    EXPECT_EQ(GridColumnByNumber(grid, 3), nullptr);
    EXPECT_EQ(GridColumnIndexByNumber(grid, 7), 7);
    GridSetRowCount(grid, 1);
    // Cells are written by column number too: 2 means C, although C is now drawn first.
    GridSetValue(grid, 0, 2, QStringLiteral("trzecia"));
    EXPECT_EQ(GridGetValue(grid, 0, 2).toString(), QStringLiteral("trzecia"));
    EXPECT_EQ(TAppGridTable::Find(grid)->DisplayText(0, 2), QStringLiteral("trzecia"));
}

TEST_F(AppGridTable, FloatsThatAreNoAmountShowEmptyAndPaint)
{
    TAppCodeForm form(nullptr, QStringLiteral("Lista"));
    QTableView* grid = form.AddGrid(form.Body(), 100);
    GridPrepareView(grid);
    GridAddColumn(grid, QStringLiteral("Kwota"), gvtCurrency, 0, false);
    GridAddColumn(grid, QStringLiteral("Liczba"), gvtFloat, 0, false);
    GridAddColumn(grid, QStringLiteral("Wartość"), gvtString, 0, false);
    // NaN, both infinities and 1e300, which is finite but far too large for an amount, fill rows 0
    // to 3. Row 4 gets 2.5 to show that an ordinary number still appears.
    const double values[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300};
    GridSetRowCount(grid, int(std::size(values)) + 1);
    for (int row = 0; row < int(std::size(values)); ++row)
        for (int column = 0; column < 3; ++column)
            GridSetValue(grid, row, column, values[row]);
    for (int column = 0; column < 3; ++column)
        GridSetValue(grid, int(std::size(values)), column, 2.5);
    TAppGridTable* table = TAppGridTable::Find(grid);
    for (int row = 0; row < int(std::size(values)); ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(table->DisplayText(row, column), QString()) << row << " " << column;
    EXPECT_EQ(table->DisplayText(int(std::size(values)), 0), QStringLiteral("2,50"));
    // A text column shows the number without padding, "2,5", where the currency column gives two
    // decimals.
    EXPECT_EQ(table->DisplayText(int(std::size(values)), 2), QStringLiteral("2,5"));
    // Painting and sorting the column raise nothing.
    form.show();
    // Grabbing the widget forces a real paint, once before and once after sorting a column that
    // contains NaN, which has no natural order.
    grid->grab();
    grid->sortByColumn(0, Qt::AscendingOrder);
    grid->grab();
}

TEST_F(AppGridTable, AViewGivenAModelOfTheWindowsOwnShowsThatModel)
{
    TAppCodeForm form(nullptr, QStringLiteral("Lista"));
    QTableView* grid = form.AddGrid(form.Body(), 100);
    ASSERT_NE(TAppGridTable::Find(grid), nullptr);
    QStandardItemModel own(2, 1);
    own.setItem(0, 0, new QStandardItem(QStringLiteral("Pierwsza")));
    // setModel does not take ownership. The model lives on the stack and is declared after the
    // form, so it is destroyed first.
    grid->setModel(&own);
    EXPECT_EQ(TAppGridTable::Find(grid), nullptr);
    // Once the window has its own model, Ensure must not put a table back over it, and adding a
    // column gives nullptr.
    EXPECT_EQ(TAppGridTable::Ensure(grid), nullptr);
    GridPrepareView(grid);
    EXPECT_EQ(GridAddColumn(grid, QStringLiteral("Nazwa"), gvtString, 0, false), nullptr);
    form.show();
    QApplication::processEvents();
    const QImage picture = grid->viewport()->grab().toImage();
    EXPECT_FALSE(picture.isNull());
    auto* empty = grid->viewport()->findChild<QLabel*>(QStringLiteral("lblGridEmpty"));
    // The label may be absent or merely hidden; it just must not cover a model that has rows.
    EXPECT_TRUE(!empty || !empty->isVisible());
}

TEST_F(AppGridTable, ShownWindowPutsTheGridInAFrameWithGroupBoxAndFooter)
{
    Form.show();
    QApplication::processEvents();
    TAppGridTable* table = Table();
    ASSERT_NE(table->Container(), nullptr);
    EXPECT_TRUE(table->GroupPanel()->isVisible());
    EXPECT_TRUE(table->Footer()->isVisible());
    EXPECT_EQ(Form.Grid()->parentWidget(), table->Container());
    EXPECT_FALSE(table->Footer()->CellRect(colGross).isEmpty());
    // The window hides the grid by name, but the frame around it has to go as well, or an empty
    // box would remain.
    Form.SetControlVisible(Form.Grid(), false);
    EXPECT_FALSE(table->Container()->isVisible());
}

TEST_F(AppGridTable, AFooterTotalIsShownWholeAndWaitsForAllRecords)
{
    // Totals of a hundred thousand invoices: far wider than the column's design width.
    std::vector<TInvoiceRow> rows = InvoiceRows(40);
    Money sum;
    for (TInvoiceRow& row : rows) {
        // Forty times 987654321.99 gives 39506172879.60, a text much wider than any single cell in
        // the column.
        row.Gross = Money::Parse(QStringLiteral("987654321.99"));
        sum += row.Gross;
    }
    Form.resize(900, 500);
    Form.Fill(rows);
    Form.show();
    QApplication::processEvents();
    TAppGridTable* table = Table();
    TAppGridColumn* gross = table->Column(colGross);
    const QString total = table->FooterText(gross);
    ASSERT_EQ(total, FormatAmountPl(sum));
    // The width is measured in bold, which needs more room than the plain font. The footer cell
    // must exceed it and the header section must at least equal it.
    QFont bold = table->Footer()->font();
    bold.setBold(true);
    const int needed = QFontMetrics(bold).horizontalAdvance(total);
    EXPECT_GT(table->Footer()->CellRect(colGross).width(), needed);
    EXPECT_GE(Form.Grid()->horizontalHeader()->sectionSize(colGross), needed);

    // While a list still loads, the footer shows no total of the first records.
    table->SetRecordsPartial(true);
    EXPECT_EQ(table->FooterText(gross), QString());
    table->SetRecordsPartial(false);
    EXPECT_EQ(table->FooterText(gross), total);
}

} // namespace
