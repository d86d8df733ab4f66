// Cells of some columns changed in place: when no changed column orders,
// groups or narrows the rows, the rows and the focus stay and only the sums
// over those columns follow; otherwise the rows are built again. Either way
// the footer, the group sums and the order end up as after a full rebuild.
#include "GridTestSupport.h"

#include "base/PolishText.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "ui/grid/GridEngine.h"

#include <QTableView>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// Column indexes, in the order in which SetUp adds the columns; the two must change together.
enum { cName, cGroup, cAmount, cPrice };

struct TLine {
    const char16_t* Name;
    const char16_t* Group;
    const char* Amount;
};

// Records 0 and 2 are in group A, 1 and 3 in group B. The amounts rise with the record index, so
// that Turn reverses their order.
const TLine Lines[] = {
    {u"Mąka", u"A", "10"},
    {u"Cukier", u"B", "20"},
    {u"Sól", u"A", "30"},
    {u"Pieprz", u"B", "40"},
};
constexpr int LineCount = int(std::size(Lines));

class AppGridInPlace : public TGridTest {
protected:
    TAppCodeForm Form{nullptr, QStringLiteral("Lista")};
    QTableView* Grid = nullptr;
    // Number of RowsRebuilt signals. Tests set it to zero after their own preparations, so that it
    // counts only the step under test.
    int Rebuilds = 0;

    void SetUp() override
    {
        TGridTest::SetUp();
        Grid = Form.AddGrid(Form.Body(), 100);
        TAppGridTable* table = TAppGridTable::Ensure(Grid);
        table->AddColumn(QStringLiteral("Nazwa"), gvtString);
        table->AddColumn(QStringLiteral("Grupa"), gvtString);
        table->AddColumn(QStringLiteral("Kwota"), gvtCurrency);
        table->AddColumn(QStringLiteral("Cena"), gvtCurrency);
        // Between BeginUpdate and EndUpdate the filling does not build the rows for each value.
        table->BeginUpdate();
        table->SetRecordCount(LineCount);
        for (int i = 0; i < LineCount; ++i) {
            table->SetValue(i, cName, QString::fromUtf16(Lines[i].Name));
            table->SetValue(i, cGroup, QString::fromUtf16(Lines[i].Group));
            table->SetValue(i, cAmount, QVariant::fromValue(Money::Parse(QString::fromLatin1(Lines[i].Amount))));
            table->SetValue(i, cPrice, QVariant::fromValue(Money::FromInt(1)));
        }
        table->EndUpdate();
        GridPrepareView(Grid);
        // "Kwota" is summed in the footer and the groups, "Cena" is not.
        RefreshGridSummaries(Grid);
        // Connected last, so the building of the rows during the set-up is not counted.
        QObject::connect(table, &TAppGridTable::RowsRebuilt, [this] { ++Rebuilds; });
    }
    TAppGridTable* Table() { return TAppGridTable::Find(Grid); }
    // Amounts become 100 × (4 − line): the order by amount turns round.
    void Turn()
    {
        TAppGridTable* table = Table();
        // The list has to name the columns that the function writes, since the choice between a
        // refresh and a rebuild rests on it. Record 0 goes from 10 to 400, record 3 from 40 to
        // 100.
        table->UpdateColumnValues({cAmount, cPrice}, [table] {
            for (int i = 0; i < LineCount; ++i) {
                table->SetValue(i, cAmount, QVariant::fromValue(Money::FromInt(100 * (LineCount - i))));
                table->SetValue(i, cPrice, QVariant::fromValue(Money::FromInt(2)));
            }
        });
    }
    // Gives the record indexes from top to bottom. Rows of other kinds, such as group headers, are
    // skipped, so grouped and flat lists can be compared alike.
    QList<int> RecordsInRows()
    {
        QList<int> records;
        for (int row = 0; row < Table()->RowCount(); ++row)
            if (Table()->RowKind(row) == grkData)
                records << Table()->RecordOfRow(row);
        return records;
    }
};

