/*
 * Checks the binding that turns members of a record type into grid columns and fills the grid from
 * a vector of records. Columns are described first with Add, then CreateColumns makes them in a
 * prepared grid, and only then can Fill and SetValue write cells. The fixture prepares an empty
 * grid, and each test describes its own columns. Results are read back through the table, both as
 * stored values and as displayed text.
 */
#include "GridTestSupport.h"

#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridModel.h"
#include "ui/grid/AppGridTable.h"
#include "ui/grid/GridBinding.h"

#include <QPixmap>
#include <QTableView>

using namespace vendaro;
using namespace vendaro::test;

namespace {

struct TPayment {
    QString Title;
    QDate Due;
    Money Amount;
    bool Paid = false;
    QDateTime Booked;
    int Id = 0;
};

class GridBinding : public TGridTest {
protected:
    TAppCodeForm Form{nullptr, QStringLiteral("Płatności")};
    QTableView* Grid = nullptr;
    TGridBinding<TPayment> Columns;
    void SetUp() override
    {
        TGridTest::SetUp();
        Grid = Form.AddGrid(Form.Body(), 100);
        GridPrepareView(Grid);
    }
    TAppGridTable* Table() const { return TAppGridTable::Find(Grid); }
};

TEST_F(GridBinding, MembersBecomeColumnsOfTheirKindAndRecordsFillThem)
{
    Columns.Add(QStringLiteral("Tytuł"), &TPayment::Title, 200);
    Columns.Add(QStringLiteral("Termin"), &TPayment::Due, 90);
    // Add returns the column description, so options such as the format are set on it before
    // CreateColumns reads them.
    Columns.Add(QStringLiteral("Kwota"), &TPayment::Amount, 100).Format = QStringLiteral(",0.00 \"zł\"");
    Columns.Add(QStringLiteral("Zapłacona"), &TPayment::Paid, 60);
    Columns.Add(QStringLiteral("Zaksięgowano"), &TPayment::Booked, 120);
    Columns.Add(QStringLiteral("Do zapłaty"), gvtCurrency, 100,
                [](const TPayment& p) { return GridCellValue(p.Paid ? Money() : p.Amount); });
    Columns.Add(QStringLiteral("Id"), &TPayment::Id, 0).Hidden = true;
    Columns.CreateColumns(Grid);

    struct TCase {
        int Column;
        TAppGridValueType Type;
        TAppGridEditor Editor;
        bool Visible;
        Qt::Alignment Alignment;
    };
    // The value type alone does not decide the editor: a date and a date with time are both
    // gvtDateTime but get different editors, and the computed currency column keeps the default
    // one.
    const TCase cases[] = {
        {0, gvtString, geDefault, true, Qt::AlignLeft | Qt::AlignVCenter},
        {1, gvtDateTime, geDate, true, Qt::AlignLeft | Qt::AlignVCenter},
        {2, gvtCurrency, geCurrency, true, Qt::AlignRight | Qt::AlignVCenter},
        {3, gvtBoolean, geCheckBox, true, Qt::AlignCenter},
        {4, gvtDateTime, geDateTime, true, Qt::AlignLeft | Qt::AlignVCenter},
        {5, gvtCurrency, geDefault, true, Qt::AlignRight | Qt::AlignVCenter},
        {6, gvtInteger, geDefault, false, Qt::AlignRight | Qt::AlignVCenter},
    };
    for (const TCase& c : cases) {
        const TAppGridColumn* column = Table()->Column(c.Column);
        ASSERT_NE(column, nullptr) << c.Column;
        EXPECT_EQ(column->ValueType(), c.Type) << c.Column;
        EXPECT_EQ(column->Editor(), c.Editor) << c.Column;
        EXPECT_EQ(column->Visible(), c.Visible) << c.Column;
        EXPECT_EQ(column->Alignment(), c.Alignment) << c.Column;
        EXPECT_EQ(Columns.Number(c.Column), c.Column);
    }
    // A hidden column is also kept out of the list the user can choose columns from, yet its
    // values stay readable.
    EXPECT_FALSE(Table()->Column(6)->VisibleForCustomization());

    const std::vector<TPayment> payments{
        {QStringLiteral("Czynsz"), QDate(2025, 3, 10), Money::FromInt(2500), true,
         QDateTime(QDate(2025, 3, 11), QTime(9, 30)), 7},
        {QStringLiteral("Prąd"), QDate(), Money::Parse(u"312.45"), false, QDateTime(), 8},
    };
    Columns.Fill(Grid, payments);
    EXPECT_EQ(Table()->RecordCount(), 2);
    // The boolean column has an empty display text even when true; its stored value is checked
    // separately below.
    const QStringList first{"Czynsz", "10.03.2025", "2 500,00 zł", "", "11.03.2025 09:30", "0,00", "7"};
    const QStringList second{"Prąd", "", "312,45 zł", "", "", "312,45", "8"};
    for (int column = 0; column < 7; ++column) {
        EXPECT_EQ(Table()->DisplayText(0, column), first[column]) << column;
        EXPECT_EQ(Table()->DisplayText(1, column), second[column]) << column;
    }
    EXPECT_TRUE(Table()->Value(1, 1).isNull()) << "a zero date stores NULL";
    EXPECT_EQ(Table()->Value(0, 3), QVariant(true));
    // Filling focuses no record, so the integer is 0 until id 8 is located in hidden column 6.
    EXPECT_EQ(GridFocusedInteger(Grid, 6), 0);
    EXPECT_TRUE(GridLocateInteger(Grid, 8, 6));
    EXPECT_EQ(GridFocusedRow(Grid), 1);

    // Filling again replaces the records.
    Columns.Fill(Grid, {payments[1]});
    EXPECT_EQ(Table()->RecordCount(), 1);
    EXPECT_EQ(Table()->DisplayText(0, 0), QStringLiteral("Prąd"));
}

TEST_F(GridBinding, BoundColumnsFollowTheColumnsTheWindowAddedItself)
{
    // This column is not part of the binding, so bound column 0 becomes grid column 1. Code must
    // go through Number rather than assume that the two are equal.
    GridAddColumn(Grid, QStringLiteral("Lp."), gvtInteger, 40, false);
    Columns.Add(QStringLiteral("Tytuł"), &TPayment::Title, 200);
    EXPECT_EQ(Columns.Number(0), -1) << "no grid column before CreateColumns";
    Columns.CreateColumns(Grid);
    EXPECT_EQ(Columns.Number(0), 1);
    Columns.Fill(Grid, {TPayment{QStringLiteral("Woda"), {}, {}, false, {}, 1}});
    EXPECT_EQ(Table()->DisplayText(0, 1), QStringLiteral("Woda"));
    // Fill writes only the bound columns and leaves the window's own cell empty.
    EXPECT_TRUE(Table()->Value(0, 0).isNull());
}

TEST_F(GridBinding, EmptyValuesShowTheColumnsTextAndBoxesTheWindowCannotTick)
{
    Columns.Add(QStringLiteral("Zaksięgowano"), &TPayment::Booked, 120).NullText = QStringLiteral("nigdy");
    Columns.Add(QStringLiteral("Zapłacona"), gvtBoolean, 60, [](const TPayment& p) {
        // An invalid QVariant means that the record has no such option, which differs from false.
        // Record id 2 takes this path even though its Paid is false.
        return p.Id == 2 ? QVariant() : QVariant(p.Paid);
    }).UntickableWhenEmpty = true;
    Columns.Add(QStringLiteral("Tytuł"), &TPayment::Title, 200);
    Columns.CreateColumns(Grid);
    EXPECT_EQ(Table()->Column(1)->Editor(), geCheckBox);
    EXPECT_NE(dynamic_cast<TAppGridDelegate*>(Grid->itemDelegate()), nullptr) << "the grid's own painting stays";

    Columns.Fill(Grid, {TPayment{QStringLiteral("Czynsz"), {}, {}, true, QDateTime(QDate(2025, 3, 11), QTime(9, 30)), 1},
                        TPayment{QString(), {}, {}, false, QDateTime(), 2}});
    EXPECT_EQ(Table()->DisplayText(0, 0), QStringLiteral("11.03.2025 09:30"));
    EXPECT_EQ(Table()->DisplayText(1, 0), QStringLiteral("nigdy"));
    EXPECT_EQ(Table()->Value(0, 1), QVariant(true));
    EXPECT_TRUE(Table()->Value(1, 1).isNull()) << "an option the record does not offer stays empty";
    // The blank title stays blank because NullText was set for the date column alone.
    EXPECT_EQ(Table()->DisplayText(1, 2), QString()) << "a column without a text keeps the blank";

    // One cell changed after the fill follows the same rule.
    Columns.SetValue(Grid, 0, 0, QVariant());
    EXPECT_EQ(Table()->DisplayText(0, 0), QStringLiteral("nigdy"));
    Columns.SetValue(Grid, 1, 0, QDateTime(QDate(2025, 4, 1), QTime(8, 0)));
    EXPECT_EQ(Table()->DisplayText(1, 0), QStringLiteral("01.04.2025 08:00"));

    // The box that cannot be ticked is painted without disturbing the grid.
    Grid->resize(400, 120);
    const QImage image = Grid->grab().toImage();
    EXPECT_FALSE(image.isNull());
}

} // namespace
