/*
 * Checks which columns are summed automatically in the footer and under the groups, how the sums
 * are written and what turns them off. The items lie in two lists of the table, and the automatic
 * ones are told from those of the window by AutoSummaryTag. Adding a column with GridAddColumn
 * brings both lists up to date at once, whereas after a direct edit of a list RefreshGridSummaries
 * has to be called.
 */
#include "GridTestSupport.h"

#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"

#include <QTableView>

using namespace vendaro;
using namespace vendaro::test;

namespace {

class AppGridSummary : public TGridTest {
protected:
    TAppCodeForm Form{nullptr, QStringLiteral("Lista")};
    QTableView* Grid = nullptr;
    void SetUp() override
    {
        TGridTest::SetUp();
        Grid = Form.AddGrid(Form.Body(), 100);
        GridPrepareView(Grid);
    }
    TAppGridTable* Table() { return TAppGridTable::Find(Grid); }
    // Counts by tag and column together, so an item that the window added itself does not pass for
    // an automatic one.
    int AutoItems(const std::vector<TAppGridSummaryItem>& items, const TAppGridColumn* column)
    {
        return int(std::count_if(items.begin(), items.end(), [column](const TAppGridSummaryItem& i) {
            return i.Tag == AutoSummaryTag && i.Column == column;
        }));
    }
};

TEST_F(AppGridSummary, ColumnsAreSummedByTypeAndCaption)
{
    struct TCase {
        const char16_t* Caption;
        TAppGridValueType Type;
        bool Summed;
    };
    // A numeric type is required but not enough, as the caption can rule a column out. Kwota is
    // summed while Cena netto, Saldo and Marża, also currency, are not. Small differences count:
    // Dni is summed and Dni robocze is not, Podatek 23% is and VAT % is not.
    const TCase cases[] = {
        {u"Kwota", gvtCurrency, true},          {u"Cena netto", gvtCurrency, false},
        {u"Liczba dokumentów", gvtInteger, true}, {u"Rok", gvtInteger, false},
        {u"VAT %", gvtFloat, false},            {u"Podatek 23%", gvtFloat, true},
        {u"Dni", gvtInteger, true},             {u"Dni robocze", gvtInteger, false},
        {u"Saldo", gvtCurrency, false},         {u"Kurs EUR", gvtFloat, false},
        {u"Ilość", gvtFloat, true},             {u"Stan min.", gvtFloat, false},
        {u"Nazwa", gvtString, false},           {u"Data", gvtDate, false},
        {u"Marża", gvtCurrency, false},         {u"Szt.", gvtInteger, true},
    };
    for (const TCase& c : cases) {
        TAppGridColumn* column = GridAddColumn(Grid, QString::fromUtf16(c.Caption), c.Type, 0, false);
        EXPECT_EQ(IsSummableColumn(column), c.Summed) << QString::fromUtf16(c.Caption).toStdString();
        EXPECT_EQ(AutoItems(Table()->FooterSummary(), column), c.Summed ? 1 : 0);
        EXPECT_EQ(AutoItems(Table()->GroupSummary(), column), c.Summed ? 1 : 0);
    }
    // The caption and type would qualify, but the last argument hides the column, which also bars
    // it from grouping and moving.
    TAppGridColumn* hidden = GridAddColumn(Grid, QStringLiteral("Kwota techniczna"), gvtCurrency, 0, true);
    EXPECT_FALSE(IsSummableColumn(hidden));
    EXPECT_FALSE(hidden->Groupable());
    EXPECT_FALSE(hidden->Movable());
}

TEST_F(AppGridSummary, FormatsOfTheSums)
{
    TAppGridColumn* amount = GridAddColumn(Grid, QStringLiteral("Kwota"), gvtCurrency, 0, false);
    TAppGridColumn* quantity = GridAddColumn(Grid, QStringLiteral("Ilość"), gvtFloat, 0, false);
    TAppGridColumn* count = GridAddColumn(Grid, QStringLiteral("Liczba pozycji"), gvtInteger, 0, false);
    TAppGridColumn* rate = GridAddColumn(Grid, QStringLiteral("Wartość"), gvtFloat, 0, false);
    // Set after the column was added and its sum item made, so the change has to reach the sum as
    // well: 2 × 0.1235 is shown as 0,247.
    GridSetColumnFormat(rate, QStringLiteral(",0.000"));
    GridSetRowCount(Grid, 2);
    for (int r = 0; r < 2; ++r) {
        GridSetValue(Grid, r, 0, QVariant::fromValue(Money::Parse(u"1000.5")));
        GridSetValue(Grid, r, 1, 1.25);
        GridSetValue(Grid, r, 2, 600);
        GridSetValue(Grid, r, 3, 0.1235);
    }
    // Each sum is twice the cell value. Currency keeps two decimals, 2001 giving 2 001,00, while a
    // plain float drops trailing zeros, so 2.5 is 2,5. Integers are grouped without decimals.
    EXPECT_EQ(Table()->FooterText(amount), QStringLiteral("2 001,00"));
    EXPECT_EQ(Table()->FooterText(quantity), QStringLiteral("2,5"));
    EXPECT_EQ(Table()->FooterText(count), QStringLiteral("1 200"));
    EXPECT_EQ(Table()->FooterText(rate), QStringLiteral("0,247"));
    EXPECT_TRUE(Table()->FooterVisible());
    EXPECT_TRUE(Table()->GroupFootersVisible());
}

TEST_F(AppGridSummary, TheWindowsOwnItemKeepsItsFormat)
{
    TAppGridColumn* amount = GridAddColumn(Grid, QStringLiteral("Kwota"), gvtCurrency, 0, false);
    TAppGridSummaryItem own;
    // A tag other than AutoSummaryTag marks the item as the window's own.
    own.Tag = 1;
    own.Column = amount;
    own.Kind = skCount;
    own.Format = QStringLiteral("Pozycji: ,0");
    // FooterSummary() gives access to the list itself, so the insertion takes effect, but the
    // automatic item for the same column stays until the refresh.
    Table()->FooterSummary().insert(Table()->FooterSummary().begin(), own);
    RefreshGridSummaries(Grid);
    EXPECT_EQ(AutoItems(Table()->FooterSummary(), amount), 0);
    // One item for each column: the window's own replaces the automatic one and is not joined by
    // it.
    EXPECT_EQ(Table()->FooterSummary().size(), 1u);
    GridSetRowCount(Grid, 3);
    // The words in the format are kept before the number. The three rows are counted although
    // their cells were never filled.
    EXPECT_EQ(Table()->FooterText(amount), QStringLiteral("Pozycji: 3"));
}

TEST_F(AppGridSummary, APozycjaTextColumnTurnsTheSumsOff)
{
    TAppGridColumn* amount = GridAddColumn(Grid, QStringLiteral("Kwota"), gvtCurrency, 0, false);
    EXPECT_EQ(AutoItems(Table()->FooterSummary(), amount), 1);
    // The text column acts on what is already there: the sum of Kwota, added earlier, is withdrawn
    // and the footer goes with it.
    GridAddColumn(Grid, QStringLiteral("POZYCJA"), gvtString, 0, false);
    EXPECT_EQ(AutoItems(Table()->FooterSummary(), amount), 0);
    EXPECT_FALSE(Table()->FooterVisible());
}

TEST_F(AppGridSummary, DisablingAndExcludingTakeTheAutomaticItemsAway)
{
    TAppGridColumn* net = GridAddColumn(Grid, QStringLiteral("Netto"), gvtCurrency, 0, false);
    TAppGridColumn* gross = GridAddColumn(Grid, QStringLiteral("Brutto"), gvtCurrency, 0, false);
    // Excluding takes effect at once and only for this column; Brutto keeps its sum.
    ExcludeColumnFromSummary(net);
    EXPECT_EQ(AutoItems(Table()->FooterSummary(), net), 0);
    EXPECT_EQ(AutoItems(Table()->FooterSummary(), gross), 1);
    // Turns off the whole grid: both lists are emptied, and the footer and the group footers
    // disappear.
    DisableGridSummary(Grid);
    EXPECT_TRUE(Table()->FooterSummary().empty());
    EXPECT_TRUE(Table()->GroupSummary().empty());
    EXPECT_FALSE(Table()->FooterVisible());
    EXPECT_FALSE(Table()->GroupFootersVisible());
}

TEST_F(AppGridSummary, PreparationIsIdempotent)
{
    GridAddColumn(Grid, QStringLiteral("Kwota"), gvtCurrency, 0, false);
    // The result counts the grids of the form, not the newly prepared ones, so it is 1 both times
    // even though SetUp has prepared this grid already.
    EXPECT_EQ(TAppGridGrouping::PrepareGrids(&Form), 1);
    EXPECT_EQ(TAppGridGrouping::PrepareGrids(&Form), 1);
    // A repeated preparation must replace the automatic item; adding another would show the sum
    // twice.
    EXPECT_EQ(Table()->FooterSummary().size(), 1u);
    EXPECT_EQ(Table()->GroupSummary().size(), 1u);
    EXPECT_TRUE(Table()->GroupByBoxVisible());
    EXPECT_TRUE(Table()->AllowGrouping());
}

} // namespace