// The cases run one after another on the same table, so each first undoes the grouping, search,
// order and amounts of the one before.
TEST_F(AppGridInPlace, TheSumsFollowAndTheRowsStayUnlessAChangedColumnPlacesThem)
{
    struct TCase {
        const char* Name;
        int Sort;       // -1: the order of filling
        int Group;      // -1: no groups
        const char* Find;
        bool Rebuilt;
        QList<int> Records;  // in the rows after the change
    };
    // By name the order is Cukier, Mąka, Pieprz, Sól, hence 1, 0, 3, 2. After Turn the amounts are
    // 400, 300, 200 and 100, so ascending order gives 3, 2, 1, 0, and grouping by amount makes one
    // group for each. The search for "a" keeps record 0 and also record 2, which matches through
    // its group A.
    const TCase cases[] = {
        {"plain", -1, -1, "", false, {0, 1, 2, 3}},
        {"sorted by an unchanged column", cName, -1, "", false, {1, 0, 3, 2}},
        {"grouped by an unchanged column", -1, cGroup, "", false, {0, 2, 1, 3}},
        {"sorted by a changed column", cAmount, -1, "", true, {3, 2, 1, 0}},
        {"grouped by a changed column", -1, cAmount, "", true, {3, 2, 1, 0}},
        {"narrowed by a search", -1, -1, "a", true, {0, 2}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TAppGridTable* table = Table();
        table->ClearGrouping();
        table->SetFindText(QString::fromLatin1(c.Find));
        // A null column brings back the order of filling.
        table->SortBy(c.Sort >= 0 ? table->Column(c.Sort) : nullptr, Qt::AscendingOrder);
        if (c.Group >= 0)
            table->GroupBy(table->Column(c.Group));
        table->EnsureCurrent();
        // The lines as they were filled, before each case.
        table->BeginUpdate();
        for (int i = 0; i < LineCount; ++i)
            table->SetValue(i, cAmount, QVariant::fromValue(Money::Parse(QString::fromLatin1(Lines[i].Amount))));
        table->EndUpdate();
        Grid->setFocus();
        // Focus is set by record, not by row. Record 0 is present in each case, even the narrowed
        // one, though sorting by amount moves it from the first row to the last.
        ASSERT_TRUE(table->FocusRecord(0));
        Rebuilds = 0;

        Turn();
        EXPECT_EQ(Rebuilds, c.Rebuilt ? 1 : 0);
        EXPECT_EQ(table->FocusedRecordIndex(), 0) << "the focus stays on its record";
        EXPECT_EQ(RecordsInRows(), c.Records);
        // The footer covers only the records that pass the search: 400 + 200 = 600 in the narrowed
        // case, 1000 in the others.
        Money sum;
        for (const int record : table->FilteredRecords())
            sum += Money::FromInt(100 * (LineCount - record));
        EXPECT_EQ(table->FooterText(table->Column(cAmount)), FormatAmountPl(sum));
        // Without summed items the loop below would compare nothing and still pass.
        ASSERT_FALSE(table->Engine().GroupItems.empty() && c.Group >= 0) << "the amounts are summed per group";
        for (const TGridGroup& group : table->Engine().Groups()) {
            Money groupSum;
            // First and Last are positions in Order(), both inclusive, and Order() maps a position
            // to a record. Group A covers records 0 and 2, so its sum is 400 + 200 = 600.
            for (int p = group.First; p <= group.Last; ++p)
                groupSum += Money::FromInt(100 * (LineCount - table->Engine().Order()[size_t(p)]));
            const std::vector<TGridSummarySpec>& items = table->Engine().GroupItems;
            // The sums of a group run parallel to GroupItems: the sum at k belongs to the item at
            // k.
            ASSERT_EQ(group.Sums.size(), items.size());
            for (size_t k = 0; k < items.size(); ++k)
                if (items[k].Column == cAmount)
                    EXPECT_EQ(group.Sums[k].Value, groupSum) << group.Text.toStdString();
        }
        // The price is not summed, yet its new value must show. The first argument is a record
        // index: in the narrowed case record 3 is in no row and can still be read.
        EXPECT_EQ(table->DisplayText(3, cPrice), QStringLiteral("2,00"));
    }
}

TEST_F(AppGridInPlace, NothingChangedBuildsNothing)
{
    TAppGridTable* table = Table();
    table->EnsureCurrent();
    Rebuilds = 0;
    // Naming a column is not a change: the function writes nothing, so no rows are built.
    table->UpdateColumnValues({cAmount}, [] {});
    EXPECT_EQ(Rebuilds, 0);
    // Inside the caller's update the rows are built once, at its end.
    table->BeginUpdate();
    // The list is neither sorted nor grouped here, so Turn alone would not rebuild. It is the
    // surrounding update that does, once it ends.
    Turn();
    EXPECT_EQ(Rebuilds, 0);
    table->EndUpdate();
    EXPECT_EQ(Rebuilds, 1);
    EXPECT_EQ(table->FooterText(table->Column(cAmount)), FormatAmountPl(Money::FromInt(1000)));
}

// The engine's own sum after changed cells equals the sum of a full rebuild,
// whatever the cells hold.
TEST(GridEngineRefresh, TheSumOfChangedCellsIsTheSumOfARebuild)
{
    TGridEngine engine;
    TGridColumnSpec amount;
    amount.Caption = QStringLiteral("Kwota");
    amount.ValueType = gvtCurrency;
    engine.AddColumn(amount);
    // Mixes amounts with an empty cell, a typed but null Money, an integer, a float and a text, so
    // that each kind passes through both ways of summing.
    const std::vector<QVariant> cells{
        QVariant::fromValue(Money::Parse(QStringLiteral("12.3456"))),
        QVariant(),
        QVariant(QMetaType::fromType<Money>()),
        QVariant(7),
        QVariant(0.25),
        QVariant(QStringLiteral("x")),
        QVariant::fromValue(Money::Parse(QStringLiteral("-2.5"))),
    };
    engine.SetRecordCount(int(cells.size()));
    engine.FooterItems = {{0, skSum, QStringLiteral(",0.00"), false}, {0, skMax, QString(), false}};
    // Built while the cells are still empty, so the refresh below has to bring in the new values
    // by itself.
    engine.Rebuild();
    for (size_t i = 0; i < cells.size(); ++i)
        engine.SetValue(int(i), 0, cells[i]);
    ASSERT_TRUE(engine.RefreshSummaries({0}));
    // A copy is needed: the next Rebuild replaces the footer, and a reference would be compared
    // with itself.
    const std::vector<TAppGridSummaryValue> refreshed = engine.Footer();
    engine.Rebuild();
    ASSERT_EQ(refreshed.size(), engine.Footer().size());
    for (size_t i = 0; i < refreshed.size(); ++i) {
        EXPECT_EQ(refreshed[i].Valid, engine.Footer()[i].Valid) << i;
        EXPECT_EQ(refreshed[i].Value, engine.Footer()[i].Value) << i;
        EXPECT_EQ(refreshed[i].Text, engine.Footer()[i].Text) << i;
    }
    // 12.3456 + 7 + 0.25 - 2.5 = 17.0956; the empty cells and the text add nothing.
    EXPECT_EQ(refreshed[0].Value, Money::Parse(QStringLiteral("17.0956")));
}

} // namespace
